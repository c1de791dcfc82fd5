// Lines per second of a synthetic endurance race (the generator's default field) through the feed
// buffer, the decoder and the drain, with the session database on disk and without it; the peak
// resident memory of the program after the run. RACE_HOURS in the environment shortens the race
// (default 24) for profiling.

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>

#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"

namespace {

double RaceHours() {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text ? std::atof(text) : 0.0;
  return hours > 0 && hours <= 48 ? hours : 24.0;
}

// Generated once per program: both runs replay the same bytes.
const QByteArray& Race() {
  static const QByteArray log = [] {
    RaceOptions options;
    options.Hours = RaceHours();
    return RaceLog(options);
  }();
  return log;
}

void RaceDrain(benchmark::State& state, bool database) {
  const QByteArray& log = Race();
  const drainbench::DrainTotals totals = drainbench::ReplayDrains(state, log, QStringLiteral("race"), database);
  const auto lines = static_cast<double>(totals.Lines);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  state.counters["errors"] = benchmark::Counter(static_cast<double>(totals.Errors), benchmark::Counter::kAvgIterations);
  state.counters["peakRSS_MB"] = drainbench::PeakResidentKb() / 1024.0;
}

void BM_RaceDrainNoDatabase(benchmark::State& state) { RaceDrain(state, false); }
void BM_RaceDrainWithDatabase(benchmark::State& state) { RaceDrain(state, true); }

}  // namespace

BENCHMARK(BM_RaceDrainNoDatabase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabase)->Unit(benchmark::kMillisecond)->Iterations(1);
