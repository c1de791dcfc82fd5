#pragma once

// What one session may hold. Far above any real race (a 24-hour race has some 60 cars, 30 sections
// and 900 laps a car), and low enough that no file or feed can make the program take gigabytes:
// input past a bound is refused with its cause before anything is sized by it.

#include <cstdint>

#include <QString>

#include "platform/Errors.h"

inline constexpr int32_t kMaxCompetitors = 999;
// Sections a track record, a track definition file or a CSV header may declare.
inline constexpr int32_t kMaxSections = 99;
inline constexpr int32_t kMaxLapsPerCar = 9999;

// The declared sections with the custom ones of the track definition file.
inline constexpr int32_t kMaxSectionsWithCustom = 2 * kMaxSections;
// Entries of the section lists: those and the ones the layout adds (pit lane, in-lap, out-lap,
// acceleration), with room to spare.
inline constexpr int32_t kMaxSectionEntries = kMaxSectionsWithCustom + 8;
// Entries of a car's lap list: lap 0, then every lap, and the two a passing record may open ahead.
inline constexpr int32_t kMaxLapEntries = kMaxLapsPerCar + 3;

// Raised for input past a bound; the text names what was refused and the bound.
class ESessionLimit : public ERangeError {
 public:
  using ERangeError::ERangeError;
};

// Raises "<count> <what>: more than a session holds (<limit>)" when count passes limit.
inline void CheckSessionLimit(int64_t count, int32_t limit, const QString& what) {
  if (count > limit)
    throw ESessionLimit(QStringLiteral("%1 %2: more than a session holds (%3)").arg(count).arg(what).arg(limit));
}
