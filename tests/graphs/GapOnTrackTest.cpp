/*
 * Checks the gap charts that place a car by the leader's lap: the gap on track, plotted from
 * values stored with the laps or their line crossings, and the gap to the leader or class leader,
 * worked out from elapsed times. Each test fills the laps by hand, copies LiveCompetitors to
 * DisplayCompetitors, names the cars with Custom, checks a menu item and calls RefreshChart. The
 * resulting points are compared as "x:y" text, with the gap in seconds.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(GapOnTrack, OnePointALapOrOneAtEachLine) {
  // The menu item for a point at each line is checked in both passes, yet with three time lines
  // the chart still gives one point a lap.
  for (int lines : {3, 5}) {
    ChartFixture f;
    CurrentSession().TrackData.TimeLines.SetLength(lines);
    for (int k = 0; k < lines; ++k) CurrentSession().TrackData.TimeLines[k].Name = QStringLiteral("T%1").arg(k);
    const int32_t car = f.AddCar(QStringLiteral("12"), {100000, 100000});
    for (int lap = 1; lap <= 2; ++lap) {
      TLapTimes& t = f.field.Lap(car, lap);
      // The leader's laps 12 and 13 become the x values, not the car's own laps 1 and 2.
      t.LeaderLap = 11 + lap;
      t.GapOnTrack = 1500 * lap;
      t.Crossings.SetLength(lines);
      // These differ from the lap's own 1500 and 3000 ms, so the expected points tell which source
      // was plotted.
      for (int k = 0; k < lines; ++k) t.Crossings[k].GapOnTrack = 1000 + k;
    }
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    f.Custom({"12"});
    f.graph.Menu.SetChecked(QStringLiteral("mnuGapOnTrackAnalysis"), true);
    f.graph.Menu.SetChecked(QStringLiteral("mnuGapAtEachLine"), true);
    f.graph.RefreshChart(sender::Timer);
    EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap On Track Analysis"));
    if (lines == 3) {
      EXPECT_EQ(f.Points(0), (QStringList{"12:1.500", "13:3.000"}));
    } else {
      const QStringList p = f.Points(0);
      ASSERT_EQ(p.size(), 10);
      // The five crossings spread over one lap in steps of 1 / (5 - 1): line k of the first lap
      // lies at 12 + k * 0.25, so the last falls on 13. Two laps of five lines make the ten
      // points.
      EXPECT_EQ(p.mid(0, 5), (QStringList{"12:1.000", "12.25:1.001", "12.5:1.002", "12.75:1.003", "13:1.004"}));
      EXPECT_EQ(f.graph.Chart.Series[0].Points[1].Label, QStringLiteral("12-T1"));
    }
  }
}

TEST(GapOnTrack, GapToLeaderOnTheTrack) {
  ChartFixture f;
  const int32_t leader = f.AddCar(QStringLiteral("1"), std::vector<int64_t>(3, 100000));
  const int32_t lapped = f.AddCar(QStringLiteral("7"), std::vector<int64_t>(2, 103000));
  // Only car 1 gets a class; the class mode at the end depends on car 7 having none.
  f.field.SetClass(leader, 0, QStringLiteral("GTP"));
  CurrentSession().LapPositionLists.SetLength(4);
  for (int lap = 1; lap <= 3; ++lap) {
    CurrentSession().LapPositionLists[lap].SetLength(3);
    CurrentSession().LapPositionLists[lap][1].Number = QStringLiteral("1");
    CurrentSession().LapPositionLists[lap][2].Number = QStringLiteral("7");
  }
  // Car 7 crosses 3 s after the leader on lap 1, and on its lap 2 the leader is on lap 3.
  f.field.Lap(lapped, 1).LeaderLap = 1;
  f.field.Lap(lapped, 1).ElapsedTime = 103000;
  // LeaderLap picks both the x value and the leader's lap to compare with: 306 s against 300 s
  // after lap 3 gives "3:6.000", and x = 2 has no point.
  f.field.Lap(lapped, 2).LeaderLap = 3;
  f.field.Lap(lapped, 2).ElapsedTime = 306000;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"7"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuGapToLeaderAnalysis"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap To Leader Analysis"));
  EXPECT_EQ(f.Points(0), (QStringList{"1:3.000", "3:6.000"}));
  // Class mode without a team car class finds only cars without a class.
  f.graph.Menu.SetChecked(QStringLiteral("mnuGapToClassLeaderAnalysis"), true);
  for (int lap = 1; lap <= 3; ++lap) f.field.Lap(lapped, lap > 2 ? 2 : lap).ClassLeaderLap = lap;
  // The loop's last pass leaves 3 in lap 2, so 2 is put back here; the class chart then shows x =
  // 2 although LeaderLap is still 3.
  f.field.Lap(lapped, 2).ClassLeaderLap = 2;
  CurrentSession().TeamCarInfo.ClassNr = -1;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Gap To Class Leader Analysis"));
  EXPECT_EQ(f.Points(0), (QStringList{"1:0.000", "2:0.000"}));  // car 7 is its own class leader
}
