/*
 * Ties chart menu item names to the boolean members of GraphOptions, so that code holding either
 * side of a pair can find the other. A row holds a pointer to member, not the address of a flag,
 * so the one table serves every GraphOptions object: a caller applies the pointer to its own
 * object to read or set the mark. The lookup by member runs over the same table, so a new option
 * needs its member in the header and a row here, and no further code in the lookup.
 */
#include "model/GraphOptions.h"

#include "model/OptionItems.h"

// The names are plain strings that the compiler can't check, and their case isn't uniform:
// "mnuVsLap" has a capital V where "mnuvsLapLeader" and "mnuvsTimeOfDay" have a small one, though
// the members all begin with Vs. Copy the item's exact spelling, since a changed name no longer
// matches the marks stored under the old one.
const std::vector<GraphOptionItem>& GraphOptionItems() {
  using O = GraphOptions;
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference and share the one vector without copying it.
  static const std::vector<GraphOptionItem> table = {
      // Type (a radio group)
      {"mnuAverageLaptimes", &O::AverageLaptimes},
      {"mnuGapAnalysis", &O::GapAnalysis},
      {"mnuGapOnTrackAnalysis", &O::GapOnTrackAnalysis},
      {"mnuGapToLeaderAnalysis", &O::GapToLeaderAnalysis},
      {"mnuGapToClassLeaderAnalysis", &O::GapToClassLeaderAnalysis},
      {"mnuLapTimeAnalysis", &O::LapTimeAnalysis},
      {"mnuLapDiffAnalysis", &O::LapDiffAnalysis},
      {"mnuLapAnalysis", &O::LapAnalysis},
      {"mnuSectionAnalysis", &O::SectionAnalysis},
      {"mnuTowAnalysis", &O::TowAnalysis},
      {"mnuPassesPerSection", &O::PassesPerSection},
      {"mnuPassesPerLap", &O::PassesPerLap},
      {"mnuP2PUsed", &O::P2PUsed},
      {"mnuP2PUsedPerSection", &O::P2PUsedPerSection},
      {"mnuP2PRemaining", &O::P2PRemaining},
      {"mnuTelemetry", &O::Telemetry},
      {"mnuWeather", &O::Weather},
      // Select Lap (a radio group)
      {"mnuCompareBestLap", &O::CompareBestLap},
      {"mnuCompareOptimalLap", &O::CompareOptimalLap},
      {"mnuCompareRollingLap", &O::CompareRollingLap},
      {"mnuCompareCurrentLap", &O::CompareCurrentLap},
      {"mnuCompareSpecificLap", &O::CompareSpecificLap},
      // Select Base Lap (a radio group)
      {"mnuBaseLapBestLap", &O::BaseLapBestLap},
      {"mnuBaseLapOptimalLap", &O::BaseLapOptimalLap},
      {"mnuBaseLapRollingLap", &O::BaseLapRollingLap},
      {"mnuBaseLapTeamBestLap", &O::BaseLapTeamBestLap},
      {"mnuBaseLapTeamOptimalLap", &O::BaseLapTeamOptimalLap},
      {"mnuBaseLapTeamRollingLap", &O::BaseLapTeamRollingLap},
      {"mnuBaseLapSpecificLap", &O::BaseLapSpecificLap},
      {"mnuBaseLapZero", &O::BaseLapZero},
      // The bottom axis (a radio group)
      {"mnuVsLap", &O::VsLap},
      {"mnuvsTimeOfDay", &O::VsTimeOfDay},
      {"mnuvsElapsedTime", &O::VsElapsedTime},
      {"mnuvsLSP", &O::VsLSP},
      {"mnuvsLapDistance", &O::VsLapDistance},
      // Options of the analyses
      {"mnuGraphAsSpeed", &O::GraphAsSpeed},
      {"mnuExcludeTow", &O::ExcludeTow},
      {"mnuSortByLapTimes", &O::SortByLapTimes},
      {"mnuMaxLaps", &O::MaxLaps},
      {"mnuCautionOffset", &O::CautionOffset},
      {"mnuLockScale", &O::LockScale},
      {"mnuByDriver", &O::ByDriver},
      // The gap's reference (a radio group)
      {"mnuvsLapLeader", &O::VsLapLeader},
      {"mnuvsCurrentLeader", &O::VsCurrentLeader},
      {"mnuvsSpecificCar", &O::VsSpecificCar},
      {"mnuvsAverageLap", &O::VsAverageLap},
      // The car list (a radio group) and its commands
      {"mnuSynchronizeCarList", &O::SynchronizeCarList},
      {"mnuCustomCarList", &O::CustomCarList},
      {"mnuSelectAllCars", &O::SelectAllCars},
      {"mnuCarsOnTrack", &O::CarsOnTrack},
      {"mnuMyClass", &O::MyClass},
      {"mnuClearAllCars", &O::ClearAllCars},
      // Virtual cars and lines
      {"mnuLapBehindLeader", &O::LapBehindLeader},
      {"mnuExtrapolateLaps", &O::ExtrapolateLaps},
      // Weather Channels
      {"mnuAmbientTemp", &O::AmbientTemp},
      {"mnuTrackTemp", &O::TrackTemp},
      {"mnuPressure", &O::Pressure},
      {"mnuHumidity", &O::Humidity},
      {"mnuWindSpeed", &O::WindSpeed},
      // What the lines show, and the window
      {"mnuLeaderOnTop", &O::LeaderOnTop},
      {"mnuYellowLaps", &O::YellowLaps},
      {"mnuPitStops", &O::PitStops},
      {"mnuLapStatus", &O::LapStatus},
      {"mnuChartDriverName", &O::ChartDriverName},
      {"mnuChartMake", &O::ChartMake},
      {"mnuIncludeOutOfRange", &O::IncludeOutOfRange},
      {"mnuGapAtEachLine", &O::GapAtEachLine},
      {"mnuP2PLaps", &O::P2PLaps},
      {"mnuP2PSection", &O::P2PSection},
      {"mnuPause", &O::Pause},
      {"mnuStayOnTop", &O::StayOnTop},
      {"mnuHideBorders", &O::HideBorders},
      {"mnuDarkMode", &O::DarkMode},
      {"mnuUseCarNumberImages", &O::UseCarNumberImages},
  };
  return table;
}

// Goes from member to name: &GraphOptions::VsLapLeader gives "mnuvsLapLeader". The member pointer
// itself is the key, so no GraphOptions object is needed and the option's current value plays no
// part.
const char* GraphOptionItemName(GraphOption member) { return BoundItemName(GraphOptionItems(), member); }
