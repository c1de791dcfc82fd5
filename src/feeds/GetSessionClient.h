#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "feeds/LineFramer.h"

class QTcpSocket;

// The Get Session client: fetches the compressed session snapshot from another station's relay
// server and hands it to the loader. The live feed goes on being decoded while the bytes come in
// (the user follows the race meanwhile); only the loader's own run holds the drain off
// (InputBusyChanged), and the owner then replays onto the received session what the drain decoded
// since the request. A transfer ends within its deadline: a server that sends nothing for StallMs,
// or less than MinBytesPerWindow in a RateWindowMs, or is not done in DeadlineMs, fails it. Any
// failure (no connection, a bad size line, a socket error, a connection closed early, a silent or
// slow server, bytes the loader refuses) frees what was received and says what went wrong; the
// live model is only ever replaced by the loader itself.
class GetSessionClient : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxSnapshotSize = qint64(64) << 20;
  struct Limits {
    int32_t ConnectMs = 1000;
    int32_t StallMs = 20000;      // no byte at all for this long
    int32_t DeadlineMs = 300000;  // the whole transfer, from the request to the last byte
    int32_t RateWindowMs = 10000;
    qint64 MinBytesPerWindow = qint64(160) << 10;  // 16 KiB/s over every window
  };
  // Inflates and reads the snapshot into the live model; false (with a reason) leaves it untouched.
  using Loader = std::function<bool(const QByteArray& compressed, QString* error)>;

  explicit GetSessionClient(QObject* parent = nullptr);
  ~GetSessionClient() override;

  void SetLoader(Loader loader) { loader_ = std::move(loader); }
  // Where the received bytes are also saved ("instream.bin" in the data folder); empty: nowhere.
  void SetSaveCopyPath(const QString& path) { saveCopyPath_ = path; }
  // How long to wait for the connection, and for the next bytes of a running transfer.
  void SetTimeouts(int32_t connectMs, int32_t stallMs);
  void SetLimits(const Limits& limits);
  const Limits& CurrentLimits() const { return limits_; }

  // Connects and asks for the snapshot; false when a transfer is already running.
  bool Start(const QString& address, quint16 port);
  // Stops a running transfer (the user chose Abort).
  void Abort();
  bool IsActive() const { return state_ != State::Idle; }
  qint64 SessionSize() const { return size_; }
  qint64 BytesReceived() const { return data_.size(); }

 signals:
  void InputBusyChanged(bool busy);
  void Status(const QString& text);        // the announcement line
  void Announcement(const QString& text);  // the announcement list
  // The loader took the snapshot: the team car is to be selected again.
  void SessionLoaded();
  void Finished(bool ok, const QString& message);

 private:
  enum class State { Idle, Connecting, WaitingForSize, Receiving };

  void OnConnected();
  void OnReadyRead();
  void OnDisconnected();
  void OnError();
  bool TakeSizeLine();
  void Complete();
  void Fail(const QString& message);
  void CheckRate();
  void Reset();
  void SetBusy(bool busy);
  QString Figures() const;

  QTcpSocket* socket_ = nullptr;
  QTimer connectTimer_;
  QTimer stallTimer_;
  QTimer deadlineTimer_;
  QTimer rateTimer_;
  Limits limits_;
  qint64 windowStartBytes_ = 0;
  Loader loader_;
  QString saveCopyPath_;
  QString address_;
  quint16 port_ = 0;
  State state_ = State::Idle;
  bool busy_ = false;
  LineFramer framer_;
  QByteArray data_;
  qint64 size_ = -1;
  QElapsedTimer transferStart_;
};
