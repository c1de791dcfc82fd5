// A disk full when the session database is made: told as the disk, not as damage, and made again
// once the disk takes it. The full disk is a file size limit of a child copy of this program: no
// file of it can grow, as on a disk with no room left, and the limit lifts as room comes back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>
#include <sqlite3.h>

#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/Session.h"
#include "platform/RawLogClaim.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/WriteProblems.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"

namespace {

// A database file as a full disk leaves it: its first page and no table. False when it was not made so.
bool MakeTablelessFile(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  sqlite3* db = nullptr;
  const bool made = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return made && QFileInfo(file).size() == 4096;
}

// Prints what it saw, one line each, for the parent to check. With TESKARO_LEFT_FILE the session
// file is there already, without a table, as an earlier start on the full disk left it.
int OpenOnAFullDisk() {
  const QString folder = qEnvironmentVariable("TESKARO_FULL_FOLDER");
  if (folder.isEmpty()) return 2;
  Session session;
  QStringList messages;
  SessionDatabaseSetup setup;
  setup.databaseFolder = folder + QStringLiteral("/Databases/");
  setup.dataFolder = folder + QStringLiteral("/");
  setup.programFileName = QStringLiteral("teskaro");
  setup.showMessage = [&messages](const QString& text) { messages << text; };
  const QString file = setup.databaseFolder + QStringLiteral("race.abs");
  if (qEnvironmentVariableIsSet("TESKARO_LEFT_FILE") && !MakeTablelessFile(file)) return 5;
  if (!testsupport::SetDiskFull(true)) return 3;
  const bool opened = OpenSessionDatabase(session, setup, QStringLiteral("race.abs"), false);
  const bool early = RetrySessionDatabase(session, 0);
  const bool left = QFileInfo::exists(file);
  if (!testsupport::SetDiskFull(false)) return 4;
  const bool retried = RetrySessionDatabase(session, 0);
  bool written = false;
  if (retried && SessionDb().SessionLogTable) {
    SessionDb().SessionLogTable->Insert({{QStringLiteral("Number"), QStringLiteral("7")}});
    FlushSessionWrites(session);
    written = SessionDb().SessionLogTable->RecordCount() == 1;
  }
  std::printf("opened=%d early=%d left=%d retried=%d written=%d file=%s\n", opened, early, left, retried, written,
              qPrintable(SessionDatabaseFileName()));
  std::printf("failures=%lld\n", static_cast<long long>(WriteFailureCount()));
  for (const QString& message : messages) std::printf("message=%s\n", qPrintable(message));
  for (const WriteReport& report : TakeWriteReports())
    std::printf("report%s=%s\n", report.Failure ? "!" : "", qPrintable(report.Text));
  std::fflush(stdout);
  CloseSessionDatabase(session);
  return 0;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("OpenOnAFullDisk", &OpenOnAFullDisk);

// The same whether the disk refuses the file at its making or finds it left without a table by an
// earlier start: a file that holds no table is not left while the disk is full.
TEST(DiskFullStart, TheDatabaseTheDiskRefusedIsToldAsTheDiskAndMadeOnceItTakesIt) {
  ASSERT_TRUE(kChildRegistered);
  for (const bool leftBefore : {false, true}) {
    SCOPED_TRACE(leftBefore ? "a table-less file left before" : "no file");
    QTemporaryDir folder;
    std::vector<std::pair<QString, QString>> settings{{QStringLiteral("TESKARO_FULL_FOLDER"), folder.path()}};
    if (leftBefore) settings.emplace_back(QStringLiteral("TESKARO_LEFT_FILE"), QStringLiteral("1"));
    QProcess child;
    testsupport::StartChildRoutine(child, "OpenOnAFullDisk", settings);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("opened=0 early=0 left=0 retried=1 written=1 file=") + folder.path() +
                            QStringLiteral("/Databases/race.abs"))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("damaged"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Please check database path"))) << out.toStdString();
    // Told once as the disk, then once as made.
    EXPECT_EQ(out.count(QStringLiteral("message=The session database ")), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("cannot be made: the disk does not take it"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("report!=The session database "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("is made now that the disk takes it"))) << out.toStdString();
    // The disk's word names no file: the message names the one made once the disk takes it, not
    // another tried on the way.
    EXPECT_TRUE(out.contains(QStringLiteral("cannot be made: the disk does not take it (disk I/O error)")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Cannot open database"))) << out.toStdString();
    // Made with every row of the session, the file the disk refused at first lost no write.
    EXPECT_TRUE(out.contains(QStringLiteral("\nfailures=0\n"))) << out.toStdString();
  }
}

// A generated race of two classes: short, with stops, driver changes and flags.
QByteArray TwoClassRace() {
  RaceOptions options;
  options.Cars = 7;
  options.Classes = 2;
  options.Hours = 0.4;
  options.Seed = 17;
  return RaceLog(options);
}

// The race the child follows: the capture TESKARO_RACE_FILE names, or the generated one.
QByteArray RaceToFollow() {
  const QString file = qEnvironmentVariable("TESKARO_RACE_FILE");
  return file.isEmpty() ? TwoClassRace() : testsupport::ReadFile(file);
}

// The race's log up to the line that holds byte `at`, and the rest.
std::pair<QByteArray, QByteArray> CutAtLine(const QByteArray& log, qsizetype at) {
  const qsizetype end = log.indexOf('\n', at) + 1;
  return {log.left(end), log.mid(end)};
}

QString LateFolder(const QString& folder) { return folder + QStringLiteral("/late/"); }
QString ReplayFolder(const QString& folder) { return folder + QStringLiteral("/replay/"); }

// Follows the race into the session database of `databaseFolder`, which the disk refuses while the
// first `fullFor` bytes of the log come in (none: it is made at the start) and takes then; while the
// next `rawLogWaits` bytes come in, a raw log waits for the disk and the database's writer holds its
// rows.
bool FollowRace(const QString& databaseFolder, const QByteArray& race, qsizetype fullFor, qsizetype rawLogWaits = 0) {
  rmontest::DecoderFixture f;
  SessionDatabaseSetup setup;
  setup.databaseFolder = databaseFolder;
  setup.dataFolder = f.Folder();
  setup.programFileName = QStringLiteral("teskaro");
  const auto [before, after] = CutAtLine(race, fullFor);
  const auto [held, rest] = CutAtLine(after, rawLogWaits);
  if (fullFor > 0 && !testsupport::SetDiskFull(true)) return false;
  const bool opened = OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("race.abs"), true);
  if (opened == (fullFor > 0)) return false;
  ReplayRawLog(before, f.decoder, f.Drain());
  if (fullFor > 0) {
    if (!testsupport::SetDiskFull(false)) return false;
    if (!f.host.RetryDatabase(0)) return false;
  }
  if (rawLogWaits > 0) NoteRawLogWaiting(true);
  ReplayRawLog(held, f.decoder, f.Drain());
  if (rawLogWaits > 0) NoteRawLogWaiting(false);
  ReplayRawLog(rest, f.decoder, f.Drain());
  f.Drain();
  CloseSessionDatabase(CurrentSession());
  return true;
}

// The race followed from a disk that was full for its first part: exit code 0 when the database was
// made once the disk took it and the race was followed to its end.
int FollowRaceFromAFullDisk() {
  const QString folder = qEnvironmentVariable("TESKARO_FULL_FOLDER");
  if (folder.isEmpty()) return 2;
  const qsizetype fullFor = qEnvironmentVariable("TESKARO_FULL_FOR").toLongLong();
  for (const WriteReport& report : TakeWriteReports()) std::printf("before=%s\n", qPrintable(report.Text));
  const qsizetype rawLogWaits = qEnvironmentVariable("TESKARO_RAW_LOG_WAITS").toLongLong();
  const bool followed = FollowRace(LateFolder(folder), RaceToFollow(), fullFor, rawLogWaits);
  for (const WriteReport& report : TakeWriteReports())
    std::printf("report%s=%s\n", report.Failure ? "!" : "", qPrintable(report.Text));
  std::fflush(stdout);
  return followed ? 0 : 3;
}
const bool kRaceChildRegistered =
    testsupport::RegisterChildRoutine("FollowRaceFromAFullDisk", &FollowRaceFromAFullDisk);

// The rows of a table (those rowsWhere, SQL of the test's own, selects) as texts of the columns given, sorted: two
// files compare whatever order their rows were written in.
QStringList TableRows(const QString& file, const QString& table, const QStringList& columns, const QString& rowsWhere) {
  SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
  QStringList quoted;
  for (const QString& column : columns) quoted << QStringLiteral("quote(") + SqliteQuote(column) + u')';
  SqliteStatement select(db, QStringLiteral("SELECT ") + quoted.join(QStringLiteral(" || '|' || ")) +
                                 QStringLiteral(" FROM ") + SqliteQuote(table) + QStringLiteral(" WHERE ") + rowsWhere);
  QStringList rows;
  while (select.Step()) rows << select.Text(0);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Columns of a table's rows compared, of the rows `rows` (SQL of the test's own) selects.
struct ComparedRows {
  const char* table;
  QStringList columns;
  const char* rows;
};

// The columns the session in memory holds as the rows had them (not: the car's status, stops and
// prior car as each row was written, the writing clock).
const std::vector<ComparedRows>& AllHeldColumns() {
  static const std::vector<ComparedRows> tables = {
      {"Competitors", {"SessionCode", "Number", "Class", "TeamName"}, "1"},
      {"SessionLog",
       {"SessionCode", "Number", "Laps", "ElapsedTime", "TOD", "LapTime", "Driver", "Class", "Rank", "ClassRank",
        "LapStatus", "TrackStatus", "LeaderLap", "ClassLeaderLap"},
       "1"},
      // The feed names no fastest lap on the grid.
      {"SessionLog", {"Number", "Laps", "FastTime", "FastLap"}, "Laps > 0"},
      {"SectionLog",
       {"SessionCode", "Number", "Section", "ElapsedTime", "TOD", "SectionTime", "Lap", "Status", "TrackStatus",
        "Driver", "GapOnTrack"},
       "1"},
      // A crossing before the session's start was known has no session time in the feed's row.
      {"LineCrossingLog",
       {"SessionCode", "Number", "TimeLine", "TOD", "Lap", "TrackStatus", "CrossingStatus", "Driver", "GapOnTrack"},
       "1"},
      {"Stints",
       {"SessionCode", "Number", "DriverName", "StartTime", "EndTime", "StartLap", "EndLap", "Status", "StartRank",
        "EndRank", "StartTOD", "EndTOD"},
       "1"},
      {"FlagTimes", {"TrackStatus", "TOD", "ElapsedTime", "Duration", "GreenTime", "GreenLaps", "YellowLaps"}, "1"},
      {"SessionInfo", {"SessionCode", "EventName", "RunName", "RunType"}, "1"},
  };
  return tables;
}

// Every lap, crossing, stint and section time by its session times.
const std::vector<ComparedRows>& RowTimes() {
  static const std::vector<ComparedRows> tables = {
      {"SessionLog", {"SessionCode", "Number", "Laps", "ElapsedTime", "LapTime"}, "Laps > 0"},
      // The lap-0 row takes the car's total at its last record on lap 0 (its first crossing of the
      // line), or, for the cars 44, 45, 46 and 92 whose best-lap record wrote it with no time, the
      // start of their first lap once it is counted.
      {"SessionLog", {"Number", "ElapsedTime"}, "Laps = 0"},
      {"LineCrossingLog", {"SessionCode", "Number", "TimeLine", "ElapsedTime"}, "1"},
      {"Stints", {"SessionCode", "Number", "StartLap", "EndLap", "StartTime", "EndTime"}, "1"},
      {"SectionLog", {"SessionCode", "Number", "Section", "ElapsedTime", "SectionTime"}, "1"},
  };
  return tables;
}

// The rows of `late` against those of `replayed`, table by table.
void ExpectSameRows(const QString& late, const QString& replayed, const std::vector<ComparedRows>& tables) {
  for (const auto& [table, columns, rows] : tables) {
    SCOPED_TRACE(table);
    const QStringList expected = TableRows(replayed, QLatin1String(table), columns, QLatin1String(rows));
    const QStringList got = TableRows(late, QLatin1String(table), columns, QLatin1String(rows));
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(got.size(), expected.size());
    if (got != expected) {
      QStringList onlyLate;
      std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(onlyLate));
      QStringList onlyReplayed;
      std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(onlyReplayed));
      ADD_FAILURE() << "only in the late database: " << onlyLate.mid(0, 4).join(QStringLiteral("; ")).toStdString()
                    << (onlyLate.size() > 4 ? " ..." : "") << "\nonly in a database made at the start: "
                    << onlyReplayed.mid(0, 4).join(QStringLiteral("; ")).toStdString()
                    << (onlyReplayed.size() > 4 ? " ..." : "");
    }
  }
}

// A disk full as the race starts that frees while it runs: the session database made then gets the
// rows the session took before from the session in memory, so that it holds what a database made at
// the start holds: every car, lap, section time, line crossing, stint and flag period. The Sebring
// capture has cars that start behind the line, cross a line twice in one lap entry, are named and
// classed late and a safety car that drives no lap.
TEST(DiskFullStart, TheDatabaseMadeLateHoldsTheRowsOfADatabaseMadeAtTheStart) {
  ASSERT_TRUE(kRaceChildRegistered);
  const QString sebring = testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt"));
  const struct {
    const char* name;
    QString file;      // none: the generated race
    int fifths;        // of the log the disk refuses the database for
    int rawLogFifths;  // of the log a raw log waits for the disk then
    const std::vector<ComparedRows>& compared;
  } races[] = {{"generated", QString(), 2, 0, AllHeldColumns()},
               {"Sebring", sebring, 1, 0, RowTimes()},
               {"Sebring, the raw log waiting after", sebring, 1, 1, RowTimes()},
               {"Sebring, longer", sebring, 2, 0, RowTimes()}};
  for (const auto& [name, file, fifths, rawLogFifths, compared] : races) {
    SCOPED_TRACE(name);
    QTemporaryDir folder;
    const QByteArray race = file.isEmpty() ? TwoClassRace() : testsupport::ReadFile(file);
    QProcess child;
    testsupport::StartChildRoutine(
        child, "FollowRaceFromAFullDisk",
        {{QStringLiteral("TESKARO_FULL_FOLDER"), folder.path()},
         {QStringLiteral("TESKARO_RACE_FILE"), file},
         {QStringLiteral("TESKARO_FULL_FOR"), QString::number(race.size() * fifths / 5)},
         {QStringLiteral("TESKARO_RAW_LOG_WAITS"), QString::number(race.size() * rawLogFifths / 5)}});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" line crossings that came before it, written from the session in memory")))
        << out.toStdString();
    ASSERT_TRUE(FollowRace(ReplayFolder(folder.path()), race, 0));
    ExpectSameRows(LateFolder(folder.path()) + QStringLiteral("race.abs"),
                   ReplayFolder(folder.path()) + QStringLiteral("race.abs"), compared);
  }
}

// The file holds the table; false for one that is not there or no database.
bool HoldsTable(const QString& file, const QString& table) {
  if (!QFileInfo::exists(file)) return false;
  try {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
    return db.TableExists(table);
  } catch (const EDatabaseError&) {
    return false;
  }
}

// A stored session opened again on a disk that takes no more than its first page of a new file: the
// session file needs no page more (a copy that reads it keeps its shared-memory file), the weather
// file does. The weather file is the one a full disk left before: its first page without a table.
// Prints what it saw.
int WeatherOnANearlyFullDisk() {
  const QString folder = qEnvironmentVariable("TESKARO_FULL_FOLDER");
  if (folder.isEmpty()) return 2;
  Session session;
  SessionDatabaseSetup setup;
  setup.databaseFolder = folder + QStringLiteral("/Databases/");
  setup.dataFolder = folder + QStringLiteral("/");
  setup.programFileName = QStringLiteral("teskaro");
  setup.backgroundWrites = false;
  const QString weather = setup.databaseFolder + QStringLiteral("teskaro_Weather.abs");
  if (!OpenSessionDatabase(session, setup, QStringLiteral("race.abs"), false)) return 3;
  CloseSessionDatabase(session);
  for (const QString& file : {weather, weather + QStringLiteral("-wal"), weather + QStringLiteral("-shm")})
    QFile::remove(file);
  if (!MakeTablelessFile(weather)) return 4;
  const SqliteDatabase reader(setup.databaseFolder + QStringLiteral("race.abs"), SqliteDatabase::OpenMode::ReadOnly);
  if (!testsupport::SetMostFileBytes(4096)) return 5;
  const bool opened = OpenSessionDatabase(session, setup, QStringLiteral("race.abs"), false);
  const bool whileFull = SessionDb().WeatherTable != nullptr;
  const bool leftWhileFull = QFileInfo::exists(weather);
  if (!testsupport::SetDiskFull(false)) return 6;
  RetrySessionDatabase(session, 0);
  const bool afterwards = SessionDb().WeatherTable != nullptr;
  bool written = false;
  if (afterwards) {
    SessionDb().WeatherTable->Insert({{QStringLiteral("TrackStatus"), QStringLiteral("G")}});
    written = SessionDb().WeatherTable->RecordCount() == 1;
  }
  CloseSessionDatabase(session);
  std::printf("opened=%d bound=%d left=%d | bound=%d written=%d table=%d\n", opened, whileFull, leftWhileFull,
              afterwards, written, HoldsTable(weather, QStringLiteral("Weather")));
  std::fflush(stdout);
  return 0;
}
const bool kWeatherChildRegistered =
    testsupport::RegisterChildRoutine("WeatherOnANearlyFullDisk", &WeatherOnANearlyFullDisk);

// A weather file whose table the disk refused is not left without one: it goes, the session is
// recorded meanwhile, and it is made with its table once the disk takes it.
TEST(DiskFullStart, AWeatherFileWhoseTableTheDiskRefusedIsMadeAgainOnceItTakesIt) {
  ASSERT_TRUE(kWeatherChildRegistered);
  QTemporaryDir folder;
  QProcess child;
  testsupport::StartChildRoutine(child, "WeatherOnANearlyFullDisk",
                                 {
                                     {QStringLiteral("TESKARO_FULL_FOLDER"), folder.path()},
                                 });
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(out.trimmed(), QStringLiteral("opened=1 bound=0 left=0 | bound=1 written=1 table=1"));
}

}  // namespace
