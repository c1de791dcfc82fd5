#pragma once

// How the drive times report shows a cell: row, team, car and class colours, the limit and window
// warnings, running stints; times as hours, times of day or time texts. Window-free.

#include <QString>

#include "platform/SqliteDatabase.h"
#include "widgets/CellTable.h"

struct Session;

struct DriveTimesCellContext {
  int rowNumber = 1;   // from 1
  int dataColumn = 0;  // 0-based column of the grid
  QString car;
  QString status;  // the row's Status
  bool carColorRows = false;
  bool showHours = false;
  bool timesInTod = false;
  bool totalWithMs = false;
  double elapsed = 0;     // session time now, seconds
  double timeToGo = 0;    // seconds
  double startOfDay = 0;  // the session's start as seconds of its day
};

QString DriveTimesCellText(const Session& session, const QString& field, const SqliteValue& value,
                           const DriveTimesCellContext& row);
// A Save CSV cell: a stint column without a time (-1 in the table) is empty, as on screen.
QString DriveTimesCsvText(const QString& field, const SqliteValue& value, const QString& text);
CellLook DriveTimesCellLook(const Session& session, const QString& field, const SqliteValue& value,
                            const DriveTimesCellContext& row, CellLook look);

// "Set Maximum Time (3h)" / "(2:30:00h)" for a value in ms x scale; empty below 1.
QString DriveTimeCaptionValue(int64_t value, int32_t scale);
