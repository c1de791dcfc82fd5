#pragma once

// A cell table as CSV: one line per row, titles first, texts as stored (markers kept). A text with
// a comma, a quote or a line break is quoted, its quotes doubled. Lines end with CR LF.

#include <QByteArray>

#include "widgets/CellTable.h"

QByteArray CellTableCsv(const CellTable& table);
