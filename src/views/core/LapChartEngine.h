#pragma once

// The lap chart without its window: one column per lap of a race, one row per position, each car
// with its letters for the lap's flag, a pit lap and a lap down on its class leader. Writes only
// the cells whose text changed.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/SessionBound.h"
#include "utils/Colours.h"
#include "model/SessionRecords.h"
#include "views/core/RunningOrderTypes.h"

class CellTable;

struct LapChartChecks {
  bool UseClassColors = false;
  bool ExcludeOtherClasses = false;
  bool CarColors = false;
  bool HighlightTeamCars = false;
  bool ClassesShown = false;  // the "Classes" submenu is visible
  ClassChecks Classes;

  bool operator==(const LapChartChecks&) const = default;
};

struct LapChartCellStyle {
  TColor Brush = clWindow;
  TColor Font = clBlack;
  QString Text;
  bool Bold = false;
  bool TopLine = false;   // a lap down: a black line along the top edge
  bool PitFrame = false;  // a pit lap: a frame in the pit car colour
};

class LapChartEngine : public SessionBound {
 public:
  LapChartChecks Checks;
  QString HighlightCar;
  QString Caption = QStringLiteral("Lap Chart");
  bool Floating = true;
  TColor FormColor = clBtnFace;

  // Fills the grid from the lap position lists; false outside a race (grid left as it was). The
  // column of a lap before firstLap keeps its cells when its list is the one it was built from and
  // the filters are unchanged: a new lap rewrites the laps the changed cars ran, not the race.
  bool BuildLapChart(CellTable& grid, int32_t firstLap = 0);
  // The next build writes every column (the grid was emptied).
  void ForgetBuiltColumns() { built_.clear(); }
  // Lap columns the last build wrote (a benchmark's and a test's check).
  int ColumnsWritten() const { return columnsWritten_; }
  // The caption of a floating window: "Lap Chart [session at time]".
  static QString FloatingCaption();
  // The car of a cell: its text without the first of each marker letter.
  static QString CarOfCell(const QString& text);
  LapChartCellStyle CellStyle(const CellTable& grid, int col, int row) const;

 private:
  bool Shown(const TCompetitorInfo& car) const;

  // What a lap's column was built from: its list's cars and flags, and the rows it filled.
  struct BuiltColumn {
    std::vector<QString> Numbers;
    std::vector<QString> Flags;
    int Rows = -1;  // -1: not built
  };
  // Whether lap i's column was built from this list (null: none) and is still in the grid.
  bool Unchanged(const CellTable& grid, int32_t i, const LapPositionList* list) const;
  std::vector<BuiltColumn> built_;
  LapChartChecks builtChecks_;
  QString builtTeamClass_;
  const CellTable* builtGrid_ = nullptr;
  int columnsWritten_ = 0;
};
