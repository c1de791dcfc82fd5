#pragma once

// A plain view of the session for a main window whose results grids are not wired (the shell's
// tests and benchmarks; the program wires them): the session status row and one results row per
// car in rank order. Rows are built window-free.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TfrmMain;

// Time, session (or elapsed) time, to go, green, yellow and red time of the shown session.
QStringList BasicSessionStatusRow();

struct BasicResultRow {
  QStringList Cells;
  int32_t ClassColor = -1;  // blue-green-red; -1 none
};

// "Pos", "Nr", "Class", "Driver", "Laps", "Last", "Best", "Gap", "Pits", "Status".
QStringList BasicResultTitles();
// One row per car of DisplayOrder that names an existing car.
std::vector<BasicResultRow> BasicResultRows();

// Fills the empty grid hooks of the window with the plain view.
void InstallBasicGrids(TfrmMain& window);
