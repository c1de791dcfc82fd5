#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
struct Session;

// The relay server: passes every feed line on to other stations and answers "$GETSESSION" with
// the compressed session snapshot. It lives on the thread that creates it (the GUI thread).
//
// Protocol: the banner "Dravolin Relay Server" CR LF; then every feed line; a client line holding
// "$GETSESSION" is answered with "SIZE:" n CR LF, n snapshot bytes and "TRANSFER COMPLETE." CR LF,
// and the server closes that connection. A client being served gets no feed lines.
//
// Under load: at most MaxClients stations (others are refused with an announcement); what is not
// yet sent is kept once and shared by the stations, and a station that holds more unsent bytes
// than its share of the send budget is dropped; a station being sent the feed or a snapshot whose
// bytes wait (here or in the system's send buffer) and that takes none of them for the stall time
// is dropped (connected, reading nothing: feeds/StationReading.h). One snapshot is made per state
// of the model and sent to every station that asked for it before the model changed.
class RelayServer : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kDefaultDropThreshold = qint64(16) << 20;
  static constexpr int32_t kDefaultMaxClients = 64;
  // Counted per station; the pieces are shared, so what is held in memory is far less.
  static constexpr qint64 kDefaultSendBudget = qint64(256) << 20;
  static constexpr int32_t kDefaultStallMs = 30000;
  // The compressed snapshot to send; empty when there is none. Called on this object's thread.
  using SnapshotProvider = std::function<QByteArray()>;
  // The snapshot stream, not compressed; called on this object's thread (the model's), and the
  // compression runs on a worker thread.
  using SnapshotWriter = std::function<QByteArray()>;

  explicit RelayServer(QObject* parent = nullptr);
  ~RelayServer() override;

  // address "0.0.0.0" listens on every address. False (and closed) when listening fails.
  bool Listen(const QString& address, quint16 port);
  // Stops listening and closes every client; false when the port is still open.
  bool Close();
  bool IsListening() const;
  quint16 Port() const;
  int32_t ClientCount() const;

  void SetSnapshotProvider(SnapshotProvider provider) { provider_ = std::move(provider); }
  void SetSnapshotWriter(SnapshotWriter writer) { writer_ = std::move(writer); }
  // Serves the live session: its snapshot stream is written on this thread and compressed off it.
  void ServeLiveSessionSnapshot(Session& session);
  // A feed client with more than this many bytes not yet sent is dropped, so a station that stops
  // reading can neither slow the feed nor grow our memory. The share of the send budget may be less.
  void SetDropThreshold(qint64 bytes) { dropThreshold_ = bytes; }
  // Stations beyond this many are refused ([RelayServer] "MaxClients").
  void SetMaxClients(int32_t count) { maxClients_ = std::max<int32_t>(count, 1); }
  int32_t MaxClients() const { return maxClients_; }
  // Unsent bytes of all stations together; each station's share is the budget over their number.
  void SetSendBudget(qint64 bytes) { sendBudget_ = std::max<qint64>(bytes, 1); }
  // A station being sent a snapshot or the feed whose bytes wait, here or in the system, and that
  // takes nothing for this long is dropped.
  void SetStallTimeout(int32_t ms);

  // The model changed: the next request gets a new snapshot.
  void ModelChanged() {
    ++modelVersion_;
    cache_ = {};
  }
  // Snapshots made so far (each one built and compressed once).
  int64_t SnapshotBuilds() const { return builds_; }
  // Bytes accepted for the stations and not yet taken by the system, all stations together.
  qint64 PendingBytes() const;

 public slots:
  // One or more whole feed lines, each with its CR LF, to every feed client, in order.
  void Broadcast(const QByteArray& lines);

 signals:
  void Announcement(const QString& text);
  // joined: a station came; otherwise one left (or the server closed).
  void ClientCountChanged(int32_t count, bool joined);

 private:
  struct Client;
  struct Snapshot {
    uint64_t version = 0;
    bool valid = false;
    QByteArray bytes;
    QString failure;
    double seconds = 0;
    qint64 streamBytes = -1;  // the snapshot stream before compression; -1: not known
  };

  void OnNewConnection();
  void OnClientReadyRead(Client* client);
  void OnClientGone(QTcpSocket* socket);
  void Drop(Client* client, const QString& why);
  void Sweep();
  void Queue(Client* client, const QByteArray& bytes);
  void Pump(Client* client);
  qint64 Unsent(const Client* client) const;
  qint64 Share() const;
  void RequestSnapshot(Client* client);
  void StartBuild();
  void BuildDone(uint64_t version, const QByteArray& bytes, const QString& failure, double seconds);
  // "Session Save: <peer> Session Saved (<n> bytes @ <time> (<seconds since the request>)".
  void AnnounceSaved(const Client* client, qint64 streamBytes);
  void ServeSnapshot(Client* client, const Snapshot& snapshot);
  void SessionSent(Client* client);
  void CheckStalls();
  int32_t TakeSlot();
  void FreeSlot(int32_t slot);
  Client* Find(QTcpSocket* socket) const;

  QTcpServer* server_;
  std::vector<std::unique_ptr<Client>> clients_;
  int32_t walking_ = 0;      // walks over clients_ under way: departures wait for Sweep
  std::vector<bool> slots_;  // snapshot slots; slot 0 is never used
  SnapshotProvider provider_;
  SnapshotWriter writer_;
  qint64 dropThreshold_ = kDefaultDropThreshold;
  int32_t maxClients_ = kDefaultMaxClients;
  qint64 sendBudget_ = kDefaultSendBudget;
  int32_t stallMs_ = kDefaultStallMs;
  QTimer stallTimer_;

  uint64_t modelVersion_ = 1;
  Snapshot cache_;
  bool building_ = false;
  uint64_t buildVersion_ = 0;
  qint64 streamBytes_ = -1;  // of the build under way
  int64_t builds_ = 0;
  // The compression runs on a thread of its own that reports back through this link; a relay that
  // goes away cuts the link instead of waiting for a result nobody needs.
  struct BuildLink;
  std::shared_ptr<BuildLink> link_;
};

// True when a relay on relayPort would feed the program its own feed back: the feed comes from
// "localhost" (any case) or "127.0.0.1" on the same port.
bool RelayWouldFeedItself(const QString& feedAddr, const QString& feedPort, const QString& relayPort);

// The refusal shown then.
QString RelayConflictMessage(const QString& relayPort, const QString& feedAddr, const QString& feedPort);
