#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <limits>

// Number rules of the whole program. None of these looks at the locale: the caller passes the
// separator (DecimalSeparator() for what the user sees, '.' for feeds and files).

// Nearest whole number, an exact half to the even neighbour (6.5 -> 6, 7.5 -> 8).
// Raises ERangeError when the result does not fit an int64_t (or the value is NaN).
int64_t Round(double value);

// The fraction dropped towards zero. Raises ERangeError like Round.
int64_t Trunc(double value);

// value as int32_t; raises ERangeError when it does not fit.
int32_t CheckedInt32(int64_t value);

// value as int32_t, held at the nearest end of the range when it does not fit.
inline int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Fixed notation with exactly `decimals` places (0..50), e.g. FormatFixed(1.5, 2, ',') == "1,50".
// A value that rounds to zero carries no minus sign. NaN and infinities give "NAN", "INF", "-INF".
QString FormatFixed(double value, int decimals, QChar separator);

// General notation with `precision` significant digits (1..17; 15 is the usual choice): no trailing
// zeros, no separator for whole numbers, and the exponent form ("1E20", "1.5E-7") when the value
// is 1E`precision` or more, or below 1E-4. FormatGeneral(0.1 + 0.2, 15, '.') == "0.3".
QString FormatGeneral(double value, int precision, QChar separator);

// "To number": optional sign, decimal digits with at most one `separator`, at least one digit,
// optional exponent (E or e, optional sign, digits). No blanks, no other characters; false on
// anything else or when the value is out of the double range. `out` is only written on success.
bool TryTextToFloat(QStringView text, QChar separator, double& out);

// "To integer": optional sign followed by decimal digits, nothing else (empty text fails, blanks
// fail, overflow fails). `out` is only written on success.
bool TryTextToInt(QStringView text, int32_t& out);
bool TryTextToInt(QStringView text, int64_t& out);

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int HexDigitValue(char16_t c);
