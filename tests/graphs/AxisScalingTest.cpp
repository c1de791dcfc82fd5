/*
 * Checks how the chart's axis limits are set by hand: through the prompts of the bottom axis and
 * of the lap time range, and by zooming with the wheel. The prompts take their replies from the
 * fixture's answer queue, so the order of the answers must match the order in which the limits are
 * asked. An axis end that is not fixed stays automatic, and the tests check each end on its own.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "graphs/chart/ChartLayout.h"

using namespace chart;
using testsupport::ChartFixture;

namespace {

// With Y running from 0 to 100, a shift of an axis end reads directly as a percentage of the
// range.
void SeriesFrom0To100(GraphAnalysis& g) {
  g.Chart.Series.clear();
  ChartSeries s;
  s.Add(1, 0);
  s.Add(2, 100);
  g.Chart.Series.push_back(s);
}

}  // namespace

TEST(AxisScaling, BottomAxisClickFixesOnlyWhatLiesInside) {
  ChartFixture f;
  SeriesFrom0To100(f.graph);
  f.graph.Chart.Series[0].Add(12, 50);
  struct Case {
    const char* min;
    const char* max;
    bool minFixed, maxFixed, locked;
  };
  const Case cases[] = {
      {"3", "20", true, false, false},  // a maximum above the automatic one stays automatic
      {"3", "8", true, true, true},
      {"0", "0", false, false, false},
      {"15", "8", false, true, true},  // a minimum past the maximum stays automatic
  };
  // All cases share one fixture, so limits carry over: the zeros of the third case must release
  // the 3 and 8 fixed by the second.
  for (const Case& c : cases) {
    f.ui.answers = {c.min, c.max};
    f.graph.BottomAxisClick();
    const ChartAxis& b = f.graph.Chart.Bottom;
    EXPECT_EQ(!b.MinimumIsAutomatic(), c.minFixed) << c.min << " " << c.max;
    EXPECT_EQ(!b.MaximumIsAutomatic(), c.maxFixed) << c.min << " " << c.max;
    EXPECT_EQ(f.graph.Menu.Checked(QStringLiteral("mnuLockScale")), c.locked) << c.min << " " << c.max;
  }
  EXPECT_EQ(f.ui.asked.at(0), QStringLiteral("Minimum Lap to Display"));
  EXPECT_EQ(f.ui.prompts.at(0), QStringLiteral("Minimum Lap to Display (<12)"));
  // The bound shown here is the minimum of 3 just entered in the first case, while the 12 above is
  // the last lap in the series.
  EXPECT_EQ(f.ui.prompts.at(1), QStringLiteral("Maximum Lap to Display (>3)"));
}

TEST(AxisScaling, SetMinMaxZeroMaximumAndSixtyMinimum) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), {100000, 90000});
  f.graph.Menu.SetChecked(QStringLiteral("mnuSelectAllCars"), true);
  f.field[0].ClassName = QStringLiteral("GT");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // The maximum is asked first here, unlike on the bottom axis, so 0 answers the maximum and 60
  // the minimum.
  f.ui.answers = {"0", "60"};
  f.graph.SetMinMax(QStringLiteral("mnuSetMinMax"));
  const ChartAxis& left = f.graph.Chart.Left;
  EXPECT_TRUE(left.MaximumIsAutomatic());
  EXPECT_FALSE(left.MinimumIsAutomatic());
  EXPECT_DOUBLE_EQ(left.Minimum, 60);
  EXPECT_EQ(f.ui.asked.at(0), QStringLiteral("Maximum LapTime to Display"));
  // The pass ran: the car's series is there.
  EXPECT_EQ(f.graph.Chart.Series.size(), 1u);
  // A text that is no number changes nothing.
  f.ui.answers = {"abc"};
  f.graph.SetMinMax(QStringLiteral("mnuSetMinMax"));
  EXPECT_DOUBLE_EQ(f.graph.Chart.Left.Minimum, 60);
}

TEST(AxisScaling, ShiftWheelZoomsTowardsTheCursor) {
  struct Case {
    double fromTop;
    int delta;
    double min, max;
  };
  const Case cases[] = {
      {50, 120, 5, 95},     // the middle: 5 % at each end
      {5, 120, 9.5, 100},   // top tenth: only the minimum moves
      {95, 120, 0, 90.5},   // bottom tenth: only the maximum moves
      {50, -120, -5, 105},  // backward widens
  };
  // The expected shifts equal a tenth of the distance from the cursor's value to each end: 5 from
  // the top is value 95, so the minimum rises by 9.5. Each case needs a new fixture because a zoom
  // changes the limits.
  for (const Case& c : cases) {
    ChartFixture f;
    SeriesFrom0To100(f.graph);
    f.graph.WheelZoom(c.fromTop, 100, c.delta);
    EXPECT_NEAR(f.graph.Chart.Left.Minimum, c.min, 1e-9) << c.fromTop;
    EXPECT_NEAR(f.graph.Chart.Left.Maximum, c.max, 1e-9) << c.fromTop;
  }
}
