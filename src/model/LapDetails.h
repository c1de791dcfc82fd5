#pragma once

#include <cstdint>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Mean lap time (ms x TimeScale, rounded half to even) of the laps with 0 < LapTime < maxTime whose
// track and lap status equal the given ones (ignoring case; empty matches any). maxTime 0 means
// MaxLapTime, and no upper bound while that is 0 too. 0 when no lap counts. Raises ERangeError when
// the sum of the counted laps leaves 32 bits.
int32_t CalcAverageLapTime(const TLapTimesArray& laps, int32_t maxTime = 0, const QString& trackStatus = QString(),
                           const QString& lapStatus = QString());

// CalcAverageLapTime(laps) of the car with index `car`, kept between calls: a call walks only the
// laps written since the car's last one (and the last laps, which the records still fill in). A
// negative index walks every lap.
// Tuning().KeptLapFigures false: a car's average and its best-lap list (feeds/RmonRaceSteps.h) are
// made from every lap at every record (for comparisons).
int32_t KeptAverageLapTime(Session& session, TLapTimesArray& laps, int32_t car);

// The time of day (ms x TimeScale since midnight) at a session time: the session's start time of day
// plus the session time; -1 when the session has no start (a file that gives none), an empty cell.
// Time cards, the pit stop analysis and the stint report derive an imported race's times of day by it.
int64_t TimeOfDayAt(const Session& session, int64_t sessionTime);

// Stamps the flag period in force onto every lap, crossing and section time of the live cars,
// re-derives each lap's LeaderLap, ClassLeaderLap and gap to the leader from LapPositionLists, and
// corrects the crossings kept in LapDetails, LineCrossings and the LineCrossingLog table.
void ApplyFlagPeriods(Session& session);
// Only the second part: each lap's LeaderLap, ClassLeaderLap and gap to the leader, from
// LapPositionLists (a session imported whole, whose flags stand as the file gave them).
void DeriveAllLeaderLaps(Session& session);

void SortLapsByTime(TLapTimesArray& laps);
// The list's entries sorted the same way; the list is then one of places.
void SortLapsByTime(BestLapList& laps);
