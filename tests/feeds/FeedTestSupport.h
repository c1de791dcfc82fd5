#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace feedtest {

// Runs the event loop until the condition holds or the deadline passes; returns the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Lets the event loop run for a while (to show that something does NOT happen).
inline void RunEventsFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Stations that connect and never read: each takes one byte into its own buffer, so what it is
// sent stays in the system's buffers and, once those are full, in the sender's.
inline std::vector<std::unique_ptr<QTcpSocket>> ConnectSilentStations(quint16 port, int count) {
  std::vector<std::unique_ptr<QTcpSocket>> stations;
  for (int i = 0; i < count; ++i) {
    stations.push_back(std::make_unique<QTcpSocket>());
    stations.back()->setReadBufferSize(1);
    stations.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  return stations;
}

// A server socket on a free loopback port that keeps its last accepted connection.
class LoopbackServer {
 public:
  bool Listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
  quint16 Port() const { return server_.serverPort(); }
  void Close() { server_.close(); }
  // Waits for the next connection and keeps it.
  QTcpSocket* Accept(int timeoutMs = 5000) {
    if (!WaitUntil([this] { return server_.hasPendingConnections(); }, timeoutMs)) return nullptr;
    socket_ = server_.nextPendingConnection();
    return socket_;
  }
  QTcpSocket* Socket() const { return socket_; }
  QTcpServer& Server() { return server_; }

 private:
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
};

}  // namespace feedtest

namespace feedtest {

// Records every emission of a signal as a tuple of its arguments (a small stand-in for QSignalSpy).
template <typename... Args>
class Recorder {
 public:
  template <typename Sender, typename Signal>
  Recorder(Sender* sender, Signal signal) {
    QObject::connect(sender, signal, &context_, [this](Args... args) { calls.emplace_back(args...); });
  }
  size_t count() const { return calls.size(); }
  std::vector<std::tuple<std::decay_t<Args>...>> calls;

 private:
  QObject context_;
};

}  // namespace feedtest
