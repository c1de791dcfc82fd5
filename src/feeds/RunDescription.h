#pragma once

// What the run-description line of the results feed says about a run: its series, its kind and its
// number within that kind. The $B handler and the feed input thread's new-run check share it.

#include <QString>
#include <cstdint>

struct RunDescription {
  QString Series;   // "ALMS", "ROLEX SERIES", "CTSCC", or "Series" when no series word is found
  QString RunName;  // "Practice", "Qualifying", "Race", "Warmup", "Test" or "Unknown"
  int32_t RunNr = 1;  // 1 when the description names no number
};

// Classifies a description such as "Practice 2", "Friday WARM-UP 3" or "Session Q2".
RunDescription ClassifyRunDescription(const QString& description);

// The text with the first occurrence of each English short month name ("Jan" .. "Dec", as written)
// replaced by its number "1" .. "12".
QString ReplaceMonthNames(const QString& text);
