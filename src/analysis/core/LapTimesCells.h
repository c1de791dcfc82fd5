#pragma once

// How the lap times grid paints a cell: header rows in their colours, lap cells banded, in team and
// car colours, and coloured by their marker letters, which the painted text loses. Window-free.

#include <QString>
#include <functional>
#include <vector>

#include "utils/Colours.h"
#include "widgets/CellTable.h"

struct Session;

struct LapTimesPaint {
  int HeaderRow = 1;
  int FirstLapRow = 2;
  bool ShowAverages = true;
  bool CarColorRows = false;
  TColor TowLapColor = 0x808080;
};

CellLook LapTimesCellLook(const Session& session, const CellTable& grid, int col, int row, const LapTimesPaint& paint,
                          CellLook look);

// The hover text of a cell: "#7 (Lap 12) - Driver"; empty when no car is found there.
QString LapTimesHint(const Session& session, const CellTable& grid, int col, int row, const LapTimesPaint& paint,
                     bool vsLaps);

// "Auto Size" of the floating window: each column as wide as its widest text + 5, the window as
// large as the table with room for its frame and scroll bars, never larger than the screen.
struct LapTimesSize {
  std::vector<int> colWidths;
  int width = 0;
  int height = 0;
};
LapTimesSize LapTimesAutoSize(const CellTable& grid, const std::function<int(const QString&)>& textWidth,
                              int screenWidth, int screenHeight);
