/*
 * Turns one value of a flag times row into what its grid cell shows, and gives the columns their
 * reset widths. FlagTimesCellLook brings the parts together: the row's track status picks the
 * background, the font colour follows from that, and FlagTimesCellText writes the text. Whether
 * times of day need their day in front is an input, which FlagTimesSpanDays can work out from the
 * rows' times. The functions keep no state between calls.
 */
#include "views/FlagTimesCells.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <optional>

#include "model/UnsetValues.h"
#include "platform/DateTime.h"
#include "utils/TimeText.h"

std::optional<TColor> FlagTimesStatusColor(const QString& trackStatus) {
  const QString word = trackStatus.toUpper();
  // The words are compared in upper case, the letters as they stand: "green" and "G" give lime,
  // "g" gives no colour.
  if (word == u"GREEN" || trackStatus == u"G") return clLime;
  if (word == u"YELLOW" || trackStatus == u"Y") return clYellow;
  if (word == u"RED" || trackStatus == u"R") return clRed;
  return std::nullopt;
}

bool FlagTimesSpanDays(const std::vector<double>& tods) {
  std::optional<double> first;
  // Only times of day without their date: a dated one shows its date anyway.
  for (const double tod : tods) {
    if (!IsSessionDayTime(tod)) continue;
    if (!first) first = std::floor(tod);
    // The whole part of a value is its day: 0.98 and 1.02 lie minutes apart but floor to 0 and 1,
    // so they span days.
    if (std::floor(tod) != *first) return true;
  }
  return false;
}

QString FlagTimesCellText(const DataGridField& field, const SqliteValue& value, int timeScale, bool spansDays) {
  const double scale = timeScale > 0 ? timeScale : 1;
  if (spansDays && field.IsDateTime() && !value.IsNull()) {
    const double days = ValueAsDouble(value);
    // Days count from 1 in the text: 1.25 has the whole part 1 and the rest 0.25, so it reads "Day
    // 2 " and six in the morning.
    if (IsSessionDayTime(days))
      return QStringLiteral("Day %1 ").arg(static_cast<int>(std::floor(days)) + 1) +
             FormatDateTime(u"hh:nn:ss.zzz", days - std::floor(days));
  }
  const bool timeName = field.name.contains(QStringLiteral("Time"));
  if (field.IsString()) return value.IsNull() ? QStringLiteral(" ") : DataGridDefaultText(field, value);
  if (field.IsInteger()) {
    if (value.IsNull()) return QString();
    // 90500 gives 90.5 seconds at scale 1 and 9.05 at scale 10.
    if (timeName) return SecondsToTimeText(true, 0, ValueAsDouble(value) / 1000.0 / scale);
    return QString::number(static_cast<qint64>(ValueAsDouble(value)));
  }
  if (field.IsFloat()) {
    const double v = ValueAsDouble(value);
    if (value.IsNull() || v == 0) return QString();
    // Float times are seconds already, so neither the division by 1000 nor the time scale applies.
    // Of the other floats, 123456.789 is first cut to 123456.8 and then shown as "123456.800".
    if (timeName || field.name == u"ElapsedTime" || field.name == u"Duration") return SecondsToTimeText(true, 0, v);
    // Seven significant digits shown with three decimals; past seven whole digits the exponent form.
    return std::fabs(v) < 1e7 ? QString::number(QString::number(v, 'g', 7).toDouble(), 'f', 3)
                              : QString::number(v, 'E', 6);
  }
  return DataGridDefaultText(field, value);
}

CellLook FlagTimesCellLook(const DataGridField& field, const SqliteValue& value, const SqliteValue& trackStatus,
                           const CellLook& defaultLook, int timeScale, bool spansDays) {
  CellLook look = defaultLook;
  if (trackStatus.IsNull()) return look;
  const auto* status = std::get_if<QString>(&trackStatus);
  if (const auto color = FlagTimesStatusColor(status ? *status : QString())) look.background = *color;
  // Must follow the background's choice, as the contrast is taken against the final colour.
  look.fontColor = ContrastColor(look.background, clBlack);
  look.alignment = field.IsFloat() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignVCenter;
  look.text = FlagTimesCellText(field, value, timeScale, spansDays);
  return look;
}

int FlagTimesResetWidth(const QString& fieldName, const QFontMetrics& metrics) {
  if (fieldName == u"IDX" || fieldName == u"SessionCode") return 0;
  if (fieldName == u"TOD") return metrics.horizontalAdvance(QStringLiteral("mm/dd/yyy hh:mm:ss AM")) + 10;
  if (fieldName == u"Comment") return metrics.horizontalAdvance(QString(25, u'X')) + 10;
  // Durations run to hours ("1:17:25"), a track status to a word ("CHECKERED"); and no title is cut
  // (its header may be bold: a fifth more).
  QString sample = QStringLiteral("000.0000");
  if (fieldName == u"ElapsedTime" || fieldName.endsWith(QStringLiteral("Time")) || fieldName == u"Duration")
    sample = QStringLiteral("00:00:00.000");
  if (fieldName == u"TrackStatus") sample = QStringLiteral("CHECKERED");
  // With a sample 60 wide and a title 70 wide, the title wins: 70 * 6 / 5 + 16 = 100 against 70.
  return std::max(metrics.horizontalAdvance(sample) + 10, metrics.horizontalAdvance(fieldName) * 6 / 5 + 16);
}
