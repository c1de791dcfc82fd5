#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "feeds/DrainListener.h"
#include "feeds/InputSettings.h"
#include "feeds/InputThread.h"
#include "feeds/RawSessionLog.h"

struct Session;

class TRMON;
class InputDrain;
class RelayServer;

// Classifies a new run from its run-description line and prepares the model for it, as the
// decoder's $B handler does, except that the session is always cleared, the run type is always
// the first letter of the run name and the session code is always "RMON". The held line itself
// then reaches the decoder as a repeat and changes nothing more.
void GetRunDescription(TRMON& decoder, const QString& line);

// The live session as the raw log names and markers quote it.
LogSessionFields CurrentLogSessionFields(Session& session);

// Follows a live results feed on the thread that owns the model: the input thread does the I/O,
// a precise timer drains the shared feed buffer into the model, and an optional relay server
// passes every line on and serves session snapshots. The main window and the headless tool share it.
// It listens to the drain for the input thread's pending new run while it lives.
class LiveFeed : public QObject, private DrainListener {
  Q_OBJECT

 public:
  struct Options {
    InputSettings Input;
    InputThreadOptions Thread;
    int32_t RelayPort = -1;  // below 0: no relay server
    QString RelayAddress = QStringLiteral("0.0.0.0");
    int32_t DrainIntervalMs = 125;  // 0: the owner drains (DrainNow) on its own timer
    // One drain ends after this long and leaves the backlog to the next tick, so a burst never
    // holds the thread that owns the model (its timers, the relay, the windows); 0: no limit.
    int32_t DrainSliceMs = 250;
    int32_t RelayMaxClients = 64;  // [RelayServer] "MaxClients"
  };

  LiveFeed(TRMON& decoder, InputDrain& drain, Options options, QObject* parent = nullptr);
  ~LiveFeed() override;

  // Opens the relay (when asked) and starts the input thread; false with a reason when the relay
  // port cannot be opened.
  bool Start(QString* error = nullptr);
  // Stops the input thread (joined), drains what it delivered and closes the relay. Final.
  // finalDrainMs >= 0 bounds that last drain (a run that must end on time); what it leaves stays
  // in RawFeedBuffer (and in the raw log), and the error log counts its lines.
  void Stop(int32_t finalDrainMs = -1);

  TInputThread& Input() { return *input_; }
  RelayServer* Relay() { return relay_.get(); }
  int64_t DecoderCalls() const { return calls_; }
  bool WasOnline() const { return wasOnline_; }

  // One drain of the shared feed buffer now: one slice of DrainSliceMs at most, so the owner's
  // event loop runs between passes whatever is buffered.
  void DrainNow();
  // Decodes everything delivered so far, however long it takes: for a feed whose server closed,
  // whose backlog is all there will be.
  void DrainAll();
  // A new run waits for the old run's lines to be decoded into the old session, slice by slice.
  bool NewRunPending() const { return pendingRun_.has_value(); }

 signals:
  // The server closed a connection that had been online.
  void FeedClosed();
  void Announcement(const QString& text);

 private:
  void OnNewRun(const QString& oldRun, const QString& newRun, const QByteArray& runLine);
  // One slice of the old run's lines; the new run begins once none is left.
  void ContinueNewRun();
  void BeginNewRun();
  void OnOnlineChanged(bool online);
  void PassSessionFields();
  void Drain(int32_t sliceMs);
  bool TakeNewRunPending() override;

  TRMON& decoder_;
  InputDrain& drain_;
  Options options_;
  std::unique_ptr<TInputThread> input_;
  std::unique_ptr<RelayServer> relay_;
  QTimer drainTimer_;
  LogSessionFields sentFields_;
  int64_t calls_ = 0;
  bool wasOnline_ = false;
  bool stopped_ = false;
  struct PendingRun {
    QString oldRun, newRun;
    QByteArray runLine;
  };
  std::optional<PendingRun> pendingRun_;
  bool swallowNewRun_ = false;  // the input's next pending run is a run of the past sent again
};
