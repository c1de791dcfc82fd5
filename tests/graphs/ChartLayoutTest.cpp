/*
 * Checks where a chart's parts land on screen. Most tests fill a ChartModel, lay it out in a
 * rectangle and ask the ChartLayout for ranges, positions, ticks or hits. Two also render the
 * model, and one of them reads pixels at the positions that a layout of the same size gives. The
 * text and step helpers of the axes are called directly.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "graphs/chart/ChartLayout.h"
#include "common/TestSupport.h"
#include "graphs/chart/ChartView.h"

using namespace chart;

namespace {

// Over laps 1 to 10, series 0 runs from 101 to 110 and series 1 from 106 to 115. The ranges, hits
// and pixels checked below depend on these numbers.
ChartModel TwoSeries() {
  ChartModel c;
  c.Title = QStringLiteral("Lap Times (s)");
  c.Bottom.Title = QStringLiteral("Lap");
  c.Left.Title = QStringLiteral("Lap Time (s)");
  for (int s = 0; s < 2; ++s) {
    ChartSeries series;
    series.Title = s == 0 ? QStringLiteral("5") : QStringLiteral("7");
    series.PointerSize = 3;
    for (int lap = 1; lap <= 10; ++lap) series.Add(lap, 100 + lap + s * 5, QString::number(lap));
    c.Series.push_back(series);
  }
  return c;
}

}  // namespace

TEST(ChartLayout, ValuesAndScreenPositionsMapBothWays) {
  const ChartModel c = TwoSeries();
  const FixedTextMetrics metrics;
  const ChartLayout layout(c, QRectF(0, 0, 800, 500), metrics);
  EXPECT_DOUBLE_EQ(layout.Range(AxisSide::Bottom).Min, 1);
  EXPECT_DOUBLE_EQ(layout.Range(AxisSide::Bottom).Max, 10);
  EXPECT_DOUBLE_EQ(layout.Range(AxisSide::Left).Min, 101);
  EXPECT_DOUBLE_EQ(layout.Range(AxisSide::Left).Max, 115);
  EXPECT_DOUBLE_EQ(layout.XToScreen(1), layout.Plot().left());
  EXPECT_DOUBLE_EQ(layout.XToScreen(10), layout.Plot().right());
  EXPECT_DOUBLE_EQ(layout.YToScreen(101), layout.Plot().bottom());
  // Title above, legend right of the plot, two rows.
  EXPECT_LT(layout.TitleRect().bottom(), layout.Plot().top());
  EXPECT_GT(layout.LegendRect().left(), layout.Plot().right());
  ASSERT_EQ(layout.Legend().size(), 2u);
}

TEST(ChartLayout, HitTestsFindPointLegendRowAxisAndTitle) {
  const ChartModel c = TwoSeries();
  const FixedTextMetrics metrics;
  const ChartLayout layout(c, QRectF(0, 0, 800, 500), metrics);
  const QPointF lap12(layout.XToScreen(4), layout.YToScreen(109));  // car 7's lap 4
  // Lap 4 of series 1 is 100 + 4 + 5 = 109, at index 3 because laps start at 1. The spot is 2 px
  // right and 1 px up, so a near miss must still hit.
  const auto hit = layout.HitPoint(lap12 + QPointF(2, -1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Series, 1);
  EXPECT_EQ(hit->Index, 3);
  // On the line between two points: the nearer end.
  const QPointF between = (layout.ToScreen(c.Series[0].Points[4], AxisSide::Left) * 0.7 +
                           layout.ToScreen(c.Series[0].Points[5], AxisSide::Left) * 0.3);
  // The spot lies 30% of the way from index 4 to index 5, so index 4 is nearer.
  const auto onLine = layout.HitPoint(between);
  ASSERT_TRUE(onLine);
  EXPECT_EQ(onLine->Series, 0);
  EXPECT_EQ(onLine->Index, 4);
  EXPECT_FALSE(layout.HitPoint(QPointF(layout.Plot().left() + 5, layout.Plot().top() + 5)));
  EXPECT_EQ(layout.LegendRowAt(layout.Legend()[1].Rect.center()), 1);
  EXPECT_EQ(layout.LegendRowAt(QPointF(1, 1)), -1);
  EXPECT_EQ(layout.PartAt(layout.TitleRect().center()), ChartPart::Title);
  EXPECT_EQ(layout.PartAt(QPointF(layout.Plot().left() - 5, layout.Plot().center().y())), ChartPart::LeftAxis);
  EXPECT_EQ(layout.PartAt(QPointF(layout.Plot().center().x(), layout.Plot().bottom() + 5)), ChartPart::BottomAxis);
}

TEST(ChartLayout, OverlappingPointLabelsLeaveTheLaterOneOut) {
  ChartModel c;
  ChartSeries s;
  s.Add(0, 1, QStringLiteral("10:00:00"));
  s.Add(0.1, 2, QStringLiteral("10:00:05"));  // 8 px from the first: its box meets it
  s.Add(10, 3, QStringLiteral("10:05:00"));
  c.Series.push_back(s);
  c.LegendVisible = false;
  const FixedTextMetrics metrics(6, 10);
  const ChartLayout layout(c, QRectF(0, 0, 820, 400), metrics);
  QStringList shown;
  for (const AxisTick& t : layout.Ticks(AxisSide::Bottom)) shown << t.Text;
  EXPECT_EQ(shown, (QStringList{QStringLiteral("10:00:00"), QStringLiteral("10:05:00")}));
  // Values in place of point labels.
  c.Bottom.LabelsFromPoints = false;
  // A new layout is built after the model change. Its first tick now shows the value 0 where the
  // first point's label stood.
  const ChartLayout values(c, QRectF(0, 0, 820, 400), metrics);
  EXPECT_EQ(values.Ticks(AxisSide::Bottom).front().Text, QStringLiteral("0"));
}

TEST(ChartLayout, DayFractionLabelsAndSteps) {
  ChartAxis axis;
  axis.DateTimeFormat = QStringLiteral("h:mm:ss");
  EXPECT_EQ(AxisValueText(axis, 0.5), QStringLiteral("12:00:00"));
  EXPECT_EQ(AxisValueText(axis, (9 * 3600 + 5 * 60 + 7) / 86400.0), QStringLiteral("9:05:07"));
  EXPECT_DOUBLE_EQ(LabelStep(10, 1, 20, false), 1);
  EXPECT_DOUBLE_EQ(LabelStep(100, 1, 20, false), 5);
  // 700 / 20 is 35, which goes up to 50, while 100 / 20 is 5 as it stands.
  EXPECT_DOUBLE_EQ(LabelStep(700, 1, 20, false), 50);
  // An hour over 10 is 360 s, which goes up to 600 s, written as a fraction of a day.
  EXPECT_DOUBLE_EQ(LabelStep(1.0 / 24, 0, 10, true), 600 / 86400.0);
}

TEST(ChartLayout, RendersIntoAPictureWithBandsBehindTheSeries) {
  ChartModel c = TwoSeries();
  c.Bands.push_back(ChartBand{3, 5, clYellow});
  c.Series[0].Color = clRed;
  // With no point marks and a pen 3 wide, the pixel read at a point's position tests the line
  // itself.
  c.Series[0].PointerVisible = false;
  c.Series[0].PenWidth = 3;
  const QImage image = RenderChartImage(c, QSize(800, 500));
  ASSERT_FALSE(image.isNull());
  image.save(testsupport::PicturePath(QStringLiteral("chart-layout.png")));
  // A layout of the rendered size tells where to read the pixels. The metrics get a non-const
  // pointer to a const image, hence the cast.
  const FontTextMetrics metrics(DefaultChartFonts(), const_cast<QImage*>(&image));
  const ChartLayout layout(c, QRectF(0, 0, 800, 500), metrics);
  // Inside the band away from the lines: yellow; outside: the white background.
  // Between two grid lines, away from the series.
  const auto& ticks = layout.Ticks(AxisSide::Left);
  ASSERT_GE(ticks.size(), 2u);
  const double free = (ticks[0].Pos + ticks[1].Pos) / 2;
  // 4.25 is inside the band from 3 to 5 and off the whole laps, where the points are. 8.25 is the
  // matching spot outside the band.
  const QPointF inBand(layout.XToScreen(4.25), free);
  EXPECT_EQ(image.pixelColor(inBand.toPoint()), QColor(Qt::yellow));
  EXPECT_EQ(image.pixelColor(QPoint(int(layout.XToScreen(8.25)), int(free))), QColor(Qt::white));
  // Car 5's line is drawn in its colour over the band.
  const QPointF onLine = layout.ToScreen(c.Series[0].Points[3], AxisSide::Left);
  // Index 3 is lap 4, inside the band, so red here means the line covers the band.
  EXPECT_EQ(image.pixelColor(onLine.toPoint()), QColor(Qt::red));
}

// Values near the ends of a double overflow the axis span: they still land on the plot's edges,
// and a chart of them draws its lines and point marks.
TEST(ChartLayout, ValuesAtTheEndsOfADoubleLandOnThePlotsEdges) {
  ChartModel c;
  for (const auto kind : {SeriesKind::Line, SeriesKind::Bar}) {
    ChartSeries s;
    s.Kind = kind;
    s.PenWidth = 5;
    s.PointerSize = 4;
    // The span of 3.4e308 is too large for a double and becomes infinite. Dividing by it would put
    // 5 on the left edge and make the maximum infinity over infinity, which is not a number.
    s.Add(-1.7e308, 1.7e308, QString());
    s.Add(1.7e308, -1.7e308, QString());
    s.Add(5, 3, QString());
    c.Series.push_back(s);
  }
  const FixedTextMetrics metrics;
  const ChartLayout layout(c, QRectF(0, 0, 640, 480), metrics);
  EXPECT_DOUBLE_EQ(layout.XToScreen(-1.7e308), layout.Plot().left());
  EXPECT_DOUBLE_EQ(layout.XToScreen(1.7e308), layout.Plot().right());
  EXPECT_DOUBLE_EQ(layout.YToScreen(1.7e308), layout.Plot().top());
  EXPECT_DOUBLE_EQ(layout.YToScreen(-1.7e308), layout.Plot().bottom());
  EXPECT_NEAR(layout.XToScreen(5), layout.Plot().center().x(), 1);
  EXPECT_FALSE(RenderChartImage(c, QSize(160, 120)).isNull());
}
