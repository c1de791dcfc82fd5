// The cost of bringing a car's stint figures up to date, which every pit exit, stint change and
// driver change asks for, against the length of the race: a day's race gives each car a dozen
// stints, two days two dozen and more. A flat figure per call means the ended stints cost nothing
// once their laps have settled.

#include <benchmark/benchmark.h>

#include <QString>

#include "model/ModelSettings.h"
#include "model/Stints.h"

namespace {

constexpr int32_t kCars = 60;
constexpr int32_t kLapsPerStint = 30;

// Every car has `stints` stints of kLapsPerStint green laps, all ended but the last.
void SetUpField(int32_t stints) {
  ResetModelGlobals();
  Session& session = CurrentSession();
  session.LiveSessionInfo.RunType = QStringLiteral("R");
  session.LiveSessionInfo.TimeScale = 1;
  session.LiveCompetitors.SetLength(kCars);
  const int32_t laps = stints * kLapsPerStint;
  for (int32_t c = 0; c < kCars; ++c) {
    TCompetitorInfo& car = session.LiveCompetitors[c];
    car.Number = QString::number(c + 1);
    car.RegNr = car.Number;
    car.Laps = laps;
    car.LapTimes.SetLength(laps + 1);
    for (int32_t k = 1; k <= laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      lap.LapTime = 95000 + (k * 37 + c * 11) % 4000;
      lap.TrackStatus = QStringLiteral("G");
      lap.LapStatus = k % kLapsPerStint == 0 ? QStringLiteral("P") : QStringLiteral("T");
    }
    car.Stints.SetLength(stints);
    for (int32_t s = 0; s < stints; ++s) {
      TStint& stint = car.Stints[s];
      stint.StartLap = s * kLapsPerStint + 1;
      stint.EndLap = s + 1 < stints ? (s + 1) * kLapsPerStint : 0;
      stint.StartTime = stint.StartLap * 96000;
      stint.EndTime = stint.EndLap > 0 ? stint.EndLap * 96000 : 0;
    }
  }
}

// One call per car: the field's stints once over.
void BM_UpdateStintAverages(benchmark::State& state) {
  const auto stints = static_cast<int32_t>(state.range(0));
  SetUpField(stints);
  Session& session = CurrentSession();
  for (TCompetitorInfo& car : session.LiveCompetitors) UpdateStintAverages(session, car);
  for (auto _ : state)
    for (TCompetitorInfo& car : session.LiveCompetitors) UpdateStintAverages(session, car);
  state.SetItemsProcessed(state.iterations() * kCars);
  state.counters["stints"] = stints;
}

}  // namespace

BENCHMARK(BM_UpdateStintAverages)->ArgName("stints")->Arg(12)->Arg(24)->Arg(48);
