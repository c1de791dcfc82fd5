#include <gtest/gtest.h>

#include "GapFixture.h"
#include "graphs/chart/ChartLayout.h"
#include "utils/Colours.h"

using namespace chart;
using testsupport::ChartFixture;
using testsupport::GapRace;

TEST(GapAnalysis, NotARaceGivesOnlyTheTitle) {
  ChartFixture f(QStringLiteral("P"));
  f.graph.BuildGapAnalysis();
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap Analysis - Not available for non-Race sessions"));
}

TEST(GapSeries, CarModesSignAndUnknownCars) {
  GapRace f;
  f.Custom({"1", "3", "99", "2"});
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap Analysis vs. Lap Leader"));
  EXPECT_EQ(f.Titles(), (QStringList{"1", "3", "2"}));  // 99 is no car and gets no series
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  EXPECT_EQ(f.Points(0).at(0), QStringLiteral("1:0.000"));
  EXPECT_EQ(f.Points(2).at(2), QStringLiteral("3:3.000"));  // behind: above zero without Leader On Top
  EXPECT_EQ(f.graph.Chart.Series[1].Points.size(), 10u);
  f.graph.Menu.SetChecked(QStringLiteral("mnuLeaderOnTop"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(2).at(2), QStringLiteral("3:-3.000"));
  // Against car 3 (10 laps) car 1 with 12 laps gets laps 1 to 10 only.
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsSpecificCar"), true);
  f.graph.CompareCar = QStringLiteral("3");
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap Analysis vs. #3"));
  EXPECT_EQ(f.graph.Chart.Series[0].Points.size(), 10u);
  f.graph.CompareCar = QStringLiteral("77");
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap Analysis vs. Current Leader"));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
}

// All Cars before the display order is built: the reference is the car leading the laps (here car
// 2), over every lap, never the first car of the table.
TEST(GapSeries, AllCarsMeasureFromTheLeaderWithoutADisplayOrder) {
  GapRace f;
  std::vector<QStringList> lists(13, QStringList{"2", "1", "3"});
  lists[0].clear();
  testsupport::PositionLists(lists);
  for (int32_t car : {f.a, f.b, f.c}) f.field[car].ClassName = QStringLiteral("GT");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(1);
  f.graph.Menu.SetChecked(QStringLiteral("mnuSelectAllCars"), true);
  for (const char* mode : {"mnuvsCurrentLeader", "mnuvsLapLeader"}) {
    f.graph.Menu.SetChecked(QString::fromLatin1(mode), true);
    f.graph.RefreshChart(sender::Timer);
    ASSERT_EQ(f.Titles(), (QStringList{"1", "2", "3"})) << mode;
    const auto& leader = f.graph.Chart.Series[1].Points;
    ASSERT_EQ(leader.size(), 12u) << mode;
    for (const ChartPoint& p : leader) EXPECT_DOUBLE_EQ(p.Y, 0.0) << mode;
    EXPECT_DOUBLE_EQ(f.graph.Chart.Series[0].Points.back().Y, -12.0) << mode;  // car 1: 12 s ahead at lap 12
    EXPECT_EQ(f.graph.Chart.Series[2].Points.size(), 10u) << mode;
  }
}

TEST(GapSeries, LapLeaderChangesPerLapAndColours) {
  GapRace f;
  // Car 2 leads lap 4; lap 5 has nobody at position 1 and keeps lap 4's reference.
  CurrentSession().LapPositionLists[4][1].Number = QStringLiteral("2");
  CurrentSession().LapPositionLists[4][2].Number = QStringLiteral("1");
  CurrentSession().LapPositionLists[5][1].Number.clear();
  f.field.Lap(f.a, 6).TrackStatus = QStringLiteral("Y");
  f.field.Lap(f.a, 6).LapStatus = QStringLiteral("P");
  f.field.Lap(f.a, 7).TrackStatus = QStringLiteral("Y");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"1"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuYellowLaps"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuPitStops"), true);
  f.graph.RefreshChart(sender::Timer);
  const auto& pts = f.graph.Chart.Series[0].Points;
  EXPECT_DOUBLE_EQ(pts[3].Y, -4.0);  // lap 4 against car 2: 404 - 400 s
  EXPECT_DOUBLE_EQ(pts[4].Y, -5.0);  // lap 5 keeps car 2
  EXPECT_DOUBLE_EQ(pts[5].Y, 0.0);   // lap 6 car 1 again
  EXPECT_EQ(pts[5].Color, clRed);    // yellow pit lap
  EXPECT_EQ(pts[6].Color, clYellow);
}

TEST(GapSeries, ExtrapolationLighterAndNotForCarsInPit) {
  GapRace f;
  f.field[f.b].Status = QStringLiteral("In Pit");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"1", "2"});
  f.graph.ExtrapolateLaps = 3;
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.RefreshChart(sender::Timer);
  const ChartSeries& s = f.graph.Chart.Series[0];
  ASSERT_EQ(s.Points.size(), 15u);
  EXPECT_DOUBLE_EQ(s.Points[12].X, 13);
  EXPECT_EQ(s.Points[14].Color, AddColorBrightness(s.Color, 50));
  EXPECT_EQ(f.graph.Chart.Series[1].Points.size(), 12u);
  // Car 1 leads and projects against itself: its lighter laps stay at 0.
  EXPECT_EQ(f.Points(0).mid(11), (QStringList{"12:0.000", "13:0.000", "14:0.000", "15:0.000"}));
}

// The projected laps against the leader at TimeScale 3: car 2 (101 s laps, 1212 s after lap 12)
// against car 1 (100 s laps, 1200 s): 1313 - 1300 = 13 s behind at lap 13, then 14 and 15 s; car 3
// (102 s laps, 1020 s after lap 10) against the leader's 1100 s at lap 11: 1122 - 1100 = 22 s, 24, 26.
TEST(GapSeries, ExtrapolatedGapsGrowByEachCarsRollingAverage) {
  GapRace f;
  CurrentSession().LiveSessionInfo.TimeScale = 3;
  for (int32_t car : {f.a, f.b, f.c}) {
    TCompetitorInfo& c = f.field[car];
    c.RollingAverage *= 3;
    for (int lap = 1; lap <= c.Laps; ++lap) {
      f.field.Lap(car, lap).LapTime *= 3;
      f.field.Lap(car, lap).ElapsedTime *= 3;
    }
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"2", "3"});
  f.graph.ExtrapolateLaps = 3;
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.RefreshChart(sender::Timer);
  ASSERT_EQ(f.Titles(), (QStringList{"2", "3"}));
  ASSERT_EQ(f.Points(0).size(), 15);
  EXPECT_EQ(f.Points(0).mid(11), (QStringList{"12:12.000", "13:13.000", "14:14.000", "15:15.000"}));
  ASSERT_EQ(f.Points(1).size(), 13);
  EXPECT_EQ(f.Points(1).mid(9), (QStringList{"10:20.000", "11:22.000", "12:24.000", "13:26.000"}));
  // Leader on top turns the signs.
  f.graph.Menu.SetChecked(QStringLiteral("mnuLeaderOnTop"), true);
  f.graph.RefreshChart(sender::Timer);
  ASSERT_EQ(f.Points(1).size(), 13);
  EXPECT_EQ(f.Points(1).at(12), QStringLiteral("13:-26.000"));
}

// Other classes excluded: the current leader is the team car's class leader (car 2, 101 s laps),
// not the overall leader (car 1, 100 s laps): car 3's 102 s laps put it 1 s further back a lap.
TEST(GapSeries, ExcludingOtherClassesMeasuresFromTheClassLeader) {
  GapRace f;
  f.field.SetClass(f.a, 0, QStringLiteral("GTP"));
  f.field.SetClass(f.b, 1, QStringLiteral("GTD"));
  f.field.SetClass(f.c, 1, QStringLiteral("GTD"));
  CurrentSession().ClassLeaders[0].LeaderIndex = f.a;
  CurrentSession().ClassLeaders[1].LeaderIndex = f.b;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().TeamCarIndex = f.c;
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[f.c];
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;
  f.Custom({"3"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.RefreshChart(sender::Timer);
  ASSERT_EQ(f.Points(0).size(), 10);
  EXPECT_EQ(f.Points(0).at(0), QStringLiteral("1:1.000"));
  EXPECT_EQ(f.Points(0).at(9), QStringLiteral("10:10.000"));
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  f.graph.RefreshChart(sender::Timer);
  ASSERT_EQ(f.Points(0).size(), 10);
  EXPECT_EQ(f.Points(0).at(9), QStringLiteral("10:20.000"));
}

TEST(GapAnalysis, AverageLapGreenLapsAndCautionOffsets) {
  GapRace f;
  // Laps 5 and 6 of the leader under yellow: 125 s (exactly 1.25 x) and 250 s (over 2 x).
  f.field.Lap(f.a, 5).TrackStatus = QStringLiteral("Y");
  f.field.Lap(f.a, 5).LapTime = 125000;
  f.field.Lap(f.a, 6).TrackStatus = QStringLiteral("Y");
  f.field.Lap(f.a, 6).LapTime = 250000;
  f.field.Lap(f.a, 6).ElapsedTime = f.field.Lap(f.a, 5).ElapsedTime + 260000;
  f.field.Lap(f.a, 8).LapStatus = QStringLiteral("P");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsAverageLap"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCautionOffset"), true);
  const GapReference ref = ComputeGapReference(f.graph, 0, 2);
  // Green laps: 1-4, 9-12 (7 follows a yellow lap, 8 is a pit lap).
  EXPECT_EQ(ref.GreenLapCount, 8);
  EXPECT_EQ(ref.GreenLapAverage, 100000);
  ASSERT_EQ(ref.CautionOffsets.size(), 15u);
  EXPECT_EQ(ref.CautionOffsets[5], 0);       // exactly 1.25 x adds nothing
  EXPECT_EQ(ref.CautionOffsets[6], 160000);  // the session-time difference less the base lap
  EXPECT_EQ(ref.CautionOffsets[14], 160000);
  EXPECT_EQ(ref.AverageLap, (f.field[f.a].ElapsedTime - 160000) / 12);
  EXPECT_TRUE(ref.SubTitle.startsWith(QStringLiteral("(Car 1:")));
  // A user's average wins.
  const GapReference user = ComputeGapReference(f.graph, 95500, 0);
  EXPECT_EQ(user.AverageLap, 95500);
  EXPECT_EQ(user.SubTitle, QStringLiteral("(User:95.500 s)"));
}

TEST(GapAnalysis, SumsOfADayAtATimeScaleStayWhole) {
  GapRace f;
  CurrentSession().LiveSessionInfo.TimeScale = 1000;
  for (int lap = 1; lap <= 12; ++lap) f.field.Lap(f.a, lap).LapTime = 100000LL * 1000 * 3;  // 300 s x 1000
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsAverageLap"), true);
  const GapReference ref = ComputeGapReference(f.graph, 0, 0);
  EXPECT_EQ(ref.GreenLapSum, 12LL * 300000000);
  EXPECT_EQ(ref.GreenLapAverage, 300000000);
}

TEST(GapAnalysis, BottomAxisRanges) {
  struct Case {
    int laps, maxLaps;
    double min, max;
  };
  for (const Case& c : {Case{50, 10, 40, 50}, Case{5, 10, 0, 5}}) {
    ChartFixture f;
    f.AddCar(QStringLiteral("1"), std::vector<int64_t>(size_t(c.laps), 100000));
    f.Custom({"1"});
    f.graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
    f.graph.Menu.SetChecked(QStringLiteral("mnuMaxLaps"), true);
    f.graph.MaxLapsToGraph = c.maxLaps;
    f.graph.RefreshChart(sender::Timer);
    EXPECT_DOUBLE_EQ(f.graph.Chart.Bottom.Minimum, c.min);
    EXPECT_DOUBLE_EQ(f.graph.Chart.Bottom.Maximum, c.max);
  }
  ChartFixture f;
  f.AddCar(QStringLiteral("1"), std::vector<int64_t>(3, 100000));
  f.Custom({"1"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), true);
  f.graph.TimeRangeMin = 36000;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(AxisValueText(f.graph.Chart.Bottom, f.graph.Chart.Bottom.Minimum), QStringLiteral("10:00:00"));
  EXPECT_TRUE(f.graph.Chart.Bottom.MaximumIsAutomatic());
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsElapsedTime"), true);
  CurrentSession().LiveSessionInfo.StartTime = 9 * 3600000 + 1800000;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(AxisValueText(f.graph.Chart.Bottom, f.graph.Chart.Bottom.Minimum), QStringLiteral("0:30:00"));
}
