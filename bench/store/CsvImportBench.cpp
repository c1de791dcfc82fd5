/*
 * Times the import of a generated race CSV into a fresh model and session database. The lines are
 * built once, before the timed loop. Each iteration then resets the program-wide model and data
 * folder, opens a database in its own temporary folder, and runs ProcessLines and ApplyImport, in
 * that order, on one importer. Setup and the closing of the database are kept off the benchmark's
 * clock.
 */
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <random>

#include "model/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"

namespace {

// The session CSV of a 24-hour race: 60 cars in three classes, 700 laps each, 15 sections a lap
// (one of them a speed trap), a pit stop every 30 laps.
QStringList RaceCsv() {
  // The fixed seed gives the same lines on every run, so timings can be compared.
  std::mt19937 random(24);
  std::uniform_int_distribution<int> jitter(0, 900);
  QStringList header;
  for (const QString& name : SessionCsvFixedColumns()) header << u'"' + name + u'"';
  for (int s = 1; s <= 15; ++s) header << (s == 8 ? QStringLiteral("\"SP1\"") : QStringLiteral("\"S%1\"").arg(s));
  QStringList lines{header.join(u',')};
  const char* classes[] = {"GTP", "LMP2", "GTD"};
  for (int c = 0; c < 60; ++c) {
    int64_t elapsed = 0;
    for (int lap = 1; lap <= 700; ++lap) {
      // Integer division changes the driver at each hundredth lap: laps 1 to 99 have Driver 1, 100
      // to 199 Driver 2, and lap 300 returns to Driver 1.
      QStringList row{QStringLiteral("\"%1\"").arg(c + 1), QStringLiteral("\"%1\"").arg(classes[c % 3]),
                      QStringLiteral("\"Driver %1\"").arg((lap / 100) % 3 + 1), QString::number(lap)};
      QStringList sections;
      int64_t lapTime = 0;
      for (int s = 1; s <= 15; ++s) {
        if (s == 8) {
          // A speed from 180 to 189, so it stays out of the lap time.
          sections << FormatFixed(180.0 + jitter(random) / 100.0, 3, u'.');
          continue;
        }
        // Milliseconds: fourteen sections of 7.0 to 7.9 s make a lap of 98.0 to 110.6 s.
        const int64_t t = 7000 + jitter(random);
        lapTime += t;
        sections << FormatFixed(double(t) / 1000.0, 3, u'.');
      }
      elapsed += lapTime;
      row << u'"' + SecondsToTimeText(true, 3, double(lapTime) / 1000.0) + u'"'
          << u'"' + SecondsToTimeText(true, 3, double(elapsed) / 1000.0) + u'"' << QStringLiteral("\"Green\"")
          << (lap % 30 == 0 ? QStringLiteral("\"Pit\"") : QStringLiteral("\"Track\""));
      // Sections go last, as in the header; both loops must put the trap at position 8.
      lines << (row + sections).join(u',');
    }
  }
  return lines;
}

// Process File and Apply with the window's default check boxes, database writes included.
void BM_CsvImportRace(benchmark::State& state) {
  SetDecimalSeparator(u'.');
  const QStringList lines = RaceCsv();
  double process = 0, apply = 0;
  qint64 fileBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    ResetModelGlobals();
    DataFolder = dir.path() + u'/';
    CurrentSettings().DatabaseFolder = DataFolder;
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("teskaro");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("race.abs"), true);
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.SessionCode = "AR";
    CsvImporter importer{CurrentSession()};
    // Answers the importer's question in code, so no one has to be there to reply.
    importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    importer.ProcessLines(lines);
    process += double(clock.nsecsElapsed()) / 1e6;
    // Restarted so that the apply time leaves out the processing before it.
    clock.restart();
    importer.ApplyImport();
    apply += double(clock.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(CurrentSession().LiveCompetitors.Length());

    state.PauseTiming();
    fileBytes = QFileInfo(SessionDatabaseFileName()).size();
    CloseSessionDatabase(CurrentSession());
    state.ResumeTiming();
  }
  // Must follow the loop bounds in RaceCsv: 42000 laps.
  state.counters["laps"] = 60 * 700;
  // Process File and Apply apart, in milliseconds per run.
  state.counters["process_ms"] = benchmark::Counter(process, benchmark::Counter::kAvgIterations);
  state.counters["file_MB"] = double(fileBytes) / 1e6;
  state.counters["apply_ms"] = benchmark::Counter(apply, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CsvImportRace)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
