#pragma once

// The window registry: how the main window and the windows find each other without knowing each
// other's libraries. Each window library registers makers here (its Register...Windows()); the
// shell makes them in WindowCreationOrder, each maker gets a WindowContext, fills its slot of the
// registry (a peer interface or a numbered list) and connects to the model notifier.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/ProgramSession.h"
#include "widgets/ToolWindow.h"

class DockSite;
class FeedService;
class IniFile;
class ModelNotifier;
class PrintJob;
class ZidClient;
class QAction;
class QLabel;
class LayoutService;
class ReplayService;
class SettingsService;
struct TrackLinesMove;
class WindowUi;
struct WindowContext;

// What the main window calls of its peers. One small interface per peer; each is null until its
// window is made.
class TrackMapPeer {
 public:
  virtual ~TrackMapPeer() = default;
  virtual bool Visible() const = 0;
  virtual bool HasTrackPoints() const = 0;
  virtual void LoadTrackPoints() = 0;  // the file its open dialog names
  virtual bool LoadTrackFile(const QString& fileName) = 0;
  virtual void Relayout() = 0;  // "ask it to re-lay"
  virtual void RecomputeSize() = 0;
  virtual void LayoutTrackLabels() = 0;  // for its image's current size
  virtual void SuspendDrawing(bool suspend) = 0;
  virtual void SetAnnouncement(const QString& text) = 0;
  virtual QString Announcement() const = 0;
  virtual QString DisplayType() const = 0;  // "Vs. Best Lap", "Vs. Best Splits", ...
  virtual void SaveTrackDefinition() = 0;
  virtual void StopTimers() = 0;
  // Re-bases the outline on the lap lines the session moved to and lays the maps out again.
  virtual void RebaseOutlines(const TrackLinesMove& /*move*/) {}
  // A replay moves the cars this many times faster (1.0 live).
  virtual void SetReplaySpeedFactor(double) {}
  // The timer that animates the map; a fast replay stops it for its run.
  virtual QTimer* DisplayTimer() { return nullptr; }
  // Draws into the main window's map image (which then passes it its mouse and popup), or, with
  // null, into its own window's image.
  virtual void DrawInto(QLabel* /*image*/) {}
  virtual bool DrawsIntoMainImage() const { return true; }
  // The image in its own window (where it draws unless it draws into the main window's); null: none.
  virtual QLabel* OwnImage() const { return nullptr; }
  // The whole map drawn afresh at its image's size, for a picture elsewhere; null without a map.
  virtual QImage MapPicture() { return {}; }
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
  // The map with its caption and event lines drawn into that rectangle of an open print job (0 for
  // left or top: the margin; 0 for width or height: the rest of the page); the y below it, -1 when
  // nothing was drawn.
  virtual int ComposeMapPrintPage(PrintJob& /*job*/, int /*left*/, int /*top*/, int /*width*/, int /*height*/) {
    return -1;
  }
  // The map as a page of its own on the job (a header line, the map, its title line); false when
  // nothing was printed.
  virtual bool PrintMapPage(PrintJob& /*job*/) { return false; }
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
  // Puts a car beside the ones it charts and draws it.
  virtual void AddCarToGraph(const QString& /*car*/) {}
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

// The spreadsheet export's laps service, made or not: it follows the team car's laps, which the
// drain's session follower tells (ModelChange::TeamCarNewLap, the team car's and the car a class
// place behind it), whether or not it exists.
class SpreadsheetLapsService {
 public:
  virtual ~SpreadsheetLapsService() = default;
  virtual bool GapAhead() const = 0;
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
};

// What the main window and the grids ask of the time cards; their library's maker provides it.
class TimeCardService {
 public:
  virtual ~TimeCardService() = default;
  // A time card for a car (listed among the time cards by its maker).
  virtual ToolWindow* OpenTimeCard(const QString& cars) = 0;
  // Adds the cars ("12" or "12,45") to the most recently opened time card; false when no card is
  // open, so the caller opens one instead.
  virtual bool AddCarsToTimeCard(const QString& cars) = 0;
  // The time-card table behind the cards, shown again in those that show.
  virtual void BuildTimeCardTable() = 0;
};

// The analysis maps ("BestLap", "BestSplits", "BestRollingLap"), made on first use by the track map's
// library.
class AnalysisMapService {
 public:
  virtual ~AnalysisMapService() = default;
  // A new map of that name; the main window keeps those it makes from its menu (Keep).
  virtual AnalysisMap CreateAnalysisMap(const QString& name) = 0;

  // The maps the main window made from its menu, by name ("BestLap"), each listed in Forms too (as
  // "TfrmBestLapMap"); an empty one when that map is not made.
  void Keep(const QString& name, const AnalysisMap& map) { made_[name] = map; }
  AnalysisMap Made(const QString& name) const {
    const auto it = made_.find(name);
    return it == made_.end() ? AnalysisMap{} : it->second;
  }
  const std::map<QString, AnalysisMap>& AllMade() const { return made_; }

 private:
  std::map<QString, AnalysisMap> made_;
};

// What becomes of the numbered windows (scoreboards, clocks, time cards), served by their makers.
class NumberedWindowService {
 public:
  virtual ~NumberedWindowService() = default;
  // Frees a numbered window the template or Close All Popups replaces (without the service the
  // window is only hidden: its maker owns it).
  virtual void DestroyNumbered(ToolWindow* window) = 0;
  // Places a clock window linked to the track map at its offset from the map image.
  virtual void MoveLinkedWindows(ToolWindow& clock) = 0;
};

// A map's "vs P1" chose the reference of the best splits: the main window's fastest splits take the
// same one ("vs P1 Optimal" when true, else "vs Session Optimal"). Provided by the main window.
class OptimalReferenceService {
 public:
  virtual ~OptimalReferenceService() = default;
  virtual void VsP1OptimalChosen(bool vsP1) = 0;
};

// What Find<Type>() gives: the type itself, or for a role the interface it stands for. A role is a
// second slot or list of an interface another already fills (Find<LineChartRunningOrder>() is a
// RunningOrderPeer), or a list of plain windows (FindAll<ClockWindows>()); only declared, a key.
template <typename Type>
struct Found {
  using Peer = Type;
};
// The line chart's own running order, beside the program's.
struct LineChartRunningOrder;
template <>
struct Found<LineChartRunningOrder> {
  using Peer = RunningOrderPeer;
};
struct WindowManager;
template <>
struct Found<WindowManager> {
  using Peer = QWidget;
};
// The scoreboards and the clocks, by number; the time cards in the order they were opened.
struct TimingWindows;
template <>
struct Found<TimingWindows> {
  using Peer = ToolWindow;
};
struct ClockWindows;
template <>
struct Found<ClockWindows> {
  using Peer = ToolWindow;
};
struct TimeCards;
template <>
struct Found<TimeCards> {
  using Peer = ToolWindow;
};
// The windows that follow the marked cars (the drive times report, the four analyses): the main
// window refreshes those that show when the marking changes. Their makers add them.
struct MarkedCarViews;
template <>
struct Found<MarkedCarViews> {
  using Peer = RefreshPeer;
};
class TPranelUpdater;  // the updater (also the About box)

// Puts a peer at the end of a list unless it is there already (a maker may run twice).
template <typename Peer>
void AddOnce(std::vector<Peer*>& list, Peer* peer) {
  if (peer && std::find(list.begin(), list.end(), peer) == list.end()) list.push_back(peer);
}

// How the windows reach each other, and the single windows by registered name.
struct WindowRegistry {
  // Every single tool window by its registered name (its form name): what the settings file's
  // sections, the templates, Load Settings' order and --export-view go by. Filled by Register. A
  // window never reaches another by its name: it asks Find<T>() (or FindAll<T>()).
  std::map<QString, ToolWindow*> Forms;

  // What makers get (set by the main window before CreateWindows).
  WindowContext* Context = nullptr;

  // The interfaces windows and makers offer each other, by type: a maker provides what its window
  // or library serves (Provide<DriveTimesPeer>(window), Provide<TimeCardService>(service)); a peer
  // asks for the type when it needs it (null until provided). A second slot of one interface goes
  // by a role (Provide<LineChartRunningOrder>(order)). Nobody finds a peer by its name. A type
  // may be only declared where it is asked for.
  template <typename Type>
  void Provide(typename Found<Type>::Peer* provider) {
    Provided[KeyOf<Type>()].Peer = provider;
  }
  template <typename Type>
  typename Found<Type>::Peer* Find() const {
    const auto it = Provided.find(KeyOf<Type>());
    return it == Provided.end() ? nullptr : static_cast<typename Found<Type>::Peer*>(it->second.Peer);
  }
  // The peer of a window made on first use (MadeOnFirstUse below): made now when it is not made
  // yet. For the commands that show the window; a refresh of what shows keeps to Find.
  template <typename Type>
  typename Found<Type>::Peer* FindOrMake() {
    if (!Find<Type>()) MakeFirstUse(KeyOf<Type>());
    return Find<Type>();
  }
  // Provides a service that is no window; the registry keeps it for as long as it lives.
  template <typename Interface, typename Service>
  Service& ProvideKept(std::unique_ptr<Service> service) {
    Service& kept = *service;
    Provide<Interface>(&kept);
    Kept.push_back(std::shared_ptr<Service>(std::move(service)));
    return kept;
  }

  // Lists of numbered windows and peers, by type (and role): FindAll<GraphPeer>() is every graph in
  // order, FindAll<ClockWindows>() the clocks, by number (an entry may be null). The main window
  // puts numbered windows at their numbers in it; a maker lists its window with ProvideAlso and
  // takes it out with Withdraw when it goes.
  template <typename Type>
  std::vector<typename Found<Type>::Peer*>& FindAll() {
    using List = std::vector<typename Found<Type>::Peer*>;
    std::shared_ptr<void>& list = Lists[KeyOf<Type>()];
    if (!list) list = std::make_shared<List>();
    return *static_cast<List*>(list.get());
  }
  template <typename Type>
  const std::vector<typename Found<Type>::Peer*>& FindAll() const {
    using List = std::vector<typename Found<Type>::Peer*>;
    static const List none;
    const auto it = Lists.find(KeyOf<Type>());
    return it == Lists.end() ? none : *static_cast<const List*>(it->second.get());
  }
  // Puts a peer at the end of its list unless it is there already (a maker may run twice).
  template <typename Type>
  void ProvideAlso(typename Found<Type>::Peer* peer) {
    AddOnce(FindAll<Type>(), peer);
  }
  // Takes a peer out of its list (the others keep their order).
  template <typename Type>
  void Withdraw(typename Found<Type>::Peer* peer) {
    auto& list = FindAll<Type>();
    list.erase(std::remove(list.begin(), list.end(), peer), list.end());
  }

  // Lists a single window under its registered name and, given its class, as the window of that
  // class: the main window's menus and the settings dialog's report tabs ask for a window by its
  // class (FindWindow<TfrmFlagTimes>()), with the class only declared. A test lists its stand-in as
  // the class it stands for.
  template <typename Window = ToolWindow>
  void Register(const QString& registeredName, ToolWindow* window) {
    Forms[registeredName] = window;
    if constexpr (!std::is_same_v<Window, ToolWindow>) Provided[KeyOf<Window>()].Window = window;
  }
  // The window listed as of that class; null until one is.
  template <typename Window>
  ToolWindow* FindWindow() const {
    const auto it = Provided.find(KeyOf<Window>());
    return it == Provided.end() ? nullptr : it->second.Window;
  }

  // What is provided of a type: its interface, and the window registered as of that class.
  struct Provision {
    void* Peer = nullptr;
    ToolWindow* Window = nullptr;
  };
  // One key per type or role, without the type's definition.
  template <typename Type>
  static const void* KeyOf() {
    static const char key = 0;
    return &key;
  }
  std::map<const void*, Provision> Provided;
  std::map<const void*, std::shared_ptr<void>> Lists;
  std::vector<std::shared_ptr<void>> Kept;

  // The window of a registered name (the settings lists and --export-view); null when not made.
  ToolWindow* Form(const QString& formName) const;
  // Runs the maker registered under that name for a window made on first use, with that context
  // (null: the registry's); false when there is no such maker or no context.
  bool Make(const QString& registeredName, WindowContext* context = nullptr);
  // Makes the window on first use whose maker provides the type of that key, showing the registry's
  // session as the windows made at start do; false when there is none to make.
  bool MakeFirstUse(const void* key);
  // Makes every window on first use not made yet: for the commands that reach every window (a
  // template's save, a font for all), so that what they write or show is as if all were made.
  void MakeFirstUseWindows();
  // Every tool window: single ones, numbered ones (scoreboards, clocks, time cards, maps, graphs,
  // spreadsheets) and the analysis maps, each once.
  std::vector<ToolWindow*> AllWindows() const;
  // The single windows of Forms that are not the program's own (ProgramWindow), by form name: the
  // settings commands reach them after the program's own lists.
  std::vector<ToolWindow*> OtherWindows() const;
  // Whether a maker of that numbered kind is registered.
  bool CanCreate(const QString& kind) const;
  // Makes a numbered window of kind through NumberedWindowMakers() (cars: a time card's car list);
  // null when no maker is registered, there is no context or the maker made none. The caller puts
  // it into its list.
  ToolWindow* CreateNumbered(const QString& kind, int32_t number, const QString& cars = {});
};

// The windows of a list of peers (an entry that is no window gives null).
template <typename Peer>
std::vector<ToolWindow*> PeerWindows(const std::vector<Peer*>& peers) {
  std::vector<ToolWindow*> windows;
  windows.reserve(peers.size());
  for (Peer* peer : peers) windows.push_back(dynamic_cast<ToolWindow*>(peer));
  return windows;
}

// What a maker gets of the program: the session its windows show, the registry, the questions, the
// notifier, the main window as parent and its services. Filled by the shell (tests fill one of
// their own).
struct WindowContext {
  WindowContext(WindowRegistry& windows, WindowUi& ui, ModelNotifier& notifier, QWidget* mainWindow = nullptr,
                ::Session& session = ProgramSession())
      : Session(session), Windows(windows), Ui(ui), Notifier(notifier), MainWindow(mainWindow) {
    // The registry makes numbered windows with the first context made for it.
    if (!windows.Context) windows.Context = this;
  }

  // The session its windows show and change, whichever session is current when they draw or act.
  ::Session& Session;
  WindowRegistry& Windows;
  WindowUi& Ui;
  ModelNotifier& Notifier;
  // The parent (and the floating owner) of every window; the main window in the program.
  QWidget* MainWindow = nullptr;
  // The program settings file a window reloads itself from (DataFileBase + ".ini" at start-up).
  QString SettingsFile;
  // The data folder with its trailing "/" and the base of the data files ("<folder>/teskaro").
  QString DataFolder;
  QString DataFileBase;
  // A dock site by name ("pgMaster", "pgMain", "pnlRightSide", "frmMain", "pnlTop",
  // "pgPageControl"); null when there is none.
  std::function<DockSite*(const QString& name)> DockSiteByName;
  // An item of the main window's menus by object name ("mnuZIDV2"); null when none.
  std::function<QAction*(const QString& name)> MenuItem;
  // The job a Print draws on after the print dialog (the main window keeps the printer's choice);
  // null or giving null: the window asks for a printer itself.
  std::function<std::unique_ptr<PrintJob>()> OpenPrintJob;
  // The live feed's input thread (the settings dialog's connection change); null or giving null:
  // the program follows no live feed.
  std::function<class TInputThread*()> FeedInput;
  // Decodes one record as if the feed had sent it (the settings dialog's custom track record);
  // null: nothing is decoded.
  std::function<void(const QString& line)> InjectCommand;
  // Holds the main window's drain while a window rebuilds the live model (a session restored from
  // the settings dialog); null: there is no drain to hold.
  std::function<void(bool busy)> SetInputBusy;
  // The main window's "OverRide Average Laptime" without its prompt, after a page set the team
  // car's override: relabels the item and refreshes the car's projection; null: nothing.
  std::function<void()> RefreshAverageLapOverride;
  // The main window's services (widgets/MainServices.h); null without a main window.
  FeedService* Feed = nullptr;
  // The session host's ZID V2 client, which the ZID window shows; null without a host.
  ZidClient* Zid = nullptr;
  ReplayService* Replay = nullptr;
  SettingsService* Settings = nullptr;
  LayoutService* Layout = nullptr;

  DockSite* Site(const QString& name) const { return DockSiteByName ? DockSiteByName(name) : nullptr; }
  QAction* Item(const QString& name) const { return MenuItem ? MenuItem(name) : nullptr; }
};

// The order in which the program's windows come into being after the main window.
const QStringList& WindowCreationOrder();
// Whether a form name is one of the program's own single windows: those of WindowCreationOrder and
// those the main window names itself (its track map, graph, scoreboard, time card and analysis
// maps). Load Settings, Save Settings and templates treat these as their own lists say.
bool ProgramWindow(const QString& formName);

// How each single window is made, by form name ("TfrmFlagTimes"); a window's library adds itself
// here in its Register...Windows(). The program makes them in WindowCreationOrder, then those not
// in the order by name; a maker fills its slot in context.Windows (Forms[name] for a tool window).
using WindowFactory = std::function<void(WindowContext& context)>;
std::map<QString, WindowFactory>& WindowFactories();

// What the main window offers of a single window, declared by its library beside its maker in its
// Register...Windows() (WindowDeclarations()["TfrmFlagTimes"] = {...}): its item on the PopUps menu
// and how a display template brings it back. The main window builds its PopUps menu and its
// template list from these, so no file of the shell names the window.
struct PopupsItem {
  // How its item reaches the window (made by its maker on first use when it is not made yet).
  enum class Action {
    Toggle,      // shown or hidden wherever it lives; a docked one is brought forward
    ShowDocked,  // floating: shown or hidden; docked: brought forward, never hidden
    Show,        // shown and raised
  };
  QString Item;        // the item's object name ("mnuFlagTimes"); empty: not on the menu
  QString Caption;     // "Flag Times"
  QString Shortcut{};  // QKeySequence text ("F1"); empty: none
  // Its place among the menu's items: the main window's own items hold theirs (PopupsPlaces in
  // shell/MainMenus.cpp); an item goes after every item of a lower place.
  int Place = 0;
  Action Does = Action::Toggle;
};
struct TemplateWindow {
  enum class Turn {
    None,         // a template leaves it as it is
    WithWindows,  // with the single tool windows, before the scoreboards
    AfterMaps,    // after the analysis maps
    AfterGraphs,  // last, after the extra graphs
  };
  enum class Load { AfterToggle, WhenVisible, Never };
  Turn When = Turn::None;
  int Place = 0;  // its order within its turn
  // Through its PopUps item (undocked first when it says so); false: only shown, never toggled.
  bool Toggled = true;
  bool UndockFirst = false;
  Load Reads = Load::Never;  // when it then reads its section of the template
};
// What the main window's Close All Popups and Undock All do to it, each at its place among the
// windows the command reaches (the main window's own steps hold theirs: shell/MainPopups.cpp).
struct AllWindowsCommands {
  enum class Close { Leave, Close, CloseFloating, Hide };
  Close OnCloseAll = Close::Leave;
  int ClosePlace = 0;
  int UndockPlace = -1;      // Undock All undocks it there when it is docked; -1: never
  bool CloseAtExit = false;  // closed as the program closes, before the settings are saved
};
// Every member has an initialiser, so that a declaration names only what it sets
// ({.Popups = {...}}) and the compiler does not warn of the members left out.
struct WindowDeclaration {
  PopupsItem Popups{};
  TemplateWindow Template{};
  AllWindowsCommands Commands{};
};
// By registered name (form name).
std::map<QString, WindowDeclaration>& WindowDeclarations();
// The declared PopUps items in menu order (by place, then name), with their registered names.
std::vector<std::pair<QString, PopupsItem>> DeclaredPopupsItems();

// How numbered windows are made, by kind: "TimingWindow" (scoreboards), "Clock", "Map", "Graph",
// "Excel", "TimeCard". number: its place in its list; cars: a time card's car list ("45"), empty
// for the other kinds. The maker only makes the window; the caller lists it.
using NumberedWindowMaker = std::function<ToolWindow*(WindowContext& context, int32_t number, const QString& cars)>;
std::map<QString, NumberedWindowMaker>& NumberedWindowMakers();
// The kinds above, in that order.
const QStringList& NumberedWindowKinds();

// Single windows nothing shows before they are asked for (dialogs, the spreadsheet export): at start
// the program leaves them to their first use, where FindOrMake<Type>(), OpenView or Load Settings make
// them. Their library names them beside its maker, by the peer type the maker provides:
// MadeOnFirstUse<SetupPeer>("TfrmSetup"). What such a window must do before it is made (hear the
// model, answer the drain) goes in AtStart, which the start runs in place of the maker; the maker
// then finds what AtStart provided. By that type's key.
struct FirstUseWindow {
  QString Name;  // registered name
  WindowFactory AtStart;
};
std::map<const void*, FirstUseWindow>& FirstUseWindows();
template <typename Type>
void MadeOnFirstUse(const QString& registeredName, WindowFactory atStart = {}) {
  FirstUseWindows()[WindowRegistry::KeyOf<Type>()] = {registeredName, std::move(atStart)};
}
bool MadeOnFirstUse(const QString& registeredName);

// Makes every registered window: first in WindowCreationOrder, then the rest by name; the names made.
// atStart: the program's start, which leaves the windows made on first use out.
QStringList CreateWindows(WindowContext& context, bool atStart = false);

// The window of a view name, made when it does not exist yet: the registered name of a single
// window (its form name "TfrmFlagTimes", also without the "T": "frmFlagTimes"; its object name
// plays no part), run through its maker when not made; a numbered
// name "<Kind>_<n>" ("Clock_0", "Graph_1", "Map_0", "Excel_0", "TimingWindow_0", also "F7_0" for a
// scoreboard) or "TimeCard/<cars>" made through NumberedWindowMakers() and put in its list. Null
// when there is no such window or maker.
ToolWindow* OpenView(WindowContext& context, const QString& name);
