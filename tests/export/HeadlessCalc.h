#pragma once

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include "export/core/CalcBridge.h"

// A headless LibreOffice Calc of a test's own: a free loopback port, its own profile folder under
// the test's folder, and its whole process group ended when the test ends, whatever happened.
class HeadlessCalc {
 public:
  explicit HeadlessCalc(const QString& folder) : profileDir_(folder + QStringLiteral("/calc-profile")) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    accept = QStringLiteral("socket,host=127.0.0.1,port=%1;urp;").arg(port_);
  }
  ~HeadlessCalc() { Kill(); }
  HeadlessCalc(const HeadlessCalc&) = delete;
  HeadlessCalc& operator=(const HeadlessCalc&) = delete;

  // soffice and LibreOffice's Python bridge (scripts/install-deps installs both).
  static bool Installed() {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) return false;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")});
    return python.waitForFinished(60'000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  }

  // How the program reaches this office; it starts none of its own.
  CalcLinkOptions Link() const {
    CalcLinkOptions link;
    link.accept = accept;
    link.profile = QStringLiteral("file://") + profileDir_;
    link.startWhenNone = false;
    link.headless = true;
    return link;
  }

  // Starts the office and waits (generously: the machine may be loaded) until it answers.
  void Start() {
    Kill();
    QDir().mkpath(profileDir_);
    process_.setChildProcessModifier([] { ::setsid(); });
    process_.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                   {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                    QStringLiteral("--nodefault"), QStringLiteral("--accept=") + accept,
                    QStringLiteral("-env:UserInstallation=file://") + profileDir_});
    if (!process_.waitForStarted(60'000))
      throw ECalcError(QStringLiteral("soffice does not start"), ECalcError::Kind::Missing);
    group_ = process_.processId();
    CalcBridge probe(Link());
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      try {
        probe.Connect(0);
        return;
      } catch (const ECalcError&) {
        if (waited.elapsed() > 240'000) throw;
      }
      QThread::msleep(250);
    }
  }

  // The office and every process of its group, at once.
  void Kill() {
    if (group_ > 0) ::kill(-pid_t(group_), SIGKILL);
    group_ = 0;
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(30'000);
  }

  QString accept;

 private:
  QString profileDir_;
  quint16 port_ = 0;
  QProcess process_;
  qint64 group_ = 0;
};
