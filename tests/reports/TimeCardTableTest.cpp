/*
 * Fills time cards from the fixture session and checks the rows of the work table behind them.
 * SetUp prepares the session, a test adds cars with AddCar, and Ensure readies the table before
 * Refresh writes the laps of the listed cars. Refresh takes the laps from the model when its last
 * argument is null and from a session database otherwise. Column and Written then return one field
 * as text, with "-" for null.
 */
#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/core/TimeCardTable.h"
#include "store/SessionSchema.h"
#include "TimeCardFixture.h"

namespace {

using namespace timecardfixture;

class TimeCardTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpSession();
    // The process id is part of the table name, so a fixed one makes the name known; TearDown sets
    // it back to 0.
    SetWorkTableProcessId(4242);
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }

  static QStringList Column(TimeCardTable& card, const QString& field) {
    QStringList values;
    // Select gives the rows by elapsed time, as the first refresh test below shows, and holds the
    // one field as column 0.
    SqliteStatement st = card.Work().Table().Select({field});
    while (st.Step()) values << (st.IsNull(0) ? QStringLiteral("-") : st.Text(0));
    return values;
  }
  // In the order written.
  static QStringList Written(TimeCardTable& card, const QString& field) {
    QStringList values;
    SqliteStatement st = card.Work().Query(QStringLiteral("ORDER BY rowid"));
    const int column = st.ColumnIndex(field);
    while (st.Step()) values << (st.IsNull(column) ? QStringLiteral("-") : st.Text(column));
    return values;
  }
};

TEST(TimeCardCars, ListsSplitOnCommasAndBlanksSkippingEmptyFields) {
  // A comma followed by a blank makes an empty field, which is skipped, and a repeated number is
  // kept once.
  const struct {
    const char* text;
    QStringList want;
  } cases[] = {
      {"12 7", {"12", "7"}},  {"12, 7", {"12", "7"}}, {" 12", {"12"}},
      {"12,,7", {"12", "7"}}, {"12,12", {"12"}},      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTimeCardCars(QString::fromLatin1(c.text)), c.want) << c.text;
}

TEST_F(TimeCardTableTest, TableHasOnePairPerSectionNameAndTheProcessName) {
  TimeCardTable card{CurrentSession()};
  EXPECT_TRUE(card.Ensure(1));
  EXPECT_EQ(card.Work().Name(), "TimeCard_4242_1");
  const QStringList columns = card.Work().Table().ColumnNames();
  // The track holds S1 twice, at entries 1 and 3, but the table has one S1 column; LAP, the whole
  // lap, gets none.
  EXPECT_EQ(columns.count("S1"), 1);
  EXPECT_TRUE(columns.contains("S2_F"));
  EXPECT_FALSE(columns.contains("LAP"));
  EXPECT_EQ(columns.indexOf("S1"), columns.indexOf("Flag") + 1);
  EXPECT_EQ(columns.last(), "TOD");
}

TEST_F(TimeCardTableTest, MemoryLapsWithPitCountsSectionsAndElapsedFromTimeOfDay) {
  // Lap 2 is the pit lap; lap 3 has no elapsed time but a time of day.
  AddCar("12", "GT",
         {{90000, 90000, "", "G", {0, 3599999 * kScale, 3599998 * kScale}},
          {120000, 210000, "P"},
          {95000, 0, ""},
          {91000, 396000, ""}});
  CurrentSession().LiveSessionInfo.StartTime = 43200000 * kScale;
  // Lap 3's elapsed time is worked out from its time of day: 45000000 - 43200000 ms is 1800 s,
  // which sorts it behind lap 4 at 396 s.
  CurrentSession().LiveCompetitors[0].LapTimes[3].TOD = 45000000LL * kScale;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  card.Refresh(QStringLiteral("12"), {}, nullptr);
  EXPECT_EQ(Column(card, "Lap"), (QStringList{"1", "2", "4", "3"}));  // ElapsedTime order: 90, 210, 396, 1800
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].LapTimes[3].ElapsedTime, 0) << "the card never writes the model";
  EXPECT_EQ(Column(card, "ElapsedTime"), (QStringList{"90.0", "210.0", "396.0", "1800.0"}));
  // By lap the counts are 1, 2, 1, 2: the pit lap still counts to the run it ends and lap 3 starts
  // again at 1. The row order 1, 2, 4, 3 turns that into 1, 2, 2, 1.
  EXPECT_EQ(Column(card, "LSP"), (QStringList{"1", "2", "2", "1"}));
  // The missing-time marker stays empty; one ms below it is a time.
  EXPECT_EQ(Column(card, "S1").front(), "-");
  EXPECT_EQ(Column(card, "S2").front(), "3599.998");
  EXPECT_EQ(Column(card, "S2_F").front(), "Y");

  // A new lap adds one row; the others stay as they were.
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.LapTimes.SetLength(6);
  car.LapTimes[5].Lap = 5;
  car.LapTimes[5].LapTime = 92000LL * kScale;
  // 1892 s sorts behind lap 3's 1800 s, so the new row is the last; laps 3, 4 and 5 make it the
  // third since the pit.
  car.LapTimes[5].ElapsedTime = 1892000LL * kScale;
  card.Refresh(QStringLiteral("12"), {}, nullptr);
  EXPECT_EQ(card.Work().RecordCount(), 5);
  EXPECT_EQ(Column(card, "LSP").last(), "3");
}

// The lap in progress has an entry before it is counted (a passing's time of day, no time yet): it
// has no row until the car completed it, and then one, with its time.
TEST_F(TimeCardTableTest, TheLapInProgressHasNoRowUntilItIsCompleted) {
  AddCar("12", "GT", {{90000, 90000, ""}, {91000, 181000, ""}, {0, 0, ""}});
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  // Laps tells how many entries are complete. Without it the time of day at 272.5 s could yield an
  // elapsed time, as for the lap above that lacked one, and entry 3 could get a row without a lap
  // time.
  car.Laps = 2;
  CurrentSession().LiveSessionInfo.StartTime = 43200000 * kScale;
  car.LapTimes[3].TOD = (43200000LL + 272500) * kScale;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  card.Refresh(QStringLiteral("12"), {}, nullptr);
  EXPECT_EQ(Column(card, "Lap"), (QStringList{"1", "2"}));
  car.LapTimes[3].LapTime = 92000LL * kScale;
  car.LapTimes[3].ElapsedTime = 273000LL * kScale;
  car.Laps = 3;
  card.Refresh(QStringLiteral("12"), {}, nullptr);
  EXPECT_EQ(Column(card, "Lap"), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Column(card, "LapTime"), (QStringList{"90.0", "91.0", "92.0"}));
}

TEST_F(TimeCardTableTest, RedFlagLapsAndSectionsOverAnHourAndLongNamesAreKeptWhole) {
  // Lap 2 stood under the red flag for over an hour; its S2 holds the stop. The second car's S1
  // carries the one-hour "no time" the section ranking stamps on a missing time.
  AddCar("12", "GT",
         {{90000, 90000, "", "G", {0, 30000 * kScale, 60000 * kScale}},
          {4093618, 4183618, "", "R", {0, 31000 * kScale, 4062618LL * kScale}}});
  AddCar("7", "P2", {{88000, 88000, "", "G", {0, 3600000LL * kScale, 58000 * kScale}}});
  const QString name = QString::fromUtf8("Jean-Fran\u00e7ois Castellane-Villeneuve");
  CurrentSession().LiveCompetitors[0].LapTimes[2].Driver = name;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  card.Refresh(QStringLiteral("12 7"), {}, nullptr);
  // Read as written, car 12's laps come before car 7's, though 88 s is the earliest elapsed time.
  EXPECT_EQ(Written(card, "LapTime"), (QStringList{"90.0", "4093.618", "88.0"}));
  // A section of 4062.618 s is kept while exactly 3600 s counts as none, so missing times are told
  // by their value and not by a limit of an hour.
  EXPECT_EQ(Written(card, "S2"), (QStringList{"60.0", "4062.618", "58.0"}));
  EXPECT_EQ(Written(card, "S1"), (QStringList{"30.0", "31.0", "-"}));
  EXPECT_EQ(Written(card, "Driver"), (QStringList{"Driver 12", name, "Driver 7"}));
}

TEST_F(TimeCardTableTest, SameNumberInTwoClassesListsBothAndSkipsATakenElapsedTime) {
  AddCar("12", "GT", {{90000, 90000}, {91000, 181000}});
  AddCar("12", "P2", {{95000, 181000}, {94000, 275000}});
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  // Elapsed time 181000 is already taken by the GT car's second lap, so the P2 car's first lap
  // gets no row; three of four laps remain, at 90, 181 and 275 s.
  card.Refresh(QStringLiteral("12"), {}, nullptr);
  EXPECT_EQ(Column(card, "Class"), (QStringList{"GT", "GT", "P2"}));
  EXPECT_EQ(Column(card, "Car"), (QStringList{"12", "12", "12"}));
}

// One lap's row, column by column, where each value differs from its neighbours: car 31's second
// lap, 111 s on the 3.7-mile lap (120 mph), 5th overall and 2nd in GTD, 12.250 s behind the
// leader and 1.750 s behind the car ahead, 3.5 s behind on track, at TimeScale 10.
TEST_F(TimeCardTableTest, ALapRowHoldsEachColumnsOwnValue) {
  // The second lap's LSP is 2 since status T on lap 1, unlike P, does not end a run.
  AddCar("31", "GTD", {{100000, 101500, "T", "G"}, {111000, 212500, "T", "Y"}});
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.Engine = QStringLiteral("V8");
  TLapTimes& lap = car.LapTimes[2];
  lap.Rank = 5;
  lap.ClassRank = 2;
  lap.BehindLeader = QStringLiteral("12.250");
  lap.BehindPrev = QStringLiteral("1.750");
  lap.GapOnTrack = 3500 * kScale;
  // The LeaderLap column takes ClassLeaderLap, 3, and not the field LeaderLap, 4.
  lap.ClassLeaderLap = 3;
  lap.LeaderLap = 4;
  lap.TOD = 36212500LL * kScale;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  card.Refresh(QStringLiteral("31"), {}, nullptr);
  const struct {
    const char* column;
    const char* want;
  } cases[] = {{"Car", "31"},         {"ElapsedTime", "212.5"}, {"P", "5"},        {"Class", "GTD"},
               {"PIC", "2"},          {"Driver", "Driver 31"},  {"Lap", "2"},      {"LapTime", "111.0"},
               {"Diff", "12.250"},    {"Gap", "1.750"},         {"Status", "T"},   {"Speed", "120.0"},
               {"LSP", "2"},          {"Team", "Team 31"},      {"Engine", "V8"},  {"Flag", "Y"},
               {"GapOnTrack", "3.5"}, {"LeaderLap", "3"},       {"TOD", "36212.5"}};
  for (const auto& c : cases) {
    const QStringList values = Written(card, QString::fromLatin1(c.column));
    ASSERT_EQ(values.size(), 2) << c.column;
    EXPECT_EQ(values[1], QString::fromLatin1(c.want)) << c.column;
  }
}

TEST_F(TimeCardTableTest, SpeedsAreKilometresForAMetricSession) {
  AddCar("7", "GT", {{100000, 100000, "", "G", {0, 20000 * kScale, 30000 * kScale}}});
  CurrentSession().LiveSessionInfo.Metric = true;
  TimeCardOptions options;
  // This option makes the section columns hold speeds instead of times; S1 uses 1.5, the length of
  // the first section of that name.
  options.ShowAsSpeed = true;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  card.Refresh(QStringLiteral("7"), options, nullptr);
  SqliteStatement st = card.Work().Table().Select({"Speed", "S1", "S2"});
  ASSERT_TRUE(st.Step());
  EXPECT_NEAR(st.Double(0), 3.7 / 100000 * 3600000 * 1.609344, 1e-9);
  EXPECT_NEAR(st.Double(1), 1.5 / 20000 * 3600000 * 1.609344, 1e-9);
  EXPECT_NEAR(st.Double(2), 2.2 / 30000 * 3600000 * 1.609344, 1e-9);
}

TEST_F(TimeCardTableTest, SummaryRowsOnlyForOneCarAndP1RowsOnlyWithALeader) {
  const int32_t mine = AddCar("12", "GT", {{90000, 90000}});
  CurrentSession().LiveCompetitors[mine].BestSections.LapTime = 88000LL * kScale;
  CurrentSession().LiveCompetitors[mine].BestLap.LapTime = 90000LL * kScale;
  CurrentSession().SessionBestLap.LapTime = 86000LL * kScale;
  TimeCardOptions options;
  options.IncludeSessionSummary = true;
  {
    TimeCardTable card{CurrentSession()};
    card.Ensure(1);
    // With one car and nobody ranked there is no leader, so the card has no P1 rows.
    card.Refresh(QStringLiteral("12"), options, nullptr);
    EXPECT_EQ(Written(card, "Car"), (QStringList{"12", "BTL", "VsTL"}));
    SqliteStatement st = card.Work().Query(QStringLiteral("WHERE Car = 'VsTL'"));
    ASSERT_TRUE(st.Step());
    EXPECT_DOUBLE_EQ(st.Double(st.ColumnIndex("LapTime")), 2.0);  // slower: positive
  }
  const int32_t leader = AddCar("7", "GT", {{85000, 85000}});
  CurrentSession().LiveCompetitors[leader].BestLap.LapTime = 85000LL * kScale;
  CurrentSession().LiveCompetitors[leader].BestSections.LapTime = 84000LL * kScale;
  // Places count from 1 and entry 0 stays unused. Car 7 in first place gives car 12's card the
  // four P1 rows.
  CurrentSession().RankOrder.SetLength(3);
  CurrentSession().RankOrder[1].CompetitorIndex = leader;
  CurrentSession().RankOrder[2].CompetitorIndex = mine;
  TimeCardTable card{CurrentSession()};
  card.Ensure(2);
  card.Refresh(QStringLiteral("12"), options, nullptr);
  EXPECT_EQ(Written(card, "Car"), (QStringList{"12", "BTL", "VsTL", "P1TL", "VsP1TL", "P1BL", "VsP1BL"}));
  EXPECT_EQ(Written(card, "Driver")[3], "#7 - Team 7");
  // Nothing ranked the laps and the summary rows have no place or lap: empty, never "0".
  EXPECT_EQ(Written(card, "P"), (QStringList{"-", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(Written(card, "PIC"), (QStringList{"-", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(Written(card, "Lap"), (QStringList{"1", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(Written(card, "LeaderLap").front(), "-");
  TimeCardTable two{CurrentSession()};
  two.Ensure(3);
  // Two cars are listed, so the summary rows stay away although the option is on, leaving one lap
  // for each.
  two.Refresh(QStringLiteral("12,7"), options, nullptr);
  EXPECT_EQ(two.Work().RecordCount(), 2);
}

TEST_F(TimeCardTableTest, DatabaseModeReadsThisSessionsLapsWithoutAddingCars) {
  SqliteDatabase db(QStringLiteral(":memory:"));
  for (const char* name : {"SessionLog", "SectionLog"}) {
    SqliteTable table(db, QString::fromLatin1(name));
    CreateSessionTable(table, *FindSessionTableSchema(QString::fromLatin1(name)));
  }
  AddCar("12", "GT", {{90000, 90000}, {91000, 181000}});
  CurrentSession().LiveCompetitors[0].LapTimes[1].ClassRank =
      1;  // the class places the model keeps, beside ranks 3 and 4
  CurrentSession().LiveCompetitors[0].LapTimes[2].ClassRank = 2;
  // One day in model units. The logged time of day carries a whole day in front of 10:00, which
  // the card takes off.
  const int64_t day = 86400000LL * kScale;
  // Logged times are in model units: 12345 is 1234.5 ms, shown as 1.235. Lap 2 is two laps behind
  // the leader and has no time, so Diff says 2L. The Q1 lap belongs to another session and gets no
  // row.
  db.Exec(QStringLiteral("INSERT INTO SessionLog (SessionCode, Number, Laps, LapTime, ElapsedTime, TOD, Status, "
                         "LapStatus, TrackStatus, "
                         "LapsBLeader, LapsBPrec, TimeBLeader, TimeBPrec, Rank, LastPitLap, Driver) VALUES "
                         "('R1', '12', 1, 900000, 900000, %1, 'Invalidated', 'T', 'G', 0, 0, 12345, 2000, 3, 0, 'A'),"
                         "('R1', '12', 2, 910000, 1810000, 0, '', 'P', 'Y', 2, 0, NULL, 4560, 4, 2, 'A'),"
                         "('Q1', '12', 1, 990000, 990000, 0, '', '', 'G', 0, 0, NULL, NULL, 1, 0, 'A')")
              .arg(day + 36000000LL * kScale));
  // These rows name no lap, so a crossing is placed by its elapsed time: S1 at 40 s in lap 1 (0 to
  // 90 s), S1 at 130 s in lap 2 (90 to 181 s).
  db.Exec(QStringLiteral(
      "INSERT INTO SectionLog (SessionCode, Number, Section, ElapsedTime, SectionTime, TrackStatus) VALUES "
      "('R1', '12', 'S1', 400000, 400000, 'G'), ('R1', '12', 'S2', 900000, 500000, 'Y'),"
      "('R1', '12', 'S1', 1300000, 400000, 'G')"));
  TimeCardOptions options;
  options.IncludeInvalidatedLaps = true;
  TimeCardTable card{CurrentSession()};
  card.Ensure(1);
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  card.Refresh(QStringLiteral("12 99"), options, &db);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);  // 99 is not made up
  EXPECT_EQ(Column(card, "Status"), (QStringList{"I", "P"}));
  EXPECT_EQ(Column(card, "TOD").front(), "36000.0");  // the day is gone, seconds of that day
  EXPECT_EQ(Column(card, "Diff"), (QStringList{"1.235", "2L"}));
  EXPECT_EQ(Column(card, "Gap"), (QStringList{"0.200", "0.456"}));
  // LSP is the lap minus LastPitLap, 1 - 0 and 2 - 2, so a pit lap shows 0 here, whereas from the
  // model it ends its run's count.
  EXPECT_EQ(Column(card, "LSP"), (QStringList{"1", "0"}));
  EXPECT_EQ(Column(card, "P"), (QStringList{"3", "4"}));
  EXPECT_EQ(Column(card, "PIC"), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(card, "S1"), (QStringList{"40.0", "40.0"}));
  // Both ends of a lap's span count: the S2 crossing at 90 s belongs to both laps.
  EXPECT_EQ(Column(card, "S2"), (QStringList{"50.0", "50.0"}));
}

}  // namespace
