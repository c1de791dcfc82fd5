/*
 * Converts between Qt dates and day counts from 30 December 1899, reads the clock, and builds,
 * takes apart and formats such values. CombineDateTime puts day and time together, minding the
 * sign before the epoch; Split takes them apart, rounding to whole milliseconds. Decoding,
 * formatting and conversion to Qt share Split, so they agree on the day and time of one value. Now
 * keeps a zone offset per thread; the other functions hold no changing state.
 */
#include "platform/DateTime.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

const QDate& Epoch() {
  static const QDate epoch(1899, 12, 30);
  return epoch;
}

TDateTime FromWallClock(const QDate& date, const QTime& time) {
  const TDateTime days = static_cast<double>(Epoch().daysTo(date));
  return CombineDateTime(days, MSecsOfDayToDateTime(time.msecsSinceStartOfDay()));
}

// Whole days and milliseconds of the day; a rounding carry moves into the day.
void Split(TDateTime value, int64_t& days, int64_t& msecs) {
  // The whole part is cut toward zero and the fraction taken without its sign: -1.25 gives day -1
  // and 21600000 ms, which is 06:00. Between -1 and 0 the day is 0, so -0.25 reads the same as
  // 0.25.
  const int64_t whole = Trunc(value);
  int64_t ms = Round(std::fabs(value - static_cast<double>(whole)) * MSecsPerDay);
  int64_t d = whole;
  // A fraction less than half a millisecond short of a full day rounds to 86400000, which is no
  // valid time of day: 1.9999999999 becomes day 2 at 0 ms.
  if (ms >= MSecsPerDay) {
    ms -= MSecsPerDay;
    d += value < 0 ? -1 : 1;
  }
  days = d;
  msecs = ms;
}

QDateTime ToWallClock(TDateTime value, Qt::TimeSpec spec) {
  int64_t days = 0, msecs = 0;
  Split(value, days, msecs);
  return QDateTime(Epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)), spec);
}

}  // namespace

TDateTime QDateTimeToDateTime(const QDateTime& value) {
  const QDateTime local = value.toLocalTime();
  return FromWallClock(local.date(), local.time());
}

QDateTime DateTimeToQDateTime(TDateTime value) { return ToWallClock(value, Qt::LocalTime); }

TDateTime QDateTimeToDateTimeUtc(const QDateTime& value) {
  const QDateTime utc = value.toUTC();
  return FromWallClock(utc.date(), utc.time());
}

QDateTime DateTimeToQDateTimeUtc(TDateTime value) { return ToWallClock(value, Qt::UTC); }

TDateTime Now() {
  // Local time is the UTC clock plus the zone's offset. Zone changes (summer time) fall on whole
  // minutes, so the offset read at the start of a minute holds for all of it; reading the zone on
  // every call would cost more than a whole feed record.
  constexpr int64_t kMsPerMinute = 60000;
  constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30
  // No real minute equals this start value, so the first call on each thread reads the offset.
  // Being per thread, the pair needs no lock.
  thread_local int64_t cachedMinute = std::numeric_limits<int64_t>::min();
  thread_local int64_t offsetMs = 0;
  const int64_t utcMs = QDateTime::currentMSecsSinceEpoch();
  // Plain division cuts toward zero, so times before 1970 are shifted first to round down: -1 ms
  // belongs to minute -1, not 0.
  const int64_t minute = utcMs >= 0 ? utcMs / kMsPerMinute : (utcMs - kMsPerMinute + 1) / kMsPerMinute;
  if (minute != cachedMinute) {
    offsetMs = int64_t{QDateTime::fromMSecsSinceEpoch(minute * kMsPerMinute).offsetFromUtc()} * 1000;
    cachedMinute = minute;
  }
  const int64_t localMs = utcMs + offsetMs;
  int64_t day = localMs / MSecsPerDay;
  int64_t msOfDay = localMs % MSecsPerDay;
  // The remainder takes the sign of localMs. For -1 ms it is -1 on day 0, which becomes 86399999
  // on day -1.
  if (msOfDay < 0) {
    msOfDay += MSecsPerDay;
    --day;
  }
  return CombineDateTime(static_cast<double>(day + kUnixEpochDay), MSecsOfDayToDateTime(msOfDay));
}

TDateTime NowUtc() { return QDateTimeToDateTimeUtc(QDateTime::currentDateTimeUtc()); }

TDateTime Today() { return static_cast<double>(Epoch().daysTo(QDate::currentDate())); }

int64_t DateTimeToMSecsOfDay(TDateTime value) {
  int64_t days = 0, msecs = 0;
  Split(value, days, msecs);
  return msecs;
}

TDateTime MSecsOfDayToDateTime(int64_t msecs) { return static_cast<double>(msecs) / static_cast<double>(MSecsPerDay); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // QDate accepts years outside this range, so they are refused here; isValid then catches days
  // such as 30 February. On failure out keeps its old value.
  if (year < 1 || year > 9999) return false;
  const QDate date(year, month, day);
  if (!date.isValid()) return false;
  out = static_cast<double>(Epoch().daysTo(date));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // The LL suffix makes the whole sum 64-bit. 13:45:30.123 gives 49530123 ms, and the largest time
  // accepted gives 86399999, so the fraction stays below one day.
  out = MSecsOfDayToDateTime(((hour * 60LL + minute) * 60 + second) * 1000 + msec);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return result;
}

// Before the epoch the time is subtracted, because the fraction counts forward whatever the sign:
// day -1 at 06:00 is -1.25. Adding would give -0.75, which Split reads as day 0 at 18:00.
TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
  int64_t days = 0, msecs = 0;
  // Going through Split lets a time that rounds up to midnight move the date as well, in step with
  // DecodeTime.
  Split(value, days, msecs);
  const QDate date = Epoch().addDays(days);
  year = static_cast<uint16_t>(date.year());
  month = static_cast<uint16_t>(date.month());
  day = static_cast<uint16_t>(date.day());
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec) {
  const int64_t ms = DateTimeToMSecsOfDay(value);
  hour = static_cast<uint16_t>(ms / 3600000);
  minute = static_cast<uint16_t>(ms / 60000 % 60);
  second = static_cast<uint16_t>(ms / 1000 % 60);
  msec = static_cast<uint16_t>(ms % 1000);
}

namespace {

void AppendNumber(QString& out, int value, int width) {
  QString digits = QString::number(value);  // plain digits: QString::number does not localise
  // The width is a minimum: longer numbers are not cut.
  if (digits.size() < width) out.append(QString(width - digits.size(), u'0'));
  out.append(digits);
}

}  // namespace

QString FormatDateTime(QStringView pattern, TDateTime value) {
  int64_t days = 0, msecs = 0;
  Split(value, days, msecs);
  const QDate date = Epoch().addDays(days);
  const int hour = static_cast<int>(msecs / 3600000);
  const int minute = static_cast<int>(msecs / 60000 % 60);
  const int second = static_cast<int>(msecs / 1000 % 60);
  const int msec = static_cast<int>(msecs % 1000);
  // The C locale keeps month and day names English on any system.
  const QLocale& names = QLocale::c();

  QString out;
  bool afterHour = false;
  qsizetype i = 0;
  const qsizetype n = pattern.size();
  while (i < n) {
    const QChar c = pattern[i];
    if (c == u'"' || c == u'\'') {
      // Quoted text is copied without its quotes. A quote that is never closed runs to the end of
      // the pattern, and there is no escape for a quote inside its own kind.
      const qsizetype close = pattern.indexOf(c, i + 1);
      const qsizetype end = close < 0 ? n : close;
      out.append(pattern.mid(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const char16_t letter = c.toLower().unicode();
    if (letter != u'y' && letter != u'm' && letter != u'd' && letter != u'h' && letter != u'n' && letter != u's' &&
        letter != u'z') {
      // Plain characters and quoted text leave afterHour alone, so in "hh:mm" the colon does not
      // stop mm from being the minute.
      out.append(c);
      ++i;
      continue;
    }
    // A run of the same letter in either case forms one token, and its length picks the form.
    qsizetype count = 1;
    while (i + count < n && pattern[i + count].toLower() == QChar(letter)) ++count;
    i += count;
    switch (letter) {
      case u'y':
        if (count <= 2)
          AppendNumber(out, date.year() % 100, 2);
        else
          AppendNumber(out, date.year(), 4);
        break;
      case u'm':
        // Only one or two letters can mean the minute; mmm right after an hour is still the month
        // name.
        if (afterHour && count <= 2)
          AppendNumber(out, minute, static_cast<int>(count));
        else if (count <= 2)
          AppendNumber(out, date.month(), static_cast<int>(count));
        else
          out.append(names.monthName(date.month(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
        break;
      case u'd':
        if (count <= 2)
          AppendNumber(out, date.day(), static_cast<int>(count));
        else
          out.append(names.dayName(date.dayOfWeek(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
        break;
      case u'h': AppendNumber(out, hour, count >= 2 ? 2 : 1); break;
      case u'n': AppendNumber(out, minute, count >= 2 ? 2 : 1); break;
      case u's': AppendNumber(out, second, count >= 2 ? 2 : 1); break;
      // Two letters count as one here: 7 ms prints as "7" for z and zz, and as "007" for zzz.
      case u'z': AppendNumber(out, msec, count >= 3 ? 3 : 1); break;
      default: break;
    }
    // Any other token clears the flag, so in "hh:nn:mm" the mm is the month.
    afterHour = letter == u'h';
  }
  return out;
}
