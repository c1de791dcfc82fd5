#pragma once

// The colour rules of the scoreboard grids without the window: each cell's background, font colour,
// alignment and shown text from the car in its row and the column's title, and the marker a position
// cell carries (a flag dot, a gain arrow, an overdue square, the in-pit "P").

#include <QString>
#include <Qt>
#include <functional>

#include "model/CompetitorRecords.h"
#include "utils/Colours.h"

struct ScoreboardStyleInput {
  TColor GridColor = clWhite;
  TColor FontColor = clBlack;  // the form's font colour
  bool ShadeRows = true;
  bool AutoDisplayMode = true;
  bool HasNrColumn = true;
  bool ShowAsSpeed = false;
  QString LastCrossingCar;  // trimmed number
  // The class colour of a class name (the class colour list).
  std::function<TColor(const QString& className)> ClassColour;
};

enum class ScoreboardMarker { None, FlagDot, GainArrow, SilverSquare, BlackSquare };

struct ScoreboardCellLook {
  bool Painted = true;  // false: the cell is not drawn at all
  TColor Brush = clWhite;
  TColor Font = clBlack;
  Qt::Alignment Alignment = Qt::AlignRight | Qt::AlignVCenter;
  QString Text;
  ScoreboardMarker Marker = ScoreboardMarker::None;
  TColor MarkerColour = clLime;
  bool InPit = false;  // a blue disc with a white "P" after the marker
};

// The flag dot's colour by the first letter of a track status, and the gain arrow's.
TColor FlagDotColour(const QString& trackStatus);
TColor GainArrowColour(const QString& trackStatus);
// The contrast fix: a font too close in lightness to its brush becomes white or black.
TColor FixContrast(TColor brush, TColor font);

// A data cell (row 1 on) of the column titled `title` holding `text`; car: the row's car (null when
// its number is unknown).
ScoreboardCellLook ScoreboardDataCell(const ScoreboardStyleInput& in, const QString& title, const QString& text,
                                      int row, const TCompetitorInfo* car);
// A title cell: the shown title and its sort mark (+1 ascending, -1 descending, 0 none).
ScoreboardCellLook ScoreboardTitleCell(const QString& title, const QString& sortField, bool showAsSpeed, int* sortMark);
