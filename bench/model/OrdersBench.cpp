#include <benchmark/benchmark.h>

#include <QString>

#include "model/BestLaps.h"
#include "model/ModelSettings.h"
#include "model/LapPositionLists.h"
#include "model/Ranking.h"
#include "model/SortedOrders.h"

namespace {

constexpr int32_t kCars = 60;
constexpr int32_t kSections = 6;  // three sectors, each split once
constexpr int32_t kLines = 7;

// A race field of 60 cars in a scrambled table order (as cars register in the order they are first
// seen), `laps` laps each with sections and crossings, some cars lapped, a few in the pit lane.
void SetUpRace(int32_t laps) {
  ResetModelGlobals();
  ShowMinutes = true;
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("Running");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TotalLaps = laps;
  CurrentSession().TrackData.Sections.SetLength(kSections);
  for (int32_t s = 0; s < kSections; ++s) {
    CurrentSession().TrackData.Sections[s].Name = QStringLiteral("S%1").arg(s + 1);
    CurrentSession().TrackData.Sections[s].SectionType = s % 2 == 0 ? QStringLiteral("S") : QStringLiteral("L");
  }
  CurrentSession().TrackData.TimeLines.SetLength(kLines);
  for (int32_t m = 0; m < kLines; ++m)
    CurrentSession().TrackData.TimeLines[m].Name = m == 0 ? QStringLiteral("SF") : QStringLiteral("T%1").arg(m);
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSession().TrackData.LapStartLineIndex = 0;
  CurrentSession().TrackData.MinLapTime = 40000;
  CurrentSession().MinimumSectionTimes.SetLength(kSections);

  CurrentSession().LiveCompetitors.SetLength(kCars);
  for (int32_t i = 0; i < kCars; ++i) {
    const int32_t seed = (i * 37) % kCars;  // scrambled pace order
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    car.Number = QString::number(seed + 1);
    car.RegNr = car.Number;
    car.FirstName = QStringLiteral("Driver");
    car.LastName = car.Number;
    car.Status = seed % 20 == 7 ? QStringLiteral("In Pit") : QStringLiteral("Active");
    car.ClassNr = -1;
    const int64_t pace = 90000 + seed * 150;
    car.Laps = laps - seed / 15;
    car.CurrentLap = car.Laps + 1;
    car.LapTime = pace;
    car.FastTime = pace - 500;
    car.ElapsedTime = car.Laps * pace;
    car.CrossingElapsedTime = car.ElapsedTime + (seed % kLines) * 10000;
    car.Telemetry.LineIndex = seed % kLines;
    car.Telemetry.TrackLineIndex = seed % kLines;
    car.Telemetry.PassingTime = 45000.0 + seed;
    car.OverallBestTime = car.FastTime;
    car.BestSections.SectionTimes.SetLength(kSections);
    car.LapTimes.SetLength(car.Laps + 1);
    for (int32_t k = 1; k <= car.Laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      lap.LapTime = pace + (k * 7919 + seed * 104729) % 3000;
      lap.ElapsedTime = k * pace;
      lap.LapStatus = k % 25 == 0 ? QStringLiteral("P") : QStringLiteral("T");
      lap.SectionTimes.SetLength(kSections);
      for (int32_t s = 0; s < kSections; ++s) {
        lap.SectionTimes[s].SectionTime = static_cast<int32_t>(lap.LapTime / kSections + (k + s) % 97);
        lap.SectionTimes[s].GapOnTrack = 2000 + (k * 31 + s * 17 + seed) % 90000;
      }
      lap.Crossings.SetLength(kLines);
      for (int32_t m = 0; m < kLines; ++m) lap.Crossings[m].GapOnTrack = 1500 + (k * 13 + m * 7 + seed) % 95000;
    }
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  // The display order of the previous pass, so the race hold does not apply.
  CurrentSession().DisplayOrder.SetLength(2);
  CurrentSession().DisplayOrder[1] = TScoreboard{0, laps};
  CurrentSession().RankOrder = CurrentSession().DisplayOrder;
}

// One display pass's ranking followed by one crossing's track orders.
void BM_ComputeDisplayRanksAndTrackOrders(benchmark::State& state) {
  SetUpRace(50);
  for (auto _ : state) {
    ComputeDisplayRanks();
    BuildTrackOrders(false);
    benchmark::DoNotOptimize(CurrentSession().TrackAndPitOrder.Length());
  }
  ResetModelGlobals();
}
BENCHMARK(BM_ComputeDisplayRanksAndTrackOrders)->Unit(benchmark::kMicrosecond);

void BM_RecalculateBestLaps(benchmark::State& state) {
  SetUpRace(500);
  for (auto _ : state) {
    RecalculateBestLaps();
    benchmark::DoNotOptimize(CurrentSession().SessionBestLap.LapTime);
  }
  ResetModelGlobals();
}
BENCHMARK(BM_RecalculateBestLaps)->Unit(benchmark::kMillisecond);

void BM_RebuildLapPositionListsByTime(benchmark::State& state) {
  SetUpRace(500);
  for (auto _ : state) {
    RebuildLapPositionLists(true);
    benchmark::DoNotOptimize(CurrentSession().LapPositionLists.Length());
  }
  ResetModelGlobals();
}
BENCHMARK(BM_RebuildLapPositionListsByTime)->Unit(benchmark::kMillisecond);

}  // namespace
