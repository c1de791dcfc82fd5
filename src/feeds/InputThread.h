#pragma once

#include "feeds/InputSettings.h"
#include "feeds/LineFramer.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RawSessionLog.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QThread;
class InputWorker;

// What the input thread needs of the program besides the connection settings.
struct InputThreadOptions {
  QString LogPath;          // folder of the raw session logs
  QString FallbackLogPath;  // the data folder's "logfiles", used when LogPath cannot be written
  QString DebugLogPath;     // diagnostic log; empty writes none
  QString Title = QStringLiteral("Teskaro");
  QString VersionText;
  int32_t RoundMs = 1000;       // one supervising round; the idle timeout counts rounds
                                // 0: no clock of its own, the owner runs each round (RunRound)
  int32_t NewRunWaitMs = 5000;  // how long lines wait for the model's reset on a new run
  qsizetype MaxLineBytes = LineFramer::kDefaultMaxLine;
  // RawFeedBuffer is not filled past this; the rest waits in the socket (see kRawFeedBound).
  qsizetype MaxBufferedBytes = kRawFeedBound;
  // While no server answers, one "waiting for server" marker per this long at most.
  int32_t WaitingLineMs = 60000;
  // Bytes that arrive are gathered this long in the kernel and read in one piece: one wake-up for
  // many small packets. Well under the drain's period, so no line reaches the model later; 0 reads each at once.
  int32_t GatherMs = 20;
};

// The results-feed client: its own thread with an event loop owns the TCP socket. Every line is
// written to the raw session log, appended under TheRawFeed().Lock to TheRawFeed().Buffer and offered to the
// relay through LinesReceived. A supervising round each RoundMs reconnects a closed socket,
// closes a feed that stayed quiet past the idle timeout and resets a hung connection attempt.
// The thread never touches the model: what the model must do is announced by queued signals.
class TInputThread : public QObject {
  Q_OBJECT

 public:
  TInputThread(const InputSettings& settings, const InputThreadOptions& options, QObject* parent = nullptr);
  ~TInputThread() override;

  // Closes a log left open (with its marker), opens the next one and starts connecting.
  void Start();
  // Closes the socket and the log, ends the loop and joins the thread. Final.
  void Stop();
  bool IsRunning() const;

  // A counted, cooperative suspension (replay, restore): while paused no line is taken off the
  // socket (it waits in the socket, held back by TCP) and the connection is not supervised.
  // When Pause returns, no further line reaches RawFeedBuffer until the matching Resume.
  void Pause();
  void Resume();
  int32_t PauseCount() const;

  // The live session as the log names and markers quote it; the model's owner keeps it current.
  void SetSessionFields(const LogSessionFields& session);
  // Closes the raw log and opens the next one named after session. After NewRunDetected this
  // also ends the wait: the held lines go to the new log and RawFeedBuffer, and NewRunPending is set.
  void NewSession(const LogSessionFields& session);
  // Writes one marker line of the program's own to the raw log (the session close, for one).
  void WriteLogMarker(const QString& line);
  // Writes the "*** CloseFile in NewLogFile - " marker when a log is open (the "Logfile" command,
  // before the session close and NewSession).
  void WriteCloseFileMarker();
  void CloseLog();
  // Ends a session's log where the log is written, on the input thread: writes closeMarker (when
  // not empty) and closes the log; when finalPath is set and differs, renames the log to a free
  // form of it (FreeLogName); when nextPath is set, opens it (appending) as the log and writes
  // nextMarker. Gives the finished log's name (renamed or not; empty when none was open).
  QString FinishSessionLog(const QString& closeMarker, const QString& finalPath, const QString& nextPath,
                           const QString& nextMarker);

  // The server to use from the next connection attempt on; see ApplyNewServer.
  void SetServer(const QString& addr, const QString& port);
  void SetLocalAddr(const QString& localAddr);
  // A new server entered by the user: SetServer, then the thread closes its socket and connects to
  // the new pair at once (queued to the thread that owns the socket).
  void Reconnect(const QString& addr, const QString& port);
  InputSettings Settings() const;

  // Runs one supervising round now and returns when it is done: the clock, when RoundMs is 0.
  void RunRound();

  bool Online() const;
  int32_t IdleCount() const;
  // Bytes of the feed left out as garbage (control bytes, over-long lines); the raw log has them.
  qint64 DroppedBytes() const;
  // Times the thread stopped reading because RawFeedBuffer was full.
  qint64 ThrottleCount() const;
  bool NewRunPending() const;
  // Reads and clears NewRunPending (the drain does so before starting a new session).
  bool TakeNewRunPending();
  QString CurrentLogName() const;
  QString LogPath() const;
  // Whether LinesReceived is emitted: only a listening relay wants the lines, and each emission
  // wakes the receiving thread once per socket read.
  void SetLinesWanted(bool wanted) { linesWanted_.store(wanted, std::memory_order_relaxed); }
  bool LinesWanted() const { return linesWanted_.load(std::memory_order_relaxed); }

 signals:
  // One or more whole lines, in feed order, for the relay server's clients.
  void LinesReceived(const QByteArray& lines);
  // A new run number arrived. The old log got its marker and is closed; the run-description line
  // and the lines after it wait until the model was reset (getRunDescription) and NewSession is
  // called with the new run's fields, or until NewRunWaitMs pass.
  void NewRunDetected(const QString& oldRun, const QString& newRun, const QByteArray& runLine);
  // The new run's log is open and NewRunPending is set.
  void NewRunStarted(const QString& newRun);
  // The feed stayed quiet past the idle timeout and was closed: the live flag becomes "C".
  void IdleClosed(bool wasCheckered);
  void OnlineChanged(bool online);
  void Announcement(const QString& text);

 private:
  friend class InputWorker;
  void RunOnWorker(const std::function<void()>& call) const;

  QThread* thread_ = nullptr;
  InputWorker* worker_ = nullptr;
  bool started_ = false;
  bool stopped_ = false;
  std::atomic<bool> linesWanted_{false};
};
