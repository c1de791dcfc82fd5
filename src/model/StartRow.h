#pragma once

#include <cstdint>

struct TCompetitorInfo;

// The session time of a car's start row (lap 0 of SessionLog), the one rule for the feed's row and
// for a database made later: the car's total at its last record on lap 0 ("no time": -1), which lap
// entry 0 keeps. A car without that entry (a session loaded from a file) has the start of its first
// timed lap, or while on lap 0 its total.
int64_t StartRowTime(const TCompetitorInfo& car);
