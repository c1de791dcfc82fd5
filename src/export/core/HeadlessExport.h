#pragma once

#include <QString>

// The exports of the headless tool over the model as it stands: a comma-separated list of
// NAME@SHEET!CELL, NAME one of "fastlap" (the fast lap ranking with its header at CELL), "stints" (every car's
// stints in race order) and
// "live/CAR" (every lap of car CAR, lap numbers under CELL and the other fields to its right).
// The workbook is made with "Sheet1" when missing; a missing sheet is added. False with error set
// when an export or the workbook failed; the others still run.
bool ExportToWorkbook(const QString& fileName, const QString& exports, QString& error);
