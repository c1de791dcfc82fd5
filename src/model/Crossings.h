#pragma once

// Applies one timing-line crossing of one car to the model: the section times it starts or ends in
// the car's lap records, the pit stop the pit-lane section opens or closes, the fuel reset of a real
// stop, the car's best sections and optimal lap, its green and yellow section averages, and the
// driver stint at the lap start, pit-in and pit-out lines. Laps, positions and status words are the
// decoders' business.

#include <cstdint>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"
#include "model/SessionLimits.h"

// The highest lap index a crossing may address (far beyond any session); a crossing past it is
// refused before it changes anything.
inline constexpr int32_t kMaxCrossingLap = kMaxLapsPerCar;

// True when a crossing of `crossingLine` counts as a crossing of `lineName`: the same name, or the
// name with its first "P" made "T" (a pit-lane line "P1" stands for the track line "T1"). An empty
// name is no line.
bool IsCrossingOnLine(const QString& crossingLine, const QString& lineName);

// The crossing status of a crossing of the line: "T" on a track line, "P" on a pit-lane line, else
// the name's first letter.
QString CrossingStatusOf(const QString& lineName);

// The pit stops among a car's pit-lane passages: a car sent into the pit lane by a red flag, or
// coming in after the chequered flag, makes no stop of it, so such a passage is kept but not counted.
int64_t CountPitStops(const DynArray<TSectionTimes>& stops);
// A track status under which a pit-lane passage is a visit and no stop: red ("R...") or chequered ("K").
bool IsUncountedPitStatus(const QString& trackStatus);
// A passage entered under such a status: listed with the stops (its flag telling why), never counted.
bool IsUncountedPitVisit(const TSectionTimes& stop);

// A track without pit lines: no pit sections, and no crossing of a pit-lane line has come. Its stops
// are estimates from overlong laps.
bool TrackWithoutPitLines(Session& session);

// Applies the crossing to the car (an element of LiveCompetitors). The caller keeps the car's
// CurrentLap at the lap of the crossing while the session clock runs. While DatabaseEnabled, every
// completed section adds a SectionLog row inside the caller's transaction; a failing row write is
// caught and reported in FeedErrorText. Raises ERangeError, before changing anything, when the lap
// index is negative or past kMaxCrossingLap, or when the crossing's times do not fit 32 bits.
void ProcessCrossing(Session& session, TCompetitorInfo& Competitor, TCrossingInfo Crossing);
