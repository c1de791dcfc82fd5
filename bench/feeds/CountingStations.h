#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <vector>

// Relay stations, moved to a thread of their own by the benchmark, that count what they receive.
class CountingStations : public QObject {
 public:
  explicit CountingStations(int count) : received(count) {}
  void Connect(quint16 port) {
    for (size_t i = 0; i < received.size(); ++i) {
      auto* socket = new QTcpSocket(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, i] { received[i] += socket->readAll().size(); });
      socket->connectToHost(QHostAddress::LocalHost, port);
    }
  }
  // What the slowest station has received.
  qint64 Least() const {
    qint64 least = received.empty() ? 0 : received[0].load();
    for (const auto& r : received) least = std::min<qint64>(least, r.load());
    return least;
  }
  std::vector<std::atomic<qint64>> received;
};
