// Lines per second of the synthetic endurance race: a two-hour race of the default field, written
// into memory.

#include <benchmark/benchmark.h>

#include <QBuffer>

#include "feeds/RaceGenerator.h"

namespace {

void RaceGeneratorTwoHours(benchmark::State& state) {
  RaceOptions options;
  options.Hours = 2.0;
  int64_t lines = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    QByteArray log;
    QBuffer buffer(&log);
    buffer.open(QIODevice::WriteOnly);
    const RaceLogStats stats = WriteRaceLog(options, buffer);
    lines += stats.Lines;
    bytes += stats.Bytes;
    benchmark::DoNotOptimize(log.constData());
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(RaceGeneratorTwoHours)->Unit(benchmark::kMillisecond);

}  // namespace
