// The File menu's session file commands: New > "Database", "Copy Database", "Restore Session",
// "Save Session", "Load Session", "Load Telemetry", "Save CSV" and New > "Logfile"; and the main
// window's background colour.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPalette>

#include "feeds/LiveFeed.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "shell/MainSessionUi.h"
#include "shell/ShellConstants.h"
#include "views/TfrmDockHost.h"
#include "shell/TfrmMain.h"
#include "store/CsvExport.h"
#include "store/DatabaseCommands.h"
#include "store/FeedInputHook.h"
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

MainSessionUi::MainSessionUi(TfrmMain& window) : window_(window) {}
MainSessionUi::~MainSessionUi() = default;

void MainSessionUi::ShowProgress(const QString& caption) { window_.setWindowTitle(caption); }

void MainSessionUi::Announce(const QString& line) {
  window_.AddAnnouncement(window_.Announcements(), line);
  window_.Ui().Announce(line);
}

void MainSessionUi::ShowMessage(const QString& text) { window_.Ui().ShowMessage(text); }
bool MainSessionUi::Confirm(const QString& question) { return window_.Ui().Confirm(question); }
QString MainSessionUi::ChooseFile(const FileChoice& choice) { return window_.Ui().ChooseFile(choice); }

void MainSessionUi::SetInputBusy(bool busy) { window_.inputBusy_ = busy; }

void MainSessionUi::SetBusyCursor(bool busy) {
  if (busy == cursorSet_) return;
  cursorSet_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

TfrmAlert* MainSessionUi::Alert() const { return window_.Windows.Find<TfrmAlert>(); }

void MainSessionUi::HideAlert() {
  if (TfrmAlert* alert = Alert()) {
    alert->DismissOnClick = true;
    if (alert->isVisible()) alert->HideAlert();
  }
}

bool MainSessionUi::ReplayFileLoaded() { return window_.Replay().ReplayLoaded(); }
void MainSessionUi::CloseReplayFile() { window_.Replay().ClickCloseFile(); }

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

void MainSessionUi::UpdateTrackDefinition() { window_.Drainer().UpdateTrackDefinition(false); }

void MainSessionUi::RedrawTrackMap() {
  if (window_.Windows.TrackMap) window_.Windows.TrackMap->Relayout();
}

QString MainSessionUi::ApplicationTitle() { return QLatin1String(kApplicationTitle); }
QString MainSessionUi::TeamCars() { return CurrentSettings().TeamCars; }

// ---- the commands ----

SessionUi& TfrmMain::WindowSessionUi() { return *sessionUi_; }

void TfrmMain::WireSessionFiles() {
  sessionUi_ = std::make_unique<MainSessionUi>(*this);
  const auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  on("mnuNewDatabase", [this] { mnuNewDatabaseClick(); });
  on("mnuCopyDatabase", [this] { mnuCopyDatabaseClick(); });
  on("mnuRestoreSession", [this] { mnuRestoreSessionClick(); });
  on("mnuSaveSession", [this] { mnuSaveSessionClick(); });
  on("mnuLoadSession", [this] { mnuLoadSessionClick(); });
  on("mnuLoadTelemetry", [this] { mnuLoadTelemetryClick(); });
  on("mnuSaveCSV", [this] { mnuSaveCSVClick(); });
  on("mnuNewLogfile", [this] { mnuNewLogfileClick(); });
  on("mnuBackgroundColor", [this] { SetBackgroundColor(); });
  // The splits panel's hide items re-lay it.
  for (const char* name : {"mnuHideFastestSplits", "mnuHideTeamCar", "mnuHideDeltaRank", "mnuHideLiveTeam"})
    on(name, [this] { pnlSplitsResize(); });
  if (QAction* restore = Item(QStringLiteral("mnuRestoreSession")))
    restore->setStatusTip(QStringLiteral("Restore stints and pit stops"));

  // A restore holds the feed input still; the input thread may come and go meanwhile, so the
  // resume goes to the thread that was paused, if it is still there.
  SetFeedInputHook(
      [this] {
        pausedInputs_.emplace_back(feed_ ? &feed_->Input() : nullptr);
        if (feed_) feed_->Input().Pause();
      },
      [this] {
        if (pausedInputs_.empty()) return;
        QPointer<TInputThread> input = pausedInputs_.back();
        pausedInputs_.pop_back();
        if (input) input->Resume();
      });
  // "Load Session" on a file that is no snapshot reloads from the open database.
  InstallSessionDatabaseReloader([] { return ::CurrentSettings().TeamCars; });
}

void TfrmMain::UnwireSessionFiles() {
  SetFeedInputHook({}, {});
  SetSessionDatabaseReloader({});
}

void TfrmMain::mnuNewDatabaseClick() { NewDatabase(session_, *sessionUi_); }

void TfrmMain::mnuCopyDatabaseClick() { CopySessionDatabase(*sessionUi_); }

void TfrmMain::mnuRestoreSessionClick() { RestoreSessionFile(QString()); }

void TfrmMain::RestoreSessionFile(const QString& file) {
  // The progress lets timers run: no display pass may read the model while it is rebuilt.
  const bool wasActive = displayActive_;
  displayActive_ = true;
  try {
    RestoreSession(session_, *sessionUi_, file);
  } catch (...) {
    displayActive_ = wasActive;
    throw;
  }
  displayActive_ = wasActive;
}

void TfrmMain::OfferLastSession() {
  // The session the program was following when it ended (closed, crashed or killed): a restart
  // costs at most the laps not yet committed.
  const QString last = LastSessionDatabase(CurrentSettings().DatabaseFolder, drainer_->StartupDatabaseFile);
  if (last.isEmpty()) return;
  if (!ui_.ConfirmDefault(
          QStringLiteral("Restore the last session from ") + QDir::toNativeSeparators(last) + QStringLiteral("?"),
          false))
    return;
  RestoreSessionFile(last);
}

void TfrmMain::mnuSaveSessionClick() {
  if (!::SaveSessionStream(session_, *sessionUi_, true, menus_.Checked(QStringLiteral("mnuLogTelemetry")))) return;
  lstAnnouncements->scrollToTop();
  drainer_->GreenOrYellowSeen = false;
}

void TfrmMain::mnuLoadSessionClick() {
  const SessionLoadResult result = ::LoadSessionStream(session_, *sessionUi_);
  if (result == SessionLoadResult::Cancelled || result == SessionLoadResult::Failed) return;
  if (result == SessionLoadResult::SnapshotLoaded) setTeamCar(this);
  ClassesChangedStep();
}

void TfrmMain::mnuLoadTelemetryClick() {
  if (::LoadTelemetryStream(session_, *sessionUi_)) setTeamCar(this);
}

void TfrmMain::mnuSaveCSVClick() {
  try {
    ::SaveCSV(session_, *sessionUi_, true, menus_.Checked(QStringLiteral("mnuBasicCSV")));
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TfrmMain::mnuNewLogfileClick() {
  if (!feed_) return;
  TInputThread& input = feed_->Input();
  // Every step of its own: a failure is ignored and the next log still opens.
  try {
    if (!input.CurrentLogName().isEmpty()) {
      input.WriteCloseFileMarker();
      CloseSession(true);
      input.CloseLog();
    }
  } catch (const std::exception&) {}
  try {
    input.NewSession(CurrentLogSessionFields(CurrentSession()));
  } catch (const std::exception&) {}
}

int32_t TfrmMain::ApplicationColor() const { return applicationColor_; }

void TfrmMain::SetApplicationColor(int32_t color) {
  applicationColor_ = color;
  // Kept blue-green-red, red in the low byte.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  setPalette(palette);
  setAutoFillBackground(true);
}

void TfrmMain::SetBackgroundColor() {
  int32_t color = applicationColor_;
  ChooseColorSetting(color);
  if (color != applicationColor_) SetApplicationColor(color);
}
