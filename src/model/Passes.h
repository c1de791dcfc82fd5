#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Counts the on-track passes made on the car given, which crossed prevLine at session time prevTime
// and then line at time: every other car whose stored crossings (LineCrossingLog table) of both
// lines lie strictly between those times passed it, and gets one pass on the lap of its crossing
// of `line` and on each section ending at `line`. Passes under yellow do not count; pit-lane lines,
// unknown lines and a missing start time count nothing, nor does a closed session database.
// Database failures raise EDatabaseError.
void UpdatePasses(Session& session, const TCompetitorInfo& Competitor, int32_t PrevTime, const QString& PrevLine,
                  const QString& Line, int32_t Time);

// Where RecalculatePasses has got to: the car's place in LiveCompetitors from 1, the number of
// cars, and the lap.
using PassesProgress = std::function<void(int32_t carPlace, int32_t carCount, int32_t lap)>;

// Clears every lap and section pass counter of the live cars, then pairs each car's consecutive
// timed crossings (in lap and timing-line order) and counts the passes of each pair with
// UpdatePasses; pairs after a checkered lap or on a crossing under "U", "C" or "R" are left out,
// and so are crossings whose time does not fit 32 bits.
// Returns the number of pairs counted.
int32_t RecalculatePasses(Session& session, const PassesProgress& progress = {});
