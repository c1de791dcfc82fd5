#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "model/LinePositions.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"

namespace {

// The tables as the session files must hold them, typed column by column: A auto-increment,
// S<n> text of n characters, I 32-bit, L 64-bit, F float, D date-time.
struct ExpectedTable {
  const char* name;
  const char* columns;
  // "<index>:<field>[ DESC],...": every index the table must have besides its row id.
  std::vector<const char*> indexes;
};

const ExpectedTable kExpected[] = {
    {"Competitors",
     "IDX A|SessionCode S4|Number S4|TransponderID I|ShortName S80|StartPosition I|Class S20|ClassNr I|"
     "HomeTown S40|Nation S3|Sponsor S80|Chassis S20|Engine S20|Tires S20|Points I|Group S10|PrevBestTime I|"
     "FullName S80|FirstName S80|LastName S80|TeamName S80|AbreviatedName S4|QualifyingPosition I|"
     "FuelEconomy_G F|FuelEconomy_Y F",
     {"Number:Number"}},
    {"Session",
     "IDX A|SessionCode S4|Number S4|TransponderID I|Class S20|Rank I|ClassRank I|Laps I|ElapsedTime I|TOD L|"
     "LapTime I|LapStatus S1|FastTime I|FastLap I|TimeBLeader I|LapsBLeader I|TimeBPrec I|LapsBPrec I|"
     "OverallRank I|OverallBestTime I|Status S20|TrackStatus S1|PitStops I|LastPitLap I|StartPosition I|"
     "LapsLed I|LeaderLap I|TimeStamp D|QRank I|TrackTemp F|AmbTemp F|Humidity F|Pressure F|WindSpeed F|"
     "WindDirection S10|DewPoint F|HeatIndex F|WindChill F|RainToday F|RainYesterday F",
     {"Rank:Rank", "CRank:OverallRank", "Number:Number", "Laps:Laps", "RRank:Laps,ElapsedTime DESC"}},
    {"SessionLog",
     "IDX A|SessionCode S4|Number S4|TransponderID I|Class S20|Driver S50|Rank I|ClassRank I|Laps I|"
     "ElapsedTime I|TOD L|LapTime I|LapStatus S1|FastTime I|FastLap I|TimeBLeader I|LapsBLeader I|TimeBPrec I|"
     "LapsBPrec I|OverallRank I|OverallBestTime I|Status S20|TrackStatus S1|PitStops I|LastPitLap I|"
     "StartPosition I|LapsLed I|GapOnTrack I|PriorCar S4|MinimumGap I|MinGapOnStraights I|LeaderLap I|"
     "ClassLeaderLap I|TimeStamp D|TrackTemp F|AmbTemp F|Humidity F|Pressure F|WindSpeed F|WindDirection S10|"
     "WindChill F|DewPoint F|HeatIndex F|RainToday F|RainYesterday F",
     {"Rank:Rank", "CRank:OverallRank", "RRank:Laps,ElapsedTime DESC", "CarLap:Number,Laps",
      "CarLapTime:Number,LapTime"}},
    {"SessionInfo",
     "IDX A|SessionCode S4|EventName S80|EventShortName S20|RunName S80|Series S50|RunType S1|RunNr I|"
     "StartDate L|StartTime L|StartDateTime D|QLaps I|PitLaps I|TrackName S80|Venue S20|TrackLength F|Sections I",
     {}},
    {"SectionInfo", "IDX A|SessionCode S4|ID I|Name S4|Length I|Start S6|End S6", {"ID:ID"}},
    {"SectionLog",
     "IDX A|SessionCode S4|Number S4|Driver S50|TransponderID I|Section S5|ElapsedTime I|TOD L|SectionTime I|"
     "Lap I|TrackStatus S1|Status S10|GapOnTrack I|PriorCar S4|LapStatus S1",
     {"Number:Number", "LastSection:ElapsedTime DESC", "FastSection:SectionTime", "Lap:Lap", "Section:Section",
      "CarSection:Number,Section,TrackStatus,SectionTime"}},
    {"LineCrossingLog",
     "IDX A|SessionCode S4|Number S4|TransponderID I|TimeLine S6|Source S1|ElapsedTime I|TOD L|TrackStatus S1|"
     "CrossingStatus S1|Driver S50|Lap I|LeaderLap I|GapOnTrack I|PriorCar S4|TimeStamp D|TimeToLine I",
     {"Number:Number", "LastLine:ElapsedTime DESC", "ElapsedTime:ElapsedTime", "TimeLine:TimeLine",
      "Passes:TimeLine,ElapsedTime,Number,Lap,TrackStatus"}},
    {"Stints",
     "IDX A|SessionCode S4|Number S4|Class S20|TransponderID I|DriverName S50|StartTime I|EndTime I|StartLap I|"
     "EndLap I|Status S10|StartTOD D|EndTOD D|StartRank I|EndRank I",
     {"Number:Number", "Car:Number,StartTime,EndTime", "CarLap:Number,StartLap"}},
    {"FlagTimes",
     "IDX A|SessionCode S4|TrackStatus S10|TOD D|ElapsedTime F|Leader S4|LeaderLap I|GreenTime I|GreenLaps I|"
     "YellowTime I|YellowLaps I|RedTime I|NumYellows I|LeadChanges I|AverageSpeed F|Duration F|Comment S80",
     {"Flag:TrackStatus", "TOD:TOD"}},
};

const ExpectedTable kExpectedWeather = {
    "Weather",
    "IDX A|TrackStatus S10|TOD D|ElapsedTime I|TrackTemp F|AmbientTemp F|Pressure F|Humidity F|DewPoint F|"
    "HeatIndex F|WindSpeed I|WindDirection S3",
    {"TOD:TOD"}};

// "Number S4" -> the name and declared type SQLite reports for the column.
QString DeclaredType(const QString& code) {
  if (code == "A" || code == "I") return "INTEGER";
  if (code == "L") return "BIGINT";
  if (code == "F") return "DOUBLE";
  if (code == "D") return "DATETIME";
  if (code.startsWith('S')) return "VARCHAR(" + code.mid(1) + ")";
  ADD_FAILURE() << "bad type code " << code.toStdString();
  return {};
}

// The indexes a running session's tables are made without (each crossing's rows would update them):
// built when the session closes or a reader asks.
const std::map<QString, QStringList> kClosing = {
    {"Session", {"CRank", "Laps", "RRank"}},
    {"SessionLog", {"CRank", "RRank", "CarLapTime"}},
    {"SectionLog", {"Number", "LastSection", "FastSection", "Lap", "Section", "CarSection"}},
    {"LineCrossingLog", {"Number", "LastLine", "TimeLine", "Passes"}}};

// live: the table as a running session holds it, without its closing indexes.
void ExpectTable(SqliteDatabase& db, const ExpectedTable& expected, bool live = false) {
  SCOPED_TRACE(expected.name);
  QStringList want;
  for (const QString& column : QString(expected.columns).split('|')) {
    const QStringList parts = column.split(' ');
    want << parts[0] + " " + DeclaredType(parts[1]) + (parts[1] == "A" ? " pk" : "");
  }
  QStringList got;
  SqliteStatement info(db, "SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid");
  info.BindText(1, expected.name);
  while (info.Step()) got << info.Text(0) + " " + info.Text(1) + (info.Int32(2) ? " pk" : "");
  EXPECT_EQ(got.join('|').toStdString(), want.join('|').toStdString());

  // IDX is the row id and counts up by itself.
  SqliteStatement autoinc(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
  autoinc.BindText(1, expected.name);
  ASSERT_TRUE(autoinc.Step());
  EXPECT_TRUE(autoinc.Text(0).contains("\"IDX\" INTEGER PRIMARY KEY AUTOINCREMENT"));

  QStringList wantIndexes;
  const auto closing = kClosing.find(expected.name);
  for (const char* index : expected.indexes) {
    const QString name = QString(index).section(':', 0, 0);
    if (live && closing != kClosing.end() && closing->second.contains(name)) continue;
    wantIndexes << QString(expected.name) + "_" + index;
  }
  QStringList gotIndexes;
  SqliteStatement list(db,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                       "AND sql IS NOT NULL ORDER BY name");
  list.BindText(1, expected.name);
  while (list.Step()) {
    QStringList fields;
    SqliteStatement xinfo(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
    xinfo.BindText(1, list.Text(0));
    while (xinfo.Step()) fields << xinfo.Text(0) + (xinfo.Int32(1) ? " DESC" : "");
    gotIndexes << list.Text(0) + ":" + fields.join(',');
  }
  wantIndexes.sort();
  EXPECT_EQ(gotIndexes.join('|').toStdString(), wantIndexes.join('|').toStdString());
}

class SessionSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setup_.databaseFolder = dir_.path() + "/";
    setup_.dataFolder = dir_.path() + "/data/";
    setup_.programFileName = "teskaro";
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  }
  void TearDown() override { CloseSessionDatabase(CurrentSession()); }

  QTemporaryDir dir_;
  SessionDatabaseSetup setup_;
};

TEST_F(SessionSchemaTest, TablesHoldTheColumnsAndIndexesOfTheSessionFiles) {
  ASSERT_NE(SessionDb().TnSDatabase, nullptr);
  for (const ExpectedTable& table : kExpected) ExpectTable(*SessionDb().TnSDatabase, table, true);
  ASSERT_NE(SessionDb().WeatherDatabase, nullptr);
  ExpectTable(*SessionDb().WeatherDatabase, kExpectedWeather);

  // The close builds no index: the closed file holds those of the running session.
  const QString file = SessionDatabaseFileName();
  CloseSessionDatabase(CurrentSession());
  {
    SqliteDatabase closed;
    closed.Open(file, SqliteDatabase::OpenMode::Existing);
    for (const ExpectedTable& table : kExpected) ExpectTable(closed, table, true);
  }
  // Opened again for its rows, the same file gets every index.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  for (const ExpectedTable& table : kExpected) ExpectTable(*SessionDb().TnSDatabase, table);
  // Taken for a new session, it goes without them again.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  for (const ExpectedTable& table : kExpected) ExpectTable(*SessionDb().TnSDatabase, table, true);
}

// A reader that sorts by a closing index has it built while the session runs; the rows written
// before and after are all found through it, and the close leaves it as it is.
TEST_F(SessionSchemaTest, ClosingIndexesAreBuiltWhenAReaderAsksAndKeepLaterRows) {
  SqliteTable& log = *SessionDb().SectionLogTable;
  log.Insert({{"SessionCode", "R1"}, {"Number", "7"}, {"Section", "S2"}, {"SectionTime", 31000}, {"Lap", 3}});
  log.Insert({{"SessionCode", "R1"}, {"Number", "12"}, {"Section", "S1"}, {"SectionTime", 29500}, {"Lap", 3}});
  EXPECT_FALSE(log.HasIndex("FastSection"));
  BuildClosingSessionIndexes();
  EXPECT_TRUE(log.HasIndex("FastSection"));
  EXPECT_TRUE(SessionDb().LineCrossingLogTable->HasIndex("TimeLine"));
  log.Insert({{"SessionCode", "R1"}, {"Number", "3"}, {"Section", "S1"}, {"SectionTime", 30200}, {"Lap", 4}});

  SqliteStatement fastest(*SessionDb().TnSDatabase,
                          "SELECT Number FROM SectionLog INDEXED BY SectionLog_FastSection WHERE SectionTime > 0 "
                          "ORDER BY SectionTime");
  QStringList order;
  while (fastest.Step()) order << fastest.Text(0);
  EXPECT_EQ(order.join(','), "12,3,7");
  CloseSessionDatabase(CurrentSession());
}

// The query plan of a statement: its steps' details joined by "; ".
QString PlanOf(SqliteDatabase& db, const QString& sql) {
  QStringList steps;
  SqliteStatement plan(db, "EXPLAIN QUERY PLAN " + sql);
  while (plan.Step()) steps << plan.Text(3);
  return steps.join("; ");
}

// A running session keeps only the index each crossing's own look-up needs; a reader by car or by
// line gets its index built when it first asks, finds the rows written before and after, and a
// new session in the same file starts without it again.
TEST_F(SessionSchemaTest, AReaderOfARunningSessionGetsItsIndexOnceAndTheCloseKeepsIt) {
  SqliteTable& crossings = *SessionDb().LineCrossingLogTable;
  SqliteTable& sections = *SessionDb().SectionLogTable;
  EXPECT_TRUE(crossings.HasIndex("ElapsedTime"));
  EXPECT_FALSE(crossings.HasIndex("Passes"));
  EXPECT_FALSE(sections.HasIndex("CarSection"));

  auto cross = [&](const char* number, const char* line, int32_t lap, const char* flag, int32_t timeToLine) {
    crossings.Insert({{"SessionCode", "R1"},
                      {"Number", number},
                      {"TimeLine", line},
                      {"Lap", lap},
                      {"TrackStatus", flag},
                      {"TimeToLine", timeToLine}});
  };
  // T2 of lap 4 under green: 9 (28 s), 5 (29 s), 7 (30 s); the others do not count.
  cross("5", "T2", 4, "G", 29000);
  cross("7", "T2", 4, "G", 30000);
  cross("8", "T2", 3, "G", 1000);
  cross("9", "T2", 4, "G", 28000);
  cross("6", "T3", 4, "G", 1000);
  cross("4", "T2", 4, "Y", 1000);

  // Another connection to the same file builds nothing: its reader is not the session's.
  {
    SqliteDatabase other;
    other.Open(SessionDatabaseFileName(), SqliteDatabase::OpenMode::Existing);
    EnsureSessionIndex(other, &sections, "CarSection");
  }
  EXPECT_FALSE(sections.HasIndex("CarSection"));
  // A name that is no closing index of the table changes nothing.
  EnsureSessionIndex(*SessionDb().TnSDatabase, &sections, "Passes");
  EnsureSessionIndex(*SessionDb().TnSDatabase, &crossings, "CarSection");
  EXPECT_FALSE(sections.HasIndex("Passes"));
  EXPECT_FALSE(crossings.HasIndex("CarSection"));

  EXPECT_EQ(LineCrossingPosition("T2", 4, "G", "7"), 3);
  EXPECT_EQ(LineCrossingPosition("T2", 4, "G", "9"), 1);
  ASSERT_TRUE(crossings.HasIndex("Passes"));
  const QString byLine =
      "SELECT Number FROM LineCrossingLog WHERE TimeLine = 'T2' AND Lap = 4 AND TrackStatus = 'G' "
      "ORDER BY TimeToLine ASC, IDX ASC";
  EXPECT_TRUE(PlanOf(*SessionDb().TnSDatabase, byLine).contains("LineCrossingLog_Passes"))
      << PlanOf(*SessionDb().TnSDatabase, byLine).toStdString();
  // A crossing written after the build is found through the index too.
  cross("11", "T2", 4, "G", 27500);
  EXPECT_EQ(LineCrossingPosition("T2", 4, "G", "7"), 4);
  EXPECT_EQ(LineCrossingPosition("T2", 4, "G", "11"), 1);

  sections.Insert({{"SessionCode", "R1"}, {"Number", "7"}, {"Section", "S1"}, {"SectionTime", 31000}});
  EnsureSessionIndex(*SessionDb().TnSDatabase, &sections, "CarSection");
  EXPECT_TRUE(sections.HasIndex("CarSection"));
  EXPECT_FALSE(sections.HasIndex("FastSection"));

  // The file keeps those built; the close builds none of the rest.
  const QString file = SessionDatabaseFileName();
  CloseSessionDatabase(CurrentSession());
  {
    SqliteDatabase closed;
    closed.Open(file, SqliteDatabase::OpenMode::Existing);
    SqliteStatement kept(closed,
                         "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
                         "name IN ('SectionLog_CarSection', 'LineCrossingLog_Passes', 'SectionLog_FastSection') "
                         "ORDER BY name)");
    ASSERT_TRUE(kept.Step());
    EXPECT_EQ(kept.Text(0), "LineCrossingLog_Passes,SectionLog_CarSection");
  }
  // Taken for a new session, the file goes without them, and a reader's first ask builds again.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", true));
  EXPECT_FALSE(SessionDb().LineCrossingLogTable->HasIndex("Passes"));
  EXPECT_EQ(LineCrossingPosition("T2", 4, "G", "7"), -1);
  EXPECT_TRUE(SessionDb().LineCrossingLogTable->HasIndex("Passes"));

  // A file made new for a session is made the same way, though nothing in it was emptied; closed
  // and opened again for its rows, it holds them all.
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "fresh.abs", false));
  EXPECT_FALSE(SessionDb().SectionLogTable->HasIndex("CarSection"));
  EXPECT_FALSE(SessionDb().LineCrossingLogTable->HasIndex("Passes"));
  EXPECT_TRUE(SessionDb().LineCrossingLogTable->HasIndex("ElapsedTime"));
  const QString fresh = SessionDatabaseFileName();
  CloseSessionDatabase(CurrentSession());
  {
    SqliteDatabase closed;
    closed.Open(fresh, SqliteDatabase::OpenMode::Existing);
    for (const ExpectedTable& table : kExpected) ExpectTable(closed, table, true);
  }
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "fresh.abs", false));
  for (const ExpectedTable& table : kExpected) ExpectTable(*SessionDb().TnSDatabase, table);
}

TEST_F(SessionSchemaTest, OlderFileGetsTheLookupIndexesAndKeepsItsRows) {
  SessionDb().SessionLogTable->Post({{"SessionCode", "R1"}, {"Number", "12"}, {"Laps", 5}}, {{"LapTime", 95123}});
  // A file of an older program: without the later indexes, and one table without a column of them.
  SessionDb().TnSDatabase->Exec(
      "DROP INDEX \"SessionLog_CarLap\"; DROP INDEX IF EXISTS \"SessionLog_RRank\"; "
      "DROP TABLE \"Session\"; CREATE TABLE \"Session\" (\"IDX\" INTEGER PRIMARY KEY AUTOINCREMENT, "
      "\"SessionCode\" VARCHAR(4), \"Number\" VARCHAR(4), \"Rank\" INTEGER)");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, "race.abs", false));
  ExpectTable(*SessionDb().TnSDatabase, kExpected[2]);
  EXPECT_EQ(SessionDb().SessionLogTable->RecordCount(), 1);
  // The older table gets its missing columns, and with them its index; it is still written.
  EXPECT_TRUE(SessionDb().SessionTable->HasIndex("RRank"));
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "12"}}, {{"Rank", 1}});
  EXPECT_EQ(SessionDb().SessionTable->RecordCount(), 1);
}

TEST_F(SessionSchemaTest, ComponentsReadInTheirActiveIndex) {
  const std::pair<SqliteTable*, const char*> components[] = {
      {SessionDb().CompetitorsTable, "Number"},      {SessionDb().SessionTable, "Rank"},
      {SessionDb().SessionLogTable, "Rank"},         {SessionDb().SessionInfoTable, "Primary"},
      {SessionDb().SectionInfoTable, "Primary"},     {SessionDb().SectionLogTable, "Primary"},
      {SessionDb().LineCrossingLogTable, "Primary"}, {SessionDb().StintsTable, "Primary"},
      {SessionDb().FlagTimesTable, "TOD"},           {SessionDb().WeatherTable, "TOD"}};
  for (const auto& [table, index] : components) {
    ASSERT_NE(table, nullptr) << index;
    EXPECT_EQ(table->ActiveIndex(), index) << table->TableName().toStdString();
  }
  EXPECT_EQ(SessionDb().SessionLogTable->TableName(), "SessionLog");
  EXPECT_EQ(SessionDb().WeatherTable->TableName(), "Weather");

  // Rank order of the session table, and the row id order of the log of crossings.
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "7"}}, {{"Rank", 2}});
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "3"}}, {{"Rank", 1}});
  SqliteStatement rows = SessionDb().SessionTable->Select({"Number"});
  QStringList order;
  while (rows.Step()) order << rows.Text(0);
  EXPECT_EQ(order.join(','), "3,7");
}

TEST_F(SessionSchemaTest, KeyedWritesLeaveOneRowPerKeyAndCutLongText) {
  const SqliteRow key = {{"SessionCode", "R1"}, {"Number", "12"}, {"Laps", 5}};
  SessionDb().SessionLogTable->Post(key, {{"LapTime", 95123}, {"Driver", QString(60, 'D')}, {"TrackStatus", "SC"}});
  SessionDb().SessionLogTable->Post(key, {{"LapTime", 95000}});
  SessionDb().SessionLogTable->Post({{"SessionCode", "R1"}, {"Number", "12"}, {"Laps", 6}}, {{"LapTime", 94000}});
  EXPECT_EQ(SessionDb().SessionLogTable->RecordCount(), 2);

  SqliteStatement st(*SessionDb().TnSDatabase,
                     "SELECT \"LapTime\", length(\"Driver\"), \"TrackStatus\" FROM \"SessionLog\" "
                     "WHERE \"Laps\" = 5");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int32(0), 95000);
  EXPECT_EQ(st.Int32(1), 60);  // a name longer than its declared column is kept whole
  EXPECT_EQ(st.Text(2), "S");  // a two-letter flag in a one-letter column keeps its first letter
  EXPECT_FALSE(st.Step());

  // A car number longer than the column still finds the row it wrote.
  SessionDb().CompetitorsTable->Post({{"SessionCode", "R1"}, {"Number", "10001"}}, {{"TeamName", "A"}});
  SessionDb().CompetitorsTable->Post({{"SessionCode", "R1"}, {"Number", "10001"}}, {{"TeamName", "B"}});
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 1);
  SessionDb().CompetitorsTable->Post({{"SessionCode", "R1"}, {"Number", "1000"}}, {{"TeamName", "C"}});
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 2) << "1000 and 10001 are two cars";
}

TEST_F(SessionSchemaTest, FileOpensInTheCommandLineTool) {
  if (!QFileInfo::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 command-line tool";
  SessionDb().SessionLogTable->Post({{"SessionCode", "R1"}, {"Number", "12"}, {"Laps", 1}}, {{"LapTime", 95123}});
  const QString file = SessionDatabaseFileName();
  // The row is written by the file's writer thread: another connection sees it once it is committed.
  FlushSessionWrites(CurrentSession());
  // The file stays open here, as it does while the program runs.
  QProcess tool;
  tool.start("/usr/bin/sqlite3", {file, ".tables"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QStringList tables = QString::fromUtf8(tool.readAllStandardOutput()).simplified().split(' ');
  for (const ExpectedTable& table : kExpected) EXPECT_TRUE(tables.contains(table.name)) << table.name;

  QProcess query;
  query.start("/usr/bin/sqlite3", {file, "SELECT LapTime FROM SessionLog"});
  ASSERT_TRUE(query.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), "95123");
}

}  // namespace
