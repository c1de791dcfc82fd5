/*
 * Checks how a chart series gets its colour, pointer shape, pen width and transparency, and where
 * the caution bands fall on the lap axis. Each test builds a ChartFixture, writes its inputs into
 * the shared CurrentSession() and CurrentSettings(), calls the graph directly and reads the result
 * back from its Chart. Input boxes are answered from the fixture's scripted ui, so an answer has
 * to be set before the call that asks for it.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "model/ColorPalette.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(ChartStyling, ColourShapeAndWidthDefaults) {
  ChartFixture f;
  CurrentSettings().GraphPalette = DynArray<int32_t>{0x000011, 0x000022, 0x000033};
  CurrentSettings().DefaultCarColor = 0xFFFFFF;
  TCompetitorInfo car;
  // With -1 the car has no graph colour of its own, so the lookup goes on to CarColor and, where
  // that is only the default, to the palette.
  car.GraphColor = -1;
  car.GraphShape = -1;
  car.GraphSize = -1;
  car.GraphWidth = -1;
  car.CarColor = CurrentSettings().DefaultCarColor;
  car.TransponderID = 7;
  // The remainder 1 is a zero-based index, so the second palette entry is expected.
  EXPECT_EQ(GraphAnalysis::SeriesColorOf(CurrentSession(), car), 0x000022);  // 7 mod 3
  car.CarColor = 0x0000AA;
  EXPECT_EQ(GraphAnalysis::SeriesColorOf(CurrentSession(), car), 0x0000AA);
  // GraphColor wins over a CarColor that differs from the default, which in turn wins over the
  // palette.
  car.GraphColor = 0x00BB00;
  EXPECT_EQ(GraphAnalysis::SeriesColorOf(CurrentSession(), car), 0x00BB00);
  EXPECT_EQ(GraphAnalysis::PointerStyleForIndex(9), PointerStyle::Circle);
  EXPECT_EQ(GraphAnalysis::PointerStyleForIndex(8), PointerStyle::Donut);
  EXPECT_EQ(GraphAnalysis::PointerStyleForIndex(3), PointerStyle::LeftTriangle);
  // Width 0 hides the line through full transparency; the series itself stays in the chart.
  f.graph.GraphLineWidth = 0;
  f.graph.StyleLineSeries(car, nullptr);
  EXPECT_EQ(f.graph.Chart.Series.at(0).Transparency, 100);
  EXPECT_EQ(f.graph.Chart.Series.at(0).Shape, PointerStyle::Triangle);  // one series there when styled
}

TEST(ChartStyling, LineWidthAppliesToEverySeries) {
  ChartFixture f;
  f.graph.Chart.Series.resize(3);
  f.graph.Chart.Series[0].Title = QStringLiteral("5");
  f.graph.Chart.Series[1].Title = QStringLiteral("7-Smith");
  // At width 2 the series "7-Smith" is expected at twice the width, 4, while the plain "5" and the
  // "-Lap 3" title stay at 2.
  f.graph.Chart.Series[2].Title = QStringLiteral("7-Lap 3");
  f.ui.answers = {"0"};
  f.graph.setLineWidth(QStringLiteral("mnuLineWidth"));
  for (const ChartSeries& s : f.graph.Chart.Series) EXPECT_EQ(s.Transparency, 100);
  f.ui.answers = {"2"};
  f.graph.setLineWidth(QStringLiteral("mnuLineWidth"));
  EXPECT_EQ(f.graph.Chart.Series[0].PenWidth, 2);
  EXPECT_EQ(f.graph.Chart.Series[1].PenWidth, 4);
  EXPECT_EQ(f.graph.Chart.Series[2].PenWidth, 2);
  EXPECT_EQ(f.graph.Chart.Series[1].Transparency, 0);
  // Text that is no number only brings the message; the width 2 from the answer before is kept.
  f.ui.answers = {"wide"};
  f.graph.setLineWidth(QStringLiteral("mnuLineWidth"));
  EXPECT_EQ(f.ui.messages, QStringList{"Invalid integer:wide. Please try again."});
  EXPECT_EQ(f.graph.GraphLineWidth, 2);
}

TEST(ChartStyling, CautionBandsOnTheLapAxis) {
  struct Case {
    const char* runType;
    bool teamYellowOwnLap;
    int bands;
  };
  // The same yellow lap 12 is present in all three cases, so the run type "P" alone accounts for
  // the missing bands in the last one.
  const Case cases[] = {{"R", false, 1}, {"R", true, 2}, {"P", false, 0}};
  for (const Case& c : cases) {
    ChartFixture f(QLatin1String(c.runType));
    CurrentSession().LapPositionLists.SetLength(21);
    for (int lap = 0; lap <= 20; ++lap) {
      // Position 1 is the lap's leader and slot 0 stays unused, hence two entries for one car.
      CurrentSession().LapPositionLists[lap].SetLength(2);
      CurrentSession().LapPositionLists[lap][1].Number = QStringLiteral("1");
      CurrentSession().LapPositionLists[lap][1].TrackStatus = lap == 12 ? QStringLiteral("Y") : QStringLiteral("G");
    }
    if (c.teamYellowOwnLap) {
      CurrentSession().TeamCarInfo.RegNr = QStringLiteral("5");
      CurrentSession().TeamCarInfo.LapTimes.SetLength(21);
      for (int lap = 1; lap <= 20; ++lap) CurrentSession().TeamCarInfo.LapTimes[lap].TrackStatus = QStringLiteral("G");
      // Lap 12 is yellow in both records and lap 15 only in the team car's, so a second band shows
      // that the team car's laps were read.
      CurrentSession().TeamCarInfo.LapTimes[12].TrackStatus = QStringLiteral("Y");
      CurrentSession().TeamCarInfo.LapTimes[15].TrackStatus =
          QStringLiteral("Yellow");  // the leader's record says green
    }
    f.graph.Menu.SetChecked(QStringLiteral("mnuLapStatus"), true);
    f.graph.LapStatusColor(10, 20);
    ASSERT_EQ(static_cast<int>(f.graph.Chart.Bands.size()), c.bands) << c.runType;
    // The "P" case has no band to index. A yellow lap 12 is shaded from 12 - 1 = 11 to 12 + 1 =
    // 13.
    if (c.bands > 0) {
      EXPECT_DOUBLE_EQ(f.graph.Chart.Bands[0].X0, 11);
      EXPECT_DOUBLE_EQ(f.graph.Chart.Bands[0].X1, 13);
    }
  }
}
