// Which window a user sees on top, under a real X server and window manager: a dialog opens over the
// window it was asked from, and a window opened from a menu comes to the front, also over the
// windows that stay on top. The offscreen platform keeps no stacking order, so a copy of this
// program runs on its own Xvfb display with openbox; without them the test skips.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/TestSupport.h"
#include "shell/PopupForms.h"
#include "shell/ShellUi.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowFront.h"

namespace {

// The client windows from the bottom to the top, as the window manager stacks them.
std::vector<WId> Stacking() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  xprop.waitForFinished(5000);
  const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
  std::vector<WId> windows;
  const qsizetype list = text.indexOf(u'#');
  if (list < 0) return windows;
  for (const QString& id : text.mid(list + 1).split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const WId window = id.trimmed().toULongLong(&ok, 16);
    if (ok) windows.push_back(window);
  }
  return windows;
}

// The X window a widget shows in now: a change of its window flags makes a new one, which the
// widget's own winId() does not follow.
WId ShownId(const QWidget& widget) { return widget.windowHandle() ? widget.windowHandle()->winId() : widget.winId(); }

// Whether `upper` is stacked above `lower`; false when either is not listed.
bool StackedAbove(const QWidget& upper, const QWidget& lower) {
  const std::vector<WId> order = Stacking();
  qsizetype up = -1, low = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == ShownId(upper)) up = qsizetype(k);
    if (order[k] == ShownId(lower)) low = qsizetype(k);
  }
  return up >= 0 && low >= 0 && up > low;
}

// Lets the window manager map, stack and focus what was asked.
void Settle() { QTest::qWait(400); }

int Fail(const char* what) {
  std::fprintf(stderr, "STACKING: %s\n", what);
  return 1;
}

// The wall scoreboard stays on top; the print dialog its Ctrl+P asks for opens over it.
int DialogOverTheBoard() {
  QWidget main;
  main.setWindowTitle(QStringLiteral("Teskaro"));
  main.setGeometry(50, 50, 900, 700);
  main.show();
  ToolWindow board(QStringLiteral("TF7"), &main);
  board.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  board.setGeometry(100, 100, 800, 600);
  board.show();
  // The board has the keyboard focus, as after a click on it (Qt counts a tool window active while
  // its owner has the focus, so the focus window itself is waited for).
  QElapsedTimer waited;
  waited.start();
  while (QGuiApplication::focusWindow() != board.windowHandle() && waited.elapsed() < 5000) {
    board.activateWindow();
    QTest::qWait(100);
  }
  if (QGuiApplication::focusWindow() != board.windowHandle()) return Fail("the board never took the focus");
  WidgetShellUi ui(&main);
  bool overBoard = false, aboveBoard = false, asked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    Settle();
    asked = true;
    overBoard = dialog->windowHandle() && dialog->windowHandle()->transientParent() == board.windowHandle();
    aboveBoard = StackedAbove(*dialog, board);
    dialog->close();
  });
  poll.start(50);
  QPrinter printer;
  ui.ChoosePrinter(printer);
  if (!asked) return Fail("no print dialog showed");
  if (!overBoard) return Fail("the print dialog is not transient for the board");
  if (!aboveBoard) return Fail("the print dialog is stacked beneath the board");
  return 0;
}

// Flag Times and a scoreboard stay on top; the pit lane monitor opened from the menu comes over them.
int MenuWindowToTheFront() {
  QWidget main;
  main.setGeometry(50, 50, 900, 700);
  main.show();
  std::vector<std::unique_ptr<ToolWindow>> onTop;
  for (const char* name : {"TfrmFlagTimes", "TF7"}) {
    auto window = std::make_unique<ToolWindow>(QString::fromLatin1(name), &main);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setGeometry(120, 120, 500, 400);
    window->show();
    onTop.push_back(std::move(window));
  }
  Settle();
  ToolWindow monitor(QStringLiteral("TfrmPitLaneMonitor"), &main);
  monitor.setGeometry(200, 200, 500, 400);
  TogglePopupForm(&monitor, main, main.font());
  Settle();
  if (!monitor.isVisible()) return Fail("the monitor did not show");
  for (const auto& window : onTop)
    if (!StackedAbove(monitor, *window)) return Fail("the monitor opened beneath a window that stays on top");
  // Opened again from its menu after the others were raised, it comes to the front again.
  TogglePopupForm(&monitor, main, main.font());
  for (const auto& window : onTop) window->raise();
  Settle();
  TogglePopupForm(&monitor, main, main.font());
  Settle();
  for (const auto& window : onTop)
    if (!StackedAbove(monitor, *window)) return Fail("the monitor opened again beneath a window that stays on top");
  return 0;
}

const bool kDialogRegistered = testsupport::RegisterChildRoutine("StackingDialogOverTheBoard", &DialogOverTheBoard);
const bool kMenuRegistered = testsupport::RegisterChildRoutine("StackingMenuWindowToTheFront", &MenuWindowToTheFront);

// An Xvfb display with openbox, for the test's copies; stopped when it goes.
class WindowManagerDisplay {
 public:
  bool Start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
      return false;
    // A display nobody holds: neither its lock nor its socket exists.
    for (int n = 140; n < 200 && display_.isEmpty(); ++n)
      if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
          !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        display_ = QStringLiteral(":%1").arg(n);
    if (display_.isEmpty()) return false;
    server_.start(xvfb, {display_, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000)) return false;
    serverPid_ = server_.processId();
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display_.mid(1);
    if (!WaitFor([&socket] { return QFileInfo::exists(socket); })) return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    manager_.setProcessEnvironment(environment);
    manager_.start(openbox, {});
    if (!manager_.waitForStarted(5000)) return false;
    // The manager is up once it names itself on the root window.
    return WaitFor([&environment] {
      QProcess xprop;
      xprop.setProcessEnvironment(environment);
      xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
      xprop.waitForFinished(2000);
      return xprop.readAllStandardOutput().contains("window id");
    });
  }
  ~WindowManagerDisplay() {
    // Asked to end, the server takes its lock and socket with it; killed, it leaves them in /tmp and
    // the display counts as taken for every later run.
    for (QProcess* process : {&manager_, &server_}) {
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    // Only what our own server left: the lock names the process that holds it.
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display_.mid(1)));
    if (serverPid_ == 0 || !lock.open(QIODevice::ReadOnly) || lock.readAll().trimmed().toLongLong() != serverPid_)
      return;
    lock.remove();
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X") + display_.mid(1));
  }
  const QString& Display() const { return display_; }

 private:
  template <typename Ready>
  static bool WaitFor(Ready ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
      if (clock.elapsed() > 10000) return false;
      QTest::qWait(100);
    }
    return true;
  }
  QString display_;
  qint64 serverPid_ = 0;
  QProcess server_;
  QProcess manager_;
};

TEST(WindowStacking, DialogsAndMenuWindowsOpenOnTop) {
  WindowManagerDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb, openbox or xprop to stack windows with";
  // The X platform's D-Bus library keeps an allocation to the end: not this program's leak.
  QTemporaryDir scratch;
  const QString suppressions = scratch.filePath(QStringLiteral("lsan.supp"));
  QFile file(suppressions);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("leak:libdbus-1.so\n") > 0);
  file.close();
  for (const char* routine : {"StackingDialogOverTheBoard", "StackingMenuWindowToTheFront"}) {
    QProcessEnvironment environment = testsupport::ChildRoutineEnvironment(routine);
    environment.insert(QStringLiteral("DISPLAY"), display.Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       (lsan.isEmpty() ? QString() : lsan + u':') + QStringLiteral("suppressions=") + suppressions);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000)) << routine;
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << routine << "\n" << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << routine << "\n" << output.toStdString();
  }
}

}  // namespace
