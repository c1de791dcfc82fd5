#pragma once

// How one data cell of the live sections grid looks: background, font colour and weight, the text
// without its marker characters and where it stands. A pure function of the cell's title, row,
// car and stored text; the grid paints what it returns.

#include <QString>

#include "grids/cells/ColourRules.h"

struct Session;

struct LiveCellRequest {
  QString Title;      // the column's title
  int ARow = 1;       // a data row (1 and up)
  QString CarNumber;  // the row's car; empty: no car colouring
  QString Text;       // the stored text with its markers
  TColor GridColor = clWindow;
  TColor GridFontColor = clWindowText;
  ColourOptions Options = MainColourOptions();
};

CellPaint DrawLiveSectionCell(Session& session, const LiveCellRequest& request);
