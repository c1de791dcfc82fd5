#pragma once

// Race control's corrections of the live stints; after each the session's Stints rows are written
// again from the model (the file's other sessions keep theirs).

#include <cstdint>

struct Session;

// Joins every stint that begins exactly when the car's previous stint ended to that stint (it takes
// the later one's end, end lap, driver and end rank). Returns how many were joined.
int32_t CleanDuplicateStints(Session& session);

// Ends at the red time r (ms x scale) every stint running across it (start before r, end after).
// Returns how many were cut; nothing for r <= 0.
int32_t ExcludeRedTimes(Session& session, int64_t r);

// Writes the session's Stints rows again from the model.
void ResetStints(Session& session);
