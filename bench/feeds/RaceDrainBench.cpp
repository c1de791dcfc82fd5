// Lines per second of synthetic endurance races through the feed buffer, the decoder and the drain,
// with the session database on disk and without it; the peak resident memory of the program after
// the run. Races of 3, 24 and 48 hours of 60 cars (a flat drain gives the same lines/s for every
// length) and of 6 hours of 60, 120 and 250 cars (a drain flat in the field gives the same lines/s
// for every field). With the database the rows go to the session file's writer thread (the CPU
// time is the drain's thread's); "WithDatabaseInline" writes them on the drain's thread. RACE_HOURS (and RACE_CARS) in
// the environment run one race only (for profiling).

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <map>

#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"

namespace {

// Generated once per program and length: both runs replay the same bytes (a day's log is some
// 30 MB).
const QByteArray& Race(int hours, int cars) {
  static std::map<std::pair<int, int>, QByteArray> logs;
  QByteArray& log = logs[{hours, cars}];
  if (log.isEmpty()) {
    RaceOptions options;
    options.Hours = hours;
    options.Cars = cars;
    log = RaceLog(options);
  }
  return log;
}

void RaceDrain(benchmark::State& state, bool database, bool backgroundWrites = true) {
  const QByteArray& log = Race(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const drainbench::DrainTotals totals =
      drainbench::ReplayDrains(state, log, QStringLiteral("race"), database, backgroundWrites);
  const auto lines = static_cast<double>(totals.Lines);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  state.counters["errors"] = benchmark::Counter(static_cast<double>(totals.Errors), benchmark::Counter::kAvgIterations);
  state.counters["peakRSS_MB"] = drainbench::PeakResidentKb() / 1024.0;
}

void BM_RaceDrainNoDatabase(benchmark::State& state) { RaceDrain(state, false); }
void BM_RaceDrainWithDatabase(benchmark::State& state) { RaceDrain(state, true); }
void BM_RaceDrainWithDatabaseInline(benchmark::State& state) { RaceDrain(state, true, false); }

// Hours and cars: 3, 24 and 48 hours of 60 cars, 6 hours of 60, 120 and 250 cars; or RACE_HOURS
// (with RACE_CARS, default 60) alone.
void RaceLengths(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"hours", "cars"});
  const char* text = std::getenv("RACE_HOURS");
  const char* carsText = std::getenv("RACE_CARS");
  const int hours = text ? std::atoi(text) : 0;
  const int cars = carsText ? std::atoi(carsText) : 60;
  if (hours > 0 && hours <= 48 && cars > 0 && cars <= 500) {
    bench->Args({hours, cars});
    return;
  }
  for (const int h : {3, 24, 48}) bench->Args({h, 60});
  for (const int c : {60, 120, 250}) bench->Args({6, c});
}

}  // namespace

BENCHMARK(BM_RaceDrainNoDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabaseInline)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
