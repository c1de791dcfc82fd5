// Start-up: the main window's creation, its first show and activation, and the feed connection.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QThread>
#include <algorithm>

#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/InputSettings.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/BestLaps.h"
#include "model/ColorPalette.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SessionReset.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"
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

const char* const kTemplateItems[] = {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval",
                                      "mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad"};

QString ThreadIdText() { return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())); }

}  // namespace

void TfrmMain::registerVersion() {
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
  CurrentSettings().LogPath = DataFolder + QStringLiteral("Logfiles/");
  CurrentSettings().DatabaseFolder = DataFolder + QStringLiteral("Databases/");
  try {
    CurrentSettings().DriversIni = std::make_shared<IniFile>(DataFolder + QStringLiteral("Drivers.txt"));
  } catch (const std::exception&) {
    CurrentSettings().DriversIni.reset();
  }

  ProgramVersion = GetFileVersionText(start_.ProgramFile);
  if (ProgramVersion.isEmpty()) ProgramVersion = QApplication::applicationVersion();
  SettingsFile = ChooseSettingsFile(DataFileBase, start_.ProgramFile);
  ShareSettingsFiles();
  try {
    IniFile ini(SettingsFile);
    if (!ini.LoadError().isEmpty()) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + ini.LoadError());
      ui_.ShowMessage(ini.LoadError());
    }
    ini.WriteString(QStringLiteral("Application"), QStringLiteral("Version"), ProgramVersion);
    ini.UpdateFile();
    QRankLap = ini.ReadInteger(QStringLiteral("QRank"), QStringLiteral("Lap"), -1);
    CurrentSettings().LapsToAverage =
        ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("LapsToAverage"), 3);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings file: ") + QString::fromUtf8(error.what()));
  }
  LoadFormLayout(SettingsFile);
  ApplyTheme(menus_.Checked(QStringLiteral("mnuDarkTheme")));
  ResetSessionInfo(session_);
  SetCaption(QStringLiteral("ThreadID:") + ThreadIdText());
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
  if (installing && Windows.Updater) {
    QWidget* updater = Windows.Updater;
    updater->show();
    updater->raise();
  }
}

void TfrmMain::InitForm(QObject* sender) {
  const bool fromLoadSettings = sender && sender == Item(QStringLiteral("mnuLoadSettings"));
  // 1
  if (session_.LiveSessionInfo.TimeScale == 0) session_.LiveSessionInfo.TimeScale = 1;
  // 2: presets a saved layout may re-check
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
  // 3
  QRankLap = -1;
  // 4
  if (!fromLoadSettings) decoder_->CreateFilters(SettingsFile);
  decoder_->ResetFlagsOnFirstFlag = menus_.Checked(QStringLiteral("mnuResetFlagTimes"));
  SetProgramDecoder(decoder_.get());
  // 5
  SetCaption(QLatin1String(kApplicationTitle) + u' ' + ProgramVersion);
  // 6
  SettingsFile = ChooseSettingsFile(DataFileBase, start_.ProgramFile);
  ShareSettingsFiles();
  LoadFormLayout(SettingsFile);
  // A saved layout never turns the worker mode back on: it would decode beside the drawing code.
  menus_.SetChecked(QStringLiteral("mnuUseThread"), false);
  EnableTrackMap();
  try {
    IniFile ini(SettingsFile);
    QRankLap = ini.ReadInteger(QStringLiteral("QRank"), QStringLiteral("Lap"), -1);
    CurrentSettings().LapsToAverage =
        ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("LapsToAverage"), 3);
    // 7
    bool anyTemplate = false;
    for (const char* name : kTemplateItems) anyTemplate = anyTemplate || menus_.Checked(QString::fromLatin1(name));
    if (!anyTemplate) LoadTemplate(nullptr);
    // 8
    BuildProgramPalette(menus_.Checked(QStringLiteral("mnuDarkTheme")));
    menus_.SetChecked(QStringLiteral("mnuLoadTemplate"), false);
    menus_.SetChecked(QStringLiteral("mnuDisableDocking"), true);
    menus_.SetChecked(QStringLiteral("mnuDisableDB"), false);
    // 9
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
    CurrentSettings().LogPath = SettingsFolder(ini.ReadString(QStringLiteral("Log"), QStringLiteral("Path")),
                                               DataFolder + QStringLiteral("Logfiles/"), DataFolder);
    // Failure paths of the drain, the display and the session ends leave their lines here.
    CurrentSettings().DebugLogFile.Close();
    CurrentSettings().DebugLogFile.Open(CurrentSettings().LogPath + QLatin1String(kProgramName) +
                                        QStringLiteral("_Debug_") +
                                        Now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    CurrentSettings().DatabaseFolder =
        SettingsFolder(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Path")),
                       DataFolder + QStringLiteral("Databases/"), DataFolder);
    CurrentSettings().DatabaseLoadFolder =
        SettingsPath(ini.ReadString(QStringLiteral("Database"), QStringLiteral("LoadPath")), DataFolder);
    if (CurrentSettings().DatabaseLoadFolder.isEmpty() || !QDir(CurrentSettings().DatabaseLoadFolder).exists())
      CurrentSettings().DatabaseLoadFolder = DataFolder;
    const QString team = NormalizeTeamCars(ini.ReadString(QStringLiteral("Team"), QStringLiteral("Cars")));
    if (QAction* teamItem = Item(QStringLiteral("mnuSetTeamCar")))
      teamItem->setText(QStringLiteral("Set Team Car [") + team + u']');
    CurrentSettings().UseSectionTime =
        ini.ReadBool(QStringLiteral("Application"), QStringLiteral("UseSectionTime"), CurrentSettings().UseSectionTime);
    CurrentSettings().TowFilter = menus_.Checked(QStringLiteral("mnuTowFilter"));
    CurrentSettings().HideInactive = menus_.Checked(QStringLiteral("mnuHideInactive"));
    session_.LiveSessionInfo.Metric = menus_.Checked(QStringLiteral("mnuMetric"));
    {
      MainSettingsValues values = CollectSettingsValues();
      ReadSettingsKeys(ini, kReadInit, values);
      ApplySettingsValues(values, kReadInit);
    }
    // 10
    sgdSessionStatus->SetColCount(kSessionStatusColumns);
    sgdSessionStatus->SetFont(sgdSessionResults->Font());
    const QStringList titles = {
        QStringLiteral("Time"),
        menus_.Checked(QStringLiteral("mnuSessionTime")) ? QStringLiteral("Session") : QStringLiteral("Elapsed"),
        QStringLiteral("To Go"),
        QStringLiteral("Green"),
        QStringLiteral("Yellow"),
        QStringLiteral("Red")};
    for (int c = 0; c < kSessionStatusColumns; ++c) sgdSessionStatus->SetCells(c, 0, titles[c]);
    SizeSessionStatus();
    // 11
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
    CurrentSettings().LiveSectionDigits = 4;
    CurrentSettings().ReportDigits = 4;
    CurrentSettings().PitStopDigits = 4;
    if (Grids.LoadLiveSectionsLayout) Grids.LoadLiveSectionsLayout();
    if (Grids.SizeResultColumns) Grids.SizeResultColumns();
    // 12: saved result columns; a title "LastTime" is now "LapTime"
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
    // 13
    ReadLapTimeLimits(ini);
    CurrentSettings().ResultsDigits = ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("Digits"), 4);
    // 14
    RelayAddress =
        ini.ReadString(QStringLiteral("RelayServer"), QStringLiteral("Address"), QLatin1String(kDefaultRelayAddress));
    RelayPort = ini.ReadString(QStringLiteral("RelayServer"), QStringLiteral("Port"), QLatin1String(kDefaultRelayPort));
    if (QAction* relay = Item(QStringLiteral("mnuRelayServer")))
      relay->setText(QStringLiteral("Relay Server (") + RelayPort + u')');
    Connection = LoadInputSettings(SettingsFile);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Settings file: ") + QString::fromUtf8(error.what()));
  }
  // 15: a fresh start-up database
  QDir().mkpath(CurrentSettings().DatabaseFolder);
  const StartupDatabase fresh = PrepareStartupDatabase(CurrentSettings().DatabaseFolder, QLatin1String(kProgramName));
  drainer_->StartupDatabaseFile = fresh.FileName;
  if (!fresh.Announcement.isEmpty()) AddAnnouncement(lstAnnouncements, fresh.Announcement);
  drainer_->ResetStartupDatabase();
  // 16, 17
  CurrentSettings().HoldTime = kDefaultHoldTime;
  if (Windows.TrackMap) Windows.TrackMap->RecomputeSize();
  SetStartupTrackLines(session_);
  if (QAction* usac = Item(QStringLiteral("mnuUSACWebSocket"))) {
    usac->setVisible(false);
    usac->setEnabled(false);
  }
  session_.LiveSessionInfo.TimeOfDayText = QStringLiteral("0:00:00");
  menus_.SetChecked(QStringLiteral("mnuShowMinutes"), true);
  session_.HeatMap = BuildHeatMap();
  // 18
  Offline = StartsOffline(start_.Arguments);
  // 19: the input thread comes with the connection (ConnectToTimingScoring)
  // 20
  toggleMenuItem(nullptr);
  // 21
  menus_.SetChecked(QStringLiteral("mnuConnecttoTimingScoring"), !Offline);
  // 22
  BuildProgramPalette(menus_.Checked(QStringLiteral("mnuDarkTheme")));
  // 23
  replay_->ReplayStop = {};
}

void TfrmMain::FormShow() {
  InitForm(nullptr);
  LoadSettings();
  pgMaster->setCurrentIndex(0);
  toggleMenuItem(nullptr);
  tmrProcessInput.setInterval(kProcessInputIntervalMs);
  tmrProcessInput.start();
  if (Windows.TrackMap && !Windows.TrackMap->HasTrackPoints()) {
    if (!CurrentSettings().MapFileName.isEmpty() && QFileInfo::exists(CurrentSettings().MapFileName)) {
      Windows.TrackMap->LoadTrackPoints();
    } else {
      QString file = QStringLiteral("map.csv");
      try {
        IniFile ini(SettingsFile);
        file = ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("filename"), file);
      } catch (const std::exception&) {}
      // A new data folder has no map yet: nothing to load and nothing to ask before the window shows.
      const bool present = QFileInfo::exists(file) || QFileInfo::exists(MapFolder + QFileInfo(file).fileName());
      if (present && !Windows.TrackMap->LoadTrackFile(file)) {
        if (Windows.TrackMap->LoadTrackFile(file))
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
  // 6: the first checked template in this order
  for (const char* name :
       {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval", "mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad"})
    if (menus_.Checked(QString::fromLatin1(name))) {
      LoadTemplate(Item(QString::fromLatin1(name)));
      break;
    }
  if (menus_.Checked(QStringLiteral("mnuConnecttoTimingScoring")) && !feed_) ConnectToTimingScoring(nullptr);
  if (Windows.Zid) {
    Windows.Zid->OnMessage = [this](const QString& message, double stamp) { ShowAnnouncement(message, stamp); };
    Windows.Zid->OnNewLap = [this] { RefreshLapCharts(); };
    Windows.Zid->OnNewCrossing = [this](int32_t line) { AnnounceCrossing(-1, line); };
    Windows.Zid->StartHealthTimer();
  }
  tmrDisplay.start();
  // Once the window is up: the question comes over it.
  QTimer::singleShot(0, this, [this] { OfferLastSession(); });
}

void TfrmMain::FormActivate() {
  // A connection that is still being made is not started again.
  if (menus_.Checked(QStringLiteral("mnuConnecttoTimingScoring")) && !feed_) ConnectToTimingScoring(nullptr);
  if (!tmrStatus.isActive()) tmrStatus.start();
}

void TfrmMain::ConnectToTimingScoring(QObject* sender) {
  const bool fromMenu = sender != nullptr && sender == Item(QStringLiteral("mnuConnecttoTimingScoring"));
  if (menus_.Checked(QStringLiteral("mnuConnecttoTimingScoring"))) {
    if (feed_) return;
    // Live input is stamped with the computer's clock again, whatever a replay left.
    StopFollowingLogClock(drain_);
    InputSettings settings = Connection;
    QString addr = start_.FeedAddr.isEmpty() ? settings.PrimaryAddr : start_.FeedAddr;
    QString port = start_.FeedPort.isEmpty() ? settings.PrimaryPort : start_.FeedPort;
    if (fromMenu || addr.isEmpty() || port.isEmpty()) {
      ui_.InputBox(QStringLiteral("Timing and Scoring Server"),
                   QStringLiteral("Please enter the Timing and Scoring IP Address."), addr);
      ui_.InputBox(QStringLiteral("Timing and Scoring Server"),
                   QStringLiteral("Please enter the Timing and Scoring Port Number"), port);
    }
    ApplyNewServer(settings, addr.trimmed(), port.trimmed());
    Connection = settings;
    if (start_.FeedAddr.isEmpty()) SaveConnectionSettings(SettingsFile, settings);
    toggleRelayServer();
    LiveFeed::Options options;
    options.Input = settings;
    options.Thread.LogPath = CurrentSettings().LogPath;
    options.Thread.FallbackLogPath = DataFolder + QStringLiteral("logfiles/");
    options.Thread.DebugLogPath = CurrentSettings().DebugLogFile.FileName();
    options.Thread.Title = QLatin1String(kLogFileTitle);
    options.Thread.VersionText = ProgramVersion;
    options.RelayPort = -1;       // the relay server is the window's
    options.DrainIntervalMs = 0;  // drained by tmrProcessInput
    feed_ = std::make_unique<LiveFeed>(*decoder_, drain_, options);
    connect(feed_.get(), &LiveFeed::Announcement, this,
            [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); });
    feedServerClosed_ = false;
    // Before FeedEnded, whose receivers may end the run at once: all the server sent is decoded.
    // A reconnection sends again.
    connect(feed_.get(), &LiveFeed::FeedClosed, this, [this] {
      feedServerClosed_ = true;
      if (feed_) feed_->DrainAll();
    });
    connect(&feed_->Input(), &TInputThread::OnlineChanged, this, [this](bool online) {
      if (online) feedServerClosed_ = false;
    });
    connect(feed_.get(), &LiveFeed::FeedClosed, this, &TfrmMain::FeedEnded);
    connect(&feed_->Input(), &TInputThread::LinesReceived, this, [this](const QByteArray& lines) {
      if (relay_ && relay_->IsListening()) relay_->Broadcast(lines);
    });
    QString error;
    if (!feed_->Start(&error)) AddAnnouncement(lstAnnouncements, error);
  } else {
    if (feed_) {
      // The thread is stopped and joined before its buffer is emptied.
      feed_->Stop();
      feed_.reset();
    }
    ClearRawFeed();
  }
}

void TfrmMain::toggleRelayServer(bool fromUser) {
  const QString item = QStringLiteral("mnuRelayServer");
  const auto caption = [this, &item](const QString& text) {
    if (QAction* relay = Item(item)) relay->setText(text);
  };
  const auto closeRelay = [this] {
    if (!relay_) return true;
    const bool closed = relay_->Close();
    if (closed) relay_.reset();
    return closed;
  };
  if (!menus_.Checked(item)) {
    caption(QStringLiteral("Relay Server"));
    closeRelay();
    return;
  }
  if (fromUser) {
    if (relay_ && relay_->IsListening() && !closeRelay()) {
      menus_.SetChecked(item, false);
      ui_.ShowMessage(QStringLiteral("Could not close RelayServer port."));
      return;
    }
    caption(QStringLiteral("Relay Server"));
    // A busy port or a second station on this machine: the user picks them here.
    ui_.InputBox(QStringLiteral("Relay Server IP Address"),
                 QStringLiteral("Set Relay Server Listen Address (0.0.0.0 for all IP's)"), RelayAddress);
    ui_.InputBox(QStringLiteral("Relay Server Port"), QStringLiteral("Set Relay Server Listen Port"), RelayPort);
    RelayAddress = RelayAddress.trimmed();
    RelayPort = RelayPort.trimmed();
    caption(QStringLiteral("Relay Server (") + RelayPort + u')');
  }
  if (relay_ && relay_->IsListening()) return;
  if (RelayWouldFeedItself(Connection.PrimaryAddr, Connection.PrimaryPort, RelayPort)) {
    ui_.ShowMessage(RelayConflictMessage(RelayPort, Connection.PrimaryAddr, Connection.PrimaryPort));
    menus_.SetChecked(item, false);
    caption(QStringLiteral("Relay Server"));
    closeRelay();
    return;
  }
  relay_ = std::make_unique<RelayServer>();
  relay_->ServeLiveSessionSnapshot();
  relay_->SetMaxClients(LoadRelaySettings(SettingsFile).MaxClients);
  connect(relay_.get(), &RelayServer::Announcement, this,
          [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); });
  // The item tells how many stations follow this one.
  connect(relay_.get(), &RelayServer::ClientCountChanged, this, [this](int32_t count) {
    QAction* relay = Item(QStringLiteral("mnuRelayServer"));
    if (relay && relay->isChecked())
      relay->setText(QStringLiteral("Relay Server (") + RelayPort + QStringLiteral(") - ") + QString::number(count));
  });
  bool ok = false;
  const int port = RelayPort.toInt(&ok);
  if (!ok || port <= 0 || port > 65535 || !relay_->Listen(RelayAddress, static_cast<quint16>(port))) {
    AddAnnouncement(lstAnnouncements, QStringLiteral("Cannot open the relay server on port ") + RelayPort);
    relay_.reset();
    menus_.SetChecked(item, false);
    caption(QStringLiteral("Relay Server"));
  }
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
  } catch (const std::exception&) {}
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
  auto* map = dynamic_cast<ToolWindow*>(Windows.TrackMap);
  if (Windows.TrackMap) Windows.TrackMap->DrawInto(map && map->isWindow() && map->isVisible() ? nullptr : imgTrackmap);
  if (auto* menu = dynamic_cast<DockMenuPeer*>(Windows.TrackMap)) menu->ShowHideBordersItem(false);
  if (Windows.TrackMap) Windows.TrackMap->Relayout();
}
