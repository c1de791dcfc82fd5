/*
 * Checks the legend of the track map: which rows LayoutLegend produces, where it places them,
 * which colours they take, and what PaintLegend then puts into an image. The fixture fills the
 * shared session with three ranked cars, and each test changes session fields or map options
 * before asking for a new layout. A layout is a plain list of items, so most checks read labels,
 * centres and fills directly, and just the last test looks at pixels.
 */
#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "trackmap/core/Legend.h"

namespace {

using Shape = LegendItem::Shape;

class LegendTest : public testsupport::TrackMapTest {
 protected:
  LegendTest() {
    for (const char* n : {"7", "12", "3"}) field.Add(QString::fromLatin1(n));
    // Ranks start at entry 1 and entry 0 stays unused, so three cars need length 4: rank 1 is car
    // 7, rank 2 is car 12 and rank 3 is car 3.
    CurrentSession().RankOrder.SetLength(4);
    for (int i = 0; i < 3; ++i) CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    map.CarFont.Font = QFont(QStringLiteral("Sans"), 10);
  }
  // Keeps the order of the items, so one comparison checks both which rows exist and their
  // sequence.
  QStringList Labels(const std::vector<LegendItem>& items) {
    QStringList labels;
    for (const LegendItem& item : items) labels << item.Label;
    return labels;
  }
};

TEST_F(LegendTest, RowsFollowTheSessionAndTheOptions) {
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  std::vector<LegendItem> items = LayoutLegend(map, QSize(635, 337));
  EXPECT_EQ(Labels(items), (QStringList{"Race Leader", "On Track", "In Pit Lane", "Lapped Cars", "TRACK", "YELLOW FLAG",
                                        "RED FLAG", "PIT LANE"}));
  // The sample numbers come from the rank order: rank 1 for the leader, rank 2 for both the
  // on-track and the pit row, rank 3 for the lapped row.
  EXPECT_EQ(items[0].Kind, Shape::Diamond);
  EXPECT_EQ(items[0].Number, QStringLiteral("7"));
  EXPECT_EQ(items[1].Number, QStringLiteral("12"));
  EXPECT_EQ(items[2].Number, QStringLiteral("12"));
  EXPECT_EQ(items[3].Kind, Shape::Square);
  EXPECT_EQ(items[3].Number, QStringLiteral("3"));
  // Practice without "Highlight Leader in PQ": "On Track" at the top; hidden pit cars leave their row out.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  map.Options.HidePitCars = true;
  items = LayoutLegend(map, QSize(635, 337));
  EXPECT_EQ(Labels(items).mid(0, 2), (QStringList{"On Track", "Out Lap"}));
  // Read from the layout itself, so the check holds for whatever radius was chosen: the first
  // symbol sits two radii in from the left and the top.
  const int32_t r = items[0].Radius;
  EXPECT_EQ(items[0].Centre, (TPoint{2 * r, 2 * r}));
  map.Options.HighlightLeaderinPQ = true;
  EXPECT_EQ(LayoutLegend(map, QSize(635, 337))[0].Label, QStringLiteral("Leader"));
  // No order: symbols without numbers.
  CurrentSession().RankOrder.SetLength(1);
  // Length 1 leaves just entry 0, so no rank has a car to supply a number.
  for (const LegendItem& item : LayoutLegend(map, QSize(635, 337))) EXPECT_TRUE(item.Number.isEmpty()) << item.Label;
}

TEST_F(LegendTest, NumbersTakeWhiteOrBlackByLuminance) {
  EXPECT_EQ(LegendNumberColour(clGreen), clWhite);
  EXPECT_EQ(LegendNumberColour(clYellow), clBlack);
  EXPECT_EQ(LegendNumberColour(clLime), clBlack);
  EXPECT_EQ(LegendNumberColour(clBlue), clWhite);
  // The point count doubles once the radius passes 8, 16 and 32, so each value here sits on or
  // just beyond a step.
  EXPECT_EQ(LegendCircle(0, 0, 8).size(), 8u);
  EXPECT_EQ(LegendCircle(0, 0, 9).size(), 16u);
  EXPECT_EQ(LegendCircle(0, 0, 17).size(), 32u);
  EXPECT_EQ(LegendCircle(0, 0, 33).size(), 64u);
  // At radius 10 this corner lies 13 from the centre, at radius 1 exactly 1: the extra reach is
  // not a constant.
  EXPECT_EQ(LegendDiamond(10, 10, 10)[1], QPoint(10 + 10 + 2 + 1, 10));
  EXPECT_EQ(LegendDiamond(10, 10, 1)[1], QPoint(11, 10));
}

TEST_F(LegendTest, ALowWindowWrapsIntoColumnsAndTheBarsRestartHigher) {
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  const std::vector<LegendItem> tall = LayoutLegend(map, QSize(635, 2000));
  for (const LegendItem& item : tall) EXPECT_EQ(item.Centre.X, tall[0].Centre.X) << item.Label;
  const int32_t r = tall[0].Radius;
  // With the first centre at two radii, a height of four radii holds one symbol, so the second
  // must start another column.
  const std::vector<LegendItem> low = LayoutLegend(map, QSize(635, 4 * r));
  ASSERT_EQ(low.size(), 8u);
  EXPECT_GT(low[1].Centre.X, low[0].Centre.X);
  EXPECT_EQ(low[1].Centre.Y, 2 * r);
  EXPECT_EQ(low[4].Centre.Y, r);  // the first bar of a new column
  for (size_t i = 1; i < low.size(); ++i) EXPECT_GE(low[i].Centre.X, low[i - 1].Centre.X) << low[i].Label;
}

TEST_F(LegendTest, TrackBarShadeFollowsTheBackground) {
  map.Options.TrackFlag = true;
  // Lays the legend out afresh on each call, so it sees the options set just before; -1 stands for
  // a missing row and equals none of the expected colours.
  const auto trackBar = [this] {
    for (const LegendItem& item : LayoutLegend(map, QSize(635, 337)))
      if (item.Label == u"TRACK") return item.Fill;
    return TColor(-1);
  };
  map.BGColor = clWhite;
  EXPECT_EQ(trackBar(), clGreen);
  map.BGColor = clBlack;
  EXPECT_EQ(trackBar(), clLime);
  map.Options.TrackFlag = false;
  map.TrackColor = 0x445566;
  EXPECT_EQ(trackBar(), 0x445566);
}

TEST_F(LegendTest, PaintsSymbolsInTheirColours) {
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  map.BGColor = clBlack;
  map.LeaderColor = clLime;
  map.TrackWidth = 12;
  CurrentSettings().DefaultCarColor = clGreen;
  CurrentSettings().PitCarColor = 0x00A5FF;
  const std::vector<LegendItem> items = LayoutLegend(map, QSize(635, 337));
  QImage image(635, 337, QImage::Format_ARGB32);
  PaintLegend(image, map, items);
  image.save(testsupport::PicturePath(QStringLiteral("trackmap-legend.png")));
  // A point inside the diamond away from its number, and a bar's fill.
  const LegendItem& leader = items[0];
  EXPECT_EQ(image.pixelColor(leader.Centre.X, leader.Centre.Y - leader.Radius + 3), QColor(0, 255, 0));
  const LegendItem& red = items[6];
  EXPECT_EQ(red.Label, QStringLiteral("RED FLAG"));
  EXPECT_EQ(image.pixelColor(red.Bar.right() - 4, red.Centre.Y), QColor(255, 0, 0));
  // The image is never filled here, so this black corner shows that PaintLegend paints the
  // background too.
  EXPECT_EQ(image.pixelColor(630, 330), QColor(0, 0, 0));
}

}  // namespace
