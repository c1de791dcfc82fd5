#pragma once

// The main window's layout rules that need no window: which rows of the fastest splits grid show,
// and which tool windows its docking sites take.

#include <QString>
#include <array>

class QWidget;

// The splits panel's options as its items say.
struct FastestSplitsOptions {
  bool hideFastestSplits = false;
  bool hideTeamCar = false;
  bool hideDeltaRank = false;
  bool hideTeamLive = false;
  bool teamCarsEmpty = true;
  bool isOval = false;
  QString sessionType;  // "R", "Q", "P", "I" ...
};

struct FastestSplitsLayout {
  bool visible = true;
  std::array<int, 8> rowHeights{};
  int height = 0;  // rows and their lines, + 4
};

// Eight rows of the text height; rows 2, 3, 5 and 6 without a team car, 3 and 6 without delta rank,
// 7 without team live (and without team car, except on an oval in qualifying) get height 0.
FastestSplitsLayout FastestSplitsRows(const FastestSplitsOptions& options, int textHeight, int gridLineWidth);

// The kinds of tool windows the main window's sites single out.
bool IsTrackMapWindow(const QWidget& window);
bool IsLinearMapWindow(const QWidget& window);
bool IsRunningOrderWindow(const QWidget& window);
