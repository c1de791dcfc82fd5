/*
 * Measures the text routines that run per cell or per imported line: seconds to time text, time
 * text to milliseconds, and splitting a CSV line. The splitter is timed in two forms on the same
 * line, one working on strings and one on views, and both count fields as items so their rates can
 * be set side by side.
 */
#include <benchmark/benchmark.h>

#include "platform/FormatSettings.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

// Lap times, gaps and times of day as the grids format them.
const double kSeconds[] = {83.456, 1.05, 3725.125, 45296.789, 0.321, 102.5, 7.0, 600.999};

void BM_SecondsToTimeText(benchmark::State& state) {
  ScopedDecimalSeparator point('.');
  const bool compact = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index over the eight entries, so the array's length must stay a power of
    // two that matches it.
    QString text = SecondsToTimeText(compact, 3, kSeconds[i++ & 7]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SecondsToTimeText)->ArgName("compact")->Arg(1)->Arg(0);

// A session results line as the timing website writes it.
const QString kCsvLine = QStringLiteral(
    "\"7\",\"GTP\",\"Max Example\",\"23\",\"1:38.456\",\"38:12.345\",\"GF\",\"Pit "
    "Out\",\"32.101\",\"35.222\",\"31.133\"");

void BM_NextFieldCsvLine(benchmark::State& state) {
  const QString comma = QStringLiteral(",");
  for (auto _ : state) {
    // NextField shortens the line it is given until nothing is left, so each iteration needs its
    // own copy.
    QString line = kCsvLine;
    QString field;
    while (!line.isEmpty()) {
      NextField(comma, line, field);
      benchmark::DoNotOptimize(field);
    }
  }
  // kCsvLine has 11 fields; change this count with it, here and in the view benchmark.
  state.SetItemsProcessed(state.iterations() * 11);
}
BENCHMARK(BM_NextFieldCsvLine);

void BM_NextFieldViewCsvLine(benchmark::State& state) {
  for (auto _ : state) {
    QStringView line = kCsvLine;
    while (!line.isEmpty()) {
      QStringView field = NextFieldView(u",", line);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * 11);
}
BENCHMARK(BM_NextFieldViewCsvLine);

void BM_TimeTextToMSecs(benchmark::State& state) {
  ScopedDecimalSeparator point('.');
  const QString texts[] = {QStringLiteral("1:23.456"), QStringLiteral("12:34:56.789"), QStringLiteral("45.1"),
                           QStringLiteral("1:02:03")};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TimeTextToMSecs(texts[i++ & 3]));
}
BENCHMARK(BM_TimeTextToMSecs);

}  // namespace
