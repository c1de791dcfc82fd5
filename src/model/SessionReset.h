#pragma once

#include "model/Session.h"

// The two resets of a new session.

// Empties the competitor table (releasing the cars' pictures), leaves RankOrder and BestLapOrder
// with only entry 0, and empties the class table.
void ClearCompetitors(Session& session);

// Resets LiveSessionInfo for a new session: type from the run name, clocks and counters to zero,
// the waiting texts, TimeScale 0 made 1; MostLapsLed to 0 and the class table emptied.
void ResetSessionInfo(Session& session);

// The 14 steps of the colour scale for differences (grids and analysis tables colour by it), which
// a session starts with.
ArrayOfHeatMap BuildHeatMap();
