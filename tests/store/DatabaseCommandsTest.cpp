/*
 * Runs the commands for a new, copied or restored session database, and the search for the last
 * session, against real SQLite files in temporary folders. A scripted window stands in for the
 * user: a test sets its answers first, calls a command, then checks what the window recorded and
 * what the files hold. The current session, its settings, the open database and the feed input
 * hooks are shared by the whole process, so the fixture sets them up afresh, and tests that record
 * sessions reset the model before they load one back. Later steps of a test often rely on files,
 * ages or counts left by earlier ones.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include "ReloadTestSupport.h"
#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/DatabaseCommands.h"
#include "store/FeedInputHook.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

namespace {

// The main window, scripted: records the state it is put in and what it shows.
class ScriptedWindow : public DatabaseCommandUi {
 public:
  // The answer to the next file dialog. Left empty it means the user cancelled, so a test that
  // wants a file must set this before the command.
  QString file;
  // These lists only grow, so a size or index checked late in a test counts from its start.
  // `events` holds calls of several methods in one list and so keeps their order among each other.
  QStringList captions, announcements, messages, events;
  QList<FileChoice> choices;
  // The two busy flags keep just the last value set: false after a command shows the state it
  // ended in, not whether it was busy on the way.
  bool inputBusy = false, busyCursor = false, replayLoaded = false;
  ReloadProgress progress;

  void ShowProgress(const QString& caption) override { captions << caption; }
  void Announce(const QString& line) override { announcements << line; }
  void ShowMessage(const QString& text) override { messages << text; }
  QString ChooseFile(const FileChoice& choice) override {
    choices << choice;
    return file;
  }
  void SetInputBusy(bool busy) override { inputBusy = busy; }
  void SetBusyCursor(bool busy) override { busyCursor = busy; }
  void HideAlert() override { events << "hide alert"; }
  bool ReplayFileLoaded() override { return replayLoaded; }
  void CloseReplayFile() override { events << "close replay"; }
  // Hands out a reference to a member, so the progress object stays valid for as long as the
  // window does.
  ReloadProgress& ShowAlertProgress(const QString& message) override {
    events << "alert " + message;
    return progress;
  }
  void UpdateTrackDefinition() override { events << "track definition"; }
  QString ApplicationTitle() override { return "Race Control"; }
};

class DatabaseCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    SetFeedInputHook([this] { ++pauses_; }, [this] { ++resumes_; });
  }
  // The hooks capture this fixture, so they must go before it does; a later pause or resume would
  // otherwise call into a destroyed object.
  void TearDown() override { SetFeedInputHook({}, {}); }
  // Counts rows over a connection of its own, so it can look into files that are not the open
  // session. A missing table gives -1, which keeps it apart from an empty one with 0.
  static int64_t Rows(const QString& file, const QString& table) {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::Existing);
    return db.TableExists(table) ? SqliteTable(db, table).RecordCount() : -1;
  }

  snapshottest::ScopedProgramFolders folders_;
  ScriptedWindow ui_;
  int pauses_ = 0, resumes_ = 0;
  // The store's own open, without a drain to switch between.
  const SessionDatabaseOpener open_ = [](const QString& file, bool empty) {
    return OpenSessionDatabase(CurrentSession(), file, empty);
  };
};

TEST(DatabaseCommandNames, StampedNames) {
  const TDateTime when = EncodeDate(2024, 5, 18) + EncodeTime(14, 30, 12, 0);
  // A copy keeps the whole old name and appends stamp and extension, giving ".abs" twice; an
  // archive puts its stamp before the extension and writes the time without dashes.
  EXPECT_EQ(CopyDatabaseFileName("/db/race.abs", when), "/db/race.abs_2024_05_18_14-30-12.abs");
  QTemporaryDir dir;
  const QString race = dir.filePath("race.abs");
  EXPECT_EQ(ArchiveDatabaseFileName(race, when), dir.filePath("race_2024-05-18_143012.abs"));
  // Taken names are passed over: an archive is never reused.
  QFile(dir.filePath("race_2024-05-18_143012.abs")).open(QIODevice::WriteOnly);
  QFile(dir.filePath("race_2024-05-18_143012_2.abs")).open(QIODevice::WriteOnly);
  // The plain name and "_2" are both taken by now, so the count moves on to "_3".
  EXPECT_EQ(ArchiveDatabaseFileName(race, when), dir.filePath("race_2024-05-18_143012_3.abs"));

  // There is no fixture here, so the session parts the caption is built from are put back to their
  // defaults by hand.
  CurrentSession().LiveSessionInfo = TSessionInfo{};
  CurrentSession().TrackData = TTrackData{};
  CurrentSession().TrackData.Venue = "SEB";
  CurrentSession().LiveSessionInfo.RunName = "Race";
  CurrentSession().LiveSessionInfo.SessionCode = "R1";
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  EXPECT_EQ(RestoredSessionCaption(CurrentSession(), "App"), "App - Teskaro SEB Race (R1)");
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  // Only the time scale changed from the caption above: at 1 nothing stands between program name
  // and venue, at 10 the bracketed mark does.
  EXPECT_EQ(RestoredSessionCaption(CurrentSession(), "App"), "App - Teskaro [RIRIVEV] SEB Race (R1)");
}

TEST_F(DatabaseCommandsTest, NewDatabaseArchivesTheOldFileAndNeverReusesAnArchive) {
  const QString race = folders_.Path("db/race.abs");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), race, true));
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "1"}});

  ASSERT_TRUE(NewDatabase(CurrentSession(), ui_, open_));
  EXPECT_FALSE(ui_.inputBusy);
  // The new database takes over the name of the old one; it is the old file that gets a new name.
  EXPECT_EQ(SessionDatabaseFileName(), race);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 0);
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R2"}, {"Number", "2"}});
  // A second command in the same second: both archives keep their rows.
  ASSERT_TRUE(NewDatabase(CurrentSession(), ui_, open_));
  CloseSessionDatabase(CurrentSession());
  // The underscore in the pattern keeps the live race.abs out of the list.
  const QStringList archives = QDir(folders_.Path("db")).entryList({"race_*.abs"}, QDir::Files, QDir::Name);
  ASSERT_EQ(archives.size(), 2) << archives.join(",").toStdString();
  int64_t rows = 0;
  for (const QString& archive : archives) rows += Rows(folders_.Path("db/" + archive), "Competitors");
  // One row went into each database before it was archived. Had the second archive replaced the
  // first, one file and one row would be left. This holds whether both commands fall in the same
  // second or the clock ticks between them.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Rows(race, "Competitors"), 0);
}

TEST_F(DatabaseCommandsTest, NewDatabaseLeavesAnotherProgramsFileAlone) {
  const QString race = folders_.Path("db/race.abs");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), race, true));
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "1"}});
  CloseSessionDatabase(CurrentSession());
  // Stands for the other program: while this lock is held, race.abs counts as in use. It is
  // released when the variable goes out of scope, so it must live to the end of the test.
  QLockFile other(race + ".lock");
  ASSERT_TRUE(other.tryLock(0));
  // This instance works in its per-process file beside the other program's.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), race, false));
  const QString own = SessionDatabaseFileName();
  ASSERT_NE(own, race);
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "2"}});
  ASSERT_TRUE(NewDatabase(CurrentSession(), ui_, open_));
  EXPECT_EQ(SessionDatabaseFileName(), own);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 0);
  // Car 2 went to this instance's own file, so the other program's file still has just car 1,
  // under its old name.
  EXPECT_EQ(Rows(race, "Competitors"), 1);
  // The name of the own file is not known beforehand, so the archive pattern is built from the one
  // read back.
  const QString ownBase = QFileInfo(own).completeBaseName();
  EXPECT_EQ(QDir(folders_.Path("db")).entryList({ownBase + "_*.abs"}, QDir::Files).size(), 1);
}

TEST_F(DatabaseCommandsTest, CopyDatabaseWritesTheChosenFileAndAnnouncesIt) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), true));
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "1"}});
  EXPECT_FALSE(CopySessionDatabase(ui_));  // cancelled
  ASSERT_EQ(ui_.choices.size(), 1);
  EXPECT_EQ(ui_.choices[0].title, "Save Session Database");
  EXPECT_EQ(ui_.choices[0].filter, "Database|*.abs|All Files|*.*");
  EXPECT_EQ(ui_.choices[0].defaultExtension, ".abs");
  // Only the start is compared, because the rest is the stamp of the current time.
  EXPECT_TRUE(ui_.choices[0].proposedName.startsWith(folders_.Path("db/race.abs_")));

  ui_.file = folders_.Path("copy.abs");
  ASSERT_TRUE(CopySessionDatabase(ui_));
  EXPECT_EQ(Rows(ui_.file, "Competitors"), 1);
  ASSERT_EQ(ui_.announcements.size(), 1);
  EXPECT_TRUE(ui_.announcements[0].startsWith("Database copied to " + ui_.file + " @ "));

  ui_.file = SessionDatabaseFileName();  // onto itself: refused, the open file stays whole
  EXPECT_FALSE(CopySessionDatabase(ui_));
  // The list was never cleared, so a size of 1 also shows that neither the cancelled nor the
  // successful copy put up a message.
  EXPECT_EQ(ui_.messages.size(), 1);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 1);
}

TEST_F(DatabaseCommandsTest, RestoreLoadsTheLatestSessionWithTheInputPaused) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("stored_race.abs"), true));
  reloadtest::RaceShape practice;
  practice.sessionCode = "P1";
  practice.runType = "P";
  practice.startDateTime = 45000.2;
  reloadtest::RecordRace(practice);
  // Clears the practice from memory but leaves the database open, so the race is recorded as a
  // second session in the same file.
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  reloadtest::RaceShape race;
  race.laps = 6;
  reloadtest::RecordRace(race);
  CloseSessionDatabase(CurrentSession());
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  // Another database is open when the restore starts, so the command has to switch files and not
  // merely reload the one in use.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("live.abs"), true));

  ui_.replayLoaded = true;
  ui_.file = folders_.Path("db/stored_race.abs");
  ASSERT_TRUE(RestoreSession(CurrentSession(), ui_, open_));
  EXPECT_EQ(pauses_, 1);
  EXPECT_EQ(resumes_, 1);
  EXPECT_FALSE(ui_.inputBusy);
  EXPECT_FALSE(ui_.busyCursor);
  EXPECT_EQ(ui_.choices.at(0).title, "Open Session to load");
  EXPECT_EQ(ui_.choices.at(0).filter, "Database|*.abs|All Files|*.*");
  EXPECT_EQ(SessionDatabaseFileName(), ui_.file);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "R1");
  // The list has one entry more than the race has laps: 6 laps give 7.
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(0).LapTimes.Length(), 7);
  EXPECT_TRUE(ui_.events.contains("close replay"));
  // The alert shows the file name without its extension and with the underscore turned into a
  // space.
  EXPECT_TRUE(ui_.events.contains("alert Loading Session \r\nstored race"));
  EXPECT_TRUE(ui_.events.contains("track definition"));
  // `value` gives an empty string past the end, so a missing caption fails the comparison instead
  // of stopping the program as `at` would.
  EXPECT_EQ(ui_.captions.value(0), "Restoring Session " + ui_.file);
  EXPECT_EQ(ui_.captions.value(1), "Race Control - Teskaro TR Race (R1)");
  EXPECT_TRUE(ui_.messages.isEmpty());
}

// Killed while following a feed and started again, the window offers the session it was writing:
// the newest database of the folder that holds one, not the fresh start-up file nor the weather.
TEST_F(DatabaseCommandsTest, LastSessionOfTheFolderIsFoundAndRestoredWithoutAsking) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("crashed_race.abs"), true));
  reloadtest::RaceShape race;
  race.laps = 4;
  reloadtest::RecordRace(race);
  CloseSessionDatabase(CurrentSession());
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  {
    QFile junk(folders_.Path("db/notes.abs"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Written after crashed_race.abs was closed, so a choice by extension and date alone could
    // fall on this file.
    junk.write("no database");
  }
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("teskaro.abs"), true));
  const QString startup = SessionDatabaseFileName();
  // The start-up file is open and newer than the crashed one; it is passed in so that the search
  // leaves it out.
  const QString last = LastSessionDatabase(folders_.Path("db/"), startup);
  EXPECT_EQ(QFileInfo(last).fileName(), QStringLiteral("crashed_race.abs"));
  EXPECT_TRUE(LastSessionDatabase(folders_.Path("empty/"), startup).isEmpty());

  ASSERT_TRUE(RestoreSession(CurrentSession(), ui_, open_, last));
  EXPECT_TRUE(ui_.choices.empty()) << "the file is given: no dialog";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "R1");
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(0).LapTimes.Length(), 5);
}

namespace {

// A file of `bytes`, last written `age` seconds before now.
void PutFile(const QString& path, const QByteArray& bytes, int age) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Closed before the time is set, so that no buffered write can renew the modification time
  // afterwards. Opening again with ReadWrite keeps the bytes, where WriteOnly would empty the
  // file.
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
}

// Changes only the modification time; the content stays. A larger age means an older file, a
// negative one a time in the future.
void Age(const QString& path, int age) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
}

}  // namespace

// The session a start offers back is the one the program was following: not the file of a restore
// that was killed before its end, not an older session in place of a damaged one, and not its raw
// log when that log could not keep the whole feed.
TEST_F(DatabaseCommandsTest, TheLastSessionIsTheOneARestoreLeftUnfinishedOrTheDamagedOneTold) {
  const QString folder = folders_.Path("db/");
  const QString logs = folders_.Path("logs/");
  ASSERT_TRUE(QDir().mkpath(logs));
  reloadtest::RaceShape race;
  // All three files hold the same race, so only their names, ages and notes can decide between
  // them.
  for (const char* name : {"lastdatabase.abs", "race.abs", "TR_RMON_replay.abs"}) {
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QString::fromLatin1(name), true));
    reloadtest::RecordRace(race);
    CloseSessionDatabase(CurrentSession());
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folder;
  }
  // By age alone the replay file (100 s) comes first, then race.abs (200 s), then lastdatabase.abs
  // (300 s). The expectations below follow this order wherever no note overrules it.
  Age(folder + "lastdatabase.abs", 300);
  Age(folder + "race.abs", 200);
  Age(folder + "TR_RMON_replay.abs", 100);
  ASSERT_NO_FATAL_FAILURE(PutFile(logs + "race.log", "$F\r\n", 250));
  ASSERT_NO_FATAL_FAILURE(PutFile(logs + "teskaro_Debug_1.log", "debug\r\n", 150));
  // The age of -60 dates this log a minute after `started`, which is taken next, so it cannot
  // count as written before this start.
  ASSERT_NO_FATAL_FAILURE(PutFile(logs + "today.log", "$F\r\n", -60));  // this start's own
  const QDateTime started = QDateTime::currentDateTime();
  NoteRawLog(folder + "race.abs", logs + "race.log");

  // A restore of race.abs from its log, killed before its end: its own file is the newest.
  NoteRestoreUnderway(folder, folder + "race.abs");
  LastSessionOffer offer = FindLastSession(folder, QString(), logs, started);
  EXPECT_EQ(offer.Database, folder + "race.abs");
  EXPECT_EQ(offer.RawLog, logs + "race.log");
  EXPECT_TRUE(offer.Interrupted);
  EXPECT_TRUE(offer.Damage.isEmpty()) << offer.Damage.toStdString();
  // With the mark of the unfinished restore gone, age decides again and the replay file is
  // offered.
  EndRestoreUnderway(folder);
  offer = FindLastSession(folder, QString(), logs, started);
  EXPECT_EQ(offer.Database, folder + "TR_RMON_replay.abs");
  EXPECT_FALSE(offer.Interrupted);
  QFile::remove(folder + "TR_RMON_replay.abs");

  // The first bytes of the session's database zeroed: told, with its raw log; without the note,
  // the newest raw log written before this start stands for it.
  {
    QFile file(folder + "race.abs");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwrites the header SQLite knows its files by; ReadWrite does not truncate, so the rest of
    // the file remains.
    file.write(QByteArray(100, '\0'));
  }
  // The write above made the file new again. Back at 200 s it is still younger than
  // lastdatabase.abs, so the damaged file is the one to be told of.
  Age(folder + "race.abs", 200);
  offer = FindLastSession(folder, QString(), logs, started);
  EXPECT_EQ(offer.Database, folder + "race.abs");
  EXPECT_TRUE(offer.Damage.contains("not a database")) << offer.Damage.toStdString();
  EXPECT_EQ(offer.RawLog, logs + "race.log");
  // The note lives in a file beside the database. Without it the logs' ages decide: the debug log
  // (150 s) is newer than race.log (250 s) but is passed over, and today.log is later than the
  // start.
  QFile::remove(folder + "race.abs.rawlog");
  offer = FindLastSession(folder, QString(), logs, started);
  EXPECT_EQ(offer.Database, folder + "race.abs");
  EXPECT_EQ(offer.RawLog, logs + "race.log");
  EXPECT_EQ(LastSessionDatabase(folder, QString()), folder + "lastdatabase.abs") << "the old lookup passed it over";

  // A raw log noted as not whole is named with what it lacks.
  QFile::remove(folder + "race.abs");
  NoteRawLog(folder + "lastdatabase.abs", logs + "race.log", "it could not keep 4096 bytes of the feed");
  offer = FindLastSession(folder, QString(), logs, started);
  EXPECT_EQ(offer.Database, folder + "lastdatabase.abs");
  EXPECT_EQ(offer.RawLog, logs + "race.log");
  EXPECT_EQ(offer.Shortfall, "it could not keep 4096 bytes of the feed");
  EXPECT_EQ(NotedRawLog(folder + "lastdatabase.abs"), logs + "race.log");
}

TEST_F(DatabaseCommandsTest, RestoreThatFailsStillResumesTheInput) {
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("live.abs"), true));
  // A stored position beyond 32 bits: the reload stops with a range error.
  ui_.file = folders_.Path("db/damaged.abs");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), ui_.file, true));
  SessionDb().SessionInfoTable->Insert({{"SessionCode", "R1"}});
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "1"}});
  // 1 shifted by 40 is 1099511627776, far above the 2147483647 a signed 32-bit number can hold.
  // SQLite stores it without complaint, so the error comes only on reading back.
  SessionDb().SessionTable->Insert({{"SessionCode", "R1"}, {"Number", "1"}, {"Rank", int64_t(1) << 40}});
  // Switches away from the damaged file, so that the restore has to open it itself.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("live.abs"), true));
  EXPECT_FALSE(RestoreSession(CurrentSession(), ui_, open_));
  EXPECT_EQ(pauses_, 1);
  EXPECT_EQ(resumes_, 1);
  EXPECT_FALSE(ui_.inputBusy);
  EXPECT_FALSE(ui_.busyCursor);
  EXPECT_EQ(ui_.messages.size(), 1);
  // The alert is taken down even though the load broke off, and nothing else is recorded after
  // that.
  EXPECT_EQ(ui_.events.last(), "hide alert");

  // Cancelling only pauses and resumes.
  ui_.file.clear();
  EXPECT_FALSE(RestoreSession(CurrentSession(), ui_, open_));
  // The counter runs on from the failed restore: one resume there and one for the cancelled
  // dialog.
  EXPECT_EQ(resumes_, 2);
}

}  // namespace
