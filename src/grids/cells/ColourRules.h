#pragma once

// The colour rules of the main window's three grids: for one cell, from its column's title, its
// text, its row's car and the options, the background, font colour and style, the text shown
// without its marker characters, and where it is drawn. A pure function over the session it is
// given and the settings; the widget part paints what it returns.

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

#include "utils/Colours.h"
#include "widgets/CellTable.h"

struct Session;

class LiveSectionMarks;

enum class GridKind { Results, LiveSections, FastestSplits };
enum class CellPlacement { Centred, Left, Right, RightClamped };

struct DisplayOptions;

// The options the colour rules read at paint time, made from the main options by GridColourOptions
// (GridOptions.h), which sets every member.
struct ColourOptions {
  bool ShadeRows = false;     // "Shade Rows"
  bool CarColorRows = false;  // "Car Color Rows"
  bool GridBorders = false;   // "Grid borders"
  bool HeatMap = false;       // "Heat Map"
  bool VsBS = false;          // "Delta vs BestSplits"
  bool VsBL = false;          // "Delta vs Best Lap"
  bool VsP1 = false;          // "Delta vs P1 Lap"
  bool VsOptimal = false;     // "vs Session Optimal"

  bool operator==(const ColourOptions&) const = default;

 private:
  ColourOptions() = default;
  friend ColourOptions GridColourOptions(const DisplayOptions& options);
};
// The colour options as the program's main options stand now.
ColourOptions MainColourOptions();

struct CellPaint {
  bool Painted = false;  // false: the guards left the cell alone
  TColor Background = clWindow;
  TColor FontColor = clWindowText;
  bool Bold = false;
  bool Italic = false;
  int FontGrow = 0;  // points added to the grid's font
  CellPlacement Placement = CellPlacement::RightClamped;
  QString Text;
  bool BorderLine = false;  // a silver line along the right edge
  bool BlueBar = false;     // a blue bar along the bottom edge (a fresh live section time)
  int WidenColumnTo = 0;    // >0: the title is wider than its column (live sections, fastest splits)
  // The caption a cell gives: "DrawCell error: ..." of a failed one (not painted), "Invalid RECT"
  // of a live sections cell partly out of sight (painted all the same).
  QString Error;
};

struct CellRequest {
  GridKind Kind = GridKind::Results;
  QString GridName;  // the grid's object name, for the error caption
  const CellTable* Grid = nullptr;
  int ACol = 0;
  int ARow = 0;
  QRect Rect;  // the cell's rectangle, for the guards and the error caption
  TColor GridColor = clWindow;
  TColor GridFontColor = clWindowText;
  ColourOptions Options = MainColourOptions();
  std::function<int(const QString&)> TextWidth;  // for the title widening; null: no widening
  const LiveSectionMarks* LiveMarks = nullptr;   // the live sections grid's row cars and blue bars
};

CellPaint ColorizeGridCell(Session& session, const CellRequest& request);

// The team check of every grid: the team car's cell takes its colour, growth and bold, another
// listed car its highlight. brush false: only the growth and bold.
void PaintTeamCar(CellPaint& p, const QString& number, bool brush = true);

// The table as its grid shows it: each cell's text as the colour rules draw it (markers taken off),
// the cells the rules leave alone as they are. What teskaro-headless prints and a test compares
// with the window's grid.
CellTable ShownCellTexts(Session& session, const CellTable& table, GridKind kind, const ColourOptions& options,
                         const LiveSectionMarks* liveMarks = nullptr);
