// The program settings file: Save Settings, Load Settings and the main window's keys.

#include "shell/MainSettingsStore.h"
#include "widgets/FirstUseWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>

#include "feeds/RmonDecoder.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "model/SessionChanges.h"
#include "platform/IniFile.h"
#include "shell/MainMenus.h"
#include "shell/ShellUi.h"
#include "shell/StartupSettings.h"
#include "utils/ProgramLocation.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// Windows reloaded by Load Settings, in this order (the numbered ones follow).
const char* const kLoadSettingsOrder[] = {"TF1",
                                          "TF2",
                                          "TF3",
                                          "TF4",
                                          "TfrmTimeCard",
                                          "TfrmGraph",
                                          "TfrmLapChart",
                                          "TfrmLapChartGraph",
                                          "TfrmQuickPrint",
                                          "TfrmRunningOrder",
                                          "TF7",
                                          "TfrmStartAudit",
                                          "TfrmTimeLineAudit",
                                          "TfrmLineChart",
                                          "TfrmExcelInterface",
                                          "TfrmPitStopAnalysis",
                                          "TfrmPitLaneMonitor",
                                          "TfrmSetup",
                                          "TfrmBestLapMap",
                                          "TfrmBestSplitsMap",
                                          "TfrmBestRollingLapMap"};

// Windows that Save Settings hands the open file, with the words of their captions.
struct SavedWindow {
  const char* form;
  const char* words;
  bool fullStop;  // the result caption ends with "."
};
const SavedWindow kSaveMaps[] = {
    {"TfrmCarTracker", "Primary Map", true},       {"TfrmBestLapMap", "BestLap Map", true},
    {"TfrmBestSplitsMap", "BestSplits Map", true}, {"TfrmBestRollingLapMap", "BestRollingLap Map", true},
    {"TfrmGraph", "Graph Analysis", true},         {"TfrmPitStopAnalysis", "Pit Stop Analysis", true}};
const SavedWindow kSaveViews[] = {
    {"TF7", "Scoreboard", false}, {"TfrmLapChart", "LapChart", false}, {"TfrmRunningOrder", "RunningOrder", false}};

constexpr int64_t kMaxSpreadsheetWindows = 32;

QString Seconds(qint64 ms) { return QString::number(ms / 1000.0, 'f', 3); }

// Puts the data folder and base back however the command ends.
class DataFolderGuard {
 public:
  DataFolderGuard() : folder_(DataFolder), base_(DataFileBase) {}
  ~DataFolderGuard() {
    DataFolder = folder_;
    DataFileBase = base_;
  }
  DataFolderGuard(const DataFolderGuard&) = delete;
  DataFolderGuard& operator=(const DataFolderGuard&) = delete;

 private:
  QString folder_, base_;
};

}  // namespace

MainSettingsStore::MainSettingsStore(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                                     ModelNotifier& notifier, TRMON& decoder, QWidget& mainWindow, StringGrid& results,
                                     StringGrid& liveSections, QString programFile, Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      notifier_(notifier),
      decoder_(decoder),
      mainWindow_(mainWindow),
      results_(results),
      liveSections_(liveSections),
      programFile_(std::move(programFile)),
      hooks_(std::move(hooks)) {}

QString MainSettingsStore::SaveFile() { return ChooseSettingsFile(DataFileBase, {}); }

void MainSettingsStore::SetCaption(const QString& text) { mainWindow_.setWindowTitle(text); }

void SaveNumberedSection(ToolWindow& window, IniFile& ini, const QString& section) {
  // The window writes into a scratch copy that is never written; its keys go under the number.
  IniFile scratch(DataFolder + QStringLiteral("~numbered-window.ini"));
  for (const QString& name : scratch.Sections()) scratch.EraseSection(name);
  window.SaveSettings(scratch);
  // Every key goes but the section keeps its place, so a second save writes the same bytes.
  ini.ClearSection(section);
  for (const QString& name : scratch.Sections())
    for (const QString& key : scratch.Keys(name)) ini.WriteString(section, key, scratch.ReadString(name, key));
  scratch.Reload();
}

int32_t SaveNumberedWindows(const std::vector<ToolWindow*>& windows, IniFile& ini, const QString& prefix,
                            bool visibleOnly) {
  int32_t saved = 0;
  for (ToolWindow* window : windows) {
    if (!window || (visibleOnly && !window->isVisible())) continue;
    QCoreApplication::processEvents();
    SaveNumberedSection(*window, ini, prefix + QString::number(saved++));
  }
  return saved;
}

void LoadNumberedSection(ToolWindow& window, const IniFile& ini, const QString& section) {
  IniFile scratch(DataFolder + QStringLiteral("~numbered-window.ini"));
  for (const QString& key : ini.Keys(section))
    scratch.WriteString(window.FormName(), key, ini.ReadString(section, key));
  window.LoadSettings(scratch);
  scratch.Reload();
}

void MainSettingsStore::SaveFormLayout(IniFile& ini) const {
  for (QAction* item : menus_.CheckItems())
    ini.WriteBool(QStringLiteral("frmMain"), item->objectName(), item->isChecked());
}

struct MainSettingsStore::StepCaptions {
  MainSettingsStore& store;
  QElapsedTimer total, step;
  void Announce(const QString& text);
  void Result(const QString& text, bool fullStop);
};

void MainSettingsStore::StepCaptions::Announce(const QString& text) {
  store.SetCaption(store.mainWindow_.windowTitle() + text);
  store.SaveCaptions << store.mainWindow_.windowTitle();
}

void MainSettingsStore::StepCaptions::Result(const QString& text, bool fullStop) {
  store.SetCaption(text + Seconds(total.elapsed()) + QStringLiteral(" (") + Seconds(step.elapsed()) + u')' +
                   (fullStop ? QStringLiteral(".") : QString()));
  store.SaveCaptions << store.mainWindow_.windowTitle();
  step.restart();
}

void MainSettingsStore::Save() {
  SaveCaptions.clear();
  StepCaptions captions{*this, {}, {}};
  captions.total.start();
  captions.step.start();
  const QString file = SaveFile();
  // 1, 2: files of their own, written before the settings file is opened.
  decoder_.SaveSettings(file);
  SetCaption(QStringLiteral("Saved Input Settings: ") + Seconds(captions.total.elapsed()) + u'.');
  SaveCaptions << mainWindow_.windowTitle();
  captions.step.restart();
  captions.Announce(QStringLiteral(" Saving Car Color Settings."));
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) SaveCarColors(session_.LiveCompetitors[i]);
  captions.Result(QStringLiteral("Saved Car Color Settings: "), true);
  // One open file for every writer, so what a window writes is not lost on the write-back.
  IniFile ini(file);
  try {
    SaveSteps(ini, captions);
  } catch (const std::exception& error) {
    ini.Reload();  // the file stays as it was
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void MainSettingsStore::SaveSteps(IniFile& ini, StepCaptions& captions) {
  const auto announce = [&](const QString& text) { captions.Announce(text); };
  const auto result = [&](const QString& text, bool fullStop) { captions.Result(text, fullStop); };
  const auto saveWindow = [&](const SavedWindow& w) {
    ToolWindow* window = windows_.Form(QString::fromLatin1(w.form));
    if (!window) return;
    const QString words = QString::fromLatin1(w.words);
    announce(QStringLiteral(" Saving ") + words + QStringLiteral(" Settings."));
    window->SaveSettings(ini);
    result(QStringLiteral("Saved ") + words + QStringLiteral(" Settings: "), w.fullStop);
  };
  // 4-6
  for (const SavedWindow& w : kSaveMaps) saveWindow(w);
  ini.WriteInteger(QStringLiteral("ExcelInterfaces"), QStringLiteral("Count"),
                   static_cast<int64_t>(windows_.FindAll<SpreadsheetPeer>().size()));
  // Left to its first use, it is made now: its section, and its extra windows' (it writes them),
  // are those of a window made at the start.
  windows_.FindOrMake<SpreadsheetPeer>();
  if (ToolWindow* excel = windows_.Form(QStringLiteral("TfrmExcelInterface"))) excel->SaveSettings(ini);
  // 8, 9
  for (const SavedWindow& w : kSaveViews) saveWindow(w);
  SaveFormLayout(ini);
  result(QStringLiteral("Saved Form Settings: "), false);
  announce(QStringLiteral(" Saving Application Configuration Settings."));
  MainSettingsValues values = Collect();
  WriteSettingsKeys(ini, kWriteSave, values, {QStringLiteral("LiveSections"), QStringLiteral("SessionResults")});
  ini.ClearSection(QStringLiteral("LiveSections"));
  for (int c = 0; c < liveSections_.ColCount(); ++c) {
    ini.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(c),
                     liveSections_.ColWidths(c));
    ini.WriteString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_") + QString::number(c),
                    liveSections_.Cells(c, 0));
  }
  WriteSettingsKeys(ini, kWriteSave, values, {}, {QStringLiteral("LiveSections")});
  ini.ClearSection(QStringLiteral("SessionResults"));
  for (int c = 0; c < results_.ColCount(); ++c) {
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_") + QString::number(c),
                    results_.Cells(c, 0));
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_") + QString::number(c),
                     results_.ColWidths(c));
  }
  WriteSettingsKeys(ini, kWriteSave, values, {}, {QStringLiteral("SessionResults")});
  result(QStringLiteral("Saved Application Configuration Settings: "), false);
  // Visible scoreboards numbered from 0
  announce(QStringLiteral(" Saving TimingWindows Settings."));
  ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"),
                   SaveNumberedWindows(windows_.FindAll<TimingWindows>(), ini, QStringLiteral("TimingWindow_"), true));
  result(QStringLiteral("Saved TimingWindows Settings: "), false);
  // The extra maps write into the open file too, so the write-back keeps them
  announce(QStringLiteral(" Saving Maps Settings."));
  ini.WriteInteger(
      QStringLiteral("Application"), QStringLiteral("Maps"),
      SaveNumberedWindows(PeerWindows(windows_.FindAll<TrackMapPeer>()), ini, QStringLiteral("Map_"), true));
  result(QStringLiteral("Saved Maps Settings: "), false);
  announce(QStringLiteral(" Saving Graphs Settings."));
  ini.WriteInteger(
      QStringLiteral("Application"), QStringLiteral("Graphs"),
      SaveNumberedWindows(PeerWindows(windows_.FindAll<GraphPeer>()), ini, QStringLiteral("Graph_"), false));
  // Every window a library added beside the program's own writes its section too.
  for (ToolWindow* window : windows_.OtherWindows()) window->SaveSettings(ini);
  ini.UpdateFile();
  result(QStringLiteral("Saved Settings: "), false);
}

void MainSettingsStore::LoadSpreadsheetWindows(IniFile& ini) {
  // The file's count is bounded: a damaged value must not make thousands of windows.
  const int64_t count =
      std::clamp<int64_t>(ini.ReadInteger(QStringLiteral("ExcelInterfaces"), QStringLiteral("Count"),
                                          static_cast<int32_t>(windows_.FindAll<SpreadsheetPeer>().size())),
                          0, kMaxSpreadsheetWindows);
  windows_.FindAll<SpreadsheetPeer>().resize(static_cast<size_t>(count), nullptr);
  for (size_t j = 0; j < windows_.FindAll<SpreadsheetPeer>().size(); ++j) {
    if (windows_.FindAll<SpreadsheetPeer>()[j] || !windows_.CanCreate(QStringLiteral("Excel"))) continue;
    ToolWindow* window = windows_.CreateNumbered(QStringLiteral("Excel"), static_cast<int32_t>(j));
    if (!window) continue;
    windows_.FindAll<SpreadsheetPeer>()[j] = dynamic_cast<SpreadsheetPeer*>(window);
    window->LoadSettings(ini);
  }
}

void MainSettingsStore::Load(bool ask) {
  const bool fromMain = !ask;
  // Put back on every way out, so later saves and logs never land in the loaded file's folder.
  DataFolderGuard guard;
  // 2, 3
  QString file = ChooseSettingsFile(DataFileBase, programFile_);
  if (!fromMain) {
    FileChoice choice;
    choice.title = QStringLiteral("Load Settings");
    choice.filter = QStringLiteral("Configuration|*.ini|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".ini");
    choice.proposedName = file;
    file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    DataFolder = info.absolutePath() + u'/';
    DataFileBase = info.absolutePath() + u'/' + info.completeBaseName();
    hooks_.initForm();
  }
  try {
    IniFile ini(file);
    // F1 is made first when it does not exist yet, unless it is left to its first use: then the
    // order below makes it as it makes the others.
    if (!windows_.Form(QStringLiteral("TF1")) && !MadeOnFirstUse(QStringLiteral("TF1")))
      windows_.Make(QStringLiteral("TF1"), &hooks_.context());
    for (const char* name : kLoadSettingsOrder) {
      const QString form = QString::fromLatin1(name);
      // A window left to its first use reads the start's file then, unless the file shows it; a file
      // the user chose it reads now.
      if (!windows_.Form(form) && MadeOnFirstUse(form) && (!fromMain || SettingsShowWindow(ini, form)))
        OpenView(hooks_.context(), form);
      if (ToolWindow* window = windows_.Form(form)) window->LoadSettings(ini);
      // The lists follow their main window.
      if (form == u"TfrmTimeCard") {
        for (ToolWindow* card : windows_.FindAll<TimeCards>())
          if (card) card->LoadSettings(ini);
      } else if (form == u"TfrmGraph") {
        const std::vector<ToolWindow*> graphs = PeerWindows(windows_.FindAll<GraphPeer>());
        for (size_t i = 0; i < graphs.size(); ++i)
          if (graphs[i]) LoadNumberedSection(*graphs[i], ini, QStringLiteral("Graph_") + QString::number(i));
      } else if (form == u"TfrmExcelInterface") {
        LoadSpreadsheetWindows(ini);
      }
    }
    // Those left to their first use outside that order come when the file shows them.
    for (const auto& [key, firstUse] : FirstUseWindows())
      if (!windows_.Form(firstUse.Name) && SettingsShowWindow(ini, firstUse.Name))
        if (ToolWindow* window = OpenView(hooks_.context(), firstUse.Name); window && !fromMain)
          window->LoadSettings(ini);
    if (const AnalysisMapService* maps = windows_.Find<AnalysisMapService>())
      for (const auto& [name, map] : maps->AllMade())
        if (map.Map) map.Map->HideTexts(true, true, true);
    // Numbered windows read the section of their number.
    for (size_t j = 0; j < windows_.FindAll<ClockWindows>().size(); ++j)
      if (ToolWindow* clock = windows_.FindAll<ClockWindows>()[j])
        LoadNumberedSection(*clock, ini, QStringLiteral("Clock_") + QString::number(j));
    for (size_t i = 0; i < windows_.FindAll<TimingWindows>().size(); ++i)
      if (ToolWindow* board = windows_.FindAll<TimingWindows>()[i])
        LoadNumberedSection(*board, ini, QStringLiteral("TimingWindow_") + QString::number(i));
    // Then every window a library added beside the program's own.
    for (ToolWindow* window : windows_.OtherWindows()) window->LoadSettings(ini);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
  Changes(session_).SessionChanged(ModelChange::Settings);
  emit notifier_.SettingsApplied();
  // The guard puts the folders back.
}
