#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "CsvTestSupport.h"
#include "common/TestSupport.h"

namespace {

// The headless tool of the same build: build/<preset>/tools/teskaro-headless/teskaro-headless.
QString HeadlessTool() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/teskaro-headless/teskaro-headless");
}

struct ToolRun {
  int exitCode = -1;
  QString errors;
};

ToolRun RunTool(const QStringList& arguments, const QString& dataFolder) {
  QProcess process;
  process.start(HeadlessTool(), QStringList{"--data", dataFolder} + arguments);
  ToolRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST(HeadlessCsv, ImportThenSaveGivesTheSameFile) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString fixture = testsupport::DataFile("csv/round-trip.csv");
  const QString saved = dir.filePath("saved.csv");
  const QString snapshot = dir.filePath("saved.bin");
  const ToolRun run = RunTool({"--import-csv", fixture, "--save-csv", saved, "--save-bin", snapshot}, dir.filePath("a"));
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(csvtest::FileBytes(saved), testsupport::ReadFile(fixture));

  // The snapshot file brings the same session back.
  const QString again = dir.filePath("again.csv");
  const ToolRun load = RunTool({"--load", snapshot, "--save-csv", again}, dir.filePath("b"));
  ASSERT_EQ(load.exitCode, 0) << load.errors.toStdString();
  EXPECT_EQ(csvtest::FileBytes(again), testsupport::ReadFile(fixture));
}

TEST(HeadlessCsv, FilesThatCannotBeReadAreNamed) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString missing = dir.filePath("missing.csv");
  ToolRun run = RunTool({"--import-csv", missing}, dir.filePath("a"));
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(missing)) << run.errors.toStdString();

  const QString wrong = testsupport::DataFile("csv/missing-column.csv");
  run = RunTool({"--import-csv", wrong}, dir.filePath("b"));
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(wrong) && run.errors.contains("Could not identify Report Type"))
      << run.errors.toStdString();

  const QString bad = testsupport::DataFile("csv/bad-rows.csv");
  run = RunTool({"--import-csv", bad, "--save-csv", dir.filePath("bad.csv")}, dir.filePath("c"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(bad + ": Line 3: the lap \"x\" is not a whole number")) << run.errors.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("bad.csv")));

  run = RunTool({"--load", dir.filePath("none.bin")}, dir.filePath("d"));
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(dir.filePath("none.bin"))) << run.errors.toStdString();
}

}  // namespace
