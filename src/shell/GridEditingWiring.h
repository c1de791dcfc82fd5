#pragma once

// The session status panel and the user's editing of the main window's grids: the flag image beside
// the status grid, the panel's pass, clicks and edits, and the results and live sections popups'
// column commands and clicks, answered through the window's dialogs.

#include <QString>

class QObject;
class TfrmMain;
class ResultsGridController;
class ResultsGridInteraction;
class SessionStatusController;

// Fills the status hook of the display pass; owner keeps the panel.
void InstallSessionStatus(TfrmMain& window, QObject* owner);
// The status panel and the grid editing, owned by the results grid's controller.
void InstallGridEditing(TfrmMain& window, ResultsGridController& controller);
// What InstallGridEditing put in; null before.
ResultsGridInteraction* GridEditing(TfrmMain& window);
SessionStatusController* SessionStatus(TfrmMain& window);
// Writes imgPitStatus.txt (the flag word and its colour as #RRGGBB, one a line) into folder, beside
// the grids' check files; false with the reason on a failure.
bool WriteFlagCheckFile(TfrmMain& window, const QString& folder, QString* error = nullptr);
