#pragma once

// Raw log replay: Load File, the Play loop with its pacing and stop points, Jump To, the speed and
// Close File. The loop runs inside the Play command on the GUI thread and feeds the same buffer and
// drain as the live feed, so every view follows a replay as it follows a live session.

#include <QByteArray>
#include <QIODevice>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "feeds/LogReplay.h"
#include "feeds/ReplayStopPoints.h"

class InputDrain;
class LiveFeed;
class MainMenus;
class QAction;
class QFile;
class QObject;
class RelayServer;
struct Session;
class SessionHost;
class ShellUi;
class TRMON;
struct WindowRegistry;

class ReplayRunner {
 public:
  // What the replay asks of the window around it.
  struct Hooks {
    std::function<void()> drain;                     // decodes what the buffer holds
    std::function<void(const QString&)> announce;    // a line in the announcements
    std::function<void(const QString&)> setCaption;  // the main window's caption
    std::function<void()> activate;                  // the main window comes forward
    std::function<void()> ended;                     // the log ended or a stop point fired
    std::function<QDateTime()> now;                  // the clock of the timed messages
    std::function<LiveFeed*()> feed;                 // the live feed, if any
    std::function<RelayServer*()> relay;             // the relay server, if any
    std::function<bool()> readOnly;                  // a read-only start: no session database
  };
  // Plays through the host's decoder and drain, on its replay clock.
  ReplayRunner(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, SessionHost& host,
               Hooks hooks);
  ~ReplayRunner();

  // Connects the Replay menu's items (their handlers live while `context` does).
  void Wire(QObject* context);

  double PlaybackSpeed = 1.0;
  // The host's stop points.
  ReplayStopPoints& ReplayStop;
  // Wall-clock time of the first Play after Load File (invalid until then).
  QDateTime ReplayStartTime;

  void LoadFile(QObject* sender);
  // Load File after its dialog: opens the log as OpenReplayLog does (a ".zip" is unpacked first, a
  // ".gz" read as it inflates); false when it could not, with the reason in why.
  bool OpenReplayFile(const QString& fileName, QString* why = nullptr);
  void replay(QObject* sender);
  void setPlaybackSpeed(QObject* sender);
  void ClosePlaybackFile(QObject* sender);
  // The computer's clock stamps the input again: the replay's clock stops following the drain.
  void StopFollowingClock();
  void SetReplayStopPoint(QObject* sender);
  void JumpTo(QObject* sender);
  QString ReplayFileName() const;
  int64_t ReplayFilePosition() const;
  int64_t ReplayFileSize() const;
  // A replay file is loaded ("Play" enabled) / playing ("Play" reads "Pause").
  bool ReplayLoaded() const;
  bool ReplayPlaying() const;
  void ClickPlay();
  void ClickCloseFile();

 private:
  // Whether a session database may be written at all (not in a read-only start).
  bool DatabaseAllowed() const;
  void SetReplayItemsEnabled(bool enabled);
  void SetMapReplaySpeed(double factor);
  void TestStopPoints(int64_t durationMs);
  // The next line of the log (lines a stop point left in the feed buffer first); fromLog says
  // whether it came from the file (and is new to the relay's stations). False at the end, and
  // when the file cannot be read (told).
  bool ReadReplayLine(QByteArray& line, bool* fromLog = nullptr);
  bool ReplayAtEnd();
  // Sends the relay's stations the lines of the log decoded since the last call (skipped ones,
  // with relay false, are dropped): the lines still waiting to be decoded stay unsent.
  void RelayDecodedReplayLines(bool relay = true);

  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  SessionHost& host_;
  InputDrain& drain_;
  TRMON& decoder_;
  Hooks hooks_;
  QAction* play_ = nullptr;  // read by every drained packet, found once
  // The host's reader of the log, as the headless tool reads it; the rest of a burst after the line
  // that reached a stop point goes back to it, to be read again when the replay goes on.
  LogFeeder& feeder_;
  QString replayName_;
  std::function<qint64()> replayPosition_;
  qint64 replaySize_ = 0;
  // Lines read from the log and not yet sent to the relay's stations, in order: a line goes out
  // once it is decoded, so the stations never run ahead of a paused replay.
  QByteArray replayUnrelayed_;
  int32_t playLoopDepth_ = 0;  // Play loops on the stack (a Play click inside one only resumes it)
  QDateTime playClicked_;      // the stop messages count from here
};
