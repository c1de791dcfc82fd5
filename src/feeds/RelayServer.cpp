#include "feeds/RelayServer.h"

#include "feeds/LineFramer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace {

constexpr int kBacklog = 15;
// Clients send nothing but a request line; anything longer is cut and dropped.
constexpr qsizetype kMaxClientLine = 4096;

QString Now(const char* format) { return QDateTime::currentDateTime().toString(QLatin1String(format)); }

QString Seconds(const QElapsedTimer& timer) {
  return QString::number(double(timer.elapsed()) / 1000.0, 'f', 3);
}

QString PeerOf(const QTcpSocket* socket) { return socket->peerAddress().toString(); }

}  // namespace

struct RelayServer::Client {
  QTcpSocket* socket = nullptr;
  int32_t tag = -1;  // -1: receives feed lines; from "$GETSESSION" on, its snapshot slot
  LineFramer framer{kMaxClientLine};
  QString peer;
  qint64 snapshotBytes = 0;
  bool sending = false;
  QElapsedTimer transferStart;
};

RelayServer::RelayServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  server_->setListenBacklogSize(kBacklog);
  connect(server_, &QTcpServer::newConnection, this, &RelayServer::OnNewConnection);
}

RelayServer::~RelayServer() { Close(); }

bool RelayServer::Listen(const QString& address, quint16 port) {
  Close();
  QHostAddress host;
  const QString text = address.trimmed();
  if (text.isEmpty() || text == QStringLiteral("0.0.0.0"))
    host = QHostAddress::Any;
  else if (!host.setAddress(text))
    return false;
  return server_->listen(host, port);
}

void RelayServer::Close() {
  if (server_->isListening()) server_->close();
  // Take the list first: closing a socket reports its departure, which edits the list.
  std::vector<std::unique_ptr<Client>> gone;
  gone.swap(clients_);
  for (auto& client : gone) {
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
  }
  slots_.clear();
  if (!gone.empty()) emit ClientCountChanged(0);
}

bool RelayServer::IsListening() const { return server_->isListening(); }

quint16 RelayServer::Port() const { return server_->serverPort(); }

void RelayServer::OnNewConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->peer = PeerOf(socket);
    Client* c = client.get();
    clients_.push_back(std::move(client));
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { OnClientReadyRead(c); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnClientGone(socket); });
    socket->write("Dravolin Relay Server\r\n");
    emit ClientCountChanged(ClientCount());
  }
}

void RelayServer::OnClientGone(QTcpSocket* socket) {
  const auto it = std::find_if(clients_.begin(), clients_.end(),
                               [socket](const auto& c) { return c->socket == socket; });
  if (it == clients_.end()) return;
  // A client that leaves in the middle of its snapshot releases the slot.
  if ((*it)->tag > 0) FreeSlot((*it)->tag);
  clients_.erase(it);
  socket->disconnect(this);
  socket->deleteLater();
  emit ClientCountChanged(ClientCount());
}

RelayServer::Client* RelayServer::Find(QTcpSocket* socket) const {
  for (const auto& c : clients_)
    if (c->socket == socket) return c.get();
  return nullptr;
}

void RelayServer::Broadcast(const QByteArray& lines) {
  if (lines.isEmpty() || clients_.empty()) return;
  std::vector<QTcpSocket*> stalled;
  for (const auto& c : clients_) {
    if (c->tag != -1) continue;
    QTcpSocket* socket = c->socket;
    if (socket->state() != QAbstractSocket::ConnectedState) continue;
    if (socket->bytesToWrite() + lines.size() > dropThreshold_) {
      stalled.push_back(socket);
      continue;
    }
    socket->write(lines);
    // Hand the bytes to the system now, so bytesToWrite counts only what the station has not taken.
    socket->flush();
  }
  for (QTcpSocket* socket : stalled) {
    if (!Find(socket)) continue;
    emit Announcement(QStringLiteral("Relay client ") + Find(socket)->peer +
                      QStringLiteral(" dropped: it stopped reading the feed"));
    socket->abort();
    OnClientGone(socket);
  }
}

void RelayServer::OnClientReadyRead(Client* client) {
  client->framer.Append(client->socket->readAll());
  QByteArray line;
  while (client->framer.TakeLine(&line)) {
    // Other lines are read and dropped; a client being served asks nothing more.
    if (client->tag > 0 || !line.contains("$GETSESSION")) continue;
    ServeSnapshot(client);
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

void RelayServer::ServeSnapshot(Client* client) {
  QElapsedTimer start;
  start.start();
  emit Announcement(QStringLiteral("Session requested by: ") + client->peer +
                    QStringLiteral(" Creating Snapshot ") + Now("yyyy-MM-dd H:mm:ss"));
  client->tag = TakeSlot();
  QByteArray snapshot;
  QString failure;
  try {
    if (provider_) snapshot = provider_();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (snapshot.isEmpty()) {
    // Nothing to send: say so and end the connection rather than leave the station waiting.
    emit Announcement(QStringLiteral("Session Save: ") + client->peer +
                      QStringLiteral(" no session snapshot could be made") +
                      (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
    QTcpSocket* socket = client->socket;
    socket->disconnectFromHost();
    if (Find(socket) && socket->state() == QAbstractSocket::UnconnectedState) OnClientGone(socket);
    return;
  }
  emit Announcement(QStringLiteral("Session Save: ") + client->peer + QStringLiteral(" Session Compressed ") +
                    Now("H:mm:ss") + QStringLiteral(" (") + Seconds(start) + QLatin1Char(')'));
  client->snapshotBytes = snapshot.size();
  client->sending = true;
  client->transferStart.start();
  connect(client->socket, &QTcpSocket::bytesWritten, this, [this, client] { OnBytesWritten(client); });
  client->socket->write("SIZE:" + QByteArray::number(snapshot.size()) + "\r\n");
  client->socket->write(snapshot);
  emit Announcement(QStringLiteral("Session requested by: ") + client->peer + QStringLiteral(" Sending ") +
                    QString::number(snapshot.size()) + QStringLiteral(" bytes @ ") + Now("H:mm:ss"));
}

void RelayServer::OnBytesWritten(Client* client) {
  if (!client->sending || client->socket->bytesToWrite() > 0) return;
  SessionSent(client);
}

void RelayServer::SessionSent(Client* client) {
  client->sending = false;
  QTcpSocket* socket = client->socket;
  disconnect(socket, &QTcpSocket::bytesWritten, this, nullptr);
  const int32_t slot = client->tag;
  emit Announcement(QStringLiteral("Session Sent to: ") + client->peer + QStringLiteral(" (") +
                    QString::number(client->snapshotBytes) + QStringLiteral(" bytes in ") +
                    Seconds(client->transferStart) + QStringLiteral(" s) @ ") + Now("H:mm:ss"));
  FreeSlot(slot);
  client->tag = -2;  // served: neither feed lines nor a slot any more
  socket->write("TRANSFER COMPLETE.\r\n");
  socket->disconnectFromHost();  // sends what is left, then closes
}

bool RelayWouldFeedItself(const QString& feedAddr, const QString& feedPort, const QString& relayPort) {
  const QString addr = feedAddr.trimmed();
  const bool local = addr.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
                     addr == QStringLiteral("127.0.0.1");
  return local && feedPort.trimmed() == relayPort.trimmed();
}

QString RelayConflictMessage(const QString& relayPort, const QString& feedAddr, const QString& feedPort) {
  return QStringLiteral("RelayServer (") + relayPort + QStringLiteral(") and T&&S Connection (") + feedAddr +
         QLatin1Char(':') + feedPort + QStringLiteral(") cannot be the same.\r\n") +
         QStringLiteral("RelayServer disabled. Please select a different RelayServer Port and/or change the T&&S Server IP");
}
