#pragma once

// Where later windows plug into the main window. Every hook is empty until the window that fills it
// exists; the main window checks each one before calling it.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class IniFile;

// The results and live sections grids' calls of the main window's passes.
struct MainGrids {
  std::function<void()> UpdateSessionInfo;
  std::function<void()> UpdateScoreboard;
  std::function<void()> RefreshLiveSections;
  // Lays out the default columns of the session type (a new track, a template without columns).
  std::function<void()> RefreshResultsGrid;
  // fromApplication: the titles are rebuilt for a new track (the application is the sender).
  std::function<void(bool fromApplication)> SetupLiveSectionColumns;
  std::function<void()> SizeLiveSectionColumns;
  std::function<void()> SizeResultColumns;
  std::function<void()> LoadLiveSectionsLayout;
  // The results columns and the results popup's states into an open settings file (a new
  // scoreboard takes them over).
  std::function<void(IniFile& ini)> SaveResultColumns;
  // Lays the fastest splits grid out again after a live sections column was hidden.
  std::function<void()> LayoutFastestSplits;
};

// A window that can dock into the main window and keeps its own section of the settings file.
// The views issue completes the docking protocol; this is what the shell needs of it now.
class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ToolWindow(const QString& formName, QWidget* parent = nullptr);

  QString FormName() const { return formName_; }
  virtual void LoadSettings(IniFile& ini);
  virtual void SaveSettings(IniFile& ini);
  // The same with a settings file opened (and saved) for the call; failures are ignored.
  void LoadSettings(const QString& fileName);
  void SaveSettings(const QString& fileName);
  // Leaves its dock (no parent, its own frame and undocked size).
  virtual void UnDock();
  virtual void FormShow() {}
  // Rebuilds the "Classes" items of its popup menu after the class list changed.
  virtual void RebuildClassMenu() {}
  bool Docked() const { return parentWidget() != nullptr; }
  bool Shown() const { return isVisible(); }
  QSize UndockedSize() const { return undockedSize_; }
  void SetUndockedSize(const QSize& size) { undockedSize_ = size; }

 private:
  QString formName_;
  QSize undockedSize_{400, 300};
};

// What the main window calls of its peers. One small interface per peer; each is null until the
// peer's issue lands.
class TrackMapPeer {
 public:
  virtual ~TrackMapPeer() = default;
  virtual bool Visible() const = 0;
  virtual bool HasTrackPoints() const = 0;
  virtual void LoadTrackPoints() = 0;            // the file its open dialog names
  virtual bool LoadTrackFile(const QString& fileName) = 0;
  virtual void Relayout() = 0;                   // "ask it to re-lay"
  virtual void RecomputeSize() = 0;
  virtual void LayoutTrackLabels() = 0;          // for its image's current size
  virtual void SuspendDrawing(bool suspend) = 0;
  virtual void SetAnnouncement(const QString& text) = 0;
  virtual QString Announcement() const = 0;
  virtual QString DisplayType() const = 0;       // "Vs. Best Lap", "Vs. Best Splits", ...
  virtual void SaveTrackDefinition() = 0;
  virtual void StopTimers() = 0;
  // A replay moves the cars this many times faster (1.0 live).
  virtual void SetReplaySpeedFactor(double) {}
  // The timer that animates the map; a fast replay stops it for its run.
  virtual QTimer* DisplayTimer() { return nullptr; }
  // What an analysis map sets up on itself (a second map showing the team car against a lap).
  virtual void SetDisplayType(const QString&) {}
  virtual void SetHideAllCars(bool) {}
  virtual void HideMenuItems(const QStringList& /*captions*/) {}
  // Hides its announcement, cars-in-pit and lapped-cars texts.
  virtual void HideTexts(bool /*announcement*/, bool /*carsInPit*/, bool /*lappedCars*/) {}
  virtual void ApplyOptions() {}
  virtual void SetHideInactive(bool) {}
  // Its best-splits colouring against the P1 car's best sections (true) or the session's, as the
  // fastest splits grid's "vs P1 Optimal" says; the map applies it at once.
  virtual void SetVsP1Optimal(bool) {}
};

// An analysis map: its window and its map.
struct AnalysisMap {
  ToolWindow* Window = nullptr;
  TrackMapPeer* Map = nullptr;
};

// A scoreboard window: what it takes over from the results grid when it opens.
class ScoreboardPeer {
 public:
  virtual ~ScoreboardPeer() = default;
  // Its grid's row height and the results' RowSpace; its default columns; at least 2 rows, 1 fixed.
  virtual void PrepareScoreboard(int defaultRowHeight, int rowSpace) = 0;
};

// A time card window (the numbered time cards of the time-card list).
class TimeCardPeer {
 public:
  virtual ~TimeCardPeer() = default;
  virtual bool HasQuery() const = 0;
  virtual bool Rebuilding() const = 0;
  virtual bool LiveUpdate() const = 0;
  virtual void SetLiveUpdate(bool on) = 0;
  virtual bool ShowAll() const = 0;
  virtual QStringList Cars() const = 0;  // car numbers it shows
  virtual void RefreshCard() = 0;
  virtual void CompareTwoLaps() = 0;
};

class RunningOrderPeer {
 public:
  virtual ~RunningOrderPeer() = default;
  virtual bool Visible() const = 0;
  virtual bool AutoFreezeOnFcy() const = 0;
  virtual bool OpenOnCaution() const = 0;
  virtual bool TimerDriven() const = 0;  // its update timer runs (interval not 0)
  virtual void Show() = 0;
  virtual void FreezeField() = 0;
  virtual void PitInFreeze(int32_t car) = 0;
  virtual void BlendedFreeze(int32_t car) = 0;
  virtual void RefreshRunningOrder() = 0;
};

// Graph analysis windows (the main one and every extra one).
class GraphPeer {
 public:
  virtual ~GraphPeer() = default;
  virtual bool Visible() const = 0;
  virtual bool CurrentLapCompared() const = 0;
  virtual void RefreshChart() = 0;
  virtual void ClearAllCars() = 0;
};

// A window with one show or refresh routine and an in-memory table (lap charts, analyses, reports).
class RefreshPeer {
 public:
  virtual ~RefreshPeer() = default;
  virtual bool Visible() const = 0;
  virtual void Refresh() = 0;
  virtual void DropTables() {}
  virtual void ClearData() {}
  virtual bool ManualUpdate() const { return false; }
};

class PitWindowsPeer {
 public:
  virtual ~PitWindowsPeer() = default;
  virtual void RefreshPitStops() = 0;
};

class SpreadsheetPeer {
 public:
  virtual ~SpreadsheetPeer() = default;
  virtual bool GapAhead() const = 0;
  virtual void UpdateNewLaps() = 0;
  virtual void ResetLastLaps() = 0;  // LastLapUpdated and LastLapP1Updated := 0
};

class SetupPeer {
 public:
  virtual ~SetupPeer() = default;
  virtual bool Visible() const = 0;
  virtual bool TrackEditorShown() const = 0;
  virtual void RefreshTrackEditor() = 0;
  virtual void ShowInputCount(int32_t packets) = 0;
  virtual void ShowBufferLength(qsizetype bytes) = 0;
  // Reloads its controls from the current settings.
  virtual void RefreshSettings() {}
  virtual void ShowPitStopsPage() {}
  virtual void PrepareTrackEditor() {}
  virtual void SetConnectionFields(const QString& /*logPath*/, const QString& /*databasePath*/,
                                   const QString& /*address*/, const QString& /*port*/) {}
};

// The ZID V2 client window.
class ZidPeer {
 public:
  virtual ~ZidPeer() = default;
  virtual bool Connected() const = 0;
  virtual bool Enabled() const = 0;       // its "ZID" box and one of its data boxes checked
  virtual QString StateText() const = 0;  // " - ZID Connecting    " ...
  virtual void StartHealthTimer() = 0;
  // A line to the ZID server ("JOIN:9000:timing.session.status:").
  virtual void SendCommand(const QString&) {}
  // Shows the client window in front.
  virtual void ShowWindow() {}
  // The main window's handlers for its new message, new lap and new crossing events.
  std::function<void(const QString& message, double timestamp)> OnMessage;
  std::function<void()> OnNewLap;
  std::function<void(int32_t lineIDX)> OnNewCrossing;  // -1: a sector, no timing line
};

// Single windows by form name and the lists of numbered windows. The main window reads peers only
// through here.
struct WindowRegistry {
  TrackMapPeer* TrackMap = nullptr;            // frmCarTracker
  std::vector<TrackMapPeer*> MapWindows;
  RunningOrderPeer* RunningOrder = nullptr;
  RunningOrderPeer* LineChartRunningOrder = nullptr;
  GraphPeer* GraphAnalysis = nullptr;
  std::vector<GraphPeer*> Graphs;
  PitWindowsPeer* PitWindows = nullptr;
  SpreadsheetPeer* Spreadsheet = nullptr;
  std::vector<SpreadsheetPeer*> Spreadsheets;
  SetupPeer* Setup = nullptr;
  ZidPeer* Zid = nullptr;
  // The updater (also the About box) and the window manager; null until made.
  class TPranelUpdater* Updater = nullptr;
  QWidget* WindowManager = nullptr;
  std::vector<ToolWindow*> TimingWindows;
  std::vector<ToolWindow*> ClockWindows;
  std::vector<ToolWindow*> TimeCards;
  // Refresh peers by form name: "TfrmLapChart", "TfrmLapChartGraph", "TF1", "TF2", "TF3", "TF4",
  // "TfrmDriverPerformance", "TfrmDriveTimesReport", "TfrmLineChart", "TfrmStartAudit",
  // "TfrmLinearMap", "TfrmTimeLineAudit", "TfrmStintReport", ...
  std::map<QString, RefreshPeer*> Peers;
  // Every tool window by form name (settings, class menus).
  std::map<QString, ToolWindow*> Forms;
  // Makes a numbered window ("TimingWindow", "Clock") for a template; null: not built yet.
  std::function<ToolWindow*(const QString& kind, int32_t number)> CreateNumbered;
  // Frees a numbered window the template replaces; null: the window is only hidden (its maker owns it).
  std::function<void(ToolWindow* window)> DestroyNumbered;
  // The analysis maps ("BestLap", "BestSplits", "BestRollingLap"), made on first use.
  std::function<AnalysisMap(const QString& name)> CreateAnalysisMap;
  std::map<QString, AnalysisMap> AnalysisMaps;
  // A time card for a car (added to TimeCards by its maker); the time-card table behind them.
  std::function<ToolWindow*(const QString& car)> OpenTimeCard;
  std::function<void()> BuildTimeCardTable;

  RefreshPeer* Peer(const QString& formName) const;
  ToolWindow* Form(const QString& formName) const;
  // Every tool window, the numbered ones included.
  std::vector<ToolWindow*> AllWindows() const;
};

// The windows of a list of peers (an entry that is no window gives null).
template <typename Peer>
std::vector<ToolWindow*> PeerWindows(const std::vector<Peer*>& peers) {
  std::vector<ToolWindow*> windows;
  windows.reserve(peers.size());
  for (Peer* peer : peers) windows.push_back(dynamic_cast<ToolWindow*>(peer));
  return windows;
}

// The order in which the program's windows come into being after the main window.
const QStringList& WindowCreationOrder();

class TfrmMain;
// How each built window is made, by form name; a window's library adds itself here. The program
// makes them in WindowCreationOrder, skipping the names nobody registered.
using WindowFactory = std::function<void(TfrmMain& main)>;
std::map<QString, WindowFactory>& WindowFactories();
// Makes every registered window in order; the names made.
QStringList CreateWindows(TfrmMain& main);
