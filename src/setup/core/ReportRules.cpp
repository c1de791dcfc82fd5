/*
 * Turns typed laps and times into the numbers the report pages keep, formats those numbers back,
 * and maps menu captions to list text and back again. Typed decimals go through ParseNumber and
 * stints times end in FitInteger, so text that is no number, or a value too large, comes out as
 * nullopt. The functions keep no state between calls.
 */
#include "setup/core/ReportRules.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "utils/TimeText.h"

namespace {

// The user's locale is tried first and the C locale second, so a decimal comma works where the
// locale has one and a decimal point the locale rejects is still read. Infinity and NaN count as
// unreadable.
std::optional<double> ParseNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = QLocale().toDouble(trimmed, &ok);
  if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> FitInteger(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);  // half to even in the default rounding mode
  // The range is checked on the rounded value before the cast, because casting a double that does
  // not fit an int32_t is undefined.
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(rounded);
}

}  // namespace

std::optional<double> LapsToCompareFromText(const QString& text) {
  if (text.contains(u'%') || text.contains(u'.')) {
    QString number = text;
    number.remove(u'%');
    const auto value = ParseNumber(number);
    if (!value) return std::nullopt;
    // "50%" and "50.0" both give 0.5, while "0.5" is a fraction already and stays as it is.
    return *value > 1 ? *value / 100.0 : *value;
  }
  bool ok = false;
  const int laps = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return static_cast<double>(laps);
}

QString LapsToCompareText(double value) {
  if (value > 1) return QString::number(static_cast<qint64>(std::nearbyint(value)));
  return QString::number(static_cast<qint64>(std::nearbyint(value * 100.0))) + u'%';
}

std::optional<int32_t> StintsTimeFromText(const QString& text, int32_t timeScale) {
  const int32_t scale = timeScale > 0 ? timeScale : 1;
  double seconds = 0.0;
  if (text.contains(u':')) {
    seconds = TimeTextToSeconds(text.trimmed());
  } else {
    const auto value = ParseNumber(text);
    if (!value) return std::nullopt;
    seconds = *value;
  }
  // "1:30" with a timeScale of 10 gives 90 x 1000 x 10 = 900000.
  return FitInteger(seconds * 1000.0 * scale);
}

QString StintsTimeText(int32_t stored, int32_t timeScale) {
  const int32_t scale = timeScale > 0 ? timeScale : 1;
  return SecondsToTimeText(true, 0, stored / 1000.0 / scale);
}

QString LapsToAverageText(int32_t count, double fraction) {
  if (fraction > 0) return QLocale::c().toString(fraction * 100.0, 'f', 2) + u'%';
  return QString::number(count);
}

QString ListCaption(const QString& caption, ReportList list) {
  switch (list) {
    case ReportList::Classes: return caption.isEmpty() ? QStringLiteral("N/A") : caption;
    case ReportList::Ratings: return caption.isEmpty() ? QStringLiteral("Not Rated") : caption;
    case ReportList::TrimmedRatings: {
      const QString trimmed = caption.trimmed();
      return trimmed.isEmpty() ? QStringLiteral("Not Rated") : trimmed;
    }
    case ReportList::Plain: break;
  }
  return caption;
}

QString CaptionOfListItem(const QString& text, ReportList list) {
  if ((list == ReportList::Ratings || list == ReportList::TrimmedRatings) && text == u"Not Rated") return {};
  return text;
}

// Works on copies because remove() edits the string in place. "&Laps" and "laps" are the same
// caption.
bool SameCaption(const QString& a, const QString& b) {
  QString left = a, right = b;
  return left.remove(u'&').compare(right.remove(u'&'), Qt::CaseInsensitive) == 0;
}
