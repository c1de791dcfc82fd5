#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "common/TestSupport.h"
#include "model/Session.h"
#include "trackmap/core/MapFit.h"
#include "trackmap/core/MapPage.h"

namespace {

class CircuitPrintTest : public testsupport::TrackMapTest {
 protected:
  // make-race's circuit files in a folder of their own; false when the tool is not built.
  bool WriteCircuit() {
#ifdef TESKARO_MAKE_RACE
    QProcess tool;
    tool.start(QStringLiteral(TESKARO_MAKE_RACE), {QStringLiteral("--track-out"), dir.path()});
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
#else
    return false;
#endif
  }
  QTemporaryDir dir;
};

TEST_F(CircuitPrintTest, TheRaceCircuitLoadsAsALockedLayout) {
#ifndef TESKARO_MAKE_RACE
  GTEST_SKIP() << "make-race is not built";
#endif
  ASSERT_TRUE(WriteCircuit()) << "make-race did not write its files";
  const MapFitResult result = LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 1050, 1050);
  ASSERT_TRUE(result.Loaded) << result.Messages.join(u' ');
  // 3.7 miles at a point per metre (5955), filled to 3k + 1.
  EXPECT_EQ(result.Points, 5956);
  EXPECT_TRUE(CurrentSession().TrackData.LayoutLocked);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 3.7);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 10);
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 7);
  EXPECT_EQ(CurrentSession().TrackData.SpeedTraps.Length(), 1);
  // S03 runs from T6 to the line: its length comes from the lines.
  EXPECT_NEAR(CurrentSession().TrackData.Sections[2].Length, 1.0, 0.001);
  EXPECT_TRUE(MapFitLine(map, result).startsWith(QStringLiteral("points=5956 pit=")));
}

TEST_F(CircuitPrintTest, TheRaceCircuitPrintsWithTicksStartBarAndLineNames) {
#ifndef TESKARO_MAKE_RACE
  GTEST_SKIP() << "make-race is not built";
#endif
  ASSERT_TRUE(WriteCircuit()) << "make-race did not write its files";
  ASSERT_TRUE(LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 800, 600).Loaded);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  map.TrackColor = clBlack;
  map.LabelColor = 0x00A5FF;
  RecordingCanvas record(20, 40);
  ASSERT_TRUE(ComposeMapPage(map, record, QRect(100, 100, 4000, 3000), 13));
  EXPECT_EQ(map.Geometry.PrintTop, 0);
  ASSERT_EQ(record.Of(RecordingCanvas::Op::PolyBezier).size(), 2u);  // pit lane and track
  for (const char* line : {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "P7", "P1"})
    EXPECT_NE(record.FindText(QString::fromLatin1(line)), nullptr) << line;
  EXPECT_NE(record.FindText(QStringLiteral("S01")), nullptr);
  EXPECT_NE(record.FindText(QStringLiteral("SP1")), nullptr);
  // Ticks of the nine lines with room after them, then the start/finish bar in red.
  const auto lines = record.Of(RecordingCanvas::Op::Polyline);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back().PenColor, clRed);
  // Every point of the printed track lies inside the page.
  const auto paths = record.Of(RecordingCanvas::Op::PolyBezier);
  for (const TPoint& p : paths[1].Points) {
    EXPECT_GE(p.X, 100);
    EXPECT_LE(p.X, 4100);
    EXPECT_GE(p.Y, 100);
    EXPECT_LE(p.Y, 3100);
  }

  const QString pdf = testsupport::PicturePath(QStringLiteral("trackmap-circuit.pdf"));
  {
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    QPainter painter(&writer);
    PainterCanvas canvas(painter);
    const QRect page(0, 0, writer.width(), writer.height());
    ASSERT_TRUE(ComposeMapPage(map, canvas, page, 13));
  }
  // The same page as a picture, to look at.
  QImage image(1100, 850, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PainterCanvas canvas(painter);
    ASSERT_TRUE(ComposeMapPage(map, canvas, QRect(25, 25, 1050, 800), 13));
  }
  image.save(testsupport::PicturePath(QStringLiteral("trackmap-circuit.png")));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(4) == "%PDF");
  EXPECT_GT(file.size(), 2000);
}

}  // namespace
