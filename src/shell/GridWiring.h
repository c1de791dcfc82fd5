#pragma once

// Puts the results grid and the colour rules of the grids into the main window: its MainGrids
// hooks, its status texts and its option items. Call before the window is shown.

#include <QList>
#include <QString>

class TfrmMain;
class ResultsGridController;
class ResultsGridInteraction;
class SessionStatusController;
class StringGrid;

ResultsGridController* InstallResultsGrids(TfrmMain& window);
// The four grids of the main window, for the check files.
QList<StringGrid*> MainWindowGrids(TfrmMain& window);
// The editing of the grids and the status panel that InstallResultsGrids put in; null before.
ResultsGridInteraction* GridEditing(TfrmMain& window);
SessionStatusController* SessionStatus(TfrmMain& window);
// Writes imgPitStatus.txt (the flag word and its colour as #RRGGBB) into folder, beside the grids'
// check files; false with the reason on a failure.
bool WriteFlagCheckFile(TfrmMain& window, const QString& folder, QString* error = nullptr);
