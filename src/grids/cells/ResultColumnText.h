#pragma once

// The small text rules the column renderers of one file after another share: writing the cell,
// time and speed texts of a car's values, and a plain fixed-point number.

#include <QString>
#include <algorithm>
#include <cstdint>

#include "grids/cells/ResultCells.h"
#include "grids/cells/ResultColumns.h"
#include "model/ModelSettings.h"

namespace resulttext {

inline void Write(const ResultCell& cell, const QString& text) {
  SetResultCell(cell.ACol, cell.ARow, text, &cell.Grid);
}

inline int Decimals(const TSessionInfo& s) {
  return std::max(0, std::min(s.TimeDigits, CurrentSettings().ResultsDigits));
}

inline QString Time(int64_t value, const TSessionInfo& s) { return FormatResultTime(value, s); }

// The speed of `miles` driven in `time` ms x TimeScale; the caller makes sure time is above 0.
inline QString Speed(double miles, double time, const TSessionInfo& s) {
  return FormatResultSpeed(miles / time * 3600000.0 * TimeScaleOf(s), s);
}

// Seconds of a time in fixed point whatever ShowMinutes says.
inline QString PlainSeconds(int64_t value, const TSessionInfo& s) {
  return FormatResultNumber(static_cast<double>(value) / 1000.0 / TimeScaleOf(s), Decimals(s));
}

// A number with at most six significant digits and exactly `decimals` places.
inline QString Fixed(double value, int decimals) { return FormatResultNumber(value, decimals, 6); }

inline bool IsActive(const TCompetitorInfo& c) { return c.Status == QLatin1String("Active"); }

}  // namespace resulttext
