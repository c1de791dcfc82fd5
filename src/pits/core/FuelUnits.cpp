#include "pits/core/FuelUnits.h"

#include <cmath>
#include <cstdio>

#include "platform/Numbers.h"

QString FixedText(double value, int precision, int decimals, QChar separator) {
  if (!std::isfinite(value)) return FormatFixed(value, decimals, separator);
  precision = std::clamp(precision, 1, 18);
  decimals = std::clamp(decimals, 0, 18);
  if (value == 0) return FormatFixed(0.0, decimals, separator);
  // Digits before the point after rounding to `precision` significant digits.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  const int exponent = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
  if (exponent > precision) return FormatGeneral(std::strtod(buffer, nullptr), precision, separator);
  const int kept = std::min(decimals, precision - exponent);
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(kept, 0), value);
  double rounded = std::strtod(buffer, nullptr);
  if (kept < 0) {
    const double unit = std::pow(10.0, -kept);
    rounded = std::round(value / unit) * unit;
  }
  return FormatFixed(rounded, decimals, separator);
}

bool ReadEditNumber(const QString& text, double& value) {
  const QString trimmed = text.trimmed();
  if (TryTextToFloat(trimmed, DecimalSeparator(), value)) return true;
  // A "." typed under a "," locale is taken as the separator too: numbers in edits come from the
  // files and the pre-race sheets as often as from the keyboard.
  return DecimalSeparator() != u'.' && TryTextToFloat(trimmed, u'.', value);
}

bool ReadEditInteger(const QString& text, int32_t& value) { return TryTextToInt(QString(text.trimmed()), value); }
