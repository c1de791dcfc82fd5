#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "model/DataFiles.h"
#include "model/Globals.h"
#include "model/Registry.h"
#include "model/SessionReset.h"
#include "utils/ProgramLocation.h"

namespace {

// A field of 60 cars, created from an empty data folder, then looked up in turn as the feed does.
void BM_GetCompetitorIndexHit(benchmark::State& state) {
  QTemporaryDir folder;
  const QString savedFolder = DataFolder;
  DataFolder = folder.path() + u'/';
  ForgetCachedIniFiles();
  ResetModelGlobals();
  QStringList numbers;
  for (int i = 0; i < 60; ++i) numbers << QString::number(i * 3 + 1);
  for (const QString& number : numbers) GetCompetitorIndex(number, -1, true);

  int32_t sum = 0;
  qsizetype next = 0;
  for (auto _ : state) {
    sum += GetCompetitorIndex(numbers[next], -1, false);
    if (++next == numbers.size()) next = 0;
  }
  benchmark::DoNotOptimize(sum);

  ClearCompetitors();
  ForgetCachedIniFiles();
  DataFolder = savedFolder;
}
BENCHMARK(BM_GetCompetitorIndexHit);

}  // namespace
