#include <gtest/gtest.h>
#include <numbers>

#include "TrackMapFixture.h"
#include "model/Session.h"
#include "trackmap/core/StaticMap.h"

namespace {

using Op = RecordingCanvas::Op;

class StaticMapTest : public testsupport::TrackMapTest {
 protected:
  StaticMapTest() { CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G"); }
  void Straight(int n) {
    TrackPoints = testsupport::StraightOutline(n);
    Identity();
    map.Geometry.BuildScreenPoints();
  }
  bool Draw() { return DrawStaticMap(map, canvas, 0, 0, 5000, 800, 5); }
  RecordingCanvas canvas;
};

TEST_F(StaticMapTest, PolylinesTakeEveryTenthPointAndTheLast) {
  Straight(4000);
  EXPECT_EQ(ScreenPolyline(map.Geometry.TrackScreenPoints, 10).size(), 401u);
  Draw();
  const auto lines = canvas.Of(Op::Polyline);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].Points.size(), 401u);  // the track, no pit lane
  EXPECT_EQ(lines[0].PenWidth, 5);
  // A short outline is drawn whole.
  Straight(900);
  canvas.Calls.clear();
  Draw();
  EXPECT_EQ(canvas.Of(Op::Polyline)[0].Points.size(), 900u);
}

TEST_F(StaticMapTest, StartFinishLooksAheadByTheOutlineLength) {
  for (const auto& [n, k] : {std::pair{3, 0}, {100, 1}, {101, 5}, {500, 5}, {501, 50}}) {
    Straight(n);
    canvas.Calls.clear();
    Draw();
    const auto lines = canvas.Of(Op::Polyline);
    ASSERT_GE(lines.size(), 3u) << n;
    // The three red lines of the mark are the last ones.
    const RecordingCanvas::Call mark = lines[lines.size() - 3];
    EXPECT_EQ(mark.PenColor, clRed);
    const TPoint e1 = k == 0 ? TPoint{0, 0} : RotatePoint(TPoint{k, 0}, TPoint{0, 0}, std::numbers::pi / 2);
    EXPECT_EQ(mark.Points[0], (TPoint{std::max(e1.X, 0), std::max(e1.Y, 0)})) << n;
  }
}

TEST_F(StaticMapTest, TimingLinesTicksNamesAndTemperatures) {
  CurrentSession().TrackData.TrackLength = 100 / 1609.344;
  Straight(100);
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 200),  // twice the lap: at the lap line
                         testsupport::TimeLine(QStringLiteral("T2"), 74),   // within 26 m of the end
                         testsupport::TimeLine(QStringLiteral("T3"), 30)};
  CurrentSession().TrackData.TimeLines[2].Active = false;  // off the layout: no tick, no name, a temperature
  CurrentSession().TrackData.TimeLines[2].Field46 = 1;
  CurrentSession().TrackData.TimeLines[2].Temperature = 30;
  map.SetChecked(kTrackTemperatures, true);
  Draw();
  EXPECT_NE(canvas.FindText(QStringLiteral("T1")), nullptr);
  EXPECT_EQ(canvas.FindText(QStringLiteral("T2")), nullptr);
  EXPECT_EQ(canvas.FindText(QStringLiteral("T3")), nullptr);
  EXPECT_NE(canvas.FindText(QStringLiteral("86.0°F")), nullptr);
  EXPECT_NE(CurrentSession().TrackData.TimeLines[2].TempLocationY, 0);  // the anchor is stored as a map point
  EXPECT_EQ(TrackTemperatureText(30, true), QStringLiteral("30.0°C"));
  // The tick of T1 is at point 0; 5 labels...: one tick (T1) and the mark's three lines.
  EXPECT_EQ(canvas.Of(Op::Polyline).size(), 1u + 1u + 3u);
}

TEST_F(StaticMapTest, LocalYellowsAcrossTheLapLineAndInTheLastSection) {
  CurrentSession().TrackData.TrackLength = 2.0;
  Straight(3219);
  map.SetChecked(mnu::SectionLabels, false);
  map.CautionColor = 0x00EEEE;
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 300, 0.5),
                        testsupport::Section(QStringLiteral("S9"), QStringLiteral("S"), 0, 0.1)};
  for (TSectionData& s : CurrentSession().TrackData.Sections) s.SectionFlag = QStringLiteral("Y");
  Draw();
  std::vector<RecordingCanvas::Call> yellow;
  for (const auto& call : canvas.Of(Op::Polyline))
    if (call.PenColor == 0x00EEEE && call.PenWidth == 5) yellow.push_back(call);
  ASSERT_EQ(yellow.size(), 3u);
  EXPECT_EQ(yellow[0].Points.front(), (TPoint{2714, 0}));
  EXPECT_EQ(yellow[0].Points.back(), (TPoint{3218, 0}));
  EXPECT_EQ(yellow[1].Points.front(), (TPoint{0, 0}));
  EXPECT_EQ(yellow[1].Points.back(), (TPoint{300, 0}));
  // The last section (ending at 0) runs to the lap end.
  EXPECT_EQ(yellow[2].Points.front(), (TPoint{3057, 0}));
  EXPECT_EQ(yellow[2].Points.back(), (TPoint{3218, 0}));
}

TEST_F(StaticMapTest, DefaultMapLabelsAndCaption) {
  CurrentSession().TrackData.TrackLength = 1.0;
  Straight(1610);
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 0.4),
                        testsupport::Section(QStringLiteral("P"), QStringLiteral("T"), 1000, 0.05),
                        testsupport::Section(QStringLiteral("PIT"), QStringLiteral("T"), 1000, 0.05)};
  CurrentSession().TrackData.SpeedTraps = {CurrentSession().TrackData.Sections[1], CurrentSession().TrackData.Sections[2]};
  map.LabelColor = 0x00A5FF;
  map.SetChecked(mnu::DisplayTypeDefault, false);
  map.SetChecked(mnu::DisplayTypeTelemetry, true);
  map.SetChecked(mnu::TelemetryGear, true);
  Draw();
  EXPECT_NE(canvas.FindText(QStringLiteral("S1")), nullptr);
  EXPECT_NE(canvas.FindText(QStringLiteral("P")), nullptr);  // a one-letter trap name
  EXPECT_EQ(canvas.FindText(QStringLiteral("PIT")), nullptr);
  EXPECT_EQ(canvas.FindText(QStringLiteral("S1"))->BrushColor, 0x00A5FF);
  EXPECT_EQ(map.Caption, QStringLiteral("Telemetry - Gear"));
  // No map kind checked: no track line, the rest stays.
  map.Checked.clear();
  canvas.Calls.clear();
  Draw();
  EXPECT_EQ(canvas.Of(Op::Polyline).size(), 3u);  // the mark only
}

TEST_F(StaticMapTest, TheCacheRebuildsOnlyWhenAsked) {
  Straight(500);
  StaticMapCache cache;
  const QImage& first = cache.Layer(map, QSize(400, 300), nullptr);
  EXPECT_EQ(first.size(), QSize(400, 300));
  EXPECT_EQ(cache.Rebuilds, 1);
  cache.Layer(map, QSize(400, 300), nullptr);
  EXPECT_EQ(cache.Rebuilds, 1);
  cache.Redraw = true;
  cache.Layer(map, QSize(400, 300), nullptr);
  EXPECT_EQ(cache.Rebuilds, 2);
  cache.Layer(map, QSize(200, 300), nullptr);
  EXPECT_EQ(cache.Rebuilds, 3);
  EXPECT_FALSE(cache.Drawing);
  // An empty outline draws nothing and leaves the flag clear.
  TrackPoints.clear();
  map.Geometry.BuildScreenPoints();
  EXPECT_FALSE(DrawStaticMap(map, canvas, 0, 0, 10, 10, 5));
}

}  // namespace
