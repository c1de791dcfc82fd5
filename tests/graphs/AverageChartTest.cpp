/*
 * Checks the average lap time chart in its two forms: a running average in lap order, and one
 * built up from the best laps. Each test gives one car its lap times in milliseconds, picks it
 * through the custom car list, refreshes the chart and compares the points as texts of x and
 * seconds.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(AverageChart, RunningAverageRestartsAfterPitStops) {
  ChartFixture f;
  std::vector<int64_t> laps(14, 100000);
  laps[0] = 100000;
  laps[1] = 102000;
  laps[2] = 104000;
  laps[11] = 120000;
  laps[12] = 110000;
  laps[5] = 3599999;  // ignored
  const int32_t car = f.AddCar(QStringLiteral("5"), laps);
  f.field.Lap(car, 10).LapStatus = QStringLiteral("P");
  f.Custom({QStringLiteral("5")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuAverageLaptimes"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Average Lap Times (s)"));
  // Lap 6 gives no point, so from lap 7 on a point's index is the lap number minus 2: index 8 is
  // lap 10, index 9 is lap 11.
  const QStringList p = f.Points(0);
  EXPECT_EQ(p.mid(0, 3), (QStringList{"1:100.000", "2:101.000", "3:102.000"}));
  EXPECT_FALSE(p.join(',').contains(QLatin1String("6:")));
  EXPECT_EQ(p.at(9), QStringLiteral("11:100.000"));   // lap 11 alone
  EXPECT_EQ(p.at(10), QStringLiteral("12:120.000"));  // restarts again at lap 12
  EXPECT_EQ(p.at(11), QStringLiteral("13:115.000"));  // laps 12 and 13
  // Lap 10 still belongs to the first stint's average.
  EXPECT_NEAR(f.graph.Chart.Series[0].Points[8].Y, (100 + 102 + 104 + 100 * 6) / 9.0, 1e-9);
}

TEST(AverageChart, SortedFromTheBestLapUp) {
  ChartFixture f;
  const int32_t car = f.AddCar(QStringLiteral("7"), {103000, 101000, 102000});
  TLapTimesArray best;
  best.SetLength(4);
  // The first point comes from slot 1, not slot 0; the second is (101 + 102) / 2 = 101.5.
  best[1].LapTime = 101000;
  best[2].LapTime = 102000;
  best[3].LapTime = 103000;
  f.field[car].BestLaps = best;
  // AddCar made this assignment before BestLaps was filled, so it is repeated here.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({QStringLiteral("7")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuAverageLaptimes"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuSortByLapTimes"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Average Lap Times (s) (Sorted)"));
  EXPECT_EQ(f.graph.Chart.Bottom.Title, QStringLiteral("Laps Averaged"));
  EXPECT_EQ(f.Points(0), (QStringList{"1:101.000", "2:101.500", "3:102.000"}));
}
