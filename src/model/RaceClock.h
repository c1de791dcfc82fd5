#pragma once

#include "model/SessionRecords.h"
#include "utils/TimeText.h"

// The session clock's text from the session time: what the status grid, the clocks and the results
// summary show as the time elapsed, for a clock worked out from the crossings as for one sent.
inline void FormRaceTimeText(TSessionInfo& s) { s.RaceTimeText = SecondsToTimeText(true, s.TimeDigits, s.ElapsedTime); }
