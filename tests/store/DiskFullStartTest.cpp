// A disk full when the session database is made: told as the disk, not as damage, and made again
// once the disk takes it. The full disk is a file size limit of a child copy of this program: no
// file of it can grow, as on a disk with no room left, and the limit lifts as room comes back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "common/TestSupport.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/WriteProblems.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"

namespace {

// Prints what it saw, one line each, for the parent to check.
int OpenOnAFullDisk() {
  const QString folder = qEnvironmentVariable("TESKARO_FULL_FOLDER");
  if (folder.isEmpty()) return 2;
  Session session;
  QStringList messages;
  SessionDatabaseSetup setup;
  setup.databaseFolder = folder + QStringLiteral("/Databases/");
  setup.dataFolder = folder + QStringLiteral("/");
  setup.programFileName = QStringLiteral("teskaro");
  setup.showMessage = [&messages](const QString& text) { messages << text; };
  if (!testsupport::SetDiskFull(true)) return 3;
  const bool opened = OpenSessionDatabase(session, setup, QStringLiteral("race.abs"), false);
  const bool early = RetrySessionDatabase(session, 0);
  if (!testsupport::SetDiskFull(false)) return 4;
  const bool retried = RetrySessionDatabase(session, 0);
  bool written = false;
  if (retried && SessionDb().SessionLogTable) {
    SessionDb().SessionLogTable->Insert({{QStringLiteral("Number"), QStringLiteral("7")}});
    FlushSessionWrites(session);
    written = SessionDb().SessionLogTable->RecordCount() == 1;
  }
  std::printf("opened=%d early=%d retried=%d written=%d file=%s\n", opened, early, retried, written,
              qPrintable(SessionDatabaseFileName()));
  for (const QString& message : messages) std::printf("message=%s\n", qPrintable(message));
  for (const WriteReport& report : TakeWriteReports())
    std::printf("report%s=%s\n", report.Failure ? "!" : "", qPrintable(report.Text));
  std::fflush(stdout);
  CloseSessionDatabase(session);
  return 0;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("OpenOnAFullDisk", &OpenOnAFullDisk);

TEST(DiskFullStart, TheDatabaseTheDiskRefusedIsToldAsTheDiskAndMadeOnceItTakesIt) {
  ASSERT_TRUE(kChildRegistered);
  QTemporaryDir folder;
  QProcess child;
  testsupport::StartChildRoutine(child, "OpenOnAFullDisk", {{QStringLiteral("TESKARO_FULL_FOLDER"), folder.path()}});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(child.exitCode(), 0);
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty()) << out.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("opened=0 early=0 retried=1 written=1 file=") + folder.path() +
                          QStringLiteral("/Databases/race.abs"))
      << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("damaged"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("Please check database path"))) << out.toStdString();
  // Told once as the disk, then once as made.
  EXPECT_EQ(out.count(QStringLiteral("message=The session database ")), 1) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("cannot be made: the disk does not take it"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("report!=The session database "))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("is made now that the disk takes it"))) << out.toStdString();
}

}  // namespace
