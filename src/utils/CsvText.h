#pragma once

// The fields of every CSV file and CSV clipboard text the program writes, and their reading back.
//
// Fields follow RFC 4180: a field holding a comma, a double quote or a line end is enclosed in
// double quotes, inner quotes doubled. Names come from the feed, so a field a spreadsheet would run
// as a formula (beginning with "=", "+", "-", "@", a tab or a carriage return) is guarded by a
// leading apostrophe and reads as text. Numbers stay numbers: a field that is a plain number, time
// or gap ("-1.234", "+0:01.5", "-1L", "-2 Laps") is left as it is. A field that already begins with
// an apostrophe before a guarded start gets one more, so that reading back takes exactly one off.

#include <QString>
#include <QStringList>
#include <QStringView>

// Whether the field is guarded when written.
bool CsvNeedsGuard(QStringView text);

// The text with its guard, if it needs one; not yet quoted.
QString CsvGuarded(const QString& text);
// The inverse of CsvGuarded: one leading apostrophe taken off where the writer put it.
QString CsvUnguarded(const QString& text);

// One field as written: guarded, then quoted when it holds a comma, quote or line end.
QString CsvField(const QString& text);
// The same, always in double quotes (the session CSV's text columns).
QString CsvQuotedField(const QString& text);
// Fields joined by commas, each written by CsvField; no line end.
QString CsvRecord(const QStringList& fields);

// Cuts the next field off `rest` (RFC 4180: a quoted field may hold commas, doubled quotes and line
// ends) and moves `rest` past it and its comma. The field comes back unquoted, quotes undoubled and
// its guard taken off. Text after the closing quote of a quoted field, up to the comma, is kept
// without its quotes (older files left inner quotes undoubled).
QString NextCsvField(QStringView& rest);
// Moves `rest` past the field at its front as NextCsvField does, for a field whose text is not needed.
void SkipCsvField(QStringView& rest);

// Whether `text` ends inside a quoted field: a record that goes on in the next line.
bool CsvInsideQuotes(QStringView text);
