#pragma once

// The main window's options as the program reads them: one member per check item of its menus. The
// program keeps one object of them in its settings (ProgramSettings::MainOptions), and each member's
// initialiser is that option's one start value. The menus bind to it through one table
// (DisplayOptionItems: item name <-> member), so the model, the decoder, the drain, the display
// passes, the status tick, the settings dialog and the windows read members, and a misspelt member
// does not build where a misspelt item name read "false" in silence. The items keep their names: the
// settings file and the display templates store the check marks under them.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

// Where a car stands in the team-car list: not in it, the team car (the list's first), or another
// listed car (a followed car).
enum class TeamCarPlace { None, First, Other };

struct DisplayOptions {
  // The results grid.
  bool ResultsShowAsSpeed = false;
  bool FullName = true;
  bool IncludeTowCar = false;
  bool SortByQRank = false;
  bool SortByQRankPlus = false;
  bool SortByNTR = false;
  bool SortScoreboard = false;
  bool LiveGapOnTrack = false;
  bool SortColumnTitles = false;
  // The laps-to-run column's six modes, a radio group.
  bool LtrAverageLap = true;
  bool LtrBestLap = false;
  bool LtrLastLap = false;
  bool LtrP1AverageLap = false;
  bool LtrP1BestLap = false;
  bool LtrP1LastLap = false;
  // The Gap2Us submenu's three modes (as the gap is formed: Gap2UsModeOf).
  bool Gap2UsCompareElapsedTime = false;
  bool Gap2UsLaps = false;
  bool Gap2UsCalculateLaptimes = true;
  // Colour rules of the grids.
  bool ShadeRows = false;
  bool CarColorRows = false;
  bool GridBorders = true;
  bool HeatMap = false;
  // The delta references: session best splits, best lap, the leader's lap, a car's best splits or
  // lap, and the fastest splits' optimal lap (the overall or the leader's).
  bool VsBS = false;
  bool VsBL = true;
  bool VsP1 = false;
  bool VsCarBestSplits = false;
  bool VsCarBestLap = false;
  bool VsOptimal = true;
  bool VsP1Optimal = false;
  bool DeltaPercentage = false;

  // The live sections and fastest splits grids.
  bool TrackSections = true;
  bool Intermediates = false;
  bool LogicalSections = false;
  bool PitSections = false;
  bool SpeedSections = false;
  bool CustomSections = false;
  bool BasicFieldsOnly = true;
  bool ResetOnNewSession = true;
  bool AllAsSpeed = false;
  bool HideDeltas = true;
  bool OnlyDeltas = false;
  bool ShowAllLiveSections = true;
  bool LiveSectionsExcludeOtherClasses = true;
  bool LiveSectionsByTrackPosition = false;
  bool LiveSectionsByProjRank = false;
  bool UseProjTimeForP1 = true;
  bool IncludeProjTimes = true;
  bool ClearSectionsOnNewLap = true;
  bool HideSections = false;
  bool ShowLoss = false;
  bool FltAsPercentage = false;
  bool HideFastestSplits = false;
  bool HideTeamCar = false;
  bool HideDeltaRank = false;
  bool HideLiveTeam = false;

  // The display templates: the six session kinds (a radio group) and whether one follows the run.
  bool RaceOval = false;
  bool PracticeOval = false;
  bool QualifyingOval = false;
  bool RaceRoad = false;
  bool PracticeRoad = false;
  bool QualifyingRoad = false;
  bool AutoTemplate = false;
  bool LoadTemplate = false;

  // The status panel's clock and the race kind.
  bool UseSystemClock = false;
  bool SessionTime = false;
  bool TimedRace = false;
  bool TimeDistanceRace = true;
  bool DistanceRace = false;

  // The Options menu's model switches.
  bool MergePitLane = true;
  bool Metric = false;
  bool HideInactive = false;
  bool TowFilter = false;
  bool ShowMinutes = true;
  bool UseAlternateSectionNames = false;
  bool SectionRankByPercent = false;
  bool ExcludeOtherClasses = true;
  bool UseIndividualMaxLaps = false;
  bool ResetFlagTimes = false;
  bool CombineQ = false;
  bool CalculateQRollingLapAverage = false;
  bool UseThread = false;
  bool UpdateLineChart = false;
  bool LogTelemetry = false;
  bool MonitorSteering = false;

  // The main window's layout.
  bool HideAnnouncements = false;
  bool HideTrackmap = false;
  bool FlipWithTrackMap = false;
  bool DisableDocking = true;
  bool DarkTheme = false;

  // Files and the feed.
  bool AutoSaveCSV = false;
  bool BasicCSV = false;
  bool DisableDB = false;
  bool ConnectToTimingScoring = false;
  bool RelayServer = false;
  bool IgnoreNewSessionPrompt = false;

  // Two numbers of the results grid beside its marks: the qualifying lap "Sort by QRank+" sorts by
  // (-1: none, and the item unchecks itself) and the lap-time-remaining column's threshold. Both
  // are kept in the settings file ([QRank] Lap, [SessionResults] LTRThreshold).
  int32_t QRankLap = -1;
  double LTRThreshold = 0.1;

  // The team-car list: car numbers joined by single commas, as "Set Team Car [...]" shows it; the
  // first is the team car, which the model follows from the next drain on.
  QString TeamCars;

  // Sets a bound member; its check mark follows.
  void Set(bool DisplayOptions::*member, bool value);
  // Sets the team-car list, made a plain list (NormalizeTeamCars); the Set Team Car caption follows.
  void SetTeamCars(const QString& cars);
  // The team car: the list's first car; "" when the list is empty.
  QString TeamCar() const;
  // Where `number` stands in the team-car list (whole entries only: 12 is not 112).
  TeamCarPlace PlaceOf(QStringView number) const;
  bool Listed(QStringView number) const { return PlaceOf(number) != TeamCarPlace::None; }
  // Every option and the team-car list back to its start value; a binding stays and its marks and
  // caption follow.
  void Reset();

  // The binding's: a member set here moves its check mark, the team-car list its caption.
  std::function<void(bool DisplayOptions::*member)> CheckChanged;
  std::function<void()> TeamCarsChanged;
};

// The six template kinds, in the order the start-up and the template commands try them.
inline constexpr bool DisplayOptions::*kTemplateKinds[] = {
    &DisplayOptions::RaceOval, &DisplayOptions::PracticeOval, &DisplayOptions::QualifyingOval,
    &DisplayOptions::RaceRoad, &DisplayOptions::PracticeRoad, &DisplayOptions::QualifyingRoad};

// One row of the binding: a menu item's object name and the member its check mark is.
struct DisplayOptionItem {
  const char* Item;
  bool DisplayOptions::*Member;
};

// The table: every bound item, by the name the menus, the settings file and the templates use.
const std::vector<DisplayOptionItem>& DisplayOptionItems();
// The item bound to `member`; "" when none is.
const char* DisplayOptionItemName(bool DisplayOptions::*member);
// How the gap to the team car is formed in a race: comparing elapsed times wins over laps, and
// calculated lap times are taken whenever both are off, whatever the third mark says.
enum class Gap2UsMode { CompareElapsedTime, Laps, CalculateLaptimes };
Gap2UsMode Gap2UsModeOf(const DisplayOptions& options);

// A team-car list as the program keeps it: "12, 7 ,3" -> "12,7,3".
QString NormalizeTeamCars(const QString& list);
// Whether `number` is a whole entry of the comma-separated car list `list` (12 is not 112); a number
// that holds commas itself is looked for as a run of whole entries.
bool InCarList(QStringView number, QStringView list);
// The caption of the Set Team Car item for a team-car list.
QString TeamCarItemCaption(const QString& cars);
