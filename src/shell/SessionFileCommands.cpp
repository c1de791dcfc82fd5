// The File menu's session file commands: New > "Database", "Copy Database", "Restore Session",
// "Save Session", "Load Session", "Load Telemetry", "Save CSV" and New > "Logfile".

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>

#include "feeds/LiveFeed.h"
#include "feeds/SessionHost.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/CaughtFault.h"
#include "shell/MainSessionUi.h"
#include "shell/ShellConstants.h"
#include "views/TfrmDockHost.h"
#include "shell/FeedDrainer.h"
#include "shell/MainMenus.h"
#include "shell/ReplayRunner.h"
#include "shell/SessionFileCommands.h"
#include "shell/ShellUi.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"
#include "store/CsvExport.h"
#include "store/DatabaseCommands.h"
#include "store/FeedInputHook.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "store/SessionReload.h"

// ---- the window's answers to the store's commands ----

class MainSessionUi::AlertProgress : public ReloadProgress {
 public:
  explicit AlertProgress(TfrmAlert& alert) : alert_(&alert) {}
  Kind ProgressKind() const override { return Kind::Label; }
  void ShowText(const QString& text) override {
    if (!alert_) return;
    alert_->txtAlert->setText(text);
    QCoreApplication::processEvents();
  }
  bool OnForm() const override { return true; }
  void HideForm() override {
    if (alert_) alert_->HideAlert();
  }

 private:
  QPointer<TfrmAlert> alert_;
};

MainSessionUi::MainSessionUi(ShellUi& ui, WindowRegistry& windows, ReplayRunner& replay, Hooks hooks)
    : ui_(ui), windows_(windows), replay_(replay), hooks_(std::move(hooks)) {}
MainSessionUi::~MainSessionUi() = default;

void MainSessionUi::ShowProgress(const QString& caption) { hooks_.setCaption(caption); }

void MainSessionUi::Announce(const QString& line) {
  hooks_.announce(line);
  ui_.Announce(line);
}

void MainSessionUi::ShowMessage(const QString& text) { ui_.ShowMessage(text); }
bool MainSessionUi::Confirm(const QString& question) { return ui_.Confirm(question); }
QString MainSessionUi::ChooseFile(const FileChoice& choice) { return ui_.ChooseFile(choice); }

void MainSessionUi::SetInputBusy(bool busy) { hooks_.setInputBusy(busy); }

void MainSessionUi::SetBusyCursor(bool busy) {
  if (busy == cursorSet_) return;
  cursorSet_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

TfrmAlert* MainSessionUi::Alert() const { return windows_.Find<TfrmAlert>(); }

void MainSessionUi::HideAlert() {
  if (TfrmAlert* alert = Alert()) {
    alert->DismissOnClick = true;
    if (alert->isVisible()) alert->HideAlert();
  }
}

bool MainSessionUi::ReplayFileLoaded() { return replay_.ReplayLoaded(); }
void MainSessionUi::CloseReplayFile() { replay_.ClickCloseFile(); }

ReloadProgress& MainSessionUi::ShowAlertProgress(const QString& message) {
  TfrmAlert* alert = Alert();
  if (!alert) return NoReloadProgress();
  // White, and unable to close itself while the load runs.
  alert->SetColor(Qt::white);
  alert->DismissOnClick = false;
  alert->Timer.stop();
  alert->Timer.setInterval(0);
  alert->AlertText = message;
  alert->show();
  alert->Timer.stop();
  alert->Timer.setInterval(0);
  progress_ = std::make_unique<AlertProgress>(*alert);
  return *progress_;
}

void MainSessionUi::AllowAlertDismiss() {
  if (TfrmAlert* alert = Alert()) alert->DismissOnClick = true;
}

void MainSessionUi::UpdateTrackDefinition() { hooks_.updateTrackDefinition(); }

void MainSessionUi::RedrawTrackMap() {
  if (windows_.Find<TrackMapPeer>()) windows_.Find<TrackMapPeer>()->Relayout();
}

QString MainSessionUi::ApplicationTitle() { return QLatin1String(kApplicationTitle); }
QString MainSessionUi::TeamCars() { return CurrentSettings().MainOptions.TeamCars; }

// ---- the commands ----

SessionFileCommands::SessionFileCommands(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                                         ReplayRunner& replay, QListWidget& announcements, Hooks hooks)
    : host_(host),
      session_(host.TheSession()),
      ui_(ui),
      menus_(menus),
      announcements_(announcements),
      replay_(replay),
      hooks_(std::move(hooks)),
      sessionUi_(ui, windows, replay, hooks_.sessionUi) {}

void SessionFileCommands::Wire(QObject* context) {
  const auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuNewDatabase", [this] { mnuNewDatabaseClick(); });
  on("mnuCopyDatabase", [this] { mnuCopyDatabaseClick(); });
  on("mnuRestoreSession", [this] { mnuRestoreSessionClick(); });
  on("mnuSaveSession", [this] { mnuSaveSessionClick(); });
  on("mnuLoadSession", [this] { mnuLoadSessionClick(); });
  on("mnuLoadTelemetry", [this] { mnuLoadTelemetryClick(); });
  on("mnuSaveCSV", [this] { mnuSaveCSVClick(); });
  on("mnuNewLogfile", [this] { mnuNewLogfileClick(); });
  if (QAction* restore = menus_.Item(QStringLiteral("mnuRestoreSession")))
    restore->setStatusTip(QStringLiteral("Restore stints and pit stops"));

  // A restore holds the feed input still; the input thread may come and go meanwhile, so the
  // resume goes to the thread that was paused, if it is still there.
  SetFeedInputHook(
      [this] {
        LiveFeed* feed = hooks_.feed();
        pausedInputs_.emplace_back(feed ? &feed->Input() : nullptr);
        if (feed) feed->Input().Pause();
      },
      [this] {
        if (pausedInputs_.empty()) return;
        QPointer<TInputThread> input = pausedInputs_.back();
        pausedInputs_.pop_back();
        if (input) input->Resume();
      });
  // "Load Session" on a file that is no snapshot reloads from the open database.
  InstallSessionDatabaseReloader([] { return ::CurrentSettings().MainOptions.TeamCars; });
}

void SessionFileCommands::Unwire() {
  SetFeedInputHook({}, {});
  SetSessionDatabaseReloader({});
}

void SessionFileCommands::mnuNewDatabaseClick() { host_.NewDatabase(sessionUi_); }

void SessionFileCommands::mnuCopyDatabaseClick() { host_.CopyDatabase(sessionUi_); }

void SessionFileCommands::mnuRestoreSessionClick() { RestoreSessionFile(QString()); }

void SessionFileCommands::RestoreSessionFile(const QString& file) {
  // The progress lets timers run: no display pass may read the model while it is rebuilt.
  const bool wasActive = hooks_.displayActive();
  hooks_.setDisplayActive(true);
  try {
    host_.RestoreSession(sessionUi_, file);
  } catch (...) {
    hooks_.setDisplayActive(wasActive);
    throw;
  }
  hooks_.setDisplayActive(wasActive);
}

void SessionFileCommands::OfferLastSession() {
  // The session the program was following when it ended (closed, crashed or killed): a restart
  // costs at most the laps not yet committed.
  const QString folder = CurrentSettings().DatabaseFolder;
  const LastSessionOffer last =
      FindLastSession(folder, host_.Follower().StartupDatabaseFile, CurrentSettings().LogPath, startedAt_);
  if (last.Database.isEmpty()) return;
  const QString database = QDir::toNativeSeparators(last.Database);
  const QString rawLog = QDir::toNativeSeparators(last.RawLog);
  if (!last.Damage.isEmpty()) {
    // Never passed over for an older file in silence: the user learns which file is lost.
    const QString damage =
        QStringLiteral("The last session's database ") + database + QStringLiteral(" is damaged: ") + last.Damage;
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + damage);
    sessionUi_.Announce(damage);
    if (last.RawLog.isEmpty()) {
      ui_.ShowMessage(damage + QStringLiteral(". No raw log of its session was found; File > Load File replays one."));
      return;
    }
    if (!ui_.ConfirmDefault(damage + QStringLiteral(". Restore the session from its raw log ") + rawLog + u'?', false))
      return;
    if (!RestoreFromRawLog(last.Database, last.RawLog))
      ui_.ShowMessage(QStringLiteral("The raw log ") + rawLog + QStringLiteral(" cannot be replayed."));
    return;
  }
  // A raw log that could not keep the whole feed holds less than the database: the database's rows
  // come back then, and the message says why.
  const bool fromLog = !last.RawLog.isEmpty() && last.Shortfall.isEmpty();
  QString question = QStringLiteral("Restore the last session from ") + database;
  if (fromLog) question += QStringLiteral(" and its raw log ") + rawLog;
  if (!last.Shortfall.isEmpty())
    question += QStringLiteral(" (its raw log ") + rawLog + QStringLiteral(" is not whole: ") + last.Shortfall + u')';
  if (last.Interrupted) question += QStringLiteral(" (its restore was interrupted)");
  if (!ui_.ConfirmDefault(question + u'?', false)) return;
  if (fromLog && RestoreFromRawLog(last.Database, last.RawLog)) return;
  RestoreSessionFile(last.Database);
  if (!last.Shortfall.isEmpty())
    sessionUi_.Announce(QStringLiteral("Last session restored from its database ") + database +
                        QStringLiteral(": its raw log ") + rawLog + QStringLiteral(" is not whole (") + last.Shortfall +
                        u')');
}

bool SessionFileCommands::RestoreFromRawLog(const QString& database, const QString& rawLog) {
  // The raw log holds every line received, the rows the database had not written when the program
  // ended among them: the session is rebuilt from it, at full speed.
  if (!replay_.OpenReplayFile(rawLog)) return false;
  // Killed before the end, the next start offers this session again, not the restore's own file.
  const QString folder = CurrentSettings().DatabaseFolder;
  NoteRestoreUnderway(folder, database);
  const double speed = replay_.PlaybackSpeed;
  replay_.PlaybackSpeed = kRestoreReplaySpeed;
  replay_.setPlaybackSpeed(nullptr);
  replay_.replay(nullptr);
  replay_.PlaybackSpeed = speed;
  replay_.setPlaybackSpeed(nullptr);
  if (replay_.ReplayFileSize() > 0 && replay_.ReplayFilePosition() < replay_.ReplayFileSize()) {
    sessionUi_.Announce(QStringLiteral("Restore of the last session from its raw log ") +
                        QDir::toNativeSeparators(rawLog) + QStringLiteral(" paused before its end"));
    return true;
  }
  EndRestoreUnderway(folder);
  sessionUi_.Announce(QStringLiteral("Last session restored from its raw log ") + QDir::toNativeSeparators(rawLog));
  return true;
}

void SessionFileCommands::mnuSaveSessionClick() {
  if (!::SaveSessionStream(session_, sessionUi_, true, menus_.Options().LogTelemetry)) return;
  announcements_.scrollToTop();
  hooks_.drainer().GreenOrYellowSeen = false;
}

void SessionFileCommands::mnuLoadSessionClick() {
  const SessionLoadResult result = ::LoadSessionStream(session_, sessionUi_);
  if (result == SessionLoadResult::Cancelled || result == SessionLoadResult::Failed) return;
  if (result == SessionLoadResult::SnapshotLoaded) hooks_.teamCarChanged();
  hooks_.classesChanged();
}

void SessionFileCommands::mnuLoadTelemetryClick() {
  if (::LoadTelemetryStream(session_, sessionUi_)) hooks_.teamCarChanged();
}

void SessionFileCommands::mnuSaveCSVClick() {
  try {
    ::SaveCSV(session_, sessionUi_, true, menus_.Options().BasicCSV);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void SessionFileCommands::mnuNewLogfileClick() {
  LiveFeed* feed = hooks_.feed();
  if (!feed) return;
  TInputThread& input = feed->Input();
  // Every step of its own: a failure is told and the next log still opens.
  const auto complain = [this](const QString& text) {
    LogCaughtFault(QStringLiteral("starting a new log file"));
    sessionUi_.Announce(text + CaughtFaultText());
  };
  try {
    if (!input.CurrentLogName().isEmpty()) {
      input.WriteCloseFileMarker();
      hooks_.closeSession(true);
      input.CloseLog();
    }
  } catch (const std::exception&) {
    complain(QStringLiteral("Cannot close the log file: "));
  }
  try {
    input.NewSession(CurrentLogSessionFields(session_));
  } catch (const std::exception&) {
    complain(QStringLiteral("Cannot open a new log file: "));
  }
}
