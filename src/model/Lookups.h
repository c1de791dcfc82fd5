#pragma once

// Lookups over the track layout, the crossing lists and the on-track order.

#include <cstdint>

#include <QString>
#include "model/Session.h"

// Index in TrackData.Sections of the first section named `Name` (any case), else of the first whose
// Alias is `Name` exactly; -1 when none.
int32_t FindSection(Session& session, const QString& Name);

// Index of the first section whose Alias is `Alias` exactly; -1 when none.
int32_t FindSectionByAlias(Session& session, const QString& Alias);

// Index in TrackData.TimeLines of the first line whose Name or Alias is `Name` exactly. A missing line
// is appended when `Create` (Position -1); "FL" and "T1" always name the same line. -1 for an empty
// name or a missing line without `Create`.
int32_t GetTimeLineIndex(Session& session, const QString& Name, bool Create);

class TCrossingList;

// The crossing list kept for the line at `line` in TrackData.TimeLines, found by the line's name (a
// list may still stand at an older index of its line); null when the line or its list does not exist.
const TCrossingList* LineCrossingsOf(Session& session, int32_t line);

// The car whose crossing of the line comes first at or after / last before the session time `Seconds`
// (an empty line name means the lap start line); competitor index or -1.
int32_t FindNextCrossingCar(Session& session, const QString& LineName, double Seconds);
int32_t FindLastCrossingCar(Session& session, const QString& LineName, double Seconds);

// The last running car of OnTrackOrder (in a race: the last one behind the track-position leader);
// competitor index or -1.
int32_t FindLastRunningCar(Session& session);

// The session's team car follows the first car of `teamCars` (a comma list): its index and a copy of
// its record; a car not in the session yet leaves no number. An empty list changes nothing (a car
// chosen on the map stays).
void FollowTeamCar(Session& session, const QString& teamCars);
