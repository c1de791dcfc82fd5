#pragma once

// A graph window's chart options as the program reads them: one member per check item of its chart
// menu that the analyses, the option handlers, the window or the settings dialog read. The menu
// (chart::ChartMenu) binds to it through one table (GraphOptionItems: item name <-> member) and
// keeps each member equal to its item's mark. The items keep their names: the settings files store
// the marks under them.

#include <vector>

// A new menu sets every member from its item (the menu's rows hold the defaults).
struct GraphOptions {
  // Type (a radio group)
  bool AverageLaptimes = false;
  bool GapAnalysis = false;
  bool GapOnTrackAnalysis = false;
  bool GapToLeaderAnalysis = false;
  bool GapToClassLeaderAnalysis = false;
  bool LapTimeAnalysis = false;
  bool LapDiffAnalysis = false;
  bool LapAnalysis = false;
  bool SectionAnalysis = false;
  bool TowAnalysis = false;
  bool PassesPerSection = false;
  bool PassesPerLap = false;
  bool P2PUsed = false;
  bool P2PUsedPerSection = false;
  bool P2PRemaining = false;
  bool Telemetry = false;
  bool Weather = false;
  // Select Lap (a radio group)
  bool CompareBestLap = false;
  bool CompareOptimalLap = false;
  bool CompareRollingLap = false;
  bool CompareCurrentLap = false;
  bool CompareSpecificLap = false;
  // Select Base Lap (a radio group)
  bool BaseLapBestLap = false;
  bool BaseLapOptimalLap = false;
  bool BaseLapRollingLap = false;
  bool BaseLapTeamBestLap = false;
  bool BaseLapTeamOptimalLap = false;
  bool BaseLapTeamRollingLap = false;
  bool BaseLapSpecificLap = false;
  bool BaseLapZero = false;
  // The bottom axis (a radio group)
  bool VsLap = false;
  bool VsTimeOfDay = false;
  bool VsElapsedTime = false;
  bool VsLSP = false;
  bool VsLapDistance = false;
  // Options of the analyses
  bool GraphAsSpeed = false;
  bool ExcludeTow = false;
  bool SortByLapTimes = false;
  bool MaxLaps = false;
  bool CautionOffset = false;
  bool LockScale = false;
  bool ByDriver = false;
  // The gap's reference (a radio group)
  bool VsLapLeader = false;
  bool VsCurrentLeader = false;
  bool VsSpecificCar = false;
  bool VsAverageLap = false;
  // The car list (a radio group) and its commands
  bool SynchronizeCarList = false;
  bool CustomCarList = false;
  bool SelectAllCars = false;
  bool CarsOnTrack = false;
  bool MyClass = false;
  bool ClearAllCars = false;
  // Virtual cars and lines
  bool LapBehindLeader = false;
  bool ExtrapolateLaps = false;
  // Weather Channels
  bool AmbientTemp = false;
  bool TrackTemp = false;
  bool Pressure = false;
  bool Humidity = false;
  bool WindSpeed = false;
  // What the lines show, and the window
  bool LeaderOnTop = false;
  bool YellowLaps = false;
  bool PitStops = false;
  bool LapStatus = false;
  bool ChartDriverName = false;
  bool ChartMake = false;
  bool IncludeOutOfRange = false;
  bool GapAtEachLine = false;
  bool P2PLaps = false;
  bool P2PSection = false;
  bool Pause = false;
  bool StayOnTop = false;
  bool HideBorders = false;
  bool DarkMode = false;
  bool UseCarNumberImages = false;
};

using GraphOption = bool GraphOptions::*;

// One row of the binding: a chart menu item's object name and the member its check mark is.
struct GraphOptionItem {
  const char* Item;
  GraphOption Member;
};

// The table: every bound item, by the name the menu and the settings files use.
const std::vector<GraphOptionItem>& GraphOptionItems();
// The item bound to `member`; "" when none is.
const char* GraphOptionItemName(GraphOption member);
