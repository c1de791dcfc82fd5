/*
 * Tests section statistics, the best-splits table and the heat map against small fields of cars
 * whose results can be worked out by hand. A typical table test sets options on the analysis,
 * calls Refresh to build the rows and fill the grid, then reads cell texts, row data or column
 * widths; after a sort click, Fill alone is enough. The analysis reads the current session, so
 * laps, bests, session best and running order must be in place before Refresh. The session stores
 * times in tenths of a millisecond, while SectionLap takes milliseconds.
 */
#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "analysis/core/SplitAnalysis.h"
#include "model/Session.h"

using namespace analysistest;

namespace {

// An amount above 1 is a number of best times and one up to 1 is a share of them, so 1 means all
// ten times and not the single best. The field used is the count that must enter the statistics.
struct StatsCase {
  int times;
  bool averaging;
  double amount;
  int used;
};

TEST(SectionStatisticsTest, TakesTheBestCountOrFraction) {
  // Half of ten gives 6 and a quarter gives 3, which fits trunc(10 x 0.5) + 1 and trunc(10 x 0.25)
  // + 1. Asking for the best 5 of 2 times is capped at 2, and with averaging off the amount of 0
  // is ignored and all ten count.
  const StatsCase cases[] = {{10, true, 3, 3},  {10, true, 0.5, 6}, {10, true, 0.25, 3},
                             {10, true, 1, 10}, {2, true, 5, 2},    {10, false, 0, 10}};
  for (const StatsCase& c : cases) {
    std::vector<int64_t> times;
    for (int i = 0; i < c.times; ++i) times.push_back(1000 + 10 * i);
    EXPECT_EQ(SectionStatistics(times, c.averaging, c.amount).count, c.used) << c.times << " " << c.amount;
  }
}

TEST(SectionStatisticsTest, TopFiveAndTenOnlyWithEnoughTimes) {
  // Four times are too few for a top five, and a plain 0 stands for "no value" here, unlike the
  // median, which is an optional.
  const SectionStats four = SectionStatistics({100, 200, 300, 400}, true, 1);
  EXPECT_EQ(four.t05, 0);
  EXPECT_EQ(four.t10, 0);
  // Seven times allow a top five but no top ten. The odd 501 makes the division by five inexact,
  // so the cut is visible; the median is the fourth time.
  const SectionStats seven = SectionStatistics({100, 200, 300, 400, 501, 600, 700}, true, 1);
  EXPECT_EQ(seven.t05, 300);  // trunc(1501 / 5)
  EXPECT_EQ(seven.t10, 0);
  EXPECT_EQ(*seven.median, 400);
  EXPECT_EQ(seven.sum, 100 + 200 + 300 + 400 + 501 + 600 + 700);
}

TEST(SectionStatisticsTest, MedianOfTwoIsTheirMean) {
  // The mean is 1050.5, and the median drops the half. Each time lies 50.5 from the mean, and the
  // divisor is n - 1 = 1, so the root of 5100.5, about 71.4, becomes 71.
  const SectionStats two = SectionStatistics({1000, 1101}, true, 1);
  EXPECT_EQ(*two.median, 1050);
  EXPECT_EQ(*two.sd, 71);  // sqrt(2 x 50.5^2 / 1)
  // One time is not enough for a median: the optional stays empty and does not hold 1000.
  EXPECT_FALSE(SectionStatistics({1000}, true, 1).median.has_value());
}

// Three cars in two classes, with gaps on purpose: car 7's lap 2 has no S3 and car 31 has no S2,
// so a stored 0 must count as a missing time and not as the fastest. The field is declared ahead
// of the analysis because members are built in that order and the analysis takes the current
// session in its initializer.
class SplitAnalysisTest : public ::testing::Test {
 protected:
  AnalysisField field;
  CellTable grid;
  SplitAnalysis analysis{CurrentSession()};

  void SetUp() override {
    analysis.options.excludeOtherClasses = false;
    a = field.Car("7", "GT", 2);
    b = field.Car("12", "GT", 1);
    c = field.Car("31", "P2", 3);
    // Car 7's best sections come from two laps: S1 and S3 from lap 1, S2 from lap 2. Its
    // theoretical lap of 121.000 is therefore faster than lap 1, which adds up to 121.500.
    field.SectionLap(a, 1, {30000, 41000, 50500});
    field.SectionLap(a, 2, {30200, 40500, 0});
    field.SectionLap(b, 1, {29900, 40600, 50000});
    field.SectionLap(c, 1, {31000, 0, 52000});
    for (int car : {a, b, c}) field.Bests(car);
    // The session best is put together by hand from car 12's S1 and S3 and car 7's S2. That makes
    // 120.400, faster than any single car's theoretical lap.
    CurrentSession().SessionBestLap.SectionTimes.SetLength(5);
    CurrentSession().SessionBestLap.SectionTimes[0].SectionTime = 29900 * 10;
    CurrentSession().SessionBestLap.SectionTimes[1].SectionTime = 40500 * 10;
    CurrentSession().SessionBestLap.SectionTimes[2].SectionTime = 50000 * 10;
    CurrentSession().SessionBestLap.LapTime = (29900 + 40500 + 50000) * 10;
    field.Order({"12", "7", "31"});
  }

  // Searches column 2 from below the header row. The -1 for an absent car is also what a test
  // compares with to prove that a row is gone.
  int Row(const QString& number) const {
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cell(2, r) == number) return r;
    return -1;
  }
  // Suits titles that occur once. "Delta" heads the lap delta and a column in each section group,
  // so the tests reach those cells by column number.
  QString Cell(const QString& title, const QString& number) const {
    return grid.Cell(grid.ColumnByTitle(title), Row(number));
  }

  int a = 0, b = 0, c = 0;
};

TEST_F(SplitAnalysisTest, BestSplitsShowTheoreticalLapsSectionsAndRanks) {
  analysis.Refresh(true, grid, TextWidth);
  // Column 0 is skipped because it has zero width. From column 8 on, each section takes six
  // columns: time, delta, rank, lap, elapsed time and time of day. S2 thus starts at 8 + 6 = 14
  // and the speed trap at 8 + 18 = 26.
  EXPECT_EQ(grid.Row(0).mid(1, 7), (QStringList{"Pos", "Nr", "Class", "Driver", "Theoretical", "Delta", "FL-OL"}));
  EXPECT_EQ(grid.Cell(8, 0), "S1");
  EXPECT_EQ(grid.Cell(10, 0), "R1");
  // Rows in rank order: 12, 7, 31.
  EXPECT_EQ(grid.Cell(2, 1), "12");
  EXPECT_EQ(grid.Cell(2, 2), "7");
  EXPECT_EQ(Cell("Theoretical", "7"), "121.000");  // 30.000 + 40.500 + 50.500
  EXPECT_EQ(Cell("Theoretical", "12"), "120.500");
  EXPECT_EQ(grid.Cell(6, Row("7")), "0.600");  // vs the session best 120.4
  // Section ranks: S2 best is car 7's 40.5; car 31 has no S2 time: the marker, ranked last, shown empty.
  EXPECT_EQ(grid.Cell(8 + 6 + 2, Row("7")), "1");
  for (const SplitRow& row : analysis.Rows())
    if (row.no == u"31") {
      EXPECT_EQ(*row.sections[1].time, SplitAnalysis::kNoTime);
      EXPECT_EQ(*row.sections[1].rank, 3);
    }
  EXPECT_EQ(grid.Cell(8 + 6, Row("31")), "");
  EXPECT_EQ(grid.Cell(8 + 6 + 2, Row("31")), "");
  EXPECT_EQ(grid.Cell(8 + 6 + 1, Row("12")), "0.100");
  // The section rank 1 of the first row's group reads 1 (the session-best rule paints it).
  EXPECT_TRUE(analysis.SessionBestCell(grid, 8, Row("12")));
  // A speed trap shows a speed: 0.1 mile in 2 s... car 7 has no trap time here.
  EXPECT_EQ(grid.Cell(8 + 18, Row("7")), "");
}

TEST_F(SplitAnalysisTest, PostPassLeavesRowsWithoutAStandardSectionLastAndNeverTheBase) {
  analysis.options.byDrivers = true;
  // Both of car 7's laps must name Ann, since her best S2 is from lap 2 and the other two sections
  // are from lap 1.
  field.Lap(a, 1).Driver = QStringLiteral("Ann");
  field.Lap(a, 2).Driver = QStringLiteral("Ann");
  field.Lap(b, 1).Driver = QStringLiteral("Bob");
  field.Lap(c, 1).Driver = QStringLiteral("Cid");
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(analysis.Rows().size(), 3u);
  for (const SplitRow& row : analysis.Rows()) {
    if (row.driver == u"Cid") {
      // Without an S2 there is no theoretical lap. If this 0 counted as a time, Cid would rank
      // first and the others' deltas would be measured from zero.
      EXPECT_EQ(*row.lapTime, 0);
      EXPECT_EQ(*row.rank, 3);
      EXPECT_EQ(*row.deltaFL2OL, 0);
    }
    if (row.driver == u"Bob") {
      EXPECT_EQ(*row.rank, 1);
      EXPECT_EQ(*row.deltaLap, 0);
    }
    if (row.driver == u"Ann") {
      // The base here is the best row, Bob's 120.500, and not the session best of 120.400, so
      // Ann's 121.000 gives 0.5 s, stored as 5000.
      EXPECT_EQ(*row.deltaLap, (30000 + 40500 + 50500 - 120500) * 10);
    }
  }
  EXPECT_EQ(grid.Cell(2, 3), "31");
  EXPECT_EQ(grid.Cell(5, 3), "");
}

TEST_F(SplitAnalysisTest, CaptionsFollowTheModesAndTheAverageAmount) {
  EXPECT_EQ(analysis.Caption(false), "F1 - Best Splits Analysis");
  EXPECT_EQ(analysis.Caption(true), "F1 - Best Splits Analysis [R1 at 1:00:00.500]");
  analysis.options.averageTimes = true;
  analysis.averageAmount = 0.5;
  // An amount of 0.5 is worded as a percentage and 3 as a count. Only the start is compared,
  // because the bracketed session part is checked in full above.
  EXPECT_TRUE(analysis.Caption(true).startsWith("F1 - Average Best 50% Splits Analysis ["));
  analysis.averageAmount = 3;
  EXPECT_TRUE(analysis.Caption(true).startsWith("F1 - Average Best 3 Splits Analysis ["));
  // Averaging is still on with an amount of 3, yet the caption drops "Average Best 3" once rolling
  // lap and drivers are both chosen.
  analysis.options.rollingLap = true;
  analysis.options.byDrivers = true;
  EXPECT_EQ(analysis.Caption(false), "F1 - Driver Best Splits Lap Analysis");
}

TEST_F(SplitAnalysisTest, NoSelectedCarFallsBackToAllCarsAndClassItemsFilter) {
  // With no car selected the table would have no rows, so Refresh itself switches showAll on; the
  // test never sets it.
  for (int car : {a, b, c}) field[car].Selected = false;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_TRUE(analysis.options.showAll);
  EXPECT_EQ(analysis.Rows().size(), 3u);
  // Unchecking P2 takes out car 31 alone. Two cars and the header make three grid rows.
  analysis.classes.checks.insert(QStringLiteral("P2"), false);
  analysis.Refresh(false, grid, TextWidth);
  EXPECT_EQ(analysis.Rows().size(), 2u);
  EXPECT_EQ(grid.RowCount(), 3);
  // The fill shrinks: the third row of the earlier fill is gone.
  EXPECT_EQ(Row("31"), -1);
}

TEST_F(SplitAnalysisTest, IndividualLayoutPutsEachSectionsRankingInItsRows) {
  // In this layout a grid row no longer belongs to one car: each group has its own ranking, with
  // the car number ahead of the time. Row 1 names car 12 under S1 and car 7 under S2, so
  // CarNumberAt needs the column as well as the row.
  analysis.options.individual = true;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(8, 0), "Nr");
  EXPECT_EQ(grid.Cell(9, 0), "S1");
  // S1: 12 (29.9) first; S2: 7 (40.5) first.
  EXPECT_EQ(grid.Cell(8, 1), "12");
  EXPECT_EQ(grid.Cell(14, 1), "7");
  EXPECT_EQ(grid.Cell(15, 1), "40.500");
  EXPECT_EQ(analysis.CarNumberAt(grid, 15, 1), "7");
  EXPECT_EQ(analysis.SortKeyOfColumn(grid, 2), "");
}

TEST_F(SplitAnalysisTest, SortByATitleTwiceReversesAndKeepsTheOldKeySecond) {
  analysis.Refresh(true, grid, TextWidth);
  // A click on a new key moves the earlier one, Rank, to second place, where it settles ties: cars
  // 12 and 7 are both GT and keep their rank order.
  analysis.sort.Click(analysis.SortKeyOfColumn(grid, 3));  // Class
  EXPECT_EQ(analysis.sort.first, "Class");
  EXPECT_EQ(analysis.sort.second, "Rank");
  analysis.Fill(grid, TextWidth);
  EXPECT_EQ(grid.Cell(2, 1), "12");  // GT by rank: 12, 7; then P2
  EXPECT_EQ(grid.Cell(2, 3), "31");
  // Clicking the key that is already first only turns its direction, so P2 comes ahead of GT and
  // the second key is left to order equals.
  analysis.sort.Click("Class");
  EXPECT_EQ(analysis.sort.first, "Class DESC");
  analysis.Fill(grid, TextWidth);
  EXPECT_EQ(grid.Cell(2, 1), "31");
  // FL-OL offers no sort key, while the delta next to S1 sorts by its section.
  EXPECT_EQ(analysis.SortKeyOfColumn(grid, 7), "");
  EXPECT_EQ(analysis.SortKeyOfColumn(grid, 9), "S1");
}

TEST_F(SplitAnalysisTest, HiddenColumnsFollowTheOptions) {
  analysis.Refresh(true, grid, TextWidth);
  // A column is hidden by a width of zero and stays in the grid, so column numbers do not shift
  // when these options change.
  EXPECT_EQ(grid.ColWidth(0), 0);
  EXPECT_GT(grid.ColWidth(8), 0);                    // S1
  EXPECT_EQ(grid.ColWidth(11), 0);                   // Lap without "Include Lap"
  EXPECT_EQ(grid.ColWidth(8 + 24), 0);               // PIT: "Pit Sections" unchecked
  EXPECT_EQ(grid.ColWidth(grid.ColCount() - 2), 0);  // Rating without drivers
  analysis.options.hideDeltas = true;
  analysis.options.includeLap = true;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.ColWidth(9), 0);
  EXPECT_GT(grid.ColWidth(11), 0);
}

TEST_F(SplitAnalysisTest, HintTellsWhereTheBestSectionWasSet) {
  analysis.Refresh(true, grid, TextWidth);
  // Column 9 is the delta of S1, but the hint describes the section it belongs to. The time of day
  // is the elapsed 1:40 plus ten hours.
  EXPECT_EQ(analysis.HintAt(grid, 9, Row("12")),
            "Car #12\r\nS1 - 29.900\r\nLap 1\r\nElapsed Time: 1:40.000\r\nTOD: 10:01:40.000");
  EXPECT_EQ(analysis.HintAt(grid, 4, Row("12")), "");
  // An average has no single lap behind it, so there is nothing to tell. HintAt looks at the
  // option when called, without another Refresh.
  analysis.options.averageTimes = true;
  EXPECT_EQ(analysis.HintAt(grid, 9, Row("12")), "");
}

TEST_F(SplitAnalysisTest, DeltaPercentWithoutAReferenceIsEmpty) {
  CurrentSettings().MainOptions.DeltaPercentage = true;
  // A percentage of a zero reference cannot be worked out, so the cell must be empty and not show
  // a number.
  CurrentSession().SessionBestLap.LapTime = 0;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(6, 0), "Delta %");
  EXPECT_EQ(grid.Cell(6, Row("7")), "");
  // The settings are reached through a global accessor and do not belong to the fixture, so the
  // flag is turned back for later tests.
  CurrentSettings().MainOptions.DeltaPercentage = false;
}

// Every column of car 7's row reads its own field. Its best sections come from laps 4, 6 and 9, each
// with a session time and a time of day of its own (not ten hours apart), its trap and pit times
// from laps 6 and 9; car 44 makes its section ranks 4, 3 and 2. Its place is its class position 2,
// apart from its overall rank 3; its Delta is against its class's best lap (121.900), not the
// session's (121.500); its fastest lap (122.700) and theoretical lap (122.400) give FL-OL.
TEST_F(SplitAnalysisTest, EveryColumnReadsItsOwnField) {
  // Drops the laps that SetUp gave car 7; its 30.000 S1 would otherwise beat all the ones below.
  field[a].LapTimes.SetLength(1);
  field[a].Rank = 3;
  field[a].ClassRank = 2;
  field[a].FirstName = QStringLiteral("Ann");
  field[a].LastName = QStringLiteral("Kyle");
  field[a].Engine = QStringLiteral("Judd");
  field.SectionLap(a, 4, {31500, 41000, 50500});
  // Lap 6 has no S3, so its sections cannot add up to a lap and the time is set by hand. It has to
  // beat lap 9's 122.800 to be the fastest lap.
  field.SectionLap(a, 6, {31700, 40800, 0, 2400}).LapTime = 122700 * 10;
  field.SectionLap(a, 9, {31600, 41100, 50100, 0, 31000});
  const auto at = [&](int32_t lap, int section, int64_t elapsedMs, int64_t todMs) {
    TSectionTimes& s = field.Lap(a, lap).SectionTimes[section];
    s.ElapsedTime = int32_t(elapsedMs * 10);
    s.TOD = todMs * 10;
  };
  at(4, 0, 402250, 32833500);   // 6:42.250, 9:07:13.500
  at(6, 1, 655125, 33086375);   // 10:55.125, 9:11:26.375
  at(9, 2, 1050875, 33482625);  // 17:30.875, 9:18:02.625
  at(6, 3, 640500, 33060000);   // 10:40.500, 9:11:00.000
  at(9, 4, 1020000, 33450000);  // 17:00.000, 9:17:30.000
  // Car 44's times put car 7 fourth in S1 (behind 29.800, 29.900 and 31.000), third in S2 (behind
  // 40.600 and 40.700) and second in S3 (behind 50.000).
  const int d = field.Car("44", "P2", 4);
  field.SectionLap(d, 1, {29800, 40700, 50200, 2200, 29000});
  for (int car : {a, d}) field.Bests(car);
  field.Order({"12", "31", "7", "44"});
  CurrentSession().SessionBestLap.LapTime = 121500 * 10;
  // No team car is named: its class number, 0, is GT's.
  CurrentSession().ClassLeaders[field[a].ClassNr].BestLap.LapTime = 121900 * 10;
  // With no team car the option removes no rows, as the S1 rank of 4 needs all four cars, but Pos
  // and Delta turn to the car's own class: 122.400 - 121.900 = 0.500, where the session best would
  // give 0.900.
  analysis.options.excludeOtherClasses = true;
  analysis.Refresh(true, grid, TextWidth);
  const int row = Row("7");
  ASSERT_GT(row, 0);
  // Section deltas are taken from the fastest car in the table: S1 against car 44's 29.800, S2 and
  // S3 against car 12's 40.600 and 50.000. The trap delta is the best speed less the car's own,
  // 163.636 - 150.000, so a slower car reads positive.
  const ColumnCell cells[] = {{1, "Pos", "2"},
                              {2, "Nr", "7"},
                              {3, "Class", "GT"},
                              {4, "Driver", "Kyle"},
                              {5, "Theoretical", "122.400"},
                              {6, "Delta", "0.500"},
                              {7, "FL-OL", "0.300"},
                              {8, "S1", "31.500"},
                              {9, "Delta", "1.700"},
                              {10, "R1", "4"},
                              {11, "Lap", "4"},
                              {12, "Elapsed", "6:42.250"},
                              {13, "TOD", "9:07:13.500"},
                              {14, "S2", "40.800"},
                              {15, "Delta", "0.200"},
                              {16, "R2", "3"},
                              {17, "Lap", "6"},
                              {18, "Elapsed", "10:55.125"},
                              {19, "TOD", "9:11:26.375"},
                              {20, "S3", "50.100"},
                              {21, "Delta", "0.100"},
                              {22, "R3", "2"},
                              {23, "Lap", "9"},
                              {24, "Elapsed", "17:30.875"},
                              {25, "TOD", "9:18:02.625"},
                              {26, "SP1", "150.000"},
                              {27, "Delta", "13.636"},  // 0.1 mile in 2.4 s against 2.2 s
                              {28, "RP1", "2"},
                              {29, "Lap", "6"},
                              {30, "Elapsed", "10:40.500"},
                              {31, "TOD", "9:11:00.000"},
                              {32, "PIT", "31.000"},
                              {33, "Delta", "2.000"},
                              {34, "RIT", "2"},
                              {35, "Lap", "9"},
                              {36, "Elapsed", "17:00.000"},
                              {37, "TOD", "9:17:30.000"},
                              {39, "Engine", "Judd"}};
  ExpectColumns(grid, row, cells);
}

TEST(HeatMapTest, StepsByThreshold) {
  AnalysisField field;
  CurrentSession().HeatMap.SetLength(4);
  const double thresholds[] = {-10, 0, 0.5, 1.0};
  for (int i = 0; i < 4; ++i) {
    CurrentSession().HeatMap[i].Threshold = thresholds[i];
    CurrentSession().HeatMap[i].Color = 100 + i;
  }
  // The step is the last threshold that the value reaches: 0.7 passes 0.5 but not 1.0, which gives
  // index 2. Values below the lowest threshold take step 0 and values above the highest take the
  // last one, so the index stays inside the table.
  EXPECT_EQ(HeatMapStep(CurrentSession(), 0.7), 2);
  EXPECT_EQ(HeatMapStep(CurrentSession(), -11), 0);
  EXPECT_EQ(HeatMapStep(CurrentSession(), 5), 3);
  EXPECT_EQ(HeatMapColor(CurrentSession(), 0.2), 101);
}

TEST(SplitAnalysisClassesTest, PositionsAndDeltasFollowTheOverallOrderOrTheTeamClass) {
  AnalysisField field;
  field.TwoClasses();
  CellTable grid;
  SplitAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.Refresh(true, grid, TextWidth);
  // Rows follow the running order and not the lap times: car 31 is faster than car 7 but stands
  // below it, hence 3.000 ahead of 1.500.
  EXPECT_EQ(ColumnTexts(grid, 2), "12 7 31 44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2 3 4");
  EXPECT_EQ(ColumnTexts(grid, 6), "0.000 3.000 1.500 5.000");  // against the session's best 120.000
  // GTD alone: its cars by class position, measured against the class's best 123.000.
  field.TeamCar(QStringLiteral("44"));
  analysis.options.excludeOtherClasses = true;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 2), "7 44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2");
  EXPECT_EQ(ColumnTexts(grid, 6), "0.000 2.000");
}

// "Show as speed" at TimeScale 10 on a 3-mile lap: laps of 120.000, 123.000, 121.500 and 125.000 s
// as mph and their difference to the session's best, then as km/h.
TEST(SplitAnalysisClassesTest, ShowAsSpeedInMilesThenKilometresPerHour) {
  AnalysisField field;
  field.TwoClasses();
  CurrentSession().LiveSessionInfo.TrackLength = 3.0;
  field.ShareSession();
  CellTable grid;
  SplitAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.options.showSpeed = true;
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(ColumnTexts(grid, 2), "12 7 31 44");
  // Speed is 3 miles x 3600 / lap seconds, so 120 s gives 90.000 and 123 s gives 87.805. A slower
  // lap now has a negative delta, the reverse of the time display.
  EXPECT_EQ(ColumnTexts(grid, 5), "90.000 87.805 88.889 86.400");
  EXPECT_EQ(ColumnTexts(grid, 6), "0.000 -2.195 -1.111 -3.600");
  CurrentSession().LiveSessionInfo.Metric = true;
  field.ShareSession();
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 5), "144.841 141.308 143.053 139.047");
  EXPECT_EQ(ColumnTexts(grid, 6), "0.000 -3.533 -1.788 -5.794");
}

}  // namespace
