#pragma once

// The main window: owns the display and status passes, the session events, the announcements and
// the shutdown. Its routines are spread over one file per concern: MainWindow.cpp (controls and
// menus), MainStartup.cpp, MainSessions.cpp, MainDisplay.cpp, MainAnnouncements.cpp,
// MainShutdown.cpp, MainSettings.cpp (its own values in the settings file). The replay
// (ReplayRunner), the drain's steps (FeedDrainer), the PopUps windows (PopupWindows), the team car
// (TeamCarPicker) and the Classes submenus (ClassFilterMenus) are classes of their own that it
// holds; so are the feed connection (FeedLink), a finished session's files (SessionClose), the dock
// sites (DockSites), the settings file (MainSettingsStore), the display templates (TemplateLoader),
// the Options menu (OptionsController) and the commands of the menus and popups (GridOutput,
// SettingPrompts, SessionCommands, FileExchangeCommands, SessionFileCommands).

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/SessionHost.h"
#include "feeds/InputSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "shell/HelpAndUpdates.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/MainSettingsStore.h"
#include "shell/OptionsController.h"
#include "shell/ClassFilterMenus.h"
#include "shell/DockSites.h"
#include "shell/FeedLink.h"
#include "shell/FeedDrainer.h"
#include "shell/FileExchangeCommands.h"
#include "shell/GridOutput.h"
#include "shell/PopupWindows.h"
#include "shell/ReplayRunner.h"
#include "shell/SessionClose.h"
#include "shell/SessionCommands.h"
#include "shell/SessionFileCommands.h"
#include "shell/SettingPrompts.h"
#include "shell/SettingsKeys.h"
#include "shell/TemplateLoader.h"
#include "shell/ShellUi.h"
#include "shell/TeamCarPicker.h"
#include "widgets/MainServices.h"

class QAction;
class IniFile;
class SharedIniFile;
class QFile;
class QLabel;
class QListWidget;
class QSplitter;
class QTabWidget;
class StringGrid;
class GetSessionClient;
class LiveFeed;
class RelayServer;
class TRMON;
class TfrmReplayRemote;
class SessionUi;

class TfrmMain;
// Makes every registered window with the main window's context (widgets/WindowRegistry.h); at
// start, those made on first use are left to it.
QStringList CreateWindows(TfrmMain& main, bool atStart = false);

// How the program was started.
struct MainStart {
  QStringList Arguments;  // the command line, the program path first
  QString ProgramFile;    // the program file (its ".ini" is the second settings file)
  QString FeedAddr;       // a server given on the command line: connect without asking
  QString FeedPort;
};

// The main window serves its windows the feed, replay, settings and layout services
// (widgets/MainServices.h) through their WindowContext.
class TfrmMain : public QMainWindow,
                 public FeedService,
                 public ReplayService,
                 public SettingsService,
                 public LayoutService {
  Q_OBJECT
  // What the settings dialog's colour labels read by name ($BBGGRR).

 public:
  TfrmMain(ShellUi& ui, MainStart start, QWidget* parent = nullptr);
  ~TfrmMain() override;

 private:
  // The session it follows and its windows show: the one current when it was made (the program's).
  Session& session_ = CurrentSession();

 public:
  // Hooks of later windows (wired by the program's main).
  MainGrids Grids;
  WindowRegistry Windows;
  // What changed in the model, after each drain and on every display pass (model/ModelNotifier.h).
  ModelNotifier& Notifier() { return notifier_; }
  // What window makers get; its paths are brought up to date on every call.
  WindowContext& Context();
  // The clock of every stamp and timed caption (tests give a fake one).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // Start-up.
  void registerVersion();
  // The session host's start (the folder, the decoder, the settings file's readers, the start-up
  // database) as the window takes it; false when another copy holds the folder.
  bool StartSessionHost();
  // A restored "Sort by QRank+" mark takes its lap: checked only with one, its caption naming it.
  void ApplySortByQRankPlus();
  // Makes room for a fresh start-up database in the databases' folder; its file.
  QString FreshStartupDatabase();
  // Until the data folder takes a test file: asks for another folder, a read-only start or the
  // program's end (false).
  bool ChooseWritableDataFolder();
  // The failed and resumed writes of the program's files, told since the last call: in the message
  // list, the logs that still take them and, for a failure, the caption.
  void ShowWriteReports();
  // Notes beside the session database the raw log its session is received into, so that a start
  // after a crash restores what the database had not written yet.
  void NoteSessionRawLog();
  void InitForm(QObject* sender);
  void FormShow();
  void FormActivate();
  void LoadFormLayout(const QString& settingsFile);
  void SaveFormLayout(const QString& settingsFile);
  void EnableTrackMap();

  // The settings file (MainSettingsStore.h); its values of the window's own (MainSettings.cpp).
  MainSettingsStore& SettingsStore() { return *settings_; }
  void LoadSettings() { settings_->Load(false); }
  void LoadSettings(QObject* sender) { settings_->Load(sender != this); }  // the main window: no dialog
  QString SaveSettingsFile() const { return MainSettingsStore::SaveFile(); }
  MainSettingsValues CollectSettingsValues() const;
  void ApplySettingsValues(const MainSettingsValues& values, unsigned reader);
  // Display templates (TemplateLoader.h).
  TemplateLoader& Templates() { return *templates_; }
  void LoadTemplate(QAction* item) { templates_->Load(item); }
  void SaveTemplate(QObject* sender) { templates_->Save(sender); }
  // The Options menu: option toggles, prompts, colours, fonts and the team car (OptionsController.h).
  OptionsController& Options() { return *options_; }
  void toggleMenuItem(QObject* sender) { options_->toggleMenuItem(sender); }
  void setTeamCar(QObject* sender) { options_->setTeamCar(sender); }
  void ChooseColorSetting(int32_t& color) { options_->ChooseColorSetting(color); }

 private:
  std::unique_ptr<MainSettingsStore> settings_;
  std::unique_ptr<TemplateLoader> templates_;
  std::unique_ptr<OptionsController> options_;

 public:
  // A later start of the program handed over its arguments: this window comes forward (from
  // minimised too); an installer's or updater's start also shows the updater window.
  void SecondStart(const QStringList& arguments);
  // Column widths, row height and height of the status panel from its font and texts.
  void SizeSessionStatus();
  TeamCarPicker& TeamCar() { return teamCar_; }
  // The Classes submenus of the grids' popups (ClassFilterMenus.h).
  ClassFilterMenus& ClassMenus() { return classMenus_; }

  // Tool windows of the PopUps menu and the time cards (PopupWindows.h).
  PopupWindows& Popups() { return *popups_; }
  void updateWindowsList();
  void SelectWindow(QAction* item);
  void mnuMainClick();

  // The drain's steps around every packet (FeedDrainer.h).
  FeedDrainer& Drainer() { return *drainer_; }
  // Feed drain and session events.
  void ProcessInputTimer();
  void ProcessInputBuffer();
  void InjectCommand(const QString& line);

  // New and finished sessions.
  void ClearData(QObject* sender);

  // Display refresh.
  void triggerUpdateDisplays();
  void UpdateDisplays();
  // A check run's last pass: every step of a display pass, also after a replay at full speed, and
  // like every pass it only reads the session (no ranking again, no car dropped or moved).
  void FinalDisplayPass();
  void tmrStatusTimer();
  void FixMap();
  void refreshGrids(bool all);
  void RefreshLapCharts();
  void RefreshBestLapWindows();
  void RefreshSplitWindows();
  // The drain's follow-up of one lap record (car -1) or one crossing: the windows that keep an
  // order at every crossing hear it, the maps follow, the last car on the lap is found again.
  void AnnounceCrossing(int32_t car, int32_t line);
  void GetSession();

  // Announcements.
  void AddAnnouncement(QListWidget* box, const QString& text);
  void ShowAnnouncement(const QString& message, double timestamp);
  void mnuClearAnnouncementsClick();
  void SaveAnnouncements();
  void mnuInsertMessageClick();

  // Raw log replay: the file, its pacing, its stop points (ReplayRunner.h).
  ReplayRunner& Replay() { return *replay_; }
  TfrmReplayRemote* ReplayRemote() const { return frmReplayRemote_; }

  // Colors > "Background": the main window's colour (blue-green-red, [Colors] Application).
  void SetBackgroundColor();
  int32_t ApplicationColor() const;
  void SetApplicationColor(int32_t color);

  // Commands of their own classes: the grids' output (GridOutput.h).
  GridOutput& Output() { return *output_; }
  // Setting prompts of their own (SettingPrompts.h).
  SettingPrompts& Prompts() { return *prompts_; }
  // Session control commands and the Help menu's pages (SessionCommands.h).
  SessionCommands& Commands() { return *commands_; }
  // Uploads, entry lists, settings packages and the CSV import (FileExchangeCommands.h).
  FileExchangeCommands& ExchangeCommands() { return *exchangeCommands_; }
  // Session files and databases of the File menu (SessionFileCommands.h).
  SessionFileCommands& SessionFiles() { return *sessionFiles_; }
  // The store's commands' view of the window: caption, announcement list, questions.
  SessionUi& WindowSessionUi() { return sessionFiles_->WindowSessionUi(); }
  // The live feed's connection, its input thread and the relay server (FeedLink.h).
  FeedLink& Link() { return *feedLink_; }
  // A finished session's files: the log renamed and uploaded, the snapshot and CSV (SessionClose.h).
  SessionClose& SessionEnd() { return *sessionClose_; }
  // The docking sites of the pages and panels (DockSites.h).
  DockSites& Docks() { return *docks_; }
  // The services of widgets/MainServices.h.
  void SaveEntryList() override { exchangeCommands_->SaveEntryList(nullptr); }
  void RefreshReplayViews() override;
  QString ChosenSettingsFile() const override;
  DisplayOptions& MainOptions() override { return menus_.Options(); }
  void Choose(MainChoice choice) override;
  void SaveProgramSettings() override { settings_->Save(); }
  QLabel* MainMapImage() const override { return imgTrackmap; }
  QFont SectionFont(const QString& section) const override;
  int32_t SectionColour(const QString& name) const override;

  // The layout of the panels (MainDocking.cpp).
  void FormResize();
  void pnlSessionResultsResize();
  void pnlSplitsResize();
  void pnlTrackMapResize();
  // The main window moved (also Help "Test"): linked clocks follow the main map's image.
  void WindowMoved();
  QSplitter* ResultsOrderSplitter() const { return splResultsOrder; }
  QSplitter* RunningOrderSplitter() const { return splRunningOrder; }
  void est1Click() { WindowMoved(); }
  QWidget* RightSidePanel() const { return pnlRightSide; }
  QWidget* TrackMapPanel() const { return pnlTrackMap; }
  QSplitter* LinearMapSplitter() const { return splLinearMap; }
  bool MapPanelGaveUpWidth() const { return mapGaveUp_; }

  // Shutdown.
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // State the other windows and the tests read.
  bool StartupAllowed = false;
  // The user chose to go on with a data folder that takes no file.
  bool ReadOnlyStart = false;
  // Why the start-up stopped, or what a read-only start cannot do; empty when all is well.
  QString StartupProblem;
  QString ProgramVersion;
  bool Offline = false;
  QString SettingsFile;
  int32_t AnnouncementColor = 0xFFFF00;  // blue-green-red
  QDateTime LastAnnouncementTime;
  InputSettings Connection;
  QString RelayAddress;
  QString RelayPort;
  QString ClientAddr;
  QString ClientPort;

  bool InputBusy() const { return inputBusy_ || host_.Drain().Busy(); }
  bool DisplayActive() const { return displayActive_; }
  QAction* Item(const QString& name) const { return menus_.Item(name); }
  MainMenus& Menus() { return menus_; }
  // The options its menus' check items are (model/DisplayOptions.h).
  DisplayOptions& Display() { return menus_.Options(); }
  ShellUi& Ui() { return ui_; }
  TRMON& Decoder() { return host_.Decoder(); }
  InputDrain& Drain() { return host_.Drain(); }
  SessionHost& Host() { return host_; }
  LiveFeed* Feed() const { return feedLink_->Feed(); }
  RelayServer* Relay() const { return feedLink_->Relay(); }
  QListWidget* Announcements() const { return lstAnnouncements; }
  QLabel* Banner() const { return txtAnnouncements; }
  QTabWidget* MasterPages() const { return pgMaster; }
  StringGrid* SessionStatusGrid() const { return sgdSessionStatus; }
  StringGrid* SessionResultsGrid() const override { return sgdSessionResults; }
  StringGrid* LiveSectionsGrid() const { return sgdLiveSections; }
  StringGrid* FastestSplitsGrid() const { return sgdFastestSplits; }
  QTimer& DisplayTimer() { return tmrDisplay; }
  QTimer& InputTimer() { return tmrProcessInput; }
  QTimer& StatusTimer() { return tmrStatus; }
  // The raw session log the input thread writes now (empty when none).
  QString RawLogFileName() const { return feedLink_->RawLogFileName(); }
  bool FeedConnected() const { return feedLink_->Connected(); }
  // Seconds shown by the timed captions of the close; a fake clock makes them exact.
  double CloseSeconds() const;
  QStringList CloseCaptions;  // every caption the close showed, in order

 signals:
  // The server closed a feed that had been online.
  void FeedEnded();
  // A Play run reached the end of its log, or a stop point fired.
  void ReplayEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // MainWindow.cpp
  void BuildControls();
  void BuildMenus();
  void WireMenus();
  void SetCaption(const QString& text);
  void ApplyTheme(bool dark);
  int32_t topHeight_ = 0;
  int32_t mapWidth_ = 0;
  int32_t resultsWidth_ = 0;
  // MainDocking.cpp
  void BuildDockSites();
  QSplitter* splResultsOrder = nullptr;
  QWidget* pnlTop = nullptr;
  QSplitter* splLinearMap = nullptr;
  QSplitter* splRunningOrder = nullptr;
  QWidget* pnlRunningOrder = nullptr;
  bool mapGaveUp_ = false;
  // The raw log last noted beside the session database, and that database.
  QString notedRawLog_;
  QString notedDatabase_;
  // The feed bytes raw logs could not keep when the noted log was first noted, and what its note
  // says it lacks: a log that loses bytes is noted as not whole.
  int64_t lostBeforeNotedLog_ = 0;
  QString notedShortfall_;
  // MainDisplay.cpp: the window's steps after a drain and when the classes changed.
  void AfterDrain();
  void ClassesChangedStep();
  int32_t applicationColor_ = 0xF0F0F0;
  // MainSessions.cpp
  void ClearDataWindows(QObject* sender);
  // MainShutdown.cpp
  void CloseCaption(const QString& text);
  // The command classes it holds.
  std::unique_ptr<GridOutput> output_;
  std::unique_ptr<SettingPrompts> prompts_;
  std::unique_ptr<SessionCommands> commands_;
  std::unique_ptr<FileExchangeCommands> exchangeCommands_;
  std::unique_ptr<SessionFileCommands> sessionFiles_;
  std::unique_ptr<SessionClose> sessionClose_;
  std::unique_ptr<DockSites> docks_;

  // The settings file is read once and written when changed: every IniFile of its name shares this copy.
  std::vector<std::unique_ptr<SharedIniFile>> sharedSettings_;
  void ShareSettingsFiles();
  ShellUi& ui_;
  // The updater's check, About, the help pages and the window manager.
  HelpAndUpdates help_{Windows, ui_};
  ModelNotifier notifier_;
  std::unique_ptr<WindowContext> context_;
  // Tells the windows what changed since the last pass (SessionChanges), once, in the display pass.
  void NotifyChanges();
  // The lap position lists follow the laps announced since they were last rebuilt, on each pass (a
  // drain extends them as it ends; laps also come from an import or a restore).
  void RebuildLapListsForNewLaps();
  // The last fault of a display pass step written to the error log: one that repeats every pass
  // is written once.
  QString lastPassFault_;
  // Runs one step of the display pass; a fault in it goes to the error log and the pass goes on.
  bool Guarded(const char* step, const std::function<void()>& run);
  // Redoes only the laps written since the last build (the whole rebuild grows with the race).
  // A timer pass with nothing new since the last full pass (no packet decoded, nothing announced,
  // no key or mouse input, the feed's state as it was) leaves the grids as they are.
  struct PassMark {
    int32_t Packets = -1;
    uint64_t UserInputs = 0;
    bool Feed = false;
    bool Connected = false;
    bool operator==(const PassMark&) const = default;
  };
  PassMark PassMarkNow() const;
  bool NothingNewForPass() const;
  PassMark lastFullPass_;
  bool quietPass_ = false;
  bool finalPass_ = false;
  MainStart start_;
  // What follows the session, as in teskaro-headless: the decoder, the drain, the session
  // follower, the replay's clock.
  SessionHost host_;
  // The connection, its input thread and the relay (after the decoder and the drain it feeds).
  std::unique_ptr<FeedLink> feedLink_;
  std::unique_ptr<GetSessionClient> getSession_;
  // The records decoded while a Get Session transfer runs, replayed onto the session it brings.
  QByteArray getSessionCatchUp_;
  MainMenus menus_;
  TeamCarPicker teamCar_{session_, ui_, menus_};
  ClassFilterMenus classMenus_{session_, *this, [this](QAction* item) { toggleMenuItem(item); }};

  QTabWidget* pgMaster = nullptr;
  QWidget* tabDefault = nullptr;
  QSplitter* splLiveSplits = nullptr;
  QSplitter* splResults = nullptr;
  QWidget* pnlSessionResults = nullptr;
  QWidget* pnlTrackMap = nullptr;
  QWidget* pnlRightSide = nullptr;
  QTabWidget* pgMain = nullptr;
  QWidget* pnlSplits = nullptr;
  StringGrid* sgdSessionStatus = nullptr;
  StringGrid* sgdSessionResults = nullptr;
  StringGrid* sgdLiveSections = nullptr;
  StringGrid* sgdFastestSplits = nullptr;
  QLabel* imgTrackmap = nullptr;
  QLabel* txtAnnouncements = nullptr;
  QLabel* txtCarsInPit = nullptr;
  QListWidget* lstAnnouncements = nullptr;
  QTimer tmrProcessInput;
  QTimer tmrDisplay;
  QTimer tmrStatus;

  bool inputBusy_ = false;
  bool displayActive_ = false;
  bool clearDataPending_ = false;
  bool shown_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool destroyed_ = false;
  QElapsedTimer closeClock_;
  TfrmReplayRemote* frmReplayRemote_ = nullptr;
  std::unique_ptr<ReplayRunner> replay_;
  std::unique_ptr<PopupWindows> popups_;
  std::unique_ptr<FeedDrainer> drainer_;
  QDateTime closeStart_;
  QDateTime getSessionStart_;
};
