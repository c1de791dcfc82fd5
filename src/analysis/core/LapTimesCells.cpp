/*
 * Turns the text of a lap times grid into what the user sees: the look of a cell, its hover text
 * and the size of the floating window. The look and the hover text find a car through the car
 * number held in a header row of the same column, so the paint settings must carry the HeaderRow
 * and FirstLapRow the grid was filled with. The marker letters in a lap cell choose its colours
 * and are then stripped from the painted text. The grid is only read, so its own text keeps the
 * letters.
 */
#include "analysis/core/LapTimesCells.h"

#include <algorithm>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"

namespace {

// The ranking rows hold numbers such as "12 (0.99)", so only the part before the bracket is looked
// up. Empty text or an index outside the displayed cars gives null, which callers must test.
const TCompetitorInfo* CarOf(const Session& session, const QString& text) {
  const QString number = text.section(u'(', 0, 0).trimmed();
  if (number.isEmpty()) return nullptr;
  const int32_t index = GetCompetitorIndex(const_cast<Session&>(session), number, -1, false);
  return index >= 0 && index < session.DisplayCompetitors.Length() ? &session.DisplayCompetitors[index] : nullptr;
}

}  // namespace

CellLook LapTimesCellLook(const Session& session, const CellTable& grid, int col, int row, const LapTimesPaint& paint,
                          CellLook look) {
  look.fontColor = clBlack;
  look.text = grid.Cell(col, row);
  const auto header = [&](TColor brush) {
    look.background = brush;
    look.fontColor = ContrastColor(brush, look.fontColor);
    look.alignment = Qt::AlignCenter;
    return look;
  };
  if (col == 0) return header(CurrentSettings().TitleColor);
  // Only the rows above the laps are header rows: lap rows stay lap cells whatever their number.
  if (paint.ShowAverages && row < paint.FirstLapRow) {
    if (row == 0) return header(CurrentSettings().TitleColor);
    if (row == 1 || row == 2 || row == paint.HeaderRow) return header(clWhite);
    if (row == paint.HeaderRow + 2) return header(clYellow);
    return header(clLime);
  }
  if (grid.Cell(0, row).toUpper().contains(QStringLiteral("CAR"))) return header(CurrentSettings().TitleColor);

  const QString number = grid.Cell(col, paint.HeaderRow).trimmed();
  const TCompetitorInfo* car = CarOf(session, number);
  const int shade = std::max(1, CurrentSettings().RowsToShade);
  // With three rows to shade, rows 1 to 3 stay plain and rows 4 to 6 are shaded. The minimum of 1
  // prevents a division by zero.
  look.background = ((row - 1) / shade) % 2 == 1 ? CurrentSettings().ShadeColor : clWindow;
  if (const std::optional<TColor> team = TeamCarBackground(number)) look.background = *team;
  if (paint.CarColorRows && car && (car->CarColor != CurrentSettings().DefaultCarColor || car->PenColor != 0)) {
    look.background = car->CarColor;
    look.fontColor = car->PenColor;
  }
  QString text = look.text;
  // Later tests overwrite earlier ones, so a yellow lap that is also a pit or red-flag lap ends up
  // red.
  if (text.contains(u'Y')) look.background = clYellow;
  if (text.contains(u'R')) look.background = clRed;
  if (text.contains(u'P')) look.background = clRed;
  if (text.contains(u'A')) look.frame = CurrentSettings().AlternateTireColor;
  const bool tow = text.contains(u'T');
  for (QChar marker : {u'Y', u'R', u'P', u'A', u'T'}) text.remove(marker);
  if (tow) {
    look.fontColor = paint.TowLapColor;
    if (std::abs(ColorLightness(look.background) - ColorLightness(look.fontColor)) < 51)
      look.background = LightenColor(look.background, 25);
  } else {
    look.fontColor = ContrastColor(look.background, look.fontColor);
  }
  look.fontColor = ContrastColor(look.background, look.fontColor);
  look.text = text;
  look.alignment = text.size() < 4 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
  return look;
}

QString LapTimesHint(const Session& session, const CellTable& grid, int col, int row, const LapTimesPaint& paint,
                     bool vsLaps) {
  if (col < 1) return QString();
  QString carText = grid.Cell(col, paint.HeaderRow);
  int32_t n = row - paint.FirstLapRow + 1;
  // Rows 1 and 2 rank averages and rows 3 and 4 fastest times, so the car comes from row 1 or 3,
  // not from the header row. The value -2 stands for the car's fastest lap.
  if (paint.ShowAverages && row <= 2) {
    carText = grid.Cell(col, 1);
    n = 0;
  } else if (paint.ShowAverages && (row == 3 || row == 4)) {
    carText = grid.Cell(col, 3);
    n = -2;
  }
  const TCompetitorInfo* car = CarOf(session, carText);
  if (!car) return QString();
  if (n == -2) n = car->FastLap;
  // Without vsLaps the number is the count of filled cells down to this row: cells in rows 8, 9
  // and 11 give 3 for row 11.
  if (!vsLaps && row >= paint.FirstLapRow) {
    n = 0;
    for (int r = paint.FirstLapRow; r <= row; ++r)
      if (!grid.Cell(col, r).isEmpty()) ++n;
  }
  const QString name = (car->FirstName + u' ' + car->LastName).trimmed();
  if (n >= 1 && n < car->LapTimes.Length()) {
    const QString driver = car->LapTimes[n].Driver.isEmpty() ? name : car->LapTimes[n].Driver;
    return u'#' + car->RegNr + QStringLiteral(" (Lap ") + QString::number(n) + QStringLiteral(") - ") + driver;
  }
  return u'#' + car->RegNr + QStringLiteral(" - ") + name;
}

LapTimesSize LapTimesAutoSize(const CellTable& grid, const std::function<int(const QString&)>& textWidth,
                              int screenWidth, int screenHeight) {
  LapTimesSize size;
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) {
    int widest = 0;
    for (int r = 0; r < grid.RowCount(); ++r) widest = std::max(widest, textWidth(grid.Cell(c, r)));
    size.colWidths.push_back(widest + 5);
    widths += widest + 5;
  }
  int heights = 0;
  for (int r = 0; r < grid.RowCount(); ++r) heights += grid.RowHeight(r);
  size.width = std::min(widths + 50, screenWidth);
  size.height = std::min(heights + 100, screenHeight);
  return size;
}
