/*
 * Pins the conversions between seconds or milliseconds and clock texts, in both directions. The
 * tables are written with "." and several run again under ","; ScopedDecimalSeparator has to be in
 * place before the calls that read the separator. Round trips and a comparison of two parsing
 * paths then check that the functions agree with one another and not just with the tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/FormatSettings.h"
#include "utils/TimeText.h"

namespace {

// Expected texts are written with "."; under "," every "." of the expectation becomes ",".
QString WithSeparator(const char* text, QChar separator) {
  QString result = QString::fromUtf8(text);
  result.replace(u'.', separator);
  return result;
}

QString WithSeparator(const char16_t* text, QChar separator) {
  QString result = QString::fromUtf16(text);
  result.replace(u'.', separator);
  return result;
}

const QChar kSeparators[] = {u'.', u','};

}  // namespace

TEST(TimeText, SecondsToTimeTextTable) {
  struct Case {
    bool compact;
    // A negative count acts as zero: 7.4 at -2 gives "7".
    int decimals;
    double seconds;
    const char* want;
  };
  // Exactly one day still shows as "24:00:00"; the day prefix starts beyond it. Whole years of 365
  // days, 31536000 s, are taken off only when the value exceeds one year, so 31536000 shows 365
  // days and 31536001 shows "1".
  const Case cases[] = {
      {true, 3, 83.456, "1:23.456"},
      {false, 3, 83.456, "00:01:23.456"},
      {true, 0, 3725, "1:02:05"},
      {false, 0, 3725, "01:02:05"},
      {true, 0, 65, "1:05"},
      {true, 0, 7, "7"},
      {true, 0, 6.5, "6"},
      {true, 0, 7.5, "8"},
      {true, 2, 1.05, "1.05"},
      {true, 1, 59.96, "1:00.0"},
      {true, 0, 0, "0"},
      {true, 1, 0, "0.0"},
      {false, 1, 0, "00:00:00.0"},
      {true, 3, -1.5, "-1.500"},
      {true, 3, -0.0004, "-0.000"},
      {false, 3, 45296.789, "12:34:56.789"},
      {true, 0, 86400, "24:00:00"},
      {true, 0, 90000, "1d01:00:00"},
      {false, 0, 176400, "2d01:00:00"},
      {true, 0, 31539600, "1:00:00"},
      // Carries, days and years.
      {true, 1, 3599.96, "1:00:00.0"},
      {true, 0, 31536000, "365d00:00:00"},
      {true, 0, 31536001, "1"},
      {true, 3, 31536000.5, "0.500"},
      {true, 0, 2 * 31536000.0 + 61, "1:01"},
      {true, 0, -0.0, "0"},
      {true, 0, 2.5, "2"},
      {true, 3, 0.0015, "0.002"},
      {true, 4, 83.45678, "1:23.4568"},
      {true, 2, 59.999, "1:00.00"},
      {false, 2, 86399.999, "24:00:00.00"},
      {true, 12, 1.5, "1.500000000000"},
      {true, -2, 7.4, "7"},
      {true, 3, 1e12, "289d01:46:40.000"},  // 1e12 s less 31709 whole years
  };
  for (const QChar sep : kSeparators) {
    ScopedDecimalSeparator scoped(sep);
    for (const auto& c : cases)
      EXPECT_EQ(SecondsToTimeText(c.compact, c.decimals, c.seconds), WithSeparator(c.want, sep))
          << c.seconds << " decimals " << c.decimals << " separator " << sep.toLatin1();
  }
}

TEST(TimeText, TimeTextToMSecsTable) {
  struct Case {
    // Blanks are dropped, and a minus counts even in the middle: "1-2" reads as 12 s, negated. An
    // apostrophe separates parts like a colon.
    const char16_t* text;
    // 0 means both a time of zero and a text that cannot be read, so callers cannot tell them
    // apart.
    int32_t want;
  };
  // Extra decimals are cut, not rounded: "1:23.4567" gives 83456. The largest result is the int32
  // limit, 2147483647 ms; one millisecond more gives 0.
  const Case cases[] = {
      {u"1:23.456", 83456},
      {u"1:02:03", 3723000},
      {u"83", 83000},
      {u"1'23.4", 83400},
      {u" 1 : 23 ", 83000},
      {u"-0:05.1", -5100},
      {u"1:23.4567", 83456},
      {u"5.", 5000},
      {u".5", 0},
      {u"1:2:3:4", 0},
      {u"", 0},
      {u".", 0},
      {u"abc", 0},
      {u"1-2", -12000},
      {u"1:23.45", 83450},
      {u"2147483.647", 2147483647},
      {u"2147483.648", 0},
      {u"35792:00", 0},
      {u"596:31:23.647", 2147483647},
      {u"1:x", 0},
      {u"1:23.4a", 0},
      {u":5", 0},
      {u"0:00:01", 1000},
  };
  for (const QChar sep : kSeparators) {
    ScopedDecimalSeparator scoped(sep);
    for (const auto& c : cases) {
      const QString text = WithSeparator(c.text, sep);
      EXPECT_EQ(TimeTextToMSecs(text), c.want) << text.toStdString();
    }
  }
}

TEST(TimeText, TimeTextToMSecsReadsOnlyTheCurrentSeparator) {
  ScopedDecimalSeparator comma(',');
  // With "," the point is no separator: "23.4" is not an integer number of seconds.
  EXPECT_EQ(TimeTextToMSecs(u"1:23.4"), 0);
  EXPECT_EQ(TimeTextToMSecs(u"1:23,4"), 83400);
}

TEST(TimeText, TimeTextToSecondsTable) {
  struct Case {
    // A day prefix needs a clock after it: "1d01:00:44.226" is 86400 + 3644.226 s, but "2d" alone
    // gives 0. A minus in front covers the days as well.
    const char16_t* text;
    double want;
  };
  // H and M switch to a form with its own rules. Digits after M count as seconds even without S,
  // so "5M30" is 330, but digits after H need their M, so "1H30" is 3600. The sign is lost there:
  // "-2M" gives 120, while "-1:00" gives -60.
  const Case cases[] = {
      {u"1:23.456", 83.456},
      {u"-1:23.5", -83.5},
      {u"1:02:03.5", 3723.5},
      {u"1H 30M 15.5S", 5415.5},
      {u"1h30m", 5400},
      {u"2H", 7200},
      {u"1.5H", 5400},
      {u"1H30", 3600},
      {u"1H2.5M", 3750},
      {u"90M", 5400},
      {u"2.5M", 150},
      {u"5M30", 330},
      {u"5M 30S", 330},
      {u"5MXY", 300},
      {u"-2M", 120},
      {u"30S", 0},
      {u"1:30M", 0},
      {u"N/A", 0},
      {u"<1:00", 0},
      {u"", 0},
      {u"-1H", 3600},
      {u"-1:00", -60},
      {u"83", 83},
      {u"1:", 0},
      {u"xH", 0},
      {u"1Hx", 3600},
      {u"1HxM", 0},
      {u"1H2M3", 3723},
      {u"1H2MxS", 0},
      {u"999999H", 0},
      {u".", 0},
      {u"5M.", 300},
      {u"1d01:00:44.226", 90044.226},
      {u"2D00:00:00", 172800},
      {u"-1d00:00:01", -86401},
      {u"2d", 0},
      {u"xd1:00", 0},
      {u"1d2d1:00", 0},
      {u"99999d1:00", 0},
  };
  // Only the point is used here, because the fraction forms do not follow the separator.
  ScopedDecimalSeparator point('.');
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TimeTextToSeconds(c.text), c.want) << QString::fromUtf16(c.text).toStdString();
}

TEST(TimeText, TimeTextToSecondsUnderComma) {
  ScopedDecimalSeparator comma(',');
  EXPECT_DOUBLE_EQ(TimeTextToSeconds(u"1:23,456"), 83.456);
  EXPECT_DOUBLE_EQ(TimeTextToSeconds(u"1H 30M 15,5S"), 5415.5);
  // The fraction forms look for a literal "." and then read it as a number with ",": unreadable.
  EXPECT_DOUBLE_EQ(TimeTextToSeconds(u"1.5H"), 0);
  EXPECT_DOUBLE_EQ(TimeTextToSeconds(u"1:23.456"), 0);
}

TEST(TimeText, NormalizeTimeTextTable) {
  struct Case {
    const char16_t* text;
    const char* want;
  };
  // Equals a parse followed by compact formatting with three decimals, except that hours run on
  // past a day: "30:00:00" gets no day prefix. Unlike TimeTextToMSecs this rounds, so "0.9996"
  // becomes "1.000". Text without a usable value ends as "0.000".
  const Case cases[] = {
      {u"00:01:23.400", "1:23.400"}, {u"83.4", "1:23.400"}, {u"5", "5.000"},      {u"01:00:00.000", "1:00:00.000"},
      {u"2H", "2:00:00.000"},        {u"", "0.000"},        {u"0.9996", "1.000"}, {u"30:00:00", "30:00:00.000"},
      {u"-1:23.4", "-1:23.400"},     {u"1e300", "0.000"},
  };
  for (const QChar sep : kSeparators) {
    ScopedDecimalSeparator scoped(sep);
    for (const auto& c : cases) {
      const QString text = WithSeparator(c.text, sep);
      EXPECT_EQ(NormalizeTimeText(text), WithSeparator(c.want, sep)) << text.toStdString();
    }
  }
}

// A clock always shows its hours, goes on past a day, and reads back as the seconds it shows.
TEST(TimeText, ClockTextTable) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0:00:00"},    {11, "0:00:11"},     {100, "0:01:40"},
                                                   {3599, "0:59:59"}, {36061, "10:01:01"}, {90061, "25:01:01"},
                                                   {-5, "0:00:00"}};
  for (const auto& [seconds, want] : cases) {
    EXPECT_EQ(ClockText(seconds), want) << seconds;
    // A negative count shows as zero and so cannot read back to itself.
    if (seconds >= 0) {
      EXPECT_EQ(TimeTextToSeconds(ClockText(seconds)), seconds) << seconds;
    }
  }
}

// Past 24 hours the text carries whole days: a race of two days reads back to its session times.
TEST(TimeText, DaysFormatAndParseAgree) {
  ScopedDecimalSeparator point('.');
  // 86400000 ms is written as "24:00:00.000", without a day prefix, so both forms are read back
  // here.
  for (int64_t ms : {86400000LL, 89999999LL, 90044226LL, 118821000LL, 176400000LL, 179940500LL}) {
    const QString text = SecondsToTimeText(true, 3, ms / 1000.0);
    // Rounding to whole milliseconds absorbs the floating-point error of dividing by 1000 and
    // multiplying back.
    EXPECT_EQ(std::llround(TimeTextToSeconds(text) * 1000.0), ms) << text.toStdString();
  }
  EXPECT_EQ(SecondsToTimeText(true, 3, 118821.0), "1d09:00:21.000");
}

TEST(TimeText, FormatAndParseAgree) {
  ScopedDecimalSeparator comma(',');
  // The values stay below a day, so no text carries a day prefix. As the parser cuts extra digits,
  // the match depends on the formatter having rounded to three decimals.
  for (int32_t ms : {0, 1, 999, 59999, 60000, 83456, 3599999, 3600000, 86399999}) {
    const QString text = SecondsToTimeText(true, 3, ms / 1000.0);
    EXPECT_EQ(TimeTextToMSecs(text), ms) << text.toStdString();
  }
}

// A clock of digits alone reads in one pass; with a blank in front it takes the long way. Both
// must give the same value to the last bit, whatever the fraction's length or the parts' size.
TEST(TimeText, PlainClocksReadAsTheLongWay) {
  // The rows sit on both sides of limits, such as six and seven decimals or nine and ten digits;
  // 596:31:23.647 is the int32 maximum in milliseconds. Malformed clocks must fail alike on both
  // paths.
  const char16_t* const clocks[] = {
      u"0",
      u"7",
      u"59.9",
      u"1:23.456",
      u"1:23.45",
      u"0:00.1",
      u"23:59:59.999",
      u"12:34:56.78",
      u"10:00:00.001",
      u"00:59:59.999",
      u"1:23.4567",
      u"83.123456",
      u"83.1234567",
      u"999999999",
      u"1234567890",
      u"596:31:23.647",
      u"596:31:23.648",
      u"99999:00:00.5",
      u"1:2:3:4",
      u"1:",
      u"5.",
      u".5",
      u"1::2",
      u"0.3",
      u"0:0:0.7",
      u"1:23.",
      u"9:59.995",
      u"47:59:59.9999",
      // Runs of digits too long for any integer: refused by their count, never read past it.
      u"12345678901234567890123",
      u"1:23.12345678901234567890123",
  };
  for (const QChar sep : kSeparators) {
    ScopedDecimalSeparator scoped(sep);
    for (const char16_t* clock : clocks) {
      const QString text = WithSeparator(clock, sep);
      const QString longWay = u' ' + text;
      const double seconds = TimeTextToSeconds(text);
      EXPECT_EQ(seconds, TimeTextToSeconds(longWay)) << text.toStdString();
      EXPECT_EQ(TimeTextToMSecs(text), TimeTextToMSecs(longWay)) << text.toStdString();
    }
  }
  ScopedDecimalSeparator point('.');
  // Comparing the two paths would miss an error they share, so a few values are pinned outright.
  EXPECT_EQ(TimeTextToSeconds(u"1:23.456"), 83.456);
  EXPECT_EQ(TimeTextToSeconds(u"0.3"), 0.3);
  EXPECT_EQ(TimeTextToMSecs(u"23:59:59.999"), 86399999);
  EXPECT_EQ(TimeTextToMSecs(u"596:31:23.648"), 0);
}
