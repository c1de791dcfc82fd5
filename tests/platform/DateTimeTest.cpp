/*
 * Pins down a date type that holds days as a floating-point number: the whole part counts days
 * from 30 December 1899 and the fraction is the time of day. Encoding is checked against known
 * numbers, and decoding, Qt conversion and formatting against encoded values. Several cases sit
 * just below midnight, where rounding the time must also move the date. The tests share no state,
 * but the one for the current time reads the machine's clock.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/DateTime.h"
#include "platform/Errors.h"

TEST(DateTime, EncodeAndDecode) {
  // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  // Values outside the calendar or the clock throw instead of rolling over: 2023 has no 29
  // February, and hour 24 is not taken as the next day.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);

  const TDateTime value = EncodeDate(2024, 6, 15) + EncodeTime(13, 45, 30, 123);
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}), (std::array<int, 7>{2024, 6, 15, 13, 45, 30, 123}));
}

TEST(DateTime, DaysBeforeTheEpochCountTheTimeForward) {
  // Before day 0 the fraction still counts forward from midnight, so 06:00 on day -1 is -1.25. A
  // plain sum would give -0.75, which is why the two parts are joined by CombineDateTime.
  const TDateTime value = CombineDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
  EXPECT_EQ(value, -1.25);
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  EXPECT_EQ((std::array<int, 4>{y, mo, d, h}), (std::array<int, 4>{1899, 12, 29, 6}));
}

TEST(DateTime, MillisecondsOfDay) {
  // The large day number leaves fewer bits for the fraction, so the milliseconds must be rounded
  // to the nearest, not cut off.
  EXPECT_EQ(DateTimeToMSecsOfDay(45000 + MSecsOfDayToDateTime(83456)), 83456);
  EXPECT_EQ(DateTimeToMSecsOfDay(45000 + MSecsOfDayToDateTime(MSecsPerDay - 1)), MSecsPerDay - 1);
  // Less than half a millisecond before midnight is midnight of the next day.
  EXPECT_EQ(DateTimeToMSecsOfDay(45000.9999999999), 0);
  uint16_t y, mo, d;
  // The date has to round together with the time; otherwise the value would read as midnight at
  // the start of day 45000, a day early.
  DecodeDate(45000.9999999999, y, mo, d);
  EXPECT_EQ(EncodeDate(y, mo, d), 45001);
}

TEST(DateTime, QDateTimeRoundTrip) {
  const QDateTime local(QDate(2023, 7, 1), QTime(8, 30, 15, 250), Qt::LocalTime);
  const TDateTime value = QDateTimeToDateTime(local);
  EXPECT_EQ(value, EncodeDate(2023, 7, 1) + EncodeTime(8, 30, 15, 250));
  EXPECT_EQ(DateTimeToQDateTime(value), local);

  const QDateTime utc(QDate(2023, 7, 1), QTime(8, 30, 15, 250), Qt::UTC);
  // The UTC pair takes the clock fields as they stand, so 08:30:15.250 UTC gives the same number
  // as that local time did.
  EXPECT_EQ(QDateTimeToDateTimeUtc(utc), value);
  EXPECT_EQ(DateTimeToQDateTimeUtc(value), utc);
  // The same instant seen from UTC reads as local wall-clock time.
  EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(utc)), utc.toLocalTime());
}

TEST(DateTime, NowIsToday) {
  const TDateTime now = Now();
  const TDateTime today = Today();
  EXPECT_GE(now, today);
  EXPECT_LT(now, today + 1.0001);  // tolerant of midnight passing between the calls
  // The unit is days, so 1.0 / 86400 allows one second between the two clock readings.
  EXPECT_NEAR(NowUtc(), QDateTimeToDateTimeUtc(QDateTime::currentDateTimeUtc()), 1.0 / 86400);
  // The cached zone offset gives the local wall clock Qt gives.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Now(), QDateTimeToDateTime(QDateTime::currentDateTime()), 1.0 / 86400);
}

TEST(DateTime, FormatDateTime) {
  const TDateTime value = EncodeDate(2024, 6, 5) + EncodeTime(9, 4, 3, 7);
  struct Case {
    const char16_t* pattern;
    const char* want;
  };
  const Case cases[] = {
      {u"yyyy-mm-dd hh:nn:ss", "2024-06-05 09:04:03"},
      {u"yyyy_mm_dd_hh-nn-ss", "2024_06_05_09-04-03"},
      {u"h:nn:ss.zzz", "9:04:03.007"},
      {u"hh:mm", "09:04"},  // m right after h is the minute
      {u"d/m/yy", "5/6/24"},
      {u"dd mmm yyyy", "05 Jun 2024"},
      {u"dddd", "Wednesday"},
      {u"HH:NN \"at\" 'h'", "09:04 at h"},
      {u"z", "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, value), c.want) << c.want;
  // The time rounds up to midnight, and the printed date must move on to the 6th with it.
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EncodeDate(2024, 6, 5) + 0.9999999999),
            "2024-06-06 00:00:00.000");
}
