#pragma once

// The one live model of the session, shared by the whole program, and the model's settings.
// Every global holds its start value (set in ResetModelGlobals) from program start.

#include <array>
#include <cstdint>
#include <memory>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/DebugLog.h"
#include "model/DynArray.h"
#include "model/LineCrossingList.h"
#include "model/SessionRecords.h"

class IniFile;

// ---- The session ----

// The live competitor table; every order and lookup indexes it.
extern ArrayOfCompetitors LiveCompetitors;
// The table the views draw from: shares LiveCompetitors, or ReplayState.Competitors during a replay.
extern ArrayOfCompetitors DisplayCompetitors;
// The order beside DisplayCompetitors: shares RankOrder, or the replay's first order.
extern TArrayOfScoreboard DisplayOrder;
extern TSessionInfo LiveSessionInfo;
// A session's time scale (times are in ms x scale); 1 when unset or not a scale at all.
inline int32_t TimeScaleOf(const TSessionInfo& session) { return session.TimeScale > 0 ? session.TimeScale : 1; }
// A lap or section time (ms x scale) a table shows: from 1 ms up, a red-flag lap of over an hour
// included, but not the two "no time" markers, 3599999 ms and one hour (each x scale).
inline bool IsShownTime(int64_t time, int32_t scale) {
  const int64_t s = scale > 0 ? scale : 1;
  return time >= 1 && time != 3599999 * s && time != 3600000 * s;
}
// A copy of LiveSessionInfo (or of the replay's) made at each display pass.
extern TSessionInfo DisplaySessionInfo;
extern TCompetitorInfo TeamCarInfo;
extern int32_t TeamCarIndex;  // -1 = no team car
extern TTrackData TrackData;

// The nine sorted orders, in this order (the replay state keeps its counterparts the same way).
extern TArrayOfScoreboard RankOrder;
extern TArrayOfScoreboard BestLapOrder;
extern TArrayOfScoreboard BestRunOrder;
extern TArrayOfScoreboard ValidLapOrder;
extern TArrayOfScoreboard TrackPositionOrder;
extern TArrayOfScoreboard TimeLimitOrder;
extern TArrayOfScoreboard OnTrackOrder;
extern TArrayOfScoreboard PitLaneOrder;
extern TArrayOfScoreboard TrackAndPitOrder;

extern ArrayOfLeaders ClassLeaders;                 // index = ClassNr
extern ArrayOfLeaders TrackClassLeaders;            // per class the first car in TrackPositionOrder
extern DynArray<LapPositionList> LapPositionLists;  // per lap, per position (model/SessionRecords.h)
extern DynArray<TAnnouncements> Announcements;
extern TLapTimes SessionBestLap;
extern TLapTimes DefaultLap;
extern TLapTimes YellowLap;
extern ArrayOfFlagInfo FlagPeriods;
extern DynArray<TLapDetails> LapDetails;
extern DynArray<TLineCrossingList> LineCrossings;  // index = timing-line index
extern TReplayState ReplayState;
extern DynArray<TSectionTimes> MinimumSectionTimes;  // index = section index
extern TLapTimesArray LeaderLaps;                    // index = lap
extern int32_t DefaultCarColor;
extern int32_t PitCarColor;
extern QString DatabaseFolder;
extern QString LogPath;
extern QString PlaybackFolder;
extern QString DatabaseLoadFolder;
extern QString FeedErrorText;  // one complaint per line, each ending CR LF
extern bool ReplayJumping;
extern ArrayOfTelemLog TelemetryLog;
extern ArrayOfHeatMap HeatMap;
extern DynArray<int32_t> GraphPalette;
extern bool ShowMinutes;
extern int32_t MostLapsLed;
extern QString MapFileName;
extern DiagnosticLog DebugLogFile;
extern int32_t LeaderReferenceLapTime;

// ---- Settings (the settings windows and the program settings file overwrite the start values) ----

extern int32_t PitStopRange;
extern int32_t MinimumPitStopTime;
// The shortest pit stop the rules allow (0: none) and the time from the pit box to the pit exit,
// both ms x time scale.
extern int32_t MinimumRequiredPitTime;
extern int32_t PitBoxToPitOutTime;
extern double FuelCapacity;
extern int32_t PitWarnColor;
extern int32_t PitAlertColor;
extern int32_t MaxLapTime;
extern int32_t MaxTrackTime;  // a lap longer than this, without pit lines, is a pit stop
// MaxLapTime and MaxTrackTime of the program settings file's [SessionResults], with the window's
// defaults (2 and 3 minutes at the live time scale): the window and teskaro-headless read them alike.
void ReadLapTimeLimits(IniFile& ini);
extern int32_t ResultsDigits;
extern int32_t TowThreshold;
extern bool TowFilter;
extern bool IgnoreInLapSectionTimes;
extern int32_t YellowLapsToAverage;
extern bool ExcludeOtherClasses;
extern bool SectionRankByPercent;
extern bool UseIndividualMaxLaps;
extern bool HideInactive;
extern bool UseSectionTime;
extern int32_t LiveSectionDigits;
extern bool ShowDiagnostics;
extern int32_t PitStopTime;
extern double FuelFlowRate;
extern int32_t ReportDigits;
extern int32_t PitStopDigits;
extern double HoldTime;
extern double PaceThreshold;
extern int32_t PersonalBestColor;
extern std::shared_ptr<IniFile> DriversIni;  // "Drivers.txt", held in memory; none at start
extern int32_t RowsToShade;
extern QString TowTimeLines;  // with a leading and a trailing comma
extern int32_t BrakeThreshold;
extern int32_t ThrottleThreshold;
extern double SteeringThreshold;
extern int32_t LapsToAverage;
extern QString PitLaneSection;
extern QString PitInLine;
extern QString PitOutLine;
extern int32_t PitInLineIndex;   // -1 = none
extern int32_t PitOutLineIndex;  // -1 = none
extern int32_t PitSectionIndex;  // -1 = none
extern QString BlendLine;
extern QString BlendTrackLine;
extern QString StintStartLine;
extern QString StintEndLine;
extern QString PitInCommitLine;
extern QString CustomTrackInfo;  // a track record that replaces the feed's
extern QString SessionFilter;    // the only session code to process; empty = all
extern bool DatabaseEnabled;
extern bool AbortSessionRestore;

// Puts every global above back to its start value (program start; tests).
void ResetModelGlobals();
