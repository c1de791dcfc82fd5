/*
 * Converts between numbers and text and narrows doubles and 64-bit integers, the same under every
 * locale because std::to_chars and std::from_chars do the floating-point work. The formatting
 * functions settle NaN and infinities first, build ASCII in a stack buffer and let ToQString swap
 * in the caller's separator. The float parser goes the other way, rewriting its input to ASCII
 * with '.' before converting. Failed narrowing throws ERangeError, while failed parsing returns
 * false and leaves the output untouched.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/Errors.h"

namespace {

// Exact as a double, while the largest int64_t is not and would round up to this; hence the strict
// upper test and the inclusive lower one.
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

int64_t CheckedInt64(double whole, const char* what) {
  // NaN fails both comparisons.
  if (!(whole >= -kInt64Limit && whole < kInt64Limit))
    throw ERangeError(QStringLiteral("%1 of a value outside the Int64 range").arg(QLatin1String(what)));
  return static_cast<int64_t>(whole);
}

// ASCII number text to QString with '.' turned into the separator, built in one allocation.
QString ToQString(const char* begin, const char* end, QChar separator) {
  QString result(static_cast<qsizetype>(end - begin), Qt::Uninitialized);
  QChar* out = result.data();
  for (const char* p = begin; p != end; ++p, ++out) *out = *p == '.' ? separator : QChar(static_cast<char16_t>(*p));
  return result;
}

// Sets text only when it returns true; on false the caller goes on with a finite value.
bool NonFinite(double value, QString& text) {
  if (std::isnan(value)) {
    text = QStringLiteral("NAN");
    return true;
  }
  if (std::isinf(value)) {
    text = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return true;
  }
  return false;
}

template <typename Int>
bool ParseInt(QStringView text, Int& out) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool negative = false;
  if (n > 0 && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    i = 1;
  }
  if (i == n) return false;
  // Accumulate negatively so that the minimum value parses too.
  using Limits = std::numeric_limits<Int>;
  Int value = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return false;
    const Int digit = static_cast<Int>(c - u'0');
    // The division truncates towards zero and gives the lowest value that survives the next step.
    // For int32_t and digit 8 the bound is -214748364, so "-2147483648" passes; for digit 9 it is
    // -214748363, so "-2147483649" fails.
    if (value < (Limits::min() + digit) / 10) return false;
    value = static_cast<Int>(value * 10 - digit);
  }
  if (!negative) {
    // The minimum has no positive counterpart: as int32_t "2147483648" fails here, while
    // "-2147483648" parses.
    if (value == Limits::min()) return false;
    value = -value;
  }
  out = value;
  return true;
}

}  // namespace

// nearbyint follows the current floating-point rounding mode; halves go to even under the default
// one.
int64_t Round(double value) { return CheckedInt64(std::nearbyint(value), "Round"); }

int64_t Trunc(double value) { return CheckedInt64(std::trunc(value), "Trunc"); }

int32_t CheckedInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw ERangeError(QStringLiteral("Value %1 is outside the Int32 range").arg(value));
  return static_cast<int32_t>(value);
}

QString FormatFixed(double value, int decimals, QChar separator) {
  QString text;
  if (NonFinite(value, text)) return text;
  decimals = decimals < 0 ? 0 : (decimals > 50 ? 50 : decimals);
  char buffer[400];  // 309 integer digits of the largest double, sign, point, 50 decimals
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  (void)ec;  // the buffer always suffices
  const char* begin = buffer;
  // Drops the sign when only zeros were printed: -0.004 with 2 decimals arrives as "-0.00" and
  // leaves as "0.00".
  if (*begin == '-') {
    bool zero = true;
    for (const char* p = begin + 1; p != end && zero; ++p) zero = *p == '0' || *p == '.';
    if (zero) ++begin;
  }
  return ToQString(begin, end, separator);
}

QString FormatGeneral(double value, int precision, QChar separator) {
  QString text;
  if (NonFinite(value, text)) return text;
  if (value == 0) return QStringLiteral("0");
  precision = precision < 1 ? 1 : (precision > 17 ? 17 : precision);

  // Scientific form gives the rounded significant digits and the exponent in one go.
  char sci[48];
  // One digit stands before the point, hence precision - 1. The exponent is read after rounding,
  // so a carry is already in it: 9.996 at precision 3 gives "1.00e+01", digits "1" and exponent 1,
  // and prints as 10.
  const auto sciEnd =
      std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, precision - 1).ptr;
  char digits[20];
  int count = 0;
  const char* p = sci;
  for (; p != sciEnd && *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;  // value = d.ddd x 10^exponent
  // from_chars accepts a minus sign but no plus, so a '+' after the 'e' is stepped over.
  std::from_chars(p + (*(p + 1) == '+' ? 2 : 1), sciEnd, exponent);

  char out[64];
  int n = 0;
  if (value < 0) out[n++] = '-';
  if (exponent >= precision || exponent < -4) {
    out[n++] = digits[0];
    if (count > 1) {
      out[n++] = '.';
      for (int i = 1; i < count; ++i) out[n++] = digits[i];
    }
    out[n++] = 'E';
    n = static_cast<int>(std::to_chars(out + n, out + sizeof out, exponent).ptr - out);
  } else if (exponent >= 0) {
    // Puts back zeros trimmed from the digits: 1200 is held as "12" with exponent 3 and needs two
    // more.
    for (int i = 0; i <= exponent; ++i) out[n++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      out[n++] = '.';
      for (int i = exponent + 1; i < count; ++i) out[n++] = digits[i];
    }
  } else {
    out[n++] = '0';
    out[n++] = '.';
    // 0.00012 has exponent -4, so three zeros go between the point and "12".
    for (int i = -1; i > exponent; --i) out[n++] = '0';
    for (int i = 0; i < count; ++i) out[n++] = digits[i];
  }
  return ToQString(out, out + n, separator);
}

bool TryTextToFloat(QStringView text, QChar separator, double& out) {
  const qsizetype n = text.size();
  char small[128];
  std::string large;
  char* buffer = small;
  // Each input character yields at most one byte, so a buffer longer than the text cannot
  // overflow.
  if (n >= static_cast<qsizetype>(sizeof small)) {
    large.resize(static_cast<size_t>(n) + 1);
    buffer = large.data();
  }
  qsizetype i = 0;
  int length = 0;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') buffer[length++] = '-';
    ++i;
  }
  int mantissaDigits = 0;
  bool seenSeparator = false;
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c >= u'0' && c <= u'9') {
      buffer[length++] = static_cast<char>(c.unicode());
      ++mantissaDigits;
    } else if (c == separator && !seenSeparator) {
      buffer[length++] = '.';
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    buffer[length++] = 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      if (text[i] == u'-') buffer[length++] = '-';
      ++i;
    }
    int exponentDigits = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exponentDigits)
      buffer[length++] = static_cast<char>(text[i].unicode());
    if (exponentDigits == 0) return false;
  }
  if (i != n) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(buffer, buffer + length, value);
  // A number too large for a double, such as "1E999", ends here with an error code.
  if (ec != std::errc() || end != buffer + length) return false;
  out = value;
  return true;
}

bool TryTextToInt(QStringView text, int32_t& out) { return ParseInt(text, out); }

bool TryTextToInt(QStringView text, int64_t& out) { return ParseInt(text, out); }

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
