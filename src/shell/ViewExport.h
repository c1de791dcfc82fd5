#pragma once

// The check runs' view files: a tool window shown, refreshed and written as its Save CSV (".csv"),
// a picture of it (".png") or its Print to a PDF (".pdf").

#include <QString>

class TfrmMain;

// The window by its object name ("frmFlagTimes"), its registry name ("TfrmFlagTimes") or a numbered
// name ("F7_0", "Clock_0", "Graph_0", "TimeCard/45"), made first when it does not exist yet
// (OpenView, widgets/WindowRegistry.h). False with
// the reason in error when there is no such window, it cannot write that kind of file, or writing
// failed.
bool ExportView(TfrmMain& main, const QString& name, const QString& fileName, QString* error);
