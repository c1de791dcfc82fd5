#pragma once

// How far a record may move a car's lap count. A car's lap list is indexed by lap, so a record that
// claims lap 9,999 for a car at lap 3 would size 10,000 entries: a thousand such records took
// gigabytes. A claim is taken when the car could have run that far: no more than kMaxLapLead laps
// past its own laps, the field's leader, or the laps the session's time allows at kMinLapMs a lap
// (the session clock or the record's own time), which also lets a program that joins a race under
// way take every car's count at once.

#include <QString>
#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

inline constexpr int32_t kMaxLapLead = 20;
// Shorter than any lap of a real track (the shortest ovals take some 11 s).
inline constexpr int64_t kMinLapMs = 5000;

// False when `lap` is out of reach for `car`; `recordMs` is the record's own session time
// (ms x TimeScale), 0 when it has none.
bool LapClaimPlausible(Session& session, const TCompetitorInfo& car, int64_t lap, int64_t recordMs);

// "car N claims lap L, more than ... laps ahead of the field"; for the error logs.
QString LapClaimRefusal(const TCompetitorInfo& car, int64_t lap);
