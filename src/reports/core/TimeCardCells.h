#pragma once

// How a time card shows one cell of its table: colours from the row's shade, team and car colours,
// the car's fastest lap, the flag and status letters and the class, and the texts of its numbers.
// Window-free: the card's grid and the tests call it.

#include <QString>

#include "platform/SqliteDatabase.h"
#include "widgets/CellTable.h"

struct Session;

struct TimeCardCellContext {
  int rowNumber = 1;  // from 1: odd rows on the window colour, even ones shaded
  QString car;        // the row's Car value
  int32_t lap = -1;   // the row's Lap value
  int cardCars = 1;   // cars on the card
  bool carColorRow = false;
  bool showAsSpeed = false;
};

// The text of a number cell: 0 and null empty, times of day and elapsed times as time texts, other
// floats with the session's digits (as times with "m:ss.nnn" unless they are speeds).
QString TimeCardNumberText(const Session& session, const QString& field, const SqliteValue& value);

// The look of one cell of the field. look arrives with the grid's defaults.
CellLook TimeCardCellLook(const Session& session, const QString& field, const SqliteValue& value,
                          const TimeCardCellContext& row, CellLook look);
