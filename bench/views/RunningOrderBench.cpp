// The running order and the pit lane monitor at hour 24 of a 60-car race under a caution: the
// rebuild of the live rows with the grid fill beside a frozen order (every row, and after a crossing
// of one car, which rewrites its row only), a hidden order's rebuild with and without the fill, and
// the pit lane refresh; the running order's window
// under green, its display pass from the rebuild to the paint.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <functional>

#include "DayOldField.h"
#include "model/ModelNotifier.h"
#include "views/RunningOrderWindow.h"
#include "views/core/PitLaneEngine.h"
#include "views/core/RunningOrderEngine.h"
#include "widgets/CellTable.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {
using viewbench::BuildDayOldField;

// The order of the day-old field beside its frozen copy, with the team car's gaps.
void PrepareOrder(RunningOrderEngine& engine) {
  BuildDayOldField();
  engine.Checks.Gap2Us = true;
  engine.Checks.PostPitCar = true;
  for (const char* c : {"P2", "GTE", "GTD"}) engine.Checks.Classes.insert(QString::fromLatin1(c), true);
  engine.UpdateTitles(true);
  engine.FreezeField();
}

// Each iteration: change (nothing when null), then refresh; counts the rows the last refresh wrote.
template <class Engine>
void Refreshes(benchmark::State& state, Engine& engine, const CellTable& grid, void (Engine::*refresh)(),
               const std::function<void(int64_t)>& change) {
  int64_t step = 0;
  for (auto _ : state) {
    change(++step);
    (engine.*refresh)();
    benchmark::DoNotOptimize(grid.Cell(1, 5));
  }
  state.counters["written"] = engine.RowsWritten();
}

void RunningOrderRefreshAndFill(benchmark::State& state) {
  CellTable grid(2, 2);
  RunningOrderEngine engine(CurrentSession(), grid);
  PrepareOrder(engine);
  // Every row written, as after a change of settings or of the order.
  Refreshes(state, engine, grid, &RunningOrderEngine::RefreshRunningOrder, [&](int64_t) { engine.ForgetFilledRows(); });
  state.counters["rows"] = static_cast<double>(engine.LiveOrder.size() - 1);
}
BENCHMARK(RunningOrderRefreshAndFill)->Unit(benchmark::kMicrosecond);

// One car crosses a line (its elapsed time and line change, nobody moves) and the order is
// refreshed.
void RunningOrderOneCarCrossing(benchmark::State& state) {
  CellTable grid(2, 2);
  RunningOrderEngine engine(CurrentSession(), grid);
  PrepareOrder(engine);
  engine.RefreshRunningOrder();
  TCompetitorInfo& car = CurrentSession().DisplayCompetitors[31];
  Refreshes(state, engine, grid, &RunningOrderEngine::RefreshRunningOrder, [&](int64_t step) {
    car.Telemetry.ElapsedTime += step % 2 == 0 ? 41000 : -41000;
    car.Telemetry.LineName = step % 2 == 0 ? QStringLiteral("T1") : QStringLiteral("T3");
  });
  state.counters["rows"] = static_cast<double>(engine.LiveOrder.size() - 1);
}
BENCHMARK(RunningOrderOneCarCrossing)->Unit(benchmark::kMicrosecond);

// The program's order hidden under a caution, after one car's crossing: rebuilt and filled, as every
// crossing did, against rebuilt for the cars' pass-around marks with the rows left to the next read.
void HiddenCrossings(benchmark::State& state, void (RunningOrderEngine::*rebuild)()) {
  CellTable grid(2, 2);
  RunningOrderEngine engine(CurrentSession(), grid);
  PrepareOrder(engine);
  CurrentSession().LiveSessionInfo.FlagStatus = CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  engine.Visible = false;
  engine.RefreshRunningOrder();
  TCompetitorInfo& car = CurrentSession().DisplayCompetitors[31];
  Refreshes(state, engine, grid, rebuild, [&](int64_t step) {
    car.Telemetry.ElapsedTime += step % 2 == 0 ? 41000 : -41000;
    car.Telemetry.LineName = step % 2 == 0 ? QStringLiteral("T1") : QStringLiteral("T3");
  });
}
void RunningOrderHiddenCrossingFilled(benchmark::State& state) {
  HiddenCrossings(state, &RunningOrderEngine::RefreshRunningOrder);
}
BENCHMARK(RunningOrderHiddenCrossingFilled)->Unit(benchmark::kMicrosecond);
void RunningOrderHiddenCrossingRebuiltOnly(benchmark::State& state) {
  HiddenCrossings(state, &RunningOrderEngine::RebuildLiveRows);
}
BENCHMARK(RunningOrderHiddenCrossingRebuiltOnly)->Unit(benchmark::kMicrosecond);

// The styles of every cell the fill wrote: what one repaint of the whole grid asks.
void RunningOrderCellStyles(benchmark::State& state) {
  BuildDayOldField();
  CellTable grid(2, 2);
  RunningOrderEngine engine(CurrentSession(), grid);
  for (const char* c : {"P2", "GTE", "GTD"}) engine.Checks.Classes.insert(QString::fromLatin1(c), true);
  engine.UpdateTitles(true);
  engine.FreezeField();
  engine.RefreshRunningOrder();
  state.counters["rows"] = static_cast<double>(engine.LiveOrder.size() - 1);
  for (auto _ : state)
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < grid.ColCount(); ++c) benchmark::DoNotOptimize(engine.CellStyle(c, r, clBlack));
}
BENCHMARK(RunningOrderCellStyles)->Unit(benchmark::kMicrosecond);

void PreparePitLane(PitLaneEngine& engine) {
  BuildDayOldField();
  CurrentSettings().MinimumRequiredPitTime = 60000;
  CurrentSettings().PitBoxToPitOutTime = 20000;
  for (const char* c : {"P2", "GTE", "GTD"}) engine.Checks.Classes.insert(QString::fromLatin1(c), true);
  engine.SetupColumns(true);
}

void PitLaneRefresh(benchmark::State& state) {
  CellTable grid(2, 2);
  PitLaneEngine engine(CurrentSession(), grid);
  PreparePitLane(engine);
  // Every row written, as after a change of settings.
  Refreshes(state, engine, grid, &PitLaneEngine::RefreshPitLane, [&](int64_t) { engine.ForgetFilledRows(); });
  state.counters["rows"] = engine.RowCount();
}
BENCHMARK(PitLaneRefresh)->Unit(benchmark::kMicrosecond);

// One car in the lane changes (its gap) and the monitor is refreshed.
void PitLaneOneCarChange(benchmark::State& state) {
  CellTable grid(2, 2);
  PitLaneEngine engine(CurrentSession(), grid);
  PreparePitLane(engine);
  engine.RefreshPitLane();
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[10];
  Refreshes(state, engine, grid, &PitLaneEngine::RefreshPitLane,
            [&](int64_t step) { car.GapOnTrack += step % 2 == 0 ? 700 : -700; });
  state.counters["rows"] = engine.RowCount();
}
BENCHMARK(PitLaneOneCarChange)->Unit(benchmark::kMicrosecond);

// The window shown as a user has it under green, refreshed by a display pass after each change:
// the rebuild, the fill, the check of the cells in sight and their painting.
void WindowPasses(benchmark::State& state, const std::function<void(int64_t)>& change) {
  BuildDayOldField();
  CurrentSession().LiveSessionInfo.FlagStatus = CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  WindowRegistry windows;
  WindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  RunningOrderWindow window(context, QStringLiteral("TfrmRunningOrder"));
  window.resize(520, 700);
  window.show();
  window.FormShow();
  QCoreApplication::processEvents();
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts | ModelChange::Order;
  int64_t step = 0;
  for (auto _ : state) {
    change(++step);
    emit notifier.Changed(changes);
    emit notifier.DisplayPass();
    QCoreApplication::processEvents();
  }
  state.counters["rows_in_sight"] = window.Grid().VisibleRowCount();
}

// The car at the head of the order goes to the end of it: every row below moves up one, so each
// cell in sight changes (the heavy refresh of a race: a stop, a car lapped, the leader on a new lap).
void RunningOrderWindowRowsMoveUp(benchmark::State& state) {
  WindowPasses(state, [](int64_t) {
    auto& order = CurrentSession().TrackAndPitOrder;
    const TScoreboard head = order[1];
    for (int32_t p = 1; p + 1 < order.Length(); ++p) order[p] = order[p + 1];
    order[order.Length() - 1] = head;
    for (int32_t p = 1; p < order.Length(); ++p)
      CurrentSession().DisplayCompetitors[order[p].CompetitorIndex].TrackAndPitPosition = p;
  });
}
BENCHMARK(RunningOrderWindowRowsMoveUp)->Unit(benchmark::kMicrosecond);

// One car crossed a line: its row changes, nobody moves.
void RunningOrderWindowOneCarCrossing(benchmark::State& state) {
  WindowPasses(state, [](int64_t step) {
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[5];
    car.Telemetry.ElapsedTime += step % 2 == 0 ? 41000 : -41000;
    car.Telemetry.LineName = step % 2 == 0 ? QStringLiteral("T1") : QStringLiteral("T3");
  });
}
BENCHMARK(RunningOrderWindowOneCarCrossing)->Unit(benchmark::kMicrosecond);

}  // namespace
