// The program settings file: Save Settings, Load Settings and the main window's keys.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>

#include "feeds/RmonDecoder.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "shell/SettingsKeys.h"
#include "shell/StartupSettings.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"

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

void TfrmMain::SaveFormLayout(IniFile& ini) {
  for (QAction* item : menus_.CheckItems())
    ini.WriteBool(QStringLiteral("frmMain"), item->objectName(), item->isChecked());
}

QString TfrmMain::SaveSettingsFile() const { return ChooseSettingsFile(DataFileBase, {}); }

MainSettingsValues TfrmMain::CollectSettingsValues() const {
  MainSettingsValues v;
  v.Version = ProgramVersion;
  v.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  v.TopHeight = topHeight_;
  v.ResultsWidth = resultsWidth_;
  v.MapWidth = mapWidth_;
  v.MainPageTabIndex = pgMain ? pgMain->currentIndex() : 0;
  v.QRankLap = QRankLap;
  v.PlaybackSpeed = replay_->PlaybackSpeed;
  v.AnnouncementColor = AnnouncementColor;
  v.ApplicationColor = applicationColor_;
  v.FlashColor = FlashColor;
  v.RowSpace = RowSpace;
  v.LTRThreshold = LTRThreshold;
  v.WarnThresholdLaps = session_.LiveSessionInfo.WarnThresholdLaps;
  v.AlertThresholdLaps = session_.LiveSessionInfo.AlertThresholdLaps;
  const auto font = [](const QFont& f, QString& name, int32_t& size, int32_t& style) {
    name = f.family();
    size = f.pointSize();
    style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
  };
  font(sgdSessionResults->Font(), v.ResultsFontName, v.ResultsFontSize, v.ResultsFontStyle);
  font(sgdLiveSections->Font(), v.LiveFontName, v.LiveFontSize, v.LiveFontStyle);
  font(lstAnnouncements->font(), v.AnnouncementFontName, v.AnnouncementFontSize, v.AnnouncementFontStyle);
  v.AnnouncementHeight = lstAnnouncements->minimumHeight();
  v.RelayAddress = RelayAddress;
  v.RelayPort = RelayPort;
  v.ClientAddr = ClientAddr;
  v.ClientPort = ClientPort;
  return v;
}

void TfrmMain::ApplySettingsValues(const MainSettingsValues& v, unsigned reader) {
  QRankLap = v.QRankLap;
  AnnouncementColor = v.AnnouncementColor;
  FlashColor = v.FlashColor;
  RowSpace = v.RowSpace;
  LTRThreshold = v.LTRThreshold;
  session_.LiveSessionInfo.WarnThresholdLaps = v.WarnThresholdLaps;
  session_.LiveSessionInfo.AlertThresholdLaps = v.AlertThresholdLaps;
  topHeight_ = v.TopHeight;
  mapWidth_ = v.MapWidth;
  if (splResults && splResults->count() == 2 && splResults->indexOf(pnlTrackMap) >= 0) {
    const int total = std::max(splResults->width(), mapWidth_ + 1);
    QList<int> sizes = {total - mapWidth_, total - mapWidth_};
    sizes[splResults->indexOf(pnlTrackMap)] = mapWidth_;
    splResults->setSizes(sizes);
  }
  if (pgMain && (reader & kReadInit))
    pgMain->setCurrentIndex(v.MainPageTabIndex < pgMain->count() ? v.MainPageTabIndex : 0);
  if (reader & kReadInit) {
    if (v.ApplicationColor != applicationColor_) SetApplicationColor(v.ApplicationColor);
    replay_->PlaybackSpeed = v.PlaybackSpeed;
    RelayAddress = v.RelayAddress;
    RelayPort = v.RelayPort;
    ClientAddr = v.ClientAddr;
    ClientPort = v.ClientPort;
    if (QAction* team = Item(QStringLiteral("mnuSetTeamCar")))
      team->setText(QStringLiteral("Set Team Car [") + CurrentSettings().TeamCars + u']');
  }
  if (reader & kReadMainOnly) {
    const auto font = [](QFont f, const QString& name, int32_t size, int32_t style) {
      if (!name.isEmpty()) f.setFamily(name);
      if (size > 0) f.setPointSize(size);
      f.setBold(style & 1);
      f.setItalic(style & 2);
      f.setUnderline(style & 4);
      f.setStrikeOut(style & 8);
      return f;
    };
    const QFont results = font(sgdSessionResults->Font(), v.ResultsFontName, v.ResultsFontSize, v.ResultsFontStyle);
    sgdSessionResults->SetFont(results);
    sgdSessionStatus->SetFont(results);
    SizeSessionStatus();
    const QFont live = font(sgdLiveSections->Font(), v.LiveFontName, v.LiveFontSize, v.LiveFontStyle);
    sgdLiveSections->SetFont(live);
    sgdFastestSplits->SetFont(live);
    // The rows follow the fonts just read.
    if (Grids.SizeResultColumns) Grids.SizeResultColumns();
    if (Grids.SizeLiveSectionColumns) Grids.SizeLiveSectionColumns();
  }
}

void TfrmMain::saveProgramSettings(QObject*) {
  SaveCaptions.clear();
  QElapsedTimer total, step;
  total.start();
  step.start();
  const auto announce = [this](const QString& text) {
    SetCaption(windowTitle() + text);
    SaveCaptions << windowTitle();
  };
  const auto result = [&](const QString& text, bool fullStop) {
    SetCaption(text + Seconds(total.elapsed()) + QStringLiteral(" (") + Seconds(step.elapsed()) + u')' +
               (fullStop ? QStringLiteral(".") : QString()));
    SaveCaptions << windowTitle();
    step.restart();
  };
  const QString file = SaveSettingsFile();
  // 1, 2: files of their own, written before the settings file is opened.
  decoder_->SaveSettings(file);
  SetCaption(QStringLiteral("Saved Input Settings: ") + Seconds(total.elapsed()) + u'.');
  SaveCaptions << windowTitle();
  step.restart();
  announce(QStringLiteral(" Saving Car Color Settings."));
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) SaveCarColors(session_.LiveCompetitors[i]);
  result(QStringLiteral("Saved Car Color Settings: "), true);
  // 3: one open file for every writer, so what a window writes is not lost on the write-back.
  IniFile ini(file);
  try {
    SaveSettingsSteps(ini, total, step);
  } catch (const std::exception& error) {
    ini.Reload();  // the file stays as it was
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TfrmMain::SaveSettingsSteps(IniFile& ini, QElapsedTimer& total, QElapsedTimer& step) {
  const auto announce = [this](const QString& text) {
    SetCaption(windowTitle() + text);
    SaveCaptions << windowTitle();
  };
  const auto result = [&](const QString& text, bool fullStop) {
    SetCaption(text + Seconds(total.elapsed()) + QStringLiteral(" (") + Seconds(step.elapsed()) + u')' +
               (fullStop ? QStringLiteral(".") : QString()));
    SaveCaptions << windowTitle();
    step.restart();
  };
  const auto saveWindow = [&](const SavedWindow& w) {
    ToolWindow* window = Windows.Form(QString::fromLatin1(w.form));
    if (!window) return;
    const QString words = QString::fromLatin1(w.words);
    announce(QStringLiteral(" Saving ") + words + QStringLiteral(" Settings."));
    window->SaveSettings(ini);
    result(QStringLiteral("Saved ") + words + QStringLiteral(" Settings: "), w.fullStop);
  };
  // 4-6
  for (const SavedWindow& w : kSaveMaps) saveWindow(w);
  // 7
  ini.WriteInteger(QStringLiteral("ExcelInterfaces"), QStringLiteral("Count"),
                   static_cast<int64_t>(Windows.Spreadsheets.size()));
  if (ToolWindow* excel = Windows.Form(QStringLiteral("TfrmExcelInterface"))) excel->SaveSettings(ini);
  // 8, 9
  for (const SavedWindow& w : kSaveViews) saveWindow(w);
  // 10
  SaveFormLayout(ini);
  result(QStringLiteral("Saved Form Settings: "), false);
  // 11
  announce(QStringLiteral(" Saving Application Configuration Settings."));
  MainSettingsValues values = CollectSettingsValues();
  WriteSettingsKeys(ini, kWriteSave, values, {QStringLiteral("LiveSections"), QStringLiteral("SessionResults")});
  ini.ClearSection(QStringLiteral("LiveSections"));
  for (int c = 0; c < sgdLiveSections->ColCount(); ++c) {
    ini.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(c),
                     sgdLiveSections->ColWidths(c));
    ini.WriteString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_") + QString::number(c),
                    sgdLiveSections->Cells(c, 0));
  }
  WriteSettingsKeys(ini, kWriteSave, values, {}, {QStringLiteral("LiveSections")});
  ini.ClearSection(QStringLiteral("SessionResults"));
  for (int c = 0; c < sgdSessionResults->ColCount(); ++c) {
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_") + QString::number(c),
                    sgdSessionResults->Cells(c, 0));
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_") + QString::number(c),
                     sgdSessionResults->ColWidths(c));
  }
  WriteSettingsKeys(ini, kWriteSave, values, {}, {QStringLiteral("SessionResults")});
  result(QStringLiteral("Saved Application Configuration Settings: "), false);
  // 12: visible scoreboards numbered from 0
  announce(QStringLiteral(" Saving TimingWindows Settings."));
  ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"),
                   SaveNumberedWindows(Windows.TimingWindows, ini, QStringLiteral("TimingWindow_"), true));
  result(QStringLiteral("Saved TimingWindows Settings: "), false);
  // 13: the extra maps write into the open file too, so the write-back keeps them
  announce(QStringLiteral(" Saving Maps Settings."));
  ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("Maps"),
                   SaveNumberedWindows(PeerWindows(Windows.MapWindows), ini, QStringLiteral("Map_"), true));
  result(QStringLiteral("Saved Maps Settings: "), false);
  // 14
  announce(QStringLiteral(" Saving Graphs Settings."));
  ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("Graphs"),
                   SaveNumberedWindows(PeerWindows(Windows.Graphs), ini, QStringLiteral("Graph_"), false));
  // Every window a library added beside the program's own writes its section too.
  for (ToolWindow* window : Windows.OtherWindows()) window->SaveSettings(ini);
  // 15
  ini.UpdateFile();
  result(QStringLiteral("Saved Settings: "), false);
}

void TfrmMain::LoadSpreadsheetWindows(IniFile& ini) {
  // The file's count is bounded: a damaged value must not make thousands of windows.
  const int64_t count = std::clamp<int64_t>(ini.ReadInteger(QStringLiteral("ExcelInterfaces"), QStringLiteral("Count"),
                                                            static_cast<int32_t>(Windows.Spreadsheets.size())),
                                            0, kMaxSpreadsheetWindows);
  Windows.Spreadsheets.resize(static_cast<size_t>(count), nullptr);
  for (size_t j = 0; j < Windows.Spreadsheets.size(); ++j) {
    if (Windows.Spreadsheets[j] || !Windows.CanCreate(QStringLiteral("Excel"))) continue;
    ToolWindow* window = Windows.CreateNumbered(QStringLiteral("Excel"), static_cast<int32_t>(j));
    if (!window) continue;
    Windows.Spreadsheets[j] = dynamic_cast<SpreadsheetPeer*>(window);
    window->LoadSettings(ini);
  }
}

void TfrmMain::LoadSettings() { LoadSettings(this); }

void TfrmMain::LoadSettings(QObject* sender) {
  const bool fromMain = sender == this;
  // 1: put back on every way out, so later saves and logs never land in the loaded file's folder.
  DataFolderGuard guard;
  // 2, 3
  QString file = ChooseSettingsFile(DataFileBase, start_.ProgramFile);
  if (!fromMain) {
    FileChoice choice;
    choice.title = QStringLiteral("Load Settings");
    choice.filter = QStringLiteral("Configuration|*.ini|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".ini");
    choice.proposedName = file;
    file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
    // 4
    const QFileInfo info(file);
    DataFolder = info.absolutePath() + u'/';
    DataFileBase = info.absolutePath() + u'/' + info.completeBaseName();
    // 5
    InitForm(Item(QStringLiteral("mnuLoadSettings")));
  }
  // 6
  try {
    IniFile ini(file);
    // F1 is made first when it does not exist yet.
    if (!Windows.Form(QStringLiteral("TF1"))) Windows.Make(QStringLiteral("TF1"), &Context());
    for (const char* name : kLoadSettingsOrder) {
      const QString form = QString::fromLatin1(name);
      if (ToolWindow* window = Windows.Form(form)) window->LoadSettings(ini);
      // The lists follow their main window.
      if (form == u"TfrmTimeCard") {
        for (ToolWindow* card : Windows.TimeCards)
          if (card) card->LoadSettings(ini);
      } else if (form == u"TfrmGraph") {
        const std::vector<ToolWindow*> graphs = PeerWindows(Windows.Graphs);
        for (size_t i = 0; i < graphs.size(); ++i)
          if (graphs[i]) LoadNumberedSection(*graphs[i], ini, QStringLiteral("Graph_") + QString::number(i));
      } else if (form == u"TfrmExcelInterface") {
        LoadSpreadsheetWindows(ini);
      }
    }
    for (const auto& [name, map] : Windows.AnalysisMaps)
      if (map.Map) map.Map->HideTexts(true, true, true);
    // Numbered windows read the section of their number.
    for (size_t j = 0; j < Windows.ClockWindows.size(); ++j)
      if (ToolWindow* clock = Windows.ClockWindows[j])
        LoadNumberedSection(*clock, ini, QStringLiteral("Clock_") + QString::number(j));
    for (size_t i = 0; i < Windows.TimingWindows.size(); ++i)
      if (ToolWindow* board = Windows.TimingWindows[i])
        LoadNumberedSection(*board, ini, QStringLiteral("TimingWindow_") + QString::number(i));
    // Then every window a library added beside the program's own.
    for (ToolWindow* window : Windows.OtherWindows()) window->LoadSettings(ini);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
  Changes(session_).SessionChanged(ModelChange::Settings);
  emit notifier_.SettingsApplied();
  // 7: the guard puts the folders back.
}
