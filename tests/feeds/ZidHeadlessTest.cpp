// The headless tool's ZID commands, run as programs of the same build: a replay of the dispatch
// fixture, and a live run against the feed server's ZID mode over TLS.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "FeedTestSupport.h"
#include "common/TestSupport.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"

namespace {

QString Tool(const char* folderAndName) {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/") + QLatin1String(folderAndName);
}

// The "zid chunks ..." line of a run's standard error.
QString CountsLine(const QString& err) {
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("zid chunks [^\\n]*")).match(err);
  return match.hasMatch() ? match.captured(0) : QString();
}

// make-race's race with these options both ways into dir, as race.log and race.zid.
void MakeRace(const QTemporaryDir& dir, QStringList options) {
  QProcess make;
  make.start(Tool("make-race/make-race"), options << QStringLiteral("--out") << dir.filePath(QStringLiteral("race.log"))
                                                  << QStringLiteral("--zid-out")
                                                  << dir.filePath(QStringLiteral("race.zid")));
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0);
}

// Thirty cars in three classes over an hour and a half, with stops under yellow, a safety car and a
// red flag.
void MakeThreeClassRace(const QTemporaryDir& dir) {
  MakeRace(dir, {QStringLiteral("--cars"), QStringLiteral("30"), QStringLiteral("--classes"), QStringLiteral("3"),
                 QStringLiteral("--hours"), QStringLiteral("1.5"), QStringLiteral("--seed"), QStringLiteral("3")});
}

TEST(ZidHeadless, ReplayCountsTheFixture) {
  const QString headless = Tool("teskaro-headless/teskaro-headless");
  if (!QFileInfo(headless).isExecutable()) GTEST_SKIP() << "no headless tool";
  QTemporaryDir dir;
  QProcess process;
  process.start(headless, {QStringLiteral("--no-db"), QStringLiteral("--data"), dir.path(),
                           QStringLiteral("--zid-replay"), testsupport::DataFile(QStringLiteral("zid/dispatch.log"))});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_TRUE(
      CountsLine(QString::fromUtf8(process.readAllStandardError()))
          .startsWith(QStringLiteral("zid chunks 25, lines dispatched 24, error-log lines 3, dropped bytes 0")));
}

// Race control's messages with a time stamp are printed as the main window would announce them.
TEST(ZidHeadless, ReplayPrintsRaceControl) {
  const QString headless = Tool("teskaro-headless/teskaro-headless");
  if (!QFileInfo(headless).isExecutable()) GTEST_SKIP() << "no headless tool";
  QTemporaryDir dir;
  QProcess process;
  process.start(headless,
                {QStringLiteral("--no-db"), QStringLiteral("--data"), dir.path(), QStringLiteral("--zid-replay"),
                 testsupport::DataFile(QStringLiteral("zid/race-control.log"))});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).toStdString(),
            "race control 15:00:10 [Penalty] Car 7 drive through\n"
            "race control 15:01:10 Track clear\n");
  EXPECT_TRUE(CountsLine(QString::fromUtf8(process.readAllStandardError()))
                  .startsWith(QStringLiteral("zid chunks 3, lines dispatched 3, error-log lines 0")));
}

// The feed server plays the fixture after the login and hangs up; the headless run ends with it.
TEST(ZidHeadless, LiveRunAgainstTheFeedServer) {
  const QString headless = Tool("teskaro-headless/teskaro-headless");
  const QString server = Tool("feed-server/feed-server");
  if (!QFileInfo(headless).isExecutable() || !QFileInfo(server).isExecutable()) GTEST_SKIP() << "no tools";
  QTemporaryDir dir;
  QProcess feed;
  feed.start(server, {QStringLiteral("--zid"), QStringLiteral("--port"), QStringLiteral("0"),
                      testsupport::DataFile(QStringLiteral("zid/dispatch.log"))});
  QString banner;
  ASSERT_TRUE(feedtest::WaitUntil(
      [&] {
        banner += QString::fromUtf8(feed.readAllStandardOutput());
        return banner.contains(u'\n');
      },
      20000));
  const QString port = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(banner).captured(1);
  ASSERT_FALSE(port.isEmpty()) << banner.toStdString();
  // The server's certificate is its own: the run trusts it by its fingerprint, and refuses it without.
  const QString pin = QRegularExpression(QStringLiteral("SHA-256 ([0-9A-F:]+)")).match(banner).captured(1);
  ASSERT_EQ(pin.size(), 95) << banner.toStdString();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TESKARO_ZID_PASSWORD"), QStringLiteral("pa\"ss"));
  {
    QProcess refused;
    refused.setProcessEnvironment(env);
    refused.start(headless,
                  {QStringLiteral("--no-db"), QStringLiteral("--data"), dir.path(), QStringLiteral("--zid-connect"),
                   QStringLiteral("127.0.0.1:") + port, QStringLiteral("--zid-user"), QStringLiteral("ann")});
    ASSERT_TRUE(refused.waitForFinished(60000));
    const QString err = QString::fromUtf8(refused.readAllStandardError());
    EXPECT_NE(refused.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("is not trusted"))) << err.toStdString();
    EXPECT_TRUE(err.contains(pin)) << "the message names the fingerprint to pin";
  }

  QProcess run;
  run.setProcessEnvironment(env);
  run.start(headless, {QStringLiteral("--no-db"), QStringLiteral("--data"), dir.path(), QStringLiteral("--zid-connect"),
                       QStringLiteral("127.0.0.1:") + port, QStringLiteral("--zid-user"), QStringLiteral("ann"),
                       QStringLiteral("--zid-pin"), pin});
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString err = QString::fromUtf8(run.readAllStandardError());
  EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("zid: Welcome to the ZID V2 feed server:::"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("zid: LOGIN:::{\"name\":\"ZID V2\",\"pingRate\":10}"))) << err.toStdString();
  // The greeting, the login answer and the fixture's lines (its bad login answer is not counted),
  // and the acknowledgements of whatever subscriptions the server read before it hung up.
  const QRegularExpressionMatch counts =
      QRegularExpression(QStringLiteral("lines dispatched (\\d+), error-log lines 4,")).match(CountsLine(err));
  ASSERT_TRUE(counts.hasMatch()) << err.toStdString();
  EXPECT_GE(counts.captured(1).toInt(), 25);
  feed.kill();
  feed.waitForFinished(5000);
  const QString heard = QString::fromUtf8(feed.readAllStandardOutput());
  EXPECT_TRUE(heard.contains(QStringLiteral("> LOGIN:::{\"user\":\"ann\",\"password\":\"pa\\\"ss\"")))
      << heard.toStdString();
  EXPECT_EQ(heard.count(QStringLiteral("> LOGIN")), 1) << "the refused run sent no login";
}

// make-race writes one race both ways; the headless replays of the two logs list the same cars,
// classes, laps, best laps, pit stops, stints and ranks, and the same pit stop analysis: every stop's
// in-lap, lane, out lap and what they cost, the laps around it and its stint. The gap on track at the
// pit entry is each feed's own (the timing feed's pit lines are crossed at whole seconds). The ZID
// replay writes no error line.
TEST(ZidHeadless, GeneratedRaceReplaysAlikeFromBothFeeds) {
  const QString headless = Tool("teskaro-headless/teskaro-headless");
  const QString makeRace = Tool("make-race/make-race");
  if (!QFileInfo(headless).isExecutable() || !QFileInfo(makeRace).isExecutable()) GTEST_SKIP() << "no tools";
  QTemporaryDir dir;
  const QString rmonLog = dir.filePath(QStringLiteral("race.log")), zidLog = dir.filePath(QStringLiteral("race.zid"));
  MakeThreeClassRace(dir);
  if (HasFatalFailure()) return;
  const auto summary = [&](const char* option, const QString& log, const char* folder, QString& err) {
    QProcess run;
    const QString stops = dir.filePath(QLatin1String(folder) + QStringLiteral("-stops.csv"));
    run.start(headless,
              {QStringLiteral("--no-db"), QStringLiteral("--data"), dir.filePath(QLatin1String(folder)),
               QLatin1String(option), log, QStringLiteral("--summary"), QStringLiteral("--pit-analysis"), stops});
    EXPECT_TRUE(run.waitForFinished(120000));
    err = QString::fromUtf8(run.readAllStandardError());
    QStringList rows;
    for (const QString& line : QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList columns = line.trimmed().split(u',');
      // Standard output is the CSV alone: race control's lines go to standard error.
      EXPECT_EQ(columns.size(), 9) << line.toStdString();
      if (columns.size() < 9) continue;
      QStringList row{columns[0], columns[1], columns[2], columns[8]};
      rows << (row << columns.mid(3, 4)).join(u',');
    }
    const QStringList lines = testsupport::CsvLines(testsupport::ReadFile(stops));
    const qsizetype gap = lines.isEmpty() ? -1 : testsupport::CsvFields(lines[0]).indexOf(QStringLiteral("GapOnTrack"));
    EXPECT_GE(gap, 0);
    for (const QString& line : lines) {
      QStringList cells = testsupport::CsvFields(line);
      if (gap >= 0 && gap < cells.size()) cells.removeAt(gap);
      rows << cells.join(u',');
    }
    return rows;
  };
  QString rmonErr, zidErr;
  const QStringList rmon = summary("--replay", rmonLog, "rmon", rmonErr);
  const QStringList zid = summary("--zid-replay", zidLog, "zid", zidErr);
  EXPECT_GT(rmon.size(), 32 + 60) << "the title, 30 cars and the safety car, then the stops";
  EXPECT_TRUE(zid == rmon) << testsupport::UnifiedDiff(rmon.join(u'\n').toUtf8(), zid.join(u'\n').toUtf8(), "rmon",
                                                       "zid");
  EXPECT_TRUE(CountsLine(zidErr).contains(QStringLiteral("error-log lines 0,"))) << zidErr.toStdString();
  QDir zidFolder(dir.filePath(QStringLiteral("zid")));
  const QStringList logs = zidFolder.entryList({QStringLiteral("ZIDv2_*_Error.log")}, QDir::Files);
  ASSERT_FALSE(logs.isEmpty());
  for (const QString& name : logs) {
    QFile file(zidFolder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n'))
      EXPECT_FALSE(line.startsWith("ERROR")) << line.constData();
  }
}

// The latest totals of Flag Times after a replay of the race with yellows, a safety car and a red
// flag, in each feed: the leader's finish lap, completed after the chequer came out, counts under the
// green it was run under, and every yellow period is counted.
TEST(ZidHeadless, FlagTimesCountTheFinishLapAsTheResultsFeed) {
  const QString headless = Tool("teskaro-headless/teskaro-headless");
  const QString makeRace = Tool("make-race/make-race");
  if (!QFileInfo(headless).isExecutable() || !QFileInfo(makeRace).isExecutable()) GTEST_SKIP() << "no tools";
  QTemporaryDir dir;
  const QString rmonLog = dir.filePath(QStringLiteral("race.log")), zidLog = dir.filePath(QStringLiteral("race.zid"));
  MakeThreeClassRace(dir);
  if (HasFatalFailure()) return;
  const auto chequerRow = [&](const char* option, const QString& log, const char* folder) {
    QProcess run;
    run.start(headless, {QStringLiteral("--data"), dir.filePath(QLatin1String(folder)), QLatin1String(option), log});
    EXPECT_TRUE(run.waitForFinished(120000));
    // The session's database: the one beside the program's own session and weather files.
    QDir data(dir.filePath(QLatin1String(folder)));
    QString row;
    for (const QString& name : data.entryList({QStringLiteral("*.abs")}, QDir::Files)) {
      if (name == u"session.abs" || name.contains(QStringLiteral("Weather"))) continue;
      SqliteDatabase db(data.filePath(name), SqliteDatabase::OpenMode::ReadOnly);
      // The latest totals: the results feed's row of the period the chequer ended, the provider's
      // chequer's own row.
      SqliteStatement last(db, QStringLiteral("SELECT GreenLaps, YellowLaps, NumYellows FROM FlagTimes WHERE "
                                              "GreenLaps IS NOT NULL ORDER BY ElapsedTime DESC LIMIT 1"));
      if (last.Step())
        row = QStringLiteral("green %1 yellow %2 periods %3").arg(last.Int64(0)).arg(last.Int64(1)).arg(last.Int64(2));
    }
    return row;
  };
  EXPECT_EQ(chequerRow("--replay", rmonLog, "rmon"), "green 41 yellow 4 periods 3");
  EXPECT_EQ(chequerRow("--zid-replay", zidLog, "zid"), "green 41 yellow 4 periods 3");
}

}  // namespace

// With --hold the feed server stays connected after the end of its log, as a timing system does
// after its session; without it, it hangs up (and a client that reconnects is sent the log again).
TEST(FeedServer, HoldKeepsTheConnectionAfterTheLog) {
  const QString server = Tool("feed-server/feed-server");
  if (!QFileInfo(server).isExecutable()) GTEST_SKIP() << "no tools";
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("race.log"));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("$B,7,\"Endurance Race\"\r\n$F,9999,\"01:00:00\",\"14:00:00\",\"00:00:01\",\"Green \"\r\n");
  file.close();
  for (const bool hold : {true, false}) {
    QProcess feed;
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--speed"),
                          QStringLiteral("0")};
    if (hold) arguments << QStringLiteral("--hold");
    feed.start(server, arguments << log);
    QString banner;
    ASSERT_TRUE(feedtest::WaitUntil(
        [&] {
          banner += QString::fromUtf8(feed.readAllStandardOutput());
          return banner.contains(u'\n');
        },
        20000));
    const quint16 port =
        quint16(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(banner).captured(1).toUInt());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(10000));
    QByteArray received;
    ASSERT_TRUE(feedtest::WaitUntil(
        [&] {
          received += socket.readAll();
          return received.count('\n') >= 2 || socket.state() != QAbstractSocket::ConnectedState;
        },
        20000));
    received += socket.readAll();
    EXPECT_EQ(received.count('\n'), 2) << hold;
    // A second after the last line: still connected with --hold, hung up without.
    feedtest::WaitUntil([&] { return socket.state() != QAbstractSocket::ConnectedState; }, 1000);
    EXPECT_EQ(socket.state() == QAbstractSocket::ConnectedState, hold) << hold;
    feed.kill();
    feed.waitForFinished(5000);
  }
}
