#pragma once

// The rounds of race standings a feed sends since its time of day went back while its session clock
// ran on: a clock corrected live, or a capture joined from two evenings (a splice). The standings
// and laps of before a splice are of the evening before: the order puts the cars scored only then
// behind, and a car's laps of this session leave those out.

#include <QString>
#include <cstdint>

#include "model/Session.h"

// The time of day went back: a new round begins, and each car's lap entries of this moment are kept.
void BeginStandingsRound(Session& s);
// A car the round scored came with fewer laps at a later session time than it had: the round is a
// splice of two evenings. Nothing before the first round.
void MarkStandingsRoundSpliced(Session& s);
// Whether the latest round is a splice of two evenings.
bool IsStandingsRoundSpliced(const Session& s);
// Whether the cars the feed has not scored since the latest splice stand after those it has: once
// the spliced round went a lap (or a later round began).
bool StandingsOfBeforeStandBehind(const Session& s);
// Whether the feed scored the car (by RegNr) since the latest splice (always, with none).
bool ScoredSinceSplice(const Session& s, const QString& car);
// Whether a leader's lap that ended at session time `elapsed` (ms x time scale) ended before today's
// feed began, after a splice: no flag of today was seen during it.
bool LapEndedBeforeSplicedFeed(const Session& s, int64_t elapsed);

// The flag a leader's lap ended under, from the lap chart's entry for it, for the recounts of the
// green and yellow laps; `before` carries the previous lap's state. A place the chart keeps for a lap
// nobody was seen ending (no time, no state) counts under no flag.
char16_t LeaderLapFlagOfEntry(const Session& s, const TLapInfo& leader, QChar& before);
// Whether a car's lap entry (its number and session time, ms x time scale) is one of the evening
// before a splice: not a lap the car ran in this session.
bool IsLapOfEveningBefore(const Session& s, const QString& car, int32_t lap, int64_t elapsed);
