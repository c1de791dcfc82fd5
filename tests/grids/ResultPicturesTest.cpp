/*
 * Checks the pictures drawn for two results columns by sampling single pixels. Two tests call the
 * drawing functions directly and also save some of the images for viewing, while the last goes
 * through the results grid and reads the pictures back from the cell table. Segment turns a gauge
 * segment number into the pixel to sample, so the gauge tests depend on a size of 65 x 20.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "grids/cells/ResultPictures.h"
#include "common/TestSupport.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

namespace {
// The centre of segment k (1..10) of a 65 x 20 gauge: segments 6 pixels wide after a 1-pixel gap.
QPoint Segment(int k) { return QPoint(1 + (k - 1) * 6 + 3, 10); }

// What mkpath and save return is not looked at, so a folder that cannot be written does not fail a
// test.
void SavePicture(const QImage& image, const QString& name) {
  const QString folder = testsupport::PicturePath(QStringLiteral("grids-pictures"));
  QDir().mkpath(folder);
  image.save(folder + u'/' + name);
}
}  // namespace

TEST(ResultPictures, HybridGaugeSegmentsAndColours) {
  const QImage gauge = DrawHybridGauge(QSize(65, 20), 55, false, false, clWindow);
  SavePicture(gauge, QStringLiteral("hybrid-55.png"));
  ASSERT_EQ(gauge.format(), QImage::Format_ARGB32);
  // Segment k lights once the level is above (k - 1) * 10. At 55, segment 6 is lit because 55 >
  // 50, and segment 7 is not because it needs more than 60. Segment 6 is sampled at x = 1 + 5 * 6
  // + 3 = 34.
  const QRgb want[] = {0xFFFF0000, 0xFFFF0000, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFA500,
                       0xFFFFA500, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(gauge.pixel(Segment(k)), want[k - 1]) << "segment " << k;
  EXPECT_EQ(gauge.pixel(1, 10), 0xFFC0C0C0u) << "the bar's frame";
  EXPECT_EQ(gauge.pixel(62, 9), 0xFFC0C0C0u) << "the knob";
  EXPECT_EQ(gauge.pixel(62, 2), 0xFFFFFFFFu) << "above the knob";

  struct Case {
    double level;
    bool plus, star;
    TColor grid;
    QRgb first, last;
  };
  // At level 95 all ten segments are lit, so the plus and star colours must show at both ends of
  // the bar.
  const Case cases[] = {{95, true, false, clWindow, 0xFFF5F5F5, 0xFFF5F5F5},
                        {95, false, true, clWindow, 0xFF0000FF, 0xFF0000FF},
                        {90, false, false, clWindow, 0xFFFF0000, 0xFFFFFFFF},   // segment 10 from above 90
                        {0.4, false, false, clBlack, 0xFF000000, 0xFF000000}};  // nothing, on a black grid
  for (const Case& c : cases) {
    const QImage image = DrawHybridGauge(QSize(65, 20), c.level, c.plus, c.star, c.grid);
    EXPECT_EQ(image.pixel(Segment(1)), c.first) << c.level;
    EXPECT_EQ(image.pixel(Segment(10)), c.last) << c.level;
  }
  EXPECT_FALSE(DrawHybridGauge(QSize(3, 2), 100, false, false, clWindow).isNull()) << "a cell too small";
}

TEST(ResultPictures, FireBottleLevelAndFrame) {
  QFont font;
  font.setPixelSize(12);
  const QImage full = DrawFireBottle(QSize(50, 18), 230, true, clBlack, font);
  SavePicture(full, QStringLiteral("firebottle-230.png"));
  EXPECT_EQ(full.pixel(2, 16), 0xFF00FF00u);
  EXPECT_EQ(full.pixel(0, 0), 0xFF00FF00u) << "no frame while armed";
  // Text rendering varies with the installed fonts, so dark pixels are counted instead of compared
  // one by one. The green fill has a qGray of 127 and stays out of the count.
  int black = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 25; x < full.width(); ++x) black += qGray(full.pixel(x, y)) < 64 ? 1 : 0;
  EXPECT_GT(black, 5) << "black text on the right";

  const QImage low = DrawFireBottle(QSize(50, 18), 150, false, clBlack, font);
  SavePicture(low, QStringLiteral("firebottle-150.png"));
  // Left, right and bottom edges, in the middle of each side; (2, 2) then lies inside the frame.
  EXPECT_EQ(low.pixel(0, 9), 0xFFFF0000u);
  EXPECT_EQ(low.pixel(49, 9), 0xFFFF0000u);
  EXPECT_EQ(low.pixel(25, 17), 0xFFFF0000u);
  EXPECT_EQ(low.pixel(2, 2), 0xFF000000u) << "black picture on a black grid";
}

// The gauge columns put a picture of the cell's size into the cell table, and no text.
TEST(ResultPictures, GaugeColumnsFillTheirCells) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("1"), 1, 100000);
  f.RankInOrder();
  // The fixture's table starts with one column, so the titles must be set before columns 1 and 2
  // can be given widths.
  f.SetTitles({QStringLiteral("Nr"), QStringLiteral("HybridG"), QStringLiteral("FireBottle")});
  f.table.SetColWidth(1, 65);
  f.table.SetColWidth(2, 40);
  f.table.SetDefaultRowHeight(20);
  f.grid.Options.GridColor = clBlack;
  f.grid.UpdateResultLine(f.field[car], 1);
  EXPECT_EQ(f.table.Picture(1, 1).size(), QSize(65, 20));
  EXPECT_EQ(f.table.Picture(2, 1).size(), QSize(40, 20));
  EXPECT_EQ(f.table.Cell(1, 1), QString());
  // Until telemetry fills them: an empty gauge and a disarmed bottle reading 0.
  EXPECT_EQ(f.table.Picture(1, 1).pixel(Segment(1)), 0xFF000000u);
  EXPECT_EQ(f.table.Picture(2, 1).pixel(0, 0), 0xFFFF0000u);
}
