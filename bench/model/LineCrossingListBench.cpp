// A timing line's crossing list when the feed's clock restarts within a run (a log played twice, a
// timing system reset): every crossing of the second run lands in the middle of the list. The
// doubled list must cost about twice the single one, not four times.

#include <benchmark/benchmark.h>

#include <QString>

#include "model/LineCrossingList.h"

namespace {

void BM_LineListClockRestarts(benchmark::State& state) {
  const int64_t perRun = state.range(0);
  const int32_t runs = int32_t(state.range(1));
  const QString numbers[] = {QStringLiteral("7"), QStringLiteral("12"), QStringLiteral("99"), QStringLiteral("3")};
  for (auto _ : state) {
    TCrossingList list;
    TCrossingInfo crossing;
    for (int32_t run = 0; run < runs; ++run)
      for (int64_t k = 0; k < perRun; ++k) {
        crossing.ElapsedTime = k * 1500 + run;  // each run starts its clock again
        crossing.Number = numbers[k % 4];
        list.Insert(crossing);
      }
    benchmark::DoNotOptimize(list.Length());
  }
  state.SetItemsProcessed(state.iterations() * perRun * runs);
}
// 40,000 crossings is a line of a 24-hour race of 60 cars; once and the same log twice.
BENCHMARK(BM_LineListClockRestarts)->Args({40000, 1})->Args({40000, 2})->Unit(benchmark::kMillisecond);

}  // namespace
