#pragma once

// The model's program-wide settings: read from the program settings file and the settings windows,
// the same for every session the program follows (the session itself is model/Session.h).

#include <QString>
#include <cstdint>
#include <memory>

#include "model/DebugLog.h"
#include "model/DynArray.h"
#include "model/Session.h"

class IniFile;

// ---- Folders, colours and the diagnostic log ----

extern int32_t DefaultCarColor;
extern int32_t PitCarColor;
extern QString DatabaseFolder;
extern QString LogPath;
extern QString PlaybackFolder;
extern QString DatabaseLoadFolder;
extern DynArray<int32_t> GraphPalette;
extern bool ShowMinutes;
extern QString MapFileName;
extern DiagnosticLog DebugLogFile;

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
extern QString BlendLine;
extern QString BlendTrackLine;
extern QString StintStartLine;
extern QString StintEndLine;
extern QString PitInCommitLine;
extern QString CustomTrackInfo;  // a track record that replaces the feed's
extern QString SessionFilter;    // the only session code to process; empty = all
extern bool DatabaseEnabled;

// Puts every setting above back to its start value (program start).
void ResetModelSettings();
// Puts the settings, the current session and the caches derived from them back to their start
// values (program start; tests).
void ResetModelGlobals();
