/*
 * Runs one snapshot transfer at a time as a state machine driven by socket signals and timers:
 * Connecting, WaitingForSize, Receiving, then Idle. Lines go through the framer until the size
 * line arrives; from there the bytes are counted raw into data_, and reaching size_ starts the
 * loader. Failures after the start meet in Fail, which, like Abort and a successful end, goes
 * through Reset, so socket, timers and buffers are let go in one place. Finished is the last
 * signal of each of these ends.
 */
#include "feeds/GetSessionClient.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTcpSocket>

namespace {

// Lines before the size line are the banner and feed lines; none is anywhere near this long.
constexpr qsizetype kMaxLineBeforeSize = 64 * 1024;

// Kilobytes here are 1000 bytes, with three decimals: 1234567 bytes gives 1234.567, padded on the
// left to width.
QString Kb(qint64 bytes, int width) { return QStringLiteral("%1").arg(double(bytes) / 1000.0, width, 'f', 3); }

QString Now(const char* format) { return QDateTime::currentDateTime().toString(QLatin1String(format)); }

}  // namespace

GetSessionClient::GetSessionClient(QObject* parent) : QObject(parent), framer_(kMaxLineBeforeSize) {
  // These three fire once per start; rateTimer_ stays repeating, since it measures window after
  // window.
  connectTimer_.setSingleShot(true);
  stallTimer_.setSingleShot(true);
  deadlineTimer_.setSingleShot(true);
  SetLimits(Limits{});
  connect(&deadlineTimer_, &QTimer::timeout, this, [this] {
    if (state_ == State::WaitingForSize || state_ == State::Receiving)
      Fail(QStringLiteral("Get Session - Failed: not done within ") +
           QString::number(deadlineTimer_.interval() / 1000.0, 'f', 1) + QStringLiteral(" s (") + Figures() +
           QLatin1Char(')'));
  });
  connect(&rateTimer_, &QTimer::timeout, this, &GetSessionClient::CheckRate);
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    if (state_ == State::Connecting)
      Fail(QStringLiteral("Get Session - Could not connect to ") + address_ + QLatin1Char(':') +
           QString::number(port_));
  });
  connect(&stallTimer_, &QTimer::timeout, this, [this] {
    if (state_ == State::WaitingForSize || state_ == State::Receiving)
      Fail(QStringLiteral("Get Session - Failed: no data from the server for ") +
           QString::number(stallTimer_.interval() / 1000.0, 'f', 1) + QStringLiteral(" s (") + Figures() +
           QLatin1Char(')'));
  });
}

GetSessionClient::~GetSessionClient() {
  // The socket is a child and is deleted only in the QObject destructor, after this class's
  // members are gone, so its signals must be cut off first.
  if (socket_) socket_->disconnect(this);
  SetBusy(false);
}

void GetSessionClient::SetTimeouts(int32_t connectMs, int32_t stallMs) {
  Limits limits = limits_;
  limits.ConnectMs = connectMs;
  limits.StallMs = stallMs;
  SetLimits(limits);
}

void GetSessionClient::SetLimits(const Limits& limits) {
  limits_ = limits;
  connectTimer_.setInterval(limits.ConnectMs);
  stallTimer_.setInterval(limits.StallMs);
  deadlineTimer_.setInterval(limits.DeadlineMs);
  // An interval of 0 would fire on every pass of the event loop, hence at least 1 ms.
  rateTimer_.setInterval(std::max(limits.RateWindowMs, 1));
}

// Compares the bytes gained since the last tick with the minimum and starts the next window. With
// the default limits a window of 163840 bytes passes and one of 163839 fails, however fast earlier
// windows were.
void GetSessionClient::CheckRate() {
  if (state_ != State::Receiving) return;
  // A server that trickles its bytes would keep the transfer running to its deadline.
  const qint64 window = data_.size() - windowStartBytes_;
  windowStartBytes_ = data_.size();
  if (window >= limits_.MinBytesPerWindow) return;
  const double seconds = limits_.RateWindowMs / 1000.0;
  Fail(QStringLiteral("Get Session - Failed: the server sends too slowly (") + Kb(window, 0) +
       QStringLiteral(" KB in ") + QString::number(seconds, 'f', 1) + QStringLiteral(" s, at least ") +
       Kb(limits_.MinBytesPerWindow, 0) + QStringLiteral(" KB needed; ") + Figures() + QLatin1Char(')'));
}

bool GetSessionClient::Start(const QString& address, quint16 port) {
  if (IsActive()) return false;
  Reset();
  address_ = address.trimmed();
  port_ = port;
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, &GetSessionClient::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &GetSessionClient::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &GetSessionClient::OnDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &GetSessionClient::OnError);
  connect(socket_, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
    // Indexed by Qt's SocketState, 0 (unconnected) to 6 (closing); host lookup and connecting
    // share a name, and closing already reads as closed.
    static const char* const names[] = {"Closed", "Connecting", "Connecting", "Connected",
                                        "Bound",  "Listening",  "Closed"};
    const int i = int(s);
    if (i >= 0 && i < 7) emit Status(QStringLiteral("Get Session - ") + QLatin1String(names[i]));
  });
  // Set before connectToHost, because the socket's handlers act according to state_. The connect
  // timer covers the host lookup too.
  state_ = State::Connecting;
  transferStart_.start();
  connectTimer_.start();
  socket_->connectToHost(address_, port_);
  return true;
}

void GetSessionClient::OnConnected() {
  if (state_ != State::Connecting) return;
  connectTimer_.stop();
  state_ = State::WaitingForSize;
  size_ = -1;
  emit Announcement(QStringLiteral("Get Session Requested from server ") + address_ + QLatin1Char(':') +
                    QString::number(port_) + QStringLiteral(" @ ") + Now("yyyy-MM-dd H:mm:ss"));
  socket_->write("$GETSESSION COMPRESSED\r\n");
  // Restarted, so the seconds in Figures count from the request and leave out the time spent
  // connecting.
  transferStart_.start();
  stallTimer_.start();
  deadlineTimer_.start();
}

void GetSessionClient::OnReadyRead() {
  if (!socket_) return;
  if (state_ != State::WaitingForSize && state_ != State::Receiving) {
    socket_->readAll();  // "TRANSFER COMPLETE." and anything after the snapshot
    return;
  }
  // Arriving bytes restart the stall wait even while only banner or feed lines come in; the
  // deadline timer is not restarted and still bounds the whole transfer.
  stallTimer_.start();
  if (state_ == State::WaitingForSize) {
    framer_.Append(socket_->readAll());
    if (!TakeSizeLine()) return;
  }
  if (state_ != State::Receiving) return;
  // Reads no further than the announced size: with 1000 announced, 600 held and 900 waiting, 400
  // are taken and the other 300 never enter the snapshot. Nothing is missing when the bytes behind
  // the size line were already enough.
  const qint64 missing = size_ - data_.size();
  if (missing > 0) data_.append(socket_->read(missing));
  if (data_.size() == size_) Complete();
}

// True only once the state is Receiving. False means either that no size line is complete yet or
// that Fail has run and socket_ is null, so the caller must return without touching the socket.
bool GetSessionClient::TakeSizeLine() {
  QByteArray line;
  while (framer_.TakeLine(&line)) {
    if (!line.contains("SIZE:")) continue;  // the banner and feed lines before the answer
    QByteArray text = line;
    text.replace("SIZE:", "");
    text = text.trimmed();
    bool ok = false;
    const qint64 size = text.toLongLong(&ok);
    // Checked before the reserve below, so an announced number cannot ask for more than
    // kMaxSnapshotSize. "SIZE: 2048" leaves 2048; text that is no number, zero and negative values
    // end the transfer.
    if (!ok || size <= 0 || size > kMaxSnapshotSize) {
      Fail(QStringLiteral("Get Session - Failed: the server announced an invalid size \"") +
           QString::fromLatin1(text.left(40)) + QStringLiteral("\" (1 to ") + QString::number(kMaxSnapshotSize) +
           QStringLiteral(" bytes accepted)"));
      return false;
    }
    size_ = size;
    state_ = State::Receiving;
    windowStartBytes_ = 0;
    rateTimer_.start();
    // Bytes that came in behind the size line are the start of the snapshot.
    data_ = framer_.TakeRest();
    // A short snapshot can arrive whole together with the size line and the closing text, which is
    // cut off here.
    if (data_.size() > size_) data_.truncate(size_);
    data_.reserve(size_);
    emit Status(QStringLiteral("Get Session - Size:") + QString::fromLatin1(text));
    return true;
  }
  return false;
}

void GetSessionClient::Complete() {
  stallTimer_.stop();
  deadlineTimer_.stop();
  rateTimer_.stop();
  state_ = State::Idle;  // from here on further bytes are dropped
  emit Status(QStringLiteral("Get Session - Receiving: ") + Figures());
  // Written before the loader runs, so a snapshot the loader refuses is still saved. A copy that
  // cannot be opened does not stop the load.
  if (!saveCopyPath_.isEmpty()) {
    QSaveFile copy(saveCopyPath_);
    if (copy.open(QIODevice::WriteOnly)) {
      copy.write(data_);
      CommitSaveFile(copy);
    }
  }
  emit Status(QStringLiteral("Get Session - Received: ") + Figures());
  emit Announcement(QStringLiteral("Session Received from: ") + address_ + QLatin1Char(':') + QString::number(port_) +
                    QStringLiteral(" - ") + Figures() + QStringLiteral(" @ ") + Now("yyyy-MM-dd H:mm:ss"));
  QString error;
  bool loaded = false;
  // The loader replaces the live model: the drain holds still while it runs.
  SetBusy(true);
  try {
    // A missing loader, a false result and a standard exception all leave loaded false and share
    // the failure path below, which also ends the busy state.
    loaded = loader_ && loader_(data_, &error);
    if (!loader_) error = QStringLiteral("no loader");
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!loaded) {
    Fail(QStringLiteral("Get Session - Failed: the received session could not be loaded (") + error +
         QStringLiteral("); the current session is kept"));
    return;
  }
  emit SessionLoaded();
  // Taken now because Reset empties data_ and size_, from which the figures are made.
  const QString figures = Figures();
  emit Status(QStringLiteral("Get Session - Processed: ") + figures);
  Reset();
  SetBusy(false);
  emit Announcement(QStringLiteral("Session Processed: ") + figures + QStringLiteral(" @ ") +
                    Now("yyyy-MM-dd H:mm:ss"));
  // Emitted last, when the state is Idle and busy is off, so a receiver can call Start from its
  // handler.
  emit Finished(true, QString());
}

void GetSessionClient::OnDisconnected() {
  if (state_ == State::WaitingForSize || state_ == State::Receiving) {
    // Whatever is still buffered may complete the snapshot; the closing line is not needed.
    OnReadyRead();
    // Asked again because OnReadyRead may have completed the snapshot or failed on the size line;
    // only a transfer still waiting for bytes is reported as closed early.
    if (state_ == State::WaitingForSize || state_ == State::Receiving)
      Fail(QStringLiteral("Get Session - Failed: the server closed the connection (") + Figures() + QLatin1Char(')'));
  }
}

void GetSessionClient::OnError() {
  if (!socket_) return;
  // A server may close right after its last byte, so a remote close is no failure until the
  // buffered bytes have been read.
  if (socket_->error() == QAbstractSocket::RemoteHostClosedError) return;  // OnDisconnected decides
  if (IsActive())
    Fail(QStringLiteral("Get Session - Error: ") + socket_->errorString());
  else
    emit Status(QStringLiteral("Get Session - Error"));
}

void GetSessionClient::Abort() {
  if (!IsActive()) return;
  const QString figures = Figures();
  Reset();
  SetBusy(false);
  emit Status(QStringLiteral("Get Session - Aborted: ") + figures);
  emit Announcement(QStringLiteral("Get Session Aborted @ ") + Now("yyyy-MM-dd H:mm:ss"));
  emit Finished(false, QStringLiteral("Get Session - Aborted: ") + figures);
}

// Callers build the message, figures included, before the call, since Reset clears what the
// figures show. SetBusy emits only if the loader had been started.
void GetSessionClient::Fail(const QString& message) {
  Reset();
  SetBusy(false);
  emit Status(message);
  emit Announcement(message + QStringLiteral(" @ ") + Now("yyyy-MM-dd H:mm:ss"));
  emit Finished(false, message);
}

void GetSessionClient::Reset() {
  connectTimer_.stop();
  stallTimer_.stop();
  deadlineTimer_.stop();
  rateTimer_.stop();
  state_ = State::Idle;
  if (socket_) {
    // Disconnected before abort, whose own signals would otherwise re-enter the handlers here.
    // deleteLater is needed because Reset can run inside a signal of this very socket.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  // Drops unread text, so the next transfer does not begin with lines of this one.
  framer_.TakeRest();
  data_ = QByteArray();
  size_ = -1;
}

void GetSessionClient::SetBusy(bool busy) {
  // Emits on a change only, so the end paths can call this with false whether or not the loader
  // ran.
  if (busy_ == busy) return;
  busy_ = busy;
  emit InputBusyChanged(busy);
}

QString GetSessionClient::Figures() const {
  // size_ is -1 until the size line is read and is shown as 0.000.
  return Kb(data_.size(), 9) + QLatin1Char('/') + Kb(std::max<qint64>(size_, 0), 9) + QStringLiteral(" KB (") +
         QStringLiteral("%1").arg(double(transferStart_.elapsed()) / 1000.0, 6, 'f', 3) + QStringLiteral(" s)");
}
