#include "utils/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <cstdlib>
#include <list>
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

// Takes `lock` at once. A lock file whose holder cannot be read (empty, cut short: what a power cut
// leaves) names no copy that could still hold it, so it is stale as one left by a killed copy is.
// A copy writes its lock file as it makes it: one still unreadable a moment later is taken over.
bool TryLockTakingUnreadable(QLockFile& lock) {
  if (lock.tryLock(0)) return true;
  if (lock.error() != QLockFile::LockFailedError) return false;
  qint64 holder = 0;
  QString host, application;
  if (lock.getLockInfo(&holder, &host, &application) && holder > 0) return false;
  QThread::msleep(200);
  if (lock.getLockInfo(&holder, &host, &application) && holder > 0) return lock.tryLock(0);
  lock.removeStaleLockFile();
  return lock.tryLock(0);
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
  // The hand-overs in progress, the oldest first: a later start hands its few lines over at once,
  // so a connection that holds on is let go after a while, and past a few the oldest goes first.
  // (Declared before the server, so the server and its sockets go first.)
  std::list<QLocalSocket*> open;
  int idleMs = kInstanceIdleMs;
  bool toldCap = false;
  QLocalServer server;

  void Forget(QLocalSocket* socket) { open.remove(socket); }
  static void Drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
  }
  void Take(QLocalSocket* socket);
};

void InstanceListener::Private::Take(QLocalSocket* socket) {
  while (int(open.size()) >= kMostInstanceConnections) {
    QLocalSocket* oldest = open.front();
    open.pop_front();
    // Told once: a flood of them would flood the log too.
    if (!toldCap)
      qWarning() << "Instance channel: more than" << kMostInstanceConnections
                 << "hand-overs at once, the oldest dropped";
    toldCap = true;
    Drop(oldest);
  }
  open.push_back(socket);
  socket->setReadBufferSize(kMostHandedBytes + 1);
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QObject::destroyed, &server, [this, socket] { Forget(socket); });
  QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
    Forget(socket);
    socket->deleteLater();
  });
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  QObject::connect(idle, &QTimer::timeout, socket, [this, socket] {
    Forget(socket);
    Drop(socket);
  });
  idle->start(idleMs);
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
    *buffer += socket->readAll();
    if (buffer->size() > kMostHandedBytes) {
      qWarning() << "Instance channel: a hand-over past" << kMostHandedBytes << "bytes was refused";
      buffer->clear();
      Forget(socket);
      Drop(socket);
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
    if (onActivate) onActivate(arguments);
  });
}

InstanceListener::InstanceListener(Handler onActivate) : d_(std::make_unique<Private>()) {
  d_->onActivate = std::move(onActivate);
  const QString name = SingleInstanceChannelName();
  d_->server.setMaxPendingConnections(kMostInstanceConnections);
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
    while (QLocalSocket* socket = d_->server.nextPendingConnection()) d_->Take(socket);
  });
}

InstanceListener::~InstanceListener() {
  // The sockets are the server's children and go with it; they need not be forgotten one by one.
  for (QLocalSocket* socket : d_->open) QObject::disconnect(socket, nullptr, &d_->server, nullptr);
  d_->open.clear();
}

bool InstanceListener::Listening() const { return d_->server.isListening(); }

int InstanceListener::OpenHandOvers() const { return int(d_->open.size()); }

void InstanceListener::SetIdleTimeout(int ms) { d_->idleMs = ms; }

bool TakeSingleInstanceLock() {
  if (InstanceLock()) return true;
  auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath());
  lock->setStaleLockTime(0);
  if (!TryLockTakingUnreadable(*lock)) return false;
  InstanceLock() = std::move(lock);
  return true;
}

void ReleaseSingleInstanceLock() { InstanceLock().reset(); }

QString DataFolderLockFile(const QString& folder) { return folder + QStringLiteral("teskaro.lock"); }

std::shared_ptr<QLockFile> TakeDataFolderLock(const QString& path, DataFolderLockRefusal& refusal) {
  refusal = {};
  auto lock = std::make_shared<QLockFile>(path);
  lock->setStaleLockTime(0);
  if (TryLockTakingUnreadable(*lock)) return lock;
  if (lock->error() == QLockFile::LockFailedError) {
    QString host;
    if (lock->getLockInfo(&refusal.holder, &host, &refusal.application) && refusal.holder > 0) return nullptr;
    refusal.holder = 0;
    refusal.problem =
        QStringLiteral("the lock file %1 cannot be read or taken over").arg(QDir::toNativeSeparators(path));
    return nullptr;
  }
  refusal.problem = lock->error() == QLockFile::PermissionError
                        ? QStringLiteral("the lock file %1 cannot be made there").arg(QDir::toNativeSeparators(path))
                        : QStringLiteral("the lock file %1 cannot be read or made").arg(QDir::toNativeSeparators(path));
  return nullptr;
}

QString DataFolderRefusalText(const QString& folder, const DataFolderLockRefusal& refusal) {
  const QString shown = QDir::toNativeSeparators(folder);
  if (refusal.holder == 0)
    return QStringLiteral("The data folder ") + shown + QStringLiteral(" is not locked for this copy of Teskaro: ") +
           refusal.problem + QStringLiteral(". Another copy started on it now would not be refused.");
  const QString holder = refusal.application.isEmpty() ? QString() : refusal.application + QStringLiteral(", ");
  return QStringLiteral("The data folder ") + shown + QStringLiteral(" is in use by another copy of Teskaro (") +
         holder + QStringLiteral("process ") + QString::number(refusal.holder) +
         QStringLiteral(
             "). Two copies on one folder would write one raw log and one session file. Start this copy "
             "with --data and a folder of its own.");
}

bool CheckSingleInstance(const QString& MainWindowClass) {
  if (InstanceLock()) return true;  // this copy already holds it
  const bool updating = HasCmdLineSwitch(QStringLiteral("UPDATING")) || HasCmdLineSwitch(QStringLiteral("INSTALLING"));
  auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath());
  lock->setStaleLockTime(0);  // only a lock whose process has gone is stale
  bool locked = TryLockTakingUnreadable(*lock);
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
