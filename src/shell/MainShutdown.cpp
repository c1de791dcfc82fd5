// Closing the main window: the close question, the ordered close and the last writes.

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "model/DebugLog.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "shell/MainCaption.h"
#include "shell/ShellConstants.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "widgets/DockSite.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"

bool TfrmMain::FormCloseQuery() {
  const bool pausedHere = replay_->ReplayPlaying();
  if (pausedHere) replay_->ClickPlay();
  bool canClose = false;
  const int tab = pgMaster->currentIndex();
  if (tab <= 0) {
    canClose = ui_.ConfirmDefault(QStringLiteral("Close Teskaro?"), true);
  } else {
    const QString caption = pgMaster->tabText(tab);
    switch (ui_.AskYesCancelAll(QStringLiteral("Close Tab ") + caption +
                                QStringLiteral(" (Yes)? or Close Application (All)?"))) {
      case ShellAnswer::Yes: {
        // The tab holds the window on a page of its own, or is the window itself.
        QWidget* page = pgMaster->widget(tab);
        auto* tool = qobject_cast<ToolWindow*>(page->property(kDockedWindowProperty).value<QWidget*>());
        if (!tool) tool = qobject_cast<ToolWindow*>(page);
        if (tool) {
          tool->UnDock();
          tool->close();
          if (pgMaster->indexOf(page) >= 0) pgMaster->removeTab(pgMaster->indexOf(page));
        } else {
          pgMaster->removeTab(tab);
        }
        if (pgMaster->count() <= 1) pgMaster->tabBar()->setVisible(false);
        canClose = false;
        break;
      }
      case ShellAnswer::All: canClose = true; break;
      default: canClose = false; break;
    }
  }
  if (pausedHere && !canClose)
    replay_->ClickPlay();
  else if (Item(QStringLiteral("mnuCloseFile")) && Item(QStringLiteral("mnuCloseFile"))->isEnabled())
    replay_->ClickCloseFile();
  return canClose;
}

double TfrmMain::CloseSeconds() const { return closeStart_.msecsTo(Now()) / 1000.0; }

void TfrmMain::CloseCaption(const QString& text) {
  SetCaption(text);
  CloseCaptions << text;
}

void TfrmMain::FormClose() {
  if (closed_) return;
  closing_ = true;
  ToolWindow::SetProgramClosing(true);
  closeStart_ = Now();
  const auto t = [this] { return ElapsedText(CloseSeconds()); };
  // Nothing drains or draws from here on
  CloseCaption(QStringLiteral("Teskaro closing... Saving settings..."));
  tmrDisplay.stop();
  tmrProcessInput.stop();
  tmrStatus.stop();
  if (DriveTimesPeer* drive = Windows.Find<DriveTimesPeer>()) drive->Report().DropTables();
  // The input thread is stopped and joined here, so nothing appends once the buffer goes
  CloseCaption(QStringLiteral("Teskaro closing... Saving settings... Closing Input - ") + t());
  try {
    // One bounded drain, as the headless tool's: a backlog of an unthrottled feed stays in the raw
    // log instead of holding the close for as long as it takes to decode. A feed whose server has
    // closed sends no more: all it sent is decoded.
    if (Feed()) Feed()->Stop(feedLink_->ServerClosed() ? -1 : kCloseDrainMs);
  } catch (const std::exception&) {
    // The window closes regardless; what the drain met is kept for the reader of the log.
    LogCaughtFault(QStringLiteral("stopping the input at the close"));
  }
  CloseCaption(QStringLiteral("Teskaro closing... Input Thread Terminated. ") + t());
  feedLink_->Release(true);
  for (const auto& [name, declaration] : WindowDeclarations())
    if (declaration.Commands.CloseAtExit)
      if (ToolWindow* window = Windows.Form(name)) window->close();
  if (ui_.ConfirmDefault(QStringLiteral("Save Settings"), false)) {
    closeStart_ = Now();
    CloseCaption(QStringLiteral("Teskaro closing... Saving settings... Saving Program Settings - ") + t());
    // The settings file, then the current template, each through one open file.
    try {
      SaveTemplate(nullptr);
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Save Settings: ") + QString::fromUtf8(error.what()));
    }
  }
  CloseCaption(QStringLiteral("Teskaro closing... Saving settings... Saving Track Map - ") + t());
  if (Windows.Find<TrackMapPeer>()) Windows.Find<TrackMapPeer>()->StopTimers();
  // Only a session that saw racing is kept
  if (!session_.LiveCompetitors.IsEmpty() && drainer_->GreenOrYellowSeen) {
    CloseCaption(QStringLiteral("Teskaro closing... Saving settings... Saving Session - ") + t());
    try {
      // The window closes while the snapshot is written; the process waits for it.
      if (SaveSessionStreamInBackground(session_, WindowSessionUi())) drainer_->GreenOrYellowSeen = false;
      SaveDefaultLap(session_);
    } catch (const std::exception&) {
      // The window is closing: no one is left to read a message.
      LogCaughtFault(QStringLiteral("saving the session at the close"));
    }
  }
  popups_->ForgetNewLaps();
  ClearRawFeed();
  CloseSessionDatabase(session_);
  host_.Decoder().ReleaseFilters();
  if (ProgramDecoder() == &host_.Decoder()) SetProgramDecoder(nullptr);
  for (const char* name : {"mnuResultsClasses", "mnuLiveSectionClasses"})
    if (QMenu* menu = menus_.Menu(QString::fromLatin1(name))) menu->clear();
  // The session's snapshot was encoded beside the steps above, which leave the model alone; the
  // window may change it from here on, while the file is deflated and written.
  WaitForSessionSnapshots();
  CloseCaption(QStringLiteral("Teskaro closing... Settings Saved. - ") + t());
  closed_ = true;
}

void TfrmMain::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The window is gone from the screen; the session it saved at the close is written before its
  // folder settings and files go.
  for (const QString& failure : WaitForSessionSaves())
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + failure);
  if (!closed_) {
    // A window destroyed without being closed still stops its input first.
    tmrDisplay.stop();
    tmrProcessInput.stop();
    tmrStatus.stop();
    if (Feed()) Feed()->Stop(kCloseDrainMs);
    feedLink_->Release(false);
    CloseSessionDatabase(session_);
    host_.Decoder().ReleaseFilters();
  }
  if (CurrentSettings().DriversIni) {
    try {
      if (CurrentSettings().DriversIni->Modified()) CurrentSettings().DriversIni->UpdateFile();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("saving the drivers file at the close"));
    }
    CurrentSettings().DriversIni.reset();
  }
  if (ProgramDecoder() == &host_.Decoder()) SetProgramDecoder(nullptr);
  sessionFiles_->Unwire();
  CurrentSettings().DebugLogFile.Close();
}
