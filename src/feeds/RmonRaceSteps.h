#pragma once

// The steps of the race record $G, shared by the files that hold them: the record's values, the
// completed lap (lap record, fuel, lap chart) and the checks of the car's standing.

#include <QString>
#include <cstdint>

#include "feeds/FeedBounds.h"
#include "model/CompetitorRecords.h"
#include "model/SessionLimits.h"

struct Session;

// One $G record as the steps see it.
struct RaceRecord {
  int32_t Pos = 0;    // position (0 when the field was empty)
  QString Car;        // car number, the competitor's key
  int32_t Laps = 0;   // laps completed
  int64_t Total = 0;  // race time at the end of the last lap, ms
  int32_t Index = -1;
  int32_t OldRank = 0;
  bool NewLap = false;
  bool NoLapCount = false;  // the laps field was empty: the record says nothing of the car's laps
  bool Timed = false;       // the record's total less the car's gave the lap's time
  QString Line;             // the record as received, for a notice
};

// Whether the car's lap entry `lap` was stored with this session time: a record of a lap the car
// has, sent again (a reconnect's burst, a log started over), not a word of the timing system's now.
bool LapSentAgain(const TCompetitorInfo& car, int32_t lap, int64_t elapsedMs);
// The timing system took laps away (a penalty, a correction, the end of a burst of stale records):
// the car has `laps` laps, and the entries of the laps above go, so that they are run again afresh.
void TakeLapsAway(TCompetitorInfo& car, int32_t laps);

// Fuel of the pace laps in lap entry 0 (a record with 0 laps).
void AddStartingFuel(Session& session, TCompetitorInfo& car);
// Lap time and fuel used of the lap the record completes, before the car's totals move on.
void AddLapTimeAndFuel(Session& session, TCompetitorInfo& car, RaceRecord& record);
// The completed lap: its entry in the lap list, its status letter, its slot in the lap chart, the
// car's current lap and the fuel windows of the field.
void CompleteLap(Session& session, TCompetitorInfo& car, const RaceRecord& record);

// A running car not seen for three of its laps (its last lap, and with byBestLapToo its best lap)
// since its last finish-line time has stopped reporting: "(Active)", and its running stint ends there.
void CheckOwnLaps(Session& session, TCompetitorInfo& car, bool byBestLapToo);

// BestLaps := the car's lap records by lap time, equal times in lap order. A new lap, or one whose
// time changed, is put in its place by a binary search; the others stay where they are, uncopied.
void RefreshBestLaps(Session& session, TCompetitorInfo& car, int32_t index);

// to := from, leaving texts and lists alone when they are already the same ones, so that refreshing
// an unchanged copy of a lap costs no reference counting.
void CopyLap(TLapTimes& to, const TLapTimes& from);

// Index of the car in RankOrder entry k when that car stands in place k; -1 for an entry outside the
// order, a zeroed entry or one left behind by a car that has moved.
int32_t RankedCarAt(Session& session, int32_t k);

// Time of day (ms) of a session time: the offset of the latest clock record (else the session's
// start time) plus it, within one day.
int64_t SessionTimeOfDay(Session& session, int64_t elapsed);
// Whether a session time has a time of day: a clock record or the start gave one.
bool SessionTimeOfDayKnown(const Session& session);
