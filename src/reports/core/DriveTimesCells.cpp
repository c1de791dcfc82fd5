/*
 * Turns one value of a drive times row into what the reader sees: a text, or a whole look with
 * colours and alignment. DriveTimesCellLook paints in layers, where a later layer replaces an
 * earlier one, and takes its text from DriveTimesCellText. Nothing is kept between calls: the
 * row's facts arrive in DriveTimesCellContext, the rest comes from the session and the current
 * settings.
 */
#include "reports/core/DriveTimesCells.h"

#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"

namespace {

constexpr TColor kNavy = 0x800000;

// Text and null give nullopt, so a caller's limit tests are skipped for them.
std::optional<double> Number(const SqliteValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return double(*i);
  if (const auto* l = std::get_if<int64_t>(&value)) return double(*l);
  return std::nullopt;
}

}  // namespace

QString DriveTimesCsvText(const QString& field, const SqliteValue& value, const QString& text) {
  if (!field.contains(QStringLiteral("Stint_")) || value.IsNull() || std::holds_alternative<QString>(value))
    return text;
  // Only negatives are blanked: a 0 keeps its text here, though DriveTimesCellText blanks a
  // floating 0.
  const std::optional<double> v = Number(value);
  return v && *v < 0 ? QString() : text;
}

QString DriveTimesCellText(const Session& session, const QString& field, const SqliteValue& value,
                           const DriveTimesCellContext& row) {
  if (const auto* s = std::get_if<QString>(&value)) return *s;
  if (value.IsNull()) return QString();
  // Integers leave before the zero test below, so an integer 0 shows as "0".
  if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value))
    return QString::number(int64_t(*Number(value)));
  const double v = *Number(value);
  const bool stint = field.contains(QStringLiteral("Stint_"));
  if (v == 0 || (stint && v < 0)) return QString();
  const int digits = std::max(0, session.DisplaySessionInfo.TimeDigits);
  // Rounded to whole seconds first: 5400.4 becomes 5400 and shows 1.5000. This comes before the
  // stint branch, so showHours wins over timesInTod.
  if (row.showHours) return QString::number(std::nearbyint(v) / 3600.0, 'f', 4);
  if (stint) {
    double t = v;
    if (row.timesInTod) {
      t += row.startOfDay;
      // Past midnight the clock starts again: a start at 82800 plus 7200 is 90000, shown as 3600,
      // one in the morning.
      if (t > 86400) t -= 86400;
    }
    return SecondsToTimeText(true, digits, t);
  }
  // Without milliseconds the total is cut, not rounded: 59.9 counts as 59.
  if (field == u"TotalTime")
    return row.totalWithMs ? SecondsToTimeText(true, digits, v) : SecondsToTimeText(true, 0, std::trunc(v));
  if (CurrentSettings().MainOptions.ShowMinutes) {
    if (field.contains(QStringLiteral("Time")) || field == u"LastStint")
      return SecondsToTimeText(true, 0, std::nearbyint(v));
    return SecondsToTimeText(true, digits, v);
  }
  return QString::number(v, 'f', digits);
}

CellLook DriveTimesCellLook(const Session& session, const QString& field, const SqliteValue& value,
                            const DriveTimesCellContext& row, CellLook look) {
  look.background = row.rowNumber % 2 == 1 ? clWindow : CurrentSettings().ShadeColor;
  look.fontColor = clBlack;
  const QString car = row.car.trimmed();
  // The lookup takes a non-const Session, hence the cast; called this way it only finds and adds
  // no car. A blank car gives -1, a null competitor and no car, team or class colours.
  const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(const_cast<Session&>(session), car, -1, false);
  const TCompetitorInfo* competitor =
      index >= 0 && index < session.LiveCompetitors.Length() ? &session.LiveCompetitors[index] : nullptr;
  if (const std::optional<TColor> team = competitor ? TeamCarBackground(car) : std::nullopt) look.background = *team;
  // A car still in the default colour with a black pen keeps its team or row shading.
  if (competitor && row.carColorRows &&
      !(competitor->CarColor == CurrentSettings().DefaultCarColor && competitor->PenColor == clBlack)) {
    look.background = competitor->CarColor;
    look.fontColor = competitor->PenColor;
  }
  if (competitor && (field == u"Class" || field == u"Car" || field == u"Driver"))
    look.background = LoadClassColors(const_cast<Session&>(session), competitor->ClassName);
  const std::optional<double> v = Number(value);
  const auto set = [&](TColor background, TColor font) {
    look.background = background;
    look.fontColor = font;
  };
  if (field == u"LastStint" && v) {
    if (*v > row.elapsed)
      set(clRed, clWhite);
    else
      set(clLime, clBlack);
  } else if (field == u"TimeToMin" && v) {
    // With timeToGo 7200, a value of 7300 turns red, 6000 yellow (above 5400), and 5000 keeps the
    // row's colour.
    if (*v < 0)
      look.background = clLime;
    else if (*v > row.timeToGo)
      set(clRed, clWhite);
    else if (*v > row.timeToGo - 1800)
      look.background = clYellow;
  } else if ((field.contains(QStringLiteral("TimeInWindow")) || field.contains(QStringLiteral("TimeToMax"))) && v) {
    // The steps are 15 and 30 minutes: 600 is fuchsia, 1200 yellow, 1800 already lime.
    if (*v < 0)
      set(clRed, clWhite);
    else if (*v < 900)
      look.background = clFuchsia;
    else if (*v < 1800)
      look.background = clYellow;
    else
      look.background = clLime;
  }
  // Comes after the warnings, so it darkens whichever background was chosen.
  if (field.contains(QStringLiteral("Stint_")) && row.dataColumn % 2 == 1)
    look.background = DarkenColor(look.background, 25);
  if (field == u"TotalTime" || field == u"Status") {
    // A running row is lime whatever the car's own status says.
    if (row.status == u"RUNNING") {
      look.background = clLime;
    } else if (competitor && competitor->Status != u"Active") {
      if (competitor->Status.toUpper() == u"IN PIT")
        set(clBlack, clWhite);
      else
        set(kNavy, clWhite);
    }
  }
  // Must follow the last background change, as the font is checked against the final background.
  look.fontColor = ContrastColor(look.background, look.fontColor);
  look.text = DriveTimesCellText(session, field, value, row);
  look.alignment = std::holds_alternative<double>(value) ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter;
  if (look.text.isEmpty() && !std::holds_alternative<double>(value)) look.text = QStringLiteral(" ");
  return look;
}

QString DriveTimeCaptionValue(int64_t value, int32_t scale) {
  if (value < 1) return QString();
  // The 64-bit product keeps large scales from overflowing. At scale 10 an hour is 36000000, so
  // 90000000 is no whole number of hours and becomes 9000 seconds, "2:30:00h".
  const int64_t hour = int64_t(3600000) * std::max(1, scale);
  if (value % hour == 0) return QString::number(value / hour) + u'h';
  return SecondsToTimeText(true, 0, double(value) / 1000.0 / std::max(1, scale)) + u'h';
}
