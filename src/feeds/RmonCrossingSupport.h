#pragma once

// What the passing ($J, $JQ) and line-crossing ($L) handlers share: the car fields that the record
// layout keeps without a name of their own, the car-number rules of those records, and feed times
// read straight from a field view.

#include <QString>
#include <QStringView>
#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"

struct Session;

// ---- Unnamed fields of the car's records, by what the crossing handlers keep in them ----

// Time of day in seconds of the car's latest timing-line crossing.
inline double& TelemetryTimeOfDay(TTelemetryData& t) { return t.Field21; }
// Lap distance (metres) of the timing line the car crossed last.
inline double& TelemetryLineDistance(TTelemetryData& t) { return t.Field29; }
// The car's distance along the lap; set to the line's distance at a crossing, moved on by the maps.
inline double& TelemetryTrackDistance(TTelemetryData& t) { return t.Field313; }
// Local clock time at which the latest crossing arrived.
inline double& TelemetryClockTime(TTelemetryData& t) { return t.Field321; }
// Track status at the latest crossing.
inline QString& TelemetryTrackStatus(TTelemetryData& t) { return t.Field369; }
// Track status and pit-lane state when the car crossed the pit-in commit line, and its session time.
inline QString& PitInCommitStatus(TCompetitorInfo& c) { return c.Field3764; }
inline int32_t& PitInCommitTime(TCompetitorInfo& c) { return c.Field3768; }
// The timing line's crossing counter (reset at every crossing).
inline int32_t& TimeLineCrossingCounter(TTimeLine& l) { return l.Field34; }

// ---- Car numbers ----

// Transponder tests ("Tx...") and the timing system's own entries ("9X.." of 4 or more characters)
// are not cars.
bool IsTransponderTest(QStringView number);
bool IsSystemEntry(QStringView number);

// ---- Feed times from a field view ("." as decimal point whatever the format settings say) ----

int32_t FeedViewToMSecs(QStringView text);
double FeedViewToSeconds(QStringView text);

// A "mm/dd/yyyy" date; false when the text is none.
bool ReadFeedMonthDayYear(QStringView text, double& date);

// "Filter --- Unrelated ---": an entry without driver names whose number is a transponder code
// ("Tx" and its digits, or seven digits or more) is not followed.
bool IsUnrelatedEntry(const TCompetitorInfo& car);

// A 64-bit time or gap in a 32-bit field: held at the nearest end of its range.
int32_t ClampedInt32(int64_t value);

// The car's lap entry `lap`, the list grown to reach it (the team car's copy follows the grown list).
// The lap comes from the feed and is checked before it sizes anything: ERangeError past
// kMaxCrossingLap or below 0.
TLapTimes& CrossingLapEntry(Session& session, TCompetitorInfo& car, int32_t lap);

// The crossing into the crossing list of line `lineIndex` (ERangeError for an index outside the
// layout), in ascending session time after equal times; the list's last car follows the newest.
void AddToLineList(Session& session, int32_t lineIndex, const TCrossingInfo& crossing);
