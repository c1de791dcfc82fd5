#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <sqlite3.h>

#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/RawLogClaim.h"
#include "platform/Sqlite.h"
#include "platform/WriteProblems.h"
#include "store/SessionDatabase.h"
#include "store/SessionDatabaseMemory.h"
#include "utils/ProgramLocation.h"

namespace {

class SessionDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setup_.databaseFolder = Path("db/");
    setup_.dataFolder = Path("data/");
    setup_.programFileName = "teskaro";
    setup_.processId = 4242;
    setup_.showMessage = [this](const QString& text) { messages_ << text; };
    QDir().mkpath(Path("db"));
  }
  void TearDown() override { CloseSessionDatabase(CurrentSession()); }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // A path under a plain file: no folder can be made there, whoever runs the test.
  QString Unwritable(const QString& name) {
    QFile blocker(Path("blocker"));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    return Path("blocker/") + name;
  }
  static int64_t Rows(const QString& file, const QString& table) {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::Existing);
    if (!db.TableExists(table)) return -1;
    return SqliteTable(db, table).RecordCount();
  }

  QTemporaryDir dir_;
  SessionDatabaseSetup setup_;
  QStringList messages_;
};

TEST_F(SessionDatabaseTest, BareNameOpensInDatabaseFolderWithWeatherBeside) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("db/race.abs"));
  EXPECT_EQ(WeatherDatabaseFileName(), Path("db/teskaro_Weather.abs"));
  EXPECT_EQ(DefaultSessionDatabaseFile(setup_.databaseFolder, "/opt/teskaro/teskaro.exe"), Path("db/teskaro.abs"));
  EXPECT_TRUE(messages_.isEmpty());

  // A name with a folder is taken as it is.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, Path("other/q.abs"), true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("other/q.abs"));
}

TEST_F(SessionDatabaseTest, FilesHeldByAnotherInstanceGiveWayToPerProcessNames) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "1"}}, {{"Rank", 1}});
  CloseSessionDatabase(CurrentSession());

  // Another instance holds both files (its locks, as a running program keeps them).
  QLockFile raceLock(Path("db/race.abs.lock"));
  QLockFile weatherLock(Path("db/teskaro_Weather.abs.lock"));
  ASSERT_TRUE(raceLock.tryLock(0));
  ASSERT_TRUE(weatherLock.tryLock(0));
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("db/race_4242.abs"));
  EXPECT_EQ(WeatherDatabaseFileName(), Path("db/teskaro_Weather_4242.abs"));
  EXPECT_TRUE(messages_.isEmpty());
  CloseSessionDatabase(CurrentSession());
  // The other instance's session was not emptied.
  EXPECT_EQ(Rows(Path("db/race.abs"), "Session"), 1);

  // Nor can its file be moved away from under it.
  EXPECT_FALSE(MoveDatabaseFile(Path("db/race.abs"), Path("db/lastdatabase.abs")));
  EXPECT_TRUE(QFile::exists(Path("db/race.abs")));
}

TEST_F(SessionDatabaseTest, AFileThatIsNoDatabaseGivesWayToPerProcessName) {
  QFile junk(Path("db/race.abs"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(8192, 'j'));
  junk.close();
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("db/race_4242.abs"));
  EXPECT_EQ(QFileInfo(Path("db/race.abs")).size(), 8192);
}

TEST_F(SessionDatabaseTest, UncreatableFolderFallsBackToDataFolder) {
  setup_.databaseFolder = Unwritable("db/");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("data/databases/race.abs"));
  EXPECT_EQ(setup_.databaseFolder, Path("data/databases/"));
  EXPECT_EQ(WeatherDatabaseFileName(), Path("data/databases/teskaro_Weather.abs"));
  EXPECT_TRUE(messages_.isEmpty());

  // An existing fall-back file leaves the folder setting as it was; the weather file falls back too.
  setup_.databaseFolder = Unwritable("db/");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDatabaseFileName(), Path("data/databases/race.abs"));
  EXPECT_EQ(setup_.databaseFolder, Unwritable("db/"));
  EXPECT_EQ(WeatherDatabaseFileName(), Path("data/databases/teskaro_Weather.abs"));
}

TEST_F(SessionDatabaseTest, NoCreatableFileBindsNoTable) {
  setup_.databaseFolder = Unwritable("db/");
  setup_.dataFolder = Unwritable("data/");
  EXPECT_FALSE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDb().TnSDatabase, nullptr);
  EXPECT_EQ(SessionDb().SessionTable, nullptr);
  // Told once, naming the file asked for and the folders it was tried in, not the per-process name
  // tried last.
  EXPECT_EQ(messages_, QStringList{"Could not create database race.abs in " + Unwritable("db/") + " or " +
                                   Unwritable("data/databases/") + ". Please check that the folders can be written"});
}

// The fall-back file a link to a drive that is gone: no file could be made there, so none is told as
// a damaged session; the session goes on in a file of its own, and the link stays.
TEST_F(SessionDatabaseTest, AFileThatCouldNotBeMadeIsNotToldAsDamaged) {
  setup_.databaseFolder = Unwritable("db/");
  ASSERT_TRUE(QDir().mkpath(Path("data/databases")));
  ASSERT_TRUE(QFile::link(Unwritable("drive/race.abs"), Path("data/databases/race.abs")));
  ResetWriteReports();
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDatabaseFileName(), Path("data/databases/race_4242.abs"));
  EXPECT_EQ(messages_, QStringList{"Could not create database. Please check database path."});
  for (const WriteReport& report : TakeWriteReports())
    EXPECT_FALSE(report.Text.contains(QStringLiteral("damaged"))) << report.Text.toStdString();
  EXPECT_TRUE(QFileInfo(Path("data/databases/race.abs")).isSymLink());
  ResetWriteReports();
}

TEST_F(SessionDatabaseTest, WeatherFailureStillRecordsTheSession) {
  // The weather file's names, shared and per process, are taken by folders: nothing opens there.
  QDir().mkpath(Path("db/teskaro_Weather.abs"));
  QDir().mkpath(Path("db/teskaro_Weather_4242.abs"));
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDb().TnSDatabase->FileName(), Path("db/race.abs"));
  EXPECT_NE(SessionDb().SessionLogTable, nullptr);
  EXPECT_EQ(SessionDb().WeatherDatabase, nullptr);
  EXPECT_EQ(SessionDb().WeatherTable, nullptr);
  EXPECT_EQ(messages_.size(), 1);
}

TEST_F(SessionDatabaseTest, EmptyTablesEmptiesTheSessionButNeverTheWeather) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  for (const char* code : {"R1", "Q1"})
    SessionDb().LineCrossingLogTable->Post({{"SessionCode", code}, {"Number", "5"}, {"TimeLine", "SF"}},
                                           {{"ElapsedTime", 1}});
  SessionDb().WeatherTable->Insert({{"TrackStatus", "G"}, {"TrackTemp", 30.0}});

  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDb().LineCrossingLogTable->RecordCount(), 2);  // rows of several sessions stay
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDb().LineCrossingLogTable->RecordCount(), 0);
  EXPECT_EQ(SessionDb().WeatherTable->RecordCount(), 1);
}

TEST_F(SessionDatabaseTest, ComponentsStayTheSameObjectsAcrossFiles) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "a.abs", true));
  SqliteTable* const stints = SessionDb().StintsTable;
  stints->SetFilter("\"Number\" = ?", {QString("1")});
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "b.abs", true));
  EXPECT_EQ(SessionDb().StintsTable, stints);
  EXPECT_TRUE(SessionDb().StintsTable->Filter().isEmpty());  // as a new component
  SessionDb().StintsTable->Post({{"SessionCode", "R1"}, {"Number", "9"}, {"StartLap", 1}}, {{"DriverName", "X"}});
  CloseSessionDatabase(CurrentSession());
  EXPECT_EQ(SessionDb().StintsTable, nullptr);
  EXPECT_EQ(Rows(Path("db/a.abs"), "Stints"), 0);
  EXPECT_EQ(Rows(Path("db/b.abs"), "Stints"), 1);
}

TEST_F(SessionDatabaseTest, InMemoryTablesAreNotStoredInTheFile) {
  setup_.inMemory = true;
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDb().SessionTable->Schema(), "temp");
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "1"}}, {{"Rank", 1}});
  EXPECT_EQ(SessionDb().SessionTable->RecordCount(), 1);
  // Every open makes them afresh.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDb().SessionTable->RecordCount(), 0);
  CloseSessionDatabase(CurrentSession());
  EXPECT_EQ(Rows(Path("db/race.abs"), "Session"), -1);
  EXPECT_EQ(Rows(Path("db/teskaro_Weather.abs"), "Weather"), -1);
}

TEST_F(SessionDatabaseTest, RowsOfAFileGoThroughItsWriterAndReachEveryReader) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  ASSERT_NE(SessionDb().TnSDatabase->Writer(), nullptr);
  const QString file = Path("db/race.abs");
  auto lap = [](int32_t laps) {
    return SqliteRow{{"SessionCode", "R1"}, {"Number", "5"}, {"Laps", laps}, {"ElapsedTime", laps * 1000}};
  };
  {
    SqliteWriteBatch batch(*SessionDb().TnSDatabase);
    for (int32_t laps = 1; laps <= 3; ++laps) SessionDb().SessionLogTable->Post(lap(laps), {{"LapTime", 1000 + laps}});
    // Another connection (a report, another program) waits for the writer through the store.
    FlushSessionWrites(CurrentSession());
    EXPECT_EQ(Rows(file, "SessionLog"), 3);
    SessionDb().SessionLogTable->Post(lap(2), {{"LapTime", 900}});
    SessionDb().SessionLogTable->Post(lap(4), {{"LapTime", 1004}});
    // A read of the session's own connection sees the open batch.
    EXPECT_EQ(SessionDb().SessionLogTable->RecordCount(), 4);
    SessionDb().SessionLogTable->Post(lap(5), {{"LapTime", 1005}});
  }
  // Switching files commits what the writer holds to the file it was written for.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "other.abs", true));
  EXPECT_EQ(Rows(file, "SessionLog"), 5);
  SqliteDatabase reader(file, SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement st(reader, "SELECT LapTime FROM SessionLog ORDER BY Laps");
  QStringList times;
  while (st.Step()) times << st.Text(0);
  EXPECT_EQ(times.join(' '), "1001 900 1003 1004 1005");
  // Tables in memory stay with the one connection that holds them.
  setup_.inMemory = true;
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  EXPECT_EQ(SessionDb().TnSDatabase->Writer(), nullptr);
}

TEST_F(SessionDatabaseTest, AFailedBackgroundWriteReachesTheFeedErrorText) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  CurrentSession().FeedErrorText.clear();
  SessionDb().SessionLogTable->Insert({{"SessionCode", "R1"}, {"NoSuchColumn", 1}});
  SessionDb().SessionLogTable->Insert({{"SessionCode", "R1"}, {"Number", "8"}});
  FlushSessionWrites(CurrentSession());
  EXPECT_TRUE(CurrentSession().FeedErrorText.contains("Error writing the session database"))
      << CurrentSession().FeedErrorText.toStdString();
  EXPECT_TRUE(CurrentSession().FeedErrorText.contains("NoSuchColumn")) << CurrentSession().FeedErrorText.toStdString();
  EXPECT_EQ(SessionDb().SessionLogTable->RecordCount(), 1);
  // A failure still queued when the file closes is reported too.
  CurrentSession().FeedErrorText.clear();
  SessionDb().SessionLogTable->Insert({{"SessionCode", "R1"}, {"NoSuchColumn", 2}});
  CloseSessionDatabase(CurrentSession());
  EXPECT_TRUE(CurrentSession().FeedErrorText.contains("NoSuchColumn")) << CurrentSession().FeedErrorText.toStdString();
}

// Rows the database refused are said to be in the raw log only while the raw log is a whole copy:
// not while it waits for the same full disk, nor once it lost bytes of the feed.
TEST_F(SessionDatabaseTest, RefusedRowsNameTheRawLogOnlyWhileItHoldsEveryLine) {
  const struct {
    const char* state;
    bool waiting;
    int64_t lost;
    const char* tail;
  } cases[] = {
      {"whole", false, 0, ". The session in memory and the raw log keep them"},
      {"waiting", true, 0, ". The session in memory keeps them; the raw log waits for the disk too"},
      {"lost bytes", false, 4821,
       ". The session in memory keeps them; the raw log could not keep 4821 bytes of the feed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ResetWriteReports();
    NoteRawLogLost(c.lost);
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
    SessionDb().SessionLogTable->Insert({{"SessionCode", "R1"}, {"NoSuchColumn", 1}});
    FlushSessionWrites(CurrentSession());
    if (c.waiting) NoteRawLogWaiting(true);
    CloseSessionDatabase(CurrentSession());
    if (c.waiting) NoteRawLogWaiting(false);
    QStringList rows;
    for (const WriteReport& report : TakeWriteReports())
      if (report.Text.contains(QStringLiteral(" not written to the session database: "))) rows << report.Text;
    ASSERT_EQ(rows.size(), 1) << rows.join(u'|').toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1 row not written"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QString::fromLatin1(c.tail))) << rows[0].toStdString();
  }
  ResetWriteReports();
}

TEST_F(SessionDatabaseTest, MoveDatabaseFileTakesItsLogAlong) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  SessionDb().SessionInfoTable->Post({{"SessionCode", "R1"}}, {{"EventName", "Old"}});
  CloseSessionDatabase(CurrentSession());
  // A program that ended without closing its file leaves its last writes in the log.
  {
    SqliteDatabase crashed(Path("db/race.abs"), SqliteDatabase::OpenMode::Existing);
    crashed.Exec("PRAGMA wal_autocheckpoint=0; UPDATE \"SessionInfo\" SET \"EventName\" = 'Logged'");
    ASSERT_TRUE(QFile::copy(Path("db/race.abs-wal"), Path("saved-wal")));
    ASSERT_TRUE(QFile::copy(Path("db/race.abs"), Path("saved")));
  }
  QFile::remove(Path("db/race.abs"));
  ASSERT_TRUE(QFile::copy(Path("saved"), Path("db/race.abs")));
  ASSERT_TRUE(QFile::copy(Path("saved-wal"), Path("db/race.abs-wal")));

  ASSERT_TRUE(MoveDatabaseFile(Path("db/race.abs"), Path("db/lastdatabase.abs")));
  EXPECT_FALSE(QFile::exists(Path("db/race.abs")));
  EXPECT_FALSE(QFile::exists(Path("db/race.abs-wal")));
  {
    SqliteDatabase last(Path("db/lastdatabase.abs"), SqliteDatabase::OpenMode::Existing);
    SqliteStatement st(last, "SELECT \"EventName\" FROM \"SessionInfo\"");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "Logged");
  }
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_EQ(SessionDb().SessionInfoTable->RecordCount(), 0);
  EXPECT_FALSE(MoveDatabaseFile(Path("db/missing.abs"), Path("db/x.abs")));
}

// The raw log's note travels with the file it belongs to, and names only a log that exists.
TEST_F(SessionDatabaseTest, TheRawLogsNoteMovesWithItsDatabase) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  CloseSessionDatabase(CurrentSession());
  QFile log(Path("race.log"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.close();
  NoteRawLog(Path("db/race.abs"), Path("race.log"));
  NoteRawLog(Path("db/lastdatabase.abs"), Path("older.log"));
  EXPECT_EQ(NotedRawLog(Path("db/race.abs")), Path("race.log"));
  ASSERT_TRUE(MoveDatabaseFile(Path("db/race.abs"), Path("db/lastdatabase.abs")));
  EXPECT_EQ(NotedRawLog(Path("db/lastdatabase.abs")), Path("race.log"));
  EXPECT_TRUE(NotedRawLog(Path("db/race.abs")).isEmpty());
  QFile::remove(Path("race.log"));
  EXPECT_TRUE(NotedRawLog(Path("db/lastdatabase.abs")).isEmpty()) << "a log gone is no way back";
}

// Pages of a stored session broken while it lay on disk: every table's tree, after the schema's.
void BreakPageHeaders(const QString& file) {
  QFile bytes(file);
  ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
  ASSERT_GT(bytes.size(), 5 * 4096);
  for (qint64 page = 2; (page + 1) * 4096 <= bytes.size(); ++page) {
    bytes.seek(page * 4096);
    bytes.write(QByteArray(16, '\x5a'));
  }
}

// An index of the cars that lost its rows, every page still sound: the cars' index and that of an
// empty table trade their trees. A restore read through the index would miss the cars without a word.
void EmptyTheCarsIndex(const QString& file) {
  SqliteDatabase db;
  db.Open(file, SqliteDatabase::OpenMode::Existing);
  db.Exec(QStringLiteral("CREATE TABLE Spare (Number TEXT)"));
  db.Exec(QStringLiteral("CREATE INDEX SpareNumber ON Spare (Number)"));
  QString carsIndex;
  int64_t carsRoot = 0;
  int64_t spareRoot = 0;
  {
    SqliteStatement indexes(db,
                            QStringLiteral("SELECT name, tbl_name, rootpage FROM sqlite_master WHERE type = 'index' "
                                           "AND sql IS NOT NULL"));
    while (indexes.Step()) {
      if (indexes.Text(1) == u"Competitors" && carsIndex.isEmpty()) {
        carsIndex = indexes.Text(0);
        carsRoot = indexes.Int64(2);
      }
      if (indexes.Text(0) == u"SpareNumber") spareRoot = indexes.Int64(2);
    }
  }
  ASSERT_FALSE(carsIndex.isEmpty());
  ASSERT_GT(spareRoot, 0);
  db.Exec(QStringLiteral("PRAGMA writable_schema = ON"));
  db.Exec(QStringLiteral("UPDATE sqlite_master SET rootpage = %1 WHERE name = '%2'").arg(spareRoot).arg(carsIndex));
  db.Exec(QStringLiteral("UPDATE sqlite_master SET rootpage = %1 WHERE name = 'SpareNumber'").arg(carsRoot));
  db.Exec(QStringLiteral("PRAGMA writable_schema = OFF"));
}

// A stored session damaged while it lay on disk: opening it to restore says so and names its raw
// log as the way back, whether its pages are broken or only an index lost its rows.
TEST_F(SessionDatabaseTest, ADamagedFileIsToldWhenItIsOpenedAgain) {
  const struct {
    const char* damage;
    void (*make)(const QString&);
  } cases[] = {{"broken page headers", &BreakPageHeaders}, {"an index without its rows", &EmptyTheCarsIndex}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    for (const char* file : {"db/race.abs", "db/race.abs-wal", "db/race.abs-shm"}) QFile::remove(Path(file));
    ResetWriteReports();
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
    {
      SqliteWriteBatch batch(*SessionDb().TnSDatabase);
      for (int i = 0; i < 400; ++i)
        SessionDb().CompetitorsTable->Insert(
            {{"SessionCode", "R1"}, {"Number", QString::number(i)}, {"TeamName", QString(60, u'x')}});
    }
    CloseSessionDatabase(CurrentSession());
    NoteRawLog(Path("db/race.abs"), Path("db/race.abs"));  // any file that exists stands for the log
    {
      // The rows into the file itself: pages still in the write-ahead log would hide the damage.
      SqliteDatabase db;
      db.Open(Path("db/race.abs"), SqliteDatabase::OpenMode::Existing);
      db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    c.make(Path("db/race.abs"));
    OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false);
    std::vector<WriteReport> reports = TakeWriteReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].Failure);
    EXPECT_TRUE(reports[0].Text.contains(QStringLiteral(" is damaged ("))) << reports[0].Text.toStdString();
    EXPECT_TRUE(reports[0].Text.contains(QStringLiteral("Its raw log ") + Path("db/race.abs")));
    // Rows written into it after that find the damage again: it was told once, and is not told twice.
    for (int from : {400, 410}) {
      SqliteWriteBatch batch(*SessionDb().TnSDatabase);
      for (int i = from; i < from + 10; ++i)
        SessionDb().CompetitorsTable->Insert(
            {{"SessionCode", "R1"}, {"Number", QString::number(i)}, {"TeamName", QString(60, u'x')}});
    }
    FlushSessionWrites(CurrentSession());
    CloseSessionDatabase(CurrentSession());
    QStringList texts;
    for (const WriteReport& report : TakeWriteReports()) texts << report.Text;
    EXPECT_TRUE(texts.filter(QStringLiteral(" is damaged (")).isEmpty()) << texts.join(u'\n').toStdString();
    ResetWriteReports();
  }
}

// Pages broken under the open file while a session runs: the engine's error on the next rows is a
// failed write (a check run's exit status counts it), told once as damage with the raw log as the way
// back, and the rows it refused are counted, not claimed as written. The next session's file, damaged
// too, is told in its turn.
TEST_F(SessionDatabaseTest, DamageFoundWhileRowsAreWrittenIsAFailureToldOncePerFile) {
  ResetWriteReports();
  const auto addCars = [](int from, int to) {
    SqliteWriteBatch batch(*SessionDb().TnSDatabase);
    for (int i = from; i < to; ++i)
      SessionDb().CompetitorsTable->Insert(
          {{"SessionCode", "R1"}, {"Number", QString::number(i)}, {"TeamName", QString(60, u'x')}});
  };
  for (const char* name : {"race.abs", "next.abs"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, name, true));
    addCars(0, 400);
    FlushSessionWrites(CurrentSession());
    {
      SqliteDatabase other;
      other.Open(Path("db/") + name, SqliteDatabase::OpenMode::Existing);
      other.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    BreakPageHeaders(Path("db/") + name);
    addCars(400, 410);
    addCars(410, 420);
    FlushSessionWrites(CurrentSession());
    CloseSessionDatabase(CurrentSession());
    QStringList texts;
    for (const WriteReport& report : TakeWriteReports()) texts << report.Text;
    const std::string all = texts.join(u'\n').toStdString();
    EXPECT_EQ(
        texts.filter(QStringLiteral("The session database ") + Path("db/") + name + QStringLiteral(" is damaged ("))
            .size(),
        1)
        << all;
    EXPECT_EQ(texts.filter(QStringLiteral("replay it (File > Load File)")).size(), 1) << all;
    EXPECT_FALSE(texts.filter(QStringLiteral("not written to the session database")).isEmpty()) << all;
  }
  EXPECT_GE(WriteFailureCount(), 4);
  EXPECT_TRUE(FirstWriteFailure().contains(QStringLiteral(" is damaged ("))) << FirstWriteFailure().toStdString();
  ResetWriteReports();
}

TEST_F(SessionDatabaseTest, ProgramGlobalsDriveTheOpen) {
  const QString savedDatabaseFolder = CurrentSettings().DatabaseFolder, savedDataFolder = DataFolder,
                savedBase = DataFileBase;
  const ProgramIdentity savedIdentity = CurrentProgramIdentity();
  ProgramIdentity identity = savedIdentity;
  identity.ProgramFile = Path("bin/teskaro");
  SetProgramIdentity(identity);
  CurrentSettings().DatabaseFolder = Path("db/");
  DataFolder = Path("data/");
  DataFileBase = Path("data/teskaro");
  QDir().mkpath(Path("data"));
  QFile ini(Path("data/teskaro.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Database]\r\nInMemory=1\r\n");
  ini.close();
  CurrentSession().TrackData.SectionsComplete = true;

  EXPECT_TRUE(OpenSessionDatabase(CurrentSession(), "race.abs", true));
  EXPECT_EQ(SessionDatabaseFileName(), Path("db/race.abs"));
  EXPECT_EQ(WeatherDatabaseFileName(), Path("db/teskaro_Weather.abs"));
  EXPECT_EQ(SessionDb().CompetitorsTable->Schema(), "temp");
  EXPECT_FALSE(CurrentSession().TrackData.SectionsComplete);

  CurrentSettings().DatabaseFolder = savedDatabaseFolder;
  DataFolder = savedDataFolder;
  DataFileBase = savedBase;
  SetProgramIdentity(savedIdentity);
}

// Bytes in the page caches of both connections of the session file, the writer's read on its own
// thread once the writes queued before have run.
int64_t PageCacheBytes() {
  auto writerBytes = std::make_shared<std::atomic<int64_t>>(0);
  SessionDb().TnSDatabase->Writer()->Queue([writerBytes](SqliteWriter& writer) {
    int used = 0;
    int highest = 0;
    sqlite3_db_status(writer.Connection().Handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    writerBytes->store(used);
  });
  FlushSessionWrites(CurrentSession());
  int used = 0;
  int highest = 0;
  sqlite3_db_status(SessionDb().TnSDatabase->Handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return writerBytes->load() + used;
}

}  // namespace

// When the writes stop (a replay ended) both connections let their page caches go, the writer's
// open transaction committed first (its pages stay in the cache until then); every row stays and
// the session goes on writing.
TEST_F(SessionDatabaseTest, ReleasingMemoryLetsThePageCachesGoAndKeepsEveryRow) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  ASSERT_NE(SessionDb().TnSDatabase->Writer(), nullptr);
  const int64_t opened = PageCacheBytes();
  auto lap = [](int32_t laps) {
    return SqliteRow{{"SessionCode", "R1"}, {"Number", "5"}, {"Laps", laps}, {"Driver", QString::number(laps)}};
  };
  constexpr int32_t kLaps = 5000;
  {
    SqliteWriteBatch batch(*SessionDb().TnSDatabase);
    for (int32_t laps = 1; laps <= kLaps; ++laps)
      SessionDb().SessionLogTable->Post(lap(laps), {{"LapTime", 1000 + laps}});
    FlushSessionWrites(CurrentSession());
    for (int32_t laps = 1; laps <= kLaps; laps += 2)
      SessionDb().SessionLogTable->Post(lap(laps), {{"LapTime", 900 + laps}});
    const int64_t before = PageCacheBytes();
    ASSERT_GT(before - opened, 256 * 1024) << "the table's pages are in the writer's cache";
    ReleaseSessionDatabaseMemory(CurrentSession());
    EXPECT_LT(PageCacheBytes() - opened, (before - opened) / 4);
    SessionDb().SessionLogTable->Post(lap(kLaps + 1), {{"LapTime", 900}});
  }
  FlushSessionWrites(CurrentSession());
  EXPECT_EQ(Rows(Path("db/race.abs"), "SessionLog"), kLaps + 1);
  SqliteDatabase reader(Path("db/race.abs"), SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement st(reader, "SELECT LapTime FROM SessionLog WHERE Laps = 3");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "903");
}
