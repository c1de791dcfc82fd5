/*
 * Moves fuel figures between the fuel page, the live cars, the settings and an ini list.
 * FillFuelPage puts them into the edits and the table, ValidateFuelField completes an edited
 * figure, and SaveFuelEconomy reads the page back into cars and list. Cars and list hold mpg,
 * gallons and miles, while the page shows metric units in a metric session, so conversion happens
 * wherever text is made or read. The remaining functions export and import CSV and copy the page's
 * default figures over table rows.
 */
#include "pits/core/FuelEconomyList.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "pits/core/FuelPlan.h"
#include "pits/core/FuelUnits.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"

namespace {

// Holds the default economies and pace laps; a car's own figures go to a section named "Car_" plus
// its number.
const QString kSection = QStringLiteral("FuelEconomy");

// Thrown for a page text that is not a number. It does not derive from std::exception, so
// SaveFuelEconomy can end quietly on it and still log real faults.
struct Stop {};

// Call it only where Stop is caught, because an unreadable text leaves by exception and not by a
// return value.
double Number(const QString& text) {
  double value = 0;
  if (!ReadEditNumber(text, value)) throw Stop{};
  return value;
}

int32_t Integer(const QString& text) {
  int32_t value = 0;
  if (!ReadEditInteger(text, value)) throw Stop{};
  return value;
}

QString Economy(double mpg, bool metric, int precision, int decimals) {
  return FixedText(metric ? EconomyFlip(mpg) : mpg, precision, decimals);
}

// Counterpart of Economy: turns a page text back into mpg. EconomyFlip serves both directions, so
// the same call undoes the conversion.
double ReadEconomy(const QString& text, bool metric) {
  const double value = Number(text);
  return metric ? EconomyFlip(value) : value;
}

// Splits at "," only; a field in double quotes may hold commas and doubled quotes.
QStringList CsvFields(const QString& line) {
  // For 12,"Smith, J",5 this yields three fields, the second with its comma kept. A quoted field
  // left open runs to the end of the line and takes any commas with it.
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one, or the first of the pair would
      // end the field. The extra step forward skips its second half.
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"' && field.isEmpty()) {
      // A quote opens a quoted field only at its very start; later in an unquoted field it is an
      // ordinary character.
      quoted = true;
    } else if (c == u',') {
      fields << CsvUnguarded(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is added here; an empty line therefore gives one
  // empty field.
  fields << CsvUnguarded(field);
  return fields;
}

}  // namespace

// Finds the column by its title and not by position. The callers reach the figures from it by
// offset: green at +2, yellow at +3 and capacity at +4, so these columns must keep their order
// behind "Car".
int FuelCarColumn(const CellTable& grid) {
  for (int c = 0; c < grid.ColCount(); ++c)
    if (grid.Cell(c, 0).compare(QStringLiteral("Car"), Qt::CaseInsensitive) == 0) return c;
  return -1;
}

// Fills edits and table from the session, but also writes to it: pace laps of 0 and car economies
// of 0 receive their defaults here.
void FillFuelPage(Session& session, FuelPageEdits& e, CellTable& grid, const IniFile& list,
                  const std::function<int(const QString&)>& textWidth) {
  const bool metric = session.LiveSessionInfo.Metric;
  if (metric) {
    // The floor of 1 mpg keeps a zero or negative entry of the list from reaching EconomyFlip,
    // where zero would divide.
    const double green = std::max(1.0, list.ReadFloat(kSection, QStringLiteral("Green"), 3.2));
    const double yellow = std::max(1.0, list.ReadFloat(kSection, QStringLiteral("Yellow"), 8.0));
    e.green = FixedText(EconomyFlip(green), 4, 2);
    e.yellow = FixedText(EconomyFlip(yellow), 4, 2);
    e.trackLength = FixedText(MilesToKm(session.LiveSessionInfo.TrackLength), 4, 3);
    e.capacity = FormatGeneral(GallonsToLitres(CurrentSettings().FuelCapacity), 15, DecimalSeparator());
  } else {
    // Outside metric the list's own text is shown as it stands, so no digits are added or rounded
    // away.
    e.green = list.ReadString(kSection, QStringLiteral("Green"), QStringLiteral("3.2"));
    e.yellow = list.ReadString(kSection, QStringLiteral("Yellow"), QStringLiteral("8.0"));
    e.trackLength = FixedText(session.LiveSessionInfo.TrackLength, 4, 3);
    e.capacity = FormatGeneral(CurrentSettings().FuelCapacity, 15, DecimalSeparator());
  }
  // The per-lap edits start blank; ValidateFuelField is what calculates them.
  e.perLapG.clear();
  e.perLapY.clear();
  e.totalLaps = QString::number(session.LiveSessionInfo.TotalLaps);
  // Zero counts as "not set": the list's value is used, or 2 when the list has none.
  if (session.LiveSessionInfo.PaceLaps == 0)
    session.LiveSessionInfo.PaceLaps = list.ReadInteger(kSection, QStringLiteral("PaceLaps"), 2);
  e.paceLaps = QString::number(session.LiveSessionInfo.PaceLaps);
  e.raceDuration = SecondsToTimeText(true, 3, session.LiveSessionInfo.SessionDuration);
  // Scaled milliseconds become seconds: 45000 at a scale of 1 shows as 45. SaveFuelEconomy
  // multiplies by the same scale on the way back.
  e.pitTime = FixedText(CurrentSettings().PitStopTime / 1000.0 / TimeScaleOf(session.LiveSessionInfo), 6,
                        session.LiveSessionInfo.TimeDigits);

  const QString unit = metric ? QStringLiteral("(L/100Km)") : QStringLiteral("(mpg)");
  grid.SetColCount(6);
  grid.SetFixedCols(2);
  grid.SetFixedRows(1);
  // One row per car plus the title row, but at least 2, so the fixed title row has a body row
  // below it even without cars.
  grid.SetRowCount(std::max(2, session.LiveCompetitors.Length() + 1));
  // Both economy columns carry the same unit as title, so only their order tells green from
  // yellow; FuelEconomyCsv relies on that.
  const QString titles[] = {QStringLiteral("CLS"),     QStringLiteral("Car"), QStringLiteral("Driver"), unit, unit,
                            QStringLiteral("Capacity")};
  for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, titles[c]);
  // Column widths need a way to measure text; a caller without one passes an empty function and
  // the widths stay as they are.
  if (textWidth) {
    grid.SetColWidth(0, textWidth(QStringLiteral("XXX")) + 5);
    grid.SetColWidth(1, textWidth(QStringLiteral("XXX")) + 5);
    grid.SetColWidth(2, textWidth(QStringLiteral("XXXXXXXXXXXXXXXX")));
    for (int c = 3; c < 6; ++c) grid.SetColWidth(c, textWidth(titles[c]));
  }
  const double defaultGreen = list.ReadFloat(kSection, QStringLiteral("Green"), 3.2);
  const double defaultYellow = list.ReadFloat(kSection, QStringLiteral("Yellow"), 8.0);
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
    TCompetitorInfo& car = session.LiveCompetitors[i];
    const int row = i + 1;
    grid.SetCell(0, row, car.ClassName);
    grid.SetCell(1, row, car.RegNr);
    // Takes the first name part that is filled: last name, then driver, then first name.
    grid.SetCell(2, row, !car.LastName.isEmpty() ? car.LastName : !car.Driver.isEmpty() ? car.Driver : car.FirstName);
    // Only an economy of exactly 0 is replaced, and the default is stored in the car itself, not
    // just shown.
    if (car.FuelEconomyG == 0) car.FuelEconomyG = defaultGreen;
    if (car.FuelEconomyY == 0) car.FuelEconomyY = defaultYellow;
    const QString section = QStringLiteral("Car_") + car.RegNr;
    // The car's own section wins over the car's present figures, but only in the table; the car
    // takes them over when the page is saved.
    const double green = list.ReadFloat(section, QStringLiteral("Green"), car.FuelEconomyG);
    const double yellow = list.ReadFloat(section, QStringLiteral("Yellow"), car.FuelEconomyY);
    const double capacity = list.ReadFloat(section, QStringLiteral("Capacity"), car.FuelCapacity);
    grid.SetCell(3, row, metric ? FixedText(EconomyFlip(green), 4, 2) : FixedText(green, 3, 2));
    grid.SetCell(4, row, metric ? FixedText(EconomyFlip(yellow), 4, 2) : FixedText(yellow, 3, 2));
    grid.SetCell(5, row, FixedText(metric ? GallonsToLitres(capacity) : capacity, 3, 2));
  }
}

// Reads the page top down and stores each value as it goes, so a text that cannot be read ends the
// save with the earlier values already in place. Returns true only when the whole page was read
// and the list updated.
bool SaveFuelEconomy(Session& session, const FuelPageEdits& e, const CellTable& grid, IniFile& list) {
  const bool metric = session.LiveSessionInfo.Metric;
  try {
    // The product is formed in 64 bits before CheckedInt32 narrows it: 3,000,000 ms at a scale of
    // 1000 is 3,000,000,000, too large for 32 bits.
    CurrentSettings().PitStopTime =
        CheckedInt32(static_cast<int64_t>(TimeTextToMSecs(e.pitTime)) * TimeScaleOf(session.LiveSessionInfo));
    if (metric) {
      // Flipped back before writing, so the list holds mpg whatever unit the page shows.
      list.WriteFloat(kSection, QStringLiteral("Green"), EconomyFlip(Number(e.green)));
      list.WriteFloat(kSection, QStringLiteral("Yellow"), EconomyFlip(Number(e.yellow)));
      session.LiveSessionInfo.TrackLength = KmToMiles(Number(e.trackLength));
    } else {
      // The file takes the edits' own texts, with "." as every reader of the file expects.
      Number(e.green);
      // The results of these two calls are dropped; they are made for the exception, which stops
      // the save before an unreadable text reaches the list.
      Number(e.yellow);
      list.WriteString(kSection, QStringLiteral("Green"), QString(e.green.trimmed()).replace(DecimalSeparator(), u'.'));
      list.WriteString(kSection, QStringLiteral("Yellow"),
                       QString(e.yellow.trimmed()).replace(DecimalSeparator(), u'.'));
      session.LiveSessionInfo.TrackLength = Number(e.trackLength);
    }
    session.LiveSessionInfo.TotalLaps = Integer(e.totalLaps);
    session.LiveSessionInfo.PaceLaps = Integer(e.paceLaps);
    session.LiveSessionInfo.SessionDuration = TimeTextToSeconds(e.raceDuration);
    list.WriteInteger(kSection, QStringLiteral("PaceLaps"), session.LiveSessionInfo.PaceLaps);
    // Without a "Car" column or live cars the per-car part is skipped, yet the defaults above are
    // still saved.
    const int C = FuelCarColumn(grid);
    if (!session.LiveCompetitors.IsEmpty() && C >= 0) {
      for (int r = 1; r < grid.RowCount(); ++r) {
        const QString number = grid.Cell(C, r);
        // FillFuelPage puts car i in row i + 1, so this guess is normally right. When the number
        // in the row differs, for instance after the cars have changed order, the car is looked up
        // by number instead.
        int32_t index = r - 1;
        if (!session.LiveCompetitors.InRange(index) || session.LiveCompetitors[index].RegNr != number)
          index = number.trimmed().isEmpty() ? -1 : GetCompetitorIndex(session, number, -1, true);
        if (!session.LiveCompetitors.InRange(index)) continue;
        TCompetitorInfo& car = session.LiveCompetitors[index];
        // Gives the cell's text if it is a number above 0, and otherwise the page's default. A
        // blank or zero cell therefore takes the default, and the save stops only when that
        // default is unreadable as well.
        const auto cellOr = [&](int col, const QString& fallback) {
          double value = 0;
          return ReadEditNumber(grid.Cell(col, r), value) && value > 0 ? grid.Cell(col, r) : fallback;
        };
        car.FuelEconomyG = ReadEconomy(cellOr(C + 2, e.green), metric);
        car.FuelEconomyY = ReadEconomy(cellOr(C + 3, e.yellow), metric);
        const double capacity = Number(cellOr(C + 4, e.capacity));
        car.FuelCapacity = metric ? LitresToGallons(capacity) : capacity;
        // Uses the car's own number and not the cell's text, so section names match those
        // FillFuelPage reads.
        const QString section = QStringLiteral("Car_") + car.RegNr;
        list.WriteFloat(section, QStringLiteral("Green"), car.FuelEconomyG);
        list.WriteFloat(section, QStringLiteral("Yellow"), car.FuelEconomyY);
        list.WriteFloat(section, QStringLiteral("Capacity"), car.FuelCapacity);
        // Fuel windows need a known track length and at least one lap; without them the car keeps
        // the windows it had.
        if (session.LiveSessionInfo.TrackLength > 0 && session.LiveSessionInfo.TotalLaps >= 1)
          car.FuelWindowLaps = FuelWindowsFor(car.FuelCapacity, car.FuelEconomyG, session.LiveSessionInfo.TrackLength,
                                              session.LiveSessionInfo.TotalLaps, session.LiveSessionInfo.PaceLaps);
        // Runs after the economies, the capacity and any new windows are in the car, since it is
        // handed the car with those figures.
        UpdateLapFuel(car, LapFuelVariant::Save, session.LiveSessionInfo.TrackLength, session.LiveSessionInfo.PaceLaps);
      }
    }
    // Reached only when no row has thrown.
    list.UpdateFile();
    return true;
  } catch (const Stop&) {
  } catch (const std::exception&) {
    // Unlike an unreadable page text, which ends quietly in the handler above, other faults are
    // logged; both paths return false.
    LogCaughtFault(QStringLiteral("writing the fuel economy list"));
  }
  return false;
}

// Runs when a field of the page is left: checks the sender's text, reads the base figures, works
// an edited per-lap or per-tank value back into an economy, then rewrites the dependent texts and
// saves. NotNumeric concerns the sender itself; Stopped means another field is unreadable, and
// focus, if given, names it.
FuelValidation ValidateFuelField(Session& session, FuelPageEdits& e, FuelField sender, const QString& senderText,
                                 const CellTable& grid, IniFile& list, FuelField* focus) {
  const bool metric = session.LiveSessionInfo.Metric;
  double value = 0;
  if (!ReadEditNumber(senderText, value)) return FuelValidation::NotNumeric;
  double length = 0;
  if (!ReadEditNumber(e.trackLength, length)) {
    if (focus) *focus = FuelField::TrackLength;
    return FuelValidation::Stopped;
  }
  // Stored before the remaining fields are checked, so a readable track length stays even when the
  // function stops further down.
  session.LiveSessionInfo.TrackLength = metric ? KmToMiles(length) : length;
  const double L = session.LiveSessionInfo.TrackLength;
  // Being a number is not enough for lap counts: the text must also read as an integer, which goes
  // straight into the session.
  if (sender == FuelField::TotalLaps && !ReadEditInteger(senderText, session.LiveSessionInfo.TotalLaps))
    return FuelValidation::NotNumeric;
  if (sender == FuelField::PaceLaps && !ReadEditInteger(senderText, session.LiveSessionInfo.PaceLaps))
    return FuelValidation::NotNumeric;
  double G = 0, Y = 0, K = 0;
  const auto stop = [focus](FuelField field) {
    if (focus) *focus = field;
    return FuelValidation::Stopped;
  };
  if (!ReadEditNumber(e.green, G)) return stop(FuelField::Green);
  if (!ReadEditNumber(e.yellow, Y)) return stop(FuelField::Yellow);
  if (!ReadEditNumber(e.capacity, K)) return stop(FuelField::Capacity);
  // From here on the calculations run in mpg, gallons and miles; metric figures return only when
  // texts are made.
  if (metric) {
    G = EconomyFlip(G);
    Y = EconomyFlip(Y);
    K = LitresToGallons(K);
  }
  CurrentSettings().FuelCapacity = K;
  // Back-calculation is limited to a real edit. Otherwise merely leaving a per-lap field would
  // derive the economy from its rounded text and let it drift.
  if (e.changed) {
    // Holds gallons once the metric entry is converted, despite its name, and matters only to the
    // two per-lap fields. Laps per tank have no fuel unit and use the typed value directly.
    const double litres = metric ? LitresToGallons(value) : value;
    // With a track of 2.5 miles, 0.5 gallons per lap give 2.5 / 0.5 = 5 mpg. From the other side,
    // 40 laps on a 20 gallon tank give 40 * 2.5 / 20 = 5 mpg as well.
    if (sender == FuelField::PerLapG && L > 0 && litres > 0) G = L / litres;
    if (sender == FuelField::PerLapY && L > 0 && litres > 0) Y = L / litres;
    if (sender == FuelField::PerTankG && K > 0) G = value * L / K;
    if (sender == FuelField::PerTankY && K > 0) Y = value * L / K;
  }
  e.green = Economy(G, metric, 6, 4);
  e.yellow = Economy(Y, metric, 6, 4);
  // The forward direction of the same formulas: 5 mpg on 2.5 miles is 0.5 gallons per lap, and 20
  // gallons then last 5 * 20 / 2.5 = 40 laps. Without a track length there is nothing to divide
  // by, so zeros are shown.
  if (L > 0) {
    e.perLapG = FixedText(metric ? GallonsToLitres(L / G) : L / G, 4, 3);
    e.perLapY = FixedText(metric ? GallonsToLitres(L / Y) : L / Y, 4, 3);
    e.perTankG = FixedText(G * K / L, 4, 2);
    e.perTankY = FixedText(Y * K / L, 4, 2);
  } else {
    e.perLapG = e.perLapY = e.perTankG = e.perTankY = QStringLiteral("0.0");
  }
  // Race and pace laps divided by laps per tank give the tanks needed, and the first one is filled
  // at the start. So 198 + 2 laps at 40 per tank make 5 tanks and 4.0 stops. The shown text is
  // tested too, so an economy that rounds to zero gives no new estimate.
  double shownGreen = 0;
  // An unknown race length gives no estimate: a count of stops from nothing would read negative.
  if (session.LiveSessionInfo.TotalLaps <= 0)
    e.stopsRequired.clear();
  else if (L > 0 && ReadEditNumber(e.green, shownGreen) && shownGreen > 0 && K > 0 && G > 0)
    e.stopsRequired =
        FixedText((session.LiveSessionInfo.TotalLaps + session.LiveSessionInfo.PaceLaps) / (K / (L / G)) - 1, 3, 1) +
        QStringLiteral(" stops");
  // Cleared once the edit has been worked in, so leaving another field does not count as a change.
  e.changed = false;
  SaveFuelEconomy(session, e, grid, list);
  return FuelValidation::Saved;
}

QString FuelEconomyCsv(const CellTable& grid) {
  QStringList titles = grid.Row(0);
  // The unit is taken from the table's own titles and not from the session, so the heading always
  // matches the figures below it.
  const bool metric = titles.contains(QStringLiteral("(L/100Km)"));
  const QString unit = metric ? QStringLiteral("(L/100Km)") : QStringLiteral("(mpg)");
  // Replacing the first unit title is what lets the second search find the yellow column; the two
  // steps cannot swap. The new titles are those ImportFuelEconomyCsv knows once it has put the
  // header in upper case.
  const qsizetype first = titles.indexOf(unit);
  if (first >= 0) titles[first] = metric ? QStringLiteral("Green(L/100KM)") : QStringLiteral("GREEN(MPG)");
  const qsizetype second = titles.indexOf(unit);
  if (second >= 0) titles[second] = metric ? QStringLiteral("Yellow(L/100KM)") : QStringLiteral("YELLOW(MPG)");
  QString out;
  // Quotes each field as needed through CsvField and ends the line with CR LF, the title line
  // included.
  const auto line = [&out](const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields) quoted << CsvField(field);
    out += quoted.join(u',') + QStringLiteral("\r\n");
  };
  line(titles);
  for (int r = 1; r < grid.RowCount(); ++r) line(grid.Row(r));
  return out;
}

// Returns the number of rows that belong to a car number, including cars absent from the session,
// whose figures go to the list alone. An empty text or a blank first line gives 0.
int ImportFuelEconomyCsv(Session& session, const QString& text, IniFile& list) {
  // The two-character line end comes first in the pattern, or CR LF would split into an extra
  // empty line.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (lines.isEmpty() || lines.first().trimmed().isEmpty()) return 0;
  // Upper case throughout makes the title match independent of case; taking the line out leaves
  // only data rows for the loop.
  const QStringList header = CsvFields(lines.takeFirst().toUpper().trimmed());
  // Names are tried in the order given, so an earlier name wins even if a later one stands further
  // left in the header.
  const auto column = [&header](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const qsizetype at = header.indexOf(QString::fromLatin1(name));
      if (at >= 0) return static_cast<int>(at);
    }
    return -1;
  };
  const int carCol = column({"CAR", "NR"});
  const int driverCol = column({"DRIVER"});
  const int classCol = column({"CLS", "CLASS", "CLASSNAME"});
  const int capacityCol = column({"CAPACITY", "FUELCAPACITY"});
  bool litres = false;  // the unit flag: L/100Km once an economy title says so
  // Number and index live outside the loop on purpose: a row with an empty car cell belongs to the
  // car named last. Rows before the first car number are skipped.
  QString number;
  int32_t index = -1;
  int read = 0;
  for (const QString& raw : lines) {
    if (raw.isEmpty()) continue;
    const QStringList fields = CsvFields(raw);
    // A missing column and a row that is too short both read as an empty text, so callers need no
    // checks of their own.
    const auto cell = [&fields](int col) {
      return col >= 0 && col < fields.size() ? fields[col].trimmed() : QString();
    };
    if (!cell(carCol).isEmpty()) {
      number = cell(carCol);
      index = GetCompetitorIndex(session, number, -1, true);
    }
    if (number.isEmpty()) continue;
    ++read;
    // Looks for an mpg title, then an L/100Km title, then one without a unit. The last kind uses
    // the flag as it stands, so a metric green title also decides an unmarked yellow column.
    // Returns -1 for a missing or unreadable value.
    const auto economy = [&](const char* mpg, const char* l100, const char* plain, const char* bare) {
      int col = column({mpg});
      if (col >= 0) litres = false;
      if (col < 0 && (col = column({l100})) >= 0) litres = true;
      if (col < 0) col = column({plain, bare});
      double value = 0;
      if (col < 0 || !ReadEditNumber(cell(col), value)) return -1.0;
      // Zero is handed back unflipped to avoid a division by zero; the tests for above 0 further
      // down then ignore it.
      return litres && value > 0 ? EconomyFlip(value) : value;
    };
    const double green = economy("GREEN(MPG)", "GREEN(L/100KM)", "GREENECONOMY", "GREEN");
    const double yellow = economy("YELLOW(MPG)", "YELLOW(L/100KM)", "YELLOWECONOMY", "YELLOW");
    // Capacity has no unit in its title and follows the flag the economies have just set, so it
    // must be read after them.
    double capacity = -1;
    if (capacityCol >= 0 && ReadEditNumber(cell(capacityCol), capacity)) {
      if (litres) capacity = LitresToGallons(capacity);
    } else {
      capacity = -1;
    }
    if (session.LiveCompetitors.InRange(index)) {
      TCompetitorInfo& car = session.LiveCompetitors[index];
      // Driver and class only fill gaps; names the session already has are kept.
      if (car.Driver.isEmpty() && driverCol >= 0) car.Driver = cell(driverCol);
      const QString cls = cell(classCol);
      if (!cls.isEmpty() && car.ClassName.isEmpty()) {
        car.ClassName = cls;
        car.ClassNr = GetClassIndex(session, cls, true);
      }
      // A missing value keeps the car's own: -1 would make its fuel windows meaningless.
      if (green > 0) car.FuelEconomyG = green;
      if (yellow > 0) car.FuelEconomyY = yellow;
      if (capacity > 0) car.FuelCapacity = capacity;
    }
    // Written whether or not the car is in the session, so FillFuelPage finds the figures when the
    // car turns up later. By now they are in mpg and gallons.
    const QString section = QStringLiteral("Car_") + number;
    if (green > 0) list.WriteFloat(section, QStringLiteral("Green"), green);
    if (yellow > 0) list.WriteFloat(section, QStringLiteral("Yellow"), yellow);
    if (capacity > 0) list.WriteFloat(section, QStringLiteral("Capacity"), capacity);
  }
  list.UpdateFile();
  return read;
}

// Sets the stored list file aside as a backup and puts the page's default texts into every row of
// the table. The live cars are not touched here; they change when the table is saved.
void ResetFuelEconomy(CellTable& grid, const FuelPageEdits& e, const QString& dataFolder) {
  const QString file = dataFolder + QStringLiteral("FuelEconomy.ini");
  const QString backup = dataFolder + QStringLiteral("FuelEconomy.bak");
  if (QFile::exists(file)) {
    // QFile::copy does not overwrite, so an older backup has to go first or the copy would fail.
    QFile::remove(backup);
    QFile::copy(file, backup);
    QFile::remove(file);
  }
  const int C = FuelCarColumn(grid);
  if (C < 0) return;
  for (int r = 1; r < grid.RowCount(); ++r) {
    // Texts are copied without conversion because the edits and the table show the same unit.
    grid.SetCell(C + 2, r, e.green);
    grid.SetCell(C + 3, r, e.yellow);
    grid.SetCell(C + 4, r, e.capacity);
  }
}

// The per-class form of ResetFuelEconomy's table step, with no file involved. It does nothing when
// the car or class column is missing.
void CopyClassDefaults(CellTable& grid, const FuelPageEdits& e, const QString& className) {
  const int C = FuelCarColumn(grid);
  int cls = -1;
  for (int c = 0; c < grid.ColCount(); ++c)
    if (grid.Cell(c, 0) == u"CLS") cls = c;
  if (C < 0 || cls < 0) return;
  for (int r = 1; r < grid.RowCount(); ++r) {
    // Blanks around the names are ignored but case is not, and an empty class name matches the
    // rows without a class.
    if (grid.Cell(cls, r).trimmed() != className.trimmed()) continue;
    grid.SetCell(C + 2, r, e.green);
    grid.SetCell(C + 3, r, e.yellow);
    grid.SetCell(C + 4, r, e.capacity);
  }
}
