// The lap chart window at hour 24 of a 60-car race (700 laps): its first fill as the user opens it
// (every lap's column written and shown, the first paint included), and the refresh after one lap.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <memory>

#include "DayOldField.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "views/LapChartWindow.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {
using viewbench::DayOfLapLists;
using viewbench::kLaps;

struct Context {
  WindowRegistry windows;
  WindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
};

// Runs the window's build to its end, however it is split, and paints what is in sight.
void FinishAndPaint(LapChartWindow& window, QPixmap& canvas) {
  while (window.Building()) window.BuildSlice();
  QCoreApplication::processEvents();
  window.Grid().render(&canvas);
}

// A new window opened on the race: everything from its first refresh to the first paint.
void LapChartWindowFirstFill(benchmark::State& state) {
  DayOfLapLists();
  Context c;
  QPixmap canvas(900, 600);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<LapChartWindow>(c.context);
    window->resize(900, 600);
    window->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    window->Refresh();
    FinishAndPaint(*window, canvas);
    state.PauseTiming();
    state.counters["columns"] = window->Grid().ColCount();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(LapChartWindowFirstFill)->Unit(benchmark::kMillisecond);

// The open window told of the leader's new lap: the first two cars of the last lap swap places
// (the changed cells' repaint included).
void LapChartWindowOneLap(benchmark::State& state) {
  DayOfLapLists();
  Context c;
  QPixmap canvas(900, 600);
  LapChartWindow window(c.context);
  window.resize(900, 600);
  window.show();
  window.Refresh();
  FinishAndPaint(window, canvas);
  auto& last = CurrentSession().LapPositionLists[kLaps];
  const int32_t leader = CurrentSession().RankOrder[1].CompetitorIndex;
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts;
  changes.Cars = {leader};
  for (auto _ : state) {
    std::swap(last[1], last[2]);
    window.Refresh(changes);
    while (window.Building()) window.BuildSlice();
    QCoreApplication::processEvents();
  }
  state.counters["columns"] = window.Engine().ColumnsWritten();
}
BENCHMARK(LapChartWindowOneLap)->Unit(benchmark::kMillisecond);

}  // namespace
