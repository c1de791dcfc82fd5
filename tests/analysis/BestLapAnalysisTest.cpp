/*
 * Builds small sessions of a few cars, lets the best-lap analysis fill a CellTable from them and
 * checks the cells as text. The field helper and the analysis share CurrentSession(), so a lap
 * changed through the field reaches the analysis without being handed over. The usual order is
 * laps first, then Bests for each car changed, then Order, then Refresh; the table holds nothing
 * new until Refresh has run. Cells are addressed column first, and row 0 holds the titles. Other
 * tests drive invalidating and resetting laps through scripted prompts and check the session's lap
 * data instead of the table.
 */
#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "analysis/core/BestLapAnalysis.h"
#include "model/ModelSettings.h"

using namespace analysistest;

namespace {

class BestLapAnalysisTest : public ::testing::Test {
 protected:
  // Section times are given in milliseconds, while the model counts in units of 1/10 ms at this
  // scale of 10: a gap of 400 ms is 4000 in the model and "0.400" in a cell.
  AnalysisField field{QStringLiteral("P"), 10};
  CellTable grid;
  BestLapAnalysis analysis{CurrentSession()};

  void SetUp() override {
    analysis.options.excludeOtherClasses = false;
    a = field.Car("7", "GT", 2);
    b = field.Car("12", "GT", 1);
    // Car 7's laps add up to 121.500 and 121.700 s, car 12's to 120.500 and 120.750 s, so lap 1 is
    // the best of both cars.
    field.SectionLap(a, 1, {30000, 41000, 50500});
    field.SectionLap(a, 2, {30200, 40500, 51000});
    field.SectionLap(b, 1, {29900, 40600, 50000});
    field.SectionLap(b, 2, {29950, 40700, 50100});
    for (int car : {a, b}) field.Bests(car);
    // Section ranks as the model keeps them.
    field.Lap(b, 1).SectionTimes[0].Rank = 1;
    field.Lap(a, 1).SectionTimes[0].Rank = 2;
    field.Bests(b);
    // Car 12 goes first, which makes its best lap the reference that the deltas are measured
    // against.
    field.Order({"12", "7"});
  }
  // Numbers are padded to three characters in the table ("  7"), hence the trim. The search starts
  // below the title row, and -1 means the car has no row, which the tow filter test relies on.
  int Row(const QString& number) const {
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cell(2, r).trimmed() == number) return r;
    return -1;
  }
  int a = 0, b = 0;
};

TEST_F(BestLapAnalysisTest, CarRowsMeasureAgainstTheLeadersLap) {
  analysis.Refresh(true, grid, TextWidth);
  // "Delta" occurs more than once among the titles, so those columns are read by index. Each
  // section takes three columns, time, delta and rank: S1 is 7 to 9, S2 is 10 to 12.
  EXPECT_EQ(grid.Row(0).mid(1, 9),
            (QStringList{"P", "No", "Class", "Driver", "BestTime", "Delta", "S1", "Delta", "R1"}));
  EXPECT_EQ(grid.Cell(2, 1), " 12");
  EXPECT_EQ(grid.Cell(2, 2), "  7");
  EXPECT_EQ(grid.Cell(5, Row("7")), "121.500");
  EXPECT_EQ(grid.Cell(6, Row("7")), "1.000");
  EXPECT_EQ(grid.Cell(6, Row("12")), "");  // a delta of 0 is not shown
  // S1 of car 7 (30.0) against the reference lap's 29.9; the rank from the model's section rank.
  EXPECT_EQ(grid.Cell(8, Row("7")), "0.100");
  EXPECT_EQ(grid.Cell(9, Row("7")), "2");
  // Column 8 is the S1 delta: car 12's 29.9 is the fastest S1 of all four laps.
  EXPECT_TRUE(analysis.SessionBestCell(grid, 8, Row("12")));
  EXPECT_EQ(grid.Cell(grid.ColumnByTitle("FL"), Row("7")), "1");
  EXPECT_EQ(analysis.Caption(false), "F4 - Best Lap Analysis");
}

TEST_F(BestLapAnalysisTest, MissingSectionTimeIsTheMarkerAndAnEmptyGroup) {
  field.Lap(a, 1).SectionTimes[1].SectionTime = 0;
  field.Bests(a);
  analysis.Refresh(true, grid, TextWidth);
  // Rows() does not follow the table's order: index 0 is car 7, though car 12 stands in the first
  // table row. sections[1] is S2, counted from 0.
  EXPECT_EQ(*analysis.Rows()[0].sections[1].time, BestLapAnalysis::kNoSectionTime);
  EXPECT_EQ(grid.Cell(10, Row("7")), "");
  EXPECT_EQ(grid.Cell(11, Row("7")), "");
  EXPECT_EQ(grid.Cell(12, Row("7")), "");
}

TEST_F(BestLapAnalysisTest, DeltaVsBestSectionTimeMeasuresFromTheFastestRow) {
  analysis.options.deltaVsBest = true;
  // The reference lap gets a slower S2 than car 7's best lap.
  analysis.Refresh(true, grid, TextWidth);
  // Only the sections of the best laps compete: car 7's 40.5 on its slower lap 2 is left out, or
  // the delta would be 0.500.
  EXPECT_EQ(grid.Cell(11, Row("7")), "0.400");  // 41.0 against the fastest row's 40.6
  EXPECT_EQ(*analysis.Rows()[0].sections[1].delta, (41000 - 40600) * 10);
  EXPECT_EQ(*analysis.Rows()[1].sections[1].delta, 0);
}

TEST_F(BestLapAnalysisTest, TimeOfDayPastADayIsNotShownAndTheLastLapCanBeBest) {
  // Car 7's third lap, its last, is its best.
  field.SectionLap(a, 3, {29000, 40000, 50000});
  field.Bests(a);
  // 24 hours in model units: 86,400,000 ms times 10. The limit itself already counts as past the
  // day.
  field.Lap(a, 3).TOD = 864000000;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(grid.ColumnByTitle("FL"), Row("7")), "3");
  EXPECT_EQ(grid.Cell(grid.ColumnByTitle("TOD"), Row("7")), "");
  EXPECT_NE(grid.Cell(grid.ColumnByTitle("TOD"), Row("12")), "");
}

TEST_F(BestLapAnalysisTest, TowFilterHidesACarWithOnlyTowLaps) {
  CurrentSettings().MainOptions.TowFilter = true;
  // Without a non-tow lap the car loses its row under the filter, although its ordinary best lap
  // is still there.
  field[a].NTFBestLap = TLapTimes{};
  field[a].NTFLap = 0;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(Row("7"), -1);
  EXPECT_NE(Row("12"), -1);
  EXPECT_TRUE(analysis.Caption(false).startsWith("F4 - Best Non-Tow Lap Analysis"));
  // The setting is global, not a member of the fixture, so it is switched back here. The refresh
  // after it passes false, unlike the others in these tests, and must still bring car 7 back.
  CurrentSettings().MainOptions.TowFilter = false;
  analysis.Refresh(false, grid, TextWidth);
  EXPECT_NE(Row("7"), -1);
}

TEST_F(BestLapAnalysisTest, RankIsTheModelsInCarModeAndByBestTimeInDriverMode) {
  field[a].Rank = 5;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(1, Row("7")), "5");
  analysis.options.byDrivers = true;
  // Driver mode gives a row to each driver, so car 12 fills two: Bob with 120.500 and Cy with
  // 120.750. Ann's two laps share one row at 121.500, and the 5 set above no longer shows.
  field.Lap(a, 1).Driver = QStringLiteral("Ann");
  field.Lap(a, 2).Driver = QStringLiteral("Ann");
  field.Lap(b, 1).Driver = QStringLiteral("Bob");
  field.Lap(b, 2).Driver = QStringLiteral("Cy");
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(4, 1), "Bob");
  EXPECT_EQ(grid.Cell(1, 1), "1");
  EXPECT_EQ(grid.Cell(4, 2), "Cy");
  EXPECT_EQ(grid.Cell(1, 2), "2");
  EXPECT_EQ(grid.Cell(4, 3), "Ann");
  EXPECT_EQ(grid.Cell(1, 3), "3");
}

TEST_F(BestLapAnalysisTest, InvalidatingTheOnlyLapLeavesNoFastLap) {
  // A second field fills the same current session, which is how the fixture's analysis finds car
  // 9.
  AnalysisField single{QStringLiteral("P"), 10};
  const int car = single.Car("9", "GT", 1);
  single.SectionLap(car, 1, {30000, 40000, 50000});
  single.Bests(car);
  std::vector<QString> asked;
  BestLapAnalysis::Prompts prompts;
  // Both prompts write to one list, so its first entry is the question and its last the closing
  // message.
  prompts.confirm = [&](const QString& q) {
    asked.push_back(q);
    return true;
  };
  prompts.message = [&](const QString& m) { asked.push_back(m); };
  ASSERT_TRUE(analysis.InvalidateFastLap(QStringLiteral("9"), prompts));
  EXPECT_EQ(asked.front(), "Invalidate Lap #1 for Car #9?");
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].FastLap, 0);
  // With no lap left the best time becomes one hour in model units, not 0, while the lap number
  // does become 0.
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].FastTime, 3600000LL * 10);
  EXPECT_EQ(asked.back(), "Refresh displays for updated Fast Lap for Car #9. Changed from 1 to 0.");
}

TEST_F(BestLapAnalysisTest, UnknownCarAsksForTheNumberAndADeclineChangesNothing) {
  BestLapAnalysis::Prompts prompts;
  QString offered;
  // The number is passed in and out: it arrives as the unknown "99" and the answer replaces it.
  // Car 7 is then found, and declining the confirmation makes the call return false.
  prompts.askNumber = [&](QString& number) {
    offered = number;
    number = QStringLiteral("7");
    return true;
  };
  prompts.confirm = [](const QString&) { return false; };
  EXPECT_FALSE(analysis.InvalidateFastLap(QStringLiteral("99"), prompts));
  EXPECT_EQ(offered, "99");
  EXPECT_EQ(field[a].LapTimes[1].LapStatus, "");
}

TEST_F(BestLapAnalysisTest, ResetRestoresStatusesAndKeepsTowLaps) {
  field.Lap(a, 1).LapStatus = QStringLiteral("P");
  field.Lap(a, 2).LapStatus = QStringLiteral("TOWLAP");
  BestLapAnalysis::Prompts prompts;
  // No message prompt is set, so both calls have to work without one.
  prompts.confirm = [](const QString&) { return true; };
  ASSERT_TRUE(analysis.InvalidateFastLap(QStringLiteral("7"), prompts));
  EXPECT_EQ(field[a].LapTimes[1].LapStatus, "INVALIDATED");
  // A tow lap still counts for FastLap, so lap 2 takes over. The reset must bring back the earlier
  // "P", not an empty status, and make lap 1 the best again.
  EXPECT_EQ(field[a].FastLap, 2);
  ASSERT_TRUE(analysis.ResetInvalidatedLaps(QStringLiteral("7"), prompts));
  EXPECT_EQ(field[a].LapTimes[1].LapStatus, "P");
  EXPECT_EQ(field[a].LapTimes[2].LapStatus, "TOWLAP");
  EXPECT_EQ(field[a].FastLap, 1);
}

TEST(BestLapAnalysisClassesTest, PositionsAndDeltasFollowTheOverallOrderOrTheTeamClass) {
  AnalysisField field;
  field.TwoClasses();
  CellTable grid;
  BestLapAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.Refresh(true, grid, TextWidth);
  // Rows follow the race order, not the best times: car 7 with 123.000 stands above car 31 with
  // 121.500.
  EXPECT_EQ(ColumnTexts(grid, 2), " 12   7  31  44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2 3 4");
  EXPECT_EQ(ColumnTexts(grid, 5), "120.000 123.000 121.500 125.000");
  // The leader's delta is empty, so the joined text starts with the separating space.
  EXPECT_EQ(ColumnTexts(grid, 6), " 3.000 1.500 5.000");  // against the leader's 120.000
  // GTD alone: its cars by class position, measured against its leader's 123.000.
  field.TeamCar(QStringLiteral("44"));
  // The team car, 44, decides which class remains.
  analysis.options.excludeOtherClasses = true;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 2), "  7  44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2");
  EXPECT_EQ(ColumnTexts(grid, 6), " 2.000");
}

// "Show as speed" at TimeScale 10 on a 3-mile lap: the best laps of 120.000, 123.000, 121.500 and
// 125.000 s and the 1-mile S1 of 30.000, 31.000, 30.500 and 31.500 s in mph, then in km/h.
TEST(BestLapAnalysisClassesTest, ShowAsSpeedInMilesThenKilometresPerHour) {
  AnalysisField field;
  field.TwoClasses();
  CurrentSession().LiveSessionInfo.TrackLength = 3.0;
  field.ShareSession();
  CellTable grid;
  BestLapAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.options.showSpeed = true;
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(ColumnTexts(grid, 2), " 12   7  31  44");
  // 3 miles in 120 s is 3 * 3600 / 120 = 90 mph; S1 is 1 mile in 30 s, 120 mph.
  EXPECT_EQ(ColumnTexts(grid, 5), "90.000 87.805 88.889 86.400");
  EXPECT_EQ(ColumnTexts(grid, 7), "120.000 116.129 118.033 114.286");
  // Metric changes only the unit shown: the track length stays 3.0 miles, and 90 mph becomes 90 *
  // 1.609344 = 144.841 km/h.
  CurrentSession().LiveSessionInfo.Metric = true;
  field.ShareSession();
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 5), "144.841 141.308 143.053 139.047");
  EXPECT_EQ(ColumnTexts(grid, 7), "193.121 186.892 189.955 183.925");
}

}  // namespace

// Every column of car 7's row reads its own field: three more cars make its section ranks 2, 3 and
// 4 and its place 5, apart from its best lap's number 1; its best lap's session time and time of day
// differ, at a time scale of ten. (The trap columns are read by the trap speed tests.)
TEST_F(BestLapAnalysisTest, EveryColumnReadsItsOwnField) {
  const int c = field.Car("30", "GT", 1);
  const int d = field.Car("40", "GT", 1);
  const int e = field.Car("50", "GT", 1);
  // Car 30's S2 of 40.0 is the fastest, yet car 7's S2 delta stays 0.400, because it is measured
  // from leader 12's 40.6.
  field.SectionLap(c, 1, {31000, 40000, 50100});
  field.SectionLap(d, 1, {31500, 42000, 50200});
  field.SectionLap(e, 1, {32000, 43000, 52000});
  field[a].Engine = QStringLiteral("V8T");
  field[a].Rank = 5;
  field.Lap(a, 1).Driver = QStringLiteral("Ann Kyle");
  field.Lap(a, 1).MinGapOnStraights = 4500;
  // 12345000 units are 1234.5 s, shown as 20:34.500; the gap of 4500 above is 0.450 s.
  field.Lap(a, 1).ElapsedTime = 12345000;
  // Car 12 is left out because its laps have not changed since SetUp.
  for (int car : {a, c, d, e}) field.Bests(car);
  field.Order({"12", "30", "40", "50", "7"});
  analysis.Refresh(true, grid, TextWidth);
  const int row = Row("7");
  ASSERT_GT(row, 0);
  const ColumnCell cells[] = {{1, "P", "5"},
                              {2, "No", "  7"},
                              {3, "Class", "GT"},
                              {4, "Driver", "Ann Kyle"},
                              {5, "BestTime", "121.500"},
                              {6, "Delta", "1.000"},
                              {7, "S1", "30.000"},
                              {8, "Delta", "0.100"},
                              {9, "R1", "2"},
                              {10, "S2", "41.000"},
                              {11, "Delta", "0.400"},
                              {12, "R2", "3"},
                              {13, "S3", "50.500"},
                              {14, "Delta", "0.500"},
                              {15, "R3", "4"},
                              {19, "Engine", "V8T"},
                              {20, "FL", "1"},
                              {21, "Tow", "0.450"},
                              {22, "ElapsedTime", "20:34.500"},
                              {23, "TOD", "10:01:40.000"}};
  ExpectColumns(grid, row, cells);
}

// A best lap on which no car was measured near counts as one a lap long: its Tow cell is empty, not
// the lap's own time.
TEST_F(BestLapAnalysisTest, TowIsEmptyWhereNoCarWasMeasuredNear) {
  const int c = field.Car("30", "GT", 1);
  field.SectionLap(c, 1, {31000, 40000, 50100});
  // The lap's own time, 121.1 s or 1211000 units, stands for "no car near".
  field.Lap(c, 1).MinGapOnStraights = static_cast<int32_t>(field.Lap(c, 1).LapTime);
  field.Lap(a, 1).MinGapOnStraights = 4500;
  for (int car : {a, c}) field.Bests(car);
  field.Order({"12", "30", "7"});
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(grid.Cell(21, 0), QStringLiteral("Tow"));
  ASSERT_GT(Row("30"), 0);
  EXPECT_EQ(grid.Cell(21, Row("30")), QString());
  EXPECT_EQ(grid.Cell(21, Row("7")), QStringLiteral("0.450"));
}

// The class column holds the session's longest class name, and five letters at least.
TEST_F(BestLapAnalysisTest, TheClassColumnHoldsTheLongestClassName) {
  const int c = field.Car("30", "GTD PRO", 1);
  field.SectionLap(c, 1, {31000, 40000, 50100});
  for (int car : {a, c}) field.Bests(car);
  field.Order({"12", "30", "7"});
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(grid.Cell(3, 0), QStringLiteral("Class"));
  // The same measuring function goes to Refresh, so both widths are in one unit.
  EXPECT_GE(grid.ColWidth(3), TextWidth(QStringLiteral("GTD PRO")));
  EXPECT_EQ(grid.Cell(3, Row("30")), QStringLiteral("GTD PRO"));
}
