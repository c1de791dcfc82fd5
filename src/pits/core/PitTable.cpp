/*
 * Fills the pit windows table, one row per listed car with its stops newest first, and gathers
 * each car's chart elements in rows_. UpdatePitStops drives the work: it takes a session snapshot,
 * walks the display order, writes the cells and has EnsureColumns widen the table as stops need
 * it, which redraws the titles. CellStyle later reads the painted texts back, finding the car by
 * the number in the "Nr" column, so titles and cells must be in place before it is asked. Caption
 * reports what the last update lacked.
 */
#include "pits/core/PitTable.h"

#include <cmath>

#include "model/Crossings.h"
#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "pits/core/FuelPlan.h"
#include "pits/core/FuelUnits.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

// Columns come from stops; more than this only from damaged input.
constexpr int kMaxColumns = 400;

// Only the first letter counts, in upper case; an empty flag is not running.
bool FlagRunning(const QString& flag) {
  return flag.startsWith(u'G') || flag.startsWith(u'R') || flag.startsWith(u'Y');
}

}  // namespace

// The grid paints a text two pixels in from each side of its cell.
constexpr int kTextAir = 5;

// Columns 0 to 3 stay fixed while the stops scroll. The eight columns cover the fixed titles, up
// to the newest stop and its pit time.
PitTableEngine::PitTableEngine(::Session& session, CellTable& table) : SessionBound(session), table_(table) {
  table_.SetColCount(8);
  table_.SetRowCount(21);
  table_.SetFixedCols(4);
  table_.SetFixedRows(1);
  table_.SetDefaultColWidth(56);
  table_.SetDefaultRowHeight(16);
}

// Keeps the title row and one blank row, and drops the chart elements with the rows they belonged
// to. Titles and column widths stay.
void PitTableEngine::ResetRows() {
  table_.SetRowCount(2);
  for (int c = 0; c < table_.ColCount(); ++c) table_.SetCell(c, 1, {});
  rows_.clear();
}

// Double height makes room for the driver's name, but only if all rows, the title row included,
// still fit. With a text height of 14 and 21 rows that takes 588 pixels: a grid of 600 gets 28 per
// row, one of 500 gets 16.
int PitTableEngine::RowHeightFor(int gridHeight) const {
  const int h = Height(QStringLiteral("Hg"));
  if (Options.chart.drawDriver && h * table_.RowCount() * 2 <= gridHeight) return 2 * h;
  return h + 2;
}

// Grows the table and never shrinks it. New columns have neither title nor width, so the titles
// are drawn again at once.
void PitTableEngine::EnsureColumns(int count) {
  count = std::min(count, kMaxColumns);
  if (table_.ColCount() >= count) return;
  table_.SetColCount(count);
  DrawPitStopTitles();
}

void PitTableEngine::DrawPitStopTitles() {
  table_.SetDefaultRowHeight(Height(QStringLiteral("X0g")) + 2);
  if (table_.ColCount() < 6) table_.SetColCount(6);
  table_.SetColWidth(0, Width(QStringLiteral("XX")) + 5);
  table_.SetColWidth(1, Width(QStringLiteral("XX")) + 5);
  table_.SetColWidth(2, Width(QStringLiteral("XXXXXXXXXXXXXXXXX")) + 5);
  table_.SetColWidth(3, Width(QStringLiteral("0:00:00.0000")) + 5);
  static const char* const titles[] = {"", "Nr", "Name", "Total", "Fuel", "Next(#Rq)", "Stop N", "Pit Time"};
  for (int c = 0; c < 8 && c < table_.ColCount(); ++c) table_.SetCell(c, 0, QString::fromLatin1(titles[c]));
  // From column 8 on the columns come in pairs, an even one for the stop's lap and an odd one for
  // its lane time. Column 6 holds the newest stop, so column 8 is "Stop -1" and column 10 "Stop
  // -2".
  for (int c = 8; c < table_.ColCount(); ++c) {
    if (c % 2 == 1) {
      table_.SetColWidth(c, Width(QStringLiteral("000.000")) + 5);
      table_.SetCell(c, 0, QStringLiteral("Pit Time"));
    } else {
      table_.SetColWidth(c, Width(QStringLiteral("Stop 00")) + 2);
      table_.SetCell(c, 0, QStringLiteral("Stop -") + QString::number((c - 6) / 2));
    }
  }
  // Titles and texts never show cut: the painting widens a narrower column to its title, the
  // titles' pass to its widest text.
  for (int c = 0; c < table_.ColCount(); ++c)
    for (int r = 0; r < table_.RowCount(); ++r) Widen(c, table_.Cell(c, r), kTextAir);
}

void PitTableEngine::Widen(int col, const QString& text, int margin) {
  if (text.isEmpty()) return;
  const int width = Width(text) + margin;
  if (table_.ColWidth(col) < width) table_.SetColWidth(col, width);
}

// Returns false without touching anything when called again while an update is running. The Clear
// guard resets the flag on every way out, an exception included.
bool PitTableEngine::UpdatePitStops() {
  if (updating_) return false;
  updating_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{updating_};
  rows_.clear();
  lacking_.clear();
  ShowAllSwitchedOn = false;
  const TSessionInfo& session = BoundSession().DisplaySessionInfo;
  const double L = session.TrackLength;
  // Without a track length (an imported session knows none) the cars, their stops and lane times
  // are still listed; only the fuel figures, which count laps of fuel, need it.
  const bool hasLength = L > 0;
  session_ = ChartSessionOf(BoundSession());
  const int32_t P = session.PaceLaps;
  const int32_t scale = TimeScaleOf(session);
  const bool race = session.RunType == u"R";
  // After the flag no stop is still to come.
  const bool finished = session.FlagStatus.startsWith(u'K') || session.FlagStatus.startsWith(u'C');
  if (race && !hasLength) lacking_ << QStringLiteral("track length");
  if (race && !finished && session.TotalLaps <= 0 && !(session.SessionDuration > 0))
    lacking_ << QStringLiteral("race length");
  if (hasLength && session.TotalLaps > 0 && !BoundSession().DisplayCompetitors.IsEmpty()) {
    const TCompetitorInfo& first = BoundSession().DisplayCompetitors[0];
    if (first.FuelCapacity > 0 && first.FuelEconomyG > 0) {
      const double stops = (session.TotalLaps + P) / (first.FuelCapacity / (L / first.FuelEconomyG));
      // The estimate is capped while still a double, because converting a value too large for int
      // is undefined; isfinite keeps out infinity and NaN.
      if (std::isfinite(stops)) EnsureColumns(static_cast<int>(std::min(std::trunc(stops), double(kMaxColumns))));
    }
  }
  // Shows no more decimals than the session's own timing has.
  const int digits = std::min(CurrentSettings().PitStopDigits, session.TimeDigits);
  // Counts the named classes: the class choice further down applies from two classes on, and a
  // class with no entry in Options.classes is shown.
  const int classCount = [this] {
    int count = 0;
    for (int32_t k = 0; k < BoundSession().ClassLeaders.Length(); ++k)
      if (!BoundSession().ClassLeaders[k].ClassName.isEmpty()) ++count;
    return count;
  }();
  const QString teamClass = BoundSession().TeamCarInfo.ClassName;
  int j = 0;
  // The order is read from index 1, so i is also the position, which the Rank test below and the
  // first column rely on.
  for (int32_t i = 1; i < BoundSession().DisplayOrder.Length(); ++i) {
    const int32_t c = BoundSession().DisplayOrder[i].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    if (!Options.showAllCars && !car.Selected && !CurrentSettings().MainOptions.Listed(car.RegNr)) continue;
    if (Options.excludeOtherClasses && !teamClass.isEmpty() && car.ClassName != teamClass) continue;
    if (classCount >= 2) {
      const auto item = Options.classes.constFind(car.ClassName);
      if (item != Options.classes.constEnd() && !item.value()) continue;
    }
    // The row is claimed before the next test, so a car refused there leaves a blanked row and no
    // entry in rows_. Entries of rows_ can therefore lag behind table rows, which is why each
    // carries its own row number.
    ++j;
    if (table_.RowCount() < j + 1) table_.SetRowCount(j + 1);
    if (car.RegNr.startsWith(u'P') || car.Rank != i) {
      for (int col = 0; col < table_.ColCount(); ++col)
        if (!table_.Cell(col, j).isEmpty()) table_.SetCell(col, j, {});
      continue;
    }
    // The car is a reference into the display list, so the figures found here stay in that record
    // and the fuel computation below reads them. A FuelPlan that is set takes the place of the ini
    // file.
    if (car.FuelEconomyG == 0) {
      if (FuelPlan) {
        car = FuelPlan(car);
      } else {
        const std::shared_ptr<IniFile> list = CachedIniFile(DataFilePath(QStringLiteral("FuelEconomy.ini")));
        car = GetFuelEconomy(car, *list, session, CurrentSettings().FuelCapacity);
      }
    }
    PitTableRow row;
    row.row = j;
    table_.SetCell(0, j, QString::number(i));
    table_.SetCell(1, j, car.RegNr);
    table_.SetCell(2, j,
                   !Options.fullName && !car.LastName.trimmed().isEmpty()
                       ? car.LastName
                       : (car.FirstName + u' ' + car.LastName).trimmed());
    const int32_t n = car.PitStopTimes.Length();
    int64_t total = 0;
    for (int32_t s = 0; s < n; ++s) {
      const TSectionTimes& stop = car.PitStopTimes[s];
      if (stop.Lap > car.Laps) continue;
      // A lane time longer than the elapsed time stored with the stop is left out of Total.
      if (stop.SectionTime <= stop.ElapsedTime) total += stop.SectionTime;
      if (Options.chart.drawAllPitStops) row.elements.push_back(PastStint(car, s));
      // Stops are stored oldest first but shown newest first. With three stops, the oldest goes to
      // column 10, the next to 8 and the newest to 6, its lane time beside it in 7.
      const int cs = 4 + 2 * (n - s);
      // Stops beyond the column cap get no cells, though Total and the chart elements above have
      // already taken them in. The loop goes on because later stops have lower columns.
      if (cs > kMaxColumns - 2) continue;
      if (cs > table_.ColCount() - 2) EnsureColumns(cs + 2);
      QString lapText = QString::number(stop.Lap);
      // The stint runs from the previous stop's lap, or from 0 for the first: stops on laps 20 and
      // 45 give "20(20)" and "45(25)".
      if (Options.chart.includeStintLength)
        lapText += u'(' + QString::number(stop.Lap - (s > 0 ? car.PitStopTimes[s - 1].Lap : 0)) + u')';
      // A visit under a red flag is listed with the stops but is none: the Pits column leaves it out.
      if (IsUncountedPitVisit(stop)) lapText += QStringLiteral(" Red");
      table_.SetCell(cs, j, lapText);
      const double seconds = stop.SectionTime / 1000.0 / scale;
      // A stop the car never left (retired in its box, or still in the lane) has no lane time yet.
      const bool exited = stop.ElapsedTime > 0 || stop.SectionTime > 0;
      table_.SetCell(cs + 1, j,
                     !exited                                     ? QString()
                     : CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, digits, seconds)
                                                                 : FixedText(seconds, 7, digits));
    }
    // The oldest stop ends at column 2n + 5; anything to its right is left from an earlier fill of
    // this row and is blanked.
    for (int col = 2 * n + 6; col < table_.ColCount(); ++col)
      if (!table_.Cell(col, j).isEmpty()) table_.SetCell(col, j, {});
    // For a car now in its pit, the newest stop's cells are overwritten with its current lap and
    // the time since it entered. With scale 1, an entry 3600000 after the start and 3625 s elapsed
    // show 25 seconds.
    if (n > 0 && car.Status == u"In Pit" && FlagRunning(session.FlagStatus) &&
        (car.TrackStatus.isEmpty() || FlagRunning(car.TrackStatus)) && car.PitStopTimes[n - 1].StartTOD > 0) {
      const int64_t t = static_cast<int64_t>(car.PitStopTimes[n - 1].StartTOD) - session.StartTime;
      if (session.ElapsedTime - t / 1000.0 / scale > 0) {
        EnsureColumns(8);
        table_.SetCell(6, j, QString::number(car.Laps));
        table_.SetCell(7, j, SecondsToTimeText(true, 0, session.ElapsedTime - static_cast<double>(t / 1000) / scale));
      }
    }
    if (race) {
      const FuelFigures figures = ComputeFuelFigures(car, session_, Options.chart);
      QString fuel;
      if (hasLength && figures.hasLapRecord && car.FuelCapacity > 0 && car.FuelEconomyG > 0) {
        // FuelUsed is taken from the lap the figures counted to; if that lap has no record, the
        // tank is taken as full. Amounts are in gallons until the metric text is made.
        const double used = car.LapTimes.InRange(figures.countedLap) ? car.LapTimes[figures.countedLap].FuelUsed : 0.0;
        const double left = car.FuelCapacity - used;
        fuel = session.Metric ? FixedText(GallonsToLitres(left), 3, 1) + QStringLiteral(" L")
                              : FixedText(left, 3, 1) + QStringLiteral(" g");
      }
      table_.SetCell(4, j, fuel);
      if (figures.nextFromCount) car.GreenFlagStops = figures.nextLap;
      if (hasLength) AppendWindowElements(BoundSession(), car, figures, session_, row.elements);
      QString next;
      // After the flag the column can show laps done and laps since the last stop, as "200 (32)".
      // Before it, it shows the next stop's lap and the stops still required, and stays blank when
      // that lap is not before the final one.
      if (Options.chart.includeStintLength && finished)
        next = QString::number(car.Laps) + QStringLiteral(" (") + QString::number(car.Laps - car.LastPitLap) + u')';
      else if (hasLength && !finished && figures.nextLap < figures.finalLap)
        next = QString::number(figures.nextLap) + QStringLiteral(" (") +
               QString::number(RequiredStops(car.FuelWindowLaps, figures.nextLap)) + u')';
      table_.SetCell(5, j, next);
      const QString totalText = SecondsToTimeText(true, digits, total / 1000.0 / scale);
      table_.SetCell(3, j, totalText);
      // The total grows during a race and may outgrow the width the titles gave its column.
      Widen(3, totalText, 5);
    }
    // The current element goes in last, behind the past stints and the window elements.
    row.elements.push_back(CurrentElement(car));
    rows_.push_back(std::move(row));
  }
  // This pass still lists no car: the changed option takes effect at the next update, and
  // ShowAllSwitchedOn tells the caller that it was switched.
  if (j == 0 && !Options.showAllCars) {
    Options.showAllCars = true;
    ShowAllSwitchedOn = true;
  }
  return true;
}

// With both figures lacking it reads "Pit Windows - no track length, no race length: Fuel and
// Next(#Rq) need it". Only a race adds to the list.
QString PitTableEngine::Caption() const {
  const QString title = QStringLiteral("Pit Windows");
  if (lacking_.isEmpty()) return title;
  return title + QStringLiteral(" - no ") + lacking_.join(QStringLiteral(", no ")) +
         QStringLiteral(": Fuel and Next(#Rq) need it");
}

// Backgrounds are layered as in FormatCell, later ones winning: shading, team, car colour, then
// class colour in the "Nr", "Name" and "P" columns, where "Nr" takes a car's own colour back.
CellLook PitTableEngine::CellStyle(int col, int row, const QFont& font, TColor fontColor, TColor gridColor) const {
  CellLook look;
  look.text = table_.Cell(col, row);
  look.alignment = Qt::AlignCenter;
  look.fontColor = fontColor;
  if (row == 0) {
    const qsizetype star = look.text.indexOf(u'*');
    if (star >= 0) look.text.remove(star, 1);
    look.background = CurrentSettings().TitleColor;
    look.fontColor = ContrastColor(ColorToRGB(look.background), ColorToRGB(fontColor));
    return look;
  }
  // Shades in bands of RowsToShade rows: with 2, rows 1 and 2 are plain and rows 3 and 4 shaded.
  // The test for more than 0 comes first and prevents a division by zero.
  look.background =
      Options.shadeRows && CurrentSettings().RowsToShade > 0 && ((row - 1) / CurrentSettings().RowsToShade) % 2 == 1
          ? CurrentSettings().ShadeColor
          : gridColor;
  int nrCol = table_.ColumnByTitle(QStringLiteral("Nr"));
  if (nrCol < 0) nrCol = 2;
  QString number = table_.Cell(nrCol, row);
  // The first K and the first C are taken out of the shown number, since the team list and the car
  // lookup get the number without them.
  const qsizetype k = number.indexOf(u'K');
  if (k >= 0) number.remove(k, 1);
  const qsizetype cc = number.indexOf(u'C');
  if (cc >= 0) number.remove(cc, 1);
  number = number.trimmed();
  QFont cellFont = font;
  if (const TeamCarPlace place = CurrentSettings().MainOptions.PlaceOf(number); place != TeamCarPlace::None) {
    if (place == TeamCarPlace::First) {
      look.background = CurrentSettings().TeamCarColor;
      // pointSize is -1 for a font sized in pixels, so such a font is not grown.
      if (CurrentSettings().TeamGrowFont != 0 && cellFont.pointSize() > 0)
        cellFont.setPointSize(cellFont.pointSize() + CurrentSettings().TeamGrowFont);
      if (CurrentSettings().TeamBoldFont) cellFont.setBold(true);
      look.font = cellFont;
    } else {
      look.background = CurrentSettings().HighlightColor;
    }
  }
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), number, -1, false);
  const TCompetitorInfo* car =
      BoundSession().LiveCompetitors.InRange(index) ? &BoundSession().LiveCompetitors[index] : nullptr;
  if (car && Options.carColorRows && car->CarColor != CurrentSettings().DefaultCarColor)
    look.background = car->CarColor;
  const QString title = table_.Cell(col, 0);
  if (car && (title == u"Nr" || title == u"Name" || title == u"P")) {
    look.background = LoadClassColors(BoundSession(), car->ClassName);
    if (title == u"Nr" && car->CarColor != CurrentSettings().DefaultCarColor) {
      look.background = car->CarColor;
      look.fontColor = car->PenColor;
    }
  }
  // Chosen after the last background change, so that the text suits the colour really painted, the
  // car's pen colour included.
  look.fontColor = ContrastColor(ColorToRGB(look.background), ColorToRGB(look.fontColor));
  if (title.contains(u'.')) look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  look.rightLine = true;
  return look;
}
