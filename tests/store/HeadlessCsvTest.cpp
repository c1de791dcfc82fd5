#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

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
  QString output;
};

ToolRun RunTool(const QStringList& arguments, const QString& dataFolder) {
  QProcess process;
  process.start(HeadlessTool(), QStringList{"--data", dataFolder} + arguments);
  ToolRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
  return run;
}

// The lines of --summary by car, without the rank (the feed's places are not the file's): its header
// and one line per car, the run's statistics line aside.
QStringList SummaryLines(const QString& output) {
  QStringList lines;
  for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
    if (line.count(u',') == 8) lines << line.trimmed().section(u',', 0, 7);
  std::sort(lines.begin() + std::min<qsizetype>(lines.size(), 1), lines.end());
  return lines;
}

// A race replayed, written with --save-csv and read back with --import-csv gives the live summary.
// Car 10's fastest lap (lap 2, 61.5) is struck by the timing system's slower best (lap 3, 62.4)
// before the finish; car 20's fastest lap stands; car 30's fastest (lap 2, 60.0) is taken back by
// the lap run again (61.5).
TEST(HeadlessCsv, AStruckLapStaysStruckReadBack) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString saved = dir.filePath("struck.csv");
  const ToolRun live = RunTool({"--session-type", "R", "--replay", testsupport::DataFile("rmon/struck-best.txt"),
                                "--summary", "--save-csv", saved},
                               dir.filePath("a"));
  ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
  const std::string want =
      "Car,Class,Laps,BestLapMs,BestLapNr,PitStops,Stints,Status\n"
      "10,GT,4,62400,3,0,1,Active\n"
      "20,GT,3,61000,2,0,1,Active\n"
      "30,GT,3,61500,2,0,1,Active";
  EXPECT_EQ(SummaryLines(live.output).join(u'\n').toStdString(), want);
  for (const QStringList& where : {QStringList{}, QStringList{"--no-db"}}) {
    const ToolRun back = RunTool(where + QStringList{"--session-type", "R", "--import-csv", saved, "--summary"},
                                 dir.filePath(where.isEmpty() ? "b" : "c"));
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
    EXPECT_EQ(SummaryLines(back.output).join(u'\n').toStdString(), want) << where.join(u' ').toStdString();
  }
}

// The Sebring capture replayed as a race, written and read back: every car's laps, best lap and
// counted stops are the live session's. Cars 40 and 92 take the chequer and go into the pit lane on
// their slow-down lap: their last lap is written as a pit lap whose IL runs past its end, then the
// stop on the lap in progress under the chequered flag, which neither session counts.
TEST(HeadlessCsv, TheSebringCaptureReadBackKeepsItsLapsBestLapsAndStops) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString saved = dir.filePath("sebring.csv");
  const ToolRun live =
      RunTool({"--session-type", "R", "--replay", testsupport::DataFile("rmon/2009_Sebring_ALMS_Session_4_run32.txt"),
               "--summary", "--save-csv", saved},
              dir.filePath("a"));
  ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
  // Car, class, laps, best lap and its lap, stops: the stints and the status aside.
  const auto counted = [](const QString& output) {
    QStringList lines = SummaryLines(output);
    for (QString& line : lines) line = line.section(u',', 0, 5);
    return lines.join(u'\n').toStdString();
  };
  const std::string want = counted(live.output);
  ASSERT_NE(want.find("\n40,LMGT2,47,124540,3,3"), std::string::npos) << want;
  ASSERT_NE(want.find("\n92,LMGT2,43,123654,26,5"), std::string::npos) << want;
  for (const QStringList& where : {QStringList{}, QStringList{"--no-db"}}) {
    const ToolRun back = RunTool(where + QStringList{"--session-type", "R", "--import-csv", saved, "--summary"},
                                 dir.filePath(where.isEmpty() ? "b" : "c"));
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
    EXPECT_EQ(counted(back.output), want) << where.join(u' ').toStdString();
  }
}

TEST(HeadlessCsv, ImportThenSaveGivesTheSameFile) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString fixture = testsupport::DataFile("csv/round-trip.csv");
  const QString saved = dir.filePath("saved.csv");
  const QString snapshot = dir.filePath("saved.bin");
  const ToolRun run =
      RunTool({"--import-csv", fixture, "--save-csv", saved, "--save-bin", snapshot}, dir.filePath("a"));
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  // The fixture is the timing website's Windows-1252 file; every CSV the program writes is UTF-8.
  const QByteArray utf8 = QString::fromLatin1(testsupport::ReadFile(fixture)).toUtf8();
  EXPECT_EQ(csvtest::FileBytes(saved), utf8);

  // The snapshot file brings the same session back.
  const QString again = dir.filePath("again.csv");
  const ToolRun load = RunTool({"--load", snapshot, "--save-csv", again}, dir.filePath("b"));
  ASSERT_EQ(load.exitCode, 0) << load.errors.toStdString();
  EXPECT_EQ(csvtest::FileBytes(again), utf8);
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

// A race imported with --session-type R ranks by laps and race time: its winner (car 3, three laps)
// was only second by best lap; without the option the file's name ("..._R_...") gives the type; a
// file that says nothing stays a test, ranked by best lap.
TEST(HeadlessCsv, SessionTypeOfTheImport) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QByteArray rows =
      "\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\"\n"
      "\"3\",\"GTP\",\"Ann Lee\",1,\"1:40.000\",\"1:40.000\",\"Green\",\"Track\"\n"
      "\"8\",\"GTP\",\"Bo Berg\",1,\"1:38.000\",\"1:45.000\",\"Green\",\"Track\"\n"
      "\"3\",\"GTP\",\"Ann Lee\",2,\"1:39.500\",\"3:19.500\",\"Green\",\"Track\"\n"
      "\"3\",\"GTP\",\"Ann Lee\",3,\"1:39.000\",\"4:58.500\",\"Green\",\"Track\"\n"
      "\"8\",\"GTP\",\"Bo Berg\",2,\"3:30.000\",\"5:15.000\",\"Green\",\"Pit\"\n";
  const auto summaryOrder = [&](const QString& name, const QStringList& options) {
    const QString file = dir.filePath(name);
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(rows);
    out.close();
    QProcess process;
    process.start(HeadlessTool(),
                  QStringList{"--data", dir.filePath(name + ".data"), "--import-csv", file, "--summary"} + options);
    EXPECT_TRUE(process.waitForFinished(60000));
    QStringList cars;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n').mid(1))
      if (!line.isEmpty()) cars << QString::fromLatin1(line.left(line.indexOf(',')));
    return cars.join(u' ');
  };
  EXPECT_EQ(summaryOrder(QStringLiteral("session.csv"), {}), u"8 3");
  EXPECT_EQ(summaryOrder(QStringLiteral("session2.csv"), {"--session-type", "R"}), u"3 8");
  EXPECT_EQ(summaryOrder(QStringLiteral("Barber-Race_R_2026-03-01.csv"), {}), u"3 8");
}
