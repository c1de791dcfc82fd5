// Tool windows: the PopUps menu, numbered windows, the analysis maps, Close All and Undock All, the
// windows_ menu and the time cards.

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "model/DebugLog.h"
#include "widgets/FirstUseWindows.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "shell/PopupForms.h"
#include "shell/SettingsKeys.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/PopupWindows.h"
#include "shell/ShellUi.h"
#include "widgets/WindowFront.h"
#include "model/Session.h"
#include "model/SessionChanges.h"
#include "widgets/WindowRegistry.h"
#include "views/TfrmDockHost.h"
#include "utils/ProgramLocation.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

// The values index kAnalysisMaps, so a new kind needs its row at the same position in that table.
enum AnalysisMapKind { kBestLap = 0, kBestSplits = 1, kBestRollingLap = 2 };

// The name does several jobs: it is the key at the map service, the section read from the settings
// and template files, the window's object name and the core of its registered name. Changing it
// detaches settings already saved.
struct AnalysisMapText {
  const char* name;
  const char* captionPrefix;
  const char* displayType;
};
const AnalysisMapText kAnalysisMaps[] = {
    {"BestLap", "Best Lap Map - Car #", "Vs. Best Lap"},
    {"BestSplits", "Best Splits Map - Car #", "Vs. Best Splits"},
    {"BestRollingLap", "Best Rolling Lap Map - Car #", "Vs. Best Rolling Lap"},
};

// The registry name of an analysis map: "BestLap" becomes "TfrmBestLapMap".
QString AnalysisFormName(const QString& name) { return QStringLiteral("Tfrm") + name + QStringLiteral("Map"); }

// Null and docked windows both give false, so callers may pass a lookup's result unchecked.
bool Floating(const QWidget* window) { return window && window->isWindow(); }

// A step of Close All Popups or Undock All at its place among the declared windows'
// (AllWindowsCommands); the main window's own steps hold these places.
using PlacedStep = std::pair<int, std::function<void()>>;
constexpr int kReplayRemoteClosePlace = 45;    // after the lap times and best laps
constexpr int kWindowManagerClosePlace = 105;  // after a scoreboard listed as "TF7"
constexpr int kSpreadsheetsClosePlace = 115;   // after the spreadsheet export window
// The same number as the window manager's close place, but the two go into separate lists and
// never compete.
constexpr int kAnalysisMapsUndockPlace = 105;  // after the pit stop analysis

// Sorts the caller's list by place and runs it. The sort is stable, so steps with equal places run
// in the order they were added: the main window's own steps, put in first, go before a declared
// window with the same place.
void RunInPlaces(std::vector<PlacedStep>& steps) {
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, step] : steps) step();
}

// An analysis map ("BestLap") once it is made.
ToolWindow* AnalysisMapWindow(const WindowRegistry& windows, const char* name) {
  // A missing service and a map not made yet both come back as null, and neither causes a map to
  // be made.
  const AnalysisMapService* maps = windows.Find<AnalysisMapService>();
  return maps ? maps->Made(QString::fromLatin1(name)).Window : nullptr;
}

}  // namespace

PopupWindows::PopupWindows(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
                           QWidget& mainWindow, StringGrid& results, Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      grids_(grids),
      mainWindow_(mainWindow),
      results_(results),
      hooks_(std::move(hooks)) {}

// Connects each menu item to its command. The context is the receiver of every connection, so Qt
// drops the handlers when it is destroyed. An item missing from the menus is skipped and the rest
// are still connected.
void PopupWindows::Wire(QObject* context) {
  const auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  // The items the window libraries declared.
  for (const auto& [name, item] : DeclaredPopupsItems())
    on(item.Item.toLatin1().constData(), [this, name = name] { PopupsCommand(name); });
  // The menu item itself is passed as the sender, because DisplayTimeCard tells its commands apart
  // by comparing that pointer.
  on("mnuTimeCard", [this] { DisplayTimeCard(menus_.Item(QStringLiteral("mnuTimeCard"))); });
  on("mnuCompare2Laps", [this] { DisplayTimeCard(menus_.Item(QStringLiteral("mnuCompare2Laps"))); });
  on("mnuScoreboard", [this] { OpenTimingWindow(); });
  // The non-null sender makes ShowAnalysisMap flip a floating map instead of reading the saved
  // visibility.
  on("mnuBestLapMap", [this] { ShowAnalysisMap(kBestLap, menus_.Item(QStringLiteral("mnuBestLapMap"))); });
  on("mnuFastestSplitsMap",
     [this] { ShowAnalysisMap(kBestSplits, menus_.Item(QStringLiteral("mnuFastestSplitsMap"))); });
  on("mnuBestRollingLapMap",
     [this] { ShowAnalysisMap(kBestRollingLap, menus_.Item(QStringLiteral("mnuBestRollingLapMap"))); });
  on("mnuAddCustom", [this] { AddCustom(); });
  // Extra graphs and maps join their lists with the next number.
  const auto addNumbered = [this](const QString& kind, auto& list) {
    using Peer = std::remove_pointer_t<typename std::remove_reference_t<decltype(list)>::value_type>;
    // The list size is the next free number: with windows 0, 1 and 2 present the new one gets 3.
    // That holds as long as slots are refilled in place and not erased one by one.
    const auto number = static_cast<int32_t>(list.size());
    if (ToolWindow* window = windows_.CreateNumbered(kind, number)) {
      // The list holds the peer interface, not ToolWindow, hence the cast across. The window is
      // listed only once it was really made.
      list.push_back(dynamic_cast<Peer*>(window));
      window->setProperty("Tag", number);
      window->show();
    }
  };
  // "Add Graph" takes the first slot whose window is missing or hidden before it adds a slot; a
  // hidden window comes back with its slot's settings file read again.
  on("mnuAddGraph", [this, addNumbered] {
    // The slot position doubles as the window's number, its Tag and its settings file: slot 2
    // reads Graph_2.ini. With slot 0 visible, slot 1 hidden and slot 2 empty, the loop stops at
    // slot 1 and slot 2 waits for the next command.
    for (size_t slot = 0; slot < windows_.FindAll<GraphPeer>().size(); ++slot) {
      auto* window = dynamic_cast<ToolWindow*>(windows_.FindAll<GraphPeer>()[slot]);
      if (window && window->isVisible()) continue;
      const auto number = static_cast<int32_t>(slot);
      if (!window) {
        window = windows_.CreateNumbered(QStringLiteral("Graph"), number);
        // A maker that fails ends the command; it does not go on to later slots or add a new one.
        if (!window) return;
        windows_.FindAll<GraphPeer>()[slot] = dynamic_cast<GraphPeer*>(window);
        window->setProperty("Tag", number);
      } else {
        IniFile ini(DataFolder + QStringLiteral("Graph_") + QString::number(number) + QStringLiteral(".ini"));
        window->LoadSettings(ini);
      }
      window->show();
      return;
    }
    addNumbered(QStringLiteral("Graph"), windows_.FindAll<GraphPeer>());
  });
  // "Add Map" shows a hidden extra map again (or fills an empty slot) before it adds one.
  on("mnuAddMap", [this, addNumbered] {
    // The same search as for graphs, but a hidden map is shown as it stands, without its settings
    // being read again.
    for (size_t slot = 0; slot < windows_.FindAll<TrackMapPeer>().size(); ++slot) {
      auto* window = dynamic_cast<ToolWindow*>(windows_.FindAll<TrackMapPeer>()[slot]);
      if (window && window->isVisible()) continue;
      if (!window) {
        window = windows_.CreateNumbered(QStringLiteral("Map"), static_cast<int32_t>(slot));
        if (!window) return;
        windows_.FindAll<TrackMapPeer>()[slot] = dynamic_cast<TrackMapPeer*>(window);
        window->setProperty("Tag", static_cast<int32_t>(slot));
      }
      window->show();
      window->raise();
      return;
    }
    addNumbered(QStringLiteral("Map"), windows_.FindAll<TrackMapPeer>());
  });
  const auto showWindow = [](ToolWindow* window) {
    if (window) {
      window->show();
      // For a docked window, window() is its host, so the host comes to the front with it.
      BringWindowForward(*window->window());
    }
  };
  on("mnuPostPitSettings", [this] {
    if (PostPitPeer* postPit = windows_.Find<PostPitPeer>()) postPit->ShowWindow();
  });
  on("mnuQuickPrint", [this, showWindow] {
    // The print window is made on first use, so this has to run before the lookup, which would
    // otherwise find nothing the first time.
    MakeFirstUseByName(windows_, QStringLiteral("TfrmQuickPrint"));
    showWindow(windows_.FindWindow<QuickPrintWindow>());
  });
  on("mnuUndockAll", [this] { UndockAll(); });
  on("mnuCloseAllPopups", [this] { CloseAllPopups(); });
  on("mnuExportToExcel", [this] { ExcelExport(); });
  on("mnuTrackEditor", [this] { ShowTrackEditor(); });
}

// Runs the action a window was declared with, making the window first if need be. Names without a
// declaration are ignored.
void PopupWindows::PopupsCommand(const QString& registeredName) {
  const auto declared = WindowDeclarations().find(registeredName);
  if (declared == WindowDeclarations().end()) return;
  const PopupsItem::Action does = declared->second.Popups.Does;
  if (does == PopupsItem::Action::Toggle && windows_.Find<TrackMapPeer>()) windows_.Find<TrackMapPeer>()->Relayout();
  // A window not made yet is made now; a failure leaves it absent.
  if (!windows_.Form(registeredName)) {
    try {
      windows_.Make(registeredName, &hooks_.context());
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + registeredName + QStringLiteral(": ") +
                                               QString::fromUtf8(error.what()));
    }
  }
  // Looked up again because Make may have just added it. It is still null after a failure, which
  // TogglePopupForm accepts and the other two actions answer by returning.
  ToolWindow* window = windows_.Form(registeredName);
  switch (does) {
    case PopupsItem::Action::Toggle: TogglePopupForm(window, mainWindow_, hooks_.hostFont()); break;
    case PopupsItem::Action::ShowDocked:
      if (!window) return;
      // A floating window flips its visibility, while a docked one is only brought forward and
      // never hidden from here.
      if (window->isWindow())
        window->setVisible(!window->isVisible());
      else
        ShowDockedWindow(*window);
      BringWindowForward(*window->window());
      break;
    case PopupsItem::Action::Show:
      if (!window) return;
      window->show();
      BringWindowForward(*window->window());
      break;
  }
}

void PopupWindows::OpenTimingWindow() {
  // The new window takes the results columns over from the settings file.
  if (grids_.SaveResultColumns) {
    try {
      IniFile ini(hooks_.settingsFile());
      grids_.SaveResultColumns(ini);
      ini.UpdateFile();
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** SaveResultColumns: ") +
                                               QString::fromUtf8(error.what()));
    }
  }
  // The first hidden scoreboard is reused
  auto& boards = windows_.FindAll<TimingWindows>();
  // Stops at the first slot that is empty or holds a hidden board. With boards visible, hidden,
  // visible the index is 1 and that board is reused; with all three visible it is 3, the list
  // size, and a new board is appended.
  size_t index = 0;
  while (index < boards.size() && boards[index] && !boards[index]->isHidden()) ++index;
  ToolWindow* window = index < boards.size() ? boards[index] : nullptr;
  if (!window) {
    window = windows_.CreateNumbered(QStringLiteral("TimingWindow"), static_cast<int32_t>(index));
    if (!window) return;
    // An empty slot inside the list is filled in place, so the boards after it keep their numbers.
    if (index < boards.size())
      boards[index] = window;
    else
      boards.push_back(window);
  }
  // Runs for a reused board as well, so its font and row height match the results grid as it is
  // now.
  NameScoreboard(*window, index);
  window->show();
  try {
    IniFile ini(hooks_.templateFile());
    // The section follows the slot, so board 1 reads TimingWindow_1. A template that can't be read
    // is logged and the board stays open without it.
    LoadNumberedSection(*window, ini, QStringLiteral("TimingWindow_") + QString::number(index));
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Scoreboard: ") + QString::fromUtf8(error.what()));
  }
}

// Ties a scoreboard to its slot (Tag 1, object name "F7_1") and gives it the look of the results
// grid. The font is set for any window, the row height only for one that is a ScoreboardPeer.
void PopupWindows::NameScoreboard(ToolWindow& window, size_t index) {
  window.setProperty("Tag", static_cast<int>(index));
  window.setObjectName(QStringLiteral("F7_") + QString::number(index));
  window.setFont(results_.Font());
  if (auto* board = dynamic_cast<ScoreboardPeer*>(&window))
    board->PrepareScoreboard(results_.DefaultRowHeight(), hooks_.rowSpace());
}

void PopupWindows::AddCustom() {
  // Without a maker for clocks the command ends quietly, before any file is opened.
  if (!windows_.CanCreate(QStringLiteral("Clock"))) return;
  try {
    // Opened before the clock is made, so a failure here shows its message and leaves no
    // half-set-up clock in the list.
    IniFile ini(hooks_.settingsFile());
    const auto index = static_cast<int32_t>(windows_.FindAll<ClockWindows>().size());
    ToolWindow* clock = windows_.CreateNumbered(QStringLiteral("Clock"), index);
    if (!clock) return;
    windows_.FindAll<ClockWindows>().push_back(clock);
    clock->setProperty("Tag", index);
    clock->show();
    LoadNumberedSection(*clock, ini, QStringLiteral("Clock_") + QString::number(index));
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

// Asks the template first and opens the settings file only when the template doesn't show the map.
// The kind is used as an index unchecked, so it must be 0, 1 or 2.
bool PopupWindows::AnalysisMapShown(int kind, const IniFile& templateIni) const {
  const QString name = QString::fromLatin1(kAnalysisMaps[kind].name);
  if (SectionShowsWindow(templateIni, name)) return true;
  try {
    return SectionShowsWindow(IniFile(hooks_.settingsFile()), name);
  } catch (const std::exception&) {
    // An unreadable settings file shows none.
    LogCaughtFault(QStringLiteral("reading whether ") + name + QStringLiteral(" shows"));
    return false;
  }
}

// Makes the map on first use, then shows it by where it lives and who asked. A docked map always
// comes forward; a floating one flips for a menu item; with no sender the saved "Visible" value
// decides, except for the best rolling lap map, which is left as it is.
void PopupWindows::ShowAnalysisMap(int kind, QObject* sender) {
  const AnalysisMapText& text = kAnalysisMaps[kind];
  const QString name = QString::fromLatin1(text.name);
  AnalysisMapService* maps = windows_.Find<AnalysisMapService>();
  AnalysisMap map = maps ? maps->Made(name) : AnalysisMap{};
  if (!map.Window) {
    if (!maps) return;
    map = maps->CreateAnalysisMap(name);
    if (!map.Window) return;
    // Handed to the service under its name, so the next call gets it from Made and skips this
    // whole block.
    maps->Keep(name, map);
    windows_.Register(AnalysisFormName(name), map.Window);
    // The best rolling lap map is the one kind whose display timer isn't stopped here.
    if (map.Map && kind != kBestRollingLap)
      if (QTimer* timer = map.Map->DisplayTimer()) timer->stop();
    // Composed once, when the map is made, from the team car of that moment: "Best Lap Map - Car
    // #12" followed by the first and last names.
    map.Window->setWindowTitle(QString::fromLatin1(text.captionPrefix) + session_.TeamCarInfo.Number + u' ' +
                               session_.TeamCarInfo.FirstName + u' ' + session_.TeamCarInfo.LastName);
    map.Window->setObjectName(name);
    if (map.Map) {
      map.Map->SetDisplayType(QString::fromLatin1(text.displayType));
      map.Map->SetHideAllCars(true);
      QStringList hidden = {"Hide All Cars", "UnDock",           "Set Cars",     "Hide Pit Cars",
                            "Hide Car",      "Hide Inactive",    "Unstick Cars", "Highlight Car",
                            "Track Status",  "Refresh Interval", "Show OverTake"};
      // The best lap map is spared these extra entries at this point, though "Display Type" is
      // hidden for all three kinds further down.
      if (kind != kBestLap)
        hidden << QStringLiteral("Display Type") << QStringLiteral("Set Caution Speed") << QStringLiteral("Spacing");
      map.Map->HideMenuItems(hidden);
      map.Map->HideTexts(false, true, kind != kBestLap);
      map.Map->ApplyOptions();
    }
    // Starting hidden makes the flip below show the best lap and best rolling lap maps on the
    // first menu click, when they float.
    if (kind != kBestSplits) map.Window->hide();
  }
  if (!map.Window->isWindow()) {
    // Docked: its page, its host and the map itself come forward.
    if (kind == kBestSplits) map.Window->show();
    ShowDockedWindow(*map.Window);
  } else if (sender) {
    map.Window->setVisible(!map.Window->isVisible());
  } else if (kind != kBestRollingLap) {
    bool visible = false;
    try {
      IniFile ini(hooks_.settingsFile());
      // A missing value counts as false, the same result as an unreadable file.
      visible = ini.ReadBool(name, QStringLiteral("Visible"), false);
    } catch (const std::exception&) {
      // An unreadable settings file leaves the window hidden.
      LogCaughtFault(QStringLiteral("reading whether ") + name + QStringLiteral(" shows"));
    }
    map.Window->setVisible(visible);
  }
  // Done on every call, not just when the map is made, so the best lap map returns to its own
  // display type each time it is opened.
  if (map.Map) {
    if (kind == kBestLap) map.Map->SetDisplayType(QString::fromLatin1(text.displayType));
    map.Map->HideMenuItems({QStringLiteral("Display Type")});
    map.Map->HideTexts(true, true, true);
  }
}

// Closes in a fixed order: numbered windows first, then the declared windows with the main
// window's steps sorted among them, and last the setup, analysis map, dock host and alert windows.
void PopupWindows::CloseAllPopups() {
  // Docked windows are passed over here, so they stay open in their place.
  const auto closeFloating = [](ToolWindow* window) {
    if (Floating(window)) window->close();
  };
  const auto close = [](QWidget* window) {
    if (window) window->close();
  };
  // Numbered windows are closed and given back to their maker.
  for (auto* list :
       {&windows_.FindAll<TimingWindows>(), &windows_.FindAll<ClockWindows>(), &windows_.FindAll<TimeCards>()}) {
    for (ToolWindow* window : *list) {
      // A slot may be empty, as the searches that reuse slots also allow for.
      if (!window) continue;
      window->close();
      if (windows_.Find<NumberedWindowService>()) windows_.Find<NumberedWindowService>()->DestroyNumbered(window);
    }
    // The list must not keep pointers to windows that were given back. Emptying it also restarts
    // the numbering, so the next clock is number 0 again.
    list->clear();
  }
  // The declared windows as they ask, the main window's own steps at their places among them.
  std::vector<PlacedStep> steps = {{kReplayRemoteClosePlace, [this] { hooks_.hideReplayRemote(); }},
                                   {kWindowManagerClosePlace,
                                    [this] {
                                      if (windows_.Find<WindowManager>()) windows_.Find<WindowManager>()->close();
                                    }},
                                   {kSpreadsheetsClosePlace, [this] {
                                      // The peers are interfaces, so each is cast to a widget
                                      // first; one that is no widget or isn't visible is skipped.
                                      for (SpreadsheetPeer* peer : windows_.FindAll<SpreadsheetPeer>())
                                        if (auto* window = dynamic_cast<QWidget*>(peer); window && window->isVisible())
                                          window->close();
                                    }}};
  for (const auto& [name, declaration] : WindowDeclarations()) {
    const AllWindowsCommands::Close does = declaration.Commands.OnCloseAll;
    if (does == AllWindowsCommands::Close::Leave) continue;
    // The window is looked up when the step runs, not when it is queued, so the step sees what
    // earlier steps left in the registry. The name is copied into the lambda because the loop
    // variable is gone by then.
    steps.push_back({declaration.Commands.ClosePlace, [this, name = name, does, close, closeFloating] {
                       ToolWindow* window = windows_.Form(name);
                       if (does == AllWindowsCommands::Close::Close)
                         close(window);
                       else if (does == AllWindowsCommands::Close::CloseFloating)
                         closeFloating(window);
                       else if (window)
                         window->hide();
                     }});
  }
  RunInPlaces(steps);
  close(dynamic_cast<QWidget*>(windows_.Find<SetupPeer>()));
  for (const AnalysisMapText& map : kAnalysisMaps) closeFloating(AnalysisMapWindow(windows_, map.name));
  // Comes after the declared windows and the analysis maps have had their turn.
  if (ToolWindow* host = windows_.Find<TfrmDockHost>(); host && host->isVisible()) host->close();
  if (ToolWindow* alert = windows_.Find<TfrmAlert>()) {
    alert->show();
    alert->close();
  }
}

void PopupWindows::UndockAll() {
  // Null pointers, widgets that aren't tool windows and windows already floating all fall through,
  // so every list can be passed in without checks.
  const auto undock = [](QWidget* widget) {
    if (auto* window = qobject_cast<ToolWindow*>(widget); window && !window->isWindow()) window->UnDock();
  };
  for (ToolWindow* window : windows_.FindAll<TimingWindows>()) undock(window);
  for (ToolWindow* window : windows_.FindAll<TimeCards>()) undock(window);
  for (TrackMapPeer* map : windows_.FindAll<TrackMapPeer>()) undock(dynamic_cast<QWidget*>(map));
  for (GraphPeer* graph : windows_.FindAll<GraphPeer>()) undock(dynamic_cast<QWidget*>(graph));
  // The three maps share one step, so they undock together and in this order wherever that place
  // falls.
  std::vector<PlacedStep> steps = {{kAnalysisMapsUndockPlace, [this, undock] {
                                      for (const char* name : {"BestLap", "BestSplits", "BestRollingLap"})
                                        undock(AnalysisMapWindow(windows_, name));
                                    }}};
  for (const auto& [name, declaration] : WindowDeclarations())
    if (declaration.Commands.UndockPlace >= 0)
      steps.push_back({declaration.Commands.UndockPlace, [this, name = name, undock] { undock(windows_.Form(name)); }});
  RunInPlaces(steps);
  // The main track map and the clocks stay where they are.
}

void PopupWindows::ShowTrackEditor() {
  // The setup window is made if it doesn't exist yet, and its track editor is prepared before the
  // window appears.
  if (windows_.FindOrMake<SetupPeer>()) windows_.Find<SetupPeer>()->PrepareTrackEditor();
  if (auto* setup = dynamic_cast<ToolWindow*>(windows_.Find<SetupPeer>())) {
    setup->show();
    setup->raise();
  }
}

void PopupWindows::ExcelExport() {
  // Called for its effect alone: it sees to it that a spreadsheet window exists before the loop
  // below looks for one.
  windows_.FindOrMake<SpreadsheetPeer>();
  if (ToolWindow* excel = windows_.FindWindow<TfrmExcelInterface>()) excel->show();
  // isHidden() picks windows that were hidden themselves; one that is merely out of sight on a
  // covered tab is left alone.
  for (SpreadsheetPeer* peer : windows_.FindAll<SpreadsheetPeer>())
    if (auto* window = dynamic_cast<QWidget*>(peer); window && window->isHidden()) window->show();
}

// Collects the car numbers that DisplayTimeCard later uses to pick which cards to refresh. An
// index outside the competitor list is dropped and a number already waiting isn't added twice:
// indexes 3, 7, 3 for cars 12 and 45 leave just those two numbers.
void PopupWindows::TakeNewLaps(const ModelChanges& pending) {
  for (const int32_t index : pending.StandingCars) {
    if (!session_.LiveCompetitors.InRange(index)) continue;
    const QString& number = session_.LiveCompetitors[index].Number;
    if (!newLapCars_.contains(number)) newLapCars_ << number;
  }
}

// Serves two menu items and the live refresh, told apart by the sender. The time card item
// refreshes every usable card or asks for a car; the compare item ends with two laps side by side;
// any other sender, null included, refreshes just the cards set to live update.
void PopupWindows::DisplayTimeCard(QObject* sender) {
  const bool timeCardItem = sender && sender == menus_.Item(QStringLiteral("mnuTimeCard"));
  const bool compareItem = sender && sender == menus_.Item(QStringLiteral("mnuCompare2Laps"));
  const auto askForCar = [this] {
    // The prompt starts with the session's team car, or the one from the options when the session
    // has none. InputBox changes the text in place, and a card opens only if it returns true.
    QString car =
        session_.TeamCarInfo.Number.isEmpty() ? CurrentSettings().MainOptions.TeamCar() : session_.TeamCarInfo.Number;
    if (ui_.InputBox(QStringLiteral("Time Card"), QStringLiteral("Car Number to Display"), car) &&
        windows_.Find<TimeCardService>())
      windows_.Find<TimeCardService>()->OpenTimeCard(car.trimmed());
  };
  try {
    if (timeCardItem && windows_.FindAll<TimeCards>().empty()) {
      askForCar();
      return;
    }
    bool refreshed = false, tableBuilt = false;
    for (ToolWindow* window : windows_.FindAll<TimeCards>()) {
      auto* card = dynamic_cast<TimeCardPeer*>(window);
      // A card that is still rebuilding is passed over so that a refresh can't cut into it; hidden
      // cards and cards without a query have nothing to renew.
      if (!card || !window->isVisible() || card->Rebuilding() || !card->HasQuery()) continue;
      if (!timeCardItem && !card->LiveUpdate()) continue;
      const auto refresh = [&] {
        // The table is shared by the cards, so it is built at most once per call, ahead of the
        // first refresh: three cards due mean one build and three refreshes.
        if (!tableBuilt && windows_.Find<TimeCardService>()) windows_.Find<TimeCardService>()->BuildTimeCardTable();
        tableBuilt = true;
        card->RefreshCard();
        refreshed = true;
      };
      if (card->ShowAll()) {
        refresh();
        newLapCars_.clear();
      } else if (newLapCars_.isEmpty()) {
        // An empty list doesn't mean there is nothing to do: the card is refreshed when no cars
        // were waiting, and also when a show-all card earlier in the loop has just cleared the
        // list.
        refresh();
      } else {
        // removeAll both tests for a waiting car and takes it off the list. With 45 waiting and a
        // card for 12 and 45, the first finds nothing, the second is removed and the card
        // refreshes once.
        for (const QString& car : card->Cars())
          if (newLapCars_.removeAll(car) > 0) {
            refresh();
            break;
          }
      }
    }
    // Cards may exist and yet none be usable, for example when all are hidden; the menu item then
    // asks for a car just as it does with no cards.
    if (timeCardItem && !refreshed) askForCar();
    if (compareItem) {
      // The comparison uses the newest card, the one at the end of the list.
      auto* last = windows_.FindAll<TimeCards>().empty()
                       ? nullptr
                       : dynamic_cast<TimeCardPeer*>(windows_.FindAll<TimeCards>().back());
      if ((!last || !last->HasQuery()) && windows_.Find<TimeCardService>()) {
        windows_.Find<TimeCardService>()->OpenTimeCard(QStringLiteral("X"));
        // Read again because opening a card can change the list; it may still be empty, so null
        // stays possible.
        last = windows_.FindAll<TimeCards>().empty()
                   ? nullptr
                   : dynamic_cast<TimeCardPeer*>(windows_.FindAll<TimeCards>().back());
      }
      if (last) {
        // With live update off, the live refresh skips this card and the comparison stays on
        // screen.
        last->SetLiveUpdate(false);
        last->CompareTwoLaps();
      }
    }
  } catch (const std::exception& error) {
    // The details go to the log and the operator gets a short message, so a failing card doesn't
    // stop the caller.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** TimeCard: ") + QString::fromUtf8(error.what()));
    hooks_.announce(QStringLiteral("Error Adding TimeCard. Please try again"));
  }
}
