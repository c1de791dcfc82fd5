#pragma once

struct TCompetitorInfo;

// The laps at which the car must stop for fuel before the end of the session (FuelWindowLaps,
// ascending), from its tank capacity, its green economy and the session's track length and race
// length. A car without capacity or economy, or a session without track length, keeps its list.
// Raises ERangeError when a window lap does not fit 32 bits.
void CalculateFuelWindows(TCompetitorInfo& competitor);

// CalculateFuelWindows for every car of LiveCompetitors, in table order.
void CalculateAllFuelWindows();
