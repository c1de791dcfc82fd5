// The main window following a results feed served on 127.0.0.1.

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/LiveFeed.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "shell/BasicResults.h"
#include "shell/ShellTestSupport.h"
#include "store/SessionDatabase.h"
#include "platform/Sqlite.h"
#include "common/FtpTestServer.h"

using shelltest::MainFixture;
using shelltest::WaitUntil;

namespace {

// Sends the log to every connection as fast as it is read; then closes the connection, or sends
// the log again (repeats times in all) and keeps the connection open.
class LogServer {
 public:
  LogServer(QByteArray log, bool loop, int repeats = 3) : log_(std::move(log)), loop_(loop), repeats_(repeats) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections;
        socket->write(log_);
        auto sent = std::make_shared<int>(1);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, sent] {
          if (socket->bytesToWrite() > 0) return;
          if (!loop_)
            socket->disconnectFromHost();
          else if (*sent < repeats_ && ++*sent)
            socket->write(log_);
        });
      }
    });
  }
  QString Port() const { return QString::number(server_.serverPort()); }
  int connections = 0;

 private:
  QTcpServer server_;
  QByteArray log_;
  bool loop_;
  int repeats_;
};

QByteArray ShortRace() {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 3;
  options.Hours = 0.15;
  return RaceLog(options);
}

// The race up to about its middle: still running, no flag ends it.
QByteArray RaceUnderWay() {
  const QByteArray log = ShortRace();
  return log.left(log.indexOf('\n', log.size() / 2) + 1);
}

std::unique_ptr<MainFixture> Connected(const QString& port) {
  auto f = std::make_unique<MainFixture>(QStringList{QStringLiteral("teskaro")});
  // The fixture's window was made offline-less but without a server: give it the loopback one.
  f->window.reset();
  MainStart start;
  start.Arguments = {QStringLiteral("teskaro")};
  start.FeedAddr = QStringLiteral("127.0.0.1");
  start.FeedPort = port;
  f->window = std::make_unique<TfrmMain>(f->ui, start);
  f->window->Now = [p = f.get()] { return p->now; };
  f->Show();
  return f;
}

std::unique_ptr<MainFixture> Connected(const LogServer& server) { return Connected(server.Port()); }

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(LiveFeed, FollowsTheFeedAsTheHeadlessReplayDoes) {
  const QByteArray log = ShortRace();
  LogServer server(log, false);
  QByteArray followed;
  {
    auto f = Connected(server);
    ASSERT_NE(f->window->Feed(), nullptr);
    bool ended = false;
    QObject::connect(f->window.get(), &TfrmMain::FeedEnded, [&ended] { ended = true; });
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 120000));
    // What the window showed at the end, kept beside the test program for a person to look at.
    InstallBasicGrids(*f->window);
    ASSERT_TRUE(WaitUntil([] {
      QMutexLocker locker(&TheRawFeed().Lock);
      return TheRawFeed().Buffer.size() < 5;
    }));
    f->window->triggerUpdateDisplays();
    f->window->grab().save(testsupport::PicturePath(QStringLiteral("shell-main-window.png")));
    f->window->FormClose();
    followed = SessionSummaryCsv(CurrentSession());
    EXPECT_GT(CurrentSession().LiveCompetitors.Length(), 10);
  }
  // The same log through the core alone.
  ResetModelGlobals();
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  CurrentSettings().DatabaseEnabled = false;
  ReplayRawLog(log, decoder, drain);
  CurrentSettings().DatabaseEnabled = true;
  EXPECT_EQ(followed, SessionSummaryCsv(CurrentSession()));
  decoder.ReleaseFilters();
}

TEST(LiveFeed, CloseUnderAFullSpeedFeedStopsTheInputFirst) {
  LogServer server(ShortRace(), true);
  auto f = Connected(server);
  ASSERT_TRUE(
      WaitUntil([&] { return f->window->FeedConnected() && CurrentSession().LiveCompetitors.Length() > 5; }, 120000));
  f->window->FormClose();
  EXPECT_EQ(f->window->Feed(), nullptr) << "the input thread was stopped and joined";
  QMutexLocker locker(&TheRawFeed().Lock);
  EXPECT_TRUE(TheRawFeed().Buffer.isEmpty());
}

TEST(LiveFeed, SessionCloseRenamesTheLogAndStartsTheBetweenSessionsLog) {
  LogServer server(RaceUnderWay(), true, 1);
  auto f = Connected(server);
  ASSERT_TRUE(WaitUntil(
      [&] { return f->window->FeedConnected() && !CurrentSession().LiveSessionInfo.EventName.isEmpty(); }, 120000));
  f->ui.inputs = {QStringLiteral("Hello race control")};
  f->window->mnuInsertMessageClick();
  const QString sessionLog = f->window->RawLogFileName();
  ASSERT_FALSE(sessionLog.isEmpty());
  f->window->SessionEnd().CloseSession(false);
  // The finished log carries the session's name and the comment; a new log for the time between
  // sessions is written now.
  const QDir logs(CurrentSettings().LogPath);
  const QStringList names = logs.entryList({QStringLiteral("*.log")}, QDir::Files);
  const QString finished = f->window->RawLogFileName();
  EXPECT_TRUE(finished.contains(QStringLiteral("Dravolin - Quor Teskaro_"))) << finished.toStdString();
  QString sessionName;
  for (const QString& name : names)
    if (name.contains(CurrentSession().LiveSessionInfo.EventName)) sessionName = name;
  ASSERT_FALSE(sessionName.isEmpty()) << names.join(u' ').toStdString();
  const QByteArray content = ReadAll(CurrentSettings().LogPath + sessionName);
  EXPECT_TRUE(content.contains("*** Comment - Hello race control @"));
  EXPECT_TRUE(content.contains("*** Close Session - "));
  EXPECT_TRUE(ReadAll(finished).contains("*** Log Intersession - "));
  // No logging configuration: nothing is uploaded and the missing file is named.
  EXPECT_TRUE(f->Announcements().contains(QStringLiteral("Logging Config File NOT Found: ") + DataFolder +
                                          QStringLiteral("logging.config")));
  f->window->FormClose();
}

// A feed sent again at full speed: the session goes cold and the next run, under the same names,
// comes in the same moment. The window's close notes the finished log beside the ended session's
// own database (not beside the start-up file the new run opened, nor leaving the live log's name
// there), and the next session's rows go to a database of their own.
TEST(LiveFeed, ASessionThatGoesColdAsTheNextRunComesNotesItsFinishedLogBesideItsOwnDatabase) {
  const QByteArray session =
      "$T,\"Sebring\",\"SEB\",\"3.74\",0\r\n"
      "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n";
  const QByteArray first = "$B,3,\"Practice 1\"\r\n" + session + "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n";
  const QByteArray next = QByteArray(
                              "$F,0,\"00:00:00\",\"14:30:00\",\"00:30:10\",\"Finish\"\r\n"
                              "$F,0,\"00:00:00\",\"14:31:00\",\"00:30:10\",\"      \"\r\n$B,4,\"Practice 1\"\r\n") +
                          session +
                          "$A,\"8\",\"8\",1,\"Bo\",\"Ray\",\"\",1\r\n$A,\"9\",\"9\",1,\"Cy\",\"Day\",\"\",1\r\n";
  // The first session is followed for a while; then the rest comes in one piece.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
  auto f = Connected(QString::number(server.serverPort()));
  ASSERT_TRUE(WaitUntil([&] { return peer != nullptr; }, 60000));
  peer->write(first);
  ASSERT_TRUE(WaitUntil([&] { return CurrentSession().LiveCompetitors.Length() == 1; }, 60000));
  f->window->tmrStatusTimer();
  peer->write(next);
  ASSERT_TRUE(WaitUntil([&] { return CurrentSession().LiveCompetitors.Length() == 2; }, 60000));
  // The status tick notes the raw log of the session being followed.
  for (int tick = 0; tick < 3; ++tick) {
    f->window->tmrStatusTimer();
    WaitUntil([] { return false; }, 200);
  }
  const QString second = SessionDatabaseFileName();
  f->window->FormClose();
  const auto competitors = [](const QString& file) {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
    return db.TableExists(QStringLiteral("Competitors")) ? SqliteTable(db, QStringLiteral("Competitors")).RecordCount()
                                                         : int64_t(-1);
  };
  QString ended;
  const QDir databases(CurrentSettings().DatabaseFolder);
  for (const QString& name : databases.entryList({QStringLiteral("*.abs")}, QDir::Files))
    if (competitors(databases.filePath(name)) == 1) ended = databases.filePath(name);
  ASSERT_FALSE(ended.isEmpty()) << databases.entryList().join(u' ').toStdString();
  EXPECT_NE(QFileInfo(second).fileName(), QFileInfo(ended).fileName());
  EXPECT_EQ(competitors(second), 2) << second.toStdString();
  const QString noted = NotedRawLog(ended);
  ASSERT_FALSE(noted.isEmpty()) << ended.toStdString();
  const QByteArray kept = ReadAll(noted);
  EXPECT_TRUE(kept.contains("$A,\"7\"")) << noted.toStdString();
  EXPECT_FALSE(kept.contains("$A,\"8\"")) << noted.toStdString();
}

// A save at the session's close that fails is told in the announcements, not dropped.
TEST(LiveFeed, SessionCloseTellsADefaultLapThatCannotBeSaved) {
  LogServer server(RaceUnderWay(), true, 1);
  auto f = Connected(server);
  ASSERT_TRUE(WaitUntil(
      [&] { return f->window->FeedConnected() && !CurrentSession().LiveSessionInfo.EventName.isEmpty(); }, 120000));
  // A folder where the file should go: the file can be neither read nor written.
  const QString lapFile = DefaultLapFileName(CurrentSession());
  QFile::remove(lapFile);
  ASSERT_TRUE(QDir().mkpath(lapFile));
  f->window->SessionEnd().CloseSession(false);
  const QStringList lines = f->Announcements();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.startsWith(QStringLiteral("Cannot save the default lap: ")) && line.contains(lapFile);
  })) << lines.join(u'\n').toStdString();
  f->window->FormClose();
  QDir(lapFile).removeRecursively();
}

TEST(LiveFeed, FinishedSessionLogIsZippedAndUploaded) {
  testsupport::FtpTestServer ftp;
  LogServer server(RaceUnderWay(), true, 1);
  auto f = Connected(server);
  {
    IniFile config(DataFolder + QStringLiteral("logging.config"));
    config.WriteString(QStringLiteral("FTP"), QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    config.WriteInteger(QStringLiteral("FTP"), QStringLiteral("Port"), ftp.Port());
    config.WriteString(QStringLiteral("FTP"), QStringLiteral("UserName"), QStringLiteral("race"));
    config.WriteString(QStringLiteral("FTP"), QStringLiteral("Password"), QStringLiteral("control"));
    config.WriteString(QStringLiteral("FTP"), QStringLiteral("HostDirName"), QStringLiteral("/logs"));
    config.UpdateFile();
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return f->window->FeedConnected() && !CurrentSession().LiveSessionInfo.EventName.isEmpty(); }, 120000));
  f->window->SessionEnd().CloseSession(false);
  const QMap<QString, QByteArray> files = ftp.Files();
  ASSERT_EQ(files.size(), 1) << f->Announcements().join(u'\n').toStdString();
  const QString remote = files.firstKey();
  EXPECT_TRUE(remote.startsWith(QStringLiteral("/logs/")) && remote.endsWith(QStringLiteral(".zip")));
  const QStringList lines = f->Announcements();
  const QString sent = QStringLiteral(" Sent to 127.0.0.1:") + remote + QStringLiteral(" @ 2026-05-30 14:00:00");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.startsWith(QStringLiteral("File ")) && line.endsWith(sent);
  })) << lines.join(u'\n').toStdString();
  f->window->FormClose();
}

TEST(LiveFeed, UploadToNoServerSaysSo) {
  LogServer server(RaceUnderWay(), true, 1);
  auto f = Connected(server);
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closedPort = probe.serverPort();
  }
  {
    IniFile config(DataFolder + QStringLiteral("logging.config"));
    config.WriteString(QStringLiteral("FTP"), QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    config.WriteInteger(QStringLiteral("FTP"), QStringLiteral("Port"), closedPort);
    config.UpdateFile();
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return f->window->FeedConnected() && !CurrentSession().LiveSessionInfo.EventName.isEmpty(); }, 120000));
  f->window->SessionEnd().CloseSession(false);
  EXPECT_TRUE(f->Announcements().first().endsWith(QStringLiteral(" NOT Sent. Could not connect to server: 127.0.0.1")))
      << f->Announcements().first().toStdString();
  f->window->FormClose();
}

TEST(LiveFeed, UncheckingConnectStopsTheThreadAndEmptiesTheBuffer) {
  LogServer server(ShortRace(), true);
  auto f = Connected(server);
  ASSERT_TRUE(WaitUntil([&] { return f->window->FeedConnected(); }, 120000));
  f->Item("mnuConnecttoTimingScoring")->trigger();  // unchecks it
  EXPECT_FALSE(f->Item("mnuConnecttoTimingScoring")->isChecked());
  EXPECT_EQ(f->window->Feed(), nullptr);
  {
    QMutexLocker locker(&TheRawFeed().Lock);
    EXPECT_TRUE(TheRawFeed().Buffer.isEmpty());
  }
  // Activating the window does not connect again while unchecked.
  f->window->FormActivate();
  EXPECT_EQ(f->window->Feed(), nullptr);
  f->window->FormClose();
}

// New > "Logfile": the log gets its close marker, the session is closed (its log renamed after
// it), and the next log opens under the run name the close stamped.
TEST(LiveFeed, NewLogfileClosesTheLogWithItsMarkerAndOpensTheNext) {
  LogServer server(RaceUnderWay(), true, 1);
  auto f = Connected(server);
  ASSERT_TRUE(WaitUntil(
      [&] { return f->window->FeedConnected() && !CurrentSession().LiveSessionInfo.EventName.isEmpty(); }, 120000));
  const QString runName = CurrentSession().LiveSessionInfo.RunName;
  f->Item("mnuNewLogfile")->trigger();
  EXPECT_NE(CurrentSession().LiveSessionInfo.RunName, runName);
  EXPECT_TRUE(CurrentSession().LiveSessionInfo.RunName.startsWith(runName + u'('))
      << CurrentSession().LiveSessionInfo.RunName.toStdString();
  const QString next = f->window->RawLogFileName();
  ASSERT_FALSE(next.isEmpty());
  EXPECT_FALSE(next.contains(QStringLiteral("Dravolin - Quor Teskaro_"))) << "not the between-sessions log";
  EXPECT_TRUE(ReadAll(next).startsWith("*** New Session - ")) << next.toStdString();
  // The finished log: the close marker, then the session's own close line.
  QByteArray finished;
  const QDir logs(CurrentSettings().LogPath);
  for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
    const QByteArray content = ReadAll(CurrentSettings().LogPath + name);
    if (content.contains("*** CloseFile in NewLogFile - ")) {
      EXPECT_TRUE(finished.isEmpty()) << "one log carries the marker";
      finished = content;
    }
  }
  const qsizetype marker =
      finished.indexOf("*** CloseFile in NewLogFile - " + CurrentSession().LiveSessionInfo.EventName.toUtf8());
  ASSERT_GE(marker, 0);
  EXPECT_GT(finished.indexOf("*** Close Session - ", marker), marker);
  f->window->FormClose();
}
