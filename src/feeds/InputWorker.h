#pragma once

// The part of TInputThread that lives on its thread; only InputThread.cpp uses it.

#include "feeds/InputThread.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <atomic>

class QTcpSocket;
class QTimer;

class InputWorker : public QObject {
  Q_OBJECT

 public:
  InputWorker(TInputThread* owner, const InputSettings& settings, const InputThreadOptions& options);

  // Everything below runs on the worker's thread (or before it starts).
  void Execute();
  void Shutdown(QThread* moveTo);
  void NewSession(const LogSessionFields& session);
  void SetSessionFields(const LogSessionFields& session) { session_ = session; }
  void WriteMarker(const QString& line) { log_.WriteMarker(line); }
  void WriteCloseFileMarker();
  void CloseLog() { log_.Close(); }
  QString FinishSessionLog(const QString& closeMarker, const QString& finalPath, const QString& nextPath,
                           const QString& nextMarker);
  void ReadSocket();
  // readyRead: starts a gathering pause, ReadSocket ends it.
  void GatherSocket();
  // ReadSocket, then what the kernel still holds: the socket is about to be dropped.
  void ReadBeforeAbort();
  void Supervise();
  // Drops the socket (its pending bytes read first) and connects to the current primary pair.
  void Reconnect();

  // Safe from any thread.
  void Pause();
  bool Resume();  // true when the count dropped to 0
  int32_t PauseCount() const;
  InputSettings Settings() const;
  void SetServer(const QString& addr, const QString& port);
  void SetLocalAddr(const QString& localAddr);
  QString CurrentLogName() const;
  QString LogPath() const;

  std::atomic<bool> online{false};
  std::atomic<bool> newRunPending{false};
  std::atomic<int32_t> idleCount{0};
  std::atomic<qint64> droppedBytes{0};
  std::atomic<qint64> throttleCount{0};

 private:
  void StartConnecting();
  void OnStateChanged(QAbstractSocket::SocketState state);
  void FinishClose(QTcpSocket* socket);
  void Deliver(std::vector<LineFramer::Framed>& framed);
  void WatchRun(const QByteArray& line, char delimiter, QByteArray* pass, QByteArray* passRaw);
  void Pass(const QByteArray& lines, const QByteArray& raw);
  void WaitForRoom();
  void FinishNewRun(const LogSessionFields& session);
  void ReleaseHeld();
  void OpenNextLog();
  void SetOnline(bool value);
  void DebugLog(const QString& text);
  LogMarkerSource MarkerSource() const;

  TInputThread* owner_;
  InputThreadOptions options_;
  LogSessionFields session_;
  RawSessionLog log_;
  LineFramer framer_;
  QTcpSocket* socket_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* roomTimer_ = nullptr;    // while RawFeedBuffer is full: looks again for room
  QTimer* gatherTimer_ = nullptr;  // while active, the socket reads nothing more from the kernel
  QString lastRunText_;
  bool connectedOnce_ = false;  // the current socket reached the connected state
  bool closePending_ = false;   // the server closed; its last bytes wait for room in the buffer
  bool unbounded_ = false;      // shutting down: what the socket holds is read whatever the bound
  bool readNow_ = false;        // readyRead reads at once instead of gathering
  QElapsedTimer lastWaitingLine_;

  // Between a new run number and NewSession: lines for the new log and RawFeedBuffer wait here.
  bool waiting_ = false;
  QString waitingRun_;
  QDeadlineTimer waitDeadline_;
  QByteArray held_;
  QByteArray heldRaw_;  // the same lines as received, for the new log

  mutable QMutex pauseMutex_;  // held while a batch of lines is handed on, so Pause is a barrier
  int32_t pauseCount_ = 0;

  mutable QMutex infoMutex_;  // settings and names read from other threads
  InputSettings settings_;
  QString currentLogName_;
  QString logPath_;
};
