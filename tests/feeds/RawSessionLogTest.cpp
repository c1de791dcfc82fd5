/*
 * Checks how the raw feed log names its file, words its markers and keeps its bytes when the disk
 * refuses them. The name and marker tests call pure functions on a filled LogSessionFields, while
 * the others open a RawSessionLog in a temporary folder or on a device, write, close and read back
 * the bytes. Refused writes are followed through two views that must agree: the log's own
 * counters, and the free functions for reports, failure counts and shortfall. Those functions take
 * no log object, so their state outlives a test, and the tests that use it reset it at both ends.
 */
#include "feeds/RawSessionLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/RawLogClaim.h"
#include "platform/WriteProblems.h"

namespace {

TEST(RawSessionLog, FileNameTable) {
  struct Case {
    const char16_t* event;
    const char16_t* code;
    const char16_t* want;
  };
  // An empty event drops every other session field and leaves only the program name and date. An
  // empty code puts the series where "(RMON)" would stand. Each refused character becomes one
  // underscore, with no runs merged: "../../etc/passwd" starts with six of them, for four dots and
  // two slashes. Outer blanks are trimmed first, so they leave no underscore.
  const Case cases[] = {
      {u"", u"RMON", u"Teskaro_2024-03-16.log"},
      {u"Twelve Hours", u"", u"Twelve Hours(Sebring)-Race_Prototypes_2024-03-16.log"},
      {u"Twelve Hours", u"RMON", u"Twelve Hours(Sebring)-Race_(RMON)_2024-03-16.log"},
      {u"  Round 3/4: \"Final\" ", u"RMON", u"Round 3_4_ _Final_(Sebring)-Race_(RMON)_2024-03-16.log"},
      {u"Caf\u00e9 <12h>?*|\\", u"RMON", u"Caf\u00e9 _12h_____(Sebring)-Race_(RMON)_2024-03-16.log"},
      // Feed text never names a path, and a long one is cut before the date.
      {u"../../etc/passwd", u"RMON", u"______etc_passwd(Sebring)-Race_(RMON)_2024-03-16.log"},
      {u"Test Session 4_$A,45,\"x\"", u"", u"Test Session 4__A_45__x_(Sebring)-Race_Prototypes_2024-03-16.log"},
      {u"Endurance Round Seven Of The Long Distance Series At The Raceway", u"RMON",
       u"Endurance Round Seven Of The Long Distance Series At_2024-03-16.log"},
  };
  for (const Case& c : cases) {
    // Run, track and series are the same for all rows, so a row's result depends on its event and
    // code alone. In the long row the 52 characters kept push out track, run and code, but the
    // date and extension stay whole.
    LogSessionFields s;
    s.EventName = QString::fromUtf16(c.event);
    s.SessionCode = QString::fromUtf16(c.code);
    s.RunName = QStringLiteral("Race");
    s.TrackName = QStringLiteral("Sebring");
    s.Series = QStringLiteral("Prototypes");
    EXPECT_EQ(RawLogFileName(s, QStringLiteral("Teskaro"), QDate(2024, 3, 16)), QString::fromUtf16(c.want))
        << QString::fromUtf16(c.event).toStdString();
  }
}

TEST(RawSessionLog, MarkerTexts) {
  LogSessionFields s;
  s.EventName = QStringLiteral("Twelve Hours");
  s.SessionCode = QStringLiteral("RMON");
  s.RunName = QStringLiteral("Race");
  s.FlagStatus = QStringLiteral("K");
  const LogMarkerSource source{QStringLiteral("Teskaro"), QStringLiteral("1.2.3.4"), QStringLiteral("10.0.0.5"),
                               QStringLiteral("10030")};
  // Single-digit hour, minute and second make the padding visible: the new-run marker shows the
  // same moment as 9:05:07.042 and as 09:05:07.
  const QDateTime now(QDate(2024, 3, 16), QTime(9, 5, 7, 42));
  // The expected stamp comes from the same helper, so these comparisons fix where it stands in a
  // marker, not its format.
  const QString when = MarkerDateTimeText(now);

  EXPECT_EQ(
      ConnectionMarker(QStringLiteral("Connected"), s, source, now),
      QStringLiteral(u"$V\u00a6N\u00a61\u00a6RMON\u00a60\u00a60\u00a6Connected (10.0.0.5:10030) : Teskaro 1.2.3.4 ") +
          when);
  EXPECT_EQ(SessionMarker(QStringLiteral("*** New Session - "), s, source, now),
            QStringLiteral("*** New Session - Twelve Hours (RMON) (10.0.0.5:10030) : Teskaro 1.2.3.4 @") + when);
  EXPECT_EQ(NewRunMarker(QStringLiteral("12"), QStringLiteral("13"), s, now),
            QStringLiteral("*** New RunNr: 12->13, CloseSession @ 9:05:07.042 - Session Finished - Twelve Hours - "
                           "Race (RMON) @2024-03-16 09:05:07 ***"));
  // The flag "K" shows up only in this marker, as "Track:K"; the other three leave it out.
  EXPECT_EQ(CloseFileMarker(s, source, now),
            QStringLiteral("*** CloseFile in NewLogFile - Twelve Hours (RMON) Track:K Teskaro 1.2.3.4 @") + when);
}

TEST(RawSessionLog, MarkersAreWindows1252AndFeedBytesPassUntouched) {
  QTemporaryDir dir;
  RawSessionLog log;
  LogSessionFields s;
  s.EventName = QStringLiteral(u"N\u00fcrburgring");
  s.SessionCode = QStringLiteral("RMON");
  QString used;
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "a.log", s, {}, &used), RawSessionLog::Opened::Created);
  // 0xFF 0x80 is not valid UTF-8, so a pass through a text conversion on the way to the file would
  // change these bytes.
  log.Write("$A,\xFF\x80\r\n");
  log.Close();
  // Reopening an existing file must not write a second session header. That is why four pieces are
  // expected below: header, feed line, marker, and the empty piece after the last line end.
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "a.log", s, {}, &used), RawSessionLog::Opened::Appended);
  log.WriteMarker(QStringLiteral("*** done"));
  log.Close();
  QFile f(dir.filePath("a.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), 4);
  // 0xFC is the single Windows-1252 byte for the u-umlaut; UTF-8 would give two bytes, 0xC3 0xBC.
  EXPECT_TRUE(lines[0].startsWith("*** New Session - N\xFCrburgring (RMON)"));
  EXPECT_EQ(lines[1], QByteArray("$A,\xFF\x80\r"));
  EXPECT_EQ(lines[2], QByteArray("*** done\r"));
}

TEST(RawSessionLog, UnwritableFolderFallsBackToTheDataFolder) {
  QTemporaryDir dir;
  // A file where the folder should be: nothing can be created below it.
  QFile blocker(dir.filePath("logs"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  RawSessionLog log;
  QString used;
  const auto opened = log.Open(dir.filePath("logs"), dir.filePath("logfiles"), "b.log", {}, {}, &used);
  EXPECT_EQ(opened, RawSessionLog::Opened::CreatedInFallback);
  // The caller gets the folder really used, not the full file name, which comes from FileName().
  EXPECT_EQ(used, dir.filePath("logfiles"));
  EXPECT_EQ(log.FileName(), QDir(dir.filePath("logfiles")).filePath("b.log"));
  log.Close();
  QFile f(dir.filePath("logfiles/b.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("*** New Session (2nd attempt) - "));
}

// The texts of the reports taken, each with "!" in front when it tells a failure.
QStringList TakenReports() {
  // Taking the reports also removes them, so a second call returns only what was told since the
  // first.
  QStringList texts;
  for (const WriteReport& report : TakeWriteReports()) texts << (report.Failure ? u'!' + report.Text : report.Text);
  return texts;
}

// A disk that fills in the middle of a session and frees up again: the refusal is told at once,
// every byte waits in order, and the log resumes whole.
TEST(RawSessionLog, AFullDiskIsToldAndTheLogResumesWholeWhenSpaceComesBack) {
  ResetWriteReports();
  QTemporaryDir dir;
  bool full = false;
  // The hook holds a reference to the local flag, so it must be cleared before this test returns;
  // otherwise a later write would read a dead variable.
  SetWriteFault([&full](const QString&) { return full; });
  RawSessionLog log;
  QString used;
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "r.log", {}, {}, &used), RawSessionLog::Opened::Created);
  log.Write("$F,1\r\n");
  full = true;
  log.Write("$F,2\r\n");
  log.WriteMarker(QStringLiteral("$V\u00a6N\u00a61\u00a6RMON\u00a60\u00a60\u00a6Closed"));
  log.Write("$F,3\r\n");
  // The disk is still full, so the retry fails. It must not add a report either: three refused
  // writes and this retry give one report in all.
  EXPECT_FALSE(log.RetryPending());
  const QStringList failed = TakenReports();
  ASSERT_EQ(failed.size(), 1) << failed.join(u'|').toStdString();
  EXPECT_TRUE(failed[0].startsWith(QStringLiteral("!Cannot write the raw log ") + log.FileName() +
                                   QStringLiteral(": No space left on device")))
      << failed[0].toStdString();
  // The marker counts 24 bytes: 22 characters at one byte each, plus CR LF. In UTF-8 its six
  // broken bars would take two bytes each and make it 30.
  EXPECT_EQ(log.PendingBytes(), 6 + 24 + 6);
  // Space that frees goes to the log first: the database writer holds its commits back meanwhile.
  EXPECT_TRUE(RawLogWaiting());
  EXPECT_EQ(RawLogShortfall(), QStringLiteral("the raw log waits for the disk too"));
  full = false;
  // An ordinary write is enough to resume, with no explicit retry. The waiting bytes go out before
  // the new line, which keeps the feed in order.
  log.Write("$F,4\r\n");
  EXPECT_EQ(log.PendingBytes(), 0);
  EXPECT_FALSE(RawLogWaiting());
  EXPECT_TRUE(RawLogShortfall().isEmpty()) << RawLogShortfall().toStdString();
  const QStringList resumed = TakenReports();
  ASSERT_EQ(resumed.size(), 1) << resumed.join(u'|').toStdString();
  EXPECT_EQ(resumed[0], QStringLiteral("Raw log ") + log.FileName() + QStringLiteral(" written again"));
  // Nothing was lost: the refusal no longer counts as a failed write.
  EXPECT_EQ(WriteFailureCount(), 0);
  EXPECT_TRUE(FirstWriteFailure().isEmpty()) << FirstWriteFailure().toStdString();
  log.Close();
  SetWriteFault({});
  QFile f(dir.filePath("r.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The literal is split after some \xa6 escapes because a hex escape swallows every hex digit
  // that follows: the "1", the "0" and the "C" of "Closed" would otherwise become part of it.
  EXPECT_TRUE(
      bytes.endsWith("$F,1\r\n$F,2\r\n$V\xa6N\xa6"
                     "1\xa6RMON\xa6"
                     "0\xa6"
                     "0\xa6"
                     "Closed\r\n$F,3\r\n$F,4\r\n"))
      << bytes.toStdString();
  ResetWriteReports();
}

// The system's own refusal, not a planted one: /dev/full takes no byte. What never reached the
// disk when the log closes is told as lost.
TEST(RawSessionLog, TheSystemsNoSpaceIsToldAndWhatIsLeftAtCloseToo) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  ResetWriteReports();
  RawSessionLog log;
  QString used;
  // The device already exists, so the log opens as Appended and writes no header. The six bytes of
  // "$F,1" with its line end are then all that can be lost.
  ASSERT_EQ(log.Open(QStringLiteral("/dev"), QStringLiteral("/nonexistent"), "full", {}, {}, &used),
            RawSessionLog::Opened::Appended);
  log.Write("$F,1\r\n");
  log.Close();
  const QStringList reports = TakenReports();
  // The first report is the refused write, the second the loss at close.
  ASSERT_EQ(reports.size(), 2) << reports.join(u'|').toStdString();
  EXPECT_TRUE(reports[0].startsWith(QStringLiteral("!Cannot write the raw log /dev/full: No space left on device")))
      << reports[0].toStdString();
  EXPECT_TRUE(reports[1].startsWith(QStringLiteral("!Raw log /dev/full closed with 6 bytes")))
      << reports[1].toStdString();
  EXPECT_EQ(log.LostBytes(), 6);
  // Bytes lost keep the refusal a failure.
  EXPECT_EQ(WriteFailureCount(), 2);
  // No message names the raw log as a whole copy any more.
  EXPECT_FALSE(RawLogWaiting());
  EXPECT_EQ(RawLogShortfall(), QStringLiteral("the raw log could not keep 6 bytes of the feed"));
  ResetWriteReports();
}

}  // namespace
