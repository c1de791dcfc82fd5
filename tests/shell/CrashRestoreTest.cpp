// The way back after the program is killed in the middle of a live session: a copy of this program
// follows a race that the feed server plays on 127.0.0.1 in the window, and is killed outright; the
// next start on the same data folder restores the session, which must be what a replay of the raw
// log the killed window wrote gives.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "shell/ShellTestSupport.h"
#include "store/SessionDatabase.h"

using shelltest::MainFixture;
using shelltest::WaitUntil;

namespace {

constexpr int32_t kCars = 12;

// The laps the session has decoded, over the whole field.
int32_t FieldLaps() {
  int32_t laps = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) laps += car.Laps;
  return laps;
}

// Keeps the window from ever being activated, as on a display with no window manager or one that
// keeps the focus on another program.
class NoActivation : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowActivate) return true;
    return QObject::eventFilter(watched, event);
  }
};

// The child: the window follows the feed of the port it is given from the data folder it is given,
// and is killed once the race is well under way and the session's raw log is noted beside its
// database (what the status tick does within a second of the first record).
int FollowRaceAndDie() {
  const QString folder = qEnvironmentVariable("TESKARO_CRASH_FOLDER");
  const QString port = qEnvironmentVariable("TESKARO_CRASH_PORT");
  if (folder.isEmpty() || port.isEmpty()) return 2;
  const bool activated = qEnvironmentVariable("TESKARO_CRASH_ACTIVATED") == u"1";
  ResetModelGlobals();
  UseChosenDataFolder(folder, QStringLiteral("teskaro"));
  shelltest::ScriptedShellUi ui;
  MainStart start;
  start.Arguments = {QStringLiteral("teskaro")};
  start.FeedAddr = QStringLiteral("127.0.0.1");
  start.FeedPort = port;
  TfrmMain window(ui, start);
  NoActivation noActivation;
  if (!activated) window.installEventFilter(&noActivation);
  window.show();
  // Three laps a car: the race runs on for a while after the kill.
  if (!WaitUntil([] { return FieldLaps() >= 3 * kCars; }, 120000)) return 4;
  if (!WaitUntil([] { return !NotedRawLog(SessionDatabaseFileName()).isEmpty(); }, 20000)) return 5;
  ::raise(SIGKILL);
  return 6;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("FollowRaceAndDie", &FollowRaceAndDie);

// Runs a tool to its end; its standard output, or nothing with a failure of the test.
QByteArray RunTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::SeparateChannels);
  tool.start(program, arguments);
  const bool finished = tool.waitForFinished(180000);
  const QByteArray errors = tool.readAllStandardError();
  EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
      << program.toStdString() << " ended with " << tool.exitCode() << ": " << errors.toStdString();
  return tool.readAllStandardOutput();
}

// Stops the feed server however the test ends.
struct ServerProcess {
  QProcess process;
  ~ServerProcess() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
  }
};

}  // namespace

// Rows still in the database writer's hands die with the program; the raw log has every line. The
// session offered at the next start is rebuilt from the log the window itself wrote, whole: also
// from a window that was never activated (an X display without a window manager).
class CrashRestore : public testing::TestWithParam<bool> {};

TEST_P(CrashRestore, AKilledLiveSessionComesBackAsItsRawLogReplays) {
  ASSERT_TRUE(kChildRegistered);
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString folder = work.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(folder));

  // A quarter-hour race of twelve cars in three classes, played at 60 times its pace.
  const QString race = work.filePath(QStringLiteral("race.log"));
  RunTool(QStringLiteral(TESKARO_MAKE_RACE),
          {QStringLiteral("--cars"), QString::number(kCars), QStringLiteral("--classes"), QStringLiteral("3"),
           QStringLiteral("--hours"), QStringLiteral("0.25"), QStringLiteral("--seed"), QStringLiteral("7"),
           QStringLiteral("--out"), race});
  ASSERT_FALSE(HasFailure());
  ServerProcess server;
  server.process.start(QStringLiteral(TESKARO_FEED_SERVER),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--speed"), QStringLiteral("60"),
                        QStringLiteral("--once"), race});
  QString port;
  ASSERT_TRUE(WaitUntil(
      [&] {
        server.process.waitForReadyRead(10);
        const QRegularExpressionMatch listening = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"))
                                                      .match(QString::fromLatin1(server.process.peek(4096)));
        if (listening.hasMatch()) port = listening.captured(1);
        return !port.isEmpty() || server.process.state() == QProcess::NotRunning;
      },
      30000));
  ASSERT_FALSE(port.isEmpty()) << "no feed server: " << server.process.readAllStandardError().toStdString();

  {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::StartChildRoutine(
        child, "FollowRaceAndDie",
        {{QStringLiteral("TESKARO_CRASH_FOLDER"), folder},
         {QStringLiteral("TESKARO_CRASH_PORT"), port},
         {QStringLiteral("TESKARO_CRASH_ACTIVATED"), GetParam() ? QStringLiteral("1") : QStringLiteral("0")}});
    ASSERT_TRUE(child.waitForFinished(180000));
    const char* why = child.exitCode() == 4   ? "the race was not decoded"
                      : child.exitCode() == 5 ? "the session's raw log was never noted beside its database"
                                              : "";
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "the child was not killed; it ended with " << child.exitCode() << ": " << why;
  }
  server.process.kill();
  server.process.waitForFinished(10000);

  // The raw log the killed window wrote: the one log of its log folder beside the debug log.
  QFileInfoList logs;
  QStringList named;
  for (const QFileInfo& info :
       QDir(folder + QStringLiteral("/Logfiles")).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
    named << info.fileName() + QStringLiteral(" (%1 bytes)").arg(info.size());
    if (!info.fileName().contains(QStringLiteral("_Debug_"))) logs << info;
  }
  ASSERT_EQ(logs.size(), 1) << named.join(u' ').toStdString();
  const QString log = logs.first().absoluteFilePath();
  const QByteArray replayed =
      RunTool(QStringLiteral(TESKARO_HEADLESS), {QStringLiteral("--data"), work.filePath(QStringLiteral("headless")),
                                                 QStringLiteral("--replay"), log, QStringLiteral("--summary")});
  ASSERT_FALSE(HasFailure());
  ASSERT_GE(replayed.count('\n'), kCars + 1) << replayed.toStdString();

  MainFixture f(
      {QStringLiteral("teskaro"), QStringLiteral("-offline")},
      [&folder](const QString&) { UseChosenDataFolder(folder, QStringLiteral("teskaro")); }, {},
      [](shelltest::ScriptedShellUi& ui) { ui.yesNo = {true}; });
  f.Show();
  ASSERT_TRUE(WaitUntil([&f] { return !f.ui.questions.isEmpty(); }, 20000));
  const QString question = f.ui.questions.first();
  EXPECT_TRUE(question.startsWith(QStringLiteral("Restore the last session from "))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral(" and its raw log ") + QDir::toNativeSeparators(log)))
      << question.toStdString();
  ASSERT_TRUE(WaitUntil([&f] { return !f.window->Replay().ReplayPlaying(); }, 120000));
  EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), replayed.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Window, CrashRestore, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Activated" : "NeverActivated";
                         });
