#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "export/core/XmlTree.h"

// A worksheet part cut into its frame (everything but the rows) and its rows as written, so that a
// sheet of a million rows is not taken apart node by node: only the rows written to or read are.
struct SheetRowSlice {
  int row = 0;       // its "r"
  qsizetype at = 0;  // in the part's bytes
  qsizetype size = 0;
  bool hasCells = false;
  bool hasFormula = false;  // a formula's kept result goes when the sheet is written: taken apart at once
};

struct SplitSheet {
  QByteArray frame;                 // the part with its sheetData emptied
  std::vector<SheetRowSlice> rows;  // in rising row order
};

// The part checked as ParseXml checks it (no DTD, no entities, well formed, not nested too deeply)
// and cut. Raises EWorkbookError naming `what` for XML the reader refuses; nullopt for a sheet
// whose rows cannot be cut safely (no numbers on its rows, comments or CDATA, rows out of order),
// which is then read whole.
std::optional<SplitSheet> SplitSheetRows(const QByteArray& bytes, const QString& what, const XmlLimits& limits = {});
