#pragma once

#include <cstdint>

#include <QString>

#include "model/CompetitorRecords.h"

// Whether lap `lap` of the car ended in the pit lane, the one rule for every place a lap is
// written (the session CSV, the SessionLog rows): its record says so, or a visit to the pit lane
// (a stop, or a passage under a red flag or after the chequer) is listed on it. A visit tied to the
// lap after a pit lap that lists none (its pit entry reached the feed late, or the feed took that
// lap back and sent it again) is the one the pit lap ended in: the lap after it ended on track.
bool IsPitLap(const TCompetitorInfo& car, int32_t lap);

// The status letter a row of lap `lap` is written with: "P" for a pit lap, else the lap record's
// letter; a lap without one takes the car's, never "P" (the car's letter may tell a later lap).
QString LapStatusOfLap(const TCompetitorInfo& car, int32_t lap);
