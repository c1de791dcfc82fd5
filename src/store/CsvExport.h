#pragma once

// The session CSV file: every completed lap of the live session, one row per lap of each car, with
// the lap's driver, times, flag, location and one value per track section (a time, or a speed over
// a speed trap). Single-byte Windows-1252 text, CR LF line ends, no byte order mark. The same layout
// is read back by the CSV importer (store/CsvImport.h).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/CompetitorRecords.h"

struct Session;

class SessionUi;

// The eight fixed columns, in file order.
const QStringList& SessionCsvFixedColumns();
// The six weather columns the header names after the sections; rows carry no values for them.
const QStringList& SessionCsvWeatherColumns();

// The columns after the weather columns that carry the program's own rows, which the series'
// format has none of (a lap without its time, a car without a lap, a stop on the lap in progress):
// each cell holds such rows' text, joined by tabs, read before ("Rows Before") or after ("Rows
// After") the row's own lap; and the session's type ("Session Type", on the first row). Readers of
// the series' format pass over them.
const QStringList& SessionCsvCarriedColumns();
// The Location of a carried row that gives the car's best lap (its number and time) where the
// car's rows do not: a lap the feed timed that the file holds no row of.
inline const QString kSessionCsvBestLap = QStringLiteral("Best Lap");
// The Location of a carried row that gives the flag a stop on its lap began under, where the lap's
// own Flag (at the lap's end) is another.
inline const QString kSessionCsvStopFlag = QStringLiteral("Stop Flag");
// The Location of a carried row that gives the car's status as the live session shows it, in the
// row's Flag: a car of a file that carries the program's own rows and has no such row is "Active".
inline const QString kSessionCsvStatus = QStringLiteral("Status");
// The Location of a carried row of a car that the live race order places behind a car with fewer
// laps (a car a capture joined from two evenings scored only the evening before, one the standings
// place no more): read back it stands behind the other cars, in the order of these rows.
inline const QString kSessionCsvPlacedBehind = QStringLiteral("Placed Behind");
// Whether a column of that name is a section: not empty, no weather nor carried column.
bool IsSessionCsvSectionColumn(const QString& name);

// The model's track status letter of a Flag word of the file ("Green" G, "Yellow" Y, "Red" R,
// "Finish" K, "Unflagged" U, "Unknown" none; any case): the readers compare letters, whichever file
// the lap came from. Any other text stays as it is.
QString TrackStatusOfFlagWord(const QString& word);

// Whether section `index` of TrackData gets a column: every section but "LAP"; with basicCsv (the
// main window's "Basic CSV") only sectors and speed traps, never a pit section.
bool SessionCsvIncludesSection(Session& session, int32_t index, bool basicCsv);

// The header line, without line end.
QString SessionCsvHeader(Session& session, bool basicCsv);

// Replaces Line by the row of lap index Lap of the car (a car of LiveCompetitors), without line end.
// The lap's section list is first given one entry per track section, in the live record.
void CSVLine(Session& session, TCompetitorInfo& Competitor, int32_t Lap, QString& Line, bool basicCsv = false);

// The whole file: header and one row for every lap of every car (table order) that has a lap time,
// the program's own rows in the carried columns.
QByteArray SessionCsvBytes(Session& session, bool basicCsv = false);

// LogPath + the cleaned "<event>-<run>_<type>_<yyyy-mm-dd>.csv" of the live session.
QString SessionCsvDefaultFileName(Session& session);

// Writes the file (through a temporary that replaces it). Raises EInOutError when it cannot.
void WriteSessionCsv(Session& session, const QString& fileName, bool basicCsv = false);

// "Save CSV". fromMenu asks for the file (a cancelled dialog writes nothing and gives false);
// otherwise the default name is overwritten. The caption then reads "SaveCSV:<seconds>s.".
// Errors are raised to the caller.
bool SaveCSV(Session& session, SessionUi& ui, bool fromMenu, bool basicCsv = false);
