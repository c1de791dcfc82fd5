#pragma once

// What the run-description line of the results feed says about a run: its series, its kind and its
// number within that kind. The $B handler and the feed input thread's new-run check share it.

#include <QString>
#include <cstdint>

struct RunDescription {
  QString Series;     // "ALMS", "ROLEX SERIES", "CTSCC", or "Series" when no series word is found
  QString RunName;    // "Practice", "Qualifying", "Race", "Warmup", "Test" or "Unknown"
  int32_t RunNr = 1;  // 1 when the description names no number
  // The description names the kind: a run word, or a last word beginning with P, Q, R or T. A name
  // such as "Barber - Saturday - 8 Hour" does not: its kind comes from the feed or the settings.
  bool Named = false;
};

// The run name of a session type letter: "Race", "Qualifying", "Practice" or "Test"; empty for
// any other letter.
QString RunNameOfType(const QString& runType);

// The letter as a session type ("R", "Q", "P" or "T", any case); empty when it is none of these.
QString SessionTypeLetter(const QString& text);

// Classifies a description such as "Practice 2", "Friday WARM-UP 3" or "Session Q2".
RunDescription ClassifyRunDescription(const QString& description);

// The text with the first occurrence of each English short month name ("Jan" .. "Dec", as written)
// replaced by its number "1" .. "12".
QString ReplaceMonthNames(const QString& text);
