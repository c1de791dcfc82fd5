/*
 * Runs the settings dialog against a live input thread and checks that applying a new port moves
 * the feed to another server straight away. The fixture listens on two local servers, starts the
 * thread on the first and opens the dialog over a fake main window that points at that thread. The
 * test then applies settings twice, once unchanged and once with the second port, and reads the
 * outcome from the connection counters, the thread's settings and the ini file.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "common/ScriptedWindowUi.h"
#include "feeds/InputThread.h"
#include "feeds/RawFeedBuffer.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "setup/GeneralPage.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "widgets/NumericField.h"

namespace {

// Polls the condition while running the event loop, since the connection counters change only when
// Qt delivers newConnection. The condition is tested before the deadline, so one that already
// holds succeeds even with no time left.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

// Two servers on the loopback; the dialog moves the feed from the first to the second.
class SetupReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearRawFeed();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost));
    QObject::connect(&first, &QTcpServer::newConnection, [this] { ++firstConnections; });
    QObject::connect(&second, &QTcpServer::newConnection, [this] { ++secondConnections; });
    InputSettings settings;
    settings.PrimaryAddr = QStringLiteral("127.0.0.1");
    // listen() was given no port, so the system picks a free one; it can be read only after
    // listening has begun.
    settings.PrimaryPort = QString::number(first.serverPort());
    settings.IdleTimeout = 1000;
    InputThreadOptions options;
    options.LogPath = dir.filePath(QStringLiteral("logs"));
    options.FallbackLogPath = dir.filePath(QStringLiteral("logfiles"));
    options.RoundMs = 100;
    QDir().mkpath(options.LogPath);
    input = std::make_unique<TInputThread>(settings, options);
    input->Start();
    // The dialog takes ownership below through the unique_ptr; this raw pointer is for inspection
    // and dangles once frame is reset.
    main = new FakeMain;
    main->input = input.get();
    main->Add(QStringLiteral("mnuTowFilter"), false);
    context.DataFolder = dir.path() + u'/';
    context.SettingsFile = dir.filePath(QStringLiteral("teskaro.ini"));
    frame = std::make_unique<TfrmSetup>(context, std::unique_ptr<SetupMainWindow>(main));
    frame->show();
    frame->FormShow();
    ASSERT_TRUE(WaitFor([this] { return firstConnections == 1 && input->Online(); }));
  }
  void TearDown() override {
    // The dialog goes first because its main window holds a raw pointer to the input thread.
    frame.reset();
    input->Stop();
    ClearRawFeed();
  }

  QTemporaryDir dir;
  QTcpServer first, second;
  int firstConnections = 0, secondConnections = 0;
  std::unique_ptr<TInputThread> input;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  FakeMain* main = nullptr;
  std::unique_ptr<TfrmSetup> frame;
};

TEST_F(SetupReconnectTest, ANewPortReconnectsAtOnceAndKeepsTheOldPairAsSecondary) {
  auto* general = qobject_cast<GeneralPage*>(frame->Page(QStringLiteral("tabGeneral")));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->edtPort->text(), QString::number(first.serverPort()));
  // An unchanged pair leaves the connection alone.
  frame->ApplySettings();
  QElapsedTimer quiet;
  quiet.start();
  // The condition can't come true, so this just runs the event loop for 300 ms, giving an unwanted
  // reconnect time to show up.
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(firstConnections, 1);
  EXPECT_EQ(secondConnections, 0);

  general->edtPort->setText(QString::number(second.serverPort()));
  QElapsedTimer clock;
  clock.start();
  frame->ApplySettings();
  ASSERT_TRUE(WaitFor([this] { return secondConnections == 1; }, 1500));
  EXPECT_LT(clock.elapsed(), 1200);
  EXPECT_EQ(firstConnections, 1);
  const InputSettings now = input->Settings();
  EXPECT_EQ(now.PrimaryPort, QString::number(second.serverPort()));
  IniFile ini(context.SettingsFile);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Primary"), QStringLiteral("Port"), {}),
            QString::number(second.serverPort()));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Secondary"), QStringLiteral("Addr"), {}), "127.0.0.1");
  EXPECT_EQ(ini.ReadString(QStringLiteral("Secondary"), QStringLiteral("Port"), {}),
            QString::number(first.serverPort()));
  // ApplySettings has run twice by now, and the unchanged pair counts as a save too.
  EXPECT_EQ(main->commands.count("saveProgramSettings"), 2);
}

}  // namespace
