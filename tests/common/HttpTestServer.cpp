/*
 * Answers HTTP or HTTPS requests on a loopback port from a table of routes that a test fills. A
 * thread started by the constructor accepts one connection at a time and hands it to Answer, which
 * reads the request head, looks up the route, replies and closes. Routes and the list of requested
 * paths are shared with the test's thread under a mutex, so routes can be added while the server
 * runs. There is no event loop, so all socket work goes through blocking waits.
 */
#include "HttpTestServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <memory>

namespace testsupport {

namespace {
constexpr int kPollMs = 50;
constexpr int kWaitMs = 10000;

QByteArray Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}
// Hands out TLS sockets in server mode when a certificate was given, plain ones otherwise.
class Listener : public QTcpServer {
 public:
  Listener(const QByteArray& certificatePem, const QByteArray& privateKeyPem) {
    // An empty certificate leaves secure_ false, and connections then take the base class's plain
    // path.
    if (certificatePem.isEmpty()) return;
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setLocalCertificate(QSslCertificate(certificatePem, QSsl::Pem));
    tls_.setPrivateKey(QSslKey(privateKeyPem, QSsl::Rsa, QSsl::Pem));
    // The server does not ask the client for a certificate of its own.
    tls_.setPeerVerifyMode(QSslSocket::VerifyNone);
    secure_ = true;
  }

 protected:
  void incomingConnection(qintptr descriptor) override {
    if (!secure_) {
      QTcpServer::incomingConnection(descriptor);
      return;
    }
    auto* socket = new QSslSocket(this);
    socket->setSslConfiguration(tls_);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    // This only starts the handshake; Answer waits for it to finish before reading.
    socket->startServerEncryption();
    // An override has to queue the socket itself, otherwise nextPendingConnection would not return
    // it.
    addPendingConnection(socket);
  }

 private:
  QSslConfiguration tls_;
  bool secure_ = false;
};

}  // namespace

HttpTestServer::HttpTestServer(const QByteArray& certificatePem, const QByteArray& privateKeyPem)
    : certificatePem_(certificatePem), privateKeyPem_(privateKeyPem) {
  std::promise<quint16> ready;
  std::future<quint16> port = ready.get_future();
  // The listener lives on this thread's stack, so its sockets belong to the thread that uses them.
  // The constructor returns once the port is known, or 0 if listening failed.
  thread_ = std::thread([this, &ready] {
    Listener listener(certificatePem_, privateKeyPem_);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
      ready.set_value(0);
      return;
    }
    ready.set_value(listener.serverPort());
    while (!stop_) {
      if (!listener.waitForNewConnection(kPollMs)) continue;
      std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
      if (socket) Answer(*socket);
    }
  });
  port_ = port.get();
}

HttpTestServer::~HttpTestServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// The path is appended directly after the port, so it has to begin with a slash.
QString HttpTestServer::Url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3")
      .arg(certificatePem_.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
      .arg(port_)
      .arg(path);
}

void HttpTestServer::Serve(const QString& path, const QByteArray& body, int status) {
  std::lock_guard lock(mutex_);
  // A second call for the same path replaces the earlier route, whether that was a body or a
  // redirect.
  routes_[path] = {status, body, {}};
}

void HttpTestServer::Redirect(const QString& path, const QString& location) {
  std::lock_guard lock(mutex_);
  routes_[path] = {302, {}, location.toUtf8()};
}

QStringList HttpTestServer::RequestedPaths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void HttpTestServer::Answer(QTcpSocket& socket) {
  // A client that refuses the certificate ends here.
  if (auto* tls = qobject_cast<QSslSocket*>(&socket); tls && !tls->waitForEncrypted(kWaitMs)) return;
  QByteArray head;
  const QDeadlineTimer deadline(kWaitMs);
  // The head may come in several pieces, so reading goes on until the blank line that ends it. The
  // deadline and the size limit stop a client that never sends one, and the short polls let the
  // destructor end the wait.
  while (!stop_ && !deadline.hasExpired() && !head.contains("\r\n\r\n") && head.size() < 16384) {
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(kPollMs)) {
      if (socket.state() != QAbstractSocket::ConnectedState) return;
      continue;
    }
    head += socket.readAll();
  }
  // "GET /live.htm?x=1 HTTP/1.1" splits into three parts, the second being the path with its
  // query.
  const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
  const QString path = request.size() >= 2 ? QString::fromUtf8(request.at(1)) : QString();
  Route route{404, "not here", {}};
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so paths answered with 404 and methods other than GET are listed
    // too.
    requested_ << path;
    // A route given without a query answers every query of its path.
    const QString bare = path.section(QLatin1Char('?'), 0, 0);
    // The exact path wins over the bare one: with routes for "/a" and "/a?x=1", a request for
    // "/a?x=2" gets the route of "/a".
    if (request.value(0) == "GET" && routes_.contains(path))
      route = routes_.value(path);
    else if (request.value(0) == "GET" && routes_.contains(bare))
      route = routes_.value(bare);
  }
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " " + Reason(route.status) + "\r\n";
  if (!route.location.isEmpty()) reply += "Location: " + route.location + "\r\n";
  reply += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
  reply += route.body;
  socket.write(reply);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {}
  socket.disconnectFromHost();
  // Qt warns when asked to wait on a socket that is already unconnected, hence the test first.
  if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

}  // namespace testsupport
