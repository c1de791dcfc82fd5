#pragma once

// Puts the results grid and the colour rules of the grids into the main window: its MainGrids
// hooks, its status texts and its option items. Call before the window is shown.

#include <QList>
#include <QString>

class TfrmMain;
class ResultsGridController;
class StringGrid;

ResultsGridController* InstallResultsGrids(TfrmMain& window);
// The four grids of the main window, for the check files.
QList<StringGrid*> MainWindowGrids(TfrmMain& window);
