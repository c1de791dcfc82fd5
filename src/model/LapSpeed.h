#pragma once

#include <cstdint>

#include "model/UnsetValues.h"

// Miles per hour of a lap of lapMs round a track of trackLength miles: 0 without a length or a set
// lap time, so a lap the feed has not timed shows no speed. Both feeds take a car's last and best
// lap speeds by it.
inline double LapSpeed(double trackLength, int64_t lapMs) {
  return trackLength > 0 && IsSetTime(lapMs) ? trackLength / (static_cast<double>(lapMs) / 1000.0) * 3600.0 : 0.0;
}
