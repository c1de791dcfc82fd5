#pragma once

// The main window's steps around every packet of the live feed or a replay: the new-session
// question of a replay, and what the window shows and does of what the session follower found
// (feeds/SessionFollower.h: the template it loads, the live sections and caption of a new track
// definition, the caution freeze, the session's files closed when it goes cold, a database that
// could not be opened told) and of each decoded record.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "feeds/DrainListener.h"
#include "feeds/SessionFollower.h"

class InputDrain;
class LiveFeed;
class MainMenus;
class ModelNotifier;
class QAction;
class ReplayRunner;
class SessionHost;
struct Session;
class ShellUi;
class StringGrid;
class TRMON;
struct MainGrids;
struct RmonResult;
struct WindowRegistry;

// The main window's listener of the drain: it joins in Wire and leaves as it goes.
class FeedDrainer : public DrainListener {
 public:
  // What the steps ask of the main window.
  struct Hooks {
    std::function<void()> saveSessionFiles;                   // the finished session's files
    std::function<void()> clearWindows;                       // a new session empties the windows
    std::function<void(bool stampRunName)> closeSession;      // the session's files are closed
    std::function<void(QAction*)> loadTemplate;               // a template item is applied
    std::function<void(int32_t car, int32_t line)> crossing;  // the follow-up of a crossing
    std::function<void(const QString&)> announce;             // a line in the announcements
    std::function<bool(const QString&)> announced;            // the announcements hold that line
    std::function<void(const QString&)> showBanner;           // the banner over the announcements
    std::function<void(const QString&)> setCaption;           // the main window's caption
    std::function<void()> afterDrain;                         // the window's steps after a drain
    std::function<void()> classesChanged;                     // the classes of the session changed
    std::function<QString()> rawLogFileName;                  // the raw log written now
    std::function<bool()> remoteVisible;                      // the replay remote is shown
    std::function<QDateTime()> now;                           // the clock of stamps and names
    std::function<LiveFeed*()> feed;                          // the live feed, if any
  };
  FeedDrainer(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
              ModelNotifier& notifier, SessionHost& host, ReplayRunner& replay, StringGrid& liveSections, Hooks hooks);
  ~FeedDrainer() override;
  FeedDrainer(const FeedDrainer&) = delete;
  FeedDrainer& operator=(const FeedDrainer&) = delete;

  // Joins the drain after its session follower and hands the decoder its step before a new run.
  void Wire();
  // What follows the session through the drain: the host's, as in teskaro-headless.
  SessionFollower& Follower() { return follower_; }

  // The drain's steps (DrainListener).
  void DrainStarted() override;
  bool ConfirmNewSession(bool newRun) override;
  void NewSession() override;
  // The window steps of one packet; true when one may have changed a car.
  bool AfterPacket(const RmonResult& record) override;
  void ClassesChanged() override { hooks_.classesChanged(); }
  void DrainEnded() override { hooks_.afterDrain(); }

  // The track definition changed (a session loaded): the session follower's steps, then the window's.
  void UpdateTrackDefinition(bool newSession);
  // The host's start-up database (`file`), opened empty; what came of it is told.
  void StartDatabase(const QString& file);
  // What the window shows of the follower's events of one packet (or of the program's start); true
  // when one may have changed a car.
  bool ShowSessionEvents();

  bool GreenOrYellowSeen = false;
  bool FixMapRequested = false;
  // The finished session's files were saved as it ended, before a new run cleared the model.
  bool FinishedSessionSaved = false;

 private:
  void StatusMessage();
  // The window's part of a new track definition: the live sections columns and the caption.
  void ShowTrackDefinition();
  void WriteFinishedMarker(const QString& oldStatus);

  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  MainGrids& grids_;
  ModelNotifier& notifier_;
  TRMON& decoder_;
  InputDrain& drain_;
  ReplayRunner& replay_;
  StringGrid& liveSections_;
  Hooks hooks_;
  SessionHost& host_;
  SessionFollower& follower_;
  QString newSessionAnnouncement_;  // shown once the list was emptied for the new session
  bool resumeReplayAfterClear_ = false;
};
