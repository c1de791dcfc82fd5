/*
 * Converts between day-count date-times with a minute offset and ISO 8601 text. Writing decodes
 * the value and appends padded fields; reading takes the fields from fixed positions, then an
 * optional fraction and the zone. Neither direction shifts the time by the offset, which is
 * carried alongside it.
 */
#include "utils/JsonDateTime.h"

#include <cmath>
#include <cstdlib>

#include "platform/DateTime.h"
#include "utils/JsonValue.h"

namespace {

constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01

// Pads with zeros on the left but does not shorten a value wider than width.
void AppendPadded(QString& text, int64_t value, int width) {
  text += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The number of `count` digits at `at`, or -1.
int Digits(const QString& text, int at, int count) {
  int value = 0;
  for (int i = at; i < at + count; ++i) {
    if (i >= text.size() || !IsDigit(text[i])) return -1;
    value = value * 10 + (text[i].unicode() - '0');
  }
  return value;
}

}  // namespace

QString JsonDateTimeText(double value, int32_t offset) {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  // NaN, infinities and values out of range skip the decoding, so year stays 0 and the check below
  // raises the error.
  if (std::isfinite(value) && value >= kMinDateTime && value < kMaxDateTime) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
  }
  if (year < 1 || year > 9999) throw EJsonError(QStringLiteral("Incorrect date/time value"));

  QString text;
  // 29 is the longest form: 10 for the date, 1 for the T, 8 for the time, 4 for milliseconds and 6
  // for the offset.
  text.reserve(29);
  AppendPadded(text, year, 4);
  text += QLatin1Char('-');
  AppendPadded(text, month, 2);
  text += QLatin1Char('-');
  AppendPadded(text, day, 2);
  text += QLatin1Char('T');
  AppendPadded(text, hour, 2);
  text += QLatin1Char(':');
  AppendPadded(text, minute, 2);
  text += QLatin1Char(':');
  AppendPadded(text, second, 2);
  if (msec != 0) {
    text += QLatin1Char('.');
    AppendPadded(text, msec, 3);
  }
  // Widened first, because the lowest int32_t has no positive counterpart in 32 bits.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(offset));
  text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
  // An offset of -330 has magnitude 330 and gives "-05:30". Hours wrap at 24 to stay within two
  // digits.
  AppendPadded(text, magnitude / 60 % 24, 2);
  text += QLatin1Char(':');
  AppendPadded(text, magnitude % 60, 2);
  return text;
}

bool TryReadJsonDateTime(const QString& text, double& value, int32_t& offset) {
  // Nineteen characters of date and time plus at least a "Z"; this also makes the fixed indexes up
  // to text[19] valid.
  if (text.size() < 20) return false;
  const QChar separator = text[10];
  if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[13] != QLatin1Char(':') ||
      text[16] != QLatin1Char(':') ||
      (separator != QLatin1Char('T') && separator != QLatin1Char('t') && separator != QLatin1Char(' ')))
    return false;
  // A field with a non-digit becomes -1 and is not refused here but passed on to the TryEncode
  // calls below.
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);

  int at = 19;
  // Stays 0 without a fraction; ".25" gives 2 * 100 + 5 * 10 = 250. From the fourth digit on the
  // weight is 0.
  int msecs = 0;
  if (text[at] == QLatin1Char('.')) {
    ++at;
    if (at >= text.size() || !IsDigit(text[at])) return false;
    // The fraction's first three digits are the milliseconds; finer digits are ignored.
    for (int weight = 100; at < text.size() && IsDigit(text[at]); ++at, weight /= 10)
      msecs += (text[at].unicode() - '0') * weight;
  }

  // The zone must fill the rest exactly, so a missing zone or trailing text fails.
  const int rest = static_cast<int>(text.size()) - at;
  if (rest == 1 && (text[at] == QLatin1Char('Z') || text[at] == QLatin1Char('z'))) {
    offset = 0;
  } else if (rest == 6 && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')) &&
             text[at + 3] == QLatin1Char(':')) {
    const int zoneHours = Digits(text, at + 1, 2), zoneMinutes = Digits(text, at + 4, 2);
    if (zoneHours < 0 || zoneHours > 23 || zoneMinutes < 0 || zoneMinutes > 59) return false;
    // "-05:30" gives -(5 * 60 + 30) = -330.
    offset = (text[at] == QLatin1Char('-') ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
  } else {
    return false;
  }

  TDateTime date = 0, time = 0;
  // offset is already set when this fails, so callers may use it only after true; value is written
  // on success alone.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msecs, time)) return false;
  value = CombineDateTime(date, time);
  return true;
}
