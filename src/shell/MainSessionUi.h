#pragma once

// What the session file and database commands of the store ask of the main window: its caption,
// announcement list, busy flag, cursor, alert window (the restore's progress), replay and track
// windows. Questions and file dialogs go to the window's ShellUi.

#include <functional>
#include <memory>

#include "store/DatabaseCommands.h"

class ReplayRunner;
class ShellUi;
class TfrmAlert;
struct WindowRegistry;

class MainSessionUi : public DatabaseCommandUi {
 public:
  // What it asks of the main window.
  struct Hooks {
    std::function<void(const QString&)> setCaption;  // the main window's caption
    std::function<void(const QString&)> announce;    // a line in the announcement list
    std::function<void(bool)> setInputBusy;          // the drain holds still
    std::function<void()> updateTrackDefinition;     // the drain's track definition again
  };
  MainSessionUi(ShellUi& ui, WindowRegistry& windows, ReplayRunner& replay, Hooks hooks);
  ~MainSessionUi() override;

  void ShowProgress(const QString& caption) override;
  // Into the announcement list, and to the ShellUi as well (its log, or a script).
  void Announce(const QString& line) override;
  void ShowMessage(const QString& text) override;
  bool Confirm(const QString& question) override;
  QString ChooseFile(const FileChoice& choice) override;

  void SetInputBusy(bool busy) override;
  void SetBusyCursor(bool busy) override;
  void HideAlert() override;
  bool ReplayFileLoaded() override;
  void CloseReplayFile() override;
  ReloadProgress& ShowAlertProgress(const QString& message) override;
  void AllowAlertDismiss() override;
  void UpdateTrackDefinition() override;
  void RedrawTrackMap() override;
  QString ApplicationTitle() override;
  QString TeamCars() override;

 private:
  TfrmAlert* Alert() const;
  class AlertProgress;

  ShellUi& ui_;
  WindowRegistry& windows_;
  ReplayRunner& replay_;
  Hooks hooks_;
  bool cursorSet_ = false;
  std::unique_ptr<AlertProgress> progress_;
};
