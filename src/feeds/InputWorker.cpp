#include "feeds/InputWorker.h"

#include <QFile>
#include <QFileInfo>

#include "feeds/RawFeedBuffer.h"
#include "platform/TextEncoding.h"
#include "utils/TextRoutines.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <limits>

namespace {

// The socket keeps at most this much unread; a paused thread thereby holds the server back
// through TCP instead of growing memory.
constexpr qint64 kSocketReadBuffer = 4 << 20;
// A read smaller than this starts a gathering pause; a larger one is a burst, read at once.
constexpr qint64 kGatherBelow = 16 << 10;
// Lines held for a new run beyond this are let go without waiting for the model.
constexpr qsizetype kMaxHeld = 16 << 20;

// The run-description record: "$B" and its fields, cut by "," or by TAB.
bool IsRunLine(const QByteArray& line, char* delimiter) {
  const qsizetype comma = line.indexOf("$B,");
  const qsizetype tab = line.indexOf("$B\t");
  if (comma < 0 && tab < 0) return false;
  *delimiter = (comma >= 0 && (tab < 0 || comma < tab)) ? ',' : '\t';
  return true;
}

QString RunTextOf(const QByteArray& line, char delimiter) {
  QString rest = DecodeWindows1252(line.endsWith("\r\n") ? line.chopped(2) : line);
  const QString delim{QLatin1Char(delimiter)};
  QString field;
  NextField(delim, rest, field);
  NextField(delim, rest, field);
  return field.trimmed();
}

}  // namespace

InputWorker::InputWorker(TInputThread* owner, const InputSettings& settings, const InputThreadOptions& options)
    : owner_(owner),
      options_(options),
      framer_(options.MaxLineBytes, LineFramer::Mode::AnyLineEnd),
      settings_(settings),
      logPath_(options.LogPath) {}

void InputWorker::Execute() {
  if (log_.IsOpen()) {
    log_.WriteMarker(SessionMarker(QStringLiteral("*** Close Session from Thread.Execute - "), session_, MarkerSource(),
                                   QDateTime::currentDateTime()));
    log_.Close();
  }
  OpenNextLog();
  if (options_.RoundMs > 0) {
    timer_ = new QTimer(this);
    timer_->setInterval(options_.RoundMs);
    connect(timer_, &QTimer::timeout, this, &InputWorker::Supervise);
    timer_->start();
  }
  roomTimer_ = new QTimer(this);
  roomTimer_->setSingleShot(true);
  roomTimer_->setInterval(10);
  connect(roomTimer_, &QTimer::timeout, this, &InputWorker::ReadSocket);
  gatherTimer_ = new QTimer(this);
  gatherTimer_->setSingleShot(true);
  gatherTimer_->setInterval(options_.GatherMs);
  connect(gatherTimer_, &QTimer::timeout, this, &InputWorker::ReadSocket);
  // The first attempt need not wait a whole round.
  Supervise();
}

void InputWorker::Shutdown(QThread* moveTo) {
  if (timer_) {
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
  }
  delete roomTimer_;
  roomTimer_ = nullptr;
  delete gatherTimer_;
  gatherTimer_ = nullptr;
  if (socket_) {
    {
      QMutexLocker lock(&pauseMutex_);
      pauseCount_ = 0;
    }
    // What the socket holds was received: it reaches the log and the buffer past the bound.
    unbounded_ = true;
    ReadBeforeAbort();
    socket_->abort();
    delete socket_;
    socket_ = nullptr;
  }
  if (waiting_) FinishNewRun(session_);
  log_.Close();
  moveToThread(moveTo);
}

void InputWorker::Supervise() {
  {
    QMutexLocker lock(&pauseMutex_);
    if (pauseCount_ > 0) return;
    if (waiting_ && waitDeadline_.hasExpired()) FinishNewRun(session_);
  }
  // A quiet feed still gets what a full disk refused written once there is room again.
  log_.RetryPending();
  // Lines waiting in the socket for room in the buffer are no quiet feed.
  if (socket_ && socket_->bytesAvailable() > 0) idleCount = 0;
  const int32_t idle = ++idleCount;
  const int32_t timeout = Settings().IdleTimeout;
  const auto state = socket_ ? socket_->state() : QAbstractSocket::UnconnectedState;
  if (state == QAbstractSocket::ConnectedState) {
    if (idle <= timeout) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString where = session_.EventName + QStringLiteral(" - ") + session_.RunName + QStringLiteral(" (") +
                          session_.SessionCode + QStringLiteral(") @") +
                          now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString time = now.time().toString(QStringLiteral("H:mm:ss.zzz"));
    // The texts say 5 seconds whatever the timeout is: readers of old logs search for them.
    DebugLog(QStringLiteral("SocketClosing @ ") + time + QStringLiteral(" - no data for 5 seconds  - ") + where);
    ReadBeforeAbort();
    socket_->abort();
    const bool checkered = session_.FlagStatus == QStringLiteral("K");
    if (checkered)
      DebugLog(QStringLiteral("SocketClosed @ ") + time + QStringLiteral(" - no data for 5 seconds - ") + where +
               QStringLiteral(" ") + session_.FlagStatus + QStringLiteral(" to COLD ***"));
    session_.FlagStatus = QStringLiteral("C");
    emit owner_->IdleClosed(checkered);
    return;
  }
  if (state == QAbstractSocket::UnconnectedState) {
    // What the closed connection sent and the buffer had no room for yet is read first.
    if (socket_ && socket_->bytesAvailable() > 0) return;
    StartConnecting();
    return;
  }
  if (idle > 2 * timeout) {
    // The attempt neither succeeded nor failed: give it up and start again next round.
    socket_->abort();
    log_.WriteMarker(ConnectionMarker(QStringLiteral("Reset Input Connection (idle)"), session_, MarkerSource(),
                                      QDateTime::currentDateTime()));
  }
}

void InputWorker::Reconnect() {
  {
    QMutexLocker lock(&pauseMutex_);
    if (pauseCount_ > 0) return;  // the round after Resume connects to the new pair
  }
  if (socket_) {
    ReadBeforeAbort();
    socket_->abort();
  }
  StartConnecting();
}

void InputWorker::StartConnecting() {
  idleCount = 0;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  framer_.TakeRest();
  connectedOnce_ = false;
  closePending_ = false;
  const InputSettings settings = Settings();
  socket_ = new QTcpSocket(this);
  socket_->setReadBufferSize(kSocketReadBuffer);
  connect(socket_, &QTcpSocket::readyRead, this, &InputWorker::GatherSocket);
  connect(socket_, &QAbstractSocket::stateChanged, this, &InputWorker::OnStateChanged);
  const QHostAddress local(settings.LocalAddr);
  if (!local.isNull() && local != QHostAddress::AnyIPv4 && local != QHostAddress::Any) socket_->bind(local, 0);
  bool portOk = false;
  const uint port = settings.PrimaryPort.trimmed().toUInt(&portOk);
  if (!portOk || port == 0 || port > 65535) return;  // stays closed; tried again next round
  socket_->connectToHost(settings.PrimaryAddr.trimmed(), static_cast<quint16>(port));
}

void InputWorker::OnStateChanged(QAbstractSocket::SocketState state) {
  auto* socket = qobject_cast<QTcpSocket*>(sender());
  if (state == QAbstractSocket::ConnectedState) {
    SetOnline(true);
    if (socket == socket_) {
      connectedOnce_ = true;
      // One "Start Log" per connection made: a server that is not there leaves no trail of them.
      const QDateTime now = QDateTime::currentDateTime();
      log_.WriteMarker(ConnectionMarker(QStringLiteral("Start Log"), session_, MarkerSource(), now));
      log_.WriteMarker(ConnectionMarker(QStringLiteral("Connected"), session_, MarkerSource(), now));
    }
  } else if (state == QAbstractSocket::UnconnectedState) {
    if (socket == socket_) {
      ReadSocket();
      // What the server sent before it closed and the buffer had no room for yet is still to be
      // read: the feed ends for the program only after it (ReadSocket finishes the close).
      if (socket_->bytesAvailable() > 0) {
        closePending_ = true;
        return;
      }
    }
    FinishClose(socket);
  }
}

void InputWorker::FinishClose(QTcpSocket* socket) {
  SetOnline(false);
  if (socket != socket_ || connectedOnce_) {
    log_.WriteMarker(
        ConnectionMarker(QStringLiteral("Closed"), session_, MarkerSource(), QDateTime::currentDateTime()));
  } else if (!lastWaitingLine_.isValid() || lastWaitingLine_.hasExpired(options_.WaitingLineMs)) {
    // An attempt that found no server: the retries go on every round, the log hears of them rarely.
    lastWaitingLine_.start();
    log_.WriteMarker(
        ConnectionMarker(QStringLiteral("waiting for server"), session_, MarkerSource(), QDateTime::currentDateTime()));
  }
}

void InputWorker::GatherSocket() {
  if (!socket_ || !gatherTimer_ || options_.GatherMs <= 0 || unbounded_ || readNow_) {
    ReadSocket();
    return;
  }
  if (gatherTimer_->isActive()) return;
  // A read bound at what the socket already holds stops its reads from the kernel, so what arrives
  // meanwhile waits there and comes in one piece when ReadSocket lifts the bound.
  // A burst (a catch-up after a reconnect) is read at full speed: only small packets wait.
  const qint64 held = socket_->bytesAvailable();
  if (held <= 0 || held >= kGatherBelow) {
    ReadSocket();
    return;
  }
  socket_->setReadBufferSize(std::min(held, kSocketReadBuffer));
  gatherTimer_->start();
}

void InputWorker::ReadBeforeAbort() {
  ReadSocket();
  // What a gathering pause left in the kernel is received too: the server counts it as sent.
  const QScopedValueRollback<bool> now(readNow_, true);
  if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) socket_->waitForReadyRead(0);
}

void InputWorker::ReadSocket() {
  if (gatherTimer_ && gatherTimer_->isActive()) gatherTimer_->stop();
  if (socket_) socket_->setReadBufferSize(kSocketReadBuffer);
  QMutexLocker lock(&pauseMutex_);
  if (pauseCount_ > 0 || !socket_) return;
  ReleaseHeld();
  // Read no more than the buffer has room for; the rest stays in the socket and TCP holds the
  // server back, so a feed faster than the drain costs no memory and loses nothing.
  const qint64 room =
      unbounded_ ? std::numeric_limits<qint64>::max() : qint64(options_.MaxBufferedBytes) - qint64(RawFeedSize());
  const qint64 available = socket_->bytesAvailable();
  if (available > 0 && room > 0) framer_.Append(socket_->read(std::min(room, available)));
  // A connection that ended mid-line hands its unfinished line to the raw log only: no record.
  const bool ended = socket_->state() == QAbstractSocket::UnconnectedState && socket_->bytesAvailable() == 0;
  std::vector<LineFramer::Framed> framed;
  framer_.TakeFramed(framed, ended);
  droppedBytes = framer_.DroppedBytes();
  if (!framed.empty()) Deliver(framed);
  if (socket_->bytesAvailable() > 0) {
    WaitForRoom();
  } else if (closePending_ && ended) {
    closePending_ = false;
    FinishClose(socket_);
  }
}

void InputWorker::WaitForRoom() {
  if (!roomTimer_ || roomTimer_->isActive()) return;
  ++throttleCount;
  roomTimer_->start();
}

void InputWorker::Deliver(std::vector<LineFramer::Framed>& framed) {
  idleCount = 0;
  SetOnline(true);
  if (owner_->LinesWanted()) {
    QByteArray all;
    for (const LineFramer::Framed& f : framed) all += f.line;
    if (!all.isEmpty()) emit owner_->LinesReceived(all);
  }
  for (const LineFramer::Framed& f : framed) {
    if (!f.line.contains("$B")) {
      Pass(f.line, f.raw);
      continue;
    }
    // Only a run-description line can change where the lines go; cut the piece at each one.
    // Such a piece is either plain (its lines are its bytes) or one line and its bytes.
    const bool plain = f.line.size() == f.raw.size();
    QByteArray pass;
    QByteArray passRaw;
    qsizetype start = 0;
    while (start < f.line.size()) {
      qsizetype end = f.line.indexOf("\r\n", start);
      end = end < 0 ? f.line.size() : end + 2;
      const QByteArray line = f.line.mid(start, end - start);
      start = end;
      char delimiter = ',';
      if (IsRunLine(line, &delimiter)) WatchRun(line, delimiter, &pass, &passRaw);
      pass += line;
      if (plain) passRaw += line;
    }
    Pass(pass, plain ? passRaw : f.raw);
  }
}

void InputWorker::WatchRun(const QByteArray& line, char delimiter, QByteArray* pass, QByteArray* passRaw) {
  const QString runText = RunTextOf(line, delimiter);
  const QString last = lastRunText_;
  lastRunText_ = runText;
  const bool newRun = !last.isEmpty() && last != QStringLiteral("0") && runText != QStringLiteral("0") &&
                      runText != QStringLiteral("95") && runText != last;
  if (!newRun) return;
  // What came before the run line belongs to the old log.
  Pass(*pass, *passRaw);
  pass->clear();
  passRaw->clear();
  if (waiting_) FinishNewRun(session_);
  log_.WriteMarker(NewRunMarker(last, runText, session_, QDateTime::currentDateTime()));
  log_.Close();
  waiting_ = true;
  waitingRun_ = runText;
  waitDeadline_ = QDeadlineTimer(options_.NewRunWaitMs);
  QByteArray runLine = line;
  const qsizetype cr = runLine.indexOf('\r');
  if (cr >= 0) runLine.truncate(cr);
  emit owner_->NewRunDetected(last, runText, runLine.trimmed());
  if (!owner_->isSignalConnected(QMetaMethod::fromSignal(&TInputThread::NewRunDetected))) FinishNewRun(session_);
}

void InputWorker::Pass(const QByteArray& lines, const QByteArray& raw) {
  if (lines.isEmpty() && raw.isEmpty()) return;
  if (waiting_) {
    held_ += lines;
    heldRaw_ += raw;
    if (held_.size() > kMaxHeld || heldRaw_.size() > kMaxHeld) FinishNewRun(session_);
    return;
  }
  log_.Write(raw);
  if (!lines.isEmpty()) AppendRawFeed(lines);
}

void InputWorker::FinishNewRun(const LogSessionFields& session) {
  waiting_ = false;
  session_ = session;
  OpenNextLog();
  log_.Write(heldRaw_);
  heldRaw_.clear();
  newRunPending = true;
  emit owner_->NewRunStarted(waitingRun_);
  // The held lines reach the buffer only now, after the model's reset; while paused they wait.
  if (pauseCount_ == 0) ReleaseHeld();
}

void InputWorker::ReleaseHeld() {
  if (waiting_ || held_.isEmpty()) return;
  AppendRawFeed(held_);
  held_.clear();
}

void InputWorker::NewSession(const LogSessionFields& session) {
  if (waiting_) {
    QMutexLocker lock(&pauseMutex_);
    FinishNewRun(session);
    return;
  }
  session_ = session;
  OpenNextLog();
}

QString InputWorker::FinishSessionLog(const QString& closeMarker, const QString& finalPath, const QString& nextPath,
                                      const QString& nextMarker) {
  QString finished;
  if (log_.IsOpen()) {
    if (!closeMarker.isEmpty()) log_.WriteMarker(closeMarker);
    finished = log_.FileName();
  }
  log_.Close();
  if (!finished.isEmpty() && !finalPath.isEmpty() &&
      QFileInfo(finished).absoluteFilePath() != QFileInfo(finalPath).absoluteFilePath()) {
    const QString target = FreeLogName(finalPath);
    if (QFile::rename(finished, target)) finished = target;
  }
  if (!nextPath.isEmpty()) {
    const QFileInfo next(nextPath);
    QString usedPath;
    const auto opened = log_.Open(next.absolutePath() + u'/', options_.FallbackLogPath, next.fileName(), session_,
                                  MarkerSource(), &usedPath);
    if (opened == RawSessionLog::Opened::Failed) {
      log_.Close();
    } else if (!nextMarker.isEmpty()) {
      log_.WriteMarker(nextMarker);
    }
  }
  QMutexLocker lock(&infoMutex_);
  currentLogName_ = log_.IsOpen() ? log_.FileName() : QString();
  return finished;
}

void InputWorker::WriteCloseFileMarker() {
  if (log_.IsOpen()) log_.WriteMarker(CloseFileMarker(session_, MarkerSource(), QDateTime::currentDateTime()));
}

void InputWorker::OpenNextLog() {
  if (session_.SessionCode == QStringLiteral("new")) return;
  log_.Close();
  const QString name = RawLogFileName(session_, options_.Title, QDate::currentDate());
  QString usedPath;
  const auto opened = log_.Open(LogPath(), options_.FallbackLogPath, name, session_, MarkerSource(), &usedPath);
  {
    QMutexLocker lock(&infoMutex_);
    logPath_ = usedPath;
    currentLogName_ = log_.FileName();
  }
  if (opened == RawSessionLog::Opened::Failed) {
    log_.Close();
    emit owner_->Announcement(QStringLiteral("Could not open logifle. Please check write permissions for file ") +
                              log_.FileName());
  }
}

void InputWorker::SetOnline(bool value) {
  if (online.exchange(value) != value) emit owner_->OnlineChanged(value);
}

void InputWorker::DebugLog(const QString& text) {
  if (options_.DebugLogPath.isEmpty()) return;
  QFile file(options_.DebugLogPath);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(EncodeWindows1252(text) + "\r\n");
}

LogMarkerSource InputWorker::MarkerSource() const {
  const InputSettings settings = Settings();
  return {options_.Title, options_.VersionText, settings.PrimaryAddr, settings.PrimaryPort};
}

void InputWorker::Pause() {
  QMutexLocker lock(&pauseMutex_);
  ++pauseCount_;
}

bool InputWorker::Resume() {
  QMutexLocker lock(&pauseMutex_);
  if (pauseCount_ > 0) --pauseCount_;
  return pauseCount_ == 0;
}

int32_t InputWorker::PauseCount() const {
  QMutexLocker lock(&pauseMutex_);
  return pauseCount_;
}

InputSettings InputWorker::Settings() const {
  QMutexLocker lock(&infoMutex_);
  return settings_;
}

void InputWorker::SetServer(const QString& addr, const QString& port) {
  QMutexLocker lock(&infoMutex_);
  ApplyNewServer(settings_, addr, port);
}

void InputWorker::SetLocalAddr(const QString& localAddr) {
  QMutexLocker lock(&infoMutex_);
  settings_.LocalAddr = localAddr;
}

QString InputWorker::CurrentLogName() const {
  QMutexLocker lock(&infoMutex_);
  return currentLogName_;
}

QString InputWorker::LogPath() const {
  QMutexLocker lock(&infoMutex_);
  return logPath_;
}
