/*
 * Checks the conversions between numbers and text and the separator setting. Round, Trunc and
 * CheckedInt32 must raise ERangeError instead of wrapping, the two formatters must give exact
 * texts, and the two parsers must accept a whole text or refuse it without touching the output.
 * Most tests run a table of cases through one function. The last test nests scoped changes of the
 * global decimal separator and expects each one to be undone in turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

TEST(Numbers, RoundHalfToEvenAndTrunc) {
  struct Case {
    double value;
    int64_t round;
    int64_t trunc;
  };
  // Halves go to the even neighbour: 6.5 gives 6 and 7.5 gives 8, where rounding halves up would
  // give 7 and 8. Trunc cuts towards zero, so -7.5 gives -7. The last value needs a 64-bit result.
  const Case cases[] = {{6.5, 6, 6},    {7.5, 8, 7},       {-6.5, -6, -6},
                        {-7.5, -8, -7}, {0.5, 0, 0},       {1.4999, 1, 1},
                        {-1.6, -2, -1}, {127.5, 128, 127}, {2.5e15, 2500000000000000, 2500000000000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.value), c.round) << c.value;
    EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
  }
}

TEST(Numbers, OutOfRangeRaises) {
  // The 64-bit range ends near 9.22e18; beyond it a plain cast from double is undefined behaviour
  // in C++.
  EXPECT_THROW(Round(1e19), ERangeError);
  EXPECT_THROW(Trunc(-1e19), ERangeError);
  EXPECT_THROW(Round(std::nan("")), ERangeError);
  // The two limits themselves are valid, and one step past either raises.
  EXPECT_EQ(CheckedInt32(-2147483648LL), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(CheckedInt32(2147483647LL), std::numeric_limits<int32_t>::max());
  EXPECT_THROW(CheckedInt32(2147483648LL), ERangeError);
  EXPECT_THROW(CheckedInt32(-2147483649LL), ERangeError);
}

TEST(Numbers, FormatFixed) {
  struct Case {
    double value;
    int decimals;
    const char* want;
  };
  // Exact halves go to even here as well: 2.5 gives 2 and -1.5 gives -2. A value that rounds to
  // zero loses its sign, so -0.001 with two decimals is 0.00. 1e20 is written out in full, without
  // an exponent.
  const Case cases[] = {{1.5, 2, "1.50"},
                        {-1.5, 0, "-2"},
                        {2.5, 0, "2"},
                        {0, 3, "0.000"},
                        {-0.001, 2, "0.00"},
                        {-0.0, 1, "0.0"},
                        {1e20, 1, "100000000000000000000.0"},
                        {123.456, 1, "123.5"},
                        {-42.25, 3, "-42.250"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals, '.'), c.want) << c.value;
  EXPECT_EQ(FormatFixed(1.5, 2, ','), "1,50");
  // The largest double has 309 digits before the separator; with the separator and two decimals
  // that makes 312.
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::max(), 2, '.').size(), 312);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2, '.'), "INF");
}

TEST(Numbers, FormatGeneral) {
  struct Case {
    double value;
    const char* want;
  };
  // With 15 significant digits, 0.1 + 0.2 shows as 0.3. 999999999999999 just fits, while 1e15
  // would need 16 digits and turns to exponent form. On the small side 0.0001 is still written out
  // and 0.00001 becomes 1E-5.
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {100, "100"},
      {83.456, "83.456"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, 15, '.'), c.want) << c.want;
  EXPECT_EQ(FormatGeneral(-1.5, 15, ','), "-1,5");
  EXPECT_EQ(FormatGeneral(2.0 / 3, 5, '.'), "0.66667");
  // Six digits before the separator do not fit into five, so the exponent form is used and 1.23456
  // is rounded to 1.2346.
  EXPECT_EQ(FormatGeneral(123456, 5, '.'), "1.2346E5");
}

TEST(Numbers, TryTextToFloat) {
  struct Case {
    const char16_t* text;
    char16_t separator;
    bool ok;
    double want;
  };
  const Case cases[] = {
      {u"1.5", '.', true, 1.5},  {u"1,5", ',', true, 1.5},      {u"1.5", ',', false, 0}, {u"1,5", '.', false, 0},
      {u"-2", '.', true, -2},    {u"+2.25", '.', true, 2.25},   {u".5", '.', true, 0.5}, {u"5.", '.', true, 5},
      {u"1e3", '.', true, 1000}, {u"1.5E-2", '.', true, 0.015}, {u"", '.', false, 0},    {u".", '.', false, 0},
      {u"-", '.', false, 0},     {u" 1", '.', false, 0},        {u"1 ", '.', false, 0},  {u"1.2.3", '.', false, 0},
      {u"1e", '.', false, 0},    {u"inf", '.', false, 0},       {u"nan", '.', false, 0}, {u"0x10", '.', false, 0},
      {u"1e999", '.', false, 0}, {u"12a", '.', false, 0},
  };
  for (const auto& c : cases) {
    // The value must still be -99 after a refused text: a failed parse leaves the caller's
    // variable alone.
    double value = -99;
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(TryTextToFloat(text, QChar(c.separator), value), c.ok) << text.toStdString();
    EXPECT_EQ(value, c.ok ? c.want : -99) << text.toStdString();
  }
  // A long but valid number is not cut by a fixed buffer.
  double value = 0;
  EXPECT_TRUE(TryTextToFloat(QString(300, u'0') + "1.25", '.', value));
  EXPECT_EQ(value, 1.25);
}

TEST(Numbers, TryTextToInt) {
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t want;
  };
  // The last text is a full-width nine, a digit in Unicode but not in ASCII, and is refused.
  // Leading zeros do not mean octal: 007 is 7.
  const Case cases[] = {{u"0", true, 0},
                        {u"-17", true, -17},
                        {u"+17", true, 17},
                        {u"007", true, 7},
                        {u"2147483647", true, 2147483647},
                        {u"-2147483648", true, std::numeric_limits<int32_t>::min()},
                        {u"2147483648", false, 0},
                        {u"-2147483649", false, 0},
                        {u"", false, 0},
                        {u"-", false, 0},
                        {u" 1", false, 0},
                        {u"1.0", false, 0},
                        {u"$FF", false, 0},
                        {u"1e3", false, 0},
                        {u"９", false, 0}};
  for (const auto& c : cases) {
    int32_t value = -99;
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(TryTextToInt(text, value), c.ok) << text.toStdString();
    EXPECT_EQ(value, c.ok ? c.want : -99) << text.toStdString();
  }
  int64_t wide = 0;
  // The minimum has no positive counterpart in 64 bits, so reading the digits first and negating
  // afterwards would overflow.
  EXPECT_TRUE(TryTextToInt(u"-9223372036854775808", wide));
  EXPECT_EQ(wide, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(TryTextToInt(u"9223372036854775808", wide));
}

TEST(FormatSettings, ScopedSeparatorRestores) {
  const QChar before = DecimalSeparator();
  {
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(DecimalSeparator(), QChar(','));
    {
      ScopedDecimalSeparator point('.');
      EXPECT_EQ(DecimalSeparator(), QChar('.'));
    }
    // The inner scope gives back the comma it found, not the separator from before both scopes.
    EXPECT_EQ(DecimalSeparator(), QChar(','));
  }
  EXPECT_EQ(DecimalSeparator(), before);
}
