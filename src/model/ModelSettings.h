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
  // The longest lap that counts in an average: 20 minutes, so that no circuit leaves out its laps.
  int32_t MaxLapTime = 1200000;
  // Without pit lines, an overlong lap is a stop only when it is also longer than this (0: no floor;
  // the car's own pace and the field's decide, feeds/RmonPassingRecords.cpp).
  int32_t MaxTrackTime = 0;
  int32_t ResultsDigits = 4;
  int32_t TowThreshold = 70000;
  bool IgnoreInLapSectionTimes = false;
  int32_t YellowLapsToAverage = 1;
  bool UseSectionTime = false;
  int32_t LiveSectionDigits = 4;
  bool ShowDiagnostics = false;
  int32_t PitStopTime = 15000;
  double FuelFlowRate = 0.0;
  int32_t ReportDigits = 4;
  int32_t PitStopDigits = 4;
  double HoldTime = 5000.0;
  double PaceThreshold = 1.05;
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

// The keys of the program settings file that shape the session (the lap limits at the live time
// scale, the results digits, the laps of the averages, the section mode), each with the start value
// above as its default: the window and teskaro-headless read them alike.
void ReadModelSettingsFile(Session& session, const IniFile& ini);

// The track map the settings file names ([TrackMap] filename), unless one is chosen already: a name
// that is no file is looked for in `mapFolder`. The follower reads it without a map window.
void ReadMapFileName(const IniFile& ini, const QString& mapFolder);

// Puts every setting above and the main window's options (ProgramSettings::MainOptions) back to
// their start values and closes the diagnostic log (program start).
void ResetModelSettings();
// Puts the settings, the current session and the caches derived from them back to their start
// values (program start; tests).
void ResetModelGlobals();

#include "model/ProgramSettings.h"  // the object that holds these
