// The windows that follow every crossing, over a 24-hour race of 60 cars on 10 timing lines (about
// 420 000 crossings): placing every crossing in the line-crossing chart (time per crossing and the
// growth of the peak resident size), the start audit's restart lanes and the lap chart's rebuild on
// that race, and one time line audit refresh per new crossing with three monitors, with and without
// the grids appending the new rows.

#include <benchmark/benchmark.h>

#include <functional>
#include <sys/resource.h>

#include "DayOldField.h"
#include "views/core/LapChartEngine.h"
#include "views/core/LineChartEngine.h"
#include "views/core/StartAuditEngine.h"
#include "views/core/TimeLineAuditEngine.h"
#include "widgets/CellTable.h"
#include "widgets/DataGrid.h"

namespace {
using viewbench::BuildDayOldField;
using viewbench::DayOfLapLists;
using viewbench::kCars;
using viewbench::kLaps;

constexpr int kLines = 10;

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void TenLines() {
  CurrentSession().TrackData.TimeLines.SetLength(0);
  for (int n = 0; n < kLines; ++n) {
    TTimeLine line;
    line.Name = line.TrackLine = n == 0 ? QStringLiteral("SF") : QStringLiteral("T%1").arg(n);
    line.Position = n * 600.0;
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSession().TrackData.LapStartLineIndex = 0;
  CurrentSession().TrackData.SectionCount = kLines;
  CurrentSession().LineCrossings.SetLength(kLines);
  for (int n = 0; n < kLines; ++n)
    CurrentSession().LineCrossings[n].TimeLine = CurrentSession().TrackData.TimeLines[n].Name;
}

// The crossing of car i at line n of lap `lap`: cars 50 and later run a lap down.
LineCrossingRow RaceRow(int lap, int n, int i) {
  LineCrossingRow row;
  row.TimeLine = CurrentSession().TrackData.TimeLines[n].Name;
  row.Number = QString::number(i);
  row.ElapsedTime = int64_t(lap) * 120000 + n * 12000 + i * 150;
  row.TOD = 36000000 + row.ElapsedTime;
  row.Lap = i >= 50 ? lap - 1 : lap;
  row.LeaderLap = lap;
  row.TrackStatus = lap % 40 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
  row.CrossingStatus = QStringLiteral("T");
  return row;
}

void PlaceWholeRace(LineChartEngine& chart) {
  for (int lap = 1; lap <= kLaps; ++lap)
    for (int n = 0; n < kLines; ++n)
      for (int i = 1; i < kCars; ++i) chart.Place(RaceRow(lap, n, i));
}

void LineChartPlaceDayRace(benchmark::State& state) {
  BuildDayOldField();
  TenLines();
  const long before = PeakKb();
  int64_t placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CurrentSession().LapDetails.Clear();
    for (TCompetitorInfo& car : CurrentSession().LiveCompetitors) car.LineChartColumn = 0;
    LineChartEngine chart{CurrentSession()};
    chart.Now = [] { return 46000.5; };
    state.ResumeTiming();
    PlaceWholeRace(chart);
    placed += int64_t(kLaps) * kLines * (kCars - 1);
  }
  state.SetItemsProcessed(placed);
  state.counters["crossings"] = double(kLaps) * kLines * (kCars - 1);
  state.counters["ns_per_crossing"] =
      benchmark::Counter(double(placed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_growth_MB"] = double(PeakKb() - before) / 1024.0;
}
BENCHMARK(LineChartPlaceDayRace)->Unit(benchmark::kMillisecond)->Iterations(1);

void StartAuditRestartOnDayRace(benchmark::State& state) {
  BuildDayOldField();
  TenLines();
  CurrentSession().LapDetails.Clear();
  LineChartEngine chart{CurrentSession()};
  chart.Now = [] { return 46000.5; };
  PlaceWholeRace(chart);
  StartAuditEngine audit{CurrentSession()};
  audit.FreezeLanes.resize(2);
  TRunningOrderArray order(1);
  for (int i = 1; i < kCars; ++i) {
    TRunningOrderDetail row;
    row.Nr = QString::number(i);
    row.Line = QStringLiteral("SF");
    row.Position = i;
    order.push_back(row);
  }
  audit.RestartOrder(order);
  for (auto _ : state) {
    audit.Restart();
    benchmark::DoNotOptimize(audit.Caption);
  }
}
BENCHMARK(StartAuditRestartOnDayRace)->Unit(benchmark::kMicrosecond);

// Builds the day's chart once, then each iteration changes the last lap (its first two cars swap
// places: the leader's new lap) and builds with build.
void LapChartBuilds(benchmark::State& state, const std::function<void(LapChartEngine&, CellTable&)>& build) {
  DayOfLapLists();
  LapChartEngine chart{CurrentSession()};
  CellTable grid(2, 2);
  chart.BuildLapChart(grid);
  for (auto _ : state) {
    std::swap(CurrentSession().LapPositionLists[kLaps][1], CurrentSession().LapPositionLists[kLaps][2]);
    build(chart, grid);
    benchmark::DoNotOptimize(grid.Cell(1, 1));
  }
  state.counters["columns"] = chart.ColumnsWritten();
}

// Told no car: every lap's list is read again and the chart writes only the cells that changed.
void LapChartRebuildOnDayRace(benchmark::State& state) {
  LapChartBuilds(state, [](LapChartEngine& chart, CellTable& grid) { chart.BuildLapChart(grid); });
}
BENCHMARK(LapChartRebuildOnDayRace)->Unit(benchmark::kMillisecond);

// Told by the cars that ran the lap: the laps before theirs are kept while their lists are.
void LapChartOneLapOnDayRace(benchmark::State& state) {
  LapChartBuilds(state, [](LapChartEngine& chart, CellTable& grid) { chart.BuildLapChart(grid, kLaps - 1); });
}
BENCHMARK(LapChartOneLapOnDayRace)->Unit(benchmark::kMillisecond);

// Every column written into an emptied grid (a menu's rebuild, a class unchecked).
void LapChartFullRefillOnDayRace(benchmark::State& state) {
  LapChartBuilds(state, [](LapChartEngine& chart, CellTable& grid) {
    grid.SetRowCount(5);
    grid.ClearBelowTitles();
    chart.ForgetBuiltColumns();
    chart.BuildLapChart(grid);
  });
}
BENCHMARK(LapChartFullRefillOnDayRace)->Unit(benchmark::kMillisecond);

// Three monitors (SF, T5 and SF again) over 700 laps of crossings; each iteration one new crossing
// at SF and the refresh after its drain.
template <bool WithGrids>
void TimeLineAuditRefreshPerCrossing(benchmark::State& state) {
  BuildDayOldField();
  TenLines();
  for (int lap = 1; lap <= kLaps; ++lap)
    for (int n : {0, 5})
      for (int i = 1; i < kCars; ++i) {
        const LineCrossingRow row = RaceRow(lap, n, i);
        TCrossingInfo c;
        c.Number = row.Number;
        c.ElapsedTime = row.ElapsedTime;
        c.Lap = row.Lap;
        c.TimeLine = row.TimeLine;
        c.TrackStatus = row.TrackStatus;
        CurrentSession().LineCrossings[n].Crossings.Insert(c);
      }
  TimeLineAuditEngine audit{CurrentSession()};
  std::vector<std::unique_ptr<DataGrid>> grids;
  for (const char* line : {"SF", "T5", "SF"}) {
    const int32_t m = audit.AddMonitor();
    audit.SelectLine(m, QString::fromLatin1(line));
  }
  audit.Refresh();
  if (WithGrids)
    for (int32_t m = 0; m < audit.MonitorCount(); ++m) {
      grids.push_back(std::make_unique<DataGrid>());
      grids.back()->SetTable(audit.Monitor(m).Table.get());
    }
  int64_t elapsed = int64_t(kLaps + 1) * 120000;
  for (auto _ : state) {
    TCrossingInfo c;
    c.Number = QStringLiteral("7");
    c.ElapsedTime = elapsed += 1000;
    c.Lap = kLaps + 1;
    c.TimeLine = QStringLiteral("SF");
    c.TrackStatus = QStringLiteral("G");
    CurrentSession().LineCrossings[0].Crossings.Insert(c);
    // As the window does: each grid that grew appends the new rows only.
    for (int32_t m : audit.Refresh())
      if (WithGrids) grids[size_t(m)]->AppendRows(audit.AddedRows(m));
  }
  state.counters["rows_per_line"] = double(audit.Monitor(0).Table->RecordCount());
}
BENCHMARK(TimeLineAuditRefreshPerCrossing<false>)
    ->Name("TimeLineAuditRefreshPerCrossing")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeLineAuditRefreshPerCrossing<true>)
    ->Name("TimeLineAuditRefreshWithGridsPerCrossing")
    ->Unit(benchmark::kMillisecond);

}  // namespace
