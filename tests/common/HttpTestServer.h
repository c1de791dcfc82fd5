#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

class QTcpSocket;

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 for download tests: answers GET for the paths it was given
// (a path given without a query answers any query of it), 404 otherwise, one connection at a time
// on its own thread, "Connection: close" on every reply.
// Given a certificate and its key (PEM) it speaks HTTPS.
class HttpTestServer {
 public:
  HttpTestServer() : HttpTestServer(QByteArray(), QByteArray()) {}
  HttpTestServer(const QByteArray& certificatePem, const QByteArray& privateKeyPem);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  quint16 Port() const { return port_; }
  QString Url(const QString& path) const;
  void Serve(const QString& path, const QByteArray& body, int status = 200);
  // A 302 from path to location.
  void Redirect(const QString& path, const QString& location);
  QStringList RequestedPaths() const;

 private:
  struct Route {
    int status;
    QByteArray body;
    QByteArray location;
  };
  void Answer(QTcpSocket& socket);

  QByteArray certificatePem_, privateKeyPem_;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  QMap<QString, Route> routes_;
  QStringList requested_;
  std::thread thread_;
};

}  // namespace testsupport
