#pragma once

#include <QString>

struct Session;

// The exports of the headless tool over the model as it stands: a comma-separated list of
// NAME@SHEET!CELL, NAME one of "fastlap" (the fast lap ranking with its header at CELL), "theoretical",
// "tow", "bestsectors", "bestlapsectors", "averages" (the session database's ten fastest green times
// per section), "sectorlog" (every pass, on a sheet per section; SHEET only names where the start
// goes), "stints" (every car's stints in race order) and "live/CAR" (every lap of car CAR, lap
// numbers under CELL and the other fields to its right). The sector exports take the physical
// sections and the speed traps; the rankings clear their block first.
// The workbook is made with "Sheet1" when missing; a missing sheet is added. False with error set
// when an export or the workbook failed; the others still run.
bool ExportToWorkbook(Session& session, const QString& fileName, const QString& exports, QString& error);
