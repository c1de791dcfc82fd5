#pragma once

// The File menu's session file commands: New > "Database", "Copy Database", "Restore Session",
// "Save Session", "Load Session", "Load Telemetry", "Save CSV" and New > "Logfile".

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "shell/MainSessionUi.h"

class FeedDrainer;
class LiveFeed;
class MainMenus;
class QListWidget;
class QObject;
class ReplayRunner;
struct Session;
class SessionHost;
class SessionUi;
class ShellUi;
class TInputThread;
struct WindowRegistry;

class SessionFileCommands {
 public:
  // What the commands ask of the main window.
  struct Hooks {
    MainSessionUi::Hooks sessionUi;         // what the store's commands ask
    std::function<FeedDrainer&()> drainer;  // the drain's steps
    std::function<LiveFeed*()> feed;        // the live feed, if any
    std::function<bool()> displayActive;    // a display pass runs
    std::function<void(bool)> setDisplayActive;
    std::function<void()> teamCarChanged;                 // a loaded session brought its team car
    std::function<void()> classesChanged;                 // the classes of the session changed
    std::function<void(bool stampRunName)> closeSession;  // the session's files are closed
  };
  SessionFileCommands(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, ReplayRunner& replay,
                      QListWidget& announcements, Hooks hooks);

  // Connects the File menu's items (their handlers live while `context` does) and hands the store
  // its feed input hook and database reloader.
  void Wire(QObject* context);
  // Takes the store's hooks back (the window closes).
  void Unwire();

  void mnuNewDatabaseClick();
  void mnuCopyDatabaseClick();
  void mnuRestoreSessionClick();
  // Restore Session on the given file (asked for when empty).
  void RestoreSessionFile(const QString& file);
  // At start: the data folder's last session, offered back (a No starts empty, as before).
  void OfferLastSession();
  void mnuSaveSessionClick();
  void mnuLoadSessionClick();
  void mnuLoadTelemetryClick();
  void mnuSaveCSVClick();
  // New > "Logfile": the close marker, the session closed, then the next raw log.
  void mnuNewLogfileClick();
  // The store's commands' view of the window: caption, announcement list, questions.
  SessionUi& WindowSessionUi() { return sessionUi_; }

 private:
  SessionHost& host_;
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  QListWidget& announcements_;
  ReplayRunner& replay_;
  Hooks hooks_;
  MainSessionUi sessionUi_;
  std::vector<QPointer<TInputThread>> pausedInputs_;  // the threads the store's commands paused
  // Raw logs written since are this start's own, never the last session's.
  QDateTime startedAt_ = QDateTime::currentDateTime();

  // Rebuilds the session of `database` from its raw log at full speed; the folder notes the restore
  // until it has finished. False when the log could not be opened.
  bool RestoreFromRawLog(const QString& database, const QString& rawLog);
};
