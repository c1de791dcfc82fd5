// A day of sessions in one process: the same generated race (60 cars, RACE_HOURS, 3 by default)
// fed eleven times through one decoder and drain with the session database on, each time as a new
// run (its "$B" numbered anew), so that each starts by clearing the session before, as a club
// circuit's day of eleven runs does. Counters per run: lines/s of the drain's thread's CPU time
// (first, sixth and eleventh, and the last over the first) and the resident memory after the run
// and at its end (the first run's and the eleventh's). A day that does not slow down gives the same
// lines/s for every run; its memory comes back to the first run's after each new session.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "../common/ProcessFigures.h"
#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"

namespace {

void BM_DayOfElevenRuns(benchmark::State& state) {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text && std::atof(text) > 0 && std::atof(text) <= 48 ? std::atof(text) : 3.0;
  RaceOptions options;
  options.Hours = hours;
  options.Seed = 7;
  const QByteArray race = RaceLog(options);
  constexpr int kRuns = 11;
  std::vector<QByteArray> runs;
  for (int r = 0; r < kRuns; ++r) {
    QByteArray log = race;
    log.replace("$B,7,", "$B," + QByteArray::number(101 + r) + ',');
    runs.push_back(std::move(log));
  }
  QTemporaryDir dir;
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("day");
  ProgramIdentity identity;
  identity.ProgramFile = DataFileBase;
  SetProgramIdentity(identity);
  std::vector<double> rate(kRuns), rss(kRuns);
  for (auto _ : state) {
    ResetModelGlobals();
    TRMON decoder{CurrentSession()};
    decoder.CreateFilters();
    CurrentSettings().DatabaseEnabled = true;
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("day");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("day.abs"), true);
    InputDrain drain(decoder);
    for (int r = 0; r < kRuns; ++r) {
      const double cpu = ThreadCpuSeconds();
      const LogReplayStats stats = ReplayRawLog(runs[r], decoder, drain);
      rate[r] = static_cast<double>(stats.Lines) / std::max(1e-9, ThreadCpuSeconds() - cpu);
      rss[r] = ResidentMb();
    }
    CloseSessionDatabase(CurrentSession());
    decoder.ReleaseFilters();
  }
  state.counters["run1_lines/s"] = rate[0];
  state.counters["run6_lines/s"] = rate[5];
  state.counters["run11_lines/s"] = rate[kRuns - 1];
  state.counters["run11/run1"] = rate[kRuns - 1] / rate[0];
  state.counters["run1_RSS_MB"] = rss[0];
  state.counters["run2_RSS_MB"] = rss[1];
  state.counters["run11_RSS_MB"] = rss[kRuns - 1];
  for (int r = 0; r < kRuns; ++r)
    std::fprintf(stderr, "run %2d: %8.0f lines/s, %6.0f MB resident\n", r + 1, rate[r], rss[r]);
}

}  // namespace

BENCHMARK(BM_DayOfElevenRuns)->Unit(benchmark::kSecond)->Iterations(1);
