#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

class QTcpSocket;

namespace testsupport {

// A small FTP server on 127.0.0.1 for upload tests: USER, PASS, PWD, CWD, TYPE, PASV, STOR, QUIT
// (anything else gets 502). It serves one client at a time on its own thread and keeps every
// stored file in memory under its full remote path ("/results/live.htm").
class FtpTestServer {
 public:
  FtpTestServer(QString user = QStringLiteral("race"), QString password = QStringLiteral("control"));
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  quint16 Port() const { return port_; }
  // Folders CWD refuses with 550 (full paths).
  void RefuseFolder(const QString& path);

  QMap<QString, QByteArray> Files() const;
  // Commands as received, the password shown as "PASS ***".
  QStringList Commands() const;

 private:
  void Serve(QTcpSocket& control);

  QString user_, password_;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  QMap<QString, QByteArray> files_;
  QStringList commands_;
  QStringList refused_;
  std::thread thread_;
};

}  // namespace testsupport
