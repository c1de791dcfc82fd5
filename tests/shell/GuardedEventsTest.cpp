// An exception that a handler lets out of an event would end the program with an abort.

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <new>

#include "common/ScopedDebugLog.h"
#include "common/TestSupport.h"
#include "shell/ApplicationMain.h"

namespace {

class ThrowingObject : public QObject {
 public:
  int handled = 0;
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::bad_alloc();
    if (event->type() == QEvent::Type(QEvent::User + 1)) ++handled;
    return QObject::event(event);
  }
};

// Memory running out in a handler as the display connection broke ended the program (exit 134):
// the fault is logged, the event counts as not handled, and the next event is delivered.
TEST(GuardedEvents, AFailingHandlerIsLoggedAndTheNextEventIsDelivered) {
  QTemporaryDir dir;
  testsupport::ScopedDebugLog log(dir.filePath(QStringLiteral("debug.log")));
  auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
  ThrowingObject object;
  QEvent failing(QEvent::User);
  EXPECT_FALSE(NotifyGuarded(app, &object, &failing));
  QEvent next(QEvent::Type(QEvent::User + 1));
  NotifyGuarded(app, &object, &next);
  EXPECT_EQ(object.handled, 1);
  const QString lines = log.Lines().join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("an event handler"))) << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("bad_alloc"))) << lines.toStdString();
}

// The child: the program's messages as the xcb platform gives them when the X server goes. An
// ordinary warning goes by; the broken connection ends the child as the platform asked (1), before
// the platform's own exit() tears down what other threads still use.
int LoseTheDisplay() {
  const QString log = qEnvironmentVariable("TESKARO_DISPLAY_LOG");
  if (log.isEmpty()) return 2;
  testsupport::ScopedDebugLog debugLog(log);
  InstallDisplayLossHandler();
  qWarning("QXcbConnection: XCB error: 3 (BadWindow)");
  qWarning("The X11 connection broke (error 1). Did the X11 server die?");
  return 0;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("LoseTheDisplay", &LoseTheDisplay);

TEST(GuardedEvents, ABrokenDisplayConnectionEndsTheProgramAtOnceAndSaysSo) {
  ASSERT_TRUE(kChildRegistered);
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("debug.log"));
  QProcess child;
  testsupport::StartChildRoutine(child, "LoseTheDisplay", {{QStringLiteral("TESKARO_DISPLAY_LOG"), log}});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 1);
  const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
  // The messages still reach the handler before it: the ordinary one and the last.
  EXPECT_TRUE(errors.contains(QStringLiteral("BadWindow"))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("The X11 connection broke"))) << errors.toStdString();
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString lines = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(
      lines.contains(QStringLiteral("*** The X11 connection broke (error 1). Did the X11 server die?: the "
                                    "program ends; the session comes back from its raw log at the next start")))
      << lines.toStdString();
  EXPECT_FALSE(lines.contains(QStringLiteral("BadWindow"))) << lines.toStdString();
}

}  // namespace
