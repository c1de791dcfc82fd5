#pragma once

// Corrections of a car's lap-by-lap fuel count: recount from a lap, recount the current stint, undo
// the refill of a stop, and re-judge which stops refilled after the minimum pit-lane time changed.

#include <cstdint>

#include "model/CompetitorRecords.h"

// Recounts laps from..last record: each lap adds the green rate when the lap before it was green,
// else the yellow rate (once the car has completed a lap); lap 0 is never changed.
void RecountFuel(TCompetitorInfo& car, int32_t from, double trackLength);

// Recounts the current stint from the last stop (or from the pace laps at lap 0). False for a car
// without economies, which is left alone.
bool RecalculateCurrentStint(TCompetitorInfo& car, double trackLength, int32_t paceLaps);

// The stop at the car's last refill (a stop whose lap counts 0), or its first stop: index and lap.
// -1 / 0 for a car without stops.
struct StopRef {
  int32_t index = -1;
  int32_t lap = 0;
};
StopRef LastRefill(const TCompetitorInfo& car);

// After a change of the minimum pit-lane time: the latest stop that reset the count and was long
// enough stays the refill, the stops after it stop resetting (recounted from the first of them).
// Stops that did not reset are never made resets. True when the car was recounted.
bool ApplyMinimumPitStopTime(TCompetitorInfo& car, int32_t minimumPitStopTime, double trackLength);
