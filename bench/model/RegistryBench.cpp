#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/SessionReset.h"
#include "utils/ProgramLocation.h"

namespace {

// A field of state.range(0) cars, created from an empty data folder, for the look-ups below.
class Field {
 public:
  explicit Field(int64_t cars) {
    savedFolder_ = DataFolder;
    DataFolder = folder_.path() + u'/';
    ForgetCachedIniFiles();
    ResetModelGlobals();
    for (int64_t i = 0; i < cars; ++i) numbers << QString::number(i * 3 + 1);
    for (const QString& number : numbers) GetCompetitorIndex(CurrentSession(), number, -1, true);
  }
  ~Field() {
    ClearCompetitors(CurrentSession());
    ForgetCachedIniFiles();
    DataFolder = savedFolder_;
  }
  QStringList numbers;

 private:
  QTemporaryDir folder_;
  QString savedFolder_;
};

// Every car looked up in turn, as the feed does; the time should not grow with the field.
void BM_GetCompetitorIndexHit(benchmark::State& state) {
  Field field(state.range(0));
  int32_t sum = 0;
  qsizetype next = 0;
  for (auto _ : state) {
    sum += GetCompetitorIndex(CurrentSession(), field.numbers[next], -1, false);
    if (++next == field.numbers.size()) next = 0;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetCompetitorIndexHit)->Arg(60)->Arg(kMaxCompetitors);

// A number the field does not hold (a car refused past the bound, a misread number).
void BM_GetCompetitorIndexMiss(benchmark::State& state) {
  Field field(state.range(0));
  const QString absent = QStringLiteral("X1");
  int32_t sum = 0;
  for (auto _ : state) sum += GetCompetitorIndex(CurrentSession(), absent, -1, false);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetCompetitorIndexMiss)->Arg(60)->Arg(kMaxCompetitors);

// With a class: the car of that number, when its class matches.
void BM_GetCompetitorIndexClass(benchmark::State& state) {
  Field field(state.range(0));
  int32_t sum = 0;
  qsizetype next = 0;
  for (auto _ : state) {
    sum += GetCompetitorIndex(CurrentSession(), field.numbers[next], 1, false);
    if (++next == field.numbers.size()) next = 0;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetCompetitorIndexClass)->Arg(60)->Arg(kMaxCompetitors);

}  // namespace
