#pragma once

// How the flag times window shows one cell of its table: the row's track status colours it, the
// field's type and name choose the text and its alignment. Window-free.

#include <QString>
#include <vector>

#include "widgets/CellTable.h"
#include "widgets/DataGrid.h"

// The background of a row by its track status: lime for green, yellow, red; none for any other.
// Only the words themselves (any case) or their one letters count: "Green Flag" is no green.
std::optional<TColor> FlagTimesStatusColor(const QString& trackStatus);

// The text of one cell, as shown and printed: integer times (ms x timeScale) and float times
// (seconds) as times, other floats with three decimals, 0 and null empty.
// spansDays: the rows' times of day lie on more than one day (a session past midnight, a capture
// joined from two evenings): a time of day without its date shows the session's day with it.
QString FlagTimesCellText(const DataGridField& field, const SqliteValue& value, int timeScale, bool spansDays = false);

// Whether the TOD values of the rows without their date (days from the session's first midnight;
// 0 or less: none) lie on more than one day.
bool FlagTimesSpanDays(const std::vector<double>& tods);

// The look of one cell. statusNull: the row's TrackStatus is null (the row keeps the default look).
// timeScale: the session's time scale (integer times are ms times it); 0 counts as 1.
CellLook FlagTimesCellLook(const DataGridField& field, const SqliteValue& value, const SqliteValue& trackStatus,
                           const CellLook& defaultLook, int timeScale, bool spansDays = false);

// The column widths of Reset Columns, by field name, measured with the grid's font.
class QFontMetrics;
int FlagTimesResetWidth(const QString& fieldName, const QFontMetrics& metrics);
