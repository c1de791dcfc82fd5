#include "feeds/RelayServer.h"

#include "feeds/LineFramer.h"
#include "feeds/StationReading.h"
#include "platform/Errors.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

namespace {

constexpr int kBacklog = 15;
// Clients send nothing but a request line; anything longer is cut and dropped.
constexpr qsizetype kMaxClientLine = 4096;
// What a station's socket holds at most; the rest waits in the station's queue of shared pieces.
constexpr qint64 kWriteAhead = 256 * 1024;

QString Now(const char* format) { return QDateTime::currentDateTime().toString(QLatin1String(format)); }

QString Seconds(const QElapsedTimer& timer) { return QString::number(double(timer.elapsed()) / 1000.0, 'f', 3); }

QString PeerOf(const QTcpSocket* socket) { return socket->peerAddress().toString(); }

}  // namespace

struct RelayServer::Client {
  QTcpSocket* socket = nullptr;
  int32_t tag = -1;  // -1: receives feed lines; from "$GETSESSION" on, its snapshot slot
  LineFramer framer{kMaxClientLine};
  QString peer;
  bool gone = false;  // left during a walk over the clients; removed by Sweep
  bool pumping = false;
  // Bytes accepted for this station and not yet written to its socket: pieces shared with the
  // other stations (the same feed lines, the same snapshot), each kept once in memory.
  std::deque<QByteArray> queue;
  qsizetype headOffset = 0;
  qint64 queued = 0;
  // Snapshot state.
  bool waiting = false;  // asked; the snapshot is being made
  uint64_t wantVersion = 0;
  QElapsedTimer requested;
  bool sending = false;
  qint64 snapshotBytes = 0;
  QElapsedTimer transferStart;
  StationReading reading;
};

struct RelayServer::BuildLink {
  QMutex mutex;
  RelayServer* relay = nullptr;
};

RelayServer::RelayServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)), link_(std::make_shared<BuildLink>()) {
  link_->relay = this;
  server_->setListenBacklogSize(kBacklog);
  connect(server_, &QTcpServer::newConnection, this, &RelayServer::OnNewConnection);
  stallTimer_.setInterval(1000);
  connect(&stallTimer_, &QTimer::timeout, this, &RelayServer::CheckStalls);
}

RelayServer::~RelayServer() {
  {
    QMutexLocker lock(&link_->mutex);
    link_->relay = nullptr;
  }
  Close();
}

void RelayServer::SetStallTimeout(int32_t ms) {
  stallMs_ = std::max<int32_t>(ms, 1);
  stallTimer_.setInterval(std::clamp(stallMs_ / 4, 10, 1000));
}

bool RelayServer::Listen(const QString& address, quint16 port) {
  Close();
  QHostAddress host;
  const QString text = address.trimmed();
  if (text.isEmpty() || text == QStringLiteral("0.0.0.0"))
    host = QHostAddress::Any;
  else if (!host.setAddress(text))
    return false;
  if (!server_->listen(host, port)) return false;
  stallTimer_.start();
  return true;
}

bool RelayServer::Close() {
  if (server_->isListening()) server_->close();
  stallTimer_.stop();
  // Take the list first: closing a socket reports its departure, which edits the list.
  std::vector<std::unique_ptr<Client>> gone;
  gone.swap(clients_);
  for (auto& client : gone) {
    if (client->gone) continue;
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
  }
  slots_.clear();
  if (!gone.empty()) emit ClientCountChanged(0, false);
  return !server_->isListening();
}

bool RelayServer::IsListening() const { return server_->isListening(); }

quint16 RelayServer::Port() const { return server_->serverPort(); }

int32_t RelayServer::ClientCount() const {
  return static_cast<int32_t>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->gone; }));
}

qint64 RelayServer::PendingBytes() const {
  qint64 total = 0;
  for (const auto& c : clients_)
    if (!c->gone) total += Unsent(c.get());
  return total;
}

qint64 RelayServer::Unsent(const Client* client) const { return client->queued + client->socket->bytesToWrite(); }

qint64 RelayServer::Share() const {
  return std::min(dropThreshold_, sendBudget_ / std::max<int32_t>(ClientCount(), 1));
}

void RelayServer::OnNewConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (ClientCount() >= maxClients_) {
      emit Announcement(QStringLiteral("Relay client ") + PeerOf(socket) + QStringLiteral(" refused: ") +
                        QString::number(maxClients_) + QStringLiteral(" clients connected (the limit)"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->peer = PeerOf(socket);
    Client* c = client.get();
    clients_.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { OnClientReadyRead(c); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { Pump(c); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnClientGone(socket); });
    c->reading.Write(socket, "Dravolin Relay Server\r\n");
    emit ClientCountChanged(ClientCount(), true);
  }
}

RelayServer::Client* RelayServer::Find(QTcpSocket* socket) const {
  for (const auto& c : clients_)
    if (c->socket == socket && !c->gone) return c.get();
  return nullptr;
}

void RelayServer::OnClientGone(QTcpSocket* socket) {
  Client* client = Find(socket);
  if (!client) return;
  // A client that leaves in the middle of its snapshot releases the slot.
  if (client->tag > 0) FreeSlot(client->tag);
  client->gone = true;
  client->queue.clear();
  client->queued = 0;
  socket->disconnect(this);
  socket->deleteLater();
  // A departure reported while the clients are walked (a write that found the peer gone) only
  // marks the client; it leaves the list when the walk is over.
  Sweep();
  emit ClientCountChanged(ClientCount(), false);
}

void RelayServer::Sweep() {
  if (walking_ > 0) return;
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const auto& c) { return c->gone; }),
                 clients_.end());
}

void RelayServer::Drop(Client* client, const QString& why) {
  if (client->gone) return;
  emit Announcement(QStringLiteral("Relay client ") + client->peer + QStringLiteral(" dropped: ") + why);
  QTcpSocket* socket = client->socket;
  socket->abort();
  OnClientGone(socket);
}

void RelayServer::Queue(Client* client, const QByteArray& bytes) {
  if (bytes.isEmpty() || client->gone) return;
  client->queue.push_back(bytes);
  client->queued += bytes.size();
  Pump(client);
}

void RelayServer::Pump(Client* client) {
  if (client->gone || client->pumping) return;
  QTcpSocket* socket = client->socket;
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  client->pumping = true;
  ++walking_;
  while (!client->gone && !client->queue.empty()) {
    bool wrote = false;
    while (!client->gone && !client->queue.empty()) {
      const qint64 room = kWriteAhead - socket->bytesToWrite();
      if (room <= 0) break;
      const QByteArray& head = client->queue.front();
      const qint64 take = std::min<qint64>(room, head.size() - client->headOffset);
      const qint64 written = client->reading.Write(socket, head.constData() + client->headOffset, take);
      if (written <= 0) break;
      wrote = true;
      client->headOffset += written;
      client->queued -= written;
      if (client->headOffset >= head.size()) {
        client->queue.pop_front();
        client->headOffset = 0;
      }
    }
    if (!wrote || client->gone) break;
    // Hand the bytes to the system now, so bytesToWrite counts only what the station has not taken;
    // when the system took them all, no bytesWritten is coming for the rest: go on here.
    socket->flush();
    if (client->gone || socket->bytesToWrite() > 0) break;
  }
  client->pumping = false;
  --walking_;
  if (!client->gone && client->sending && client->queue.empty() && socket->bytesToWrite() == 0) SessionSent(client);
  Sweep();
}

void RelayServer::Broadcast(const QByteArray& lines) {
  if (lines.isEmpty() || clients_.empty()) return;
  ++walking_;
  const qint64 share = Share();
  // By index: a connection that comes in during the walk is appended, and departures only mark.
  for (size_t i = 0; i < clients_.size(); ++i) {
    Client* c = clients_[i].get();
    if (c->gone || c->tag != -1) continue;
    if (c->socket->state() != QAbstractSocket::ConnectedState) continue;
    // A station that has not taken what it got before, past its share, stopped reading. A burst
    // larger than the share goes to a station that keeps up: the pieces are shared, not copied.
    if (Unsent(c) > share) {
      Drop(c, QStringLiteral("it stopped reading the feed"));
      continue;
    }
    Queue(c, lines);
  }
  --walking_;
  Sweep();
}

void RelayServer::OnClientReadyRead(Client* client) {
  if (client->gone) return;
  client->framer.Append(client->socket->readAll());
  QByteArray line;
  while (client->framer.TakeLine(&line)) {
    // Other lines are read and dropped; a client being served asks nothing more.
    if (client->tag != -1 || !line.contains("$GETSESSION")) continue;
    RequestSnapshot(client);
    return;
  }
}

int32_t RelayServer::TakeSlot() {
  if (slots_.empty()) slots_.assign(2, false);
  for (size_t i = 1; i < slots_.size(); ++i)
    if (!slots_[i]) {
      slots_[i] = true;
      return static_cast<int32_t>(i);
    }
  slots_.push_back(true);
  return static_cast<int32_t>(slots_.size() - 1);
}

void RelayServer::FreeSlot(int32_t slot) {
  if (slot > 0 && size_t(slot) < slots_.size()) slots_[slot] = false;
}

void RelayServer::RequestSnapshot(Client* client) {
  emit Announcement(QStringLiteral("Session requested by: ") + client->peer + QStringLiteral(" Creating Snapshot ") +
                    Now("yyyy-MM-dd H:mm:ss"));
  client->tag = TakeSlot();
  client->waiting = true;
  client->wantVersion = modelVersion_;
  client->requested.start();
  // Stations that ask before the model changes share one snapshot.
  if (cache_.valid && cache_.version == modelVersion_) {
    if (cache_.streamBytes >= 0) AnnounceSaved(client, cache_.streamBytes);
    ServeSnapshot(client, cache_);
    return;
  }
  if (!building_) StartBuild();
}

void RelayServer::StartBuild() {
  building_ = true;
  buildVersion_ = modelVersion_;
  ++builds_;
  QElapsedTimer clock;
  clock.start();
  const uint64_t version = buildVersion_;
  QByteArray bytes;
  QString failure;
  try {
    if (writer_) {
      // The stream is written here, where the model lives; only its compression moves off.
      QByteArray stream = writer_();
      if (!stream.isEmpty()) {
        streamBytes_ = stream.size();
        for (const auto& c : clients_)
          if (!c->gone && c->waiting && c->wantVersion <= version) AnnounceSaved(c.get(), stream.size());
        std::thread([link = link_, version, stream = std::move(stream), clock] {
          QByteArray compressed;
          QString error;
          try {
            compressed = CompressBytes(stream, kSnapshotDeflateLevel);
          } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
          }
          const double seconds = double(clock.elapsed()) / 1000.0;
          // Under the link's lock the relay cannot go away while the result is posted to it.
          QMutexLocker lock(&link->mutex);
          RelayServer* relay = link->relay;
          if (!relay) return;
          QMetaObject::invokeMethod(
              relay,
              [relay, version, compressed, error, seconds] { relay->BuildDone(version, compressed, error, seconds); },
              Qt::QueuedConnection);
        }).detach();
        return;
      }
    } else if (provider_) {
      bytes = provider_();
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  BuildDone(version, bytes, failure, double(clock.elapsed()) / 1000.0);
}

void RelayServer::AnnounceSaved(const Client* client, qint64 streamBytes) {
  emit Announcement(QStringLiteral("Session Save: ") + client->peer + QStringLiteral(" Session Saved (") +
                    QString::number(streamBytes) + QStringLiteral(" bytes @ ") + Now("H:mm:ss") + QStringLiteral(" (") +
                    Seconds(client->requested) + QLatin1Char(')'));
}

void RelayServer::BuildDone(uint64_t version, const QByteArray& bytes, const QString& failure, double seconds) {
  building_ = false;
  Snapshot made;
  made.version = version;
  made.valid = true;
  made.bytes = bytes;
  made.failure = failure;
  made.seconds = seconds;
  made.streamBytes = std::exchange(streamBytes_, -1);
  if (version == modelVersion_) cache_ = made;
  bool later = false;
  ++walking_;
  for (size_t i = 0; i < clients_.size(); ++i) {
    Client* c = clients_[i].get();
    if (c->gone || !c->waiting) continue;
    if (c->wantVersion <= version)
      ServeSnapshot(c, made);
    else
      later = true;  // asked after the model changed: a newer snapshot follows
  }
  --walking_;
  Sweep();
  if (later && !building_ && server_->isListening()) StartBuild();
}

void RelayServer::ServeSnapshot(Client* client, const Snapshot& snapshot) {
  client->waiting = false;
  if (snapshot.bytes.isEmpty()) {
    // Nothing to send: say so and end the connection rather than leave the station waiting.
    emit Announcement(QStringLiteral("Session Save: ") + client->peer +
                      QStringLiteral(" no session snapshot could be made") +
                      (snapshot.failure.isEmpty() ? QString() : QStringLiteral(": ") + snapshot.failure));
    QTcpSocket* socket = client->socket;
    socket->disconnectFromHost();
    if (Find(socket) && socket->state() == QAbstractSocket::UnconnectedState) OnClientGone(socket);
    return;
  }
  emit Announcement(QStringLiteral("Session Save: ") + client->peer + QStringLiteral(" Session Compressed ") +
                    Now("H:mm:ss") + QStringLiteral(" (") + Seconds(client->requested) + QLatin1Char(')'));
  client->snapshotBytes = snapshot.bytes.size();
  client->sending = true;
  client->transferStart.start();
  emit Announcement(QStringLiteral("Session requested by: ") + client->peer + QStringLiteral(" Sending ") +
                    QString::number(snapshot.bytes.size()) + QStringLiteral(" bytes @ ") + Now("H:mm:ss"));
  // The same bytes for every station: the queue holds a shared reference, not a copy.
  const QByteArray size = "SIZE:" + QByteArray::number(snapshot.bytes.size()) + "\r\n";
  client->queue.push_back(size);
  client->queue.push_back(snapshot.bytes);
  client->queued += size.size() + snapshot.bytes.size();
  Pump(client);
}

void RelayServer::SessionSent(Client* client) {
  client->sending = false;
  QTcpSocket* socket = client->socket;
  const int32_t slot = client->tag;
  emit Announcement(QStringLiteral("Session Sent to: ") + client->peer + QStringLiteral(" (") +
                    QString::number(client->snapshotBytes) + QStringLiteral(" bytes in ") +
                    Seconds(client->transferStart) + QStringLiteral(" s) @ ") + Now("H:mm:ss"));
  FreeSlot(slot);
  client->tag = -2;  // served: neither feed lines nor a slot any more
  client->reading.Write(socket, "TRANSFER COMPLETE.\r\n");
  socket->disconnectFromHost();  // sends what is left, then closes
}

void RelayServer::CheckStalls() {
  ++walking_;
  for (size_t i = 0; i < clients_.size(); ++i) {
    Client* c = clients_[i].get();
    if (c->gone) continue;
    // A station served the feed that reads nothing would keep its slot from the stations after it.
    // One waiting for its snapshot is not dropped for the time the snapshot takes to make.
    const bool fed = c->tag == -1;
    if (c->reading.Stalled(c->socket, c->queued, stallMs_) && (c->sending || fed))
      Drop(c, fed ? QStringLiteral("it stopped reading the feed") : QStringLiteral("it stopped reading the session"));
  }
  --walking_;
  Sweep();
}

bool RelayWouldFeedItself(const QString& feedAddr, const QString& feedPort, const QString& relayPort) {
  const QString addr = feedAddr.trimmed();
  const bool local =
      addr.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || addr == QStringLiteral("127.0.0.1");
  return local && feedPort.trimmed() == relayPort.trimmed();
}

QString RelayConflictMessage(const QString& relayPort, const QString& feedAddr, const QString& feedPort) {
  return QStringLiteral("RelayServer (") + relayPort + QStringLiteral(") and T&&S Connection (") + feedAddr +
         QLatin1Char(':') + feedPort + QStringLiteral(") cannot be the same.\r\n") +
         QStringLiteral(
             "RelayServer disabled. Please select a different RelayServer Port and/or change the T&&S Server IP");
}

void RelayServer::ServeLiveSessionSnapshot(Session& session) {
  SetSnapshotWriter([&session] {
    QByteArray stream;
    QString error;
    if (!WriteSessionSnapshot(session, stream, &error)) throw EInOutError(error);
    return stream;
  });
}
