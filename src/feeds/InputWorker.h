#pragma once

// The part of TInputThread that lives on its thread; only InputThread.cpp uses it.

#include "feeds/InputThread.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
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

 private:
  void Supervise();
  void StartConnecting();
  void OnStateChanged(QAbstractSocket::SocketState state);
  void Deliver(const QByteArray& lines);
  void WatchRun(const QByteArray& line, char delimiter, QByteArray* pass);
  void Pass(const QByteArray& lines);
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
  QString lastRunText_;

  // Between a new run number and NewSession: lines for the new log and RawFeedBuffer wait here.
  bool waiting_ = false;
  QString waitingRun_;
  QDeadlineTimer waitDeadline_;
  QByteArray held_;

  mutable QMutex pauseMutex_;  // held while a batch of lines is handed on, so Pause is a barrier
  int32_t pauseCount_ = 0;

  mutable QMutex infoMutex_;  // settings and names read from other threads
  InputSettings settings_;
  QString currentLogName_;
  QString logPath_;
};
