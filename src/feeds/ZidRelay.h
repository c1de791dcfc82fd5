#pragma once

// The ZID relay: other stations take the ZID V2 stream from this one. The relay server (plain TCP,
// every address, backlog 15) greets a new peer with the cached first message of each timing channel
// and its banner, then passes on every received chunk as it came. The relay client keeps one
// outgoing connection to a configured station and passes the same chunks to it. Peers may send
// short commands back; each is cut into lines here and handed on as CommandReceived.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class LineFramer;

inline constexpr const char* kZidRelayBanner = "Dravolin ZID Protocol V2 Relay Server";
// As the results-feed relay: at most this many peers (others are refused with an announcement); a
// peer whose bytes wait, here or in the system's send buffer, and that has taken none of them for
// the stall time stopped reading and is dropped (feeds/StationReading.h), and one past its share of
// the send budget is dropped whatever it reads, so no station can slow the stream or grow our
// memory. A peer that keeps reading rides out the bursts of a full-speed upstream.
inline constexpr int32_t kZidRelayMaxPeers = 64;
// What the relay client lets wait for its station before it gives the connection up.
inline constexpr qint64 kZidRelayDropThreshold = qint64(16) << 20;
inline constexpr qint64 kZidRelaySendBudget = qint64(256) << 20;
inline constexpr int32_t kZidRelayStallMs = 5000;
// Commands are short words and subscription lines; a longer line is cut off and ignored.
inline constexpr qsizetype kZidRelayMaxCommand = 4096;

class ZidRelayServer : public QObject {
  Q_OBJECT

 public:
  using CacheProvider = std::function<QList<QByteArray>()>;

  explicit ZidRelayServer(QObject* parent = nullptr);
  ~ZidRelayServer() override;

  // Listens on 0.0.0.0 (address may name another for tests). False when the port cannot be taken.
  bool Listen(quint16 port, const QString& address = QStringLiteral("0.0.0.0"));
  void Close();
  bool IsListening() const;
  quint16 Port() const;
  int32_t ClientCount() const { return static_cast<int32_t>(clients_.size()); }
  void SetCacheProvider(CacheProvider provider) { caches_ = std::move(provider); }
  void SetSendBudget(qint64 bytes) { sendBudget_ = std::max<qint64>(bytes, 1); }
  void SetStallTimeout(int32_t ms);
  void SetMaxPeers(int32_t count) { maxPeers_ = std::max(count, 1); }
  int32_t MaxPeers() const { return maxPeers_; }

  // A received chunk, exactly as received, to every connected peer.
  void Broadcast(const QByteArray& chunk);

 signals:
  void CommandReceived(const QString& line);
  void Announcement(const QString& text);

 private:
  struct Client;
  void OnNewConnection();
  void OnReadyRead(Client* client);
  void Drop(QTcpSocket* socket);
  void DropAll(const std::vector<std::pair<QTcpSocket*, QString>>& dropped);
  void CheckStalls();

  QTcpServer* server_;
  std::vector<std::unique_ptr<Client>> clients_;
  CacheProvider caches_;
  qint64 sendBudget_ = kZidRelaySendBudget;
  int32_t stallMs_ = kZidRelayStallMs;
  QTimer stallTimer_;
  int32_t maxPeers_ = kZidRelayMaxPeers;
};

class ZidRelayClient : public QObject {
  Q_OBJECT

 public:
  explicit ZidRelayClient(QObject* parent = nullptr);
  ~ZidRelayClient() override;

  QString Addr;
  QString Port = QStringLiteral("11000");
  // Health ticks since the connection was last tried.
  int32_t Tag = 0;

  // Connects to Addr:Port, giving up after timeoutMs. Nothing happens for an unusable address.
  void Connect(int32_t timeoutMs);
  void Close();
  bool IsConnected() const;
  bool IsClosed() const;
  // The chunk to the station when connected; a stalled station is dropped.
  void Send(const QByteArray& chunk);
  void SetDropThreshold(qint64 bytes) { dropThreshold_ = bytes; }

 signals:
  void CommandReceived(const QString& line);

 private:
  void OnReadyRead();

  QTcpSocket* socket_;
  std::unique_ptr<LineFramer> framer_;
  QTimer connectTimeout_;
  qint64 dropThreshold_ = kZidRelayDropThreshold;
};
