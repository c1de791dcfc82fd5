// An exception that a handler lets out of an event would end the program with an abort.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <new>

#include "common/ScopedDebugLog.h"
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

}  // namespace
