#pragma once

#include "model/Session.h"

// Everything that depends on which laps count, recomputed from the lap records of DisplayCompetitors:
// per lap the smallest gaps to the car ahead (MinimumGap, MinGapOnStraights), per car the best lap
// without tow (NTFTime, NTFLap, NTFBestLap), the best sections with the optimal lap and the refreshed
// BestLap, the session best sections (SessionBestLap) and TeamCarInfo; then ValidLapOrder.
// Run after laps are marked ("TOWLAP", "INVALIDATED") or the tow and section settings change.
void RecalculateBestLaps(Session& session);

// The same judgement of the laps a car completed or had written since its last one, as they come:
// per lap the smallest gaps and the car's best lap without tow; its best sections and BestLap
// follow the feed. `index` is the car's place in the live table (-1: judge every lap).
void JudgeNewLaps(Session& session, TCompetitorInfo& car, int32_t index);

// A car's best lap record: that of its fastest lap in the lap list, which later fields reach (its
// section times, its gaps); BestLap, a copy, when the list does not hold it.
const TLapTimes& FastLapRecord(const TCompetitorInfo& car);
