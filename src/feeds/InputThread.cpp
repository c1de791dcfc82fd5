/*
 * Gives the owner a handle on a worker object that lives in a thread of its own. Log and session
 * work goes through RunOnWorker, which waits for the result; the start, a reconnect and the read
 * after a pause are queued and return at once. Pausing, settings and counters are calls or reads
 * made directly on the worker from the caller's thread. Start works once, and Stop is final.
 */
#include "feeds/InputThread.h"

#include "feeds/InputWorker.h"

#include <QMetaObject>
#include <QThread>

TInputThread::TInputThread(const InputSettings& settings, const InputThreadOptions& options, QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new InputWorker(this, settings, options)) {
  thread_->setObjectName(QStringLiteral("InputThread"));
  worker_->moveToThread(thread_);
}

// Stop joins the thread first, so the worker is not deleted while its event loop may still be
// running it.
TInputThread::~TInputThread() {
  Stop();
  delete worker_;
  delete thread_;
}

void TInputThread::Start() {
  if (started_ || stopped_) return;
  started_ = true;
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_] { w->Execute(); }, Qt::QueuedConnection);
}

void TInputThread::Stop() {
  if (stopped_) return;
  // Set before the started_ check, so that a Start after an early Stop does nothing too.
  stopped_ = true;
  if (!started_) return;
  // The socket is closed and the thread joined here, before anything it uses can go away.
  QThread* home = thread();
  RunOnWorker([w = worker_, home] { w->Shutdown(home); });
  // Shutdown has returned by now, so quit cannot end the loop ahead of it.
  thread_->quit();
  thread_->wait();
}

bool TInputThread::IsRunning() const { return started_ && !stopped_; }

// A blocking call queued to the thread it comes from would deadlock, so on the worker's own
// thread, or when the thread is not running, the call runs in place.
void TInputThread::RunOnWorker(const std::function<void()>& call) const {
  // Blocking is safe: the worker never waits for this thread.
  if (thread_->isRunning() && QThread::currentThread() != thread_)
    QMetaObject::invokeMethod(worker_, call, Qt::BlockingQueuedConnection);
  else
    call();
}

void TInputThread::Pause() { worker_->Pause(); }

void TInputThread::Resume() {
  if (worker_->Resume() && thread_->isRunning())
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->ReadSocket(); }, Qt::QueuedConnection);
}

int32_t TInputThread::PauseCount() const { return worker_->PauseCount(); }

void TInputThread::SetSessionFields(const LogSessionFields& session) {
  // Capturing session by reference works because RunOnWorker returns only after the call has run.
  RunOnWorker([w = worker_, &session] { w->SetSessionFields(session); });
}

void TInputThread::NewSession(const LogSessionFields& session) {
  RunOnWorker([w = worker_, &session] { w->NewSession(session); });
}

void TInputThread::WriteLogMarker(const QString& line) {
  RunOnWorker([w = worker_, &line] { w->WriteMarker(line); });
}

void TInputThread::WriteCloseFileMarker() {
  RunOnWorker([w = worker_] { w->WriteCloseFileMarker(); });
}

void TInputThread::CloseLog() {
  RunOnWorker([w = worker_] { w->CloseLog(); });
}

QString TInputThread::FinishSessionLog(const QString& closeMarker, const QString& finalPath, const QString& nextPath,
                                       const QString& nextMarker) {
  QString finished;
  RunOnWorker([&] { finished = worker_->FinishSessionLog(closeMarker, finalPath, nextPath, nextMarker); });
  return finished;
}

void TInputThread::SetServer(const QString& addr, const QString& port) { worker_->SetServer(addr, port); }
void TInputThread::Reconnect(const QString& addr, const QString& port) {
  // The pair is stored before the reconnect is queued, so the worker finds the new one; when not
  // running, only the pair is stored.
  worker_->SetServer(addr, port);
  if (IsRunning())
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->Reconnect(); }, Qt::QueuedConnection);
}
void TInputThread::SetLocalAddr(const QString& localAddr) { worker_->SetLocalAddr(localAddr); }
InputSettings TInputThread::Settings() const { return worker_->Settings(); }
void TInputThread::RunRound() {
  if (IsRunning()) RunOnWorker([w = worker_] { w->Supervise(); });
}

bool TInputThread::Online() const { return worker_->online; }
int32_t TInputThread::IdleCount() const { return worker_->idleCount; }
qint64 TInputThread::DroppedBytes() const { return worker_->droppedBytes; }
qint64 TInputThread::ThrottleCount() const { return worker_->throttleCount; }
bool TInputThread::NewRunPending() const { return worker_->newRunPending; }
// Reading and clearing in one exchange means a flag set in between is not lost.
bool TInputThread::TakeNewRunPending() { return worker_->newRunPending.exchange(false); }
QString TInputThread::CurrentLogName() const { return worker_->CurrentLogName(); }
QString TInputThread::LogPath() const { return worker_->LogPath(); }
