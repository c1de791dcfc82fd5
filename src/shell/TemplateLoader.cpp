// Display templates: one settings file per session type and track kind.

#include "shell/TemplateLoader.h"
#include "widgets/FirstUseWindows.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "model/DebugLog.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "model/TemplateModelKeys.h"
#include "feeds/SessionHost.h"
#include "model/SessionChanges.h"
#include "platform/CaughtFault.h"
#include "platform/IniFile.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/MainSettingsStore.h"
#include "shell/PopupForms.h"
#include "shell/PopupWindows.h"
#include "shell/SettingsKeys.h"
#include "shell/ShellConstants.h"
#include "shell/ShellUi.h"
#include "shell/StartupSettings.h"
#include "shell/WindowCounts.h"
#include "utils/ProgramLocation.h"
#include "views/TfrmDockHost.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

// Object names of the menu items, not captions. Load matches an item's objectName against them and
// passes the same name to TemplateFileName and TemplateRunType, so an item renamed elsewhere would
// fall through to the file dialog.
const char* const kTemplateItemNames[] = {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval",
                                          "mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad"};

const QString kTemplateFilter = QStringLiteral("Templates|*.ini|All Files|*.*");

// A count of windows from a settings file, bounded to what a user can have open; a count past it
// is logged, not followed.
int32_t BoundedWindowCount(const IniFile& ini, const QString& section, const QString& key) {
  // A missing key reads as 0, so a file that never saved such windows opens none. A count of -3
  // also gives 0, and one above kMaxSettingsWindowCount gives that limit plus a log line.
  const int32_t count = ini.ReadInteger(section, key, 0);
  if (count <= kMaxSettingsWindowCount) return std::max(count, 0);
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings: [") + section + QStringLiteral("] ") + key +
                                           u'=' + QString::number(count) + QStringLiteral(" taken as ") +
                                           QString::number(kMaxSettingsWindowCount));
  return kMaxSettingsWindowCount;
}

}  // namespace

namespace {

// The windows the libraries declared for a turn of the template, in their order.
std::vector<std::pair<QString, TemplateWindow>> TemplateWindows(TemplateWindow::Turn turn) {
  // Collects copies of the declarations for this turn, so the caller can make or toggle windows
  // while it walks the list.
  std::vector<std::pair<QString, TemplateWindow>> windows;
  for (const auto& [name, declaration] : WindowDeclarations())
    if (declaration.Template.When == turn) windows.emplace_back(name, declaration.Template);
  // The sort is stable, so windows with an equal Place keep the order in which WindowDeclarations
  // gave them.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const auto& a, const auto& b) { return a.second.Place < b.second.Place; });
  return windows;
}

}  // namespace

// All but the program path and the panel set are kept as references, so those objects must outlive
// the loader. MapFolder starts empty until a load or the owner fills it.
TemplateLoader::TemplateLoader(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                               MainGrids& grids, ModelNotifier& notifier, PopupWindows& popups,
                               MainSettingsStore& settings, QString programFile, Panels panels)
    : host_(host),
      session_(host.TheSession()),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      grids_(grids),
      notifier_(notifier),
      popups_(popups),
      settings_(settings),
      programFile_(std::move(programFile)),
      panels_(panels) {}

// Brings each declared window of the turn to the shown state the file asks for. Load calls it
// three times, before the numbered windows, after the maps and after the graphs, so the Turn of a
// declaration decides what already exists when its window appears.
void TemplateLoader::ApplyTemplateWindows(TemplateWindow::Turn turn, IniFile& ini) {
  for (const auto& [name, entry] : TemplateWindows(turn)) {
    ToolWindow* window = windows_.Form(name);
    // A window left to its first use is made when the template shows it.
    if (!window && SettingsShowWindow(ini, name) && MakeFirstUseByName(windows_, name)) window = windows_.Form(name);
    // PopupsCommand below is used as a toggle, so a window already in the wanted state must be
    // skipped here, or it would be flipped the wrong way. A skipped window does not read its
    // section in this pass.
    if (!window || SectionShowsWindow(ini, window->FormName()) == window->isVisible()) continue;
    if (!entry.Toggled) {
      window->show();
      continue;
    }
    // A visible window that is not top-level sits in a dock site, and those declared UndockFirst
    // are taken out of it before the toggle.
    if (entry.UndockFirst && window->isVisible() && !window->isWindow()) window->UnDock();
    popups_.PopupsCommand(name);
    // AfterToggle reads the section whichever way the toggle went. WhenVisible reads it only if
    // the window ended up shown, so one just hidden keeps its settings.
    if (entry.Reads == TemplateWindow::Load::AfterToggle ||
        (entry.Reads == TemplateWindow::Load::WhenVisible && window->isVisible()))
      window->LoadSettings(ini);
  }
}

// The options stand for the checked template items. The first one set in the order of
// kTemplateKinds decides the file.
QString TemplateLoader::CurrentFile() const {
  for (const auto kind : kTemplateKinds)
    if (menus_.Options().*kind) return TemplateFileName(DataFileBase, QString::fromLatin1(DisplayOptionItemName(kind)));
  return MainSettingsStore::SaveFile();
}

QString TemplateLoader::MapFolderOf(const IniFile& ini) const {
  // MapFolder is only the default for a missing key. A Path that is present but names a folder
  // that does not exist goes straight to RecordedMapFolder, not back to MapFolder.
  const QString folder = ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("Path"), MapFolder);
  return folder.isEmpty() || !QDir(folder).exists() ? RecordedMapFolder() : folder;
}

// Works in a fixed order: find the file, drop the numbered windows, read and apply the settings,
// set the grid columns, then build the windows. The points table and the change notices follow
// outside the try block, so they run even when reading the template fails.
void TemplateLoader::Load(QAction* item) {
  // No item is the main window asking for the settings file itself.
  const bool fromMain = item == nullptr;
  const bool isTemplateItem =
      item && std::any_of(std::begin(kTemplateItemNames), std::end(kTemplateItemNames),
                          [item](const char* name) { return item->objectName() == QLatin1String(name); });
  QString file;
  if (fromMain) {
    file = MainSettingsStore::SaveFile();
  } else if (isTemplateItem) {
    file = TemplateFileName(DataFileBase, item->objectName());
  } else {
    // Any other item asks for a file. Cancelling returns before a window or setting has been
    // touched.
    FileChoice choice;
    choice.title = QStringLiteral("Display Template");
    choice.filter = kTemplateFilter;
    choice.defaultExtension = QStringLiteral(".ini");
    choice.proposedName = DataFolder;
    file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
  }
  // Applies to all three ways of choosing. The file variable then holds the replacement, which is
  // the name the announcements show.
  if (!QFileInfo::exists(file)) file = ChooseSettingsFile(DataFileBase, programFile_);
  if (isTemplateItem) {
    // A click on the item already checked also sets the session type.
    if (item->isChecked()) session_.LiveSessionInfo.RunType = TemplateRunType(item->objectName());
    // Must follow the isChecked test above. Set earlier, it would make every checkable template
    // item look already checked and change the session type on each load.
    item->setChecked(true);
  }
  try {
    IniFile ini(file);
    // The start-up reading the settings file as its template says nothing: the list stays the session's.
    if (!fromMain) panels_.announcements.insertItem(0, QStringLiteral("Loading Template ") + file + u'.');
    // Numbered windows go; the template rebuilds them.
    const auto release = [this](const std::vector<ToolWindow*>& windows) {
      // Entries can be null, because the clock list keeps empty slots for missing sections.
      for (ToolWindow* window : windows)
        if (window) {
          window->hide();
          if (windows_.Find<NumberedWindowService>()) windows_.Find<NumberedWindowService>()->DestroyNumbered(window);
        }
    };
    // All four lists are released before any is cleared, since they hold the only pointers used
    // here to reach the windows. They are emptied afterwards so that no entry still points to a
    // destroyed window.
    release(windows_.FindAll<TimingWindows>());
    release(windows_.FindAll<ClockWindows>());
    release(PeerWindows(windows_.FindAll<TrackMapPeer>()));
    release(PeerWindows(windows_.FindAll<GraphPeer>()));
    windows_.FindAll<TimingWindows>().clear();
    windows_.FindAll<ClockWindows>().clear();
    windows_.FindAll<TrackMapPeer>().clear();
    windows_.FindAll<GraphPeer>().clear();
    // 4, 6, 8, 10
    MainSettingsValues values = settings_.Collect();
    ReadSettingsKeys(ini, kReadTemplate | (fromMain ? kReadMainOnly : 0u), values);
    ReadTemplateModelKeys(ini);
    // The flags must match those of the read above, so that the main-only group is applied only
    // when it was read.
    settings_.Apply(values, kReadTemplate | (fromMain ? kReadMainOnly : 0u));
    // Comes after Apply, so docking ends up disabled whatever the file says.
    menus_.Options().Set(&DisplayOptions::DisableDocking, true);
    // The session record takes the marks the load left at once, not at the next drain.
    host_.RecordOptions();
    // 8, 9: results columns into the next free column, never fewer than 5
    int32_t placed = 0;
    for (int n = 0; n < kMaxSavedGridColumns && ini.ValueExists(QStringLiteral("SessionResults"),
                                                                QStringLiteral("ColumnWidth_") + QString::number(n));
         ++n) {
      // The grid's own title is the default for a missing one. It is still the old title, because
      // placed never runs ahead of n and so no column is overwritten before it has been read.
      const QString current = n < panels_.results.ColCount() ? panels_.results.Cells(n, 0) : QString();
      QString title = ini.ReadString(QStringLiteral("SessionResults"),
                                     QStringLiteral("ColumnTitle_") + QString::number(n), current);
      if (title.isEmpty()) continue;
      if (title == u"LastTime") title = QStringLiteral("LapTime");
      // A column the grid does not have yet has no width to offer as default, so 64 is used.
      const int currentWidth = n < panels_.results.ColCount() ? panels_.results.ColWidths(n) : 64;
      // The grid has to grow before the width and title of the new column can be set.
      if (panels_.results.ColCount() < placed + 1) panels_.results.SetColCount(placed + 1);
      panels_.results.SetColWidths(
          placed, std::clamp(ini.ReadInteger(QStringLiteral("SessionResults"),
                                             QStringLiteral("ColumnWidth_") + QString::number(n), currentWidth),
                             0, kMaxSavedColumnWidth));
      panels_.results.SetCells(placed, 0, title);
      ++placed;
    }
    // Three placed columns give a grid of 5, twelve give 12, and columns beyond that from the
    // previous layout are cut off.
    if (placed > 0)
      panels_.results.SetColCount(std::max(placed, 5));
    else if (grids_.RefreshResultsGrid)
      grids_.RefreshResultsGrid();  // the default columns of the session type
    // Live sections columns, never fewer than 20
    int n = 0;
    // Unlike the results grid, column n of the file stays column n here, and an empty title keeps
    // its place. After the loop n is the number of columns read.
    for (; n < kMaxSavedGridColumns &&
           ini.ValueExists(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(n));
         ++n) {
      // Grows first, because the defaults for title and width below are read from column n of the
      // grid itself.
      if (panels_.liveSections.ColCount() < n + 1) panels_.liveSections.SetColCount(n + 1);
      QString title =
          ini.ReadString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_") + QString::number(n),
                         panels_.liveSections.Cells(n, 0));
      if (title == u"Laps") title = QStringLiteral("Lap");
      panels_.liveSections.SetColWidths(
          n, std::clamp(
                 ini.ReadInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(n),
                                 panels_.liveSections.ColWidths(n)),
                 0, kMaxSavedColumnWidth));
      panels_.liveSections.SetCells(n, 0, title);
    }
    // Twelve columns read give 20 and twenty-five give 25. With none in the file the grid stays as
    // it is.
    if (n > 0) panels_.liveSections.SetColCount(std::max(n, 20));
    ApplyTemplateWindows(TemplateWindow::Turn::WithWindows, ini);
    // Scoreboards; a window that fails is skipped
    const int32_t boards = BoundedWindowCount(ini, QStringLiteral("Application"), QStringLiteral("TimingWindows"));
    for (int32_t i = 0; i < boards; ++i) {
      if (!windows_.CanCreate(QStringLiteral("TimingWindow"))) break;
      try {
        ToolWindow* window = windows_.CreateNumbered(QStringLiteral("TimingWindow"), i);
        if (!window) continue;
        // The size is taken before the push, so the first board gets 0. If board 1 cannot be made,
        // board 2 is named with 1 but still reads TimingWindow_2.
        popups_.NameScoreboard(*window, windows_.FindAll<TimingWindows>().size());
        // Listed before its section is read, so a board whose section throws is still released by
        // the next load.
        windows_.FindAll<TimingWindows>().push_back(window);
        LoadNumberedSection(*window, ini, QStringLiteral("TimingWindow_") + QString::number(i));
        window->show();
      } catch (const std::exception&) {
        const QString text = QStringLiteral("Timing window ") + QString::number(i) +
                             QStringLiteral(" of the template not opened: ") + CaughtFaultText();
        LogCaughtFault(QStringLiteral("opening timing window ") + QString::number(i) +
                       QStringLiteral(" of a template"));
        panels_.announcements.insertItem(0, text);
      }
    }
    // Clocks keep their numbers; a missing section leaves its slot empty
    const int32_t clocks = BoundedWindowCount(ini, QStringLiteral("Clock"), QStringLiteral("Number"));
    // Unlike the boards, clocks are placed by index and not appended. With Number at 3 and no
    // Clock_1 section, the list becomes clock, null, clock, so code that walks it must expect
    // null.
    windows_.FindAll<ClockWindows>().assign(static_cast<size_t>(clocks), nullptr);
    for (int32_t j = 0; j < clocks; ++j) {
      const QString section = QStringLiteral("Clock_") + QString::number(j);
      if (!ini.SectionExists(section) || !windows_.CanCreate(QStringLiteral("Clock"))) continue;
      if (ToolWindow* clock = windows_.CreateNumbered(QStringLiteral("Clock"), j)) {
        windows_.FindAll<ClockWindows>()[static_cast<size_t>(j)] = clock;
        clock->show();
        LoadNumberedSection(*clock, ini, section);
      }
    }
    // The map folder, else the one the version record names
    MapFolder = MapFolderOf(ini);
    ReadMapFileName(ini, MapFolder);
    // The main map's section, the extra maps, then the analysis maps
    if (ToolWindow* map = windows_.Form(QStringLiteral("TfrmCarTracker"))) map->LoadSettings(ini);
    // Extra maps, like the graphs below, are cut without a log line: 100 gives 64 and -1 gives 0.
    const int32_t maps = std::clamp(ini.ReadInteger(QStringLiteral("Application"), QStringLiteral("Maps"), 0), 0, 64);
    for (int32_t i = 0; i < maps && windows_.CanCreate(QStringLiteral("Map")); ++i) {
      ToolWindow* window = windows_.CreateNumbered(QStringLiteral("Map"), i);
      if (!window) continue;
      // The cast gives null for a window that is not a TrackMapPeer, hence the test before the
      // labels are laid out.
      auto* map = dynamic_cast<TrackMapPeer*>(window);
      windows_.FindAll<TrackMapPeer>().push_back(map);
      window->setProperty("Tag", i);
      LoadNumberedSection(*window, ini, QStringLiteral("Map_") + QString::number(i));
      // Asked only after the section has been read, as that may dock the map. A top-level map is
      // shown directly, a docked one through its site.
      if (window->isWindow())
        window->show();
      else
        ShowDockedWindow(*window);
      if (map) map->LayoutTrackLabels();
    }
    // Indexed by kind, so the order must agree with the names picked in the loop and with the kind
    // that PopupWindows takes.
    const char* const analysisItems[] = {"mnuBestLapMap", "mnuFastestSplitsMap", "mnuBestRollingLapMap"};
    for (int kind = 0; kind < 3; ++kind) {
      const QString name = QString::fromLatin1(kind == 0 ? "BestLap" : kind == 1 ? "BestSplits" : "BestRollingLap");
      // This pointer hides the map count of the same name outside the loop. It is null when no
      // analysis map service is registered.
      const AnalysisMapService* maps = windows_.Find<AnalysisMapService>();
      ToolWindow* window = maps ? maps->Made(name).Window : nullptr;
      if (!window) {
        // A map not made yet is made only if the file shows it. One that exists is touched only
        // when its visibility differs from the file.
        if (popups_.AnalysisMapShown(kind, ini)) popups_.ShowAnalysisMap(kind, nullptr);
      } else if (SectionShowsWindow(ini, name) != window->isVisible()) {
        popups_.ShowAnalysisMap(kind, menus_.Item(QString::fromLatin1(analysisItems[kind])));
      }
      // Looked up again because ShowAnalysisMap may just have made the window, while the pointer
      // taken above would still be null.
      if (ToolWindow* made = maps ? maps->Made(name).Window : nullptr) made->LoadSettings(ini);
    }
    ApplyTemplateWindows(TemplateWindow::Turn::AfterMaps, ini);
    const int32_t graphs =
        std::clamp(ini.ReadInteger(QStringLiteral("Application"), QStringLiteral("Graphs"), 0), 0, 64);
    for (int32_t i = 0; i < graphs && windows_.CanCreate(QStringLiteral("Graph")); ++i) {
      ToolWindow* window = windows_.CreateNumbered(QStringLiteral("Graph"), i);
      if (!window) continue;
      windows_.FindAll<GraphPeer>().push_back(dynamic_cast<GraphPeer*>(window));
      window->setProperty("Tag", i);
      window->show();
      LoadNumberedSection(*window, ini, QStringLiteral("Graph_") + QString::number(i));
    }
    ApplyTemplateWindows(TemplateWindow::Turn::AfterGraphs, ini);
    // Then every window a library added beside the program's own reads its section (shown,
    // docked or hidden as it says).
    for (ToolWindow* window : windows_.OtherWindows()) window->LoadSettings(ini);
  } catch (const std::exception& error) {
    // A fault ends the window loading where it stands. What was already applied stays, and the
    // steps below still run.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Template: ") + QString::fromUtf8(error.what()));
  }
  // The points table
  const PointsSettings points = ReadPointsFile(DataFolder + QStringLiteral("Points.txt"));
  CurrentSettings().PointsTable = points.Table;
  CurrentSettings().LapLedPoints = points.LapLed;
  CurrentSettings().MostLedPoints = points.MostLed;
  panels_.pages.setCurrentIndex(0);
  if (TfrmDockHost* host = windows_.Find<TfrmDockHost>()) {
    const QTabWidget* pages = host->pgPageControl;
    // The dock host is shown only if at least one of its tabs is visible, and hidden when it has
    // no page control. This must wait until the windows above have docked or hidden themselves.
    bool anyPage = false;
    for (int i = 0; pages && i < pages->count(); ++i) anyPage = anyPage || pages->isTabVisible(i);
    host->setVisible(anyPage);
  }
  // The change is recorded before the signal goes out, so a listener to SettingsApplied finds it
  // already noted.
  Changes(session_).SessionChanged(ModelChange::Settings);
  emit notifier_.SettingsApplied();
  if (!fromMain) panels_.announcements.insertItem(0, QStringLiteral("Template ") + file + QStringLiteral(" loaded."));
}

void TemplateLoader::Save(QObject* sender) {
  QString file;
  if (!sender) {
    // The shutdown writes twice: first the settings file, then the current template. With no
    // template item checked, CurrentFile names the settings file again.
    settings_.Save();
    file = CurrentFile();
  } else if (sender == menus_.Item(QStringLiteral("mnuSaveTemplate"))) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Display Template");
    choice.filter = kTemplateFilter;
    choice.defaultExtension = QStringLiteral(".ini");
    choice.proposedName = CurrentFile();
    file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
  } else {
    // The file follows the checked option, not the name of the sender.
    file = CurrentFile();
  }
  try {
    // One open file for every writer
    IniFile ini(file);
    MainSettingsValues values = settings_.Collect();
    // Load reads columns until a number is missing, so leftovers must go. After a save of 12
    // columns and then one of 8, the keys 8 to 11 would otherwise come back as columns.
    ini.ClearSection(QStringLiteral("SessionResults"));
    ini.ClearSection(QStringLiteral("LiveSections"));
    settings_.SaveFormLayout(ini);
    for (int c = 0; c < panels_.results.ColCount(); ++c) {
      ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_") + QString::number(c),
                      panels_.results.Cells(c, 0));
      // Load tests for this width key to see whether a column exists, so it is written for every
      // column, numbered from 0 without gaps.
      ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_") + QString::number(c),
                       panels_.results.ColWidths(c));
    }
    for (int c = 0; c < panels_.liveSections.ColCount(); ++c) {
      ini.WriteString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_") + QString::number(c),
                      panels_.liveSections.Cells(c, 0));
      ini.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(c),
                       panels_.liveSections.ColWidths(c));
    }
    // 2, 4, 5: the keys (the font groups only at shutdown)
    WriteSettingsKeys(ini, kWriteTemplate, values);
    if (!sender) WriteSettingsKeys(ini, kWriteShutdownTemplate, values);
    // 6, 7: every single window writes into the open file
    panels_.window.setWindowTitle(QStringLiteral("Saving template"));
    // Windows not used so far are made now, so that the loop over Forms reaches them and their
    // sections are written too.
    windows_.MakeFirstUseWindows();
    for (const auto& [name, window] : windows_.Forms)
      if (window) window->SaveSettings(ini);
    // Every extra graph; visible scoreboards numbered from 0
    ini.WriteInteger(
        QStringLiteral("Application"), QStringLiteral("Graphs"),
        SaveNumberedWindows(PeerWindows(windows_.FindAll<GraphPeer>()), ini, QStringLiteral("Graph_"), false));
    // Each call writes the sections and returns how many it wrote, and that count is the key from
    // which Load knows how many to open.
    ini.WriteInteger(
        QStringLiteral("Application"), QStringLiteral("TimingWindows"),
        SaveNumberedWindows(windows_.FindAll<TimingWindows>(), ini, QStringLiteral("TimingWindow_"), true));
    // Visible clocks numbered from 0
    ini.WriteInteger(QStringLiteral("Clock"), QStringLiteral("Number"),
                     SaveNumberedWindows(windows_.FindAll<ClockWindows>(), ini, QStringLiteral("Clock_"), true));
    // Visible extra maps
    ini.WriteInteger(
        QStringLiteral("Application"), QStringLiteral("Maps"),
        SaveNumberedWindows(PeerWindows(windows_.FindAll<TrackMapPeer>()), ini, QStringLiteral("Map_"), true));
    ini.UpdateFile();
    // Car colours are saved apart from the template and only after UpdateFile, so a fault while
    // writing the template leaves them unsaved. Entries without a car number are passed over.
    for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i)
      if (!session_.LiveCompetitors[i].Number.isEmpty()) SaveCarColors(session_.LiveCompetitors[i]);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
    // Leaves before the announcement, so the list reports a template as saved only when every step
    // went through.
    return;
  }
  panels_.announcements.insertItem(0, QStringLiteral("Template ") + file + QStringLiteral(" saved."));
}
