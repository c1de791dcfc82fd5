#pragma once

// The decoders the dispatcher routes to, one per JSON member it knows. Each is registered under its
// routine name in DefaultZidDecoders (ZidDispatch.cpp) and lives in the file of its channel
// (ZidSession*.cpp, ZidAnalysis.cpp, ZidLiveEvents.cpp, ZidWeather.cpp, ...).

#include "feeds/ZidClient.h"

struct TLapTimes;

// timing.session (the whole "session" member).
void ProcessSession(ZidClient& client, const TJson& value);
// timing.analysis; value is an object (the router checks).
void ProcessAnalysis(ZidClient& client, const TJson& value);
// timing.liveEvents.
void ProcessLiveEvents(ZidClient& client, const TJson& value);
void ProcessWeather(ZidClient& client, const TJson& value);
void ProcessRaceControl(ZidClient& client, const TJson& value);
void ProcessGps(ZidClient& client, const TJson& value);
void ProcessRGps(ZidClient& client, const TJson& value);

// The decoders of the session object's members, called by ProcessSession.
void ProcessSessionInfo(ZidClient& client, const TJson& value);
void ProcessStatus(ZidClient& client, const TJson& value);
void ProcessTrack(ZidClient& client, const TJson& value);
void ProcessClasses(ZidClient& client, const TJson& value);
void ProcessEntry(ZidClient& client, const TJson& value);
void ProcessStartingGrid(ZidClient& client, const TJson& value);
void ProcessFlags(ZidClient& client, const TJson& value);
// One flag record; live for a record of the live events (only then does type "ALL" set the flag).
void ProcessFlag(ZidClient& client, const TJsonObject& flag, bool live);
// A car crossed the line under the chequer: once the leader's finish lap is in, it counts under the
// flag before the chequer, in the session's totals and the chequer's row.
void CountZidFinishLap(ZidClient& client);
void ProcessStandings(ZidClient& client, const TJson& value);

// The section data of one lap of one car into that lap entry's section times (growing, never
// shrinking them). Called by the lap, standings and live-event decoders. The loop sectors and
// sectors announce the crossing of `car` (its index in LiveCompetitors; -1: a crossing without its car).
void ProcessSections(ZidClient& client, TLapTimes& lap, const TJsonObject& sections);
void ProcessLoopSectors(ZidClient& client, TLapTimes& lap, const TJsonObject& loopSectors, int32_t car = -1);
void ProcessSectors(ZidClient& client, TLapTimes& lap, const TJsonObject& sectors, int32_t car = -1);
