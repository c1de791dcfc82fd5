#pragma once

// Driver stints: each car's list of uninterrupted spells of one driver (TCompetitorInfo.Stints, the
// last one being the current stint), their lap statistics, and their rows in the session database's
// Stints table. Table rows are written only while SessionDb().StintsTable is bound to an open database; they
// run inside whatever transaction the caller holds.
//
// A negative argument selects the default: Time -> Telemetry.ElapsedTime, Lap -> CurrentLap,
// TimeOfDay -> derived from the time (StartDateTime + Time / 1000 / TimeScale / 86400), Rank (below
// 1) -> Rank, StintIndex -> the last stint; an empty Driver -> the car's Driver.

#include <cstdint>
#include <vector>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// The time of day a stint keeps for a session time: the session's date and clock at that time (a
// bare time of day while the session has no date).
double StintTimeOfDay(Session& session, int32_t time);

// The session's start came to hold its date (its start was a bare time of day until then): every
// stint time of day taken before takes the date its session time falls on, as StintTimeOfDay dates
// those taken after. The stored rows follow.
void DateStintTimes(Session& session);

// The feed told the session's date `date` (days): a session without one takes it, its start with it
// (a start already known keeps its time of day), and the stint times taken before are dated.
void TakeSessionDate(Session& session, int32_t date);

// Opens a stint (closing a still-running previous one at the new start). Returns the new stint's
// index, or 0 when Lap is 0 and the car already has stints (nothing done).
int32_t StartNewStint(Session& session, TCompetitorInfo& Competitor, int32_t Time, int32_t Lap, double TimeOfDay,
                      int32_t Rank);

// Extends or closes a stint at Time and Lap; a time past the planned session length is capped at it.
// A time before the stint's start only lowers its StartLap (when Lap is smaller).
void UpdateStint(Session& session, TCompetitorInfo& Competitor, int32_t Time, int32_t Lap, double TimeOfDay,
                 int32_t Rank, int32_t StintIndex);

// Records who drives a stint (creating the first stint when the car has none). A driver text holding
// "/" (a pair of names) only fills an empty DriverName.
void SetStintDriver(Session& session, TCompetitorInfo& Competitor, const QString& Driver, int32_t StintIndex,
                    int32_t Time, int32_t Lap, int32_t Rank, double TimeOfDay);

// A driver change at the car's latest crossing: closes the current stint (one its pit entry ended
// keeps that end) and opens the next one.
void SetDriverAfterLastPit(Session& session, TCompetitorInfo& Competitor);

// Brings every stint's green, yellow, average and fastest lap figures up to date with the car's
// laps. A stint keeps the sums of its laps older than the last three; those are added once, the
// latest laps are read again each time. Raises ERangeError when a sum of lap times leaves the
// 32-bit range.
void UpdateStintAverages(Session& session, TCompetitorInfo& Competitor);

// Whoever changes the time or status letters of laps older than a car's last three (flag periods
// stamped afresh, an import) calls this: every stint sums its laps again.
void LapRecordsEdited();

// Writes every stint of LiveCompetitors into the Stints table (keyed by car and StartLap), emptying
// the table first when asked.
void SaveAllStints(Session& session, bool EmptyFirst);
// Writes every stint of one car into the Stints table the same way, the rows of the stints that
// started on `movedFrom` laps (stints whose start lap changed) deleted first.
void SaveCarStints(Session& session, const TCompetitorInfo& Competitor, const std::vector<int32_t>& movedFrom = {});
