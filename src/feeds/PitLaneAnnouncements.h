#pragma once

// Race control tells whether the pit lane is open by announcing it in words; the session keeps
// the last such announcement as its pit-lane status, which the status panel and the track map show
// and the pit-in commit crossings record.

#include <QString>

struct TSessionInfo;

// "PITS ARE OPEN" (any case) sets u'O', else "PITS ARE CLOSED" sets u'C'; any other text leaves
// the status as it was. True when the text named the pit lane.
bool NotePitLaneAnnouncement(TSessionInfo& info, const QString& text);
