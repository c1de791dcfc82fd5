/*
 * Times the model's orderings on a synthetic race: display ranks with track orders, best laps, and
 * the lap position lists built whole or extended lap by lap. The setup functions fill the global
 * session and the timed loops work on that same session, so setup has to run first and stays
 * outside the timing. The hour-23 benchmarks start from the basic race, add classes and per-lap
 * ranks, then end one lap per iteration, so their input grows as they run. Each benchmark resets
 * the globals when it is done.
 */
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "model/BestLaps.h"
#include "model/ModelSettings.h"
#include "model/LapPositionLists.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "model/SortedOrders.h"

namespace {

constexpr int32_t kCars = 60;
constexpr int32_t kSections = 6;  // three sectors, each split once
constexpr int32_t kLines = 7;

// A race field of 60 cars in a scrambled table order (as cars register in the order they are first
// seen), `laps` laps each with sections and crossings, some cars lapped, a few in the pit lane.
void SetUpRace(int32_t laps) {
  // The session is global, so whatever an earlier benchmark left has to go before the new field is
  // written. The slowest cars complete laps - 3, so `laps` must not be smaller than 3.
  ResetModelGlobals();
  CurrentSettings().MainOptions.ShowMinutes = true;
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
  // Name and index must point to the same line: entry 0 of TimeLines is the one named SF above.
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSession().TrackData.LapStartLineIndex = 0;
  CurrentSession().TrackData.MinLapTime = 40000;
  CurrentSession().MinimumSectionTimes.SetLength(kSections);

  CurrentSession().LiveCompetitors.SetLength(kCars);
  for (int32_t i = 0; i < kCars; ++i) {
    // 37 and 60 share no factor, so the 60 seeds all differ and the car numbers are unique: car 0
    // gets seed 0, car 1 seed 37, car 2 seed 14.
    const int32_t seed = (i * 37) % kCars;  // scrambled pace order
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    car.Number = QString::number(seed + 1);
    car.RegNr = car.Number;
    car.FirstName = QStringLiteral("Driver");
    car.LastName = car.Number;
    // Seeds 7, 27 and 47 match, which puts three cars in the pit lane.
    car.Status = seed % 20 == 7 ? QStringLiteral("In Pit") : QStringLiteral("Active");
    car.ClassNr = -1;
    const int64_t pace = 90000 + seed * 150;
    // Each block of 15 seeds is one lap further down: seeds 0 to 14 complete the full distance,
    // seeds 45 to 59 three laps fewer.
    car.Laps = laps - seed / 15;
    car.CurrentLap = car.Laps + 1;
    car.LapTime = pace;
    car.FastTime = pace - 500;
    car.ElapsedTime = car.Laps * pace;
    // Spreads the last crossings over the lines. With 50 laps, seed 37 has pace 95550 and 48 laps,
    // so 4,586,400 elapsed; its line is 37 % 7 = 2, giving a crossing at 4,606,400.
    car.CrossingElapsedTime = car.ElapsedTime + (seed % kLines) * 10000;
    car.Telemetry.LineIndex = seed % kLines;
    car.Telemetry.TrackLineIndex = seed % kLines;
    car.Telemetry.PassingTime = 45000.0 + seed;
    car.OverallBestTime = car.FastTime;
    car.BestSections.SectionTimes.SetLength(kSections);
    // Laps are stored under their own number, so slot 0 holds no lap and the array is one longer
    // than the lap count.
    car.LapTimes.SetLength(car.Laps + 1);
    for (int32_t k = 1; k <= car.Laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      // The scatter of 0 to 2999 varies the lap times, while ElapsedTime stays an exact multiple
      // of the pace. The lap times therefore do not add up to the elapsed time, and the order of
      // the cars on a lap depends on pace alone.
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
  // The leader sits in slot 1, not 0. Car 0 has seed 0, so it is the fastest and has done the full
  // distance.
  CurrentSession().DisplayOrder[1] = TScoreboard{0, laps};
  CurrentSession().RankOrder = CurrentSession().DisplayOrder;
}

// One display pass's ranking followed by one crossing's track orders.
void BM_ComputeDisplayRanksAndTrackOrders(benchmark::State& state) {
  SetUpRace(50);
  for (auto _ : state) {
    ComputeDisplayRanks(CurrentSession());
    BuildTrackOrders(CurrentSession(), false);
    benchmark::DoNotOptimize(CurrentSession().TrackAndPitOrder.Length());
  }
  ResetModelGlobals();
}
BENCHMARK(BM_ComputeDisplayRanksAndTrackOrders)->Unit(benchmark::kMicrosecond);

void BM_RecalculateBestLaps(benchmark::State& state) {
  // 500 laps give 29,910 lap records: 60 x 500, less the 90 laps that the slower cars are down.
  SetUpRace(500);
  for (auto _ : state) {
    RecalculateBestLaps(CurrentSession());
    benchmark::DoNotOptimize(CurrentSession().SessionBestLap.LapTime);
  }
  ResetModelGlobals();
}
BENCHMARK(BM_RecalculateBestLaps)->Unit(benchmark::kMillisecond);

void BM_RebuildLapPositionListsByTime(benchmark::State& state) {
  SetUpRace(500);
  for (auto _ : state) {
    RebuildLapPositionLists(CurrentSession(), true);
    benchmark::DoNotOptimize(CurrentSession().LapPositionLists.Length());
  }
  ResetModelGlobals();
}
BENCHMARK(BM_RebuildLapPositionListsByTime)->Unit(benchmark::kMillisecond);

// Hour 23 of a 24-hour race of 60 cars in two classes (about 900 laps), each lap record placed by
// its session time, as the feed places them.
void SetUpHour23() {
  SetUpRace(900);
  Session& session = CurrentSession();
  // Has to follow SetUpRace, which stored the 900 laps here.
  session.LiveSessionInfo.TotalLaps = 0;
  session.ClassLeaders.SetLength(2);
  session.ClassLeaders[0].ClassName = QStringLiteral("GT");
  session.ClassLeaders[1].ClassName = QStringLiteral("GTA");
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  for (int32_t c = 0; c < kCars; ++c) {
    cars[c].ClassNr = c % 2;
    cars[c].ClassName = session.ClassLeaders[c % 2].ClassName;
  }
  std::vector<int32_t> order;
  for (int32_t lap = 1; lap <= 900; ++lap) {
    order.clear();
    for (int32_t c = 0; c < kCars; ++c)
      if (cars[c].LapTimes.IsStored(lap) && lap <= cars[c].Laps) order.push_back(c);
    // Only cars that finished this lap are sorted, so the ranks run without gaps: lap 1 ranks 60
    // cars, lap 900 just the 15 with the full distance. No two paces are equal, so there are no
    // ties.
    std::sort(order.begin(), order.end(), [&cars, lap](int32_t a, int32_t b) {
      return std::as_const(cars)[a].LapTimes[lap].ElapsedTime < std::as_const(cars)[b].LapTimes[lap].ElapsedTime;
    });
    for (size_t k = 0; k < order.size(); ++k) cars[order[k]].LapTimes[lap].Rank = static_cast<int32_t>(k) + 1;
  }
  // Called last, when the classes and ranks are already in the table.
  CompetitorTableChanged(CurrentSession());
}

// One drain: the next car in turn ends a lap (every 60 drains the leader starts a new one, and the
// lists grow by a lap).
void EndNextLap(int32_t drain) {
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[drain % kCars];
  const int32_t lap = car.Laps + 1;
  // The array grows before the reference to the new record is taken, because resizing may move the
  // records.
  if (car.LapTimes.Length() < lap + 1) car.LapTimes.SetLength(lap + 1);
  TLapTimes& record = car.LapTimes[lap];
  record.Lap = lap;
  record.LapTime = car.LapTime;
  // The car repeats its pace: car 0 goes from 81,000,000 after lap 900 to 81,090,000 after lap
  // 901.
  record.ElapsedTime = car.ElapsedTime + car.LapTime;
  record.Rank = drain % kCars + 1;
  record.LapStatus = QStringLiteral("T");
  car.Laps = lap;
  car.ElapsedTime = record.ElapsedTime;
  // Only a lap beyond the leader's raises the count. Car 0 ends lap 901 first; car 1 then ends lap
  // 899 and the count stays at 901.
  int32_t& leaderLaps = CurrentSession().RankOrder[1].Laps;
  leaderLaps = std::max(leaderLaps, lap);
}

// The lap position lists after each drain, rebuilt whole (as before) and followed.
void BM_LapListsPerDrainAtHour23Whole(benchmark::State& state) {
  SetUpHour23();
  RebuildLapPositionLists(CurrentSession(), false);
  int32_t drain = 0;
  for (auto _ : state) {
    EndNextLap(drain++);
    RebuildLapPositionLists(CurrentSession(), false);
    benchmark::DoNotOptimize(CurrentSession().LapPositionLists.Length());
  }
  ResetModelGlobals();
}
// The lists grow while the loop runs, so the count is fixed: 600 drains are ten laps for each of
// the 60 cars, the same work as in the followed benchmark.
BENCHMARK(BM_LapListsPerDrainAtHour23Whole)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_LapListsPerDrainAtHour23Followed(benchmark::State& state) {
  SetUpHour23();
  LapListsFollower follower;
  // The first call takes place before the loop, so neither the timing nor the laps_placed counter
  // includes it.
  follower.Extend(CurrentSession());
  int32_t drain = 0;
  int64_t placed = 0;
  for (auto _ : state) {
    EndNextLap(drain++);
    follower.Extend(CurrentSession());
    placed += follower.LapsPlaced();
  }
  state.counters["laps_placed_per_drain"] = static_cast<double>(placed) / static_cast<double>(drain);
  ResetModelGlobals();
}
BENCHMARK(BM_LapListsPerDrainAtHour23Followed)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
