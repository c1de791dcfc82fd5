#pragma once

// The fastest splits grid above the live sections: the team car against the optimal lap and the
// best lap, section by section (rows 1-7), with the live grid's columns. Window-free.

#include <QFont>
#include <QString>
#include <array>
#include <functional>

#include "grids/cells/LiveSectionOptions.h"
#include "widgets/CellTable.h"

struct Session;

// Copies the live grid's columns and widths with the fastest grid's title rules and writes the row
// titles; every data cell is emptied first.
void LayoutFastestSplitsGrid(Session& session, CellTable& fastest, const CellTable& live,
                             const LiveSectionsOptions& options);

// Fills rows 1-7 from the team car (TeamCarInfo, refreshed here) and the references.
void updateFastestSplits(Session& session, CellTable& fastest, const CellTable& live,
                         const LiveSectionsOptions& options);

// The inputs of one column: a optimal reference, b best-lap reference, c the team car's live value,
// e best-lap loss total, f optimal loss total, g best-lap rank, h optimal rank, x miles, l and m the
// team car's best-lap and optimal values.
struct FastestSplitValues {
  double a = 0, b = 0, c = 0, e = 0, f = 0;
  int32_t g = 0, h = 0;
  double x = 0, l = 0, m = 0;
};
void WriteFastestSplitColumn(Session& session, CellTable& fastest, int col, const FastestSplitValues& v, bool speed,
                             const QString& liveTitle, const LiveSectionsOptions& options);

// What a double-click on a cell of the fastest splits grid needs of the main window.
struct FastestSplitsCommands {
  std::function<void(const QString&)> ShowMessage;
  // caption, prompt, value in and out; false on Cancel.
  std::function<bool(const QString&, const QString&, QString&)> InputBox;
  std::function<void()> RefreshAfterMinimumTime;  // best laps recalculated: best-lap, split, lap-chart windows
  std::function<void()> RedrawTrackMap;
};
// The double-click on (col, row): optimal laps recalculated, a minimum section time asked for, or a
// section's local yellow toggled. True when it did something.
bool setMinimumSectionTime(Session& session, CellTable& fastest, int col, int row,
                           const FastestSplitsCommands& commands);

struct DisplayOptions;

// The splits panel's options for the fastest splits grid's rows, as the items say, and the session's
// track and run type; made by FastestSplitsGridOptions (GridOptions.h), which sets every member.
struct FastestSplitsOptions {
  bool hideFastestSplits = false;
  bool hideTeamCar = false;
  bool hideDeltaRank = false;
  bool hideTeamLive = false;
  bool teamCarsEmpty = false;
  bool isOval = false;
  QString sessionType;  // "R", "Q", "P", "I" ...

  bool operator==(const FastestSplitsOptions&) const = default;

 private:
  FastestSplitsOptions() = default;
  friend FastestSplitsOptions FastestSplitsGridOptions(const DisplayOptions& options, const Session& session);
};

struct FastestSplitsLayout {
  bool visible = true;
  std::array<int, 8> rowHeights{};
  int height = 0;  // rows and their lines, + 4
};

// Eight rows of the text height; rows 2, 3, 5 and 6 without a team car, 3 and 6 without delta rank,
// 7 without team live (and without team car, except on an oval in qualifying) get height 0.
FastestSplitsLayout FastestSplitsRows(const FastestSplitsOptions& options, int textHeight, int gridLineWidth);
// A row of the fastest splits grid: the text height of "0" in its font, and 4.
int FastestRowHeight(const QFont& font);
