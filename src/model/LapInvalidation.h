#pragma once

// Race control strikes a lap: its status becomes "INVALIDATED" in the model and in the session
// database's lap row, and when it was the car's fastest lap the next fastest valid lap takes its
// place and the orders are built again.

#include <QString>
#include <cstdint>
#include "model/Session.h"

struct LapInvalidation {
  bool done = false;  // the lap exists and was marked
  bool fastLapChanged = false;
  int32_t newFastLap = 0;  // 0 when no valid lap is left
};

// competitor: index in LiveCompetitors; lap: index in its LapTimes.
LapInvalidation InvalidateLap(Session& session, int32_t competitor, int32_t lap);

// The timing system scores a slower best lap than laps the car holds: it struck them. Every held lap
// faster than bestTime, other than bestLap and the pit laps, is marked as race control's strike marks
// it, so that no reader of the laps (a time card, a session CSV read back) counts it. The count marked.
int32_t MarkLapsStruckByBest(Session& session, int32_t competitor, int64_t bestTime, int32_t bestLap);

// The message the windows show after it.
QString LapInvalidationMessage(const QString& car, int32_t lap, const LapInvalidation& result);
