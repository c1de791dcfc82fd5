// Tool windows: the PopUps menu, numbered windows, the analysis maps, Close All and Undock All, the
// Windows menu and the time cards.

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "shell/PopupForms.h"
#include "shell/SettingsKeys.h"
#include "shell/TfrmMain.h"
#include "views/TfrmDockHost.h"
#include "views/TfrmReplayRemote.h"
#include "utils/ProgramLocation.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

// Opens, reuses, docks and closes the program's tool windows. WirePopups connects the menu items
// to their handlers, which find or make windows through the shared registry Windows. Numbered
// windows sit in lists there, and the slot index is also the window's number and part of its
// settings name, so an empty or hidden slot can be filled or reused in place. Close All and Undock
// All collect steps with a place number and run them sorted, mixing the declared windows with the
// main window's own. The Windows menu is brought up to date whenever it is about to open.
enum AnalysisMapKind { kBestLap = 0, kBestSplits = 1, kBestRollingLap = 2 };

struct AnalysisMapText {
  const char* name;
  const char* captionPrefix;
  const char* displayType;
};
// Indexed by AnalysisMapKind, so the rows must stay in the order of the enum: kBestSplits is 1 and
// picks the "BestSplits" row. The name is also the key in Windows.AnalysisMaps, the window's
// object name and the settings section read for "Visible".
const AnalysisMapText kAnalysisMaps[] = {
    {"BestLap", "Best Lap Map - Car #", "Vs. Best Lap"},
    {"BestSplits", "Best Splits Map - Car #", "Vs. Best Splits"},
    {"BestRollingLap", "Best Rolling Lap Map - Car #", "Vs. Best Rolling Lap"},
};

// The name a map is registered under: "BestLap" gives "TfrmBestLapMap".
QString AnalysisFormName(const QString& name) { return QStringLiteral("Tfrm") + name + QStringLiteral("Map"); }

// A window item of the Windows menu carries this property (the "Reset" item does not).
constexpr char kWindowItemProperty[] = "windowsMenuItem";

// A docked window is a child of its host, so isWindow is false for it; null counts as not
// floating.
bool Floating(const QWidget* window) { return window && window->isWindow(); }

// A step of Close All Popups or Undock All at its place among the declared windows'
// (AllWindowsCommands); the main window's own steps hold these places.
using PlacedStep = std::pair<int, std::function<void()>>;
// Steps run in ascending place, so the replay remote is hidden after declared windows with places
// up to 44 and before those from 46 on.
constexpr int kReplayRemoteClosePlace = 45;    // after the lap times and best laps
constexpr int kWindowManagerClosePlace = 105;  // after a scoreboard listed as "TF7"
constexpr int kSpreadsheetsClosePlace = 115;   // after the spreadsheet export window
constexpr int kAnalysisMapsUndockPlace = 105;  // after the pit stop analysis

void RunInPlaces(std::vector<PlacedStep>& steps) {
  // Stable, so steps with equal places keep the order they were added in: a main window step at
  // 105 runs before a declared window at 105, because the callers put their own steps in the
  // vector first.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, step] : steps) step();
}

// An analysis map ("BestLap") once it is made.
ToolWindow* AnalysisMapWindow(const WindowRegistry& windows, const char* name) {
  const auto it = windows.AnalysisMaps.find(QString::fromLatin1(name));
  return it == windows.AnalysisMaps.end() ? nullptr : it->second.Window;
}

}  // namespace

void TfrmMain::WirePopups() {
  const auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  // The items the window libraries declared.
  for (const auto& [name, item] : DeclaredPopupsItems())
    on(item.Item.toLatin1().constData(), [this, name = name] { PopupsCommand(name); });
  on("mnuTimeCard", [this] { DisplayTimeCard(Item(QStringLiteral("mnuTimeCard"))); });
  on("mnuCompare2Laps", [this] { DisplayTimeCard(Item(QStringLiteral("mnuCompare2Laps"))); });
  on("mnuScoreboard", [this] { OpenTimingWindow(); });
  on("mnuBestLapMap", [this] { ShowBestLapMap(Item(QStringLiteral("mnuBestLapMap"))); });
  on("mnuFastestSplitsMap", [this] { ShowFastestSplitsMap(Item(QStringLiteral("mnuFastestSplitsMap"))); });
  on("mnuBestRollingLapMap", [this] { ShowBestRollingLapMap(Item(QStringLiteral("mnuBestRollingLapMap"))); });
  on("mnuAddCustom", [this] { AddCustom(); });
  // Extra graphs and maps join their lists with the next number.
  const auto addNumbered = [this](const QString& kind, auto& list) {
    using Peer = std::remove_pointer_t<typename std::remove_reference_t<decltype(list)>::value_type>;
    // The size before the push is the index of the new slot: with three windows in slots 0 to 2
    // the next one gets number 3. A null window from CreateNumbered adds no slot.
    const auto number = static_cast<int32_t>(list.size());
    if (ToolWindow* window = Windows.CreateNumbered(kind, number)) {
      // The list holds peer pointers, so the window is cast to the list's own element type. A
      // window that is not a Peer leaves null in the slot, which the slot searches below treat as
      // missing.
      list.push_back(dynamic_cast<Peer*>(window));
      window->setProperty("Tag", number);
      window->show();
    }
  };
  // "Add Graph" takes the first slot whose window is missing or hidden before it adds a slot; a
  // hidden window comes back with its slot's settings file read again.
  on("mnuAddGraph", [this, addNumbered] {
    for (size_t slot = 0; slot < Windows.Graphs.size(); ++slot) {
      auto* window = dynamic_cast<ToolWindow*>(Windows.Graphs[slot]);
      // With slot 0 visible and slot 1 hidden, the loop passes slot 0, shows slot 1 and returns
      // before addNumbered. isVisible is also false for a window whose parent is not showing.
      if (window && window->isVisible()) continue;
      const auto number = static_cast<int32_t>(slot);
      if (!window) {
        window = Windows.CreateNumbered(QStringLiteral("Graph"), number);
        if (!window) return;
        Windows.Graphs[slot] = dynamic_cast<GraphPeer*>(window);
        window->setProperty("Tag", number);
      } else {
        // The slot number is in the file name, so graph 2 reads Graph_2.ini; the settings are
        // loaded before the window shows.
        IniFile ini(DataFolder + QStringLiteral("Graph_") + QString::number(number) + QStringLiteral(".ini"));
        window->LoadSettings(ini);
      }
      window->show();
      return;
    }
    addNumbered(QStringLiteral("Graph"), Windows.Graphs);
  });
  // "Add Map" shows a hidden extra map again (or fills an empty slot) before it adds one.
  on("mnuAddMap", [this, addNumbered] {
    for (size_t slot = 0; slot < Windows.MapWindows.size(); ++slot) {
      auto* window = dynamic_cast<ToolWindow*>(Windows.MapWindows[slot]);
      if (window && window->isVisible()) continue;
      if (!window) {
        window = Windows.CreateNumbered(QStringLiteral("Map"), static_cast<int32_t>(slot));
        if (!window) return;
        Windows.MapWindows[slot] = dynamic_cast<TrackMapPeer*>(window);
        window->setProperty("Tag", static_cast<int32_t>(slot));
      }
      window->show();
      window->raise();
      return;
    }
    addNumbered(QStringLiteral("Map"), Windows.MapWindows);
  });
  const auto showWindow = [](ToolWindow* window) {
    if (window) {
      window->show();
      window->raise();
    }
  };
  on("mnuPostPitSettings", [this] {
    if (PostPitPeer* postPit = Windows.Find<PostPitPeer>()) postPit->ShowWindow();
  });
  on("mnuQuickPrint", [this, showWindow] { showWindow(Windows.WindowOf<QuickPrintWindow>()); });
  on("mnuUndockAll", [this] { UndockAll(); });
  on("mnuCloseAllPopups", [this] { CloseAllPopups(); });
  on("mnuMain", [this] { mnuMainClick(); });
  // The hidden "Main" item cannot take its key itself.
  auto* home = new QShortcut(QKeySequence(Qt::Key_Home), this);
  connect(home, &QShortcut::activated, this, &TfrmMain::mnuMainClick);
  on("mnuMinimize", [this] { showMinimized(); });
  on("mnuExportToExcel", [this] { ExcelExport(); });
  on("mnuTrackEditor", [this] { ShowTrackEditor(); });
  // Qt flips a checkable item before it emits triggered, so this reads the new mark; checked hides
  // the panel.
  on("mnuHideTrackmap", [this] { pnlTrackMap->setVisible(!menus_.Checked(QStringLiteral("mnuHideTrackmap"))); });
  on("mnuConfiguration", [this] { ConfigurationDialog(); });
  on("mnuResetWindowLocation", [this] { ResetWindowLocation(); });
  if (QMenu* windows = menus_.Menu(QStringLiteral("mnuWindows")))
    connect(windows, &QMenu::aboutToShow, this, &TfrmMain::updateWindowsList);
  on("mnuOverRideAverageLaptime",
     [this] { mnuOverRideAverageLaptimeClick(Item(QStringLiteral("mnuOverRideAverageLaptime"))); });
  on("mnuSetFuelEconomy", [this] { SetFuelEconomy(); });
  on("mnuCleanRegistry", [this] { CleanRegistry(); });
  on("mnuRenderColorList", [this] { RenderColorList(); });
  on("est1", [this] { est1Click(); });
  on("mnuCreateTimeCardtable", [this] { mnuCreateTimeCardtableClick(); });
  on("mnuPopulateLapData", [this] { PopulateLapData(); });
}

void TfrmMain::PopupsCommand(const QString& registeredName) {
  const auto declared = WindowDeclarations().find(registeredName);
  if (declared == WindowDeclarations().end()) return;
  const PopupsItem::Action does = declared->second.Popups.Does;
  if (does == PopupsItem::Action::Toggle && Windows.TrackMap) Windows.TrackMap->Relayout();
  // A window not made yet is made now; a failure leaves it absent.
  if (!Windows.Form(registeredName)) {
    try {
      Windows.Make(registeredName, &Context());
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + registeredName + QStringLiteral(": ") +
                                               QString::fromUtf8(error.what()));
    }
  }
  // Asked for again, because Make may just have made the window. It is still null after a failure,
  // which is why two of the cases below check it; Toggle passes the pointer on as it is.
  ToolWindow* window = Windows.Form(registeredName);
  switch (does) {
    case PopupsItem::Action::Toggle: TogglePopupForm(window, *this, pnlSplits->font()); break;
    case PopupsItem::Action::ShowDocked:
      if (!window) return;
      // A floating window flips between shown and hidden; a docked one is brought forward and is
      // not hidden by a second click.
      if (window->isWindow())
        window->setVisible(!window->isVisible());
      else
        ShowDockedWindow(*window);
      break;
    case PopupsItem::Action::Show:
      if (!window) return;
      window->show();
      window->raise();
      break;
  }
}

// Opens a scoreboard in ordered steps: save the result columns, pick or make a window, name and
// show it, then load its section from the current template. A failed save or load is logged and
// the scoreboard still opens.
void TfrmMain::OpenTimingWindow() {
  // 1: the new window takes the results columns over from the settings file.
  if (Grids.SaveResultColumns) {
    try {
      IniFile ini(SaveSettingsFile());
      Grids.SaveResultColumns(ini);
      ini.UpdateFile();
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** SaveResultColumns: ") +
                                               QString::fromUtf8(error.what()));
    }
  }
  // 2: the first hidden scoreboard is reused
  auto& boards = Windows.TimingWindows;
  // The loop stops at the first slot that is empty or hidden, or at the end. With slots visible,
  // hidden, visible it gives 1 and reuses that window; with three visible ones it gives 3 and a
  // slot is added. isHidden tells whether the window itself was hidden, not whether its parent is
  // out of view, so a scoreboard docked on a background page counts as in use.
  size_t index = 0;
  while (index < boards.size() && boards[index] && !boards[index]->isHidden()) ++index;
  ToolWindow* window = index < boards.size() ? boards[index] : nullptr;
  if (!window) {
    window = Windows.CreateNumbered(QStringLiteral("TimingWindow"), static_cast<int32_t>(index));
    if (!window) return;
    if (index < boards.size())
      boards[index] = window;
    else
      boards.push_back(window);
  }
  // 3
  NameScoreboard(*window, index);
  window->show();
  // 4
  try {
    IniFile ini(CurrentTemplateFile());
    LoadNumberedSection(*window, ini, QStringLiteral("TimingWindow_") + QString::number(index));
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Scoreboard: ") + QString::fromUtf8(error.what()));
  }
}

// Gives the window the identity of its slot, so index 2 becomes Tag 2 and object name "F7_2", and
// takes the font from the results grid. A window that is a ScoreboardPeer is also prepared with
// that grid's row height.
void TfrmMain::NameScoreboard(ToolWindow& window, size_t index) {
  window.setProperty("Tag", static_cast<int>(index));
  window.setObjectName(QStringLiteral("F7_") + QString::number(index));
  window.setFont(sgdSessionResults->Font());
  if (auto* board = dynamic_cast<ScoreboardPeer*>(&window))
    board->PrepareScoreboard(sgdSessionResults->DefaultRowHeight(), RowSpace);
}

void TfrmMain::AddCustom() {
  if (!Windows.CanCreate(QStringLiteral("Clock"))) return;
  try {
    // The settings file is opened before the clock is made, so an exception here leaves no clock
    // behind.
    IniFile ini(SaveSettingsFile());
    const auto index = static_cast<int32_t>(Windows.ClockWindows.size());
    ToolWindow* clock = Windows.CreateNumbered(QStringLiteral("Clock"), index);
    if (!clock) return;
    Windows.ClockWindows.push_back(clock);
    clock->setProperty("Tag", index);
    clock->show();
    LoadNumberedSection(*clock, ini, QStringLiteral("Clock_") + QString::number(index));
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TfrmMain::ShowBestLapMap(QObject* sender) { ShowAnalysisMap(kBestLap, sender); }
void TfrmMain::ShowFastestSplitsMap(QObject* sender) { ShowAnalysisMap(kBestSplits, sender); }
void TfrmMain::ShowBestRollingLapMap(QObject* sender) { ShowAnalysisMap(kBestRollingLap, sender); }

// Makes the map at first use, then shows, toggles or restores it. sender tells the uses apart:
// with a menu item a floating map is toggled, while null applies the visibility saved in the
// settings file, except for the rolling lap map, which is left as it is. A docked map is brought
// forward in both cases. kind must be 0 to 2, since it indexes kAnalysisMaps.
void TfrmMain::ShowAnalysisMap(int kind, QObject* sender) {
  const AnalysisMapText& text = kAnalysisMaps[kind];
  const QString name = QString::fromLatin1(text.name);
  // A copy of the registry's entry, so a newly made map has to be stored back below; count avoids
  // adding an entry for a map that may not get made.
  AnalysisMap map = Windows.AnalysisMaps.count(name) ? Windows.AnalysisMaps[name] : AnalysisMap{};
  if (!map.Window) {
    if (!Windows.CreateAnalysisMap) return;
    map = Windows.CreateAnalysisMap(name);
    if (!map.Window) return;
    Windows.AnalysisMaps[name] = map;
    Windows.Register(AnalysisFormName(name), map.Window);
    // The best lap and best splits maps have their display timer stopped; the rolling lap map's
    // timer is left as it was made.
    if (map.Map && kind != kBestRollingLap)
      if (QTimer* timer = map.Map->DisplayTimer()) timer->stop();
    map.Window->setWindowTitle(QString::fromLatin1(text.captionPrefix) + session_.TeamCarInfo.Number + u' ' +
                               session_.TeamCarInfo.FirstName + u' ' + session_.TeamCarInfo.LastName);
    map.Window->setObjectName(name);
    if (map.Map) {
      map.Map->SetDisplayType(QString::fromLatin1(text.displayType));
      map.Map->SetHideAllCars(true);
      QStringList hidden = {"Hide All Cars", "UnDock",           "Set Cars",     "Hide Pit Cars",
                            "Hide Car",      "Hide Inactive",    "Unstick Cars", "Highlight Car",
                            "Track Status",  "Refresh Interval", "Show OverTake"};
      if (kind != kBestLap)
        hidden << QStringLiteral("Display Type") << QStringLiteral("Set Caution Speed") << QStringLiteral("Spacing");
      map.Map->HideMenuItems(hidden);
      map.Map->HideTexts(false, true, kind != kBestLap);
      map.Map->ApplyOptions();
    }
    // Starting hidden lets the setVisible(!isVisible()) below show a floating map on its first
    // click.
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
      IniFile ini(SaveSettingsFile());
      // The default false, and the false kept on an exception, leave a map hidden when nothing was
      // saved for it.
      visible = ini.ReadBool(name, QStringLiteral("Visible"), false);
    } catch (const std::exception&) {}
    map.Window->setVisible(visible);
  }
  if (map.Map) {
    // Repeated on later calls too, so a best lap map switched to another display type goes back to
    // "Vs. Best Lap".
    if (kind == kBestLap) map.Map->SetDisplayType(QString::fromLatin1(text.displayType));
    map.Map->HideMenuItems({QStringLiteral("Display Type")});
    map.Map->HideTexts(true, true, true);
  }
}

// Works in a fixed order: the numbered windows first, then the placed steps, then the setup
// window, the floating analysis maps, the dock host and the alert window. Docked analysis maps are
// left open.
void TfrmMain::CloseAllPopups() {
  const auto closeFloating = [](ToolWindow* window) {
    if (Floating(window)) window->close();
  };
  const auto close = [](QWidget* window) {
    if (window) window->close();
  };
  // Numbered windows are closed and given back to their maker.
  for (auto* list : {&Windows.TimingWindows, &Windows.ClockWindows, &Windows.TimeCards}) {
    for (ToolWindow* window : *list) {
      if (!window) continue;
      window->close();
      if (Windows.DestroyNumbered) Windows.DestroyNumbered(window);
    }
    list->clear();
  }
  // The declared windows as they ask, the main window's own steps at their places among them.
  std::vector<PlacedStep> steps = {{kReplayRemoteClosePlace,
                                    [this] {
                                      if (frmReplayRemote_) frmReplayRemote_->hide();
                                    }},
                                   {kWindowManagerClosePlace,
                                    [this] {
                                      if (Windows.WindowManager) Windows.WindowManager->close();
                                    }},
                                   {kSpreadsheetsClosePlace, [this] {
                                      for (SpreadsheetPeer* peer : Windows.Spreadsheets)
                                        if (auto* window = dynamic_cast<QWidget*>(peer); window && window->isVisible())
                                          window->close();
                                    }}};
  for (const auto& [name, declaration] : WindowDeclarations()) {
    const AllWindowsCommands::Close does = declaration.Commands.OnCloseAll;
    if (does == AllWindowsCommands::Close::Leave) continue;
    // The step runs after this loop has ended, so it carries its own copy of the name and looks
    // the window up when it runs.
    steps.push_back({declaration.Commands.ClosePlace, [this, name = name, does, close, closeFloating] {
                       ToolWindow* window = Windows.Form(name);
                       if (does == AllWindowsCommands::Close::Close)
                         close(window);
                       else if (does == AllWindowsCommands::Close::CloseFloating)
                         closeFloating(window);
                       else if (window)
                         window->hide();
                     }});
  }
  RunInPlaces(steps);
  close(dynamic_cast<QWidget*>(Windows.Setup));
  for (const AnalysisMapText& map : kAnalysisMaps) closeFloating(AnalysisMapWindow(Windows, map.name));
  if (ToolWindow* host = Windows.Find<TfrmDockHost>(); host && host->isVisible()) host->close();
  if (ToolWindow* alert = Windows.Find<TfrmAlert>()) {
    alert->show();
    alert->close();
  }
}

// Undocks the numbered windows first, then the rest by UndockPlace; windows already floating are
// passed over. A negative UndockPlace keeps a declared window out, while 0 is a valid place.
void TfrmMain::UndockAll() {
  const auto undock = [](QWidget* widget) {
    if (auto* window = qobject_cast<ToolWindow*>(widget); window && !window->isWindow()) window->UnDock();
  };
  for (ToolWindow* window : Windows.TimingWindows) undock(window);
  for (ToolWindow* window : Windows.TimeCards) undock(window);
  for (TrackMapPeer* map : Windows.MapWindows) undock(dynamic_cast<QWidget*>(map));
  for (GraphPeer* graph : Windows.Graphs) undock(dynamic_cast<QWidget*>(graph));
  std::vector<PlacedStep> steps = {{kAnalysisMapsUndockPlace, [this, undock] {
                                      for (const char* name : {"BestLap", "BestSplits", "BestRollingLap"})
                                        undock(AnalysisMapWindow(Windows, name));
                                    }}};
  for (const auto& [name, declaration] : WindowDeclarations())
    if (declaration.Commands.UndockPlace >= 0)
      steps.push_back({declaration.Commands.UndockPlace, [this, name = name, undock] { undock(Windows.Form(name)); }});
  RunInPlaces(steps);
  // The main track map and the clocks stay where they are.
}

// Brings the menu in line with the visible top-level windows by comparing captions: matching items
// are kept, stale ones removed, missing ones added. The main window, menus, tooltips and windows
// without an object name are left out.
void TfrmMain::updateWindowsList() {
  QMenu* menu = menus_.Menu(QStringLiteral("mnuWindows"));
  if (!menu) return;
  QList<QWidget*> windows;
  const QWidgetList all = QApplication::topLevelWidgets();
  for (QWidget* window : all) {
    const Qt::WindowType type = window->windowType();
    if (window == this || !window->isVisible() || window->objectName().isEmpty() || qobject_cast<QMenu*>(window) ||
        type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
      continue;
    windows << window;
  }
  // Items of windows that no longer qualify go; "Reset" stays first.
  QStringList listed;
  // actions() returns a list by value, so removing an item does not disturb this loop. deleteLater
  // leaves the deletion to the event loop.
  for (QAction* item : menu->actions()) {
    if (!item->property(kWindowItemProperty).toBool()) continue;
    const bool stays = std::any_of(windows.begin(), windows.end(), [item](const QWidget* w) {
      return WindowsMenuCaption(w->objectName()) == item->text();
    });
    if (stays) {
      listed << item->text();
    } else {
      menu->removeAction(item);
      item->deleteLater();
    }
  }
  for (QWidget* window : windows) {
    const QString caption = WindowsMenuCaption(window->objectName());
    if (listed.contains(caption)) continue;
    QAction* item = menu->addAction(caption);
    item->setProperty(kWindowItemProperty, true);
    item->setData(static_cast<int>(all.indexOf(window)));
    connect(item, &QAction::triggered, this, [this, item] { SelectWindow(item); });
  }
}

void TfrmMain::SelectWindow(QAction* item) {
  if (!item) return;
  // Menu text may hold "&" mnemonic marks, so they are taken out first; "Setup" then matches an
  // object named "Setup" or "frmSetup".
  const QString caption = QString(item->text()).remove(u'&');
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() != caption && window->objectName() != QStringLiteral("frm") + caption) continue;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    KeepFormOnDesktop(*window);
    if (window->isVisible()) {
      window->activateWindow();
      window->setFocus();
    }
    return;
  }
}

void TfrmMain::mnuMainClick() {
  pgMaster->setCurrentWidget(tabDefault);
  pgMain->setCurrentWidget(pnlSplits);
  if (isMinimized()) showNormal();
}

void TfrmMain::ShowTrackEditor() {
  if (Windows.Setup) Windows.Setup->PrepareTrackEditor();
  if (auto* setup = dynamic_cast<ToolWindow*>(Windows.Setup)) {
    setup->show();
    setup->raise();
  }
}

void TfrmMain::ExcelExport() {
  if (ToolWindow* excel = Windows.WindowOf<TfrmExcelInterface>()) excel->show();
  for (SpreadsheetPeer* peer : Windows.Spreadsheets)
    if (auto* window = dynamic_cast<QWidget*>(peer); window && window->isHidden()) window->show();
}

// Told apart by sender: mnuTimeCard refreshes the visible cards or asks for a car, mnuCompare2Laps
// also starts a comparison on the last card, and another sender, or null, just refreshes the
// visible cards with live update on. Failures are logged and announced rather than thrown to the
// caller.
void TfrmMain::DisplayTimeCard(QObject* sender) {
  const bool timeCardItem = sender && sender == Item(QStringLiteral("mnuTimeCard"));
  const bool compareItem = sender && sender == Item(QStringLiteral("mnuCompare2Laps"));
  const auto askForCar = [this] {
    QString car =
        session_.TeamCarInfo.Number.isEmpty() ? FirstTeamCar(CurrentSettings().TeamCars) : session_.TeamCarInfo.Number;
    if (ui_.InputBox(QStringLiteral("Time Card"), QStringLiteral("Car Number to Display"), car) && Windows.OpenTimeCard)
      Windows.OpenTimeCard(car.trimmed());
  };
  try {
    // 1
    if (timeCardItem && Windows.TimeCards.empty()) {
      askForCar();
      return;
    }
    // 2
    bool refreshed = false, tableBuilt = false;
    for (ToolWindow* window : Windows.TimeCards) {
      auto* card = dynamic_cast<TimeCardPeer*>(window);
      if (!card || !window->isVisible() || card->Rebuilding() || !card->HasQuery()) continue;
      // Outside the mnuTimeCard item, a card with live update off keeps what it shows.
      if (!timeCardItem && !card->LiveUpdate()) continue;
      const auto refresh = [&] {
        // The table is built at most once per call, before the first refresh, however many cards
        // follow.
        if (!tableBuilt && Windows.BuildTimeCardTable) Windows.BuildTimeCardTable();
        tableBuilt = true;
        card->RefreshCard();
        refreshed = true;
      };
      if (card->ShowAll()) {
        refresh();
        // With the list emptied, cards later in the loop take the isEmpty branch and are refreshed
        // whatever cars they show.
        NewLapCars.clear();
      } else if (NewLapCars.isEmpty()) {
        refresh();
      } else {
        // A card for cars 7 and 12 is refreshed when one of them is in NewLapCars; removeAll
        // returns how many entries it took out, so above 0 means the car was listed.
        for (const QString& car : card->Cars())
          if (NewLapCars.removeAll(car) > 0) {
            refresh();
            break;
          }
      }
    }
    // 3
    if (timeCardItem && !refreshed) askForCar();
    // 4
    if (compareItem) {
      auto* last = Windows.TimeCards.empty() ? nullptr : dynamic_cast<TimeCardPeer*>(Windows.TimeCards.back());
      if ((!last || !last->HasQuery()) && Windows.OpenTimeCard) {
        Windows.OpenTimeCard(QStringLiteral("X"));
        // back() is read again because OpenTimeCard may have added a card; last is null if there
        // is still none.
        last = Windows.TimeCards.empty() ? nullptr : dynamic_cast<TimeCardPeer*>(Windows.TimeCards.back());
      }
      if (last) {
        // Live update goes off first, so later calls from elsewhere than mnuTimeCard pass this
        // card over and do not refresh it.
        last->SetLiveUpdate(false);
        last->CompareTwoLaps();
      }
    }
  } catch (const std::exception& error) {
    // 5
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** TimeCard: ") + QString::fromUtf8(error.what()));
    AddAnnouncement(lstAnnouncements, QStringLiteral("Error Adding TimeCard. Please try again"));
  }
}
