#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "common/TestSupport.h"
#include "pits/PitsFixture.h"
#include "pits/core/PitChartPainter.h"

namespace {

// How many pixels of the rectangle are close to the colour.
int Pixels(const QImage& image, const QRect& rect, QRgb colour) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
          std::abs(qBlue(p) - qBlue(colour)) < 40)
        ++count;
    }
  return count;
}

}  // namespace

TEST(PitChartPainter, StopCirclesMarkersAndBands) {
  testsupport::FieldBuilder field;
  const int32_t a = field.Add(QStringLiteral("7"), 30);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  PitChartSession session;
  session.trackLength = 2.0;
  session.race = true;
  session.flagStatus = QStringLiteral("G");
  session.totalLaps = 40;
  session.leaderLap = 30;
  PitChartOptions options;
  PitChartStyle style;
  style.formColor = clWhite;
  style.rowHeight = 16;
  style.shadeColor = 0x00E0C0;  // $BBGGRR
  QImage image(420, 80, QImage::Format_RGB32);
  PitChartPainter painter(CurrentSession(), image, style, session, options,
                          [a](const QString& number) -> const TCompetitorInfo* {
                            return number == u"7" ? &CurrentSession().DisplayCompetitors[a] : nullptr;
                          });
  painter.DrawBackground({{1, 20, 35}, {2, 36, 51}}, [](int32_t) { return false; });
  // 400 pixels for 40 laps: 10 per lap.
  EXPECT_EQ(painter.BackgroundAxis().first, 0);
  EXPECT_EQ(painter.BackgroundAxis().last, 40);
  // Row 2 is shaded (one row per shade), row 1 keeps the form's colour.
  EXPECT_EQ(image.pixel(300, 44), qRgb(0xC0, 0xE0, 0x00));
  EXPECT_EQ(image.pixel(300, 28), qRgb(0xFF, 0xFF, 0xFF));
  PitElement refill{QStringLiteral("7"), 0, -1, -1, true, 10, QStringLiteral("P")};
  PitElement driveThrough{QStringLiteral("7"), 10, -1, -1, false, 10, QStringLiteral("P")};
  PitElement current{QStringLiteral("7"), 20, -1, 31, false, 10, QStringLiteral("P")};
  painter.DrawElement(20, 16, refill);
  painter.DrawElement(36, 16, driveThrough);
  painter.DrawElement(52, 16, current);
  // The refill's circle at lap 10 (x 105) writes its number in red, the drive-through's at lap 20
  // in white; the position marker at lap 31 is green with a white number.
  EXPECT_GT(Pixels(image, QRect(97, 21, 16, 14), qRgb(0xFF, 0, 0)), 3);
  EXPECT_EQ(Pixels(image, QRect(197, 37, 16, 14), qRgb(0xFF, 0, 0)), 0);
  EXPECT_GT(Pixels(image, QRect(197, 37, 16, 14), qRgb(0xFF, 0xFF, 0xFF)), 3);
  EXPECT_GT(Pixels(image, QRect(307, 53, 16, 14), qRgb(0, 0x80, 0)), 20);
  // An element of a row out of sight draws nothing.
  const QImage before = image.copy();
  painter.DrawElement(0, 16, current);
  EXPECT_EQ(image, before);
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("view-grabs")));
  image.save(testsupport::PicturePath(QStringLiteral("view-grabs/pit-chart-elements.png")));
}

// Two stops a lap apart at 10 pixels a lap: the first keeps its circle and number, the second is a
// dot that stays clear of the first's number; a stop further on has its full circle again.
TEST(PitChartPainter, CrowdedStopsDoNotOverwriteEachOther) {
  testsupport::FieldBuilder field;
  const int32_t a = field.Add(QStringLiteral("7"), 30);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  PitChartSession session;
  session.trackLength = 2.0;
  session.race = true;
  session.flagStatus = QStringLiteral("G");
  session.totalLaps = 40;
  session.leaderLap = 30;
  PitChartOptions options;
  options.drawPitLap = true;
  PitChartStyle style;
  style.formColor = clWhite;
  style.rowHeight = 16;
  QImage image(420, 60, QImage::Format_RGB32);
  PitChartPainter painter(CurrentSession(), image, style, session, options,
                          [a](const QString& number) -> const TCompetitorInfo* {
                            return number == u"7" ? &CurrentSession().DisplayCompetitors[a] : nullptr;
                          });
  painter.DrawBackground({{1, 20, 35}}, [](int32_t) { return false; });
  const QRgb gray = qRgb(0x80, 0x80, 0x80);
  painter.DrawElement(20, 16, PitElement{QStringLiteral("7"), 0, -1, -1, true, 10, QString()});
  painter.DrawElement(20, 16, PitElement{QStringLiteral("7"), 10, -1, -1, true, 1, QString()});
  painter.DrawElement(20, 16, PitElement{QStringLiteral("7"), 11, -1, -1, true, 9, QString()});
  // Lap 10's circle spans x 97..112; a full circle at lap 11 would reach x 122, the dot ends at 118.
  EXPECT_GT(Pixels(image, QRect(97, 21, 6, 14), gray), 10);
  EXPECT_EQ(Pixels(image, QRect(120, 20, 3, 16), gray), 0);
  EXPECT_GT(Pixels(image, QRect(113, 26, 5, 4), gray), 3);
  // Lap 20's stop is far enough away: its circle and its red number again.
  EXPECT_GT(Pixels(image, QRect(198, 21, 14, 14), gray), 20);
  EXPECT_GT(Pixels(image, QRect(197, 21, 16, 14), qRgb(0xFF, 0, 0)), 3);
}
