#pragma once

#include "model/Session.h"

// Everything that depends on which laps count, recomputed from the lap records of DisplayCompetitors:
// per lap the smallest gaps to the car ahead (MinimumGap, MinGapOnStraights), per car the best lap
// without tow (NTFTime, NTFLap, NTFBestLap), the best sections with the optimal lap and the refreshed
// BestLap, the session best sections (SessionBestLap) and TeamCarInfo; then ValidLapOrder.
// Run after laps are marked ("TOWLAP", "INVALIDATED") or the tow and section settings change.
void RecalculateBestLaps(Session& session);
