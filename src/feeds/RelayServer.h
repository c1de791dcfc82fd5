#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The relay server: passes every feed line on to other stations and answers "$GETSESSION" with
// the compressed session snapshot. It lives on the thread that creates it (the GUI thread).
//
// Protocol: the banner "Dravolin Relay Server" CR LF; then every feed line; a client line holding
// "$GETSESSION" is answered with "SIZE:" n CR LF, n snapshot bytes and "TRANSFER COMPLETE." CR LF,
// and the server closes that connection. A client being served gets no feed lines.
class RelayServer : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kDefaultDropThreshold = qint64(16) << 20;
  // The compressed snapshot to send; empty when there is none. Called on this object's thread.
  using SnapshotProvider = std::function<QByteArray()>;

  explicit RelayServer(QObject* parent = nullptr);
  ~RelayServer() override;

  // address "0.0.0.0" listens on every address. False (and closed) when listening fails.
  bool Listen(const QString& address, quint16 port);
  // Stops listening and closes every client.
  void Close();
  bool IsListening() const;
  quint16 Port() const;
  int32_t ClientCount() const { return static_cast<int32_t>(clients_.size()); }

  void SetSnapshotProvider(SnapshotProvider provider) { provider_ = std::move(provider); }
  // A feed client with more than this many bytes not yet sent is dropped, so a station that stops
  // reading can neither slow the feed nor grow our memory.
  void SetDropThreshold(qint64 bytes) { dropThreshold_ = bytes; }

 public slots:
  // One or more whole feed lines, each with its CR LF, to every feed client, in order.
  void Broadcast(const QByteArray& lines);

 signals:
  void Announcement(const QString& text);
  void ClientCountChanged(int32_t count);

 private:
  struct Client;

  void OnNewConnection();
  void OnClientReadyRead(Client* client);
  void OnClientGone(QTcpSocket* socket);
  void OnBytesWritten(Client* client);
  void ServeSnapshot(Client* client);
  void SessionSent(Client* client);
  int32_t TakeSlot();
  void FreeSlot(int32_t slot);
  Client* Find(QTcpSocket* socket) const;

  QTcpServer* server_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<bool> slots_;  // snapshot slots; slot 0 is never used
  SnapshotProvider provider_;
  qint64 dropThreshold_ = kDefaultDropThreshold;
};

// True when a relay on relayPort would feed the program its own feed back: the feed comes from
// "localhost" (any case) or "127.0.0.1" on the same port.
bool RelayWouldFeedItself(const QString& feedAddr, const QString& feedPort, const QString& relayPort);

// The refusal shown then.
QString RelayConflictMessage(const QString& relayPort, const QString& feedAddr, const QString& feedPort);
