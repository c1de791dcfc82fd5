#include "utils/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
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

void ActivateExistingWindow(const QString& WindowClass) {
  qInfo().noquote() << "Another copy is running; its window" << WindowClass << "stays where it is";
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
