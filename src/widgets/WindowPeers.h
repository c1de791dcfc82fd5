#pragma once

// What windows of different libraries offer each other. A window's maker provides the interface
// through the registry (context.Windows.Provide<DriveTimesPeer>(window)); whoever needs it asks for
// the type (context.Windows.Find<DriveTimesPeer>()), never for a name or a control of the window.

#include <QString>
#include <cstdint>
#include <utility>

class RefreshPeer;

// The windows others reach by their class: the registry lists each single window under its class
// as its maker registers it (Register<TfrmFlagTimes>), and the main window's menus and the settings
// dialog's report pages ask for it (FindWindow<TfrmFlagTimes>()) with the class only declared, so
// neither includes the window's library nor names the window.
class BestLapWindow;
class LapChartWindow;
class LineChartWindow;
class PitLaneMonitorWindow;
class QuickPrintWindow;
class RunningOrderWindow;
class ScoreboardWindow;
class SplitAnalysisWindow;
class StartAuditWindow;
class TF3;
class TfrmAlert;
class TfrmDockHost;
class TfrmDriveTimesReport;
class TfrmDriverPerformance;
class TfrmExcelInterface;
class TfrmFlagTimes;
class TfrmLapChartGraph;
class TfrmLegend;
class TfrmLinearMap;
class TfrmPitStopAnalysis;
class TfrmPitWindows;
class TfrmPostPitCar;
class TfrmStintReport;
class TfrmTimeCard;
class TimeLineAuditWindow;
class TrapSpeedWindow;

// The drive times report: the limits the stint report colours its stints by, and its refresh when
// the team cars change or the program closes.
class DriveTimesPeer {
 public:
  virtual ~DriveTimesPeer() = default;
  // The drive-time window and the longest drive, as the report keeps them (0: not set).
  virtual std::pair<int64_t, int64_t> DriveLimits() const = 0;
  virtual RefreshPeer& Report() = 0;
};

// The post-pit car window: shown from the map's and the main window's "Post Pit Settings", told the
// team car.
class PostPitPeer {
 public:
  virtual ~PostPitPeer() = default;
  virtual void ShowWindow() = 0;  // shown and in front
  virtual void ShowTeamCarNumber(const QString& number) = 0;
};

// The docking items of a window's own menu, which the main window sets as it places the window.
class DockMenuPeer {
 public:
  virtual ~DockMenuPeer() = default;
  // A map on a page of its own needs no border: its "Hide Borders" is checked.
  virtual void CheckHideBorders() {}
  // Its "Hide Borders" item shown or not (the main map drawing into the main window has none).
  virtual void ShowHideBordersItem(bool /*shown*/) {}
  // Docked into the side panel: its "Undock" item shows.
  virtual void ShowUndockItem() {}
};
