#pragma once

#include "model/Session.h"

struct TCompetitorInfo;

// Looks ahead to the end of the session for one car: its RollingAverage of recent clean green
// laps and its LapsToGo. When the car leads it also sets the session's EstimatedLapsToGo and
// ProjectedFinishTime, LeaderReferenceLapTime, and the LapsToGo of the cars behind it.
// First points the display globals at the replay state while a replay is shown, else at the live
// data; the session figures are written to that record (ReplayState.SessionInfo or LiveSessionInfo).
void UpdateRaceProjection(Session& session, TCompetitorInfo& competitor);
