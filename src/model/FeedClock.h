#pragma once

// The clock that timing-line crossings are stamped with and that the maps estimate car positions
// at. Live it is the computer's clock. A replay of a raw log hands in the log's own time: played
// faster than real time, or drawn after the replay ended, a map then still puts each car where the
// log had it at that moment, not where the wall clock would.

#include <functional>

#include "platform/DateTime.h"

TDateTime FeedNow();
// The replay's clock; an empty one gives the computer's clock back. `known` tells whether the log
// has given its time yet (until then the clock reads the computer's).
void SetFeedClock(std::function<TDateTime()> clock, std::function<bool()> known = {});
bool FeedClockFollowsLog();
// Whether FeedNow reads the feed's own time: live always, in a replay once the log gave one.
bool FeedClockKnown();
// The time of the latest capture-time line ("##") of a replayed capture; 0 when it has none.
void SetFeedCaptureClock(std::function<TDateTime()> capture);
TDateTime FeedCaptureTime();
