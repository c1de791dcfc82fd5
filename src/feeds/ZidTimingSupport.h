#pragma once

// What the analysis and live-event decoders share: the decoders the two routers call, the lap
// entries they grow, the session times they compute from stamps, and the crossing bookkeeping of a
// timing line (gap, line state, LineCrossingLog row, the line's crossing list).

#include <QString>
#include <cstdint>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/ZidClient.h"
#include "model/CompetitorRecords.h"
#include "platform/DateTime.h"

struct Session;

// ---- Decoders of the analysis object (called by ProcessAnalysis) ----
void ProcessLaps(ZidClient& client, const TJsonObject& laps);
void ProcessLap(ZidClient& client, TCompetitorInfo& car, const TJsonObject& lap);
void ProcessStints(ZidClient& client, const TJsonObject& stints);
void ProcessStint(ZidClient& client, TCompetitorInfo& car, const TJsonObject& stint, TDateTime stintStart);
void ProcessPitIn(ZidClient& client, const TJsonObject& pitList);
void ProcessPitOut(ZidClient& client, const TJsonObject& pitList);

// ---- Decoders of single live events (called by ProcessLiveEvents) ----
void ProcessLiveSector(ZidClient& client, const TJsonObject& event);
void ProcessLiveSection(ZidClient& client, const TJsonObject& event);
void ProcessLivePitIn(ZidClient& client, const TJsonObject& event);
void ProcessLivePitOut(ZidClient& client, const TJsonObject& event);
void ProcessFinishLine(ZidClient& client, const TJsonObject& event);
void ProcessLoop(ZidClient& client, const TJsonObject& event);

// ---- Shared pieces ----

// The car of a participant text (quotes removed), found or created; raises ERangeError when the text
// names no car that can be made.
TCompetitorInfo& ZidCar(Session& session, const QString& number);

// One instant of the feed: the stamp, its local date-time and its local time of day in ms, wrapped
// into one day.
struct ZidInstant {
  int64_t Ms = 0;
  TDateTime Local = 0;
  int64_t DayMs = 0;
};
ZidInstant ZidInstantOf(Session& session, int64_t msecs);

// Session time in ms (x TimeScale) of a local date-time; the stamps are whole milliseconds, so the
// difference is rounded back to them. Raises ERangeError when it leaves 32 bits.
int32_t ZidSessionMs(Session& session, TDateTime local);
// The same as a 64-bit value, without the 32-bit check.
int64_t ZidSessionMs64(Session& session, TDateTime local);

// The gap at a timing line in ms: the difference of the two times of day, a day added only when the
// new time lies more than 12 h before the last (a midnight wrap), 0 when not positive or when the
// line was never crossed.
int32_t ZidLineGap(int64_t lastTod, int64_t nowTod, int32_t scale);

// The crossing of timing line `lineIndex` (a valid index) at local time `at`, time of day dayMs: the
// prior car, the gap and minimum gap, the car's line distances and clock, and the line's latest
// crossing. Returns the prior car.
QString ZidLineState(Session& session, TCompetitorInfo& car, int32_t lineIndex, TDateTime at, int64_t dayMs);

// A LineCrossingLog row with Source "ZID" while DatabaseEnabled; a failing write goes to the debug
// log with the line being dispatched.
struct ZidCrossingRow {
  QString TimeLine;
  int64_t ElapsedTime = 0;
  int64_t Tod = 0;
  QString CrossingStatus;
  QString PriorCar;
  TDateTime TimeStamp = 0;
  bool HasTimeToLine = false;
  int64_t TimeToLine = 0;
};
void ZidWriteCrossingRow(ZidClient& client, const TCompetitorInfo& car, const ZidCrossingRow& row);

// The car's crossing of line `lineName` as the line lists and the model's crossing processing take it:
// its latest session time, the time of day dayMs (x TimeScale), the flag, its current lap and gap.
TCrossingInfo ZidCrossing(Session& session, const TCompetitorInfo& car, const QString& lineName, const QString& status,
                          const QString& prior, TDateTime at, int64_t dayMs);

// The error-log text of a value: pretty printed with an indent of 2.
QString ZidPretty(const TJson& value);

// A driver's name for lap and stint texts: the full name, else first and last name; empty when the
// entry has neither.
QString ZidDriverName(const TTeamDriver& driver);
