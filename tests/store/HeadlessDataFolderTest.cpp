// Two copies of the headless tool on one data folder would write one raw log, each losing the
// other's lines.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/TestSupport.h"

namespace {

QString HeadlessTool() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/teskaro-headless/teskaro-headless");
}

// A copy that holds the folder (this test, standing for a copy that follows a race) refuses the
// second with the folder named; once it lets go, the folder is free again.
TEST(HeadlessDataFolder, ASecondCopyOnAFolderInUseIsRefusedWithTheFolderNamed) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("station"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto run = [&folder] {
    QProcess tool;
    tool.start(HeadlessTool(),
               {QStringLiteral("--data"), folder, QStringLiteral("--replay"),
                testsupport::DataFile(QStringLiteral("rmon/struck-best.txt")), QStringLiteral("--summary")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    return std::pair{tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
  };
  {
    QLockFile held(folder + QStringLiteral("/teskaro-headless.lock"));
    ASSERT_TRUE(held.tryLock(0));
    const auto [status, errors] = run();
    EXPECT_EQ(status, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("The data folder ") + QDir::toNativeSeparators(folder + u'/') +
                                QStringLiteral(" is in use by another copy of teskaro-headless (process ") +
                                QString::number(QCoreApplication::applicationPid()) + u')'))
        << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/session.abs"))) << "the refused copy wrote nothing";
  }
  const auto [status, errors] = run();
  EXPECT_EQ(status, 0) << errors.toStdString();
}

}  // namespace
