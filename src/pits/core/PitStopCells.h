#pragma once

// How the pit stop analysis shows one cell: shading, team and class colours, the pit-lane time
// against the minimum stop, car colours, readable text, the flag letters' colours and the text of
// each field type. Window-free and pure: everything it reads comes in its arguments.

#include <QFontMetrics>
#include <QString>

#include "platform/SqliteTable.h"
#include "utils/Colours.h"
#include "widgets/CellTable.h"

struct Session;

class SqliteTable;

// The car a row names, as far as the look needs it.
struct PitCellCar {
  bool found = false;
  bool firstTeamCar = false;  // the first number of the team list
  bool otherTeamCar = false;  // a later number of it
  TColor classColor = clWhite;
  TColor carColor = 0;
  TColor penColor = 0;
};

// What every cell of a pass shares.
struct PitCellSettings {
  TColor windowColor = clWhite;
  TColor shadeColor = clWhite;
  TColor teamCarColor = clWhite;
  TColor highlightColor = clWhite;
  TColor defaultCarColor = clWhite;
  int32_t minimumRequiredPitTime = 0;  // ms x time scale; 0: no colouring
  int32_t pitBoxToPitOutTime = 0;      // ms x time scale
  int timeScale = 1;
  int timeDigits = 3;
  bool showMinutes = false;
  bool carColorRows = false;
};

// One cell: its field (name and type), value and the record's place (from 0).
struct PitCellInput {
  QString field;
  SqliteFieldType type = SqliteFieldType::String;
  SqliteValue value;
  int record = 0;
};

// The look (colours, alignment, text) of one cell.
CellLook FormatCell(const PitCellInput& cell, const PitCellCar& car, const PitCellSettings& settings);

// The text of a cell alone (copy, print).
QString PitCellText(const PitCellInput& cell, const PitCellSettings& settings);

// The row's car, looked up by number in LiveCompetitors without ever creating one; the team list
// and the class colour as they are now.
PitCellCar PitCellCarOf(const Session& session, const QString& number);

// A column's width after "Reset Columns": by field name, measured with the grid's font, 0 for a
// column its options hide.
struct PitColumnOptions {
  bool showPrePit = true, showPostPit = true, engine = true, allLogical = false;
  bool physical = false, intermediate = false, custom = false;
};
int PitColumnWidth(const Session& session, const QString& field, const PitColumnOptions& options,
                   const QFontMetrics& metrics);
