// The results feed's raw log under a server that floods: bounded per hour, with a trace of what
// was left out, while a real feed is logged whole.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/RawSessionLog.h"
#include "platform/WriteProblems.h"

namespace {

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A junk server past the hour's bound: the lines that fit are logged, the rest are not, the log and
// the reports say so once, and the next hour logs again after counting what was left out.
TEST(RawLogBound, AFloodIsCutAtTheHoursBoundAndTheNextHourLogsAgain) {
  ResetWriteReports();
  QTemporaryDir dir;
  QDateTime now(QDate(2026, 6, 1), QTime(14, 10, 0));
  RawSessionLog log;
  log.Clock = [&now] { return now; };
  log.SetFeedBytesPerHour(1000);
  QString used;
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "r.log", {}, {}, &used), RawSessionLog::Opened::Created);
  const QByteArray head = ReadAll(dir.filePath("r.log"));
  const QByteArray junk = QByteArray(98, 'x') + "\r\n";
  for (int i = 0; i < 25; ++i) {
    now = now.addSecs(1);
    log.Write(junk);
  }
  EXPECT_EQ(log.UnloggedFeedBytes(), 15 * 100);
  const std::vector<WriteReport> reports = TakeWriteReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].Failure);
  EXPECT_TRUE(reports[0].Text.contains(QStringLiteral("more than 1000 bytes within the hour")))
      << reports[0].Text.toStdString();
  now = QDateTime(QDate(2026, 6, 1), QTime(15, 0, 1));
  log.Write("$F,1\r\n");
  log.Close();
  const QByteArray bytes = ReadAll(dir.filePath("r.log")).mid(head.size());
  QList<QByteArray> lines = bytes.split('\n');
  ASSERT_EQ(lines.size(), 10 + 1 + 1 + 1 + 1) << bytes.toStdString();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i] + '\n', junk) << i;
  EXPECT_TRUE(lines[10].startsWith("*** Raw log ")) << lines[10].toStdString();
  EXPECT_TRUE(lines[11].startsWith("*** Raw log bound: 1500 bytes of feed were not logged in the last hour"))
      << lines[11].toStdString();
  EXPECT_EQ(lines[12], "$F,1\r");
  EXPECT_TRUE(lines[13].isEmpty());
  ResetWriteReports();
}

// A real day at a circuit, all of it within one hour of the clock, is logged byte for byte under
// the program's own bound.
TEST(RawLogBound, ARealFeedIsLoggedWhole) {
  ResetWriteReports();
  const QByteArray capture = ReadAll(testsupport::DataFile(QStringLiteral("rmon/2025_RoadAmerica_day_cut.txt")));
  ASSERT_GT(capture.size(), 100000);
  QTemporaryDir dir;
  const QDateTime now(QDate(2026, 6, 1), QTime(14, 0, 0));
  RawSessionLog log;
  log.Clock = [&now] { return now; };
  QString used;
  ASSERT_EQ(log.Open(dir.path(), dir.filePath("fallback"), "r.log", {}, {}, &used), RawSessionLog::Opened::Created);
  const qint64 head = QFileInfo(dir.filePath("r.log")).size();
  // Fed as lines come, many times over: a whole day's feed in one hour is far below the bound.
  for (int copy = 0; copy < 20; ++copy)
    for (qsizetype start = 0; start < capture.size();) {
      qsizetype end = capture.indexOf('\n', start);
      end = end < 0 ? capture.size() : end + 1;
      log.Write(capture.mid(start, end - start));
      start = end;
    }
  log.Close();
  EXPECT_EQ(log.UnloggedFeedBytes(), 0);
  EXPECT_EQ(QFileInfo(dir.filePath("r.log")).size() - head, 20 * capture.size());
  EXPECT_EQ(WriteFailureCount(), 0);
}

}  // namespace
