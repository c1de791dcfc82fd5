#include <QApplication>
#include <benchmark/benchmark.h>

#include "widgets/CellTable.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

constexpr int kCols = 30;
constexpr int kRows = 61;  // titles and 60 cars

// One display pass: every cell written, one notification, the view repainted.
void BM_StringGridPass(benchmark::State& state) {
  StringGrid grid;
  grid.resize(1200, 800);
  grid.SetColCount(kCols);
  grid.SetRowCount(kRows);
  grid.SetOnDrawCell([](int col, int row, const QRect&, GridDrawState state, CellLook& look) {
    if (state.fixed) return;
    look.background = (row + col) % 3 == 0 ? clYellow : clWhite;
    look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  });
  grid.show();
  QApplication::processEvents();
  int pass = 0;
  const QString texts[] = {QStringLiteral("1:23.456"), QStringLiteral("1:23.789"), QStringLiteral("Lap 12")};
  for (auto _ : state) {
    grid.BeginUpdate();
    for (int r = 1; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) grid.SetCells(c, r, texts[(r + c + pass) % 3]);
    grid.EndUpdate();
    grid.viewport()->repaint();
    ++pass;
  }
}
BENCHMARK(BM_StringGridPass)->Unit(benchmark::kMillisecond);

// A pass that empties the grid and grows it row by row as it writes: one reset of the view.
void BM_StringGridGrowingPass(benchmark::State& state) {
  StringGrid grid;
  grid.resize(1200, 800);
  grid.SetColCount(kCols);
  grid.SetRowCount(2);
  grid.show();
  QApplication::processEvents();
  for (auto _ : state) {
    grid.BeginUpdate();
    grid.SetRowCount(2);
    for (int r = 1; r < kRows; ++r) {
      grid.SetRowCount(r + 1);
      for (int c = 0; c < kCols; ++c) grid.SetCells(c, r, QStringLiteral("1:23.456"));
    }
    grid.EndUpdate();
    grid.viewport()->repaint();
  }
}
BENCHMARK(BM_StringGridGrowingPass)->Unit(benchmark::kMillisecond);

// The clipboard text of the same grid.
void BM_GridClipboardText(benchmark::State& state) {
  StringGrid grid;
  grid.SetColCount(kCols);
  grid.SetRowCount(kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) grid.SetCells(c, r, QStringLiteral("1:23.456P"));
  for (auto _ : state) benchmark::DoNotOptimize(GridClipboardText(grid, true, QString()));
}
BENCHMARK(BM_GridClipboardText)->Unit(benchmark::kMicrosecond);

// A lap chart's table through a 24-hour race: a column more for each of the leader's 700 laps, each
// new column written (60 cars and the titles).
void BM_CellTableColumnPerLap(benchmark::State& state) {
  const QString text = QStringLiteral("12");
  for (auto _ : state) {
    CellTable table(5, kRows);
    for (int lap = 1; lap <= 700; ++lap) {
      table.SetColCount(lap + 2);
      for (int r = 0; r < kRows; ++r) table.SetCell(lap + 1, r, text);
    }
    benchmark::DoNotOptimize(table.Cell(700, 60));
  }
}
BENCHMARK(BM_CellTableColumnPerLap)->Unit(benchmark::kMillisecond);

}  // namespace
