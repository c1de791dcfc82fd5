#pragma once

// The model's program-wide settings: read from the program settings file and the settings windows,
// the same for every session the program follows (the session itself is model/Session.h). They are
// one group of the program's settings object (model/ProgramSettings.h).

#include <QString>
#include <cstdint>
#include <memory>

#include "model/DebugLog.h"
#include "model/DynArray.h"
#include "model/Session.h"

class IniFile;

struct ModelSettings {
  // ---- Folders and colours ----
  int32_t DefaultCarColor = 0;
  int32_t PitCarColor = 0;
  QString DatabaseFolder;
  QString LogPath;
  QString PlaybackFolder;
  QString DatabaseLoadFolder;
  DynArray<int32_t> GraphPalette;
  bool ShowMinutes = false;
  QString MapFileName;

  // ---- Settings (the settings windows and the program settings file overwrite the start values) ----

  int32_t PitStopRange = 5000;
  int32_t MinimumPitStopTime = 0;
  // The shortest pit stop the rules allow (0: none) and the time from the pit box to the pit exit,
  // both ms x time scale.
  int32_t MinimumRequiredPitTime = 0;
  int32_t PitBoxToPitOutTime = 0;
  double FuelCapacity = 18.5;
  int32_t PitWarnColor = 0x00A5FF;
  int32_t PitAlertColor = 0x0000FF;
  int32_t MaxLapTime = 1200000;
  int32_t MaxTrackTime = 1800000;  // a lap longer than this, without pit lines, is a pit stop
  int32_t ResultsDigits = 3;
  int32_t TowThreshold = 70000;
  bool TowFilter = false;
  bool IgnoreInLapSectionTimes = false;
  int32_t YellowLapsToAverage = 1;
  bool ExcludeOtherClasses = false;
  bool SectionRankByPercent = false;
  bool UseIndividualMaxLaps = false;
  bool HideInactive = false;
  bool UseSectionTime = false;
  int32_t LiveSectionDigits = 0;
  bool ShowDiagnostics = false;
  int32_t PitStopTime = 0;
  double FuelFlowRate = 0.0;
  int32_t ReportDigits = 0;
  int32_t PitStopDigits = 0;
  double HoldTime = 0.0;
  double PaceThreshold = 0.0;
  int32_t PersonalBestColor = 0x00FF00;
  std::shared_ptr<IniFile> DriversIni;  // "Drivers.txt", held in memory; none at start
  int32_t RowsToShade = 1;
  QString TowTimeLines = QStringLiteral(",SF,SFT,T1,T1T,BS,T3,T3T,FS,");  // with a leading and a trailing comma
  int32_t BrakeThreshold = 40;
  int32_t ThrottleThreshold = 3;
  double SteeringThreshold = 0.15;
  int32_t LapsToAverage = 3;
  QString PitLaneSection = QStringLiteral("PIT");
  QString PitInLine;
  QString PitOutLine;
  QString BlendLine;
  QString BlendTrackLine;
  QString StintStartLine;
  QString StintEndLine;
  QString PitInCommitLine;
  QString CustomTrackInfo;  // a track record that replaces the feed's
  QString SessionFilter;    // the only session code to process; empty = all
  bool DatabaseEnabled = true;
};

// MaxLapTime and MaxTrackTime of the program settings file's [SessionResults], with the window's
// defaults (2 and 3 minutes at the live time scale): the window and teskaro-headless read them alike.
void ReadLapTimeLimits(Session& session, IniFile& ini);

// Puts every setting above back to its start value and closes the diagnostic log (program start).
void ResetModelSettings();
// Puts the settings, the current session and the caches derived from them back to their start
// values (program start; tests).
void ResetModelGlobals();

#include "model/ProgramSettings.h"  // the object that holds these
