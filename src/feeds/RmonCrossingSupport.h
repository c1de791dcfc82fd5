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

// The crossing into the car's lap entry crossing.Lap at line lineIndex (its lines and sections grown
// to the layout's), as both feeds store a car's crossings: the rolling lap and the lap's place at each
// line read them from there. The lap's minimum gap follows its gap on track.
void StoreCrossingInLap(Session& session, TCompetitorInfo& car, int32_t lineIndex, const TCrossingInfo& crossing);

// The crossing into the crossing list of line `lineIndex` (ERangeError for an index outside the
// layout), in ascending session time after equal times; the list's last car follows the newest.
void AddToLineList(Session& session, int32_t lineIndex, const TCrossingInfo& crossing);
