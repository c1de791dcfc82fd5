#include "model/ModelSettings.h"

#include "model/PassAround.h"

#include "model/DerivedOrders.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"

int32_t DefaultCarColor;
int32_t PitCarColor;
QString DatabaseFolder;
QString LogPath;
QString PlaybackFolder;
QString DatabaseLoadFolder;
DynArray<int32_t> GraphPalette;
bool ShowMinutes;
QString MapFileName;
DiagnosticLog DebugLogFile;

int32_t PitStopRange;
int32_t MinimumPitStopTime;
int32_t MinimumRequiredPitTime;
int32_t PitBoxToPitOutTime;
double FuelCapacity;
int32_t PitWarnColor;
int32_t PitAlertColor;
int32_t MaxLapTime;
int32_t MaxTrackTime;
int32_t ResultsDigits;
int32_t TowThreshold;
bool TowFilter;
bool IgnoreInLapSectionTimes;
int32_t YellowLapsToAverage;
bool ExcludeOtherClasses;
bool SectionRankByPercent;
bool UseIndividualMaxLaps;
bool HideInactive;
bool UseSectionTime;
int32_t LiveSectionDigits;
bool ShowDiagnostics;
int32_t PitStopTime;
double FuelFlowRate;
int32_t ReportDigits;
int32_t PitStopDigits;
double HoldTime;
double PaceThreshold;
int32_t PersonalBestColor;
std::shared_ptr<IniFile> DriversIni;
int32_t RowsToShade;
QString TowTimeLines;
int32_t BrakeThreshold;
int32_t ThrottleThreshold;
double SteeringThreshold;
int32_t LapsToAverage;
QString PitLaneSection;
QString PitInLine;
QString PitOutLine;
QString BlendLine;
QString BlendTrackLine;
QString StintStartLine;
QString StintEndLine;
QString PitInCommitLine;
QString CustomTrackInfo;
QString SessionFilter;
bool DatabaseEnabled;

void ResetModelGlobals() {
  ResetDerivedOrders();
  if (GridSettingsReady) ResetGridSettings();
  ResetSession();
  // The number lookup must not answer from the table that was: a new table of the same length
  // would find the old cars' indexes.
  CompetitorTableChanged();
  PassAroundColor = kDefaultPassAroundColor;
  ResetModelSettings();
}

// The start values live here only, so that program start and a test reset cannot drift apart.
void ResetModelSettings() {
  DefaultCarColor = 0;
  PitCarColor = 0;
  DatabaseFolder.clear();
  LogPath.clear();
  PlaybackFolder.clear();
  DatabaseLoadFolder.clear();
  GraphPalette.Clear();
  ShowMinutes = false;
  MapFileName.clear();
  DebugLogFile.Close();

  PitStopRange = 5000;
  MinimumPitStopTime = 0;
  MinimumRequiredPitTime = 0;
  PitBoxToPitOutTime = 0;
  FuelCapacity = 18.5;
  PitWarnColor = 0x00A5FF;
  PitAlertColor = 0x0000FF;
  MaxLapTime = 1200000;
  MaxTrackTime = 1800000;
  ResultsDigits = 3;
  TowThreshold = 70000;
  TowFilter = false;
  IgnoreInLapSectionTimes = false;
  YellowLapsToAverage = 1;
  ExcludeOtherClasses = false;
  SectionRankByPercent = false;
  UseIndividualMaxLaps = false;
  HideInactive = false;
  UseSectionTime = false;
  LiveSectionDigits = 0;
  ShowDiagnostics = false;
  PitStopTime = 0;
  FuelFlowRate = 0.0;
  ReportDigits = 0;
  PitStopDigits = 0;
  HoldTime = 0.0;
  PaceThreshold = 0.0;
  PersonalBestColor = 0x00FF00;
  DriversIni.reset();
  RowsToShade = 1;
  TowTimeLines = QStringLiteral(",SF,SFT,T1,T1T,BS,T3,T3T,FS,");
  BrakeThreshold = 40;
  ThrottleThreshold = 3;
  SteeringThreshold = 0.15;
  LapsToAverage = 3;
  PitLaneSection = QStringLiteral("PIT");
  PitInLine.clear();
  PitOutLine.clear();
  BlendLine.clear();
  BlendTrackLine.clear();
  StintStartLine.clear();
  StintEndLine.clear();
  PitInCommitLine.clear();
  CustomTrackInfo.clear();
  SessionFilter.clear();
  DatabaseEnabled = true;
}

namespace {
// Runs after every setting above is constructed (same file, later definition); the session
// starts from its members' own start values.
[[maybe_unused]] const bool kStartValuesSet = (ResetModelSettings(), true);
}  // namespace

void ReadLapTimeLimits(IniFile& ini) {
  const int32_t scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  MaxLapTime = ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxLapTime"), 120000 * scale);
  MaxTrackTime = ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxTrackTime"), 180000 * scale);
}
