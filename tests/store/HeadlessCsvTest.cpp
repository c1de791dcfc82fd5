#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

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

// A file of these bytes in dir, by its path.
QString WrittenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile out(path);
  if (out.open(QIODevice::WriteOnly)) out.write(bytes);
  return path;
}

// A race replayed live saves its file in one data folder and a fresh folder reads it back, both asked
// for the same outputs; the read-back is told the session type only where `backType` gives it.
struct RoundTrip {
  ToolRun live;
  ToolRun back;
};

void SaveAndReadBack(const QString& log, const QString& saved, const QStringList& outputs, const QStringList& backType,
                     RoundTrip* trip) {
  const QDir folder = QFileInfo(saved).dir();
  trip->live = RunTool(QStringList{"--session-type", "R", "--replay", log, "--save-csv", saved} + outputs,
                       folder.filePath(QStringLiteral("a")));
  ASSERT_EQ(trip->live.exitCode, 0) << trip->live.errors.toStdString();
  trip->back = RunTool(backType + QStringList{"--import-csv", saved} + outputs, folder.filePath(QStringLiteral("b")));
  ASSERT_EQ(trip->back.exitCode, 0) << trip->back.errors.toStdString();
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

// The rows of a --pit-analysis file: car, stop, lap, flag, session time and stint time, in car and
// stop order.
QStringList PitRows(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("no file ") + path};
  const QList<QByteArray> lines = file.readAll().split('\n');
  if (lines.isEmpty()) return {};
  const QStringList header = QString::fromUtf8(lines[0].trimmed()).split(u',');
  QStringList rows;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QStringList cells = QString::fromUtf8(lines[k].trimmed()).split(u',');
    if (cells.size() < header.size()) continue;
    QStringList row;
    for (const char* name : {"Car", "Stop", "Lap", "Flag", "ElapsedTime", "StintTime"})
      row << cells[header.indexOf(QLatin1String(name))];
    rows << row.join(u',');
  }
  std::sort(rows.begin(), rows.end());
  return rows;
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
  // Car, class, laps, best lap and its lap, stops, stints: the status aside.
  const auto counted = [](const QString& output) {
    QStringList lines = SummaryLines(output);
    for (QString& line : lines) line = line.section(u',', 0, 6);
    return lines.join(u'\n').toStdString();
  };
  const std::string want = counted(live.output);
  ASSERT_NE(want.find("\n40,LMGT2,47,124540,3,3,5"), std::string::npos) << want;
  ASSERT_NE(want.find("\n92,LMGT2,43,123654,26,5,7"), std::string::npos) << want;
  // Car 21's first lap ends in the pit lane and its pit entry is sent after its exit: that stop
  // ends a stint, as its lap in the file says.
  ASSERT_NE(want.find("\n21,LMGT2,32,123242,12,8,10"), std::string::npos) << want;
  for (const QStringList& where : {QStringList{}, QStringList{"--no-db"}}) {
    const ToolRun back = RunTool(where + QStringList{"--session-type", "R", "--import-csv", saved, "--summary"},
                                 dir.filePath(where.isEmpty() ? "b" : "c"));
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
    EXPECT_EQ(counted(back.output), want) << where.join(u' ').toStdString();
  }
}

// The chequered flag ends the stints of the cars still running. Car 7 (class P, the leader) crosses
// the line under the red flag a second before the chequer, car 28 (class GT) last crossed it a lap
// before; both then go into the pit lane on their slow-down lap, a stop nobody counts that ends no
// stint: the flag ended it at the car's last lap. Live and read back give that stop's row the stint
// to the flag and its session time, and the same stops and stints per car.
TEST(HeadlessCsv, APitEntryAfterTheFlagEndsNoStintLiveAndReadBack) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log =
      WrittenFile(dir, QStringLiteral("flag.txt"),
                  "$B,32,\"Test Session 4\"\r\n$C,1,\"GT\"\r\n$C,2,\"P\"\r\n"
                  "$A,\"28\",\"28\",0,\"Ann\",\"Arlt\",\"\",1\r\n$COMP,\"28\",\"28\",1,\"Ann\",\"Arlt\",\"\",\"\"\r\n"
                  "$A,\"7\",\"7\",0,\"Bo\",\"Bell\",\"\",2\r\n$COMP,\"7\",\"7\",2,\"Bo\",\"Bell\",\"\",\"\"\r\n"
                  "$F,9999,\"00:00:00\",\"09:59:59\",\"00:00:00\",\"Green \"\r\n"
                  "$F,9999,\"00:00:00\",\"10:00:00\",\"00:00:01\",\"Green \"\r\n"
                  "$L,\"7\",\"P2\",\"POP\",\"01/27/2009\",\"10:00:05.000\"\r\n"
                  "$L,\"28\",\"P2\",\"POP\",\"01/27/2009\",\"10:00:09.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:02:00\",\"00:02:01\",\"Green \"\r\n"
                  "$L,\"7\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:10.000\"\r\n"
                  "$J,\"7\",\"00:02:11.000\",\"00:02:11.000\"\r\n$G,1,\"7\",1,\"00:02:11.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:20.500\"\r\n"
                  "$J,\"28\",\"00:02:21.500\",\"00:02:21.500\"\r\n$G,2,\"28\",1,\"00:02:21.500\"\r\n"
                  "$L,\"7\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:09.000\"\r\n"
                  "$J,\"7\",\"00:01:59.000\",\"00:04:10.000\"\r\n$G,1,\"7\",2,\"00:04:10.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:30.000\"\r\n"
                  "$J,\"28\",\"00:02:09.500\",\"00:04:31.000\"\r\n$G,2,\"28\",2,\"00:04:31.000\"\r\n"
                  "$L,\"28\",\"P3\",\"PIP\",\"01/27/2009\",\"10:06:20.000\"\r\n"
                  "$L,\"7\",\"T1\",\"SFT\",\"01/27/2009\",\"10:06:10.000\"\r\n"
                  "$J,\"7\",\"00:02:01.000\",\"00:06:11.000\"\r\n$G,1,\"7\",3,\"00:06:11.000\"\r\n"
                  "$L,\"28\",\"P1\",\"SFP\",\"01/27/2009\",\"10:06:45.000\"\r\n"
                  "$J,\"28\",\"00:02:15.000\",\"00:06:46.000\"\r\n$G,2,\"28\",3,\"00:06:46.000\"\r\n"
                  "$L,\"28\",\"P2\",\"POP\",\"01/27/2009\",\"10:07:15.000\"\r\n"
                  "$L,\"7\",\"T1\",\"SFT\",\"01/27/2009\",\"10:08:12.000\"\r\n"
                  "$J,\"7\",\"00:02:02.000\",\"00:08:13.000\"\r\n$G,1,\"7\",4,\"00:08:13.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:09:05.000\"\r\n"
                  "$J,\"28\",\"00:02:20.000\",\"00:09:06.000\"\r\n$G,2,\"28\",4,\"00:09:06.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:09:50\",\"00:09:51\",\"Red   \"\r\n"
                  "$L,\"7\",\"T1\",\"SFT\",\"01/27/2009\",\"10:10:11.000\"\r\n"
                  "$J,\"7\",\"00:01:59.000\",\"00:10:12.000\"\r\n$G,1,\"7\",5,\"00:10:12.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:10:12\",\"00:10:13\",\"Finish\"\r\n"
                  "$L,\"28\",\"P3\",\"PIP\",\"01/27/2009\",\"10:11:00.000\"\r\n"
                  "$L,\"7\",\"P3\",\"PIP\",\"01/27/2009\",\"10:11:30.000\"\r\n"
                  "$L,\"28\",\"P1\",\"SFP\",\"01/27/2009\",\"10:11:20.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:12:00\",\"00:12:01\",\"Finish\"\r\n");
  const QString saved = dir.filePath("flag.csv");
  const ToolRun live = RunTool({"--session-type", "R", "--replay", log, "--summary", "--save-csv", saved,
                                "--pit-analysis", dir.filePath("live-stops.csv")},
                               dir.filePath("a"));
  ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
  const ToolRun back = RunTool(
      {"--session-type", "R", "--import-csv", saved, "--summary", "--pit-analysis", dir.filePath("back-stops.csv")},
      dir.filePath("b"));
  ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();

  // Car 28: its first stint from its start in the pit lane (0:10) to its stop on lap 3 (in at 6:21,
  // out at 7:16), its next from there to the end of lap 4 (9:06); car 7: no stop, one stint from its
  // start in the lane (0:06) to the end of lap 5 (10:12). A stop's stint is the stint report's.
  const QStringList want = {"28,0,3,G,436,371", "28,1,5,K,546,110", "7,0,6,K,612,606"};
  EXPECT_EQ(PitRows(dir.filePath("live-stops.csv")), want);
  EXPECT_EQ(PitRows(dir.filePath("back-stops.csv")), want);
  // Car, class, laps, stops, stints.
  const auto counted = [](const QString& output) {
    QStringList lines = SummaryLines(output);
    for (QString& line : lines) line = line.section(u',', 0, 2) + u',' + line.section(u',', 5, 6);
    return lines.join(u'\n').toStdString();
  };
  EXPECT_EQ(counted(live.output), "Car,Class,Laps,PitStops,Stints\n28,GT,4,1,2\n7,P,5,0,1");
  EXPECT_EQ(counted(back.output), counted(live.output));
}

// A CSV line's cells; a quoted cell may hold commas (its commas become semicolons, so that a row
// joined again keeps its columns).
QStringList CsvCells(const QString& line) {
  QStringList cells{QString()};
  bool quoted = false;
  for (const QChar c : line) {
    if (c == u'"')
      quoted = !quoted;
    else if (c == u',' && !quoted)
      cells << QString();
    else
      cells.last() += c == u',' ? QChar(u';') : c;
  }
  return cells;
}

// The columns of a CSV table, by name, one line per row, sorted; rows whose column `skip` holds
// `skipValue` left out.
QStringList Columns(const QString& text, std::initializer_list<const char*> names, const char* skip = nullptr,
                    const char* skipValue = nullptr) {
  QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
  // A caption line (the estimates' note) may come before the header; the pit stop analysis puts its
  // place column first.
  while (!lines.isEmpty() && !lines[0].startsWith(QLatin1String("Car,")) &&
         !lines[0].startsWith(QLatin1String("P,Car,")))
    lines.removeFirst();
  if (lines.isEmpty()) return {};
  const QStringList header = lines[0].trimmed().split(u',');
  QStringList rows;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QStringList cells = CsvCells(lines[k].trimmed());
    if (cells.size() < header.size()) continue;
    if (skip && cells[header.indexOf(QLatin1String(skip))] == QLatin1String(skipValue)) continue;
    QStringList row;
    for (const char* name : names) row << cells.value(header.indexOf(QLatin1String(name)));
    rows << row.join(u',');
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Each car's drive time over all its drivers, from --report drivetimes.
QStringList DriveTimeByCar(const QString& text) {
  QMap<QString, double> total;
  for (const QString& row : Columns(text, {"Car", "TotalTime"}))
    total[row.section(u',', 0, 0)] += row.section(u',', 1).toDouble();
  QStringList rows;
  for (auto it = total.begin(); it != total.end(); ++it) rows << it.key() + u',' + QString::number(it.value(), 'f', 3);
  return rows;
}

// A race followed live, saved with --save-csv and read back with --import-csv gives every car the
// same stints (start, end, length), the same stops (flag, session time, stint before it) and the
// same drive time. The pit-patterns race holds a pit entry timed from its own lap's start, one sent
// late, a stop a minute before the chequer never left, a garage exit three minutes in and a car back
// in the pits under the red flag within a lap of its stop; the Sebring session has first stints that
// start where the cars left the pits, stops whose exit falls in the lap of their entry, and cars
// crossing the pit lane's finish line between their entry and their exit, whose stint the entry
// ended. Visits after the chequer are left out of the stops; the drive times are compared on the
// pit-patterns race, whose drivers the feed names from the start.
TEST(HeadlessCsv, AReadBackRaceHasTheLiveStintsStopsAndDriveTimes) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  for (const char* log : {"rmon/pit-patterns.txt", "rmon/pit-rows.txt", "rmon/2009_Sebring_ALMS_Session_4_run32.txt"}) {
    SCOPED_TRACE(log);
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.csv");
    const QStringList source{"--replay", testsupport::DataFile(QLatin1String(log))};
    const ToolRun live =
        RunTool(QStringList{"--session-type", "R"} + source +
                    QStringList{"--save-csv", saved, "--pit-analysis", dir.filePath("live.csv"), "--report", "stints"},
                dir.filePath("a"));
    ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
    const ToolRun liveTimes =
        RunTool(QStringList{"--session-type", "R"} + source + QStringList{"--report", "drivetimes"}, dir.filePath("b"));
    const QStringList back{"--session-type", "R", "--import-csv", saved};
    const ToolRun read = RunTool(back + QStringList{"--pit-analysis", dir.filePath("back.csv"), "--report", "stints"},
                                 dir.filePath("c"));
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    const ToolRun readTimes = RunTool(back + QStringList{"--report", "drivetimes"}, dir.filePath("d"));

    const auto stints = [](const QString& text) {
      return Columns(text, {"Car", "Elapsed_IN", "Elapsed_OUT", "Duration"});
    };
    const QStringList liveStints = stints(live.output);
    ASSERT_GT(liveStints.size(), 5);
    if (QLatin1String(log).contains(QLatin1String("pit-patterns"))) {
      // Car 12 in at 3:51, its new driver named in the pit lane, out at 4:51; car 19 in at 4:09
      // (sent late), out at 5:01; car 22 first seen at its pit entry at 5:18.6, its first lap; car
      // 28 in a minute before the chequer; car 31 out of its garage at 3:01.4; car 45 in at 3:21,
      // out at 4:21, in again under red at 5:31, out at 9:21.
      for (const char* row :
           {"12,0,231,231", "12,291,757,466", "19,0,249,249", "19,301,767,466", "22,0,318.6,318.6", "22,381,745,364",
            "28,0,676.5,676.5", "31,181.4,788,606.6", "45,0,201,201", "45,261,331,70", "45,561,813,252"})
        EXPECT_TRUE(liveStints.contains(QLatin1String(row))) << row << "\n" << liveStints.join(u'\n').toStdString();
      // Car 22's first stint holds its first lap, live and read back.
      for (const QString& text : {live.output, read.output}) {
        const QStringList laps = Columns(text, {"Car", "Elapsed_IN", "Lap_IN", "Lap_OUT"});
        EXPECT_TRUE(laps.contains(QLatin1String("22,0,1,1"))) << laps.join(u'\n').toStdString();
      }
    }
    EXPECT_EQ(stints(read.output).join(u'\n').toStdString(), liveStints.join(u'\n').toStdString());
    // The laps each stint runs over, its last one's too.
    const auto bounds = [](const QString& text) { return Columns(text, {"Car", "Elapsed_IN", "Lap_IN", "Lap_OUT"}); };
    EXPECT_EQ(bounds(read.output).join(u'\n').toStdString(), bounds(live.output).join(u'\n').toStdString());
    const auto stops = [](const QString& path) {
      QStringList rows = Columns(QString::fromUtf8(csvtest::FileBytes(path)),
                                 {"Car", "Stop", "Flag", "ElapsedTime", "StintTime"}, "Flag", "K");
      return rows;
    };
    EXPECT_EQ(stops(dir.filePath("back.csv")).join(u'\n').toStdString(),
              stops(dir.filePath("live.csv")).join(u'\n').toStdString());
    // Sebring's feed names some drivers only after their stint ended: the file names the laps.
    if (QLatin1String(log).contains(QLatin1String("Sebring"))) continue;
    EXPECT_EQ(DriveTimeByCar(readTimes.output).join(u'\n').toStdString(),
              DriveTimeByCar(liveTimes.output).join(u'\n').toStdString());
  }
}

// The seconds of a time cell ("2:01.500", "95.000"); 0 for an empty one.
double CellSeconds(const QString& cell) {
  double seconds = 0.0;
  for (const QString& part : cell.split(u':')) seconds = seconds * 60.0 + part.toDouble();
  return seconds;
}

// The pit-rows race followed live and saved. Car 5 ends lap 2 in the pit lane without a pit entry
// (out of its garage) and goes in on lap 3 (100 s into it); car 6 is in on lap 1, out and in again
// within lap 2; car 7 passes the pit exit without an entry; car 9 stands in the lane from lap 1 to
// lap 3 while its lap 2 ends there; car 8 was never entered; car 3 never left its garage; car 7 is
// in the lane as the log ends. Every pit event is written once, on the lap it was made in, so that
// no IL or OL runs past its lap; every row is a lap with its lap time; every car is written, car 8
// without a class, and reads back so.
TEST(HeadlessCsv, ASavedRaceSaysEachPitEventOnItsLapAndKeepsCarsWithoutAnEntry) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString saved = dir.filePath("saved.csv");
  const ToolRun live = RunTool(
      {"--session-type", "R", "--replay", testsupport::DataFile("rmon/pit-rows.txt"), "--summary", "--save-csv", saved},
      dir.filePath("a"));
  ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
  const QStringList lines =
      QString::fromLatin1(csvtest::FileBytes(saved)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 1);
  const QStringList header = CsvCells(lines[0]);
  const qsizetype lapTime = header.indexOf(QLatin1String("Lap Time"));
  const qsizetype il = header.indexOf(QLatin1String("IL"));
  const qsizetype ol = header.indexOf(QLatin1String("OL"));
  ASSERT_GE(il, 0);
  ASSERT_GE(ol, 0);
  QStringList entries;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QStringList cells = CsvCells(lines[k]);
    ASSERT_GT(cells.size(), std::max(il, ol)) << lines[k].toStdString();
    // A row of the series' columns is a lap from 1 with its lap time.
    EXPECT_GE(cells[3].toInt(), 1) << lines[k].toStdString();
    EXPECT_FALSE(cells[lapTime].isEmpty()) << lines[k].toStdString();
    const double lap = CellSeconds(cells[lapTime]);
    EXPECT_LE(CellSeconds(cells[il]), lap) << lines[k].toStdString();
    EXPECT_LE(CellSeconds(cells[ol]), lap) << lines[k].toStdString();
    if (CellSeconds(cells[il]) > 0) entries << cells[0] + u',' + cells[3] + u',' + cells[il];
  }
  std::sort(entries.begin(), entries.end());
  // Car, lap, IL: car 5 in 100 s into lap 3, car 6 101 s into lap 1 and 69 s into lap 2, car 9 61 s
  // into lap 1 (its lap 2, ended in the lane, has none).
  EXPECT_EQ(entries.join(u' ').toStdString(), "5,3,100.000 6,1,101.000 6,2,69.000 9,1,61.000");

  const ToolRun back = RunTool({"--session-type", "R", "--import-csv", saved, "--summary"}, dir.filePath("b"));
  ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString();
  const auto cars = [](const QString& output) {
    QStringList rows = SummaryLines(output);
    for (QString& row : rows) row = row.section(u',', 0, 2) + u',' + row.section(u',', 5, 6);
    return rows.join(u'\n').toStdString();
  };
  EXPECT_NE(cars(live.output).find("\n8,,5,0,1"), std::string::npos) << cars(live.output);
  EXPECT_NE(cars(live.output).find("\n3,GT,0,0,"), std::string::npos) << cars(live.output);
  EXPECT_EQ(cars(back.output), cars(live.output));
}

// The field-rows race followed live (the session type as the feed gives it), saved and read back:
// every car comes back in its place with its status, also those without a lap (car 7, which only a
// best-lap record named, and cars 21 and 00, which the feed places against their numbers' order),
// and no stop row of the pit stop analysis for them; car 5's stint after its visit to the pit lane
// within lap 3 starts on lap 3, and car 11's visit before its first lap (in at 0:51, out at 1:21)
// ends a first stint, its driver's and on no lap, and starts the next, live and read back.
TEST(HeadlessCsv, EveryCarReadsBackInItsPlaceWithItsStatusAndItsStintsOnTheirLaps) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log = testsupport::DataFile("rmon/field-rows.txt");
  RoundTrip trip;
  SaveAndReadBack(log, dir.filePath("saved.csv"), {"--summary"}, {}, &trip);
  if (HasFatalFailure()) return;
  RoundTrip stintTrip;
  QDir(dir.path()).mkdir(QStringLiteral("stints"));
  SaveAndReadBack(log, dir.filePath("stints/saved.csv"),
                  {"--report", "stints", "--pit-analysis", dir.filePath("pits.csv")}, {}, &stintTrip);
  if (HasFatalFailure()) return;
  const auto summary = [](const QString& output) {
    QStringList lines;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
      if (line.count(u',') == 8) lines << line.trimmed();
    return lines.join(u'\n').toStdString();
  };
  EXPECT_EQ(summary(trip.back.output), summary(trip.live.output));
  EXPECT_NE(summary(trip.live.output).find("\n21,P,0,,,0,0,Grid,4\n00,P,0,,,0,0,Grid,5\n7,,0,,,0,0,IN PIT,6"),
            std::string::npos)
      << summary(trip.live.output);
  const auto stints = [](const QString& output) {
    return Columns(output, {"Car", "Driver", "Elapsed_IN", "Elapsed_OUT", "Lap_IN", "Lap_OUT", "Duration"})
        .join(u'\n')
        .toStdString();
  };
  EXPECT_EQ(stints(stintTrip.back.output), stints(stintTrip.live.output));
  for (const char* stint : {"5,Ann Arlt,321,631,3,5,310", "11,Ed Eck,0,51,0,0,51", "11,Ed Eck,81,575,1,4,494"})
    EXPECT_NE(stints(stintTrip.live.output).find(stint), std::string::npos) << stints(stintTrip.live.output);
  // The read-back's pit stop analysis (written last) lists no stop of a car that never ran.
  const QStringList cars = Columns(QString::fromUtf8(csvtest::FileBytes(dir.filePath("pits.csv"))), {"Car"});
  ASSERT_FALSE(cars.isEmpty());
  for (const QString& car : cars) EXPECT_TRUE(car == u"5" || car == u"6" || car == u"11") << car.toStdString();
}

// The two-day race saved and read back: car 30, which the feed scored only the day before, stands
// behind the cars scored since (20, 10, 40, 30) as live, and its lap 223 without a lap time is no
// best lap: no car reads back a best lap's number without its time.
TEST(HeadlessCsv, ACarOfTheDayBeforeReadsBackBehindAndALapWithoutItsTimeIsNoBestLap) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  RoundTrip trip;
  SaveAndReadBack(testsupport::DataFile("rmon/two-day-standings.txt"), dir.filePath("saved.csv"), {"--summary"}, {},
                  &trip);
  if (HasFatalFailure()) return;
  const QStringList rows = Columns(trip.back.output, {"Car", "BestLapMs", "BestLapNr"});
  ASSERT_EQ(rows.size(), 4);
  for (const QString& row : rows)
    EXPECT_EQ(row.section(u',', 1, 1).isEmpty(), row.section(u',', 2, 2).isEmpty()) << row.toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("30,,"))) << rows.join(u' ').toStdString();
  const auto places = [](const QString& output) { return Columns(output, {"Rank", "Car"}).join(u' ').toStdString(); };
  EXPECT_EQ(places(trip.live.output), "1,20 2,10 3,40 4,30");
  EXPECT_EQ(places(trip.back.output), places(trip.live.output));
}

// The drivers of a race followed live come back with its stints. Car 8's entry names nobody until
// its first lap is run: the stint it is driving takes the name (Ann Arlt) once the feed gives it.
// Car 28 (Cy Cole) goes in at 6:01 on lap 3; Di Dunn is named while it stands in the lane, and it
// leaves at 7:01: the stint into the stop stays Cy Cole's, the next is Di Dunn's. The saved file
// names every lap's driver at its end: read back, the lap lines name the stints as the live ones.
TEST(HeadlessCsv, DriversNamedLateOrInTheLaneReadBackOnTheirStints) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log =
      WrittenFile(dir, QStringLiteral("drivers.txt"),
                  "$B,32,\"Test Session 4\"\r\n$C,1,\"GT\"\r\n"
                  "$A,\"8\",\"8\",0,\"\",\"\",\"\",1\r\n$COMP,\"8\",\"8\",1,\"\",\"\",\"\",\"\"\r\n"
                  "$A,\"28\",\"28\",0,\"Cy\",\"Cole\",\"\",1\r\n$COMP,\"28\",\"28\",1,\"Cy\",\"Cole\",\"\",\"\"\r\n"
                  "$F,9999,\"00:00:00\",\"09:59:59\",\"00:00:00\",\"Green \"\r\n"
                  "$F,9999,\"00:00:00\",\"10:00:00\",\"00:00:01\",\"Green \"\r\n"
                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:00.000\"\r\n"
                  "$J,\"8\",\"00:02:01.000\",\"00:02:01.000\"\r\n$G,1,\"8\",1,\"00:02:01.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:10.000\"\r\n"
                  "$J,\"28\",\"00:02:11.000\",\"00:02:11.000\"\r\n$G,2,\"28\",1,\"00:02:11.000\"\r\n"
                  "$A,\"8\",\"8\",0,\"Ann\",\"Arlt\",\"\",1\r\n$COMP,\"8\",\"8\",1,\"Ann\",\"Arlt\",\"\",\"\"\r\n"
                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:00.000\"\r\n"
                  "$J,\"8\",\"00:02:00.000\",\"00:04:01.000\"\r\n$G,1,\"8\",2,\"00:04:01.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:20.000\"\r\n"
                  "$J,\"28\",\"00:02:10.000\",\"00:04:21.000\"\r\n$G,2,\"28\",2,\"00:04:21.000\"\r\n"
                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:06:00.000\"\r\n"
                  "$J,\"8\",\"00:02:00.000\",\"00:06:01.000\"\r\n$G,1,\"8\",3,\"00:06:01.000\"\r\n"
                  "$L,\"28\",\"P3\",\"PIP\",\"01/27/2009\",\"10:06:00.000\"\r\n"
                  "$COMP,\"28\",\"28\",1,\"Di\",\"Dunn\",\"\",\"\"\r\n"
                  "$L,\"28\",\"P1\",\"SFP\",\"01/27/2009\",\"10:06:30.000\"\r\n"
                  "$J,\"28\",\"00:02:10.000\",\"00:06:31.000\"\r\n$G,2,\"28\",3,\"00:06:31.000\"\r\n"
                  "$L,\"28\",\"P2\",\"POP\",\"01/27/2009\",\"10:07:00.000\"\r\n"
                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:08:00.000\"\r\n"
                  "$J,\"8\",\"00:02:00.000\",\"00:08:01.000\"\r\n$G,1,\"8\",4,\"00:08:01.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:08:40.000\"\r\n"
                  "$J,\"28\",\"00:02:10.000\",\"00:08:41.000\"\r\n$G,2,\"28\",4,\"00:08:41.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:09:30\",\"00:09:31\",\"Finish\"\r\n"
                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:10:00.000\"\r\n"
                  "$J,\"8\",\"00:02:00.000\",\"00:10:01.000\"\r\n$G,1,\"8\",5,\"00:10:01.000\"\r\n"
                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:10:50.000\"\r\n"
                  "$J,\"28\",\"00:02:10.000\",\"00:10:51.000\"\r\n$G,2,\"28\",5,\"00:10:51.000\"\r\n"
                  "$F,9999,\"00:00:00\",\"10:11:00\",\"00:11:01\",\"Finish\"\r\n");
  const QString saved = dir.filePath("drivers.csv");
  RoundTrip trip;
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(log, saved, {"--report", "stints"}, {"--session-type", "R"}, &trip));
  const ToolRun& live = trip.live;
  const ToolRun& back = trip.back;
  const auto stints = [](const QString& text) {
    return Columns(text, {"Car", "Driver", "Elapsed_IN", "Elapsed_OUT", "Lap_IN", "Lap_OUT"}).join(u'\n').toStdString();
  };
  EXPECT_EQ(stints(live.output), "28,Cy Cole,0,361,1,3\n28,Di Dunn,421,651,4,5\n8,Ann Arlt,0,601,1,5");
  EXPECT_EQ(stints(back.output), stints(live.output));
}

// Car 28 goes into the pit lane at 7:31 on its lap 4, before the chequer (8:01), and leaves it at
// 9:01, after it: its stint ends at its pit entry, and none starts at the exit, live or read back.
// Car 8, the leader, takes the flag at the end of its lap 5.
TEST(HeadlessCsv, APitExitAfterTheChequerStartsNoStintLiveOrReadBack) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log = WrittenFile(dir, QStringLiteral("chequer.txt"),
                                  "$B,32,\"Club Race\"\r\n"
                                  "$C,1,\"GT\"\r\n"
                                  "$C,2,\"P\"\r\n"
                                  "$A,\"8\",\"8\",0,\"Ann\",\"Arlt\",\"\",1\r\n"
                                  "$COMP,\"8\",\"8\",1,\"Ann\",\"Arlt\",\"\",\"\"\r\n"
                                  "$A,\"28\",\"28\",0,\"Cy\",\"Cole\",\"\",2\r\n"
                                  "$COMP,\"28\",\"28\",2,\"Cy\",\"Cole\",\"\",\"\"\r\n"
                                  "$F,9999,\"00:00:00\",\"09:59:59\",\"00:00:00\",\"Green \"\r\n"
                                  "$F,9999,\"00:00:00\",\"10:00:00\",\"00:00:01\",\"Green \"\r\n"
                                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:00.000\"\r\n"
                                  "$J,\"8\",\"00:02:01.000\",\"00:02:01.000\"\r\n"
                                  "$G,1,\"8\",1,\"00:02:01.000\"\r\n"
                                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:02:10.000\"\r\n"
                                  "$J,\"28\",\"00:02:11.000\",\"00:02:11.000\"\r\n"
                                  "$G,2,\"28\",1,\"00:02:11.000\"\r\n"
                                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:00.000\"\r\n"
                                  "$J,\"8\",\"00:02:00.000\",\"00:04:01.000\"\r\n"
                                  "$G,1,\"8\",2,\"00:04:01.000\"\r\n"
                                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:04:20.000\"\r\n"
                                  "$J,\"28\",\"00:02:10.000\",\"00:04:21.000\"\r\n"
                                  "$G,2,\"28\",2,\"00:04:21.000\"\r\n"
                                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:06:00.000\"\r\n"
                                  "$J,\"8\",\"00:02:00.000\",\"00:06:01.000\"\r\n"
                                  "$G,1,\"8\",3,\"00:06:01.000\"\r\n"
                                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:06:30.000\"\r\n"
                                  "$J,\"28\",\"00:02:10.000\",\"00:06:31.000\"\r\n"
                                  "$G,2,\"28\",3,\"00:06:31.000\"\r\n"
                                  "$L,\"28\",\"P3\",\"PIP\",\"01/27/2009\",\"10:07:30.000\"\r\n"
                                  "$L,\"28\",\"P1\",\"SFP\",\"01/27/2009\",\"10:07:40.000\"\r\n"
                                  "$J,\"28\",\"00:01:10.000\",\"00:07:41.000\"\r\n"
                                  "$G,2,\"28\",4,\"00:07:41.000\"\r\n"
                                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:08:00.000\"\r\n"
                                  "$J,\"8\",\"00:02:00.000\",\"00:08:01.000\"\r\n"
                                  "$G,1,\"8\",4,\"00:08:01.000\"\r\n"
                                  "$F,9999,\"00:00:00\",\"10:08:00\",\"00:08:01\",\"Finish\"\r\n"
                                  "$L,\"28\",\"P2\",\"POP\",\"01/27/2009\",\"10:09:00.000\"\r\n"
                                  "$L,\"8\",\"T1\",\"SFT\",\"01/27/2009\",\"10:10:00.000\"\r\n"
                                  "$J,\"8\",\"00:02:00.000\",\"00:10:01.000\"\r\n"
                                  "$G,1,\"8\",5,\"00:10:01.000\"\r\n"
                                  "$L,\"28\",\"T1\",\"SFT\",\"01/27/2009\",\"10:11:00.000\"\r\n"
                                  "$J,\"28\",\"00:03:20.000\",\"00:11:01.000\"\r\n"
                                  "$G,2,\"28\",5,\"00:11:01.000\"\r\n"
                                  "$F,9999,\"00:00:00\",\"10:12:00\",\"00:12:01\",\"Finish\"\r\n");
  const QString saved = dir.filePath("chequer.csv");
  RoundTrip trip;
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(log, saved, {"--report", "stints"}, {}, &trip));
  const ToolRun& live = trip.live;
  const ToolRun& back = trip.back;
  const auto stints = [](const QString& text) {
    return Columns(text, {"Car", "Driver", "Elapsed_IN", "Elapsed_OUT", "Lap_IN", "Lap_OUT"}).join(u'\n').toStdString();
  };
  EXPECT_EQ(stints(live.output), "28,Cy Cole,0,451,1,4\n8,Ann Arlt,0,601,1,5");
  EXPECT_EQ(stints(back.output), stints(live.output));
}

// A file without IL and OL gives stints and drive times estimated from its lap times: the stint
// report and drive times say so on a line above their table, as the windows say it in their
// captions; a file with them gives the table alone.
TEST(HeadlessCsv, EstimatedStintsAndDriveTimesSaySoAboveTheirTable) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QByteArray fixed = "\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\"";
  const QByteArray rows =
      "\"5\",\"GT\",\"Eve Egan\",1,\"2:01.000\",\"2:01.000\",\"Green\",\"Track\"%1\r\n"
      "\"5\",\"GT\",\"Eve Egan\",2,\"3:30.000\",\"5:31.000\",\"Green\",\"Pit\"%2\r\n"
      "\"5\",\"GT\",\"Fay Fox\",3,\"2:40.000\",\"8:11.000\",\"Green\",\"Track\"%3\r\n"
      "\"5\",\"GT\",\"Fay Fox\",4,\"2:02.000\",\"10:13.000\",\"Finish\",\"Track\"%1\r\n";
  const struct {
    const char* name;
    QByteArray file;
    const char* stintsFirst;
    const char* driveTimesFirst;
  } cases[] = {
      {"lap times only", fixed + "\r\n" + QString::fromLatin1(rows).arg("", "", "").toLatin1(),
       "Stint Times - estimated from lap times: the file has no IL/OL",
       "Drive Times Report - time on track (pit lane not counted) - estimated from lap times: the file has no IL/OL"},
      {"with IL and OL",
       fixed + ",\"IL\",\"OL\"\r\n" +
           QString::fromLatin1(rows).arg(",0.000,0.000", ",95.000,0.000", ",0.000,70.000").toLatin1(),
       "Car,Driver,", "Car,Driver,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = WrittenFile(dir, QLatin1String(c.name) + QStringLiteral(".csv"), c.file);
    const QStringList back{"--session-type", "R", "--import-csv", file, "--report"};
    const ToolRun stints = RunTool(back + QStringList{"stints"}, dir.filePath(QLatin1String(c.name) + "-a"));
    ASSERT_EQ(stints.exitCode, 0) << stints.errors.toStdString();
    EXPECT_TRUE(stints.output.startsWith(QLatin1String(c.stintsFirst))) << stints.output.toStdString();
    const ToolRun times = RunTool(back + QStringList{"drivetimes"}, dir.filePath(QLatin1String(c.name) + "-b"));
    ASSERT_EQ(times.exitCode, 0) << times.errors.toStdString();
    EXPECT_TRUE(times.output.startsWith(QLatin1String(c.driveTimesFirst))) << times.output.toStdString();
    // Either way the table follows with both drivers' stints.
    EXPECT_EQ(Columns(stints.output, {"Car", "Driver", "Lap_IN", "Lap_OUT"}),
              (QStringList{"5,Eve Egan,1,2", "5,Fay Fox,3,4"}));
  }
}

// Every shared capture replayed as a race, saved with --save-csv and read back with --import-csv:
// each car has the live laps, stops and stints; its stops (flag, session time, stint before them)
// and its stints (driver, bounds, length) are the live ones, and so are its drivers' drive times.
// Two things the file cannot carry are told apart: a stint still running when the capture ends
// has no end live, and read back ends at the car's last lap; a stint the chequer ended past the
// planned length (plannedSeconds) ends at that length live, and at the car's crossing read back.
TEST(HeadlessCsv, EveryCaptureReadsBackWithItsLiveStopsStintsAndDriveTimes) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  const struct {
    const char* log;
    double plannedSeconds;  // 0: no stint reached it
  } captures[] = {
      {"rmon/2009_Sebring_ALMS_Session_4.txt", 0}, {"rmon/2025_7hour_start_reconnects.txt", 0},
      {"rmon/2025_8hour_finish_reset.txt", 28799}, {"rmon/2025_8hour_reset.txt", 0},
      {"rmon/2025_RoadAmerica_day_cut.txt", 0},    {"rmon/orbits_mock_session.txt", 299},
  };
  for (const auto& capture : captures) {
    SCOPED_TRACE(capture.log);
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.csv");
    const QStringList source{"--session-type", "R", "--replay", testsupport::DataFile(QLatin1String(capture.log))};
    const QStringList back{"--session-type", "R", "--import-csv", saved};
    const ToolRun live =
        RunTool(source + QStringList{"--summary", "--save-csv", saved, "--pit-analysis", dir.filePath("live.csv")},
                dir.filePath("a"));
    ASSERT_EQ(live.exitCode, 0) << live.errors.toStdString();
    const ToolRun read =
        RunTool(back + QStringList{"--summary", "--pit-analysis", dir.filePath("back.csv")}, dir.filePath("b"));
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    // Car, class, laps, stops, stints.
    const auto counted = [](const QString& output) {
      QStringList lines = SummaryLines(output);
      for (QString& line : lines) line = line.section(u',', 0, 2) + u',' + line.section(u',', 5, 6);
      return lines;
    };
    const QStringList liveCars = counted(live.output);
    ASSERT_GT(liveCars.size(), 1);
    EXPECT_EQ(counted(read.output).join(u'\n').toStdString(), liveCars.join(u'\n').toStdString());
    QMap<QString, QString> lapsOf;
    for (const QString& car : liveCars) lapsOf[car.section(u',', 0, 0)] = car.section(u',', 2, 2);
    // Each car's best lap and its lap where the feed gave it one (the feed's, on laps the capture may
    // never have seen), and the rank of every car with a lap.
    const auto cells = [](const QString& output) {
      QMap<QString, QStringList> byCar;
      for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
        if (line.count(u',') == 8) byCar[line.section(u',', 0, 0)] = line.trimmed().split(u',');
      return byCar;
    };
    const QMap<QString, QStringList> liveCells = cells(live.output);
    const QMap<QString, QStringList> readCells = cells(read.output);
    for (auto it = liveCells.begin(); it != liveCells.end(); ++it) {
      const QStringList& want = it.value();
      const QStringList got = readCells.value(it.key());
      ASSERT_EQ(got.size(), want.size()) << it.key().toStdString();
      if (!want[3].isEmpty()) {
        EXPECT_EQ((got[3] + u',' + got[4]).toStdString(), (want[3] + u',' + want[4]).toStdString())
            << "best lap of " << it.key().toStdString();
      }
      if (want[2] != u"0") {
        EXPECT_EQ(got[8].toStdString(), want[8].toStdString()) << "rank of " << it.key().toStdString();
      }
    }

    const auto stops = [](const QString& path) {
      return Columns(QString::fromUtf8(csvtest::FileBytes(path)), {"Car", "Stop", "Flag", "ElapsedTime", "StintTime"},
                     "Flag", "K");
    };
    // A car that stopped running long before the end reads back retired, and the analysis gives it
    // the row of its stint to the flag; live the feed never said so.
    QSet<QString> retiredBack;
    for (const QString& line : SummaryLines(read.output))
      if (line.section(u',', 7, 7) == u"Retired" && !SummaryLines(live.output).contains(line))
        retiredBack << line.section(u',', 0, 0);
    const QStringList liveStops = stops(dir.filePath("live.csv"));
    QStringList backStops;
    for (const QString& row : stops(dir.filePath("back.csv")))
      if (liveStops.contains(row) || !retiredBack.contains(row.section(u',', 0, 0))) backStops << row;
    EXPECT_EQ(backStops.join(u'\n').toStdString(), liveStops.join(u'\n').toStdString());

    const auto report = [&](const QStringList& run, const char* name, const char* folder) {
      const ToolRun r =
          RunTool(run + QStringList{"--report", QLatin1String(name)}, dir.filePath(QLatin1String(folder)));
      EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
      return r.output;
    };
    // The stints, by car and start: driver, start lap, end, end lap, length.
    const std::initializer_list<const char*> columns = {"Car",         "Elapsed_IN", "Driver",  "Lap_IN",
                                                        "Elapsed_OUT", "Lap_OUT",    "Duration"};
    const QStringList liveStints = Columns(report(source, "stints", "c"), columns);
    const QStringList readStints = Columns(report(back, "stints", "d"), columns);
    QStringList want;
    QSet<QString> unsettled;  // drivers with a stint the file cannot carry as it was
    for (const QString& row : liveStints) {
      QStringList cells = row.split(u',');
      if (cells.size() != 7) continue;
      const bool running = cells[4].isEmpty();
      const bool capped = capture.plannedSeconds > 0 && cells[4].toDouble() == capture.plannedSeconds;
      if (running) cells[5] = lapsOf.value(cells[0]);
      if (running || capped) {
        cells[4] = cells[6] = QStringLiteral("*");
        unsettled.insert(cells[2]);
      }
      want << cells.join(u',');
    }
    QStringList got;
    for (const QString& row : readStints) {
      QStringList cells = row.split(u',');
      if (cells.size() != 7) continue;
      // The rows whose end live could not give: an end at or after the live one's start.
      for (const QString& w : want)
        if (w.startsWith(cells[0] + u',' + cells[1] + u',') && w.section(u',', 4, 4) == u"*") {
          cells[4] = cells[6] = QStringLiteral("*");
          break;
        }
      got << cells.join(u',');
    }
    ASSERT_FALSE(want.isEmpty());
    EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString());

    // Each driver's drive time, those with a stint the file changes aside.
    const auto times = [&](const QString& text) {
      QStringList rows;
      // The report cuts long names.
      for (const QString& row : Columns(text, {"Car", "Driver", "TotalTime"}))
        if (std::none_of(unsettled.begin(), unsettled.end(),
                         [&](const QString& name) { return name.startsWith(row.section(u',', 1, 1)); }))
          rows << row;
      return rows.join(u'\n').toStdString();
    };
    EXPECT_EQ(times(report(back, "drivetimes", "f")), times(report(source, "drivetimes", "e")));
  }
}

// A club feed without pit lines: car 10's standings jump from lap 2 to lap 40 over a gap in the
// feed (laps never passed, the last without its time), car 20's to 39, and car 30 never leaves its
// garage. Read back, every car is there with the laps, stops and stints it had live.
TEST(HeadlessCsv, LapsTheStandingsJumpedToAndCarsWithoutALapReadBack) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log =
      WrittenFile(dir, QStringLiteral("club.txt"),
                  "$B,12,\"Club 8 Hour\"\n$C,1,\"GT\"\n"
                  "$A,\"10\",\"10\",0,\"Ann\",\"Arlt\",\"\",1\n$COMP,\"10\",\"10\",1,\"Ann\",\"Arlt\",\"\",\"Team A\"\n"
                  "$A,\"20\",\"20\",0,\"Bo\",\"Bell\",\"\",1\n$COMP,\"20\",\"20\",1,\"Bo\",\"Bell\",\"\",\"Team B\"\n"
                  "$A,\"30\",\"30\",0,\"Cy\",\"Cole\",\"\",1\n$COMP,\"30\",\"30\",1,\"Cy\",\"Cole\",\"\",\"Team C\"\n"
                  "$F,9999,\"00:00:00\",\"12:00:00\",\"00:00:00\",\"Green \"\n"
                  "$J,\"10\",\"00:01:03.000\",\"00:01:03.000\"\n$G,1,\"10\",1,\"00:01:03.000\"\n"
                  "$J,\"20\",\"00:01:04.000\",\"00:01:04.000\"\n$G,2,\"20\",1,\"00:01:04.000\"\n"
                  "$G,3,\"30\",0,\"00:00:00.000\"\n"
                  "$F,9999,\"00:00:00\",\"12:02:00\",\"00:02:00\",\"Green \"\n"
                  "$J,\"10\",\"00:01:01.500\",\"00:02:04.500\"\n$G,1,\"10\",2,\"00:02:04.500\"\n"
                  "$J,\"20\",\"00:01:01.000\",\"00:02:05.000\"\n$G,2,\"20\",2,\"00:02:05.000\"\n"
                  "$F,9999,\"00:00:00\",\"13:10:00\",\"01:10:00\",\"Green \"\n"
                  "$G,1,\"10\",40,\"01:09:58.000\"\n$G,2,\"20\",39,\"01:09:30.000\"\n$G,3,\"30\",0,\"00:00:00.000\"\n"
                  "$F,9999,\"00:00:00\",\"13:10:05\",\"01:10:05\",\"Green \"\n");
  const QString saved = dir.filePath("club.csv");
  RoundTrip trip;
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(log, saved, {"--summary"}, {"--session-type", "R"}, &trip));
  const ToolRun& live = trip.live;
  // Car, class, laps, stops, stints.
  const auto counted = [](const QString& output) {
    QStringList lines = SummaryLines(output);
    for (QString& line : lines) line = line.section(u',', 0, 2) + u',' + line.section(u',', 5, 6);
    return lines.join(u'\n').toStdString();
  };
  const std::string want =
      "Car,Class,Laps,PitStops,Stints\n"
      "10,GT,40,0,1\n"
      "20,GT,39,0,1\n"
      "30,GT,0,0,0";
  EXPECT_EQ(counted(live.output), want);
  EXPECT_EQ(counted(trip.back.output), want);
}

// A capture that joins a race at lap 231: the feed's best laps of cars 60 (lap 210) and 70 (lap 5)
// were timed on laps the capture never saw; car 58's best of lap 12 gives way to its lap 231. Saved
// and read back with the type the file was saved with, every car has its live best lap and its
// number, its laps and its rank.
TEST(HeadlessCsv, ABestLapTimedBeforeTheCaptureJoinedReadsBack) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString log =
      WrittenFile(dir, QStringLiteral("late.txt"),
                  "$B,32,\"Club 8 Hour\"\r\n$C,1,\"GT\"\r\n$C,2,\"P\"\r\n"
                  "$A,\"60\",\"60\",0,\"Ann\",\"Arlt\",\"\",1\r\n$COMP,\"60\",\"60\",1,\"Ann\",\"Arlt\",\"\",\"\"\r\n"
                  "$A,\"58\",\"58\",0,\"Bo\",\"Bell\",\"\",2\r\n$COMP,\"58\",\"58\",2,\"Bo\",\"Bell\",\"\",\"\"\r\n"
                  "$A,\"70\",\"70\",0,\"Cy\",\"Cole\",\"\",1\r\n$COMP,\"70\",\"70\",1,\"Cy\",\"Cole\",\"\",\"\"\r\n"
                  "$F,9999,\"00:00:00\",\"12:00:00\",\"02:00:00\",\"Green \"\r\n"
                  "$J,\"60\",\"00:01:31.000\",\"02:00:31.000\"\r\n$G,1,\"60\",231,\"02:00:31.000\"\r\n"
                  "$H,1,\"60\",210,\"00:01:29.951\"\r\n"
                  "$J,\"58\",\"00:01:32.000\",\"02:00:40.000\"\r\n$G,2,\"58\",230,\"02:00:40.000\"\r\n"
                  "$H,2,\"58\",12,\"00:01:31.900\"\r\n"
                  "$J,\"70\",\"00:01:35.000\",\"02:00:50.000\"\r\n$G,3,\"70\",228,\"02:00:50.000\"\r\n"
                  "$H,3,\"70\",5,\"00:01:33.500\"\r\n"
                  "$F,9999,\"00:00:00\",\"12:01:00\",\"02:01:00\",\"Green \"\r\n"
                  "$J,\"60\",\"00:01:30.500\",\"02:02:01.500\"\r\n$G,1,\"60\",232,\"02:02:01.500\"\r\n"
                  "$H,1,\"60\",210,\"00:01:29.951\"\r\n"
                  "$J,\"58\",\"00:01:31.250\",\"02:02:11.250\"\r\n$G,2,\"58\",231,\"02:02:11.250\"\r\n"
                  "$H,1,\"58\",231,\"00:01:31.250\"\r\n"
                  "$J,\"70\",\"00:01:34.000\",\"02:02:24.000\"\r\n$G,3,\"70\",229,\"02:02:24.000\"\r\n"
                  "$H,3,\"70\",5,\"00:01:33.500\"\r\n"
                  "$F,9999,\"00:00:00\",\"12:02:30\",\"02:02:30\",\"Green \"\r\n");
  const QString saved = dir.filePath("late.csv");
  RoundTrip trip;
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack(log, saved, {"--summary"}, {}, &trip));
  const ToolRun& live = trip.live;
  // Car, class, laps, best lap, its lap, rank.
  const auto best = [](const QString& output) {
    QStringList rows;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
      if (line.count(u',') == 8) rows << line.trimmed().section(u',', 0, 4) + u',' + line.trimmed().section(u',', 8, 8);
    return rows.join(u'\n').toStdString();
  };
  const std::string want =
      "Car,Class,Laps,BestLapMs,BestLapNr,Rank\n"
      "60,GT,232,89951,210,1\n"
      "58,P,231,91250,231,2\n"
      "70,GT,229,93500,5,3";
  EXPECT_EQ(best(live.output), want);
  const ToolRun& back = trip.back;
  EXPECT_EQ(best(back.output), want);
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

// A session file joined from two keeps the second's byte order mark in its middle: it holds nothing
// of a row, so the import is the clean file's and the run succeeds; the summary line counts it.
TEST(HeadlessCsv, AByteOrderMarkInTheMiddleImportsAsTheCleanFile) {
  if (!QFileInfo(HeadlessTool()).isExecutable()) GTEST_SKIP() << "no headless tool at " << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QByteArray clean =
      QString::fromLatin1(testsupport::ReadFile(testsupport::DataFile("csv/round-trip.csv"))).toUtf8();
  QByteArray marked = clean;
  const qsizetype middle = marked.indexOf('\n', marked.size() / 2) + 1;
  ASSERT_GT(middle, 0);
  marked.insert(middle, "\xEF\xBB\xBF");
  const QString cleanFile = dir.filePath("clean.csv");
  const QString markedFile = dir.filePath("marked.csv");
  for (const auto& [file, bytes] : {std::pair{cleanFile, clean}, std::pair{markedFile, marked}}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  const ToolRun expected = RunTool({"--import-csv", cleanFile, "--summary"}, dir.filePath("a"));
  ASSERT_EQ(expected.exitCode, 0) << expected.errors.toStdString();
  const ToolRun run = RunTool({"--import-csv", markedFile, "--summary"}, dir.filePath("b"));
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(run.output, expected.output);
  EXPECT_FALSE(run.errors.contains(QStringLiteral("characters that cannot be part"))) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains(QStringLiteral("laps imported. 1 byte order marks dropped.")))
      << run.errors.toStdString();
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
  const auto summaryOrder = [&](const QString& name, const QStringList& options, const QByteArray& bytes = {}) {
    const QString file = dir.filePath(name);
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.isEmpty() ? rows : bytes);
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
  // The program's own file tells on its first row the type it was saved with, whatever its name.
  QByteArray saved = rows;
  saved.replace("\"Location\"\n",
                "\"Location\",\"TrackTemp\",\"AmbTemp\",\"Humidity\",\"AtmPressure\",\"WindSpeed\","
                "\"WindDirection\",\"Rows Before\",\"Rows After\",\"Session Type\"\n");
  saved.replace("\"1:40.000\",\"Green\",\"Track\"\n", "\"1:40.000\",\"Green\",\"Track\",,,,,,,\"\",\"\",\"R\"\n");
  EXPECT_EQ(summaryOrder(QStringLiteral("saved.csv"), {}, saved), u"3 8");
}

// A stop point the replay can use ends it at that line and says so; a text that names no stop point
// is refused before anything is replayed, never taken as "to the end".
TEST(HeadlessCsv, AReplayStopsWhereItsStopPointSaysOrTheTextIsRefused) {
  QTemporaryDir dir;
  const QString log = testsupport::DataFile("rmon/2025_8hour_finish_reset.txt");
  const ToolRun lap = RunTool({"--no-db", "--replay", log, "--replay-until", "240", "--summary"}, dir.path());
  EXPECT_EQ(lap.exitCode, 0) << lap.errors.toStdString();
  EXPECT_TRUE(lap.errors.contains(QStringLiteral("Replay paused on Lap 240."))) << lap.errors.toStdString();
  const ToolRun whole = RunTool({"--no-db", "--replay", log, "--summary"}, dir.path());
  EXPECT_NE(lap.output, whole.output);
  for (const QString& text : {QStringLiteral("garbage"), QStringLiteral("-5")}) {
    const ToolRun refused = RunTool({"--no-db", "--replay", log, "--replay-until", text, "--summary"}, dir.path());
    EXPECT_NE(refused.exitCode, 0) << text.toStdString();
    EXPECT_TRUE(refused.errors.contains(
        QStringLiteral("--replay-until: a lap, h:mm:ss, TOD=h:mm:ss or a flag letter, not ") + text))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.output.isEmpty()) << text.toStdString();
  }
}
