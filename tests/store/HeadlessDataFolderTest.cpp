// The headless tool's data folder: one copy per folder, and a disk that refuses its session
// database at the start and takes it later.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include "common/TestSupport.h"
#include "platform/Sqlite.h"
#include "utils/SingleInstance.h"

namespace {

QString Tool(const QString& name) {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/") + name + u'/' + name;
}

QString HeadlessTool() { return Tool(QStringLiteral("teskaro-headless")); }

// A copy that holds the folder (this test, standing for the window or a copy that follows a race)
// refuses the second with the folder and the holder named; once it lets go, the folder is free again.
TEST(HeadlessDataFolder, ASecondCopyOnAFolderInUseIsRefusedWithTheFolderNamed) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("station"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto run = [&folder] {
    QProcess tool;
    tool.start(HeadlessTool(),
               {QStringLiteral("--data"), folder, QStringLiteral("--replay"),
                testsupport::DataFile(QStringLiteral("rmon/struck-best.txt")), QStringLiteral("--summary")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    return std::pair{tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
  };
  {
    // Taken as the window takes it: one lock for the folder, whichever program holds it.
    DataFolderLockRefusal refusal;
    const std::shared_ptr<QLockFile> held = TakeDataFolderLock(DataFolderLockFile(folder + u'/'), refusal);
    ASSERT_TRUE(held);
    const auto [status, errors] = run();
    EXPECT_EQ(status, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("The data folder ") + QDir::toNativeSeparators(folder + u'/') +
                                QStringLiteral(" is in use by another copy of Teskaro (") +
                                QCoreApplication::applicationName() + QStringLiteral(", process ") +
                                QString::number(QCoreApplication::applicationPid()) + u')'))
        << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/session.abs"))) << "the refused copy wrote nothing";
  }
  const auto [status, errors] = run();
  EXPECT_EQ(status, 0) << errors.toStdString();
}

// An empty lock file left in the folder (a power cut) is stale: the run takes the folder over as its
// own, says nothing of an unlocked folder, and lets it go at its end.
TEST(HeadlessDataFolder, AnEmptyLockFileIsTakenOver) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("station"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString lockFile = DataFolderLockFile(folder + u'/');
  ASSERT_TRUE(QFile(lockFile).open(QIODevice::WriteOnly));
  QProcess tool;
  tool.start(HeadlessTool(),
             {QStringLiteral("--data"), folder, QStringLiteral("--replay"),
              testsupport::DataFile(QStringLiteral("rmon/struck-best.txt")), QStringLiteral("--summary")});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const std::string errors = tool.readAllStandardError().toStdString();
  EXPECT_EQ(tool.exitCode(), 0) << errors;
  EXPECT_EQ(errors.find("is not locked"), std::string::npos) << errors;
  EXPECT_FALSE(QFileInfo::exists(lockFile)) << "the lock was taken and let go: " << errors;
}

// The rows of the session table SessionLog (or another) of a database; 0 for a file the full disk
// left empty.
int64_t LapRowsOf(const QString& file, const QString& table = QStringLiteral("SessionLog")) {
  try {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
    return db.TableExists(table) ? SqliteTable(db, table).RecordCount() : 0;
  } catch (const EDatabaseError&) {
    return 0;
  }
}

// The rows of every session table SessionLog in the folder's databases.
int64_t LapRows(const QString& folder, const QString& table = QStringLiteral("SessionLog")) {
  int64_t rows = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.abs")}, QDir::Files))
    rows += LapRowsOf(file.absoluteFilePath(), table);
  return rows;
}

// A generated race of `cars` cars in two classes, written to `race`.
void MakeRace(const QString& race, int cars, const QString& hours, int seed) {
  QProcess make;
  make.start(Tool(QStringLiteral("make-race")),
             {QStringLiteral("--cars"), QString::number(cars), QStringLiteral("--classes"), QStringLiteral("2"),
              QStringLiteral("--hours"), hours, QStringLiteral("--seed"), QString::number(seed),
              QStringLiteral("--out"), race});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
}

// Stops a tool however the test ends.
struct ToolProcess {
  QProcess process;
  ~ToolProcess() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
  }
};

// The raw logs a run left in its folder (not its debug or error log).
QStringList RawLogs(const QString& folder) {
  QStringList logs;
  for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files))
    if (!info.fileName().contains(QStringLiteral("_Debug_")) && !info.fileName().contains(QStringLiteral("_ErrorLog_")))
      logs << info.absoluteFilePath();
  return logs;
}

// A generated race served at 60 times its pace once, and the folder of the tool that follows it.
struct ServedRace {
  QTemporaryDir dir;
  ToolProcess server;
  QString port;
  QString folder;
};

void Serve(ServedRace& served, int cars, const QString& hours, int seed) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  const QString race = served.dir.filePath(QStringLiteral("race.log"));
  ASSERT_NO_FATAL_FAILURE(MakeRace(race, cars, hours, seed));
  QProcess& server = served.server.process;
  server.start(Tool(QStringLiteral("feed-server")),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--speed"), QStringLiteral("60"),
                QStringLiteral("--once"), race});
  for (int i = 0; i < 300 && served.port.isEmpty() && server.state() != QProcess::NotRunning; ++i) {
    server.waitForReadyRead(100);
    const QRegularExpressionMatch listening =
        QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLatin1(server.peek(4096)));
    if (listening.hasMatch()) served.port = listening.captured(1);
  }
  ASSERT_FALSE(served.port.isEmpty()) << server.readAllStandardError().toStdString();
  served.folder = served.dir.filePath(QStringLiteral("station"));
}

// Sets how large a file of the running process may grow (RLIM_INFINITY: as its hard limit allows).
bool SetMostFileBytes(const QProcess& process, rlim_t mostBytes) {
  rlimit current{};
  const auto pid = static_cast<pid_t>(process.processId());
  if (prlimit(pid, RLIMIT_FSIZE, nullptr, &current) != 0) return false;
  rlimit limit{std::min(mostBytes, current.rlim_max), current.rlim_max};
  return prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// A disk full as the tool starts following a feed that takes files again while the race runs: the
// session database is told as the disk, not as damage, made once the disk takes it, and the laps
// after that are in it. The run still counts the refused writes. `mostBytes` is the most a file may
// hold meanwhile: none, or the first page, so that the start-up file is made but takes no table.
void FollowFromAFullDisk(rlim_t mostBytes) {
  ServedRace served;
  ASSERT_NO_FATAL_FAILURE(Serve(served, 6, QStringLiteral("0.5"), 3));
  const QTemporaryDir& dir = served.dir;
  const QString& port = served.port;
  const QString& folder = served.folder;
  ToolProcess headless;
  headless.process.setChildProcessModifier([mostBytes] {
    // No file grows past mostBytes, as on a full disk; a write past it fails instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = mostBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  headless.process.start(HeadlessTool(), {QStringLiteral("--data"), folder, QStringLiteral("--connect"),
                                          QStringLiteral("127.0.0.1:") + port, QStringLiteral("--summary")});
  ASSERT_TRUE(headless.process.waitForStarted(10000));
  QByteArray errors;
  for (int i = 0;
       i < 300 && !errors.contains("the disk does not take it") && headless.process.state() != QProcess::NotRunning;
       ++i) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  ASSERT_TRUE(errors.contains("the disk does not take it")) << errors.toStdString();
  // Laps and crossings come in while the disk stays full (three minutes of the race).
  QElapsedTimer full;
  full.start();
  while (!full.hasExpired(3000) && headless.process.state() != QProcess::NotRunning) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  const int64_t rowsWhileFull = LapRows(folder);
  // The disk takes files again.
  ASSERT_TRUE(SetMostFileBytes(headless.process, RLIM_INFINITY));
  // The session's database is made (its laps show), and the lock the disk refused at the start is
  // taken at the same retry or the next, a second later.
  for (int i = 0; i < 300 && LapRows(folder) == 0 && headless.process.state() != QProcess::NotRunning; ++i) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  ASSERT_GT(LapRows(folder), 0) << errors.toStdString();
  QElapsedTimer retry;
  retry.start();
  while (!retry.hasExpired(2500) && headless.process.state() != QProcess::NotRunning) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  {
    // The folder is this copy's now: a second one is refused.
    ASSERT_NE(headless.process.state(), QProcess::NotRunning) << "the race ended before the second copy came";
    QProcess second;
    second.start(HeadlessTool(), {QStringLiteral("--data"), folder, QStringLiteral("--replay"),
                                  testsupport::DataFile(QStringLiteral("rmon/struck-best.txt"))});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray refused = second.readAllStandardError();
    EXPECT_EQ(second.exitCode(), 1) << refused.toStdString();
    EXPECT_TRUE(refused.contains("is in use by another copy")) << refused.toStdString() << errors.toStdString();
  }
  ASSERT_TRUE(headless.process.waitForFinished(180000));
  errors += headless.process.readAllStandardError();
  const QByteArray inMemory = headless.process.readAllStandardOutput();
  const std::string said = errors.toStdString();
  EXPECT_EQ(headless.process.exitStatus(), QProcess::NormalExit) << said;
  // Every write the disk refused was made good once it took them: none counts as lost.
  EXPECT_EQ(headless.process.exitCode(), 0) << said;
  EXPECT_FALSE(errors.contains("writes failed")) << said;
  // Told once, as the disk, and no bare line of the engine beside it.
  EXPECT_EQ(errors.count("cannot be made: the disk does not take it"), 1) << said;
  EXPECT_FALSE(errors.contains("Cannot open database")) << said;
  EXPECT_FALSE(errors.contains("damaged")) << said;
  EXPECT_TRUE(errors.contains("is made now that the disk takes it")) << said;
  EXPECT_EQ(rowsWhileFull, 0);
  // The rows go to the session's own database, not to the start-up file the disk refused first.
  EXPECT_GT(LapRows(folder), 0) << said;
  const QString startup = folder + QStringLiteral("/session.abs");
  EXPECT_EQ(LapRowsOf(startup), 0) << said;
  // No session file the disk refused its tables is left to pass for a stored session.
  QDirIterator files(folder, {QStringLiteral("*.abs")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.endsWith(QStringLiteral("_Weather.abs"))) continue;
    SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
    EXPECT_TRUE(db.TableExists(QStringLiteral("SessionLog"))) << file.toStdString() << " holds no table";
  }
  // Space that frees goes to the raw log first: it holds the whole session the run had in memory.
  const QStringList logs = RawLogs(folder);
  ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
  const QString replayed = dir.filePath(QStringLiteral("replay"));
  QProcess replay;
  replay.start(HeadlessTool(), {QStringLiteral("--data"), replayed, QStringLiteral("--replay"), logs.first(),
                                QStringLiteral("--summary")});
  ASSERT_TRUE(replay.waitForFinished(60000));
  EXPECT_GT(inMemory.count('\n'), 6) << inMemory.toStdString();
  EXPECT_EQ(replay.readAllStandardOutput().toStdString(), inMemory.toStdString());
  // The database made late holds the laps and crossings that came before it, as a replay's does.
  for (const QString& table : {QStringLiteral("SessionLog"), QStringLiteral("LineCrossingLog"),
                               QStringLiteral("SectionLog"), QStringLiteral("Stints")}) {
    SCOPED_TRACE(table.toStdString());
    EXPECT_GT(LapRows(replayed, table), 0);
    EXPECT_EQ(LapRows(folder, table), LapRows(replayed, table)) << said;
  }
}

TEST(HeadlessDataFolder, ASessionDatabaseTheDiskRefusedAtTheStartIsMadeOnceItTakesIt) {
  for (const rlim_t mostBytes : {rlim_t(0), rlim_t(4096)}) {
    SCOPED_TRACE(mostBytes);
    FollowFromAFullDisk(mostBytes);
  }
}

// A disk that fills while the race runs and frees before it ends: the rows it refused wait and are
// written once it takes them, so the session database holds as many laps and line crossings as a
// replay of the run's own raw log, and no row is told lost.
TEST(HeadlessDataFolder, ADiskThatFillsMidRaceLosesNoRows) {
  ServedRace served;
  ASSERT_NO_FATAL_FAILURE(Serve(served, 8, QStringLiteral("0.4"), 11));
  const QString& folder = served.folder;
  ToolProcess headless;
  // A write past the limit fails instead of ending the program.
  headless.process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_IGN); });
  headless.process.start(HeadlessTool(), {QStringLiteral("--data"), folder, QStringLiteral("--connect"),
                                          QStringLiteral("127.0.0.1:") + served.port, QStringLiteral("--summary")});
  ASSERT_TRUE(headless.process.waitForStarted(10000));
  QByteArray errors;
  for (int i = 0; i < 300 && LapRows(folder) == 0 && headless.process.state() != QProcess::NotRunning; ++i) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  ASSERT_GT(LapRows(folder), 0) << errors.toStdString();
  // The disk fills for a few seconds of the race, while the database's rows wait for the raw log, then
  // takes files again.
  ASSERT_TRUE(SetMostFileBytes(headless.process, 0));
  for (int i = 0; i < 80 && headless.process.state() != QProcess::NotRunning; ++i) {
    headless.process.waitForReadyRead(100);
    errors += headless.process.readAllStandardError();
  }
  ASSERT_TRUE(SetMostFileBytes(headless.process, RLIM_INFINITY));
  ASSERT_TRUE(headless.process.waitForFinished(180000));
  errors += headless.process.readAllStandardError();
  const std::string said = errors.toStdString();
  EXPECT_EQ(headless.process.exitStatus(), QProcess::NormalExit) << said;
  EXPECT_FALSE(errors.contains("not written to the session database")) << said;
  EXPECT_TRUE(errors.contains("wait in memory")) << said;
  EXPECT_TRUE(errors.contains("that waited are written")) << said;

  const QStringList logs = RawLogs(folder);
  ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
  const QString replayed = served.dir.filePath(QStringLiteral("replay"));
  QProcess replay;
  replay.start(HeadlessTool(), {QStringLiteral("--data"), replayed, QStringLiteral("--replay"), logs.first()});
  ASSERT_TRUE(replay.waitForFinished(60000));
  ASSERT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
  for (const QString& table : {QStringLiteral("SessionLog"), QStringLiteral("LineCrossingLog")}) {
    SCOPED_TRACE(table.toStdString());
    EXPECT_GT(LapRows(replayed, table), 0);
    EXPECT_EQ(LapRows(folder, table), LapRows(replayed, table)) << said;
  }
}

// A disk that takes nothing for a whole run: the session database is told as the disk and the run
// fails, but no database file the disk took no bytes of is left behind (each would stand for a session
// that was never stored), while a former session's file, which holds rows, stays as it was.
TEST(HeadlessDataFolder, ADiskThatTakesNothingLeavesNoEmptyDatabaseFiles) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("station"));
  const QString former = folder + QStringLiteral("/databases/session.abs");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/databases")));
  {
    SqliteDatabase db(former);
    db.Exec(
        QStringLiteral("CREATE TABLE SessionLog (IDX INTEGER PRIMARY KEY, Number TEXT);"
                       "INSERT INTO SessionLog (Number) VALUES ('7'), ('11'), ('42')"));
  }
  const qint64 formerSize = QFileInfo(former).size();
  QProcess tool;
  tool.setChildProcessModifier([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  tool.start(HeadlessTool(),
             {QStringLiteral("--data"), folder, QStringLiteral("--replay"),
              testsupport::DataFile(QStringLiteral("rmon/struck-best.txt")), QStringLiteral("--summary")});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const std::string errors = tool.readAllStandardError().toStdString();
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << errors;
  EXPECT_EQ(tool.exitCode(), 1) << errors;
  EXPECT_NE(errors.find("the disk does not take it"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
  QStringList left;
  QDirIterator files(folder, {QStringLiteral("*.abs*")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) left << QDir(folder).relativeFilePath(files.next());
  EXPECT_EQ(left.join(QStringLiteral(", ")).toStdString(), "databases/session.abs") << errors;
  EXPECT_EQ(QFileInfo(former).size(), formerSize);
  EXPECT_EQ(LapRows(folder + QStringLiteral("/databases")), 3);
}

// The indexes and the SessionLog rows of the folder's databases, as "indexes/rows".
QString IndexesAndLaps(const QString& folder) {
  int64_t indexes = 0, laps = 0;
  QDirIterator files(folder, {QStringLiteral("*.abs")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    try {
      SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
      SqliteStatement st(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'"));
      if (st.Step()) indexes += st.Int64(0);
      laps += LapRowsOf(file);
    } catch (const EDatabaseError&) {
      // A file the disk left unreadable counts nothing.
    }
  }
  return QString::number(indexes) + u'/' + QString::number(laps);
}

// A CSV import on a disk that takes files only up to a size: a run that exits cleanly stored the
// whole file (every lap, every index); one the disk cut short anywhere (a row, an index, the
// commit) exits non-zero naming why. Never a pass over a database that lacks rows or indexes.
TEST(HeadlessDataFolder, AnImportTheDiskCutsShortFailsNamingTheFailure) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString race = dir.filePath(QStringLiteral("race.log"));
  ASSERT_NO_FATAL_FAILURE(MakeRace(race, 30, QStringLiteral("3"), 5));
  const QString csv = dir.filePath(QStringLiteral("race.csv"));
  {
    QProcess save;
    save.start(HeadlessTool(),
               {QStringLiteral("--data"), dir.filePath(QStringLiteral("live")), QStringLiteral("--session-type"),
                QStringLiteral("R"), QStringLiteral("--replay"), race, QStringLiteral("--save-csv"), csv});
    ASSERT_TRUE(save.waitForFinished(120000));
    ASSERT_EQ(save.exitCode(), 0) << save.readAllStandardError().toStdString();
  }
  const auto import = [&](const QString& folder, rlim_t mostBytes) {
    QProcess tool;
    tool.setChildProcessModifier([mostBytes] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = mostBytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    tool.start(HeadlessTool(), {QStringLiteral("--data"), folder, QStringLiteral("--session-type"), QStringLiteral("R"),
                                QStringLiteral("--import-csv"), csv});
    EXPECT_TRUE(tool.waitForFinished(120000));
    return std::pair{tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
  };
  {
    const auto [status, errors] = import(dir.filePath(QStringLiteral("whole")), RLIM_INFINITY);
    ASSERT_EQ(status, 0) << errors.toStdString();
  }
  const QString stored = IndexesAndLaps(dir.filePath(QStringLiteral("whole")));
  ASSERT_GT(stored.section(u'/', 1).toLongLong(), 2000) << stored.toStdString();
  int failed = 0;
  for (const rlim_t kb : {rlim_t(1024), rlim_t(2048), rlim_t(3072), rlim_t(4096), rlim_t(5120), rlim_t(6144),
                          rlim_t(8192), rlim_t(12288)}) {
    SCOPED_TRACE(kb);
    const QString folder = dir.filePath(QStringLiteral("limit%1").arg(kb));
    const auto [status, errors] = import(folder, kb * 1024);
    if (status == 0) {
      EXPECT_EQ(IndexesAndLaps(folder), stored) << errors.toStdString();
      continue;
    }
    ++failed;
    EXPECT_TRUE(errors.contains(QStringLiteral("disk I/O error")) || errors.contains(QStringLiteral("disk is full")))
        << errors.toStdString();
  }
  EXPECT_GT(failed, 0) << "no limit cut the import short";
}

// The data folder gone from under a check run that follows a feed (a drive or share that dropped), a
// plain file in its place: the session's own database can be made neither there nor in the fall-back
// folder inside it. The run names the file and why, claims neither damage nor a full disk, and fails.
TEST(HeadlessDataFolder, ASessionDatabaseThatCannotBeMadeIsToldAndFailsTheRun) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  QTemporaryDir dir;
  const QString race = dir.filePath(QStringLiteral("race.log"));
  ASSERT_NO_FATAL_FAILURE(MakeRace(race, 5, QStringLiteral("0.05"), 8));
  QFile raceFile(race);
  ASSERT_TRUE(raceFile.open(QIODevice::ReadOnly));
  QByteArray lines;
  for (const QByteArray& line : raceFile.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) lines += line.trimmed() + "\r\n";

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const QString folder = dir.filePath(QStringLiteral("station"));
  ToolProcess headless;
  headless.process.start(HeadlessTool(), {QStringLiteral("--data"), folder, QStringLiteral("--connect"),
                                          QStringLiteral("127.0.0.1:") + QString::number(server.serverPort()),
                                          QStringLiteral("--summary")});
  ASSERT_TRUE(server.waitForNewConnection(30000)) << headless.process.readAllStandardError().toStdString();
  QTcpSocket* feed = server.nextPendingConnection();
  ASSERT_NE(feed, nullptr);
  // Connected: the start-up database is open. Then the folder goes.
  ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".gone")));
  {
    QFile plain(folder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  feed->write(lines);
  while (feed->bytesToWrite() > 0 && feed->waitForBytesWritten(10000)) {}
  feed->disconnectFromHost();
  ASSERT_TRUE(headless.process.waitForFinished(60000));
  const QString errors = QString::fromLocal8Bit(headless.process.readAllStandardError());
  const std::string said = errors.toStdString();
  EXPECT_EQ(headless.process.exitStatus(), QProcess::NormalExit) << said;
  EXPECT_EQ(headless.process.exitCode(), 1) << said;
  const QRegularExpressionMatch told =
      QRegularExpression(QStringLiteral("cannot open the session database ") +
                         QRegularExpression::escape(QDir(folder).absolutePath() + u'/') +
                         QStringLiteral("[^/\\n]+\\.abs: no session file could be created"))
          .match(errors);
  EXPECT_TRUE(told.hasMatch()) << said;
  // Named by its folder, not by the per-process file tried last.
  EXPECT_TRUE(errors.contains(QStringLiteral(".abs in ") + QDir(folder).absolutePath() + QStringLiteral("/ or ")))
      << said;
  EXPECT_TRUE(errors.contains(QStringLiteral("Please check that the folders can be written"))) << said;
  EXPECT_FALSE(errors.contains(QStringLiteral("damaged"))) << said;
  EXPECT_FALSE(errors.contains(QStringLiteral("the disk does not take it"))) << said;
  // The summary of the race is still given.
  EXPECT_GT(headless.process.readAllStandardOutput().count('\n'), 5) << said;
}

}  // namespace

// The decoder's start turns the session database on; --no-db, set after it, keeps it off for the
// whole run: no database file is made, while a run without it writes the session's own.
TEST(HeadlessDataFolder, NoDbOutlastsTheDecodersStart) {
  ASSERT_TRUE(QFileInfo(HeadlessTool()).isExecutable()) << HeadlessTool().toStdString();
  for (const bool noDb : {true, false}) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("station"));
    QStringList arguments{QStringLiteral("--data"), folder, QStringLiteral("--replay"),
                          testsupport::DataFile(QStringLiteral("rmon/struck-best.txt")), QStringLiteral("--summary")};
    if (noDb) arguments << QStringLiteral("--no-db");
    QProcess tool;
    tool.start(HeadlessTool(), arguments);
    ASSERT_TRUE(tool.waitForFinished(60000));
    const std::string errors = tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << errors;
    QStringList databases, errorLogs;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString name = QFileInfo(files.next()).fileName();
      if (name.contains(QStringLiteral(".abs"))) databases << name;
      if (name.contains(QStringLiteral("_ErrorLog_"))) errorLogs << name;
    }
    EXPECT_EQ(errorLogs.size(), 1) << "the decoder started";
    EXPECT_EQ(databases.isEmpty(), noDb) << databases.join(u' ').toStdString();
  }
}
