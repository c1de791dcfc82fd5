// New sessions: emptying the model and the views (a finished session's files: SessionClose).

#include <QListWidget>

#include "model/SessionChanges.h"
#include "shell/TfrmMain.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

void TfrmMain::ClearData(QObject* sender) {
  // A pass running now finishes on the arrays it started with; the clearing follows at its end.
  if (displayActive_) {
    clearDataPending_ = true;
    return;
  }
  inputBusy_ = true;
  host_.Drain().ClearSessionModel();
  inputBusy_ = false;
  ClearDataWindows(sender);
}

void TfrmMain::ClearDataWindows(QObject* sender) {
  const bool wasActive = displayActive_;
  displayActive_ = true;
  inputBusy_ = true;
  if (Windows.Find<TrackMapPeer>()) Windows.Find<TrackMapPeer>()->SuspendDrawing(true);
  sgdSessionResults->SetRowCount(5);
  ClearStringGrid(sgdSessionResults);
  ClearStringGrid(sgdLiveSections);
  ClearStringGrid(sgdFastestSplits);
  if (sender && Windows.Find<TrackMapPeer>()) Windows.Find<TrackMapPeer>()->LoadTrackPoints();
  sgdLiveSections->SetRowCount(5);
  if (menus_.Options().ResetOnNewSession) sgdLiveSections->SetColCount(20);
  lstAnnouncements->clear();
  popups_->ForgetNewLaps();
  inputBusy_ = false;
  displayActive_ = wasActive;
  if (Windows.Find<TrackMapPeer>()) {
    Windows.Find<TrackMapPeer>()->SuspendDrawing(false);
    Windows.Find<TrackMapPeer>()->Relayout();
  }
  // Graphs drop their cars, analysis tables their tables, spreadsheets their last laps.
  // What the old session's cars changed means nothing to the new one's.
  Changes(session_).Clear();
  Changes(session_).SessionChanged(ModelChange::Cleared);
  emit notifier_.SessionCleared();
}
