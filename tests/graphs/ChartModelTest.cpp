/*
 * Checks the JSON template of a chart in both directions. A model is written and read back into a
 * fresh one, so what is compared has passed through the text. Malformed templates must throw and
 * leave the target as it was, while out-of-range numbers are adjusted and accepted.
 */
#include <gtest/gtest.h>

#include "graphs/chart/ChartModel.h"

using namespace chart;

TEST(ChartModel, TemplateKeepsSeriesAxesTitlesColoursAndData) {
  ChartModel c;
  c.Title = QStringLiteral("Lap Times (s)");
  c.Bottom.DateTimeFormat = QStringLiteral("h:mm:ss");
  c.Bottom.LabelsAngle = 45;
  c.Left.SetMinMax(60, 120.5);
  // The minimum is automatic and the maximum fixed, so the flags of the two ends must be kept
  // apart.
  c.Left.AutomaticMinimum = true;
  ChartSeries s;
  s.Kind = SeriesKind::Point;
  s.Title = QStringLiteral("12-Smith");
  s.Color = 0x123456;
  s.Shape = PointerStyle::Donut;
  // No colour is given here: the point must come back with kSeriesColor, not with the series' own
  // 0x123456.
  s.Add(1, 101.25, QStringLiteral("1"));
  s.Add(2, 99.5, QStringLiteral("2"), clRed);
  c.Series.push_back(s);
  c.Series.push_back(ChartSeries{});
  c.Series.back().Kind = SeriesKind::Bar;

  ChartModel back;
  ChartFromJson(ChartToJson(c), back);
  EXPECT_EQ(back.Title, c.Title);
  EXPECT_EQ(back.Bottom.DateTimeFormat, QStringLiteral("h:mm:ss"));
  EXPECT_EQ(back.Bottom.LabelsAngle, 45);
  EXPECT_FALSE(back.Left.Automatic);
  EXPECT_TRUE(back.Left.AutomaticMinimum);
  EXPECT_FALSE(back.Left.AutomaticMaximum);
  EXPECT_DOUBLE_EQ(back.Left.Maximum, 120.5);
  ASSERT_EQ(back.Series.size(), 2u);
  EXPECT_EQ(back.Series[0].Kind, SeriesKind::Point);
  EXPECT_EQ(back.Series[0].Shape, PointerStyle::Donut);
  EXPECT_EQ(back.Series[0].Color, 0x123456);
  ASSERT_EQ(back.Series[0].Points.size(), 2u);
  EXPECT_EQ(back.Series[0].Points[0].Color, kSeriesColor);
  EXPECT_EQ(back.Series[0].Points[1].Color, clRed);
  EXPECT_EQ(back.Series[0].Points[1].Label, QStringLiteral("2"));
  EXPECT_EQ(back.Series[1].Kind, SeriesKind::Bar);
}

TEST(ChartModel, BadTemplateIsRefusedAndLeavesTheChart) {
  ChartModel c;
  c.Title = QStringLiteral("kept");
  c.Series.resize(1);
  // Each of the 1001 series is valid by itself, so only their number can be refused.
  QByteArray many = "{\"format\":\"teskaro-chart\",\"series\":[";
  for (int i = 0; i < 1001; ++i) many += QByteArray(i ? "," : "") + "{\"kind\":\"line\"}";
  many += "]}";
  const QByteArray cases[] = {
      "not json",
      "{\"format\":\"other\"}",
      "{\"format\":\"teskaro-chart\",\"series\":[{\"kind\":\"pie\"}]}",
      "{\"format\":\"teskaro-chart\",\"series\":[{\"kind\":\"line\",\"points\":[[1]]}]}",
      "{\"format\":\"teskaro-chart\",\"series\":[{\"kind\":\"line\",\"points\":[[\"a\",2]]}]}",
      many,
  };
  for (const QByteArray& bad : cases) {
    // The same chart goes through all the cases, so a template applied in part before its error
    // would show here.
    EXPECT_THROW(ChartFromJson(bad, c), EChartFile) << bad.left(60).constData();
    EXPECT_EQ(c.Title, QStringLiteral("kept"));
    EXPECT_EQ(c.Series.size(), 1u);
  }
  // Out-of-range values are held to their bounds.
  ChartFromJson("{\"format\":\"teskaro-chart\",\"series\":[{\"kind\":\"line\",\"shape\":99,\"penWidth\":-5}]}", c);
  // Shape 99 is held at Arrow and width -5 at 0.
  EXPECT_EQ(c.Series.at(0).Shape, PointerStyle::Arrow);
  EXPECT_EQ(c.Series.at(0).PenWidth, 0);
}
