/*
 * Accepts FTP clients on a loopback port and keeps the files they upload in memory for a test to
 * inspect. The constructor starts a thread that owns the listener and passes each control
 * connection to Serve, which answers commands until the client leaves or the server stops. The
 * thread runs no event loop, so every socket is driven by blocking waits, short ones where the
 * stop flag has to be noticed. The test's thread and the server's thread share the files, the
 * commands and the refused folders, all under one mutex.
 */
#include "FtpTestServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <memory>

namespace testsupport {

namespace {

constexpr int kPollMs = 50;
constexpr int kDataWaitMs = 10000;

void Reply(QTcpSocket& socket, const QByteArray& line) {
  socket.write(line + "\r\n");
  socket.waitForBytesWritten(kDataWaitMs);
}

// Resolves a path as the client means it: with cwd "/results", "../live.htm" gives "/live.htm" and
// "/a//b/" gives "/a/b". A ".." at the root is dropped, so the result always starts at "/".
QString JoinPath(const QString& cwd, const QString& arg) {
  QString path = arg.startsWith(QLatin1Char('/')) ? arg : cwd + QLatin1Char('/') + arg;
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (part != QLatin1String(".")) {
      parts << part;
    }
  }
  return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

}  // namespace

FtpTestServer::FtpTestServer(QString user, QString password) : user_(std::move(user)), password_(std::move(password)) {
  std::promise<quint16> ready;
  std::future<quint16> port = ready.get_future();
  // The listener is made inside the thread because Qt sockets have to be used in the thread they
  // belong to. Capturing ready by reference works because the constructor waits below until the
  // port is set.
  thread_ = std::thread([this, &ready] {
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
      // A failed listen still has to deliver a value, or the constructor would wait on the future;
      // Port() then returns 0.
      ready.set_value(0);
      return;
    }
    ready.set_value(listener.serverPort());
    while (!stop_) {
      if (!listener.waitForNewConnection(kPollMs)) continue;
      std::unique_ptr<QTcpSocket> control(listener.nextPendingConnection());
      if (!control) continue;
      Serve(*control);
    }
  });
  port_ = port.get();
}

FtpTestServer::~FtpTestServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// The path is compared with what JoinPath returns, so it needs a leading slash and no trailing
// one.
void FtpTestServer::RefuseFolder(const QString& path) {
  std::lock_guard lock(mutex_);
  refused_ << path;
}

QMap<QString, QByteArray> FtpTestServer::Files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

QStringList FtpTestServer::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FtpTestServer::Serve(QTcpSocket& control) {
  Reply(control, "220 Teskaro test server");
  bool userGiven = false, loggedIn = false;
  QString cwd = QStringLiteral("/");
  std::unique_ptr<QTcpServer> passive;
  while (!stop_ && control.state() == QAbstractSocket::ConnectedState) {
    if (!control.canReadLine()) {
      if (control.bytesAvailable() > 4096) return;  // a client that never ends a line
      control.waitForReadyRead(kPollMs);
      continue;
    }
    const QByteArray raw = control.readLine(4096).trimmed();
    const int space = raw.indexOf(' ');
    const QByteArray verb = (space < 0 ? raw : raw.left(space)).toUpper();
    const QString arg = space < 0 ? QString() : QString::fromUtf8(raw.mid(space + 1));
    {
      std::lock_guard lock(mutex_);
      commands_ << (verb == "PASS" ? QStringLiteral("PASS ***") : QString::fromUtf8(raw));
    }
    if (verb == "USER") {
      // A wrong user name gets the same 331 as a right one; the refusal comes with PASS.
      userGiven = arg == user_;
      Reply(control, "331 Password required");
    } else if (verb == "PASS") {
      loggedIn = userGiven && arg == password_;
      Reply(control, loggedIn ? "230 Logged in" : "530 Login incorrect");
    } else if (verb == "QUIT") {
      Reply(control, "221 Bye");
      control.disconnectFromHost();
      return;
    } else if (!loggedIn) {
      Reply(control, "530 Not logged in");
    } else if (verb == "PWD") {
      Reply(control, "257 \"" + cwd.toUtf8() + "\"");
    } else if (verb == "CWD") {
      const QString target = JoinPath(cwd, arg);
      bool refused;
      {
        std::lock_guard lock(mutex_);
        refused = refused_.contains(target);
      }
      if (refused) {
        Reply(control, "550 " + target.toUtf8() + ": No such directory");
      } else {
        // Folders need not exist: whatever is not on the refused list is accepted.
        cwd = target;
        Reply(control, "250 Directory changed");
      }
    } else if (verb == "TYPE") {
      Reply(control, "200 Type set");
    } else if (verb == "PASV") {
      passive = std::make_unique<QTcpServer>();
      if (!passive->listen(QHostAddress::LocalHost, 0)) {
        Reply(control, "425 Cannot open data connection");
        passive.reset();
        continue;
      }
      // PASV sends the port as two bytes, high one first: port 50000 becomes 195,80, since 195 *
      // 256 + 80 = 50000.
      const quint16 p = passive->serverPort();
      Reply(control, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + "," +
                         QByteArray::number(p % 256) + ")");
    } else if (verb == "STOR") {
      if (!passive) {
        Reply(control, "425 Use PASV first");
        continue;
      }
      Reply(control, "150 Ok to send data");
      std::unique_ptr<QTcpSocket> data;
      if (passive->waitForNewConnection(kDataWaitMs)) data.reset(passive->nextPendingConnection());
      if (data) data->setParent(nullptr);  // the listener goes now; the connection stays ours
      // A listener serves one transfer, so the client has to send PASV again before the next STOR.
      passive.reset();
      if (!data) {
        Reply(control, "425 No data connection");
        continue;
      }
      QByteArray bytes;
      // The client marks the end of the file by closing the data connection. The state is tested
      // after reading, so bytes that arrive together with the close are still taken.
      const QDeadlineTimer deadline(kDataWaitMs);
      while (!deadline.hasExpired()) {
        bytes += data->readAll();
        if (data->state() != QAbstractSocket::ConnectedState) break;
        data->waitForReadyRead(kPollMs);
      }
      bytes += data->readAll();
      {
        std::lock_guard lock(mutex_);
        files_[JoinPath(cwd, arg)] = bytes;
      }
      Reply(control, "226 Transfer complete");
    } else {
      Reply(control, "502 Command not implemented");
    }
  }
}

}  // namespace testsupport
