#pragma once

// The fuel economy list of the settings' Pit Stops page: every car's green and yellow economy and
// tank, kept in "FuelEconomy.ini" (US units; the page shows metric units when the session is
// metric), the grid that edits them, its CSV export and import, and the validation of the economy
// edits with the estimate of stops. Window-free: the page binds its edits and grid to these.

#include <QString>
#include <QStringList>
#include <functional>

#include "widgets/CellTable.h"

class IniFile;
struct Session;

// The economy block's edits, as texts in the shown units.
struct FuelPageEdits {
  QString green, yellow;       // economies (mpg or L/100Km)
  QString perLapG, perLapY;    // fuel per lap
  QString perTankG, perTankY;  // laps per tank
  QString capacity;            // default tank
  QString trackLength;         // miles or km
  QString totalLaps, paceLaps, raceDuration, pitTime;
  QString stopsRequired;  // "2.3 stops"
  bool changed = false;   // an economy edit changed since the last validation
};

// The grid's columns: "CLS", "Car", "Driver", green, yellow, "Capacity".
int FuelCarColumn(const CellTable& grid);

// Fills the edits and the grid from the session, the globals and the list (the page's show, before
// its validation). textWidth measures the column widths.
void FillFuelPage(Session& session, FuelPageEdits& edits, CellTable& grid, const IniFile& list,
                  const std::function<int(const QString&)>& textWidth);

// Applies the page to the session, the globals and the cars and writes the list. Stops at the first
// unreadable edit or cell (values already taken stay; nothing reaches the file). False then.
bool SaveFuelEconomy(Session& session, const FuelPageEdits& edits, const CellTable& grid, IniFile& list);

// Which edit was left.
enum class FuelField {
  Green,
  Yellow,
  PerLapG,
  PerLapY,
  PerTankG,
  PerTankY,
  Capacity,
  TrackLength,
  TotalLaps,
  PaceLaps,
  YellowLaps
};
enum class FuelValidation { NotNumeric, Stopped, Saved };
// Checks the edit left, recomputes the related edits and the stops estimate, and saves. NotNumeric:
// "Value must be numeric" is due and the focus goes back; Stopped: `focus` names the default edit
// that did not read.
FuelValidation ValidateFuelField(Session& session, FuelPageEdits& edits, FuelField sender, const QString& senderText,
                                 const CellTable& grid, IniFile& list, FuelField* focus = nullptr);

// The list as CSV: the titles (economy titles named "GREEN(MPG)"/"Green(L/100KM)" ...), then one line
// per row as shown; a field holding "," or a quote is quoted. Lines end CR LF.
QString FuelEconomyCsv(const CellTable& grid);
// Reads a CSV of the list into the cars and the file: columns by title, a line without a car
// number keeps the one before, values in mpg or L/100Km as the titles say. Only values above 0 are
// taken. The lines read.
int ImportFuelEconomyCsv(Session& session, const QString& text, IniFile& list);

// Reset: the list is backed up as "FuelEconomy.bak" and removed; every row takes the defaults.
void ResetFuelEconomy(CellTable& grid, const FuelPageEdits& edits, const QString& dataFolder);
// A double click on a class cell: every row of that class takes the default economies and tank.
void CopyClassDefaults(CellTable& grid, const FuelPageEdits& edits, const QString& className);
