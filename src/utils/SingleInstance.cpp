#include "utils/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtDebug>
#include <cstdlib>
#include <memory>

#include "utils/CommandLine.h"

namespace {

QString& LockPathOverride() {
  static QString path;
  return path;
}

// Held until the process ends: it marks this copy as the running one.
std::unique_ptr<QLockFile>& InstanceLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}

}  // namespace

QString SingleInstanceLockPath() {
  if (!LockPathOverride().isEmpty()) return LockPathOverride();
  QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) name = QStringLiteral("Teskaro");
  return QDir::temp().filePath(name + QStringLiteral(".instance.lock"));
}

void SetSingleInstanceLockPath(const QString& path) { LockPathOverride() = path; }

QString SingleInstanceChannelName() { return SingleInstanceLockPath() + QStringLiteral(".channel"); }

namespace {

// One line per argument ("A " and its percent-encoded UTF-8), then "END"; the answer is "OK".
constexpr qsizetype kMostHandedBytes = 64 * 1024;

QByteArray HandOverText(const QStringList& arguments) {
  QByteArray text;
  for (const QString& argument : arguments) text += "A " + argument.toUtf8().toPercentEncoding() + '\n';
  return text + "END\n";
}

}  // namespace

bool HandToRunningCopy(const QStringList& arguments, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(SingleInstanceChannelName());
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(HandOverText(arguments.mid(0, kMostHandedArguments)));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs)) answer += socket.readAll();
  return answer.startsWith("OK\n");
}

void ActivateExistingWindow(const QString& WindowClass) {
  if (!HandToRunningCopy(CommandLineArguments().mid(1)))
    qInfo().noquote() << "Another copy is running; its window" << WindowClass << "did not answer";
}

struct InstanceListener::Private {
  Handler onActivate;
  QLocalServer server;
};

InstanceListener::InstanceListener(Handler onActivate) : d_(std::make_unique<Private>()) {
  d_->onActivate = std::move(onActivate);
  const QString name = SingleInstanceChannelName();
  if (!d_->server.listen(name) && d_->server.serverError() == QAbstractSocket::AddressInUseError) {
    // A live copy answers on it; a crashed one only left its name behind.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (!probe.waitForConnected(500)) {
      QLocalServer::removeServer(name);
      d_->server.listen(name);
    }
  }
  // Only this user's own later starts may hand arguments over. (The server's own access option
  // would create the socket elsewhere and rename it over a live copy's name.)
  if (d_->server.isListening())
    QFile::setPermissions(d_->server.fullServerName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QObject::connect(&d_->server, &QLocalServer::newConnection, &d_->server, [this] {
    while (QLocalSocket* socket = d_->server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > kMostHandedBytes) {
          qWarning() << "Instance channel: a hand-over past" << kMostHandedBytes << "bytes was refused";
          socket->abort();
          return;
        }
        if (*buffer != "END\n" && !buffer->endsWith("\nEND\n")) return;
        QStringList arguments;
        for (const QByteArray& line : buffer->split('\n')) {
          if (!line.startsWith("A ")) continue;
          if (arguments.size() >= kMostHandedArguments) break;
          arguments << QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(2)));
        }
        buffer->clear();
        socket->write("OK\n");
        socket->flush();
        socket->disconnectFromServer();
        if (d_->onActivate) d_->onActivate(arguments);
      });
    }
  });
}

InstanceListener::~InstanceListener() = default;

bool InstanceListener::Listening() const { return d_->server.isListening(); }

bool TakeSingleInstanceLock() {
  if (InstanceLock()) return true;
  auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath());
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  InstanceLock() = std::move(lock);
  return true;
}

bool CheckSingleInstance(const QString& MainWindowClass) {
  if (InstanceLock()) return true;  // this copy already holds it
  const bool updating = HasCmdLineSwitch(QStringLiteral("UPDATING")) || HasCmdLineSwitch(QStringLiteral("INSTALLING"));
  auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath());
  lock->setStaleLockTime(0);  // only a lock whose process has gone is stale
  bool locked = lock->tryLock(0);
  // The copy being replaced needs a moment to close.
  for (int waits = 0; !locked && updating && lock->error() == QLockFile::LockFailedError && waits < 30; ++waits) {
    QThread::sleep(1);
    locked = lock->tryLock(0);
  }
  if (locked) {
    InstanceLock() = std::move(lock);
    return true;
  }
  if (lock->error() != QLockFile::LockFailedError) {
    qWarning() << "Single-instance lock unavailable, running anyway:" << SingleInstanceLockPath();
    return true;
  }
  ActivateExistingWindow(MainWindowClass);
  std::exit(0);
}
