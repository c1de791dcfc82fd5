#include "feeds/RawSessionLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RawSessionLog, FileNameTable) {
  struct Case {
    const char16_t* event;
    const char16_t* code;
    const char16_t* want;
  };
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
  const QDateTime now(QDate(2024, 3, 16), QTime(9, 5, 7, 42));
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
  log.Write("$A,\xFF\x80\r\n");
  log.Close();
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "a.log", s, {}, &used), RawSessionLog::Opened::Appended);
  log.WriteMarker(QStringLiteral("*** done"));
  log.Close();
  QFile f(dir.filePath("a.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), 4);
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
  EXPECT_EQ(used, dir.filePath("logfiles"));
  EXPECT_EQ(log.FileName(), QDir(dir.filePath("logfiles")).filePath("b.log"));
  log.Close();
  QFile f(dir.filePath("logfiles/b.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("*** New Session (2nd attempt) - "));
}

}  // namespace
