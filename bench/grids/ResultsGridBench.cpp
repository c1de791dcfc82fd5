// The results grid at hour 24 of a 60-car race: the text fill of one display pass, a row of every
// results code, the colour rules over every cell the fill wrote, and the grid painting its cells.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "grids/cells/ColourRules.h"
#include "grids/cells/ResultCodes.h"
#include "grids/cells/ResultsGrid.h"
#include "grids/ResultsGridController.h"
#include "model/ClassRanks.h"
#include "model/DataFiles.h"
#include "utils/ProgramLocation.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Ranking.h"
#include "widgets/StringGrid.h"

#include <QApplication>

namespace {

const QStringList kCodes = {
    "CK",       "P",         "CLASS",       "PIC",         "Nr",         "Name",    "Laps",        "LapTime",
    "FastTime", "BestSpeed", "LastSpeed",   "Pace",        "\u00B1 FLT", "Gap",     "CLSGap",      "Diff",
    "CLSDiff",  "Gap2Us",    "TrackGap2Us", "BehindUs",    "AheadUs",    "TOD",     "ElapsedTime", "PTS",
    "STINT",    "Pits",      "LSP",         "LSP_MAX",     "GLSP",       "LST",     "LD",          "Status",
    "St",       "Led",       "Tire",        "Outing Laps", "MSP",        "ThisPit", "LastPit",     "LTR"};

// The model after a 24-hour race of 60 cars, replayed once for all benchmarks.
void ReplayDayLongRace() {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir folder;
  DataFolder = folder.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("bench");
  CurrentSettings().DatabaseFolder = DataFolder;
  CurrentSettings().DatabaseEnabled = false;
  RaceOptions options;
  options.Cars = 60;
  options.Hours = 24;
  const QString log = DataFolder + QStringLiteral("race.log");
  {
    QFile out(log);
    if (!out.open(QIODevice::WriteOnly)) return;
    WriteRaceLog(options, out);
  }
  static TRMON decoder{CurrentSession()};
  SetProgramDecoder(&decoder);
  decoder.CreateFilters();
  InputDrain drain(decoder);
  ReplayRawLogFile(log, decoder, drain);
  PointDisplayAtLive(CurrentSession());
  ComputeDisplayRanks(CurrentSession());
  UpdateClassRank(CurrentSession());
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("55,99");
  CurrentSession().TeamCarIndex = 0;
}

CellTable& FilledTable() {
  static CellTable table(static_cast<int>(kCodes.size()), 1);
  for (int col = 0; col < kCodes.size(); ++col) table.SetCell(col, 0, kCodes[col]);
  return table;
}

// Display passes over `table` for as long as the benchmark asks.
void FillPasses(benchmark::State& state, CellTable& table) {
  ResultsGrid grid(CurrentSession(), table);
  for (auto _ : state) {
    grid.UpdateScoreboard();
    benchmark::DoNotOptimize(table.Cell(0, 1));
  }
  state.counters["rows"] = table.RowCount() - 1;
  state.counters["cols"] = table.ColCount();
}

void BM_ResultsTextFill(benchmark::State& state) {
  ReplayDayLongRace();
  FillPasses(state, FilledTable());
}
BENCHMARK(BM_ResultsTextFill)->Unit(benchmark::kMillisecond);

void BM_ResultsColourRules(benchmark::State& state) {
  ReplayDayLongRace();
  CellTable& table = FilledTable();
  ResultsGrid grid(CurrentSession(), table);
  grid.UpdateScoreboard();
  ColourOptions options = MainColourOptions();
  options.ShadeRows = true;
  options.CarColorRows = true;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int row = 0; row < table.RowCount(); ++row) {
      for (int col = 0; col < table.ColCount(); ++col) {
        CellRequest request;
        request.Grid = &table;
        request.ACol = col;
        request.ARow = row;
        request.Rect = QRect(0, 0, 60, 18);
        request.Options = options;
        sum += ColorizeGridCell(CurrentSession(), request).Background;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cells"] = table.RowCount() * table.ColCount();
}
BENCHMARK(BM_ResultsColourRules)->Unit(benchmark::kMillisecond);

// Every code in one row: each exact code, each prefix rule, and every track section by name and by
// its four best-split prefixes; the picture columns at a usual cell size.
void BM_ResultsEveryCode(benchmark::State& state) {
  ReplayDayLongRace();
  QStringList titles;
  for (int i = 0; i < ResultCodeCount(); ++i) titles << QString::fromUtf8(ResultCodes()[i].Code);
  titles << QStringLiteral("3rdFTime") << QStringLiteral("LAP_10") << QStringLiteral("LRank_10")
         << QStringLiteral("QRank_2") << QStringLiteral("TOP_5") << QStringLiteral("TOP_10%");
  for (int s = 0; s < CurrentSession().TrackData.Sections.Length(); ++s)
    for (const char* prefix : {"", "BL_", "BLD_", "BS_", "BSD_"})
      titles << QString::fromUtf8(prefix) + CurrentSession().TrackData.Sections[s].Name;
  CellTable table(static_cast<int>(titles.size()), 1);
  for (int col = 0; col < titles.size(); ++col) table.SetCell(col, 0, titles[col]);
  table.SetDefaultColWidth(60);
  table.SetDefaultRowHeight(18);
  FillPasses(state, table);
}
BENCHMARK(BM_ResultsEveryCode)->Unit(benchmark::kMillisecond);

// The main window's results grid painted whole with the colour rules, its texts as a display pass
// left them: `state.range(0)` of 100 cells a pass show a text the grid never painted before (a pass
// at 600 lines a second renews most of them), the others a text painted before.
void BM_ResultsGridPaint(benchmark::State& state) {
  ReplayDayLongRace();
  StringGrid view;
  view.resize(1400, 1000);
  for (int col = 0; col < kCodes.size(); ++col) view.SetColWidths(col, 70);
  ResultsGridController controller(CurrentSession(), &view, nullptr, nullptr, nullptr);
  view.SetColCount(static_cast<int>(kCodes.size()));
  for (int col = 0; col < kCodes.size(); ++col) view.SetCells(col, 0, kCodes[col]);
  controller.UpdateScoreboard();
  view.show();
  QApplication::processEvents();
  const CellTable texts = view.Table();
  const int renewed = static_cast<int>(state.range(0));
  int64_t pass = 0;
  for (auto _ : state) {
    ++pass;
    int cell = 0;
    for (int row = 1; row < texts.RowCount(); ++row)
      for (int col = 0; col < texts.ColCount(); ++col, ++cell)
        if (cell % 100 < renewed)
          view.Table().SetCell(col, row, texts.Cell(col, row) + QString::number(pass % 1000000));
    view.viewport()->repaint();
  }
  state.counters["cells"] = texts.RowCount() * texts.ColCount();
}
BENCHMARK(BM_ResultsGridPaint)->Arg(0)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
