/*
 * Checks what the static track map draws, first by recorded calls and later by pixels.
 * DrawStaticMap draws on a RecordingCanvas, whose polylines and texts the tests count and compare;
 * on the straight outline point k lies at (k, 0), so a coordinate is also a point index. The image
 * tests hold StaticMapCache against one direct draw and PainterCanvas against a plain QPainter.
 * TrackPoints reach the drawing through BuildScreenPoints, so that call has to follow a change of
 * outline or scale.
 */
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>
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
  // The order matters: the screen points are built from the outline and the transform, so both
  // must be in place first.
  void Straight(int n) {
    TrackPoints = testsupport::StraightOutline(n);
    Identity();
    map.Geometry.BuildScreenPoints();
  }
  // The last argument is the pen width of the track line, which the tests use to recognise it
  // among the recorded calls.
  bool Draw() { return DrawStaticMap(map, canvas, 0, 0, 5000, 800, 5); }
  // Calls pile up over several draws, so a test that draws again clears them first.
  RecordingCanvas canvas;
};

TEST_F(StaticMapTest, PolylinesTakeEveryTenthPointAndTheLast) {
  Straight(4000);
  // Points 0, 10 and so on to 3990 are 400; the last point, 3999, is added, or the line would stop
  // 9 points before the end.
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
  // Each pair is the outline's point count and how many points ahead the mark looks for the
  // track's direction. The pairs sit on both sides of the steps: 100 looks 1 ahead and 101 looks
  // 5, 500 still 5 and 501 looks 50.
  for (const auto& [n, k] : {std::pair{3, 0}, {100, 1}, {101, 5}, {500, 5}, {501, 50}}) {
    Straight(n);
    canvas.Calls.clear();
    Draw();
    const auto lines = canvas.Of(Op::Polyline);
    ASSERT_GE(lines.size(), 3u) << n;
    // The three red lines of the mark are the last ones.
    const RecordingCanvas::Call mark = lines[lines.size() - 3];
    EXPECT_EQ(mark.PenColor, clRed);
    // The mark stands across the track, so its first end is the point k ahead, turned by 90
    // degrees about the start. Negative coordinates are cut to 0. With k = 0 there is no direction
    // to turn and the end stays at the start.
    const TPoint e1 = k == 0 ? TPoint{0, 0} : RotatePoint(TPoint{k, 0}, TPoint{0, 0}, std::numbers::pi / 2);
    EXPECT_EQ(mark.Points[0], (TPoint{std::max(e1.X, 0), std::max(e1.Y, 0)})) << n;
  }
}

TEST_F(StaticMapTest, TimingLinesTicksNamesAndTemperatures) {
  // 100 m written in miles. With 100 points, a distance in metres is then also a point index.
  CurrentSession().TrackData.TrackLength = 100 / 1609.344;
  Straight(100);
  CurrentSession().TrackData.TimeLines = {
      testsupport::TimeLine(QStringLiteral("T1"), 200),  // twice the lap: at the lap line
      testsupport::TimeLine(QStringLiteral("T2"), 74),   // within 26 m of the end
      testsupport::TimeLine(QStringLiteral("T3"), 30)};
  CurrentSession().TrackData.TimeLines[2].Active = false;  // off the layout: no tick, no name, a temperature
  CurrentSession().TrackData.TimeLines[2].TempStamp = 1;
  // Drawn in Fahrenheit here: 30 * 9 / 5 + 32 = 86. The true passed to TrackTemperatureText below
  // asks for Celsius instead.
  CurrentSession().TrackData.TimeLines[2].Temperature = 30;
  map.Options.TrackTemperatures = true;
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
  map.Options.SectionLabels = false;
  map.CautionColor = 0x00EEEE;
  // The lap is 3218.688 m, points 0 to 3218. S1 ends at 300 and is 804.672 m long, so it starts at
  // -504.672, which is 2714.016 on the lap before: it is drawn in two pieces, 2714 to 3218 and 0
  // to 300. S9 ends at 0 and is 160.934 m long; its start 3057.75 loses its fraction and becomes
  // 3057.
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 300, 0.5),
                                         testsupport::Section(QStringLiteral("S9"), QStringLiteral("S"), 0, 0.1)};
  for (TSectionData& s : CurrentSession().TrackData.Sections) s.SectionFlag = QStringLiteral("Y");
  Draw();
  // The track line has the same width 5, so the caution colour is what tells the yellow stretches
  // from it.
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
  // Both traps have the same position and length, so their names alone decide that P gets a label
  // and PIT does not.
  CurrentSession().TrackData.SpeedTraps = {CurrentSession().TrackData.Sections[1],
                                           CurrentSession().TrackData.Sections[2]};
  map.LabelColor = 0x00A5FF;
  map.Options.DisplayTypeDefault = false;
  map.Options.DisplayTypeTelemetry = true;
  map.Options.TelemetryGear = true;
  Draw();
  EXPECT_NE(canvas.FindText(QStringLiteral("S1")), nullptr);
  EXPECT_NE(canvas.FindText(QStringLiteral("P")), nullptr);  // a one-letter trap name
  EXPECT_EQ(canvas.FindText(QStringLiteral("PIT")), nullptr);
  EXPECT_EQ(canvas.FindText(QStringLiteral("S1"))->BrushColor, 0x00A5FF);
  EXPECT_EQ(map.Caption, QStringLiteral("Telemetry - Gear"));
  // No map kind checked: no track line, the rest stays.
  map.Options = {};
  canvas.Calls.clear();
  Draw();
  EXPECT_EQ(canvas.Of(Op::Polyline).size(), 3u);  // the mark only
}

// Layer hands out the kept picture until Redraw is set or another size is asked for; a new size
// rebuilds without the flag.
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
  // Needed after the clear, as the drawing works from the screen points and these would still hold
  // the old outline.
  map.Geometry.BuildScreenPoints();
  EXPECT_FALSE(DrawStaticMap(map, canvas, 0, 0, 10, 10, 5));
}

}  // namespace

namespace {

// The map drawn as it was before the custom labels had a picture of their own: all on one canvas.
QImage DrawnInOne(TrackMapState& map, QSize size) {
  // Format, background, antialiasing and track width must match what the cache uses, because the
  // two pictures are compared pixel by pixel.
  QImage image(size, kMapLayerFormat);
  image.fill(ToQColor(map.BGColor));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PainterCanvas canvas(painter);
  DrawStaticMap(map, canvas, 0, 0, size.width(), size.height(), map.TrackWidth);
  return image;
}

TLabelLocations Label(int32_t x, int32_t y, const QString& caption, int points, TColor color) {
  TLabelLocations label;
  label.X = x;
  label.Y = y;
  label.Caption = caption;
  label.HasFont = true;
  label.Font.Font.setPointSize(points);
  label.Font.Color = color;
  return label;
}

TEST_F(StaticMapTest, CustomLabelsAreDrawnOnceAndCopiedUntilTheyChange) {
  TrackPoints = testsupport::SquareOutline(400);
  Identity();
  map.Geometry.Scale = 2.0;
  map.Geometry.BuildScreenPoints();
  map.Options.ShowCustomLabels = true;
  // The third caption is 256 letters at 200 points, far wider than the picture, so the comparison
  // also covers text cut at the edge. The second has a filled box, which gives the box colour case
  // something to change.
  map.LabelLocations = {Label(40, 30, QStringLiteral("Turn 1"), 13, 0x0000FF),
                        Label(150, 120, QStringLiteral("Pits"), 20, clWhite),
                        Label(100, 80, QString(256, u'W'), 200, 0x00FFFF)};
  map.LabelLocations[1].Opaque = true;
  map.LabelLocations[1].BoxColor = 0x008000;
  StaticMapCache cache;
  const QSize size(400, 300);
  EXPECT_TRUE(cache.Layer(map, size, nullptr) == DrawnInOne(map, size));
  EXPECT_EQ(cache.Labels.Draws, 1);
  struct Case {
    const char* change;
    std::function<void()> apply;
    QSize size;
    int draws;
  };
  // The cases build on each other: a change stays for the rows after it, and draws is the total
  // since the cache was made. Hiding the labels keeps their picture, so showing them again at the
  // same size stays at 8. Going back to the first size costs a ninth draw, as the earlier picture
  // of that size is gone.
  const Case cases[] = {
      {"the track drawn again", [] {}, size, 1},
      {"a caption", [&] { map.LabelLocations[0].Caption = QStringLiteral("Turn 2"); }, size, 2},
      {"a label moved", [&] { map.LabelLocations[1].X -= 7; }, size, 3},
      {"a font colour", [&] { map.LabelLocations[0].Font.Color = 0x808080; }, size, 4},
      {"a font size", [&] { map.LabelLocations[0].Font.Font.setPointSize(9); }, size, 5},
      {"a box colour", [&] { map.LabelLocations[1].BoxColor = clBlue; }, size, 6},
      {"the map scaled", [&] { map.Geometry.Scale = 1.5; }, size, 7},
      {"a smaller picture", [] {}, QSize(300, 200), 8},
      {"labels hidden", [&] { map.Options.ShowCustomLabels = false; }, QSize(300, 200), 8},
      {"labels shown again", [&] { map.Options.ShowCustomLabels = true; }, QSize(300, 200), 8},
      {"a larger picture", [] {}, size, 9},
  };
  for (const Case& c : cases) {
    c.apply();
    map.Geometry.BuildScreenPoints();
    // Forces the track to be drawn in each case, so Draws alone tells whether the labels were
    // drawn again with it.
    cache.Redraw = true;
    const QImage& layer = cache.Layer(map, c.size, nullptr);
    EXPECT_EQ(cache.Labels.Draws, c.draws) << c.change;
    EXPECT_TRUE(layer == DrawnInOne(map, c.size)) << c.change;
  }
}

// A paint device that keeps the width of every text outline handed to its engine.
class TextWidthDevice : public QPaintDevice {
 public:
  TextWidthDevice(int width, int height) : width_(width), height_(height) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<qreal> Widths() const { return engine_.Widths; }

 protected:
  // The resolution is fixed because point sizes depend on it: at 96 dpi, 200 points are 200 * 96 /
  // 72, about 267 pixels.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return width_;
      case PdmHeight: return height_;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    // Claims all features, so QPainter passes its work on instead of emulating parts of it.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter becomes active only if this returns true.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Paints nothing; the width of the path's bounding box is the one thing kept, one entry for
    // each path.
    void drawPath(const QPainterPath& path) override { Widths.push_back(path.boundingRect().width()); }
    Type type() const override { return QPaintEngine::User; }
    std::vector<qreal> Widths;
  };
  int width_;
  int height_;
  // Mutable because paintEngine() is const yet has to return a pointer through which the painter
  // changes the engine.
  mutable Engine engine_;
};

TEST_F(StaticMapTest, ACaptionWiderThanThePictureIsDrawnAsFarAsItShows) {
  QFont font;
  font.setPointSize(200);
  const QString caption(256, u'W');
  // Each glyph where the whole caption puts it, on a picture of one or two pixels a point: the same
  // pixels as the caption drawn whole.
  for (const double ratio : {1.0, 2.0})
    for (const int x : {-3000, -20, 100}) {
      QImage whole(239, 413, QImage::Format_ARGB32_Premultiplied);
      // At ratio 2 the 239 pixels span only 119.5 units, so the part of the caption that shows is
      // half as wide in text coordinates.
      whole.setDevicePixelRatio(ratio);
      whole.fill(Qt::white);
      // Copied after the ratio and the fill but before any text, so both pictures start out equal.
      QImage shown = whole.copy();
      QPainter direct(&whole);
      direct.setFont(font);
      direct.setPen(Qt::blue);
      // drawText places the baseline while TextOut takes the top of the text, so the ascent is
      // added to 50 to bring both to the same height.
      direct.drawText(QPoint(x, 50 + QFontMetrics(font, &whole).ascent()), caption);
      direct.end();
      QPainter painter(&shown);
      PainterCanvas canvas(painter);
      // The same blue as Qt::blue above: a TColor keeps blue in its high byte and red in its low
      // one.
      canvas.SetFont(font, 0xFF0000);
      canvas.SetBrush(clWhite, true);
      canvas.TextOut(x, 50, caption);
      painter.end();
      EXPECT_TRUE(shown == whole) << ratio << ' ' << x;
    }
  // What reaches the painter is the part on the picture and a glyph or so either side, not 256 glyphs.
  TextWidthDevice device(239, 413);
  QPainter painter(&device);
  PainterCanvas canvas(painter);
  canvas.SetFont(font, clBlack);
  canvas.SetBrush(clWhite, true);
  const QFontMetrics metrics(font, &device);
  canvas.TextOut(-3000, 50, caption);
  // Y 2000 is far beyond the height of 413. An outline passed on for it would make three widths
  // instead of the two expected below.
  canvas.TextOut(100, 2000, caption);  // below the picture: nothing
  QFont small;
  small.setPointSize(13);
  canvas.SetFont(small, clBlack);
  canvas.TextOut(10, 50, QStringLiteral("Turn 1"));  // whole
  painter.end();
  const std::vector<qreal> widths = device.Widths();
  ASSERT_EQ(widths.size(), 2u);
  // Wider than the picture, so no gap shows at either edge; the next line sets the upper limit at
  // two letter widths and one line height more.
  EXPECT_GT(widths[0], 239);
  EXPECT_LE(widths[0], 239 + metrics.height() + 2 * metrics.horizontalAdvance(u'W'));
  EXPECT_GT(widths[1], 0);
}

}  // namespace
