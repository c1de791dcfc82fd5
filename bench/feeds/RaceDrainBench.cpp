// Lines per second of synthetic endurance races of 3, 12 and 24 hours (the generator's default
// field of 60 cars) through the feed buffer, the decoder and the drain, with the session database
// on disk and without it; the peak resident memory of the program after the run. A flat drain gives
// the same lines/s for every length. RACE_HOURS in the environment runs one length only (for
// profiling).

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <map>

#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"

namespace {

// Generated once per program and length: both runs replay the same bytes (a day's log is some
// 30 MB).
const QByteArray& Race(int hours) {
  static std::map<int, QByteArray> logs;
  QByteArray& log = logs[hours];
  if (log.isEmpty()) {
    RaceOptions options;
    options.Hours = hours;
    log = RaceLog(options);
  }
  return log;
}

void RaceDrain(benchmark::State& state, bool database) {
  const QByteArray& log = Race(static_cast<int>(state.range(0)));
  const drainbench::DrainTotals totals = drainbench::ReplayDrains(state, log, QStringLiteral("race"), database);
  const auto lines = static_cast<double>(totals.Lines);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  state.counters["errors"] = benchmark::Counter(static_cast<double>(totals.Errors), benchmark::Counter::kAvgIterations);
  state.counters["peakRSS_MB"] = drainbench::PeakResidentKb() / 1024.0;
}

void BM_RaceDrainNoDatabase(benchmark::State& state) { RaceDrain(state, false); }
void BM_RaceDrainWithDatabase(benchmark::State& state) { RaceDrain(state, true); }

// The lengths in hours: 3, 12 and 24, or RACE_HOURS alone.
void RaceLengths(benchmark::internal::Benchmark* bench) {
  const char* text = std::getenv("RACE_HOURS");
  const int hours = text ? std::atoi(text) : 0;
  if (hours > 0 && hours <= 48) {
    bench->Arg(hours);
    return;
  }
  for (const int h : {3, 12, 24}) bench->Arg(h);
}

}  // namespace

BENCHMARK(BM_RaceDrainNoDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
