#pragma once

// The order in which a map pass draws the cars of one sorted order, so that the cars that matter
// most end on top, and the hit test of the pointer against the timing lines.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/SessionRecords.h"
#include "trackmap/core/MapState.h"

struct CarDraw {
  int32_t Car = -1;             // index in DisplayCompetitors
  bool Blue = false;            // eligible for the blue flag
  int32_t Slot = -1;            // the side-by-side count to draw it with (the team car's kept slot); -1: go on
  bool SafetyCarAgain = false;  // the safety car drawn on top under Y or U
};

// The back of the order first, the leader last, then the follow cars (last to second), the team
// car at the side-by-side slot it had in the order, and a safety car again under Y or U.
// sideBySideCountAt: how many cars were drawn before each entry (the counter the markers advance);
// the caller keeps the real counter, this order only says where the team car stood.
std::vector<CarDraw> CarStackingOrder(const TrackMapState& map, const TArrayOfScoreboard& order,
                                      const std::function<bool(int32_t car)>& blueEligible, QString* caption);

// The timing line under the point (its tick point or its temperature label), for tolerances of 5
// up to 19 pixels; -1 when none.
int32_t FindPoint(const TrackMapState& map, int32_t x, int32_t y);
