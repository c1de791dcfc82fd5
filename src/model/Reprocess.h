#pragma once

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Rebuilds the car's section times, its best sections and optimal lap (BestSections) and its BestLap
// from the crossings stored in its laps, as live crossing processing timed them: a pit-lane line
// ("P1") stands for its track line ("T1"), the "LAP" section is left alone, and a section ending on
// the lap start line, or running over it (the pit lane), takes its end from the next lap's crossing.
// A section without its start crossing is timed only on lap 1 (from the session start). Times of day
// go to StartTOD/EndTOD and the end's session time to ElapsedTime, as live crossing processing stores
// them. Raises ERangeError when a time does not fit 32 bits.
void ReprocessCompetitor(Session& session, TCompetitorInfo& Competitor);
