#pragma once

// The drain's steps around every packet of the live feed or a replay: the snapshot a drain starts
// from, the new-session question, the automatic template, the track definition and its session
// database, the caution freeze, the session's close when it goes cold, and the follow-up of each
// decoded record.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "feeds/DrainListener.h"

class InputDrain;
class LiveFeed;
class MainMenus;
class ModelNotifier;
class QAction;
class ReplayRunner;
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
              ModelNotifier& notifier, TRMON& decoder, InputDrain& drain, ReplayRunner& replay,
              StringGrid& liveSections, Hooks hooks);
  ~FeedDrainer() override;
  FeedDrainer(const FeedDrainer&) = delete;
  FeedDrainer& operator=(const FeedDrainer&) = delete;

  // Joins the drain and hands the decoder its step before a new run.
  void Wire();

  // The drain's steps (DrainListener).
  void DrainStarted() override;
  bool ConfirmNewSession(bool newRun) override;
  void NewSession() override;
  // The window steps of one packet; true when one may have changed a car.
  bool AfterPacket(const RmonResult& record) override;
  void ClassesChanged() override { hooks_.classesChanged(); }
  void DrainEnded() override { hooks_.afterDrain(); }
  bool ResetDatabase() override;

  // The track definition changed: live sections columns, the start and finish lines a map lacks,
  // the session's own database.
  void UpdateTrackDefinition(bool newSession);
  // The start-up database again, after the store's commands switched away from it.
  void ResetStartupDatabase();

  // The database file opened at start-up (the session's own replaces it once the track is known).
  QString StartupDatabaseFile;
  bool GreenOrYellowSeen = false;
  bool FixMapRequested = false;
  // The session's files were closed; a status that flickers between checkered and cold closes them once.
  bool SessionClosed = false;
  // The finished session's files were saved as it ended, before a new run cleared the model.
  bool FinishedSessionSaved = false;

 private:
  struct DrainSnapshot {
    QString SessionCode;
    int32_t FeedRunNr = 0;
    QString RunType;
    bool IsOval = false;
    QString LastTrackRecord;
    QString FlagStatus;
    int32_t SectionSum = 0;
    int32_t Classes = 0;
  };
  void StatusMessage();
  int32_t SectionSum() const;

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
  DrainSnapshot snapshot_;
  // Items every drained packet reads, found once.
  QAction* mnuAutoTemplate = nullptr;
  QAction* mnuMonitorSteering = nullptr;
  bool newSessionMark_ = false;
  QString newSessionAnnouncement_;  // shown once the list was emptied for the new session
  bool resumeReplayAfterClear_ = false;
};
