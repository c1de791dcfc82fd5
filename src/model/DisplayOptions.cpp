/*
 * Ties menu item names to option members through one static table and keeps the team-car list as
 * plain comma-joined text. Set and SetTeamCars store the new value first and then call the
 * matching callback, if one is bound, so a handler that reads the options sees the new state.
 * Reset walks the same table to announce each bound option. The lookups compare whole entries of a
 * comma-separated list, and an empty car number matches nothing.
 */
#include "model/DisplayOptions.h"

#include <QStringList>
#include <QStringTokenizer>

#include "model/OptionItems.h"

// Built on the first call and shared by reference afterwards. Reset announces the options in this
// row order. A member without a row can still be read and set, but Reset does not announce it.
const std::vector<DisplayOptionItem>& DisplayOptionItems() {
  using O = DisplayOptions;
  // The names keep the menus' own casing ("mnuSortbyQRank" beside "mnuSortByQRankPlus"): the
  // settings files written so far hold them so.
  static const std::vector<DisplayOptionItem> table = {
      {"mnuResultsShowAsSpeed", &O::ResultsShowAsSpeed},
      {"mnuFullName", &O::FullName},
      {"mnuIncludeTowCar", &O::IncludeTowCar},
      {"mnuSortbyQRank", &O::SortByQRank},
      {"mnuSortByQRankPlus", &O::SortByQRankPlus},
      {"mnuSortByNTR", &O::SortByNTR},
      {"mnuSortScoreboard", &O::SortScoreboard},
      {"mnuLiveGapOnTrack", &O::LiveGapOnTrack},
      {"mnuSortColumnTitles", &O::SortColumnTitles},
      {"mnuLTR_AverageLap", &O::LtrAverageLap},
      {"mnuLTR_BestLap", &O::LtrBestLap},
      {"mnuLTR_LastLap", &O::LtrLastLap},
      {"mnuLTR_P1AverageLap", &O::LtrP1AverageLap},
      {"mnuLTR_P1BestLap", &O::LtrP1BestLap},
      {"mnuLTR_P1LastLap", &O::LtrP1LastLap},
      {"mnuGap2UsCompareElapsedTime", &O::Gap2UsCompareElapsedTime},
      {"mnuGap2UsLaps", &O::Gap2UsLaps},
      {"mnuGap2UsCalculateLaptimes", &O::Gap2UsCalculateLaptimes},
      {"mnuShadeRows", &O::ShadeRows},
      {"mnuCarColorRows", &O::CarColorRows},
      {"mnuGridborders", &O::GridBorders},
      {"mnuHeatMap", &O::HeatMap},
      {"mnuVsBS", &O::VsBS},
      {"mnuVsBL", &O::VsBL},
      {"mnuVsP1", &O::VsP1},
      {"mnuVsCarBestSplits", &O::VsCarBestSplits},
      {"mnuvsCarBestLap", &O::VsCarBestLap},
      {"mnuvsOptimal", &O::VsOptimal},
      {"mnuvsP1Optimal", &O::VsP1Optimal},
      {"mnuDeltaPercentage", &O::DeltaPercentage},
      {"mnuSnTn", &O::TrackSections},
      {"mnuIn", &O::Intermediates},
      {"mnuLn", &O::LogicalSections},
      {"mnuPn", &O::PitSections},
      {"mnuSpeedSections", &O::SpeedSections},
      {"mnuCustomSections", &O::CustomSections},
      {"mnuBasicFieldsOnly", &O::BasicFieldsOnly},
      {"mnuResetonNewSession", &O::ResetOnNewSession},
      {"mnuAllAsSpeed", &O::AllAsSpeed},
      {"mnuHideDeltas", &O::HideDeltas},
      {"mnuOnlyDeltas", &O::OnlyDeltas},
      {"mnuShowAllLiveSections", &O::ShowAllLiveSections},
      {"mnuLiveSectionsExcludeOtherClasses", &O::LiveSectionsExcludeOtherClasses},
      {"mnuLiveSectionsByTrackPosition", &O::LiveSectionsByTrackPosition},
      {"mnuLiveSectionsbyProjRank", &O::LiveSectionsByProjRank},
      {"mnuUseProjTimeForP1", &O::UseProjTimeForP1},
      {"mnuIncludeProjTimes", &O::IncludeProjTimes},
      {"mnuClearSectionsonNewLap", &O::ClearSectionsOnNewLap},
      {"mnuHideSections", &O::HideSections},
      {"mnuShowLoss", &O::ShowLoss},
      {"mnuFLTAsPercentage", &O::FltAsPercentage},
      {"mnuHideFastestSplits", &O::HideFastestSplits},
      {"mnuHideTeamCar", &O::HideTeamCar},
      {"mnuHideDeltaRank", &O::HideDeltaRank},
      {"mnuHideLiveTeam", &O::HideLiveTeam},
      {"mnuRaceOval", &O::RaceOval},
      {"mnuPracticeOval", &O::PracticeOval},
      {"mnuQualifyingOval", &O::QualifyingOval},
      {"mnuRaceRoad", &O::RaceRoad},
      {"mnuPracticeRoad", &O::PracticeRoad},
      {"mnuQualifyingRoad", &O::QualifyingRoad},
      {"mnuAutoTemplate", &O::AutoTemplate},
      {"mnuLoadTemplate", &O::LoadTemplate},
      {"mnuUseSystemClock", &O::UseSystemClock},
      {"mnuSessionTime", &O::SessionTime},
      {"mnuTimedRace", &O::TimedRace},
      {"mnuTimeDistanceRace", &O::TimeDistanceRace},
      {"mnuDistanceRace", &O::DistanceRace},
      {"mnuMergePitLane", &O::MergePitLane},
      {"mnuMetric", &O::Metric},
      {"mnuHideInactive", &O::HideInactive},
      {"mnuTowFilter", &O::TowFilter},
      {"mnuShowMinutes", &O::ShowMinutes},
      {"mnuUseAlternateSectionNames", &O::UseAlternateSectionNames},
      {"mnuSectionRankByPercent", &O::SectionRankByPercent},
      {"mnuExcludeOtherClasses", &O::ExcludeOtherClasses},
      {"mnuUseIndividualMaxLaps", &O::UseIndividualMaxLaps},
      {"mnuResetFlagTimesonFirstFlag", &O::ResetFlagTimes},
      {"mnuCombineQ", &O::CombineQ},
      {"mnuCalculateQRollingLapAverage", &O::CalculateQRollingLapAverage},
      {"mnuUseThread", &O::UseThread},
      {"mnuUpdateLineChart", &O::UpdateLineChart},
      {"mnuLogTelemetry", &O::LogTelemetry},
      {"mnuMonitorSteering", &O::MonitorSteering},
      {"mnuHideAnnouncements", &O::HideAnnouncements},
      {"mnuHideTrackmap", &O::HideTrackmap},
      {"mnuFlipwithTrackMap", &O::FlipWithTrackMap},
      {"mnuDisableDocking", &O::DisableDocking},
      {"mnuDarkTheme", &O::DarkTheme},
      {"mnuAutoSaveCSV", &O::AutoSaveCSV},
      {"mnuBasicCSV", &O::BasicCSV},
      {"mnuDisableDB", &O::DisableDB},
      {"mnuConnecttoTimingScoring", &O::ConnectToTimingScoring},
      {"mnuRelayServer", &O::RelayServer},
      {"mnuIgnoreNewSessionPrompt", &O::IgnoreNewSessionPrompt},
  };
  return table;
}

const char* DisplayOptionItemName(bool DisplayOptions::*member) { return BoundItemName(DisplayOptionItems(), member); }

QString NormalizeTeamCars(const QString& list) {
  // Commas and blanks both separate numbers; empty entries go.
  QString spaced = list;
  // With commas turned into blanks, one whitespace pass cleans up both separators: "12,, 7 "
  // becomes "12 7" and is joined as "12,7". A blank inside an entry therefore splits it in two.
  // Order and duplicates are kept.
  spaced.replace(u',', u' ');
  return spaced.simplified().split(u' ', Qt::SkipEmptyParts).join(u',');
}

QString TeamCarItemCaption(const QString& cars) { return QStringLiteral("Set Team Car [") + cars + u']'; }

// The callback runs even when the value is unchanged. Other members of a radio group are not
// cleared here, so switching modes takes a call for each member that changes.
void DisplayOptions::Set(bool DisplayOptions::*member, bool value) {
  this->*member = value;
  if (CheckChanged) CheckChanged(member);
}

bool InCarList(QStringView number, QStringView list) {
  // Splitting an empty list still yields one empty field, which an empty number would otherwise
  // match.
  if (number.isEmpty()) return false;
  // The added outer commas force matches on entry boundaries: in "12,7,3" the run "7,3" is found
  // as ",7,3,", while "2,7" is not, since "12" has no comma before its 2. Blanks are not trimmed
  // on this path, so the list needs to be in normalized form.
  if (number.contains(u',')) return (u',' + list.toString() + u',').contains(u',' + number.toString() + u',');
  // Read for every painted cell: the fields between the commas are compared in place.
  for (const QStringView field : QStringTokenizer(list, u','))
    if (field.trimmed() == number) return true;
  return false;
}

QString DisplayOptions::TeamCar() const { return TeamCars.section(u',', 0, 0).trimmed(); }

// Position decides the result, not just presence: with "12,7,3", 12 gives First and 7 gives Other.
// A car listed twice is reported at its earliest entry.
TeamCarPlace DisplayOptions::PlaceOf(QStringView number) const {
  if (number.isEmpty()) return TeamCarPlace::None;
  bool first = true;
  for (const QStringView field : QStringTokenizer(TeamCars, u',')) {
    if (field.trimmed() == number) return first ? TeamCarPlace::First : TeamCarPlace::Other;
    // Cleared after any first field, even an empty one, so in ",7" car 7 is Other, in line with
    // TeamCar returning an empty string there.
    first = false;
  }
  return TeamCarPlace::None;
}

void DisplayOptions::SetTeamCars(const QString& cars) {
  TeamCars = NormalizeTeamCars(cars);
  if (TeamCarsChanged) TeamCarsChanged();
}

void DisplayOptions::Reset() {
  // The callbacks are members too, so assigning a fresh object would wipe them. They are moved out
  // beforehand and put back before anything is announced.
  auto checkChanged = std::move(CheckChanged);
  auto teamCarsChanged = std::move(TeamCarsChanged);
  *this = DisplayOptions{};
  CheckChanged = std::move(checkChanged);
  TeamCarsChanged = std::move(teamCarsChanged);
  // Runs once all members hold their start values, so no handler sees a half-reset state. Every
  // row is announced, changed or not. QRankLap and LTRThreshold are reset as well but have no
  // callback of their own.
  if (CheckChanged)
    for (const DisplayOptionItem& row : DisplayOptionItems()) CheckChanged(row.Member);
  if (TeamCarsChanged) TeamCarsChanged();
}

// The order of the tests settles conflicting marks: with both CompareElapsedTime and Laps on,
// elapsed time wins. Gap2UsCalculateLaptimes itself is not read, so a result is defined even when
// all three are off.
Gap2UsMode Gap2UsModeOf(const DisplayOptions& options) {
  if (options.Gap2UsCompareElapsedTime) return Gap2UsMode::CompareElapsedTime;
  if (options.Gap2UsLaps) return Gap2UsMode::Laps;
  return Gap2UsMode::CalculateLaptimes;
}
