#pragma once

// Whole days and the time of day of a span in milliseconds, counted down to the day before for a
// negative span (-1 ms is day -1 at 23:59:59.999): a session time and a time of day lie any number
// of midnights apart.

#include <cstdint>

#include "platform/DateTime.h"

constexpr int64_t FloorDays(int64_t ms, int64_t dayMs = MSecsPerDay) {
  return ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
}
constexpr int64_t MSecsIntoDay(int64_t ms, int64_t dayMs = MSecsPerDay) { return ms - FloorDays(ms, dayMs) * dayMs; }
