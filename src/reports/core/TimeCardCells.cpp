/*
 * Turns one value of a time card's table into its text, colours and alignment. TimeCardCellLook
 * lays backgrounds on in rising priority: row shade, team colour, car colour, fastest lap, then
 * what the value itself asks for, a later one replacing an earlier one. The stored type of the
 * value, not the field's declared type, picks the branch for text, whole numbers or floats.
 * Settings and session are read afresh on each call, and nothing is kept between calls.
 */
#include "reports/core/TimeCardCells.h"

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"

namespace {

constexpr TColor kDarkRed = 0x00008B;

bool IsClassColumn(const QString& field) {
  for (const char* name : {"Class", "P", "Driver", "Car", "PIC"})
    if (field == QLatin1String(name)) return true;
  return false;
}

// Text that is no number, null and other types give 0, which the callers treat as an empty float
// cell.
double AsDouble(const SqliteValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<int64_t>(&value)) return double(*l);
  if (const auto* s = std::get_if<QString>(&value)) return s->toDouble();
  return 0;
}

bool IsTimeField(const QString& field, bool showAsSpeed) {
  if (field == u"ElapsedTime" || field == u"TOD") return true;
  // With ShowMinutes on, the lap time and section fields count as times too; names that begin with
  // T or SP, or contain Fuel, keep plain numbers.
  return CurrentSettings().MainOptions.ShowMinutes && !showAsSpeed && field != u"Speed" && !field.startsWith(u'T') &&
         !field.toUpper().startsWith(QStringLiteral("SP")) && !field.contains(QStringLiteral("Fuel"));
}

}  // namespace

QString TimeCardNumberText(const Session& session, const QString& field, const SqliteValue& value) {
  if (value.IsNull()) return QString();
  // Whole numbers leave before the zero test below, so an integer 0 shows as "0" while a float 0
  // shows nothing.
  if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value))
    return QString::number(int64_t(AsDouble(value)));
  const double number = AsDouble(value);
  if (number == 0) return QString();
  const int digits = std::max(0, session.LiveSessionInfo.TimeDigits);
  if (IsTimeField(field, false)) return SecondsToTimeText(true, digits, number);
  if (field == u"Pressure") return QString::number(number, 'f', 2);
  if (field == u"WindSpeed") return QString::number(number, 'f', 0);
  return QString::number(number, 'f', digits);
}

CellLook TimeCardCellLook(const Session& session, const QString& field, const SqliteValue& value,
                          const TimeCardCellContext& row, CellLook look) {
  look.background = row.rowNumber % 2 == 1 ? clWindow : CurrentSettings().ShadeColor;
  look.fontColor = clBlack;
  const QString car = row.car.trimmed();
  // The false asks for a lookup only, so showing an unknown car number adds no competitor; the
  // index is then out of range and the car-dependent colours are skipped.
  const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(const_cast<Session&>(session), car, -1, false);
  const TCompetitorInfo* competitor =
      index >= 0 && index < session.LiveCompetitors.Length() ? &session.LiveCompetitors[index] : nullptr;
  if (row.cardCars >= 2)
    if (const std::optional<TColor> team = TeamCarBackground(car)) look.background = *team;
  // Default car colour with a black pen counts as no colour of its own, and the row keeps its
  // shade.
  if (row.carColorRow && competitor &&
      !(competitor->CarColor == CurrentSettings().DefaultCarColor && competitor->PenColor == clBlack)) {
    look.background = competitor->CarColor;
    look.fontColor = competitor->PenColor;
  }
  // A row without a lap carries -1 and is kept out here, whatever FastLap holds.
  if (competitor && row.lap >= 0 && row.lap == competitor->FastLap) look.background = clLime;

  // Null takes the text branch and ends as a centred blank.
  if (const auto* text = std::get_if<QString>(&value); text || value.IsNull()) {
    const QString s = text ? *text : QString();
    if (s.size() == 1) {
      switch (s.front().unicode()) {
        case 'G': look.background = clLime; break;
        case 'K':
          look.background = clBlack;
          look.fontColor = clWhite;
          break;
        case 'P': look.fontColor = kDarkRed; break;
        case 'R':
          look.background = clRed;
          look.fontColor = clWhite;
          break;
        case 'Y': look.background = clYellow; break;
        default: break;
      }
    }
    // Comes after the letter colours, so in a class column the class background wins over a
    // one-letter value's.
    if (competitor && IsClassColumn(field))
      look.background = LoadClassColors(const_cast<Session&>(session), competitor->ClassName);
    look.text = s.isEmpty() ? QStringLiteral(" ") : s;
    look.alignment = Qt::AlignCenter;
  } else if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value)) {
    if (competitor && field == u"PIC")
      look.background = LoadClassColors(const_cast<Session&>(session), competitor->ClassName);
    look.text = TimeCardNumberText(session, field, value);
    look.alignment = Qt::AlignCenter;
  } else {
    const double number = AsDouble(value);
    if (number == 0) {
      look.text.clear();
    } else if (IsTimeField(field, row.showAsSpeed)) {
      look.text = SecondsToTimeText(true, std::max(0, session.LiveSessionInfo.TimeDigits), number);
    } else {
      look.text = TimeCardNumberText(session, field, value);
    }
    look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  }
  // Has to stay last: the font colour is checked against the background that finally won.
  look.fontColor = ContrastColor(look.background, look.fontColor);
  return look;
}
