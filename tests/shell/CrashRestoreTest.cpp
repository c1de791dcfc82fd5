// The way back after the program is killed in the middle of a live session: the window following a
// feed on 127.0.0.1 is killed outright, and the next start restores what its raw log holds.

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "shell/ShellTestSupport.h"
#include "store/DatabaseCommands.h"

using shelltest::MainFixture;
using shelltest::WaitUntil;

namespace {

// A race still running: the first two thirds of it, sent at once on a connection kept open.
QByteArray RaceUnderWay() {
  RaceOptions options;
  options.Cars = 14;
  options.Classes = 3;
  options.Hours = 0.2;
  const QByteArray log = RaceLog(options);
  return log.left(log.indexOf('\n', log.size() * 2 / 3) + 1);
}

QStringList RawLogs(const QString& folder) {
  QStringList logs;
  for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files))
    logs << info.absoluteFilePath();
  return logs;
}

// The child: the window follows the race from the data folder it is given and is killed once the
// race is decoded and the status tick had its time to note where the session is received.
int FollowRaceAndDie() {
  const QString folder = qEnvironmentVariable("TESKARO_CRASH_FOLDER");
  if (folder.isEmpty()) return 2;
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 3;
  const QByteArray race = RaceUnderWay();
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) socket->write(race);
  });
  ResetModelGlobals();
  UseChosenDataFolder(folder, QStringLiteral("teskaro"));
  shelltest::ScriptedShellUi ui;
  MainStart start;
  start.Arguments = {QStringLiteral("teskaro")};
  start.FeedAddr = QStringLiteral("127.0.0.1");
  start.FeedPort = QString::number(server.serverPort());
  TfrmMain window(ui, start);
  window.show();
  const bool decoded = WaitUntil(
      [] {
        QMutexLocker locker(&TheRawFeed().Lock);
        return CurrentSession().LiveCompetitors.Length() >= 14 && TheRawFeed().Buffer.size() < 5;
      },
      120000);
  if (!decoded) return 4;
  const QString databases = CurrentSettings().DatabaseFolder;
  WaitUntil([&] { return !QDir(databases).entryList({QStringLiteral("*.rawlog")}, QDir::Files).isEmpty(); }, 5000);
  ::raise(SIGKILL);
  return 5;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("FollowRaceAndDie", &FollowRaceAndDie);

}  // namespace

// Rows still in the database writer's hands die with the program; the raw log has every line. The
// session offered at the next start is rebuilt from the log the window itself wrote, whole.
TEST(CrashRestore, AKilledLiveSessionComesBackAsItsRawLogReplays) {
  ASSERT_TRUE(kChildRegistered);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  {
    QProcess child;
    QProcessEnvironment environment = testsupport::ChildRoutineEnvironment("FollowRaceAndDie");
    environment.insert(QStringLiteral("TESKARO_CRASH_FOLDER"), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(child.waitForFinished(180000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "the child was not killed; it ended with " << child.exitCode();
  }
  // The log the killed window wrote: the one file of its log folder.
  const QStringList logs = RawLogs(folder.path() + QStringLiteral("/Logfiles"));
  ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
  QByteArray replayed;
  {
    Session session;
    TRMON decoder{session};
    decoder.CreateFilters();
    InputDrain drain(decoder);
    ReplayRawLogFile(logs.first(), decoder, drain);
    decoder.ReleaseFilters();
    replayed = SessionSummaryCsv(session);
  }
  ResetModelGlobals();
  ASSERT_GT(replayed.count('\n'), 10);

  MainFixture f(
      {QStringLiteral("teskaro"), QStringLiteral("-offline")},
      [&folder](const QString&) { UseChosenDataFolder(folder.path(), QStringLiteral("teskaro")); }, {},
      [](shelltest::ScriptedShellUi& ui) { ui.yesNo = {true}; });
  f.Show();
  ASSERT_TRUE(WaitUntil([&f] { return !f.ui.questions.isEmpty(); }, 20000));
  const QString question = f.ui.questions.first();
  EXPECT_TRUE(question.startsWith(QStringLiteral("Restore the last session from "))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral(" and its raw log ") + QDir::toNativeSeparators(logs.first())))
      << question.toStdString();
  ASSERT_TRUE(WaitUntil([&f] { return !f.window->Replay().ReplayPlaying(); }, 120000));
  EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), replayed.toStdString());
}
