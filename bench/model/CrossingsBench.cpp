#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "model/Crossings.h"
#include "model/ModelSettings.h"
#include "model/LinePositions.h"
#include "model/ModelTuning.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"

namespace {

constexpr int32_t kCars = 60;
constexpr int32_t kSections = 15;
constexpr int32_t kCrossings = 80000;
constexpr int64_t kStartTime = 46800000;  // 13:00
constexpr int32_t kCrossingsPerDrain = 50;

struct Pass {
  int32_t car;
  int32_t line;  // index in TrackData.TimeLines; 0 is the lap start line
  int64_t elapsed;
  int32_t lap;  // lap in progress after the crossing
};

// A 15-sector lap (lines T1..T15, sector i from line i to line i + 1, the last back to T1) and a
// session whose clock runs under green.
void SetUpTrack() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.StartTime = int32_t(kStartTime);
  CurrentSession().LiveSessionInfo.StartDateTime = 45458.0 + double(kStartTime) / 86400000.0;
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
  CurrentSession().TrackData.TimeLines.SetLength(kSections);
  for (int32_t m = 0; m < kSections; ++m)
    CurrentSession().TrackData.TimeLines[m].Name = QStringLiteral("T%1").arg(m + 1);
  CurrentSession().TrackData.Sections.SetLength(kSections);
  for (int32_t i = 0; i < kSections; ++i) {
    TSectionData& section = CurrentSession().TrackData.Sections[i];
    section.Name = QStringLiteral("S%1").arg(i + 1);
    section.StartLine = CurrentSession().TrackData.TimeLines[i].Name;
    section.EndLine = CurrentSession().TrackData.TimeLines[(i + 1) % kSections].Name;
    section.SectionType = QStringLiteral("S");
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapStartLineIndex = 0;
  CurrentSession().LiveCompetitors.SetLength(kCars);
  for (int32_t c = 0; c < kCars; ++c) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
    car.Number = QString::number(c + 1);
    car.RegNr = car.Number;
    car.Driver = QStringLiteral("Driver ") + car.Number;
    car.Status = QStringLiteral("Active");
    car.Rank = c + 1;
    car.StintStartTime = -1;
    car.ElapsedTime = -1;
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
}

// The crossings of the field in time order: every car laps in about 90 s with its own pace and a
// little noise per sector.
std::vector<Pass> MakePasses(int32_t crossings = kCrossings) {
  std::vector<Pass> passes;
  passes.reserve(size_t(crossings));
  std::vector<int64_t> next(kCars);
  std::vector<int32_t> line(kCars, 0), lap(kCars, 1);
  std::vector<bool> started(kCars, false);
  for (int32_t c = 0; c < kCars; ++c) next[c] = 1000 + c * 400;
  uint32_t noise = 12345;
  while (int32_t(passes.size()) < crossings) {
    const int32_t c = int32_t(std::min_element(next.begin(), next.end()) - next.begin());
    if (line[c] == 0 && started[c]) ++lap[c];
    started[c] = true;
    passes.push_back({c, line[c], next[c], lap[c]});
    noise = noise * 1103515245u + 12345u;
    next[c] += 6000 + c * 10 + int64_t(noise >> 16) % 200;
    line[c] = (line[c] + 1) % kSections;
  }
  return passes;
}

// What the line-crossing handler does around ProcessCrossing: completes a lap at the start line and
// keeps the car's current lap and telemetry time at the crossing.
TCrossingInfo Prepare(const Pass& pass, const QString& lapStatus = QStringLiteral("T")) {
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[pass.car];
  CurrentSession().LiveSessionInfo.ElapsedTime = double(pass.elapsed) / 1000.0;
  if (pass.line == 0 && pass.lap - 1 > car.Laps) {
    const int32_t k = pass.lap - 1;
    if (car.LapTimes.Length() < k + 1) car.LapTimes.SetLength(k + 1);
    TLapTimes& lap = car.LapTimes[k];
    lap.LapTime = pass.elapsed - car.LapStartTime;
    lap.ElapsedTime = pass.elapsed;
    lap.TrackStatus = QStringLiteral("G");
    lap.LapStatus = lapStatus;
    car.Laps = k;
  }
  if (pass.line == 0) car.LapStartTime = pass.elapsed;
  car.CurrentLap = pass.lap;
  car.Telemetry.ElapsedTime = int32_t(pass.elapsed);
  car.Telemetry.LineIndex = pass.line;
  car.CrossingElapsedTime = pass.elapsed;
  TCrossingInfo crossing;
  crossing.Number = car.RegNr;
  crossing.ElapsedTime = pass.elapsed;
  crossing.TOD = kStartTime + pass.elapsed;
  crossing.DateTime = CurrentSession().LiveSessionInfo.StartDateTime + double(pass.elapsed) / 86400000.0;
  crossing.TrackStatus = QStringLiteral("G");
  crossing.CrossingStatus = QStringLiteral("T");
  crossing.Lap = pass.lap;
  crossing.TimeLine = CurrentSession().TrackData.TimeLines[pass.line].Name;
  return crossing;
}

// Keeps the crossing in the car's lap record, as the handler's crossing list does.
void Keep(const Pass& pass, const TCrossingInfo& crossing) {
  TLapTimes& lap = CurrentSession().LiveCompetitors[pass.car].LapTimes.at(pass.lap);
  if (lap.Crossings.InRange(pass.line)) lap.Crossings[pass.line] = crossing;
}

void ReportTimes(benchmark::State& state, std::vector<int64_t>& nanos) {
  if (nanos.empty()) return;
  int64_t sum = 0;
  for (int64_t n : nanos) sum += n;
  const size_t p99 = nanos.size() * 99 / 100;
  std::nth_element(nanos.begin(), nanos.begin() + p99, nanos.end());
  state.counters["mean_ns"] = double(sum) / double(nanos.size());
  state.counters["p99_ns"] = double(nanos[p99]);
}

// One whole session of 80 000 crossings per iteration; each call is timed on its own for the mean
// and the 99th percentile. With the database on, crossings are drained 50 to a transaction.
void RunSession(benchmark::State& state, bool database) {
  const std::vector<Pass> passes = MakePasses();
  std::vector<int64_t> nanos;
  nanos.reserve(passes.size() * 4);
  std::unique_ptr<QTemporaryDir> dir;
  for (auto _ : state) {
    state.PauseTiming();
    SetUpTrack();
    if (database) {
      dir = std::make_unique<QTemporaryDir>();
      SessionDatabaseSetup setup;
      setup.databaseFolder = dir->path() + QStringLiteral("/");
      setup.dataFolder = dir->path() + QStringLiteral("/");
      setup.programFileName = QStringLiteral("teskaro");
      if (!OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("bench.abs"), true))
        state.SkipWithError("no database");
    }
    CurrentSettings().DatabaseEnabled = database;
    state.ResumeTiming();
    std::unique_ptr<SqliteTransaction> drain;
    for (size_t p = 0; p < passes.size(); ++p) {
      if (database && p % kCrossingsPerDrain == 0) {
        if (drain) drain->Commit();
        drain = std::make_unique<SqliteTransaction>(*SessionDb().TnSDatabase);
      }
      const TCrossingInfo crossing = Prepare(passes[p]);
      const auto start = std::chrono::steady_clock::now();
      ProcessCrossing(CurrentSession(), CurrentSession().LiveCompetitors[passes[p].car], crossing);
      nanos.push_back(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
      Keep(passes[p], crossing);
    }
    if (drain) drain->Commit();
    drain.reset();
    state.PauseTiming();
    if (database) CloseSessionDatabase(CurrentSession());
    dir.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(passes.size()));
  ReportTimes(state, nanos);
  ResetModelGlobals();
}

// Laps none of which a green section average takes (pit laps: a long circuit's laps over the pit
// time limit): the averages look for laps to take at every section end, 240 000 crossings (about
// 270 laps a car). Range 0 walks every lap back, 1 only the laps kept as counting.
void BM_ProcessCrossingNoLapAveraged(benchmark::State& state) {
  const std::vector<Pass> passes = MakePasses(240000);
  const QString pit = QStringLiteral("P");
  for (auto _ : state) {
    state.PauseTiming();
    SetUpTrack();
    CurrentSettings().DatabaseEnabled = false;
    Tuning().KeptAverageLaps = state.range(0) != 0;
    state.ResumeTiming();
    for (const Pass& pass : passes) {
      const TCrossingInfo crossing = Prepare(pass, pit);
      ProcessCrossing(CurrentSession(), CurrentSession().LiveCompetitors[pass.car], crossing);
      Keep(pass, crossing);
    }
  }
  Tuning().KeptAverageLaps = true;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(passes.size()));
  ResetModelGlobals();
}
BENCHMARK(BM_ProcessCrossingNoLapAveraged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProcessCrossing(benchmark::State& state) { RunSession(state, false); }
BENCHMARK(BM_ProcessCrossing)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessCrossingWithSessionRows(benchmark::State& state) { RunSession(state, true); }
BENCHMARK(BM_ProcessCrossingWithSessionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// UpdatePositionAtLine for the cars of a field that has run the session, in races and outside them
// (range 0: race, 1: practice).
void BM_UpdatePositionAtLine(benchmark::State& state) {
  SetUpTrack();
  const std::vector<Pass> passes = MakePasses();
  CurrentSettings().DatabaseEnabled = false;
  for (const Pass& pass : passes) {
    const TCrossingInfo crossing = Prepare(pass);
    ProcessCrossing(CurrentSession(), CurrentSession().LiveCompetitors[pass.car], crossing);
    Keep(pass, crossing);
  }
  CurrentSession().RankOrder.SetLength(kCars + 1);
  CurrentSession().BestLapOrder.SetLength(kCars + 1);
  for (int32_t c = 0; c < kCars; ++c) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
    car.BestLap = car.LapTimes.at(car.Laps - 1);
    car.BestLap.Lap = car.Laps - 1;
    car.FastLap = car.Laps - 1;
    car.FastTime = car.BestLap.LapTime;
    car.ElapsedTime = car.Telemetry.ElapsedTime;
    CurrentSession().RankOrder[c + 1].CompetitorIndex = c;
    CurrentSession().BestLapOrder[c + 1].CompetitorIndex = c;
  }
  CurrentSession().LiveSessionInfo.RunType = state.range(0) == 0 ? QStringLiteral("R") : QStringLiteral("P");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  int32_t c = 0;
  for (auto _ : state) {
    UpdatePositionAtLine(CurrentSession(), CurrentSession().LiveCompetitors[c]);
    benchmark::DoNotOptimize(CurrentSession().LiveCompetitors[c].PredictedLapTime);
    c = (c + 1) % kCars;
  }
  ResetModelGlobals();
}
BENCHMARK(BM_UpdatePositionAtLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
