#pragma once

#include <cstdint>
#include "model/Session.h"

struct TCompetitorInfo;

// The laps at which the car must stop for fuel before the end of the session (FuelWindowLaps,
// ascending), from its tank capacity, its green economy and the session's track length and race
// length. A car without capacity or economy, or a session without track length, keeps its list.
// Raises ERangeError when a window lap does not fit 32 bits.
void CalculateFuelWindows(Session& session, TCompetitorInfo& competitor);

// CalculateFuelWindows for every car of LiveCompetitors, in table order, but for cars whose figures
// and list are those of their last working out.
//
// Inside a drain a pass looks only at the cars named since the last one (NoteFuelWindowCar, which
// NoteCrossingCar calls), while the session's figures stand as they were and each car's race length
// is the session's; ForgetFuelWindowField (ForgetPreparedField calls it) makes the next pass take
// the whole field. IncrementalFuelWindows false takes it every time (for comparisons). What it keeps
// between passes is the session's own (Session::Derived).
void CalculateAllFuelWindows(Session& session);
void NoteFuelWindowCar(Session& session, int32_t index);
void ForgetFuelWindowField(Session& session);
