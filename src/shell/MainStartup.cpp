// Start-up: the main window's creation, its first show and activation, and the feed connection.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <memory>

#include "feeds/LiveFeed.h"
#include "feeds/MainOptions.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/InputSettings.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "feeds/SessionHost.h"
#include "model/BestLaps.h"
#include "model/ColorPalette.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"
#include "platform/WriteProblems.h"
#include "views/core/ReplayPacer.h"
#include "shell/ShellConstants.h"
#include "shell/StartupSettings.h"
#include "setup/TPranelUpdater.h"
#include "shell/TfrmMain.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "utils/SingleInstance.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

QString ThreadIdText() { return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())); }

}  // namespace

void TfrmMain::registerVersion() {
  // An option bound to an item no menu has would read its start value for ever.
  if (!menus_.UnboundOptions().isEmpty()) {
    StartupProblem = UnboundOptionsProblem(menus_.UnboundOptions());
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + StartupProblem);
    StartupAllowed = false;
    return;
  }
  QStringList upper;
  for (const QString& argument : start_.Arguments) upper << argument.toUpper();
  const bool installing = std::any_of(upper.begin(), upper.end(), [](const QString& a) {
    return a.contains(QStringLiteral("INSTALLING")) || a.contains(QStringLiteral("UPDATING"));
  });
  if (installing && !CheckSingleInstance(QStringLiteral("TfrmMain"))) {
    ui_.ShowMessage(QStringLiteral("Please close any other copies of ") + QLatin1String(kApplicationTitle) +
                    QStringLiteral(" and then restart the software."));
    StartupAllowed = false;
    return;
  }
  // A data folder chosen by the caller (the check runs, the tests) is taken as it stands.
  if (DataFolder.isEmpty()) {
    ProgramLocationHost host;
    host.ShowMessage = [this](const QString& text) { ui_.ShowMessage(text); };
    host.Confirm = [this](const QString& text) { return ui_.Confirm(text); };
    StartupAllowed = RegisterProgramLocation(host);
  } else {
    StartupAllowed = true;
  }
  if (!StartupAllowed) return;
  if (!ChooseWritableDataFolder()) {
    StartupAllowed = false;
    return;
  }
  if (!StartSessionHost()) {
    StartupAllowed = false;
    return;
  }
  try {
    CurrentSettings().DriversIni = std::make_shared<IniFile>(DataFolder + QStringLiteral("Drivers.txt"));
  } catch (const std::exception&) {
    CurrentSettings().DriversIni.reset();
  }

  ProgramVersion = GetFileVersionText(start_.ProgramFile);
  if (ProgramVersion.isEmpty()) ProgramVersion = QApplication::applicationVersion();
  ShareSettingsFiles();
  try {
    IniFile ini(SettingsFile);
    if (!ini.LoadError().isEmpty()) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + ini.LoadError());
      ui_.ShowMessage(ini.LoadError());
    }
    ini.WriteString(QStringLiteral("Application"), QStringLiteral("Version"), ProgramVersion);
    ini.UpdateFile();
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings file: ") + QString::fromUtf8(error.what()));
  }
  LoadFormLayout(SettingsFile);
  ApplySortByQRankPlus();
  ApplyTheme(menus_.Options().DarkTheme);
  SetCaption(QStringLiteral("ThreadID:") + ThreadIdText());
}

void TfrmMain::ApplySortByQRankPlus() {
  // A saved check mark stands only with a lap to sort by, and the item then names it.
  if (options_ && menus_.Options().SortByQRankPlus) options_->setSortByQRankPlus(nullptr);
}

bool TfrmMain::StartSessionHost() {
  SettingsFile = ChooseSettingsFile(DataFileBase, start_.ProgramFile);
  ProgramStart start;
  start.Folder = DataFolder;
  start.SettingsFile = SettingsFile;
  start.ReadFolders = [](const IniFile& ini) { ReadLogAndDatabaseFolders(ini, DataFolder); };
  start.MapFolder = [this](const IniFile& ini) { return templates_->MapFolderOf(ini); };
  // A read-only start makes no session database and moves none: none could be made, and each try
  // would be a box.
  start.DatabaseFile = [this] { return ReadOnlyStart ? QString() : FreshStartupDatabase(); };
  start.DatabaseEnabled = !ReadOnlyStart;
  const ProgramStarted started = host_.StartProgram(start);
  if (started.Refused) {
    // Another copy (the window's or teskaro-headless) holds the folder.
    StartupProblem = started.FolderProblem;
    ui_.ShowMessage(StartupProblem);
    return false;
  }
  // Held until the window goes.
  if (std::shared_ptr<QLockFile> lock = started.FolderLock) connect(this, &QObject::destroyed, [lock] {});
  // A lock file the disk does not take (full) leaves the folder unlocked: the session is still
  // followed, and the message list says the folder is not held. A read-only start writes nothing.
  if (!started.FolderProblem.isEmpty() && !ReadOnlyStart) ReportWriteProblem(started.FolderProblem, false);
  if (!started.SettingsProblem.isEmpty())
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings file: ") + started.SettingsProblem);
  if (!started.DecoderProblem.isEmpty()) AddAnnouncement(lstAnnouncements, started.DecoderProblem);
  drainer_->ShowSessionEvents();
  return true;
}

QString TfrmMain::FreshStartupDatabase() {
  QDir().mkpath(CurrentSettings().DatabaseFolder);
  const StartupDatabase fresh = PrepareStartupDatabase(CurrentSettings().DatabaseFolder, QLatin1String(kProgramName));
  if (!fresh.Announcement.isEmpty()) AddAnnouncement(lstAnnouncements, fresh.Announcement);
  return fresh.FileName;
}

bool TfrmMain::ChooseWritableDataFolder() {
  for (;;) {
    bool diskFull = false;
    const QString problem = DataFolderWriteProblem(DataFolder, &diskFull);
    if (problem.isEmpty()) return true;
    if (diskFull) {
      // Room may free: the feed is followed in memory meanwhile and the files are made once the disk
      // takes them (the raw log, the folder lock, the session database), as teskaro-headless does.
      ReportWriteProblem(QStringLiteral("The disk of the data folder ") + DataFolder + QStringLiteral(" is full (") +
                             problem +
                             QStringLiteral("): the feed is followed in memory, and the raw log and the session "
                                            "database are written as soon as the disk has room"),
                         false);
      return true;
    }
    const QString crlf = QStringLiteral("\r\n");
    const QString question =
        QLatin1String(kApplicationTitle) + QStringLiteral(" cannot write in its data folder ") + DataFolder +
        QStringLiteral(": ") + problem + u'.' + crlf +
        QStringLiteral("Settings, session databases, raw logs and the error log cannot be saved there.") + crlf + crlf +
        QStringLiteral("Yes: choose another data folder.") + crlf +
        QStringLiteral("No: start read-only (the feed is followed, nothing is saved).") + crlf +
        QStringLiteral("Cancel: end the program.");
    const WindowAnswer answer = ui_.AskYesNoCancel(question, WindowAnswer::Cancel);
    if (answer == WindowAnswer::No) {
      ReadOnlyStart = true;
      StartupProblem =
          QStringLiteral("Read-only start: nothing is saved in ") + DataFolder + QStringLiteral(" (") + problem + u')';
      return true;
    }
    if (answer != WindowAnswer::Yes) {
      StartupProblem = QStringLiteral("cannot write in the data folder ") + DataFolder + QStringLiteral(": ") + problem;
      return false;
    }
    const QString folder = ui_.ChooseFolder(QStringLiteral("Choose a data folder"), DataFolder);
    if (!folder.isEmpty()) UseChosenDataFolder(folder, QFileInfo(DataFileBase).fileName());
  }
}

void TfrmMain::ShareSettingsFiles() {
  QStringList names{SettingsFile, SaveSettingsFile()};
  names.removeAll(QString());
  names.removeDuplicates();
  QStringList held;
  for (const auto& shared : sharedSettings_) held << shared->FileName();
  if (held == names) return;
  std::vector<std::unique_ptr<SharedIniFile>> next;
  for (const QString& name : names) next.push_back(std::make_unique<SharedIniFile>(name));
  sharedSettings_ = std::move(next);
}

void TfrmMain::SecondStart(const QStringList& arguments) {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  const bool installing = std::any_of(arguments.begin(), arguments.end(), [](const QString& a) {
    return a.toUpper().contains(QStringLiteral("INSTALLING")) || a.toUpper().contains(QStringLiteral("UPDATING"));
  });
  if (installing && Windows.Find<TPranelUpdater>()) {
    QWidget* updater = Windows.Find<TPranelUpdater>();
    updater->show();
    updater->raise();
  }
}

void TfrmMain::InitForm(QObject* sender) {
  const bool fromLoadSettings = sender && sender == Item(QStringLiteral("mnuLoadSettings"));
  if (session_.LiveSessionInfo.TimeScale == 0) session_.LiveSessionInfo.TimeScale = 1;
  // Presets a saved layout may re-check
  struct Preset {
    const char* name;
    bool visible, enabled, checked;
  };
  static const Preset presets[] = {{"mnuOpenAllPopups", false, true, false},
                                   {"mnuDisplayRenderTimes", false, true, false},
                                   {"mnuUseThread", false, false, false},
                                   {"mnuRISBridge", false, false, false},
                                   {"mnuSortByQRankPlus", false, true, false},
                                   {"mnuMonitorSteering", false, false, false},
                                   {"mnuLogTelemetry", false, false, false},
                                   {"mnuCombineQ", false, false, false},
                                   {"mnuCalculateQRollingLapAverage", false, false, false},
                                   {"mnuUpdateElapsedTime", true, true, true},
                                   {"mnuRaceOval", false, false, false},
                                   {"mnuPracticeOval", false, false, false},
                                   {"mnuQualifyingOval", false, false, false},
                                   {"mnuUseSystemClock", true, true, false},
                                   {"mnuZIDV2", true, true, false},
                                   {"mnuMergePitLane", true, true, true},
                                   {"mnuTrackStatus", false, false, false},
                                   {"mnuAccLoop", false, false, false},
                                   {"mnuRestartAnalysis", false, false, false},
                                   {"mnuTelemetry", false, true, false}};
  for (const Preset& preset : presets)
    if (QAction* item = Item(QString::fromLatin1(preset.name))) {
      item->setVisible(preset.visible);
      item->setEnabled(preset.enabled);
      if (item->isCheckable() && std::string_view(preset.name) != "mnuUseSystemClock" &&
          std::string_view(preset.name) != "mnuZIDV2")
        item->setChecked(preset.checked);
    }
  if (QAction* ris = Item(QStringLiteral("mnuRISBridge"))) ris->setShortcut({});
  for (const char* name : {"mnuvsCarBestLap", "mnuVsCarBestSplits"})
    if (QAction* item = Item(QString::fromLatin1(name))) item->setEnabled(true);
  SetCaption(QLatin1String(kApplicationTitle) + u' ' + ProgramVersion);
  SettingsFile = ChooseSettingsFile(DataFileBase, start_.ProgramFile);
  ShareSettingsFiles();
  LoadFormLayout(SettingsFile);
  // A saved layout never turns the worker mode back on: it would decode beside the drawing code.
  menus_.Options().Set(&DisplayOptions::UseThread, false);
  EnableTrackMap();
  try {
    IniFile ini(SettingsFile);
    // The start read the lap and the laps to average with the rest of the file (the session host's
    // start, as teskaro-headless reads them); Load Settings reads them again here and below.
    if (fromLoadSettings) ReadQRankLap(ini, menus_.Options());
    ApplySortByQRankPlus();
    bool anyTemplate = false;
    for (const auto kind : kTemplateKinds) anyTemplate = anyTemplate || Display().*kind;
    if (!anyTemplate) LoadTemplate(nullptr);
    BuildProgramPalette(menus_.Options().DarkTheme);
    menus_.Options().Set(&DisplayOptions::LoadTemplate, false);
    menus_.Options().Set(&DisplayOptions::DisableDocking, true);
    menus_.Options().Set(&DisplayOptions::DisableDB, false);
    CurrentSettings().PlaybackFolder =
        SettingsPath(ini.ReadString(QStringLiteral("Playback"), QStringLiteral("Path")), DataFolder);
    if (CurrentSettings().PlaybackFolder.isEmpty() || !QDir(CurrentSettings().PlaybackFolder).exists())
      CurrentSettings().PlaybackFolder = DataFolder;
    replay_->PlaybackSpeed = ReadPlaybackSpeed(ini);
    if (QAction* speed = Item(QStringLiteral("mnuPlaybackSpeed")))
      speed->setText(PlaybackSpeedCaption(replay_->PlaybackSpeed));
    ClientAddr =
        ini.ReadString(QStringLiteral("ClientSocket"), QStringLiteral("Addr"), QLatin1String(kDefaultFeedServer));
    ClientPort =
        ini.ReadString(QStringLiteral("ClientSocket"), QStringLiteral("Port"), QLatin1String(kDefaultClientPort));
    ReadLogAndDatabaseFolders(ini, DataFolder);
    // Failure paths of the drain, the display and the session ends leave their lines here.
    CurrentSettings().DebugLogFile.Close();
    CurrentSettings().DebugLogFile.Open(CurrentSettings().LogPath + QLatin1String(kProgramName) +
                                        QStringLiteral("_Debug_") +
                                        Now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    CurrentSettings().DatabaseLoadFolder =
        SettingsPath(ini.ReadString(QStringLiteral("Database"), QStringLiteral("LoadPath")), DataFolder);
    if (CurrentSettings().DatabaseLoadFolder.isEmpty() || !QDir(CurrentSettings().DatabaseLoadFolder).exists())
      CurrentSettings().DatabaseLoadFolder = DataFolder;
    host_.RecordOptions();
    {
      MainSettingsValues values = CollectSettingsValues();
      ReadSettingsKeys(ini, kReadInit, values);
      ApplySettingsValues(values, kReadInit);
    }
    sgdSessionStatus->SetColCount(kSessionStatusColumns);
    sgdSessionStatus->SetFont(sgdSessionResults->Font());
    const QStringList titles = {
        QStringLiteral("Time"),   menus_.Options().SessionTime ? QStringLiteral("Session") : QStringLiteral("Elapsed"),
        QStringLiteral("To Go"),  QStringLiteral("Green"),
        QStringLiteral("Yellow"), QStringLiteral("Red")};
    for (int c = 0; c < kSessionStatusColumns; ++c) sgdSessionStatus->SetCells(c, 0, titles[c]);
    SizeSessionStatus();
    if (Grids.RefreshResultsGrid) Grids.RefreshResultsGrid();
    if (Grids.SetupLiveSectionColumns) Grids.SetupLiveSectionColumns(true);
    QFont font = lstAnnouncements->font();
    font.setFamily(ini.ReadString(QStringLiteral("Announcements"), QStringLiteral("FontName"), font.family()));
    const int size = ini.ReadInteger(QStringLiteral("Announcements"), QStringLiteral("FontSize"), font.pointSize());
    font.setPointSize(SettingsPointSize(size, font.pointSize()));
    lstAnnouncements->setFont(font);
    if (const int height = ini.ReadInteger(QStringLiteral("Announcements"), QStringLiteral("WindowHeight"), 0);
        height > 0)
      lstAnnouncements->setMinimumHeight(height);
    if (Grids.SizeLiveSectionColumns) Grids.SizeLiveSectionColumns();
    {
      const ModelSettings start;
      CurrentSettings().LiveSectionDigits = start.LiveSectionDigits;
      CurrentSettings().ReportDigits = start.ReportDigits;
      CurrentSettings().PitStopDigits = start.PitStopDigits;
    }
    if (Grids.LoadLiveSectionsLayout) Grids.LoadLiveSectionsLayout();
    if (Grids.SizeResultColumns) Grids.SizeResultColumns();
    // Saved result columns; a title "LastTime" is now "LapTime"
    if (!ini.ValueExists(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_0"))) {
      if (Grids.RefreshResultsGrid) Grids.RefreshResultsGrid();
    } else {
      for (int n = 0; n < kMaxSavedGridColumns && ini.ValueExists(QStringLiteral("SessionResults"),
                                                                  QStringLiteral("ColumnWidth_") + QString::number(n));
           ++n) {
        const QString current = n < sgdSessionResults->ColCount() ? sgdSessionResults->Cells(n, 0) : QString();
        QString title = ini.ReadString(QStringLiteral("SessionResults"),
                                       QStringLiteral("ColumnTitle_") + QString::number(n), current);
        if (title.isEmpty()) continue;
        if (title == u"LastTime") title = QStringLiteral("LapTime");
        if (sgdSessionResults->ColCount() < n + 1) sgdSessionResults->SetColCount(n + 1);
        sgdSessionResults->SetColWidths(
            n, std::clamp(ini.ReadInteger(QStringLiteral("SessionResults"),
                                          QStringLiteral("ColumnWidth_") + QString::number(n), 64),
                          0, kMaxSavedColumnWidth));
        sgdSessionResults->SetCells(n, 0, title);
      }
    }
    ReadModelSettingsFile(session_, ini);
    RelayAddress =
        ini.ReadString(QStringLiteral("RelayServer"), QStringLiteral("Address"), QLatin1String(kDefaultRelayAddress));
    RelayPort = ini.ReadString(QStringLiteral("RelayServer"), QStringLiteral("Port"), QLatin1String(kDefaultRelayPort));
    if (QAction* relay = Item(QStringLiteral("mnuRelayServer")))
      relay->setText(QStringLiteral("Relay Server (") + RelayPort + u')');
    Connection = LoadInputSettings(SettingsFile);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings file: ") + QString::fromUtf8(error.what()));
  }
  // The program's start made its start-up database and track lines (the host's start); Load Settings
  // starts them afresh.
  if (fromLoadSettings) drainer_->StartDatabase(FreshStartupDatabase());
  CurrentSettings().HoldTime = ModelSettings{}.HoldTime;
  if (Windows.Find<TrackMapPeer>()) Windows.Find<TrackMapPeer>()->RecomputeSize();
  if (fromLoadSettings) SetStartupTrackLines(session_);
  if (QAction* usac = Item(QStringLiteral("mnuUSACWebSocket"))) {
    usac->setVisible(false);
    usac->setEnabled(false);
  }
  Offline = StartsOffline(start_.Arguments);
  // The input thread comes with the connection (ConnectToTimingScoring)
  toggleMenuItem(nullptr);
  menus_.Options().Set(&DisplayOptions::ConnectToTimingScoring, !Offline);
  BuildProgramPalette(menus_.Options().DarkTheme);
  replay_->ReplayStop = {};
}

void TfrmMain::FormShow() {
  InitForm(nullptr);
  if (ReadOnlyStart) AddAnnouncement(lstAnnouncements, StartupProblem);
  LoadSettings();
  pgMaster->setCurrentIndex(0);
  toggleMenuItem(nullptr);
  tmrProcessInput.start();
  if (Windows.Find<TrackMapPeer>() && !Windows.Find<TrackMapPeer>()->HasTrackPoints()) {
    if (!CurrentSettings().MapFileName.isEmpty() && QFileInfo::exists(CurrentSettings().MapFileName)) {
      Windows.Find<TrackMapPeer>()->LoadTrackPoints();
    } else {
      QString file = QStringLiteral("map.csv");
      try {
        IniFile ini(SettingsFile);
        file = ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("filename"), file);
      } catch (const std::exception&) {
        // The usual map name is tried instead.
        LogCaughtFault(QStringLiteral("reading the track map's file name"));
      }
      // A new data folder has no map yet: nothing to load and nothing to ask before the window shows.
      const bool present =
          QFileInfo::exists(file) || QFileInfo::exists(templates_->MapFolder + QFileInfo(file).fileName());
      if (present && !Windows.Find<TrackMapPeer>()->LoadTrackFile(file)) {
        if (Windows.Find<TrackMapPeer>()->LoadTrackFile(file))
          lstAnnouncements->addItem(QStringLiteral("Loaded Trackmap on 2nd attempt."));
        else
          ui_.ShowMessage(QStringLiteral("Error loading trackmap. Please try to reload the trackmap."));
      }
    }
  }
  if (const HelpAndUpdates::UpdateNotice update = help_.CheckForUpdate(); !update.Announcement.isEmpty()) {
    lstAnnouncements->addItem(update.Announcement);
    setWindowTitle(windowTitle() + update.TitleTail);
  }
  // The first checked template in this order
  for (const auto kind : kTemplateKinds)
    if (Display().*kind) {
      LoadTemplate(Item(QString::fromLatin1(DisplayOptionItemName(kind))));
      break;
    }
  if (menus_.Options().ConnectToTimingScoring && !Feed()) feedLink_->ConnectToTimingScoring(nullptr);
  // The ZID client checks its connection from the first show on.
  if (ZidPeer* zid = Windows.Find<ZidPeer>()) zid->StartHealthTimer();
  tmrDisplay.start();
  // A window the window manager never activates (none running, or the focus kept elsewhere) still
  // notes its raw log, tells failed writes and makes a refused database again: they are this timer's.
  if (!tmrStatus.isActive()) tmrStatus.start();
  // Once the window is up: the question comes over it.
  QTimer::singleShot(0, this, [this] { sessionFiles_->OfferLastSession(); });
}

void TfrmMain::FormActivate() {
  // A connection that is still being made is not started again.
  if (menus_.Options().ConnectToTimingScoring && !Feed()) feedLink_->ConnectToTimingScoring(nullptr);
  if (!tmrStatus.isActive()) tmrStatus.start();
}

void TfrmMain::LoadFormLayout(const QString& settingsFile) {
  try {
    IniFile ini(settingsFile);
    const QString section = QStringLiteral("frmMain");
    for (QAction* item : menus_.CheckItems()) {
      // A file of an earlier version holds some items under their former names; the next save
      // writes them under their own.
      const QString key = MenuStateKey(ini, section, item->objectName());
      if (ini.ValueExists(section, key)) item->setChecked(ini.ReadBool(section, key, item->isChecked()));
    }
  } catch (const std::exception&) {
    // The items not read keep their defaults.
    LogCaughtFault(QStringLiteral("reading the main window's options from ") + settingsFile);
  }
}

void TfrmMain::SaveFormLayout(const QString& settingsFile) {
  IniFile ini(settingsFile);
  for (QAction* item : menus_.CheckItems())
    ini.WriteBool(QStringLiteral("frmMain"), item->objectName(), item->isChecked());
  ini.UpdateFile();
}

void TfrmMain::EnableTrackMap() {
  // The main map is made with the other windows; it draws into its own window when that one is
  // shown, else into the map image here.
  auto* map = dynamic_cast<ToolWindow*>(Windows.Find<TrackMapPeer>());
  if (Windows.Find<TrackMapPeer>())
    Windows.Find<TrackMapPeer>()->DrawInto(map && map->isWindow() && map->isVisible() ? nullptr : imgTrackmap);
  if (auto* menu = dynamic_cast<DockMenuPeer*>(Windows.Find<TrackMapPeer>())) menu->ShowHideBordersItem(false);
  if (Windows.Find<TrackMapPeer>()) Windows.Find<TrackMapPeer>()->Relayout();
}
