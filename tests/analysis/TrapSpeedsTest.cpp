/*
 * Tests the trap speed table, the cell colours that mark team cars and session bests, and the
 * stored checks of driver ratings. The table tests enter section times, have the field work out
 * each car's bests, refresh the analysis and compare grid texts with speeds computed from trap
 * length and time. Trap times sit in section index 3 and pit times in index 4. The style and
 * rating tests work through the shared settings instead, which they fill before asking for a
 * result.
 */
#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "analysis/core/TrapSpeeds.h"
#include <QTemporaryDir>

#include "model/ModelSettings.h"
#include "platform/IniFile.h"

using namespace analysistest;

namespace {

// Runs at a time scale of 1, so stored times are plain milliseconds and a test may write one
// directly. The field comes ahead of the analysis because members are built in declaration order
// and the analysis takes the current session in its initializer.
class TrapSpeedsTest : public ::testing::Test {
 protected:
  AnalysisField field{QStringLiteral("R"), 1};
  CellTable grid;
  TrapSpeedAnalysis analysis{CurrentSession()};

  void SetUp() override {
    analysis.options.excludeOtherClasses = false;
    a = field.Car("7", "GT", 1);
    b = field.Car("12", "GT", 2);
    c = field.Car("31", "P2", 3);
    // The three laps differ only in the trap time, and cars 12 and 31 share 2.100 s so that the
    // ranking has a tie to settle.
    field.SectionLap(a, 1, {30000, 40000, 50000, 2000});
    field.SectionLap(b, 1, {30000, 40000, 50000, 2100});
    field.SectionLap(c, 1, {30000, 40000, 50000, 2100});
    for (int car : {a, b, c}) field.Bests(car);
  }
  int Row(const QString& number) const {
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cell(2, r) == number) return r;
    return -1;
  }
  int a = 0, b = 0, c = 0;
};

TEST_F(TrapSpeedsTest, SpeedsDeltasAndTiedRanks) {
  analysis.Refresh(true, grid, TextWidth);
  // One trap, no "Sort By Top Speed": no TopSpeed column, the trap group starts at column 6.
  EXPECT_EQ(grid.Row(0).mid(1, 8), (QStringList{"P", "Nr", "Class", "Driver", "Best Time", "SP1", "Delta", "R"}));
  // The trap is 0.1 mile long: 360 / 2.000 s = 180.000 mph, and 360 / 2.100 s = 171.429, which is
  // 8.571 less. The delta is the car's own speed minus the best, so slower cars read negative.
  EXPECT_EQ(grid.Cell(6, Row("7")), "180.000");
  EXPECT_EQ(grid.Cell(7, Row("7")), "0.000");
  EXPECT_EQ(grid.Cell(8, Row("7")), "1");
  EXPECT_EQ(grid.Cell(7, Row("12")), "-8.571");
  // Equal times take consecutive ranks.
  EXPECT_EQ(grid.Cell(8, Row("12")), "2");
  EXPECT_EQ(grid.Cell(8, Row("31")), "3");
  EXPECT_TRUE(analysis.SessionBestCell(grid, 6, Row("7")));
  EXPECT_FALSE(analysis.SessionBestCell(grid, 6, Row("12")));
  CurrentSession().LiveSessionInfo.Metric = true;
  // Fill is enough to change the unit, since the conversion happens while cells are written: 180 x
  // 1.609344 = 289.682.
  analysis.Fill(grid, TextWidth);
  EXPECT_EQ(grid.Cell(6, Row("7")), "289.682");
}

TEST_F(TrapSpeedsTest, TimeScaleDividesOut) {
  // The same times at ten units to the millisecond must give the same speed and lap time; a scale
  // left in would make them ten times off.
  AnalysisField scaled{QStringLiteral("R"), 10};
  const int car = scaled.Car("5", "GT", 1);
  scaled.SectionLap(car, 1, {30000, 40000, 50000, 2000});
  scaled.Bests(car);
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(6, 1), "180.000");
  EXPECT_EQ(grid.Cell(5, 1), "120.000");
}

TEST_F(TrapSpeedsTest, TopSpeedColumnAndPitTraps) {
  // A second trap, in the pit lane: rows and TopSpeed, columns only with "Show Pit Traps".
  CurrentSession().TrackData.SpeedTraps.SetLength(2);
  // The second trap is a copy of the pit section, which ties it to section index 4. With two traps
  // the TopSpeed column appears at 6 and pushes SP1 to 7.
  CurrentSession().TrackData.SpeedTraps[1] = CurrentSession().TrackData.Sections[4];
  field.Lap(a, 1).SectionTimes[4].SectionTime = 3000;  // 0.3 mile in 3 s: 360 mph
  field.Bests(a);
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(grid.Cell(6, 0), "TopSpeed");
  EXPECT_EQ(grid.Cell(7, 0), "SP1");
  EXPECT_EQ(grid.ColumnByTitle("PIT"), -1);
  // The pit trap counts towards TopSpeed even while its own columns are not shown. Car 12 has no
  // pit time, so its top speed is the one from SP1.
  EXPECT_EQ(grid.Cell(6, Row("7")), "360.000");
  EXPECT_EQ(grid.Cell(6, Row("12")), "171.429");
  analysis.options.showPitTraps = true;
  analysis.Refresh(true, grid, TextWidth);
  // The SP1 group fills columns 7 to 12, so the pit group begins at 13.
  EXPECT_EQ(grid.Cell(13, 0), "PIT");
  EXPECT_EQ(grid.Cell(13, Row("7")), "360.000");
  EXPECT_EQ(grid.Cell(13, Row("12")), "");
  analysis.options.sortByTopSpeed = true;
  analysis.Fill(grid, TextWidth);
  EXPECT_EQ(grid.Cell(2, 1), "7");
}

TEST_F(TrapSpeedsTest, DriverRowsKeepEachDriversBest) {
  analysis.options.byDrivers = true;
  field.Lap(a, 1).Driver = QStringLiteral("Ann");
  // Bests is not run again after these laps are added, and the driver rows still have to take them
  // in. Ann has 2.000 s on lap 1 and 2.200 s on lap 3, so her row must keep lap 1 and not the
  // later one.
  field.SectionLap(a, 2, {30000, 40000, 50000, 1900}, QStringLiteral("Bea"));
  field.SectionLap(a, 3, {30000, 40000, 50000, 2200}, QStringLiteral("Ann"));
  analysis.Refresh(true, grid, TextWidth);
  // An assertion and not an expectation, because the checks below index both rows.
  ASSERT_EQ(analysis.Rows().size(), 2u);  // cars 12 and 31 name no driver
  EXPECT_EQ(analysis.Caption(false), "F2 - Driver Trap Speeds");
  EXPECT_EQ(grid.Cell(4, 1), "Ann");
  EXPECT_EQ(*analysis.Rows()[0].traps[0].time, 2000);
  EXPECT_EQ(*analysis.Rows()[0].traps[0].lap, 1);
  // Bea's 1.900 s is the fastest, yet her row comes second: the trap rank does not decide the
  // order of the rows.
  EXPECT_EQ(*analysis.Rows()[1].traps[0].rank, 1);
}

TEST(AnalysisCellStyleTest, TeamAndFollowCarsAndContrast) {
  AnalysisField field;
  // The place in this list matters: car 7, the first, gets the team colour, larger type and bold,
  // while car 12 gets the highlight colour without bold.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  CurrentSettings().TeamCarColor = 0x00A5FF;
  CurrentSettings().HighlightColor = 0xFFFF00;
  CurrentSettings().TeamGrowFont = 2;
  CurrentSettings().TeamBoldFont = true;
  AnalysisCellInput in;
  in.row = 1;
  in.col = 6;
  in.carNumber = QStringLiteral("7");
  AnalysisCellStyle style = AnalysisCellStyleOf(CurrentSession(), in);
  EXPECT_EQ(style.background, 0x00A5FF);
  EXPECT_EQ(style.fontGrow, 2);
  EXPECT_TRUE(style.bold);
  in.carNumber = QStringLiteral("12");
  style = AnalysisCellStyleOf(CurrentSession(), in);
  EXPECT_EQ(style.background, 0xFFFF00);
  EXPECT_FALSE(style.bold);
  in.carNumber = QStringLiteral("1");
  // The flag is set only for a car outside the team list, so this part does not settle which
  // colour wins when a team car holds the session best.
  in.sessionBest = true;
  CurrentSettings().SessionBestColor = 0x800080;
  style = AnalysisCellStyleOf(CurrentSession(), in);
  EXPECT_EQ(style.background, 0x800080);
  // The font colour is derived from the background, so that text stays readable on whatever colour
  // the user picks.
  EXPECT_EQ(style.fontColor, ContrastColor(0x800080, clWindowText));
  EXPECT_EQ(CurrentSettings().MainOptions.PlaceOf(u"12"), TeamCarPlace::Other);
  EXPECT_EQ(CurrentSettings().MainOptions.PlaceOf(u"1"), TeamCarPlace::None);
}

TEST(TrapSpeedsClassesTest, PositionsFollowTheOverallOrderOrTheTeamClass) {
  AnalysisField field;  // time scale 10
  field.TwoClasses();
  CellTable grid;
  TrapSpeedAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 2), "12 7 31 44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2 3 4");
  EXPECT_EQ(ColumnTexts(grid, 6), "180.000 171.429 175.610 163.636");  // 0.1 mile in 2.000, 2.100, 2.050, 2.200 s
  // With one trap there is no TopSpeed column and the rank sits in column 8. Car 31's 2.050 s
  // beats car 7's 2.100 s, so the ranks run 1 3 2 4 in running order.
  EXPECT_EQ(ColumnTexts(grid, 8), "1 3 2 4");
  field.TeamCar(QStringLiteral("44"));
  analysis.options.excludeOtherClasses = true;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(ColumnTexts(grid, 2), "7 44");
  EXPECT_EQ(ColumnTexts(grid, 1), "1 2");
  // Ranks are counted again among the rows left: car 7 goes from third to first once cars 12 and
  // 31 are out.
  EXPECT_EQ(ColumnTexts(grid, 8), "1 2");
}

// Every column of car 7's row reads its own field, at a time scale of ten: its trap times come from
// laps 4 and 6, each with a session time and a time of day of its own (not ten hours apart); its
// place is its class position 2, apart from its overall rank 3; its ranks at the two traps (2 and 3)
// and its deltas differ; its best lap (lap 6) is none of the trap laps' times.
TEST(TrapSpeedsClassesTest, EveryColumnReadsItsOwnField) {
  AnalysisField field;
  CurrentSession().TrackData.SpeedTraps.SetLength(2);
  CurrentSession().TrackData.SpeedTraps[1] = CurrentSession().TrackData.Sections[4];
  const int32_t p1 = field.Car(QStringLiteral("12"), QStringLiteral("GT"), 1, 1);
  const int32_t p2 = field.Car(QStringLiteral("31"), QStringLiteral("P2"), 2, 1);
  const int32_t a = field.Car(QStringLiteral("7"), QStringLiteral("GT"), 3, 2);
  const int32_t p4 = field.Car(QStringLiteral("44"), QStringLiteral("P2"), 4, 2);
  // Car 7's pit time of 3.600 s comes behind 3.500 and 3.550, while its 2.050 s at SP1 trails only
  // 1.950, which gives the two different ranks. Car 31 has no pit time.
  field.SectionLap(p1, 1, {30000, 40000, 50000, 2100, 3550});
  field.SectionLap(p2, 1, {30000, 40000, 50000, 2100});
  field.SectionLap(p4, 1, {30000, 40000, 50000, 1950, 3500});
  field[a].FirstName = QStringLiteral("Ann");
  field[a].LastName = QStringLiteral("Kyle");
  field[a].Engine = QStringLiteral("Judd");
  // Lap 4 holds the better SP1 time, but lap 6 is the faster lap: 30.100 + 40.900 + 50.300 =
  // 121.300 against 121.500.
  field.SectionLap(a, 4, {30000, 41000, 50500, 2050});
  field.SectionLap(a, 6, {30100, 40900, 50300, 2300, 3600});
  // The references are taken once both laps exist, so adding a lap cannot move the data they point
  // to.
  TSectionTimes& sp1 = field.Lap(a, 4).SectionTimes[3];
  sp1.ElapsedTime = 402250 * 10;  // 6:42.250
  sp1.TOD = 32833500LL * 10;      // 9:07:13.500
  TSectionTimes& pit = field.Lap(a, 6).SectionTimes[4];
  pit.ElapsedTime = 655125 * 10;  // 10:55.125
  pit.TOD = 33086375LL * 10;      // 9:11:26.375
  for (int32_t car : {p1, p2, a, p4}) field.Bests(car);
  field.Order({"12", "31", "7", "44"});
  CellTable grid;
  TrapSpeedAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = true;  // no team car: every class, placed in its class
  analysis.options.showPitTraps = true;
  analysis.Refresh(true, grid, TextWidth);
  // Stays at -1 if car 7 is not in the table, and the assertion then stops the test before a cell
  // is read from a bad row.
  int row = -1;
  for (int r = 1; r < grid.RowCount(); ++r)
    if (grid.Cell(2, r) == u"7") row = r;
  ASSERT_GT(row, 0);
  // Speeds: 0.1 mile in 2.050 s against car 44's 1.950 s; 0.3 mile in 3.600 s against its 3.500 s.
  const ColumnCell cells[] = {{1, "P", "2"},
                              {2, "Nr", "7"},
                              {3, "Class", "GT"},
                              {4, "Driver", "Kyle"},
                              {5, "Best Time", "121.300"},
                              {6, "TopSpeed", "300.000"},
                              {7, "SP1", "175.610"},
                              {8, "Delta", "-9.006"},
                              {9, "R", "2"},
                              {10, "Lap", "4"},
                              {11, "Elapsed", "6:42.250"},
                              {12, "TOD", "9:07:13.500"},
                              {13, "PIT", "300.000"},
                              {14, "Delta", "-8.571"},
                              {15, "R", "3"},
                              {16, "Lap", "6"},
                              {17, "Elapsed", "10:55.125"},
                              {18, "TOD", "9:11:26.375"},
                              {19, "Engine", "Judd"}};
  ExpectColumns(grid, row, cells);
}

// By drivers, each driver's row carries its car's place: overall, or in the team car's class.
TEST(TrapSpeedsClassesTest, DriverRowsTakeTheirCarsPlaceOverallOrInTheClass) {
  AnalysisField field;
  field.TwoClasses();
  // Each car needs a named driver, since a car whose laps name nobody gets no row in this mode.
  const char* drivers[][2] = {{"12", "Ann"}, {"7", "Bea"}, {"31", "Cy"}, {"44", "Dee"}};
  for (const auto& d : drivers)
    field.Lap(GetCompetitorIndex(CurrentSession(), QString::fromLatin1(d[0]), -1, false), 1).Driver =
        QString::fromLatin1(d[1]);
  field.TeamCar(QStringLiteral("44"));  // its class counts under Exclude Other Classes only
  // The team car is the same in both cases and only the option differs. When it is on, Bea's place
  // goes from 2 to 1 and Dee's from 4 to 2, counted inside their class.
  const struct {
    bool exclude;
    const char *numbers, *names, *places;
  } cases[] = {{false, "12 7 31 44", "Ann Bea Cy Dee", "1 2 3 4"}, {true, "7 44", "Bea Dee", "1 2"}};
  CellTable grid;
  TrapSpeedAnalysis analysis{CurrentSession()};
  analysis.options.byDrivers = true;
  for (const auto& c : cases) {
    analysis.options.excludeOtherClasses = c.exclude;
    analysis.Refresh(true, grid, TextWidth);
    EXPECT_EQ(ColumnTexts(grid, 2), c.numbers) << c.exclude;
    EXPECT_EQ(ColumnTexts(grid, 4), c.names) << c.exclude;
    EXPECT_EQ(ColumnTexts(grid, 1), c.places) << c.exclude;
  }
}

}  // namespace

namespace {

TEST(RatingChecksTest, EveryRatingKeepsItsOwnItemAndItsStoredCheck) {
  AnalysisField field;
  QTemporaryDir dir;
  // The file has to be in the settings before the ratings are asked for, since both the driver's
  // rating and the stored check are read from it.
  CurrentSettings().DriversIni = std::make_shared<IniFile>(dir.path() + QStringLiteral("/Drivers.txt"));
  CurrentSettings().DriversIni->WriteString(QStringLiteral("Driver Classification"), QStringLiteral("Ann"),
                                            QStringLiteral("A-1"));
  CurrentSettings().DriversIni->WriteBool(QStringLiteral("BestSplits"), QStringLiteral("mnuA_1"), false);
  RatingChecks ratings(QStringLiteral("BestSplits"));
  // With this switch on each rating passes, whatever its own check says, so it must be off for the
  // stored value to show.
  ratings.all = false;
  EXPECT_EQ(RatingChecks::RatingOf(QStringLiteral("Ann")), "A-1");
  EXPECT_FALSE(ratings.Allows(QStringLiteral("A-1")));
  EXPECT_TRUE(ratings.Allows(QStringLiteral("A_1")));  // cleans to the same name: an item of its own
  EXPECT_TRUE(ratings.Allows(QStringLiteral("A 1")));
  ASSERT_EQ(ratings.Items().size(), 3u);
  // The item name is also the key of the stored check. A hyphen becomes an underscore and a space
  // is dropped; when "A_1" arrives at a name already taken it gets the suffix _2, which keeps it
  // from sharing the stored false of "A-1".
  EXPECT_EQ(ratings.Items()[0].name, "mnuA_1");
  EXPECT_EQ(ratings.Items()[1].name, "mnuA_1_2");
  EXPECT_EQ(ratings.Items()[2].name, "mnuA1");
  ratings.SetChecked(QStringLiteral("A 1"), false);
  // The default of true makes this a real test of the write: had SetChecked stored nothing, the
  // read would return true.
  EXPECT_FALSE(CurrentSettings().DriversIni->ReadBool(QStringLiteral("BestSplits"), QStringLiteral("mnuA1"), true));
  ratings.all = true;
  EXPECT_TRUE(ratings.Allows(QStringLiteral("A-1")));
  // Lets go of the file object before the temporary folder is removed at the end of the scope, and
  // leaves later tests no pointer to it in the settings.
  CurrentSettings().DriversIni.reset();
}

}  // namespace
