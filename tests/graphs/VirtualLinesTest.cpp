#include <gtest/gtest.h>

#include "GapFixture.h"

using namespace chart;
using testsupport::GapRace;

TEST(VirtualLines, LapsBehindTheLeaderCountedFromTheLargestGap) {
  GapRace f;
  // Car 3 is 250 s down on the leader at its last lap.
  f.field.Lap(f.c, 10).ElapsedTime = 1000000 + 250000;
  f.field[f.a].ElapsedTime = 1200000;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"1", "3"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.VirtualCars = {"L"};
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(), (QStringList{"1", "3", "1-Lap", "2-Lap"}));
  EXPECT_EQ(f.graph.Chart.Series[2].Color, clBlack);
  // Lap 1 of the line one lap down: the leader's lap 2 against its lap 1.
  EXPECT_DOUBLE_EQ(f.graph.Chart.Series[2].Points.at(0).Y, 100.0);
  f.graph.SetDarkMode(true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Series[2].Color, clSilver);
}

TEST(VirtualLines, LapsDownOnACarAndShiftedCars) {
  GapRace f;
  f.Custom({"1", "2"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.VirtualCars = {"2G30", "3L"};
  f.graph.RefreshChart(sender::Timer);
  const QStringList titles = f.Titles();
  ASSERT_GE(titles.size(), 4);
  EXPECT_EQ(titles.at(2), QStringLiteral("2-30s"));
  EXPECT_EQ(titles.at(3), QStringLiteral("3-1 Lap"));
  EXPECT_EQ(f.graph.Chart.Series[2].Color, f.graph.Chart.Series[1].Color);  // car 2's colour
  EXPECT_EQ(f.graph.Chart.Series[3].Color, clBlack);                        // car 3 is not drawn
  // Without Leader On Top the shifted car lies 30 s further up; with it, down.
  EXPECT_DOUBLE_EQ(f.graph.Chart.Series[2].Points[0].Y - f.graph.Chart.Series[1].Points[0].Y, 30.0);
  f.graph.Menu.SetChecked(QStringLiteral("mnuLeaderOnTop"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_DOUBLE_EQ(f.graph.Chart.Series[2].Points[0].Y - f.graph.Chart.Series[1].Points[0].Y, -30.0);
  // Unknown cars draw nothing and add no car.
  f.graph.VirtualCars = {"99G5", "98L"};
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(), (QStringList{"1", "2"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
}

TEST(VirtualLines, AStrayGapAsksForNoMoreLinesThanTheCarHasLaps) {
  GapRace f;
  f.field.Lap(f.c, 10).ElapsedTime = 900000000;  // a broken lap record far behind
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"3"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsCurrentLeader"), true);
  f.graph.VirtualCars = {"L"};
  f.graph.RefreshChart(sender::Timer);
  EXPECT_LE(f.graph.Chart.Series.size(), 1u + 12u);
}
