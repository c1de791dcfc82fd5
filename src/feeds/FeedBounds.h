#pragma once

// The ranges of the numbers that both feeds send and that size or index the model's arrays: an
// order by position, a car's lap list, a car's driver list, the sectors and the timing lines. A value
// outside its range is handled as one that does not convert, so no feed value can allocate without
// bound or index before the first slot.

#include <cstdint>

#include "model/SessionLimits.h"

// Positions in an order (orders count from slot 1).
inline constexpr int32_t kMaxOrderPosition = 9999;
// Lap numbers: the lap list and the lap chart are indexed by them.
inline constexpr int32_t kMaxRaceLap = kMaxLapsPerCar;
// The highest class number a class record may create.
inline constexpr int32_t kMaxClassNumber = 999;
// A driver's number names a slot of the car's driver list.
inline constexpr int32_t kMaxDriverNumber = 99;
// Sector numbers and sector counts of a track (the sector names have two digits).
inline constexpr int32_t kMaxSectorNumber = kMaxSections;
// Timing loops of a track: loop indexes 0 .. kMaxTimingLoops - 1.
inline constexpr int32_t kMaxTimingLoops = 255;

// True when value lies in low .. high.
inline constexpr bool InFeedRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }
