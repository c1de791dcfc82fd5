// The display tick of the wall boards at hour 24 of a 60-car race: five scoreboards refilled (table
// build, grid fill, markers) and drawn, one board's tick after a lap, and ten clocks ticking with
// their font refitted each time.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <QPixmap>
#include <memory>
#include <vector>

#include "DayOldField.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "views/ClockWindow.h"
#include "views/ScoreboardWindow.h"
#include "widgets/CellTable.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {

struct Context {
  WindowRegistry windows;
  WindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
};

void DayOldRace() {
  viewbench::BuildDayOldField();
  for (int i = 0; i < CurrentSession().DisplayCompetitors.Length(); ++i) {
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[i];
    car.ElapsedTime = 85990000 - i * 900;
    car.FastTime = 118000 + i * 50;
    car.BehindLeader = QStringLiteral("%1.%2").arg(i).arg(i * 7 % 1000, 3, 10, QLatin1Char('0'));
    car.BehindPrev = QStringLiteral("0.%1").arg(i * 13 % 1000, 3, 10, QLatin1Char('0'));
    car.TrackStatus = QStringLiteral("Y");
  }
  CurrentSession().DisplaySessionInfo.TimeOfDayText = QStringLiteral("2:14:38.125 PM");
  CurrentSession().DisplaySessionInfo.TimeToGoText = QStringLiteral("0:07:21");
  CurrentSession().DisplaySessionInfo.LapsToGo = 4;
}

void ScoreboardsRefillAndDraw(benchmark::State& state) {
  DayOldRace();
  Context c;
  std::vector<std::unique_ptr<ScoreboardWindow>> boards;
  for (int n = 0; n < 5; ++n) {
    boards.push_back(std::make_unique<ScoreboardWindow>(c.context, n));
    boards.back()->resize(1280, 1000);
    boards.back()->show();
    boards.back()->FormShow();
  }
  QPixmap canvas(1280, 1000);
  for (auto _ : state) {
    for (auto& board : boards) {
      board->FormShow();
      board->Grid().render(&canvas);
    }
  }
  state.counters["rows"] = boards.front()->Grid().RowCount() - 1;
  state.counters["cols"] = boards.front()->Grid().ColCount();
}
BENCHMARK(ScoreboardsRefillAndDraw)->Unit(benchmark::kMillisecond);

void ClocksTickWithRefit(benchmark::State& state) {
  DayOldRace();
  Context c;
  std::vector<std::unique_ptr<ClockWindow>> clocks;
  const ClockType types[] = {ClockType::TimeOfDay,    ClockType::ElapsedTime,      ClockType::TimeToGo,
                             ClockType::LapsToGo,     ClockType::GreenTime,        ClockType::YellowTime,
                             ClockType::TeamLapsToGo, ClockType::CurrentTotalLaps, ClockType::Weather,
                             ClockType::PitTimer};
  for (int n = 0; n < 10; ++n) {
    clocks.push_back(std::make_unique<ClockWindow>(c.context, n));
    clocks.back()->ChooseType(types[n], false);
    clocks.back()->show();
  }
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (auto& clock : clocks) {
      // A new size every tick: the font is fitted again from scratch.
      clock->resize(600 + step % 2 * 40, 160 + step % 2 * 20);
      clock->Tick();
    }
  }
}
BENCHMARK(ClocksTickWithRefit)->Unit(benchmark::kMicrosecond);

// A board of 1280 x 1000, shown and filled.
void ShowFilled(ScoreboardWindow& board) {
  board.resize(1280, 1000);
  board.show();
  board.FormShow();
}

// The session's clock moves a second (every car's stint time with it) and one car, a different one
// each step, completes a lap.
void NextLap(int32_t step) {
  CurrentSession().DisplaySessionInfo.ElapsedTime += 1.0;
  TCompetitorInfo& car = CurrentSession().DisplayCompetitors[1 + step % (viewbench::kCars - 1)];
  ++car.Laps;
  car.ElapsedTime += 120000;
  car.LapTime += step % 2 == 0 ? 130 : -130;
}

// The parts of one board's tick: the table build, the grid fill, the drawing of the grid.
void ScoreboardBuildOnly(benchmark::State& state) {
  DayOldRace();
  ScoreboardTable table(CurrentSession(), 9);
  ScoreboardOptions o;
  for (auto _ : state) table.Build(o, false);
}
BENCHMARK(ScoreboardBuildOnly)->Unit(benchmark::kMicrosecond);
void ScoreboardFillOnly(benchmark::State& state) {
  DayOldRace();
  ScoreboardTable table(CurrentSession(), 9);
  ScoreboardOptions o;
  table.Build(o, false);
  CellTable grid(12, 2);
  grid.SetRow(0, BuiltInLayout(CurrentSession().DisplaySessionInfo, false));
  for (auto _ : state) table.FillGrids(o, grid, nullptr, -1);
}
BENCHMARK(ScoreboardFillOnly)->Unit(benchmark::kMicrosecond);
// A tick after a lap: the session's clock moved a second (every car's stint time with it) and one
// car, a different one each time, completed a lap; the table build and the grid fill.
void ScoreboardTickAfterALap(benchmark::State& state) {
  DayOldRace();
  ScoreboardTable table(CurrentSession(), 9);
  ScoreboardOptions o;
  CellTable grid(12, 2);
  grid.SetRow(0, BuiltInLayout(CurrentSession().DisplaySessionInfo, false));
  table.Build(o, false);
  table.FillGrids(o, grid, nullptr, -1);
  int32_t step = 0;
  for (auto _ : state) {
    NextLap(++step);
    table.Build(o, false);
    table.FillGrids(o, grid, nullptr, -1);
  }
}
BENCHMARK(ScoreboardTickAfterALap)->Unit(benchmark::kMicrosecond);
// A shown board's display pass after a lap, as the program runs it: the tick, then the repaint of
// the cells that changed.
void ScoreboardWindowPassAfterALap(benchmark::State& state) {
  DayOldRace();
  Context c;
  ScoreboardWindow board(c.context, 0);
  ShowFilled(board);
  QCoreApplication::processEvents();
  int32_t step = 0;
  for (auto _ : state) {
    NextLap(++step);
    board.FormShow();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(ScoreboardWindowPassAfterALap)->Unit(benchmark::kMicrosecond);
void ScoreboardDrawOnly(benchmark::State& state) {
  DayOldRace();
  Context c;
  ScoreboardWindow board(c.context, 0);
  ShowFilled(board);
  QPixmap canvas(1280, 1000);
  for (auto _ : state) board.Grid().render(&canvas);
}
BENCHMARK(ScoreboardDrawOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
