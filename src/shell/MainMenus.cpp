/*
 * Builds the main window's menus from static rows and then serves them by name. Build walks the
 * rows once, with the PopUps items other windows declared merged in, and fills two name maps, one
 * of menus and one of items, which the lookup methods read afterwards. It then binds check items
 * to the display options, so an option set in code shows on its item. Lookups find nothing until
 * Build has run. The popup menus' shortcuts are settled last, when the menu bar's keys are known.
 */
#include "shell/MainMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/IniFile.h"

// Row order matters: Build creates each entry as it meets it, so a menu's row must precede the
// rows naming it as parent, and items appear in a menu in row order. Rows of one menu may lie
// apart, as mnuShadeRows joins mnuOptions after the Replay rows, but those of mnuPopUps should
// stay together for the merge with declared items. Names must be unique because they key the
// lookup maps. In a caption & marks the access key and && draws one, so "Connect T&&S" reads
// "Connect T&S".
const std::vector<MenuEntry>& MainMenuTable() {
  using K = MenuEntry::Kind;
  // kind, name, parent, caption, shortcut, check item, radio group, checked, visible, enabled
  static const std::vector<MenuEntry> table = {
      {K::Menu, "mnuFile", "", "&File", "", false, "", false, true, true},
      {K::Menu, "mnuNew", "mnuFile", "New", "", false, "", false, true, true},
      {K::Item, "mnuNewSession", "mnuNew", "Session", "Ctrl+N", false, "", false, true, true},
      {K::Item, "mnuNewTrack", "mnuNew", "Track", "", false, "", false, true, true},
      {K::Item, "mnuNewLogfile", "mnuNew", "Logfile", "", false, "", false, true, true},
      {K::Item, "mnuNewWeather", "mnuNew", "Weather", "", false, "", false, true, true},
      {K::Item, "mnuNewDatabase", "mnuNew", "Database", "", false, "", false, true, true},
      {K::Menu, "mnuSave", "mnuFile", "Save", "", false, "", false, true, true},
      {K::Item, "mnuSaveSession", "mnuSave", "Save Session", "Ctrl+S", false, "", false, true, true},
      {K::Item, "mnuSaveCSV", "mnuSave", "Save CSV", "", false, "", false, true, true},
      {K::Item, "mnuLoadSession", "mnuFile", "Load Session", "Ctrl+L", false, "", false, true, true},
      {K::Item, "mnuLoadTelemetry", "mnuFile", "Load Telemetry", "", false, "", false, true, true},
      {K::Item, "mnuImport", "mnuFile", "Import", "Ctrl+I", false, "", false, true, true},
      {K::Item, "mnuGetSession", "mnuFile", "Get Session", "", false, "", false, true, true},
      {K::Item, "mnuCopyDatabase", "mnuFile", "Copy Database", "", false, "", false, true, true},
      {K::Item, "mnuRestoreSession", "mnuFile", "Restore Session", "Ctrl+R", false, "", false, true, true},
      {K::Item, "mnuLoadSettings", "mnuFile", "Load Settings", "", false, "", false, true, true},
      {K::Item, "mnuSaveSettings", "mnuFile", "Save Settings", "", false, "", false, true, true},
      {K::Separator, "sepFile1", "mnuFile", "", "", false, "", false, true, true},
      {K::Item, "mnuZIDV2", "mnuFile", "ZID V2", "Ctrl+F10", false, "", false, true, true},
      {K::Item, "mnuRISBridge", "mnuFile", "RIS Bridge", "", true, "", false, false, false},
      {K::Separator, "sepFile2", "mnuFile", "", "", false, "", false, true, true},
      {K::Item, "mnuReset", "mnuFile", "Reset", "", false, "", false, true, true},
      {K::Item, "mnuRefresh", "mnuFile", "Refresh", "F5", false, "", false, true, true},
      {K::Item, "mnuRefreshAll", "mnuFile", "Refresh All", "Ctrl+F5", false, "", false, true, true},
      {K::Item, "mnuUnstickCars", "mnuFile", "Unstick Cars", "Ctrl+Shift+F5", false, "", false, true, true},
      {K::Separator, "sepFile3", "mnuFile", "", "", false, "", false, true, true},
      {K::Item, "mnuUploadLogfile", "mnuFile", "Upload Logfile", "Ctrl+U", false, "", false, true, true},
      {K::Item, "mnuSaveEntryList", "mnuFile", "Save Entry List", "", false, "", false, true, true},
      {K::Item, "mnuGetEntryList", "mnuFile", "Get Entry List", "", false, "", false, true, true},
      {K::Item, "mnuExportSettings", "mnuFile", "Export Settings", "", false, "", false, true, true},
      {K::Item, "mnuImportSettings", "mnuFile", "Import Settings", "", false, "", false, true, true},
      {K::Item, "mnuPrintSetup", "mnuFile", "Print Setup", "", false, "", false, true, true},
      {K::Item, "mnuExit", "mnuFile", "E&xit", "Alt+F4", false, "", false, true, true},
      {K::Menu, "mnuOptions", "", "&Options", "", false, "", false, true, true},
      {K::Item, "mnuConnecttoTimingScoring", "mnuOptions", "Connect T&&S", "Shift+F10", true, "", false, true, true},
      {K::Item, "mnuUSACWebSocket", "mnuOptions", "USAC WebSocket", "", true, "", false, false, false},
      {K::Item, "mnuRelayServer", "mnuOptions", "Relay Server (9000)", "", true, "", false, true, true},
      {K::Separator, "sepOptions1", "mnuOptions", "", "", false, "", false, true, true},
      {K::Item, "mnuMergePitLane", "mnuOptions", "Merge Pit Lane", "", true, "", true, true, true},
      {K::Item, "mnuUpdateElapsedTime", "mnuOptions", "Update ElapsedTime", "", true, "", true, true, true},
      {K::Item, "mnuUseSystemClock", "mnuOptions", "Use System Clock", "", true, "", false, true, true},
      {K::Item, "mnuMetric", "mnuOptions", "Metric (L, Km)", "", true, "", false, true, true},
      {K::Item, "mnuHideInactive", "mnuOptions", "Hide Inactive", "", true, "", false, true, true},
      {K::Item, "mnuTowFilter", "mnuOptions", "Tow Filter", "", true, "", false, true, true},
      {K::Item, "mnuShowMinutes", "mnuOptions", "m:ss.nnn", "", true, "", true, true, true},
      {K::Item, "mnuUseAlternateSectionNames", "mnuOptions", "Use Alternate Section Names", "", true, "", false, true,
       true},
      {K::Item, "mnuSectionRankByPercent", "mnuOptions", "Section Rank By %", "", true, "", false, true, true},
      {K::Item, "mnuExcludeOtherClasses", "mnuOptions", "Exclude Other Classes", "", true, "", true, true, true},
      {K::Item, "mnuUseIndividualMaxLaps", "mnuOptions", "Use Individual MaxLaps", "", true, "", false, true, true},
      {K::Item, "mnuSortbyQRank", "mnuOptions", "Sort by QRank", "", true, "", false, true, true},
      {K::Item, "mnuSortByQRankPlus", "mnuOptions", "Sort by QRank+", "", true, "", false, false, true},
      {K::Item, "mnuResetFlagTimesonFirstFlag", "mnuOptions", "Reset Flag Times on First Flag", "", true, "", false,
       true, true},
      {K::Item, "mnuAutoSaveCSV", "mnuOptions", "AutoSave CSV", "", true, "", false, true, true},
      {K::Item, "mnuBasicCSV", "mnuOptions", "Basic CSV", "", true, "", false, true, true},
      {K::Item, "mnuCombineQ", "mnuOptions", "Combine Q Sessions", "", true, "", false, false, false},
      {K::Item, "mnuCalculateQRollingLapAverage", "mnuOptions", "Calculate Q Rolling Lap Average", "", true, "", false,
       false, false},
      {K::Item, "mnuUseThread", "mnuOptions", "Use ProcessInputThread", "", true, "", false, false, false},
      {K::Item, "mnuDisplayRenderTimes", "mnuOptions", "Display Render Times", "", true, "", false, false, true},
      {K::Item, "mnuUpdateLineChart", "mnuOptions", "Update LineChart", "", true, "", false, true, true},
      {K::Item, "mnuHideAnnouncements", "mnuOptions", "Hide Announcements", "", true, "", false, true, true},
      {K::Item, "mnuDarkTheme", "mnuOptions", "Dark Theme", "", true, "", false, true, true},
      {K::Item, "mnuDisableDocking", "mnuOptions", "Docking Locked", "", true, "", true, true, true},
      {K::Item, "mnuSessionTime", "mnuOptions", "Session Time", "", true, "", false, true, true},
      {K::Item, "mnuTimeDistanceRace", "mnuOptions", "Time/Distance Race", "", true, "raceLength", true, true, true},
      {K::Item, "mnuDistanceRace", "mnuOptions", "Distance Race", "", true, "raceLength", false, true, true},
      {K::Item, "mnuTimedRace", "mnuOptions", "Timed Race", "", true, "raceLength", false, true, true},
      {K::Item, "mnuSetTeamCar", "mnuOptions", "Set Team Car []", "", false, "", false, true, true},
      {K::Item, "mnuHideAllCars", "mnuOptions", "Hide All Cars", "", false, "", false, true, true},
      {K::Item, "mnuSetLapFactor", "mnuOptions", "Set Lap Factor", "", false, "", false, true, true},
      {K::Item, "mnuSetTODoffset", "mnuOptions", "Time Of Day Offset", "", false, "", false, true, true},
      {K::Item, "mnuSessionType", "mnuOptions", "Session Type", "", false, "", false, true, true},
      {K::Item, "mnuGridborders", "mnuOptions", "Grid borders", "", true, "", true, true, true},
      {K::Item, "mnuFlipwithTrackMap", "mnuOptions", "Flip with Track Map", "", true, "", false, true, true},
      {K::Item, "mnuDeltaPercentage", "mnuOptions", "Delta %", "", true, "", false, true, true},
      {K::Menu, "mnuGap2Us", "mnuOptions", "Gap2Us", "", false, "", false, true, true},
      {K::Item, "mnuGap2UsLaps", "mnuGap2Us", "Laps", "", true, "gap2us", false, true, true},
      {K::Item, "mnuGap2UsCompareElapsedTime", "mnuGap2Us", "Compare ElapsedTime", "", true, "gap2us", false, true,
       true},
      {K::Item, "mnuGap2UsCalculateLaptimes", "mnuGap2Us", "Calculate w/Laptimes", "", true, "gap2us", true, true,
       true},
      {K::Menu, "mnuColors", "mnuOptions", "Colors", "", false, "", false, true, true},
      {K::Item, "mnuTitleColor", "mnuColors", "Column Title", "", false, "", false, true, true},
      {K::Item, "mnuSessionBestColor", "mnuColors", "Session Best", "", false, "", false, true, true},
      {K::Item, "mnuPersonalBestColor", "mnuColors", "Personal Best", "", false, "", false, true, true},
      {K::Item, "mnuTeamCarColor", "mnuColors", "Team Car", "", false, "", false, true, true},
      {K::Item, "mnuHighlightColor", "mnuColors", "Highlight", "", false, "", false, true, true},
      {K::Item, "mnuShadeColor", "mnuColors", "Shaded Rows", "", false, "", false, true, true},
      {K::Item, "mnuLappedCarColor", "mnuColors", "Lapped Car", "", false, "", false, true, true},
      {K::Item, "mnuFlashColor", "mnuColors", "Flash", "", false, "", false, true, true},
      {K::Item, "mnuAnnouncementColor", "mnuColors", "Announcement Highlight", "", false, "", false, true, true},
      {K::Item, "mnuBackgroundColor", "mnuColors", "Background", "", false, "", false, true, true},
      {K::Menu, "mnuFonts", "mnuOptions", "Fonts", "", false, "", false, true, true},
      {K::Item, "mnuResultsFont", "mnuFonts", "Results Font", "", false, "", false, true, true},
      {K::Item, "mnuLiveSectionsFont", "mnuFonts", "Live Sections Font", "", false, "", false, true, true},
      {K::Item, "mnuAnnouncementFont", "mnuFonts", "Announcements Font", "", false, "", false, true, true},
      {K::Item, "mnuResetFonts", "mnuFonts", "Reset Fonts", "", false, "", false, true, true},
      {K::Item, "mnuLogTelemetry", "mnuOptions", "Log Telemetry", "", true, "", false, false, false},
      {K::Item, "mnuMonitorSteering", "mnuOptions", "Monitor Steering", "", true, "", false, false, false},
      {K::Menu, "mnuTrackStatus", "mnuOptions", "Track Status", "", false, "", false, false, false},
      {K::Item, "mnuFlagGREEN", "mnuTrackStatus", "GREEN", "", false, "", false, true, true},
      {K::Item, "mnuFlagYELLOW", "mnuTrackStatus", "YELLOW", "", false, "", false, true, true},
      {K::Item, "mnuValidateTimelines", "mnuOptions", "Validate Timelines", "", true, "", false, true, false},
      {K::Item, "mnuAccLoop", "mnuOptions", "AccLoop", "", false, "", false, false, false},
      {K::Item, "mnuvsCarBestLap", "mnuOptions", "Delta vs Car Best Lap", "", true, "", false, true, true},
      {K::Item, "mnuVsCarBestSplits", "mnuOptions", "Delta vs Car BestSplits", "", true, "", false, false, true},
      {K::Item, "mnuRestartAnalysis", "mnuOptions", "Restart Analysis", "", false, "", false, true, true},
      {K::Item, "mnuOverRideAverageLaptime", "mnuOptions", "OverRide Average Laptime", "", false, "", false, true,
       true},
      {K::Item, "mnuSetFuelEconomy", "mnuOptions", "Set Fuel Economy", "", false, "", false, true, true},
      {K::Item, "mnuIgnoreXElapsedTIme", "mnuOptions", "Ignore $X ElapsedTime", "", true, "", false, true, true},
      {K::Menu, "mnuReplay", "", "Replay", "", false, "", false, true, true},
      {K::Item, "mnuLoadFile", "mnuReplay", "Load File", "Ctrl+Shift+L", false, "", false, true, true},
      {K::Item, "mnuPlay", "mnuReplay", "Play", "Ctrl+Shift+P", false, "", false, true, false},
      {K::Item, "mnuPlaybackSpeed", "mnuReplay", "Speed", "Ctrl+Shift+S", false, "", false, true, true},
      {K::Item, "mnuCloseFile", "mnuReplay", "Close File", "", false, "", false, true, false},
      {K::Item, "mnuRemoteControl", "mnuReplay", "Remote Control (\u03B2eta)", "Ctrl+Shift+R", false, "", false, true,
       true},
      {K::Item, "mnuPlayUntil", "mnuReplay", "Play Until", "Ctrl+Shift+G", false, "", false, true, false},
      {K::Item, "mnuJumpTo", "mnuReplay", "Jump To...", "Ctrl+Shift+J", false, "", false, true, false},
      {K::Item, "mnuDisableDB", "mnuReplay", "Disable DB", "", true, "", false, true, false},
      {K::Item, "mnuIgnoreNewSessionPrompt", "mnuReplay", "Ignore New Session Prompt", "", true, "", false, true, true},
      {K::Item, "mnuShadeRows", "mnuOptions", "Shade Rows", "", true, "", false, true, true},
      {K::Item, "mnuCarColorRows", "mnuOptions", "Car Color Rows", "", true, "", false, true, true},
      {K::Item, "mnuHeatMap", "mnuOptions", "Heat Map", "", true, "", false, true, true},
      {K::Item, "mnuLiveGapOnTrack", "mnuOptions", "LiveGapOnTrack", "", true, "", false, true, true},
      {K::Menu, "mnuTemplates", "", "&Templates", "", false, "", false, true, true},
      {K::Item, "mnuAutoTemplate", "mnuTemplates", "Auto", "", true, "", false, true, true},
      {K::Item, "mnuLoadTemplate", "mnuTemplates", "Load", "", true, "", false, true, true},
      {K::Item, "mnuSaveTemplate", "mnuTemplates", "Save", "", false, "", false, true, true},
      {K::Separator, "sepTemplates1", "mnuTemplates", "", "", false, "", false, true, true},
      {K::Item, "mnuRaceRoad", "mnuTemplates", "Race Road", "", true, "template", false, true, true},
      {K::Item, "mnuPracticeRoad", "mnuTemplates", "Practice Road", "", true, "template", false, true, true},
      {K::Item, "mnuQualifyingRoad", "mnuTemplates", "Qualifying Road", "", true, "template", false, true, true},
      {K::Item, "mnuRaceOval", "mnuTemplates", "Race Oval", "", true, "template", false, false, false},
      {K::Item, "mnuPracticeOval", "mnuTemplates", "Practice Oval", "", true, "template", false, false, false},
      {K::Item, "mnuQualifyingOval", "mnuTemplates", "Qualifying Oval", "", true, "template", false, false, false},
      {K::Menu, "mnuView", "", "&View", "", false, "", false, true, true},
      {K::Item, "mnuOpenAllPopups", "mnuView", "Open all popups", "", false, "", false, false, true},
      {K::Item, "mnuMain", "mnuView", "Main", "Home", false, "", false, false, true},
      {K::Item, "mnuMinimize", "mnuView", "Minimize", "", false, "", false, true, true},
      {K::Item, "mnuHideTrackmap", "mnuView", "Hide Trackmap", "", true, "", false, true, true},
      {K::Item, "mnuQuickPrint", "mnuView", "Quick Print", "Ctrl+P", false, "", false, true, true},
      {K::Item, "mnuExportToExcel", "mnuView", "Export to Spreadsheet", "Ctrl+E", false, "", false, true, true},
      {K::Item, "mnuTrackEditor", "mnuView", "Track Editor", "", false, "", false, true, true},
      {K::Item, "mnuConfiguration", "mnuView", "Configuration", "", false, "", false, true, true},
      {K::Menu, "mnuPopUps", "", "&PopUps", "", false, "", false, true, true},
      {K::Item, "mnuTimeCard", "mnuPopUps", "Time Card", "F6", false, "", false, true, true},
      {K::Item, "mnuCompare2Laps", "mnuPopUps", "Compare 2 Laps", "Shift+F6", false, "", false, true, true},
      {K::Item, "mnuScoreboard", "mnuPopUps", "Scoreboard", "", false, "", false, true, true},
      {K::Item, "mnuAddGraph", "mnuPopUps", "Add Graph", "", false, "", false, true, true},
      {K::Item, "mnuAddMap", "mnuPopUps", "Add Map", "", false, "", false, true, true},
      {K::Item, "mnuFastestSplitsMap", "mnuPopUps", "Best Splits Map", "", false, "", false, true, true},
      {K::Item, "mnuBestRollingLapMap", "mnuPopUps", "Best Rolling Lap Map", "", false, "", false, true, true},
      {K::Item, "mnuBestLapMap", "mnuPopUps", "Best Lap Map", "", false, "", false, true, true},
      {K::Item, "mnuAddCustom", "mnuPopUps", "Add Custom Popup", "", false, "", false, true, true},
      {K::Item, "mnuPostPitSettings", "mnuPopUps", "Post Pit Settings", "", false, "", false, true, true},
      {K::Item, "mnuWindowManager", "mnuPopUps", "Window Manager", "Alt+W", false, "", false, true, true},
      {K::Item, "mnuUndockAll", "mnuPopUps", "Undock All", "", false, "", false, true, true},
      {K::Item, "mnuCloseAllPopups", "mnuPopUps", "Close All Popups", "", false, "", false, true, true},
      // Alt+W opens the window manager, so the Windows menu takes Alt+I.
      {K::Menu, "mnuWindows", "", "W&indows", "", false, "", false, true, true},
      {K::Item, "mnuResetWindowLocation", "mnuWindows", "Reset", "", false, "", false, true, true},
      {K::Menu, "mnuHelp", "", "&Help", "", false, "", false, true, true},
      {K::Item, "mnuInsertMessage", "mnuHelp", "Insert Message", "", false, "", false, true, true},
      {K::Item, "mnuRecalculatePasses", "mnuHelp", "Recalculate Passes", "", false, "", false, true, true},
      {K::Item, "mnuFixMap", "mnuHelp", "Fix Map", "", false, "", false, true, true},
      {K::Item, "mnuPackageAndSendFiles", "mnuHelp", "Package and Send configuration and log files", "", false, "",
       false, true, true},
      {K::Item, "mnuLaunchDocumentation", "mnuHelp", "Documentation", "", false, "", false, true, true},
      {K::Item, "mnuLaunchLogfiles", "mnuHelp", "Replay Files", "", false, "", false, true, true},
      {K::Item, "mnuLaunchMaps", "mnuHelp", "Maps", "", false, "", false, true, true},
      {K::Item, "mnuLaunchDravolincom", "mnuHelp", "Help Site", "", false, "", false, true, true},
      {K::Item, "mnuCleanRegistry", "mnuHelp", "Clean Registry", "", false, "", false, true, true},
      {K::Item, "mnuRenderColorList", "mnuHelp", "Render ColorList", "", false, "", false, true, true},
      {K::Item, "mnuCreateTimeCardtable", "mnuHelp", "Create TimeCard table", "", false, "", false, true, true},
      {K::Item, "mnuPopulateLapData", "mnuHelp", "Populate Lap Data", "", false, "", false, true, true},
      {K::Item, "est1", "mnuHelp", "Test", "", false, "", false, true, true},
      {K::Item, "mnuAbout", "mnuHelp", "About", "", false, "", false, true, true},
      {K::Menu, "popAnnouncements", "", "Announcements", "", false, "", false, true, true},
      {K::Item, "mnuSaveAnnouncements", "popAnnouncements", "Save Announcements", "", false, "", false, true, true},
      {K::Item, "mnuClearAnnouncements", "popAnnouncements", "Clear", "", false, "", false, true, true},
      {K::Menu, "popResults", "", "Results", "", false, "", false, true, true},
      {K::Menu, "mnuResultsClasses", "popResults", "Classes", "", false, "", false, true, true},
      {K::Item, "mnuFindCar", "popResults", "Find Car", "Ctrl+F", false, "", false, true, true},
      {K::Item, "mnuCopyToClipboard", "popResults", "Copy To Clipboard", "Ctrl+C", false, "", false, true, true},
      {K::Item, "mnuCopytoClipboardCSV", "popResults", "Copy to Clipboard (CSV)", "", false, "", false, true, true},
      {K::Item, "mnuCopyGraphicToClipboard", "popResults", "Copy Graphic To Clipboard", "Ctrl+Shift+C", false, "",
       false, true, true},
      {K::Item, "mnuPrint", "popResults", "Print", "", false, "", false, true, true},
      {K::Item, "mnuFilterSession", "popResults", "Filter Session", "", false, "", false, true, true},
      {K::Menu, "popTelemetry", "", "Telemetry", "", false, "", false, true, true},
      {K::Item, "mnuTelemetryEnabled", "popTelemetry", "Enabled", "", true, "", false, false, true},
      {K::Item, "mnuAddTelemDisplay", "popTelemetry", "Add Display", "", false, "", false, false, true},
      {K::Item, "mnuTelemetryAllCars", "popTelemetry", "Include All Cars", "", true, "", false, false, true},
      {K::Menu, "mnuTelemetryAlignment", "popTelemetry", "Alignment", "", false, "", false, false, true},
      {K::Item, "mnuAlignTop", "mnuTelemetryAlignment", "Top", "", true, "telemetryAlign", false, false, true},
      {K::Item, "mnuAlignBottom", "mnuTelemetryAlignment", "Bottom", "", true, "telemetryAlign", false, false, true},
      {K::Item, "mnuAlignLeft", "mnuTelemetryAlignment", "Left", "", true, "telemetryAlign", false, false, true},
      {K::Item, "mnuAlignRight", "mnuTelemetryAlignment", "Right", "", true, "telemetryAlign", false, false, true},
      {K::Item, "mnuAlignClient", "mnuTelemetryAlignment", "Client", "", true, "telemetryAlign", false, false, true},
      {K::Menu, "mnuTelemetrySortOrder", "popTelemetry", "Sort Order", "", false, "", false, false, true},
      {K::Item, "mnuSortCarNumber", "mnuTelemetrySortOrder", "Car Number", "", true, "telemetrySort", false, false,
       true},
      {K::Item, "mnuSortTrackPosition", "mnuTelemetrySortOrder", "Track Position", "", true, "telemetrySort", false,
       false, true},
      {K::Item, "mnuSortRank", "mnuTelemetrySortOrder", "Rank", "", true, "telemetrySort", false, false, true},
      {K::Item, "mnuSetTelemetryWindowSize", "popTelemetry", "Set Window Size", "", false, "", false, false, true},
      {K::Item, "mnuSaveTelemetry", "popTelemetry", "Save Telemetry", "", false, "", false, false, true},
      {K::Item, "mnuResultsShowAsSpeed", "popResults", "Show As Speed", "", true, "", false, true, true},
      {K::Item, "mnuFullName", "popResults", "Full Name", "", true, "", true, true, true},
      {K::Item, "mnuIncludeTowCar", "popResults", "Include Tow Car", "", true, "", false, true, true},
      {K::Item, "mnuSortByNTR", "popResults", "Sort By Non-Tow Rank", "", true, "", false, true, true},
      {K::Item, "mnuSortScoreboard", "popResults", "Sort Scoreboard", "", true, "", false, true, true},
      {K::Menu, "mnuLapTimeRemaining", "popResults", "Lap Time Remaining", "", false, "", false, true, true},
      {K::Item, "mnuLTR_AverageLap", "mnuLapTimeRemaining", "Average Lap", "", true, "ltr", true, true, true},
      {K::Item, "mnuLTR_BestLap", "mnuLapTimeRemaining", "Best Lap", "", true, "ltr", false, true, true},
      {K::Item, "mnuLTR_LastLap", "mnuLapTimeRemaining", "Last Lap", "", true, "ltr", false, true, true},
      {K::Item, "mnuLTR_P1AverageLap", "mnuLapTimeRemaining", "P1 Average Lap", "", true, "ltr", false, true, true},
      {K::Item, "mnuLTR_P1BestLap", "mnuLapTimeRemaining", "P1 Best Lap", "", true, "ltr", false, true, true},
      {K::Item, "mnuLTR_P1LastLap", "mnuLapTimeRemaining", "P1 Last Lap", "", true, "ltr", false, true, true},
      {K::Separator, "sepResultsColumns", "popResults", "", "", false, "", false, true, true},
      {K::Item, "mnuEditColumn", "popResults", "Edit Column", "", false, "", false, true, true},
      {K::Item, "mnuAddColumn", "popResults", "Insert Column", "", false, "", false, true, true},
      {K::Item, "mnuDeleteColumn", "popResults", "Delete Column", "", false, "", false, true, true},
      {K::Item, "mnuAutoSizeResultsColumns1", "popResults", "AutoSize Columns", "", false, "", false, true, true},
      {K::Item, "mnuSortColumnTitles", "popResults", "Sort Column Titles", "", true, "", false, true, true},
      {K::Item, "mnuResultsSelectAll", "popResults", "Select All", "", false, "", false, true, true},
      {K::Item, "mnuResultsClearAll", "popResults", "Clear All", "", false, "", false, true, true},
      {K::Menu, "ppmLiveSections", "", "Live Sections", "", false, "", false, true, true},
      {K::Item, "mnuResetonNewSession", "ppmLiveSections", "Reset on NewSession", "", true, "", true, true, true},
      {K::Menu, "mnuLiveSectionClasses", "ppmLiveSections", "Classes", "", false, "", false, true, true},
      {K::Item, "mnuFreezeColumns", "ppmLiveSections", "Freeze Columns", "", false, "", false, true, true},
      {K::Item, "mnuShowColumnAsSpeed", "ppmLiveSections", "Show Column as Speed", "", false, "", false, true, true},
      {K::Item, "mnuHideCompetitor", "ppmLiveSections", "Hide Competitor", "", false, "", false, true, true},
      {K::Item, "mnuHideDeltas", "ppmLiveSections", "Hide Deltas", "", true, "", true, true, true},
      {K::Item, "mnuOnlyDeltas", "ppmLiveSections", "Only Deltas", "", true, "", false, true, true},
      {K::Item, "mnuSnTn", "ppmLiveSections", "Track Sections (Sn/Tn)", "", true, "", true, true, true},
      {K::Item, "mnuIn", "ppmLiveSections", "Intermediates (In)", "", true, "", false, true, true},
      {K::Item, "mnuLn", "ppmLiveSections", "Logical Sections (Ln)", "", true, "", false, true, true},
      {K::Item, "mnuPn", "ppmLiveSections", "Pit Sections (Pn/Pxx)", "", true, "", false, true, true},
      {K::Item, "mnuSpeedSections", "ppmLiveSections", "Speed Sections (SPn)", "", true, "", false, true, true},
      {K::Item, "mnuCustomSections", "ppmLiveSections", "Custom Sections", "", true, "", false, true, true},
      {K::Item, "mnuTelemetry", "ppmLiveSections", "Telemetry Fields", "", true, "", false, true, true},
      {K::Item, "mnuBasicFieldsOnly", "ppmLiveSections", "Basic Fields Only", "", true, "", true, true, true},
      {K::Item, "mnuAllAsSpeed", "ppmLiveSections", "Show as Speed", "", true, "", false, true, true},
      {K::Item, "mnuResetLiveSectionColumns", "ppmLiveSections", "Reset Columns", "", false, "", false, true, true},
      {K::Item, "mnuResetSectionColumns", "ppmLiveSections", "Reset Section Columns", "", false, "", false, true, true},
      {K::Separator, "sepLiveSectionsRows", "ppmLiveSections", "", "", false, "", false, true, true},
      {K::Item, "mnuShowAllLiveSections", "ppmLiveSections", "Show All Cars", "", true, "", true, true, true},
      {K::Item, "mnuLiveSectionsExcludeOtherClasses", "ppmLiveSections", "Exclude Other Classes", "", true, "", true,
       true, true},
      {K::Item, "mnuLiveSectionsByTrackPosition", "ppmLiveSections", "Live Sections By Track Position", "", true, "",
       false, true, true},
      {K::Item, "mnuLiveSectionsbyProjRank", "ppmLiveSections", "Live Sections by ProjRank", "", true, "", false, true,
       true},
      {K::Item, "mnuUseProjTimeForP1", "ppmLiveSections", "\u00B1 P1 = Proj - P1 Time", "", true, "", true, true, true},
      {K::Item, "mnuIncludeProjTimes", "ppmLiveSections", "P+ Include Proj. Times", "", true, "", true, true, true},
      {K::Item, "mnuClearSectionsonNewLap", "ppmLiveSections", "ClearSectionsOnNewLap", "", true, "", true, true, true},
      {K::Item, "mnuHideSections", "ppmLiveSections", "Hide Sections", "", true, "", false, true, true},
      // On the live sections' popup: the fastest splits grid it hides cannot open its own.
      {K::Item, "mnuHideFastestSplits", "ppmLiveSections", "Hide Fastest Splits", "", true, "", false, true, true},
      {K::Item, "mnuVsBS", "ppmLiveSections", "Delta vs BestSplits", "", true, "liveReference", false, true, true},
      {K::Item, "mnuVsBL", "ppmLiveSections", "Delta vs Best Lap", "", true, "liveReference", true, true, true},
      {K::Item, "mnuVsP1", "ppmLiveSections", "Delta vs P1 Lap", "", true, "liveReference", false, true, true},
      {K::Item, "mnuCopyLiveSectionsToClipboard", "ppmLiveSections", "Copy To Clipboard", "Ctrl+C", false, "", false,
       true, true},
      {K::Item, "mnuCopyLiveSectionsGraphicToClipboard", "ppmLiveSections", "Copy Graphic To Clipboard", "Ctrl+Shift+C",
       false, "", false, true, true},
      {K::Separator, "sepLiveSections1", "ppmLiveSections", "", "", false, "", false, true, true},
      {K::Item, "mnuHideColumn", "ppmLiveSections", "Hide Column", "", false, "", false, true, true},
      {K::Menu, "ppmFastestSplits", "", "Fastest Splits", "", false, "", false, true, true},
      {K::Item, "mnuCopyFastestSplitsToClipboard", "ppmFastestSplits", "Copy to Clipboard", "Ctrl+C", false, "", false,
       true, true},
      {K::Item, "mnuCopyFastestSplitsGraphicToClipboard", "ppmFastestSplits", "Copy Graphic To Clipboard",
       "Ctrl+Shift+C", false, "", false, true, true},
      {K::Separator, "sepFastestSplits1", "ppmFastestSplits", "", "", false, "", false, true, true},
      {K::Item, "mnuvsOptimal", "ppmFastestSplits", "vs Session Optimal", "", true, "fastestReference", true, true,
       true},
      {K::Item, "mnuvsP1Optimal", "ppmFastestSplits", "vs P1 Optimal", "", true, "fastestReference", false, true, true},
      {K::Item, "mnuHideTeamCar", "ppmFastestSplits", "Hide Team Car", "", true, "", false, true, true},
      {K::Item, "mnuHideDeltaRank", "ppmFastestSplits", "Hide Delta Rank", "", true, "", false, true, true},
      {K::Item, "mnuHideLiveTeam", "ppmFastestSplits", "Hide Team Live", "", true, "", false, true, true},
      {K::Item, "mnuShowLoss", "ppmFastestSplits", "% Loss", "", true, "", false, true, true},
      {K::Item, "mnuFLTAsPercentage", "ppmFastestSplits", "FLT %", "", true, "", false, true, true},
  };
  // Filled on the first call and kept until static destruction, so callers may hold pointers into
  // the rows.
  return table;
}

// Places give this window's PopUps items and the declared ones a common order: a declared item
// goes before the first own item with a larger place. Place 100 thus lands after Scoreboard at 90
// and before Add Graph at 200. The values must rise in the order of the mnuPopUps rows in
// MainMenuTable, since the merge walks those rows and only moves forward through the declared
// items.
const std::vector<PopupsPlace>& PopupsPlaces() {
  // Between them go the items the window libraries declare (WindowDeclarations()): pit windows 10,
  // best splits 20, trap speeds 30, pit stop analysis 40, lap times 50, best laps 60, lap chart 100,
  // running order 110, line chart 120, line audit 130, start audit 140, drive times 150, stint report
  // 160, driver performance 170, pit lane monitor 180, flag times 190, lap chart graph 210, linear
  // map 230, map legend 280.
  static const std::vector<PopupsPlace> places = {
      {"mnuTimeCard", 70},       {"mnuCompare2Laps", 80},      {"mnuScoreboard", 90},         {"mnuAddGraph", 200},
      {"mnuAddMap", 220},        {"mnuFastestSplitsMap", 240}, {"mnuBestRollingLapMap", 250}, {"mnuBestLapMap", 260},
      {"mnuAddCustom", 270},     {"mnuPostPitSettings", 290},  {"mnuWindowManager", 300},     {"mnuUndockAll", 310},
      {"mnuCloseAllPopups", 320}};
  return places;
}

// Pairs an item's name with the reason no click handler is expected on it, the counterpart of
// MainMenus::Wired. Being listed does not mean having no effect: mnuIgnoreNewSessionPrompt is a
// check whose state is read when needed, so it works without a handler. A row here changes nothing
// in the menus themselves.
const std::vector<UnwiredItem>& UnwiredMenuItems() {
  static const std::vector<UnwiredItem> items = {
      {"mnuRISBridge", "hidden and disabled: the bridge it switches is not part of this program"},
      {"mnuUSACWebSocket", "hidden and disabled: the web socket feed it switches is not part of this program"},
      {"mnuCombineQ", "hidden; the option handler reads its check into the session"},
      {"mnuCalculateQRollingLapAverage", "hidden; the option handler reads its check for the drain"},
      {"mnuDisplayRenderTimes", "hidden at start-up; nothing shows render times"},
      {"mnuMonitorSteering", "hidden and disabled; the drain reads its check"},
      {"mnuAccLoop", "hidden and disabled at start-up; no loop is accumulated"},
      {"mnuValidateTimelines", "disabled as the window is designed"},
      {"mnuRestartAnalysis", "hidden at start-up: nothing gives it work"},
      {"mnuIgnoreXElapsedTIme", "hidden by the option handler; nothing reads it"},
      {"mnuIgnoreNewSessionPrompt", "a check the drain reads when a new session arrives"},
      {"mnuOpenAllPopups", "hidden at start-up"},
      {"mnuTelemetryEnabled", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAddTelemDisplay", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuTelemetryAllCars", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAlignTop", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAlignBottom", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAlignLeft", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAlignRight", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuAlignClient", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuSortCarNumber", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuSortTrackPosition", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuSortRank", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuSetTelemetryWindowSize", "the telemetry gauge window is not built yet (its popup stays hidden)"},
      {"mnuSaveTelemetry", "the telemetry gauge window is not built yet (its popup stays hidden)"},
  };
  return items;
}

// Decides by name prefix alone whether a menu is a popup. The match is case-sensitive and starts
// at the first character, so popResults and ppmLiveSections count while mnuPopUps stays on the
// menu bar. A submenu of a popup, such as mnuLapTimeRemaining, is not matched here; Build tracks
// those in its popups set.
bool IsPopupMenu(const QString& name) {
  return name.startsWith(QStringLiteral("pop")) || name.startsWith(QStringLiteral("ppm"));
}

// Build reads these texts as Latin-1, unlike the captions, which are UTF-8, so a hint must keep to
// Latin-1 characters. A hint whose name matches no item is passed over silently.
const std::vector<MenuHint>& MainMenuHints() {
  static const std::vector<MenuHint> hints = {
      {"mnuMergePitLane", "Treat Pit Lane as single section, sort cars using Pit In Time"},
      {"mnuResetFlagTimesonFirstFlag",
       "Reset Flag Times when track transitions from UNFLAGGED or CHECKERED to GREEN/YELLOW/RED flag."},
      {"mnuWindowManager", "Edit placement of windows on all screens"},
  };
  return hints;
}

namespace {

// An item that can tell whether anything listens to its click.
class MenuAction : public QAction {
 public:
  using QAction::QAction;
  // The menu it is added to listens to its click itself: that one is no handler.
  void TakeBaseline() { baseline_ = receivers(SIGNAL(triggered(bool))); }
  // Compares counts because an added item already has its menu's connection, and a grouped one its
  // group's too. With a baseline of 2, a third connection makes it wired. A lambda connected to
  // triggered counts like a slot; a listener to toggled does not. receivers() is protected in
  // QObject, so it takes a subclass to call it.
  bool Wired() const { return receivers(SIGNAL(triggered(bool))) > baseline_; }

 private:
  // Zero until TakeBaseline runs; before that the menu's own connection would make Wired() true.
  int baseline_ = 0;
};

// Must equal the name of the PopUps row in MainMenuTable. Otherwise the merge would recognise no
// PopUps rows and append the declared items at the end of the table, where Build drops them for
// want of a parent.
constexpr char kPopupsMenu[] = "mnuPopUps";

// Compares the characters, as equal literals in two tables need not share an address.
int ShellPopupsPlace(const char* name) {
  for (const PopupsPlace& entry : PopupsPlaces())
    if (std::strcmp(entry.name, name) == 0) return entry.place;
  // Zero sorts ahead of the positive places, so an own item missing from PopupsPlaces pulls no
  // declared item in front of itself; they wait for the next listed item or the end of the menu.
  return 0;
}

// The table with the declared PopUps items among the main window's own by their places; texts
// holds their strings while the entries point at them.
std::vector<MenuEntry> TableWithDeclaredItems(const std::vector<std::pair<QString, PopupsItem>>& declared,
                                              std::deque<QByteArray>& texts) {
  // declared must arrive sorted by rising Place: next only moves forward, so a large place ahead
  // of smaller ones would hold those back until it is reached. Entries made from declared items
  // point into texts, which therefore has to outlive the table.
  std::vector<MenuEntry> table;
  auto next = declared.begin();
  const auto addDeclaredBefore = [&](int place) {
    // The test is strict, so a declared item sharing an own item's place comes after that item.
    // With declared places 10 to 60 and then 100, the call for mnuTimeCard at 70 takes the ones up
    // to 60, and the call for mnuCompare2Laps at 80 stops at once on the 100.
    for (; next != declared.end() && next->second.Place < place; ++next) {
      const PopupsItem& item = next->second;
      // A deque does not move its elements when it grows at the end, so pointers taken here stay
      // good while later strings are added. Name and shortcut are stored as Latin-1 and the
      // caption as UTF-8, matching how Build decodes each field.
      const char* name = texts.emplace_back(item.Item.toLatin1()).constData();
      const char* caption = texts.emplace_back(item.Caption.toUtf8()).constData();
      const char* shortcut = texts.emplace_back(item.Shortcut.toLatin1()).constData();
      // Declared items are never checkable. CheckItems relies on this, since it walks
      // MainMenuTable alone and would miss a checkable one.
      table.push_back({MenuEntry::Kind::Item, name, kPopupsMenu, caption, shortcut, false, "", false, true, true});
    }
  };
  // True while the previous row was the PopUps menu or one of its items, which lets the loop
  // notice the first row past them.
  bool inPopups = false;
  for (const MenuEntry& entry : MainMenuTable()) {
    const bool popupsItem = std::strcmp(entry.parent, kPopupsMenu) == 0;
    // Runs before the own item is pushed, so smaller places land above it in the menu.
    if (popupsItem) addDeclaredBefore(ShellPopupsPlace(entry.name));
    // The first row past the PopUps block, here mnuWindows, flushes the declared items that sort
    // after the last own one; a place of 330 would follow Close All Popups at 320. Places must
    // stay below int's maximum because the test is strict.
    if (inPopups && !popupsItem) addDeclaredBefore(std::numeric_limits<int>::max());
    // The menu's own row counts too, so a PopUps menu with no own items would still get the
    // declared ones right below its row.
    inPopups = popupsItem || std::strcmp(entry.name, kPopupsMenu) == 0;
    table.push_back(entry);
  }
  // Covers a table that ends with the PopUps block, where no later row triggers the flush. After a
  // flush in the loop next is at the end and this adds nothing.
  addDeclaredBefore(std::numeric_limits<int>::max());
  return table;
}

}  // namespace

// Meant to run once: a second run would add another set of menus and leave the maps pointing at
// the new one. The maps hold plain pointers, as ownership goes through Qt parents: items belong to
// their menu, popups and radio groups to window. bar must not be null, since parentless menus
// other than popups go straight onto it.
void MainMenus::Build(QMenuBar* bar, QWidget* window, const std::vector<std::pair<QString, PopupsItem>>& declared) {
  QHash<QString, QActionGroup*> groups;
  QSet<QString> popups;       // the popup menus and the menus under them
  QList<QAction*> popupKeys;  // their items with a shortcut
  QSet<QString> barKeys;      // the shortcuts of the menu bar's items
  // Declared ahead of the loop so that it outlives the table whose entries point into it. Nothing
  // refers to it after Build, because names and captions are copied into QStrings.
  std::deque<QByteArray> texts;
  for (const MenuEntry& entry : TableWithDeclaredItems(declared, texts)) {
    const QString name = QString::fromLatin1(entry.name);
    const QString parentName = QString::fromLatin1(entry.parent);
    // An empty parent and an unknown one both give nullptr, with different results by kind: a menu
    // becomes a bar entry or a popup, while separators and items are dropped. This lookup is why
    // parent rows must come first.
    QMenu* parent = parentName.isEmpty() ? nullptr : menus_.value(parentName);
    switch (entry.kind) {
      case MenuEntry::Kind::Menu: {
        QMenu* menu = nullptr;
        // A known parent wins over the name, so a menu with a popup's prefix would still become a
        // submenu here. A popup is created under window but attached to no bar or menu, so it
        // appears only when code opens it.
        if (parent)
          menu = parent->addMenu(QString::fromUtf8(entry.caption));
        else if (IsPopupMenu(name))
          menu = new QMenu(QString::fromUtf8(entry.caption), window);
        else
          menu = bar->addMenu(QString::fromUtf8(entry.caption));
        // Membership passes from parent to child, which covers submenus at any depth because the
        // parent's row came earlier. mnuLapTimeRemaining enters through popResults this way.
        if (IsPopupMenu(name) || popups.contains(parentName)) popups.insert(name);
        menu->setObjectName(name);
        // The menu's action carries the same name because Item() hands it out for that name.
        menu->menuAction()->setObjectName(name);
        // Hiding the action takes a submenu out of its parent, as with mnuTrackStatus. Of the
        // row's three state flags a menu uses just this one.
        menu->menuAction()->setVisible(entry.visible);
        menus_.insert(name, menu);
        break;
      }
      case MenuEntry::Kind::Separator:
        // A separator gets an object name but no entry in items_, so Item() does not find it.
        if (parent) parent->addSeparator()->setObjectName(name);
        break;
      case MenuEntry::Kind::Item: {
        if (!parent) break;
        // Passing the parent here gives the menu ownership, which QMenu::addAction does not take
        // for an existing action. It also lets the hint loop below reach the menu through
        // item->parent().
        auto* action = new MenuAction(QString::fromUtf8(entry.caption), parent);
        parent->addAction(action);
        action->setObjectName(name);
        // The string may be empty but is never null, so testing its first character is enough. A
        // popup's key is put aside, since whether the window may take it depends on menu bar rows
        // that may still follow.
        if (*entry.shortcut) {
          action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
          if (popups.contains(parentName))
            popupKeys << action;
          else
            barKeys.insert(action->shortcut().toString());
        }
        action->setCheckable(entry.checkable);
        // Set before the item joins its group and before handlers are connected, so building the
        // menus starts none. At most one row of a group should be checked: in ltr that is
        // mnuLTR_AverageLap, while template starts with none.
        action->setChecked(entry.checked);
        action->setVisible(entry.visible);
        action->setEnabled(entry.enabled);
        if (*entry.group) {
          const QString groupName = QString::fromLatin1(entry.group);
          // For a new name operator[] inserts a null pointer, and the reference then stores the
          // new group straight into the hash. Later rows with the same name join that group even
          // when other rows lie between.
          QActionGroup*& group = groups[groupName];
          if (!group) {
            group = new QActionGroup(window);
            group->setObjectName(groupName);
            // A template item can be unchecked, leaving none of the group checked.
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
          }
          group->addAction(action);
        }
        // Has to follow both parent->addAction and group->addAction, since each connects to
        // triggered. Taken earlier, the group's connection would pass for a handler and the item
        // would look wired. Handlers in turn must be connected after this point to be counted.
        action->TakeBaseline();
        // A repeated name would replace the earlier item here; the older action would stay in its
        // menu but be out of reach by name.
        items_.insert(name, action);
        break;
      }
    }
  }
  // The hints show in the status line and as the item's tooltip.
  for (const MenuHint& hint : MainMenuHints())
    if (QAction* item = items_.value(QString::fromLatin1(hint.name))) {
      item->setStatusTip(QString::fromLatin1(hint.hint));
      item->setToolTip(QString::fromLatin1(hint.hint));
      // QMenu keeps its actions' tooltips hidden unless told otherwise. The switch holds for the
      // whole menu, so its other items show tooltips too, by default made from their own text.
      if (auto* menu = qobject_cast<QMenu*>(item->parent())) menu->setToolTipsVisible(true);
    }
  // Needs the items in place, since options find theirs by name through items_. What could not be
  // bound is kept in unbound_ rather than reported here.
  BindOptions();
  // A closed popup menu hears no keys: its items' shortcuts (Find Car's Ctrl+F from a grid) belong
  // to the window, unless the menu bar already answers the key.
  if (window)
    for (QAction* action : popupKeys) {
      // Comparing the text QKeySequence produces makes different spellings of one key equal.
      const QString key = action->shortcut().toString();
      // The first popup item in table order wins a shared key. Unless a menu bar item holds
      // Ctrl+C, mnuCopyToClipboard of popResults gets it, and the Ctrl+C items of ppmLiveSections
      // and ppmFastestSplits are passed over. Those keep the shortcut on their own action.
      if (barKeys.contains(key)) continue;
      barKeys.insert(key);  // one item per key, or the key would be ambiguous
      // This gives the shortcut a second widget to be heard from; the popup menu still owns the
      // action and shows it.
      window->addAction(action);
    }
}

// Items are tried first, then menus, which are represented by their action, so a caller can hide
// or disable a submenu such as mnuColors the way it does an item. A separator or an unknown name
// gives nullptr, which callers must test for.
QAction* MainMenus::Item(const QString& name) const {
  if (QAction* item = items_.value(name)) return item;
  if (QMenu* menu = menus_.value(name)) return menu->menuAction();
  return nullptr;
}

// Covers bar menus, submenus and popups; an item's name gives nullptr.
QMenu* MainMenus::Menu(const QString& name) const { return menus_.value(name); }

// setChecked emits toggled when the state changes but not triggered, so handlers of a click stay
// quiet. Checking an item of a radio group unchecks the one checked before. Menu names and unknown
// names are ignored.
void MainMenus::SetChecked(const QString& name, bool checked) {
  if (QAction* item = items_.value(name)) item->setChecked(checked);
}

// MenuAction has no Q_OBJECT, so it takes dynamic_cast rather than qobject_cast. Casting a null
// pointer gives null, so menus, separators and unknown names answer false.
bool MainMenus::Wired(const QString& name) const {
  if (const auto* item = dynamic_cast<const MenuAction*>(items_.value(name))) return item->Wired();
  return false;
}

// Turns the list BindOptions returns into one message; an empty list gives an empty string,
// meaning no problem. For A and B the text ends in "menus: A, B".
QString UnboundOptionsProblem(const QStringList& unbound) {
  if (unbound.isEmpty()) return {};
  return QStringLiteral("These options are bound to no check item of the menus: ") + unbound.join(QStringLiteral(", "));
}

// Both hooks set in BindOptions capture this, so they are cleared here; an option changed later
// would otherwise call into a destroyed object.
MainMenus::~MainMenus() {
  options_.CheckChanged = nullptr;
  options_.TeamCarsChanged = nullptr;
}

// Ties options, given as pointers to members of DisplayOptions, to check items by name, and
// returns what found no item. Calling it again replaces the hooks and unbound_.
QStringList MainMenus::BindOptions(const std::vector<DisplayOptionItem>& table) {
  CheckItemBinder<DisplayOptions>::Table rows;
  rows.reserve(table.size());
  for (const DisplayOptionItem& row : table) rows.push_back({row.Item, row.Member});
  // The lookup reads items_ alone, so a submenu's name cannot be bound although Item() would find
  // it.
  const QStringList missing = binder_.Bind(options_, rows, [this](const QString& name) { return items_.value(name); });
  // Carries a change from option to item: the caller names the member and its item takes over the
  // value, if it has one. setChecked emits nothing when the state is already right, so a change
  // that began at the item goes no further.
  options_.CheckChanged = [this](bool DisplayOptions::*member) {
    if (QAction* item = binder_.Item(member)) item->setChecked(options_.*member);
  };
  // Setting the hook does not call it, so the table's caption "Set Team Car []" stays until team
  // cars first change.
  options_.TeamCarsChanged = [this] {
    if (QAction* item = items_.value(QStringLiteral("mnuSetTeamCar")))
      item->setText(TeamCarItemCaption(options_.TeamCars));
  };
  unbound_ = missing;
  return missing;
}

// Lists checkable items in table order, with hidden, disabled and grouped ones included. Before
// Build the list is empty. The pointers stay owned by the menus, so callers must not delete them.
std::vector<QAction*> MainMenus::CheckItems() const {
  std::vector<QAction*> out;
  for (const MenuEntry& entry : MainMenuTable())
    if (entry.kind == MenuEntry::Kind::Item && entry.checkable)
      if (QAction* item = items_.value(QString::fromLatin1(entry.name))) out.push_back(item);
  return out;
}
