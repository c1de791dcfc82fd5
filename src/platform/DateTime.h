#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// A date and time as days since 30 December 1899, the time of day being the fraction (the layout
// of every date-time the program stores). Before that day the whole part counts back and the
// fraction still counts forward: -1.25 is 29 December 1899 06:00.
using TDateTime = double;

constexpr int64_t MSecsPerDay = 86400000;

// The local wall-clock time of a QDateTime, and back (the value is read as local time).
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDateTime DateTimeToQDateTime(TDateTime value);
// The same with the UTC wall clock.
TDateTime QDateTimeToDateTimeUtc(const QDateTime& value);
QDateTime DateTimeToQDateTimeUtc(TDateTime value);

TDateTime Now();     // local date and time
TDateTime NowUtc();  // UTC date and time
TDateTime Today();   // local date, no time of day

// Milliseconds since midnight of the value, rounded (a value a fraction of a millisecond before
// midnight gives 0 of the next day).
int64_t DateTimeToMSecsOfDay(TDateTime value);
// A time of day in milliseconds as a day fraction (may exceed one day; negative gives negative).
TDateTime MSecsOfDayToDateTime(int64_t msecs);

// Raise EConvertError on an invalid date (years 1..9999) or time (24:00:00.000 and over).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Date plus time, following the rule for days before 1899-12-30.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& msec);

// The value as text by a pattern of date-time tokens, whatever the locale: yyyy, yy, m, mm (the
// minute right after an h or hh token, else the month), mmm, mmmm (English month names), d, dd,
// ddd, dddd (English day names), h, hh, n, nn, s, ss, z, zzz; letters of a token in any case; text
// in double or single quotes and every other character stand as written.
// FormatDateTime("yyyy-mm-dd hh:nn:ss", v) == "2024-06-15 13:45:30"; "h:nn:ss.zzz" gives "13:45:30.123".
QString FormatDateTime(QStringView pattern, TDateTime value);
