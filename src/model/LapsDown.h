#pragma once

// The one rule for the laps a car is down on another, read by every gap of the field (overall and
// class, to the leader and to the car ahead) so that every window shows the same count.

#include <cstdint>

#include "model/SessionRecords.h"

// What the rule reads of a car: its laps, the session time of its last crossing of the line and its
// last lap (ms x TimeScale), and whether it stands in the pit lane.
struct LapsDownCar {
  int32_t laps = 0;
  int64_t elapsedTime = 0;
  int64_t lapTime = 0;
  bool inPit = false;
};
LapsDownCar LapsDownOf(const TCompetitorInfo& car);

// A running car exactly one lap short of `ref` that crossed the line after ref's previous crossing and
// before its latest one is still on ref's lap on the road: its gap is a time, not a lap. Never so once
// the chequered flag is out (`finish`), nor for a car in the pit lane (ref went by while it stood).
bool OnLapOnTheRoad(const LapsDownCar& car, const LapsDownCar& ref, bool finish);

// The laps `car` is down on `ref`: the difference of their lap counts, 0 while it is on ref's lap on
// the road, never below 0. Two cars with the same laps are as many laps down.
int32_t LapsDown(const LapsDownCar& car, const LapsDownCar& ref, bool finish);
