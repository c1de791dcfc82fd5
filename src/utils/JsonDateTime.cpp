#include "utils/JsonDateTime.h"

#include <cmath>
#include <cstdlib>

#include "utils/JsonValue.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int64_t kUnixToDelphiDays = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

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
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime)
    throw EJsonError(QStringLiteral("Incorrect date/time value"));
  // The date part counts towards zero and the time of day is the fraction's magnitude, so a
  // value before 1899-12-30 reads as that day plus a time, like the day-count convention has it.
  auto totalMs = static_cast<int64_t>(std::nearbyint(value * kMSecsPerDay));
  int64_t days = totalMs / kMSecsPerDay;
  int64_t timeMs = std::llabs(totalMs) % kMSecsPerDay;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days - kUnixToDelphiDays, year, month, day);
  if (year > 9999) {  // the last millisecond rounded up into year 10000
    CivilFromDays(days - 1 - kUnixToDelphiDays, year, month, day);
    timeMs = kMSecsPerDay - 1;
  }

  QString text;
  text.reserve(29);
  AppendPadded(text, year, 4);
  text += QLatin1Char('-');
  AppendPadded(text, month, 2);
  text += QLatin1Char('-');
  AppendPadded(text, day, 2);
  text += QLatin1Char('T');
  AppendPadded(text, timeMs / 3600000, 2);
  text += QLatin1Char(':');
  AppendPadded(text, timeMs / 60000 % 60, 2);
  text += QLatin1Char(':');
  AppendPadded(text, timeMs / 1000 % 60, 2);
  if (timeMs % 1000 != 0) {
    text += QLatin1Char('.');
    AppendPadded(text, timeMs % 1000, 3);
  }
  const int64_t magnitude = std::llabs(static_cast<int64_t>(offset));
  text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
  AppendPadded(text, magnitude / 60 % 24, 2);
  text += QLatin1Char(':');
  AppendPadded(text, magnitude % 60, 2);
  return text;
}

bool TryReadJsonDateTime(const QString& text, double& value, int32_t& offset) {
  if (text.size() < 20) return false;
  const QChar separator = text[10];
  if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[13] != QLatin1Char(':') ||
      text[16] != QLatin1Char(':') ||
      (separator != QLatin1Char('T') && separator != QLatin1Char('t') && separator != QLatin1Char(' ')))
    return false;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;

  int at = 19;
  int msecs = 0;
  if (text[at] == QLatin1Char('.')) {
    ++at;
    if (at >= text.size() || !IsDigit(text[at])) return false;
    // The fraction's first three digits are the milliseconds; finer digits are ignored.
    for (int weight = 100; at < text.size() && IsDigit(text[at]); ++at, weight /= 10)
      msecs += (text[at].unicode() - '0') * weight;
  }

  const int rest = static_cast<int>(text.size()) - at;
  if (rest == 1 && (text[at] == QLatin1Char('Z') || text[at] == QLatin1Char('z'))) {
    offset = 0;
  } else if (rest == 6 && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')) &&
             text[at + 3] == QLatin1Char(':')) {
    const int zoneHours = Digits(text, at + 1, 2), zoneMinutes = Digits(text, at + 4, 2);
    if (zoneHours < 0 || zoneHours > 23 || zoneMinutes < 0 || zoneMinutes > 59) return false;
    offset = (text[at] == QLatin1Char('-') ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
  } else {
    return false;
  }

  const int64_t days = DaysFromCivil(year, month, day) + kUnixToDelphiDays;
  const double time =
      static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msecs) / kMSecsPerDay;
  value = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}
