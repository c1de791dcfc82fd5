/*
 * Passes a byte stream on to other stations and collects the command lines they send back. In the
 * server, each accepted socket gets a record with its own framer and reading state; Broadcast and
 * a timer both look for peers to give up and hand them to DropAll, which ends in Drop. The client
 * holds one outgoing socket, opened by Connect and fed by Send. Both directions run on Qt signals,
 * and both classes cut incoming bytes into lines through EmitLines.
 */
#include "feeds/ZidRelay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <utility>

#include "feeds/LineFramer.h"
#include "feeds/StationReading.h"

namespace {

constexpr int kBacklog = 15;

// Hands every complete line of the framer to emitLine, without its line end.
template <class Emit>
void EmitLines(LineFramer& framer, Emit emitLine) {
  // Bytes after the last complete line stay in the framer until a later read completes them. An
  // empty line is still emitted, as an empty string.
  QByteArray line;
  while (framer.TakeLine(&line)) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    emitLine(QString::fromUtf8(line));
  }
}

}  // namespace

// Held through unique_ptr, so its address stays the same when the vector grows; the readyRead
// handler keeps that raw pointer.
struct ZidRelayServer::Client {
  QTcpSocket* socket = nullptr;
  LineFramer framer{kZidRelayMaxCommand};
  StationReading reading;
};

ZidRelayServer::ZidRelayServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  server_->setListenBacklogSize(kBacklog);
  connect(server_, &QTcpServer::newConnection, this, &ZidRelayServer::OnNewConnection);
  SetStallTimeout(kZidRelayStallMs);
  // A quiet upstream broadcasts nothing, and a peer that stopped reading must still give up its slot.
  connect(&stallTimer_, &QTimer::timeout, this, &ZidRelayServer::CheckStalls);
}

void ZidRelayServer::SetStallTimeout(int32_t ms) {
  // Checks run at a quarter of the timeout, kept within 10 to 1000 ms: 5000 gives 1250, cut to
  // 1000, while 200 gives 50. A stall can therefore be noticed up to one interval late.
  stallMs_ = std::max(ms, 1);
  stallTimer_.setInterval(std::clamp(stallMs_ / 4, 10, 1000));
}

ZidRelayServer::~ZidRelayServer() { Close(); }

bool ZidRelayServer::Listen(quint16 port, const QString& address) {
  // The old listener and its peers go first, even if the new address or port then fails.
  Close();
  QHostAddress host(QHostAddress::AnyIPv4);
  if (address != QLatin1String("0.0.0.0") && !host.setAddress(address)) return false;
  if (!server_->listen(host, port)) return false;
  stallTimer_.start();
  return true;
}

void ZidRelayServer::Close() {
  if (server_->isListening()) server_->close();
  stallTimer_.stop();
  // The list is emptied and each socket disconnected from this object before abort, because abort
  // emits disconnected at once and would otherwise call Drop during the loop.
  std::vector<std::unique_ptr<Client>> gone;
  gone.swap(clients_);
  for (auto& client : gone) {
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
  }
}

bool ZidRelayServer::IsListening() const { return server_->isListening(); }

quint16 ZidRelayServer::Port() const { return server_->serverPort(); }

void ZidRelayServer::OnNewConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (ClientCount() >= maxPeers_) {
      emit Announcement(QStringLiteral("ZID relay peer ") + socket->peerAddress().toString() +
                        QStringLiteral(" refused: ") + QString::number(maxPeers_) +
                        QStringLiteral(" peers connected (the limit)"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto client = std::make_unique<Client>();
    client->socket = socket;
    Client* c = client.get();
    clients_.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { OnReadyRead(c); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
    // The first message of each channel, so the station starts with a whole picture, then the banner.
    if (caches_)
      for (const QByteArray& line : caches_()) c->reading.Write(socket, line);
    c->reading.Write(socket, QByteArray(kZidRelayBanner) + "\r\n");
  }
}

void ZidRelayServer::Drop(QTcpSocket* socket) {
  // A socket already removed is not found, so a second call for it does nothing.
  const auto it =
      std::find_if(clients_.begin(), clients_.end(), [socket](const auto& c) { return c->socket == socket; });
  if (it == clients_.end()) return;
  clients_.erase(it);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void ZidRelayServer::Broadcast(const QByteArray& chunk) {
  if (chunk.isEmpty() || clients_.empty()) return;
  // The budget is split evenly among the peers: 256 MiB gives a lone peer all of it, but each of
  // 64 only 4 MiB.
  const qint64 share = sendBudget_ / std::max<qint64>(ClientCount(), 1);
  // Collected first and dropped after the loop, since Drop erases from the list being walked.
  std::vector<std::pair<QTcpSocket*, QString>> dropped;
  for (const auto& c : clients_) {
    QTcpSocket* socket = c->socket;
    if (socket->state() != QAbstractSocket::ConnectedState) continue;
    if (socket->bytesToWrite() + chunk.size() > share) {
      dropped.emplace_back(socket, QStringLiteral("it cannot keep up with the stream"));
      continue;
    }
    c->reading.Write(socket, chunk);
    socket->flush();
  }
  DropAll(dropped);
}

void ZidRelayServer::CheckStalls() {
  std::vector<std::pair<QTcpSocket*, QString>> dropped;
  for (const auto& c : clients_)
    if (c->reading.Stalled(c->socket, 0, stallMs_))
      dropped.emplace_back(c->socket, QStringLiteral("it stopped reading the stream"));
  DropAll(dropped);
}

void ZidRelayServer::DropAll(const std::vector<std::pair<QTcpSocket*, QString>>& dropped) {
  for (const auto& [socket, why] : dropped) {
    // Announced before the drop, as an aborted socket no longer knows its peer address.
    emit Announcement(QStringLiteral("ZID relay peer ") + socket->peerAddress().toString() +
                      QStringLiteral(" dropped: ") + why);
    Drop(socket);
  }
}

void ZidRelayServer::OnReadyRead(Client* client) {
  client->framer.Append(client->socket->readAll());
  EmitLines(client->framer, [this](const QString& line) { emit CommandReceived(line); });
}

ZidRelayClient::ZidRelayClient(QObject* parent)
    : QObject(parent), socket_(new QTcpSocket(this)), framer_(std::make_unique<LineFramer>(kZidRelayMaxCommand)) {
  connectTimeout_.setSingleShot(true);
  connect(&connectTimeout_, &QTimer::timeout, this, [this] {
    if (socket_->state() != QAbstractSocket::ConnectedState) socket_->abort();
  });
  connect(socket_, &QTcpSocket::readyRead, this, &ZidRelayClient::OnReadyRead);
  connect(socket_, &QTcpSocket::connected, this, [this] {
    connectTimeout_.stop();
    // A fresh framer, so half a line from the previous connection is not joined to the first line
    // of this one.
    framer_ = std::make_unique<LineFramer>(kZidRelayMaxCommand);
  });
}

// Defined here because LineFramer is only forward-declared in the header, and unique_ptr needs the
// full type to delete it.
ZidRelayClient::~ZidRelayClient() = default;

void ZidRelayClient::Connect(int32_t timeoutMs) {
  bool ok = false;
  const uint port = Port.trimmed().toUInt(&ok);
  if (Addr.trimmed().isEmpty() || !ok || port == 0 || port > 65535) return;
  // Reached only with a usable address and port; it ends any current connection, even a working
  // one, and discards its unsent bytes.
  socket_->abort();
  socket_->connectToHost(Addr.trimmed(), quint16(port));
  connectTimeout_.start(timeoutMs);
}

void ZidRelayClient::Close() {
  connectTimeout_.stop();
  socket_->abort();
}

bool ZidRelayClient::IsConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

// Not the opposite of IsConnected: while a connection is being made, both are false.
bool ZidRelayClient::IsClosed() const { return socket_->state() == QAbstractSocket::UnconnectedState; }

void ZidRelayClient::Send(const QByteArray& chunk) {
  if (!IsConnected() || chunk.isEmpty()) return;
  // With the default 16 MiB, 15 waiting plus a chunk of 2 aborts the connection, losing both; a
  // sum exactly at the limit is still written.
  if (socket_->bytesToWrite() + chunk.size() > dropThreshold_) {
    socket_->abort();
    return;
  }
  socket_->write(chunk);
  socket_->flush();
}

void ZidRelayClient::OnReadyRead() {
  framer_->Append(socket_->readAll());
  EmitLines(*framer_, [this](const QString& line) { emit CommandReceived(line); });
}
