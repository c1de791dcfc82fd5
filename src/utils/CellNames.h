#pragma once

#include <QString>

// Spreadsheet cell names: 1 -> "A", 27 -> "AA"; "AB12" -> column 28, row 12.
QString ColumnLetters(int n);
// Letters other than A-Z are ignored; raises ERangeError past the int range.
int ColumnNumber(const QString& letters);
// The row of an A1 reference; 0 when the text after the letters is not a number.
int CellRow(const QString& cellRef);
