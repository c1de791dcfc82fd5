#pragma once

// The lap chart without its window: one column per lap of a race, one row per position, each car
// with its letters for the lap's flag, a pit lap and a lap down on its class leader. Writes only
// the cells whose text changed.

#include <QString>
#include <cstdint>

#include "model/SessionBound.h"
#include "utils/Colours.h"
#include "views/core/RunningOrderTypes.h"

class CellTable;

struct LapChartChecks {
  bool UseClassColors = false;
  bool ExcludeOtherClasses = false;
  bool CarColors = false;
  bool HighlightTeamCars = false;
  bool ClassesShown = false;  // the "Classes" submenu is visible
  ClassChecks Classes;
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

  // Fills the grid from the lap position lists; false outside a race (grid left as it was).
  bool BuildLapChart(CellTable& grid);
  // The caption of a floating window: "Lap Chart [session at time]".
  static QString FloatingCaption();
  // The car of a cell: its text without the first of each marker letter.
  static QString CarOfCell(const QString& text);
  LapChartCellStyle CellStyle(const CellTable& grid, int col, int row) const;

 private:
  bool Shown(const TCompetitorInfo& car) const;
};
