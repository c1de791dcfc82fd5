/*
 * Checks the default-lap file and the session track tables by filling the global model, running a
 * save or a load, and reading back the INI file, the SQLite rows or the model. The first fixture
 * sets up a two-section track with one leading car, and its tests run SaveDefaultLap, once
 * together with LoadTrackLayout, on a file in a temporary data folder. The second binds two tables
 * of a temporary database for SaveSessionTrackInfo and LoadSessionInfoFromDatabase. Both fixtures
 * change process-wide state, so their TearDown has to put it back before another test runs.
 */
#include "model/DefaultLap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionSchema.h"
#include "utils/ProgramLocation.h"

namespace {

// Length is in miles; the database tests below store 0.5 as 31680, which is inches. The alias
// starts equal to the name, so a test about aliases sets its own. An empty end string gives a
// section without an end line.
TSectionData Section(const char* name, const char* start, const char* end, double length, const char* type) {
  TSectionData s;
  s.Name = QString::fromLatin1(name);
  s.Alias = s.Name;
  s.StartLine = QString::fromLatin1(start);
  s.EndLine = QString::fromLatin1(end);
  s.Length = length;
  s.SectionType = QString::fromLatin1(type);
  s.StartPosition = -1.0;
  s.EndPosition = -1.0;
  s.Active = true;
  return s;
}

TTimeLine Line(const char* name) {
  TTimeLine line;
  line.Name = QString::fromLatin1(name);
  line.Alias = line.Name;
  return line;
}

// A best lap that ended at session time `end`: sections S1 and S2, crossings of T1 and T2.
TLapTimes BestLap(int64_t lapTime, int64_t end, int32_t s1, int32_t s2, int64_t t1, int64_t t2, int32_t lap) {
  TLapTimes best;
  best.LapTime = lapTime;
  best.ElapsedTime = end;
  best.SectionTimes.SetLength(2);
  best.SectionTimes[0].Section = QStringLiteral("S1");
  best.SectionTimes[0].SectionTime = s1;
  best.SectionTimes[0].Lap = lap;
  best.SectionTimes[1].Section = QStringLiteral("S2");
  best.SectionTimes[1].SectionTime = s2;
  best.SectionTimes[1].Lap = lap;
  // Crossings carry no line name: entry 0 belongs to T1 and entry 1 to T2, the order of TimeLines
  // in the fixture. The lap starts at ElapsedTime - LapTime, and a line's time is its crossing
  // less that start. With end 500000 and lap time 90000 the start is 410000, so crossings at
  // 410000 and 450000 give 0 and 40000.
  best.Crossings.SetLength(2);
  best.Crossings[0].ElapsedTime = t1;
  best.Crossings[1].ElapsedTime = t2;
  return best;
}

// Keeps the lap file in a temporary folder by pointing the global DataFolder at it. The leader is
// in place from the start; a test that wants the team car as source fills TeamCarInfo itself.
class DefaultLapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    ASSERT_TRUE(dir_.isValid());
    savedDataFolder_ = DataFolder;
    // The trailing slash matters because file names are appended to DataFolder directly.
    DataFolder = dir_.path() + QStringLiteral("/data/");
    // The tests write the lap file through QFile, which does not create missing folders.
    QDir().mkpath(DataFolder);
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().TrackData.TrackName = QStringLiteral("Fixture Park");
    CurrentSession().TrackData.TrackLength = 1.2;
    // The two sections close the loop, T1 to T2 and back to T1, and their lengths 0.5 and 0.7 add
    // up to the track length 1.2.
    CurrentSession().TrackData.Sections =
        DynArray<TSectionData>{Section("S1", "T1", "T2", 0.5, "S"), Section("S2", "T2", "T1", 0.7, "S")};
    CurrentSession().TrackData.TimeLines = DynArray<TTimeLine>{Line("T1"), Line("T2")};

    // The leader, who is also the leader of class "GT".
    TCompetitorInfo leader;
    leader.RegNr = QStringLiteral("3");
    // The lap starts at 1000000 - 88000 = 912000, exactly the T1 crossing; T2 follows 39000 later,
    // which matches the S1 time.
    leader.BestLap = BestLap(88000, 1000000, 39000, 49000, 912000, 951000, 9);
    CurrentSession().LiveCompetitors.Append(leader);
    // Places count from 1, so slot 0 is an unused filler and slot 1 points at competitor 0.
    CurrentSession().RankOrder = TArrayOfScoreboard{{}, {0, 9}};
    CurrentSession().ClassLeaders.SetLength(1);
    CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT");
    // LeaderIndex is an index into LiveCompetitors, not a place in the standings.
    CurrentSession().ClassLeaders[0].LeaderIndex = 0;
  }
  void TearDown() override {
    // DataFolder outlives the fixture, while the temporary folder goes away with dir_.
    DataFolder = savedDataFolder_;
    ResetModelGlobals();
  }

  QString FileName() const { return DataFolder + QStringLiteral("Fixture Park_DefaultLap.lap"); }

  QTemporaryDir dir_;
  QString savedDataFolder_;
};

}  // namespace

// The team car's lap of 90000 is slower than the leader's 88000 but has a crossing for both lines,
// and that decides the source. The leader's figures still appear under the class name as key.
TEST_F(DefaultLapFile, TeamCarCoveringEveryLineIsTheSourceEvenBehindTheLeader) {
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("12");
  CurrentSession().TeamCarInfo.BestLap = BestLap(90000, 500000, 40000, 50000, 410000, 450000, 5);
  SaveDefaultLap(CurrentSession());

  const IniFile ini(FileName());
  EXPECT_EQ(ini.ReadString("S1", "Name"), "S1");
  EXPECT_EQ(ini.ReadString("S1", "Length"), "0.5");
  EXPECT_EQ(ini.ReadInteger("S1", "SectionTime"), 40000);
  EXPECT_EQ(ini.ReadInteger("S1", "Lap"), 5);
  // The GT key holds the class leader's time for the same section, next to the team car's 40000.
  EXPECT_EQ(ini.ReadInteger("S1", "GT"), 39000);
  EXPECT_EQ(ini.ReadInteger("S2", "SectionTime"), 50000);
  EXPECT_EQ(ini.ReadString("T1", "Name"), "T1");
  // The default of -1 tells a written 0 from a missing key.
  EXPECT_EQ(ini.ReadInteger("T1", "TimeToLine", -1), 0);
  EXPECT_EQ(ini.ReadInteger("T2", "TimeToLine"), 40000);
  // For a line the class value is also counted from the lap start: 951000 - 912000 = 39000.
  EXPECT_EQ(ini.ReadInteger("T2", "GT"), 39000);
}

TEST_F(DefaultLapFile, LeaderIsTheSourceWhenTheTeamCarMissesALine) {
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("12");
  CurrentSession().TeamCarInfo.BestLap = BestLap(90000, 500000, 40000, 50000, 410000, 450000, 5);
  // One crossing for two lines leaves T2 without a time, so the whole lap is passed over, although
  // both section times are present.
  CurrentSession().TeamCarInfo.BestLap.Crossings.SetLength(1);
  {
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seeds a key to be overwritten, an unrelated key in the same section and an unrelated
    // section. The save has to merge into the file, not replace it.
    file.write("[Other]\r\nKept=1\r\n[S1]\r\nSectionTime=1\r\nNote=stays\r\n");
  }
  SaveDefaultLap(CurrentSession());

  const IniFile ini(FileName());
  EXPECT_EQ(ini.ReadInteger("S1", "SectionTime"), 39000);
  EXPECT_EQ(ini.ReadInteger("S1", "Lap"), 9);
  EXPECT_EQ(ini.ReadInteger("T2", "TimeToLine"), 39000);
  EXPECT_EQ(ini.ReadString("S1", "Note"), "stays");
  EXPECT_EQ(ini.ReadInteger("Other", "Kept"), 1);
}

// With no car to take a lap from, the save writes back the reference times that LoadTrackLayout
// read from the file. Three rounds would expose a rounding error that grows with each load and
// save.
TEST_F(DefaultLapFile, ReferenceLapIsWrittenBackWithoutDrift) {
  {
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[S1]\r\nSectionTime=41000\r\n[T2]\r\nTimeToLine=42000\r\n");
  }
  CurrentSession().LiveCompetitors.Clear();
  // The class leader entry still says index 0 while the competitor list is empty, so the save also
  // has to cope with an index that points at no car.
  CurrentSession().RankOrder.Clear();
  for (int round = 0; round < 3; ++round) {
    LoadTrackLayout(CurrentSession());
    SaveDefaultLap(CurrentSession());
  }
  const IniFile ini(FileName());
  EXPECT_EQ(ini.ReadInteger("S1", "SectionTime"), 41000);
  // A reference time belongs to no driven lap, which is written as -1.
  EXPECT_EQ(ini.ReadInteger("S1", "Lap"), -1);
  // S2 had no time in the file: 0.7 miles / 50 mph * 3600 s = 50.4 s, or 50400 ms.
  EXPECT_EQ(ini.ReadInteger("S2", "SectionTime"), 50400);  // the 50 mph time
  EXPECT_EQ(ini.ReadInteger("T2", "TimeToLine"), 42000);
  // T1 had no time in the file either, but a line without one gets no key instead of an estimate.
  EXPECT_FALSE(ini.ValueExists("T1", "TimeToLine"));
}

// The range check has to come before anything reaches the disk, since the file must be byte for
// byte the same after the exception.
TEST_F(DefaultLapFile, TimeToLineBeyond32BitsLeavesTheFileAlone) {
  {
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[S1]\r\nSectionTime=41000\r\n");
  }
  const QByteArray before = testsupport::ReadFile(FileName());
  // 2^40 less the lap start of 912000 is still about 1.1e12, far above the 32-bit limit of
  // 2147483647.
  CurrentSession().LiveCompetitors[0].BestLap.Crossings[1].ElapsedTime = int64_t{1} << 40;
  EXPECT_THROW(SaveDefaultLap(CurrentSession()), ERangeError);
  EXPECT_EQ(testsupport::ReadFile(FileName()), before);
}

// The slash in the track name becomes an underscore, so the name stays a single file name. Kept as
// a separator, it would resolve to the parent of DataFolder, the path tested last.
TEST_F(DefaultLapFile, TrackNameCannotLeaveTheDataFolder) {
  CurrentSession().TrackData.TrackName = QStringLiteral("../escape");
  SaveDefaultLap(CurrentSession());
  EXPECT_TRUE(QFile::exists(DataFolder + QStringLiteral(".._escape_DefaultLap.lap")));
  EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/escape_DefaultLap.lap")));
}

namespace {

// Holds a real database file with empty SessionInfo and SectionInfo tables. The save reaches them
// through the global SessionDb pointers, which must not outlive the table members.
class SessionTrackRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    ASSERT_TRUE(dir_.isValid());
    db_.Open(dir_.path() + QStringLiteral("/session.abs"));
    CreateSessionTable(sessionInfo_, *FindSessionTableSchema(QStringLiteral("SessionInfo")));
    CreateSessionTable(sectionInfo_, *FindSessionTableSchema(QStringLiteral("SectionInfo")));
    SessionDb().SessionInfoTable = &sessionInfo_;
    SessionDb().SectionInfoTable = &sectionInfo_;
    // The alias file takes its path from the map image with the extension changed, here
    // maps/Fixture.ini. The fixture does not create the maps folder.
    CurrentSettings().MapFileName = dir_.path() + QStringLiteral("/maps/Fixture.png");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("ABC");
  }
  void TearDown() override {
    SessionDb().SessionInfoTable = nullptr;
    SessionDb().SectionInfoTable = nullptr;
    ResetModelGlobals();
  }

  int64_t CountRows(const char* sessionCode) {
    // Bound parameters count from 1, result columns from 0. A count query yields one row even when
    // nothing matches, so a missing session gives 0.
    SqliteStatement st(db_, QStringLiteral("SELECT count(*) FROM SectionInfo WHERE SessionCode = ?"));
    st.BindText(1, QString::fromLatin1(sessionCode));
    st.Step();
    return st.Int64(0);
  }

  // Length is the stored integer in inches, not miles. No section type is given, so the load has
  // to work it out from the name.
  void AddSectionRow(const char* code, int32_t id, const char* name, int32_t length, const char* start,
                     const char* end) {
    sectionInfo_.Insert(
        {{"SessionCode", code}, {"ID", id}, {"Name", name}, {"Length", length}, {"Start", start}, {"End", end}});
  }

  QTemporaryDir dir_;
  // Must stay above the tables: they take a reference to it when constructed, and members are
  // destroyed in reverse order.
  SqliteDatabase db_;
  SqliteTable sessionInfo_{db_, QStringLiteral("SessionInfo")};
  SqliteTable sectionInfo_{db_, QStringLiteral("SectionInfo")};
};

}  // namespace

TEST_F(SessionTrackRows, SaveWritesTheSessionRowsAndAliases) {
  AddSectionRow("OTH", 0, "X1", 100, "A", "B");
  AddSectionRow("ABC", 0, "OLD", 100, "A", "B");
  CurrentSession().TrackData.Venue = QStringLiteral("O");
  CurrentSession().TrackData.TrackLength = 2.5;
  CurrentSession().TrackData.SectionCount = 3;
  CurrentSession().TrackData.TrackName = QStringLiteral("Fixture Park");
  CurrentSession().TrackData.Sections = DynArray<TSectionData>{
      Section("S01", "T1", "T2", 0.5, "S"), Section("SP1", "T2", "", 0.1, "T"), Section("PIT", "P1", "P2", 0.2, "P")};
  CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("Turn One");
  // An empty alias must still leave a PIT key in the file.
  CurrentSession().TrackData.Sections[2].Alias.clear();
  SaveSessionTrackInfo(CurrentSession());
  // The second save shows that rows are replaced: appending would give two session rows and six
  // section rows.
  SaveSessionTrackInfo(CurrentSession());

  SqliteStatement row(db_,
                      QStringLiteral("SELECT SessionCode, Venue, TrackLength, Sections, TrackName FROM SessionInfo"));
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.Text(0), "ABC");
  EXPECT_EQ(row.Text(1), "O");
  EXPECT_DOUBLE_EQ(row.Double(2), 2.5);
  EXPECT_EQ(row.Int32(3), 3);
  EXPECT_EQ(row.Text(4), "Fixture Park");
  EXPECT_FALSE(row.Step()) << "one row per session";

  // This session's rows are replaced; another session's rows in the same file stay.
  EXPECT_EQ(CountRows("OTH"), 1);
  // The three current sections remain; the earlier row OLD is gone.
  EXPECT_EQ(CountRows("ABC"), 3);
  SqliteStatement sections(db_, QStringLiteral("SELECT ID, Name, Length, Start, End FROM SectionInfo "
                                               "WHERE SessionCode = 'ABC' ORDER BY IDX"));
  ASSERT_TRUE(sections.Step());
  EXPECT_EQ(sections.Int32(0), 0);
  EXPECT_EQ(sections.Text(1), "S01");
  // 0.5 miles * 63360 inches = 31680; SP1 below gives 0.1 * 63360 = 6336.
  EXPECT_EQ(sections.Int32(2), 31680);
  EXPECT_EQ(sections.Text(3), "T1");
  EXPECT_EQ(sections.Text(4), "T2");
  ASSERT_TRUE(sections.Step());
  EXPECT_EQ(sections.Int32(0), 1);
  EXPECT_EQ(sections.Int32(2), 6336);

  // SP1 has no end line: the rows are to be written again at the next track update.
  EXPECT_FALSE(CurrentSession().TrackData.SectionsComplete);
  const IniFile ini(dir_.path() + QStringLiteral("/maps/Fixture.ini"));
  EXPECT_EQ(ini.ReadString("Alias", "S01"), "Turn One");
  EXPECT_EQ(ini.ReadString("Alias", "SP1", "none"), "SP1");
  EXPECT_TRUE(ini.ValueExists("Alias", "PIT"));

  // Once the missing end line is filled in, the next save marks the sections complete.
  CurrentSession().TrackData.Sections[1].EndLine = QStringLiteral("T3");
  SaveSessionTrackInfo(CurrentSession());
  EXPECT_TRUE(CurrentSession().TrackData.SectionsComplete);
}

// Null table pointers mean no database: the row writing is skipped, but the alias file and the
// SectionsComplete flag are still handled.
TEST_F(SessionTrackRows, SaveWithoutDatabaseStillWritesAliases) {
  SessionDb().SessionInfoTable = nullptr;
  SessionDb().SectionInfoTable = nullptr;
  CurrentSession().TrackData.Sections = DynArray<TSectionData>{Section("S01", "T1", "T2", 0.5, "S")};
  SaveSessionTrackInfo(CurrentSession());
  EXPECT_TRUE(CurrentSession().TrackData.SectionsComplete);
  const IniFile ini(dir_.path() + QStringLiteral("/maps/Fixture.ini"));
  EXPECT_EQ(ini.ReadString("Alias", "S01"), "S01");
}

// Loads one of two sessions by row id, then the other through the same table object. Besides the
// copied columns it covers what the load derives: section types, counts, pit sections and the
// finished layout.
TEST_F(SessionTrackRows, LoadReadsTheSessionAndItsSections) {
  const int64_t a = sessionInfo_.Insert({{"SessionCode", "AAA"},
                                         {"TrackLength", 3520.0},
                                         {"Venue", "I"},
                                         {"TrackName", "Oval"},
                                         {"Sections", 4},
                                         {"PitLaps", 2}});
  const int64_t b = sessionInfo_.Insert({{"SessionCode", "BBB"}, {"TrackLength", 100.0}, {"Venue", "R"}});
  AddSectionRow("BBB", 0, "X1", 100, "A", "B");
  AddSectionRow("AAA", 0, "S01", 31680, "T1", "T2");
  AddSectionRow("AAA", 1, "SP1", 6336, "T2", "T3");
  AddSectionRow("AAA", 2, "SPS", 0, "T3", "T1");
  AddSectionRow("AAA", 3, "PIT", 12672, "P1", "P2");
  TSectionData earlier = Section("POLD", "P8", "P9", 0.1, "P");
  // Already in the list before the load, to show that the load appends pit sections without
  // clearing earlier ones.
  CurrentSession().TrackData.PitSections.Append(earlier);
  CurrentSession().LiveSessionInfo.StartDate = 77;

  // A separate table object, because the load rebinds the one it is given; the fixture's own table
  // stays on SessionInfo.
  SqliteTable table(db_, QStringLiteral("SessionInfo"));
  LoadSessionInfoFromDatabase(CurrentSession(), table, a);

  // The stored 3520 is scaled down by 1000, while the 100 of the second session below is taken as
  // it is.
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 3.52);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.TrackLength, 3.52);
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "Oval");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, "Oval");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Description, "I");
  EXPECT_EQ(CurrentSession().TrackData.Venue, "I");
  EXPECT_EQ(CurrentSession().TrackData.SessionCode, "AAA");
  EXPECT_TRUE(CurrentSession().TrackData.IsOval);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.PitLaps, 2);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, 77);  // null column: unchanged
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 4);

  EXPECT_LT(FindSection(CurrentSession(), QStringLiteral("X1")), 0) << "another session's section";
  const TSectionData& s01 =
      CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("S01")));
  EXPECT_EQ(s01.SectionType, "S");
  EXPECT_DOUBLE_EQ(s01.Length, 0.5);
  EXPECT_EQ(s01.StartLine, "T1");
  EXPECT_EQ(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("SP1"))).SectionType,
            "T");
  EXPECT_EQ(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("SPS"))).SectionType,
            "T");
  EXPECT_EQ(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("PIT"))).SectionType,
            "P");
  EXPECT_EQ(CurrentSession().TrackData.SectorCount, 2);  // S01, and SP1 counted as a sector first
  // Both SP1 and SPS count as speed traps.
  EXPECT_EQ(CurrentSession().TrackData.SpeedTrapCount, 2);
  ASSERT_EQ(CurrentSession().TrackData.PitSections.Length(), 2);
  EXPECT_EQ(CurrentSession().TrackData.PitSections[0].Name, "POLD");
  EXPECT_EQ(CurrentSession().TrackData.PitSections[1].Name, "PIT");
  EXPECT_EQ(CurrentSession().TrackData.PitSections[1].SectionFlag, "U");
  EXPECT_TRUE(CurrentSession().TrackData.SectionsComplete);
  // The layout was completed: lines exist and the pit lane is known.
  EXPECT_GE(GetTimeLineIndex(CurrentSession(), QStringLiteral("T2"), false), 0);
  EXPECT_EQ(CurrentSession().PitSectionIndex, FindSection(CurrentSession(), QStringLiteral("PIT")));
  // The load leaves the table on SectionInfo, so a caller has to rebind it before loading another
  // session.
  EXPECT_EQ(table.TableName(), "SectionInfo");

  table.Rebind(QStringLiteral("SessionInfo"));
  LoadSessionInfoFromDatabase(CurrentSession(), table, b);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 100.0);
  EXPECT_FALSE(CurrentSession().TrackData.IsOval);
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("X1")), 0);
}

// A database file with more section rows than a session holds keeps the first of them.
TEST_F(SessionTrackRows, SectionRowsPastTheBoundAreNotRead) {
  const int64_t a = sessionInfo_.Insert({{"SessionCode", "AAA"}, {"TrackLength", 3520.0}, {"TrackName", "Many"}});
  const int32_t rows = kMaxSectionsWithCustom + 50;
  // The QByteArray behind constData() is a temporary that lives until the end of the full
  // expression, long enough for the insert.
  for (int32_t i = 0; i < rows; ++i)
    AddSectionRow("AAA", i, QStringLiteral("S%1").arg(i).toLatin1().constData(), 100, "T1", "T2");
  SqliteTable table(db_, QStringLiteral("SessionInfo"));
  LoadSessionInfoFromDatabase(CurrentSession(), table, a);
  EXPECT_LE(CurrentSession().TrackData.Sections.Length(), kMaxSectionEntries);
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("S0")), 0);
  // The last row lies past the limit, so its section must be absent, while S0 from the first row
  // is kept.
  EXPECT_LT(FindSection(CurrentSession(), QStringLiteral("S%1").arg(rows - 1)), 0);
}

// Given a table bound to something other than SessionInfo, and no row id, the load turns to
// SessionInfo and takes its first row.
TEST_F(SessionTrackRows, LoadFromAnotherTableReadsTheFirstSession) {
  sessionInfo_.Insert({{"SessionCode", "AAA"}, {"TrackName", "First"}});
  sessionInfo_.Insert({{"SessionCode", "BBB"}, {"TrackName", "Second"}});
  SqliteTable table(db_, QStringLiteral("SectionLog"));
  CurrentSession().TrackData.Sections = DynArray<TSectionData>{Section("KEEP", "T1", "T2", 0.5, "L")};
  LoadSessionInfoFromDatabase(CurrentSession(), table);
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "First");
  // No SectionInfo rows: the layout stays as it was.
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("KEEP")), 0);
  // KEEP has both a start and an end line, so the untouched layout counts as complete.
  EXPECT_TRUE(CurrentSession().TrackData.SectionsComplete);
}
