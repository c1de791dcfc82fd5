/*
 * Checks what the map renderer draws by having it draw on a RecordingCanvas, which keeps the calls
 * with their points, pens, brushes and fonts. A test fills TrackPoints, and PitPoints if it needs
 * a pit lane, sets the transform, and calls BuildScreenPoints before drawing, because the renderer
 * works from those screen points. Recorded calls pile up, so a test that looks at a further
 * drawing clears them first. Several checks rely on drawing order: the pit lane comes before the
 * track, and the start/finish bar is the last polyline.
 */
#include <gtest/gtest.h>
#include <numbers>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "trackmap/core/MapRenderer.h"

namespace {

using Op = RecordingCanvas::Op;

class MapRendererTest : public testsupport::TrackMapTest {
 protected:
  MapRendererTest() {
    // Under flag "G" the track keeps its own colour as long as TrackFlag is off, so a plain
    // drawing shows silver.
    CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
    map.TrackColor = clSilver;
  }
  // An outline of n points, drawn one to one.
  void Outline(int n) {
    // The screen points are built last, from the outline and the transform. A test that adds pit
    // points or changes the outline afterwards has to build them again.
    TrackPoints = testsupport::SquareOutline(n);
    Identity();
    map.Geometry.BuildScreenPoints();
  }
  // The default screenTextHeight equals the canvas's own text height of 13, so pens keep their
  // screen width; a canvas with taller text stands for a printed page.
  bool Draw(int left = 0, int top = 0, int screenTextHeight = 13) {
    return DrawMapOnCanvas(map, canvas, left, top, 1000, 800, screenTextHeight);
  }

  // Letters are 7 pixels wide and 13 high; the label positions expected below are worked out from
  // these two numbers.
  RecordingCanvas canvas{7, 13};
};

TEST_F(MapRendererTest, BezierPathsHoldThreeKPlusOnePoints) {
  struct Case {
    int in;
    size_t out;
  };
  // A path of cubic curves is one start point plus three for each curve. Five points are therefore
  // brought up to 7, and two up to 4, with the last input point still the end; 1, 4 and 7 already
  // fit.
  for (const Case c : {Case{5, 7}, Case{4, 4}, Case{7, 7}, Case{2, 4}, Case{1, 1}}) {
    MapCanvasContext context{map, canvas, 0, 0, 100, 100, {}, 1, 1, -1};
    for (int i = 0; i < c.in; ++i) context.Path.push_back(TPoint{i, 2 * i});
    canvas.Calls.clear();
    DrawPolyBezierPath(context);
    ASSERT_EQ(canvas.Calls.size(), 1u);
    ASSERT_EQ(canvas.Calls[0].Points.size(), c.out) << c.in;
    EXPECT_EQ(canvas.Calls[0].Points.back(), (TPoint{c.in - 1, 2 * (c.in - 1)})) << c.in;
  }
  // The page offset is added to every point.
  MapCanvasContext context{map, canvas, 10, 20, 100, 100, {TPoint{1, 1}, TPoint{2, 2}, TPoint{3, 3}, TPoint{4, 4}},
                           1,   1,      -1};
  canvas.Calls.clear();
  DrawPolyBezierPath(context);
  // The point (1, 1) plus the offset (10, 20).
  EXPECT_EQ(canvas.Calls[0].Points.front(), (TPoint{11, 21}));
}

TEST_F(MapRendererTest, PensScaleToThePageAndWhiteTracksPrintBlack) {
  Outline(40);
  PitPoints = testsupport::SquareOutline(40);
  map.Geometry.BuildScreenPoints();
  map.TrackWidth = 5;
  map.TrackColor = clWhite;
  // Text 40 high against 13 on the screen makes the page about three times as fine, so the track
  // pen of 5 becomes 15. The tick below is then 15 div 5 = 3.
  RecordingCanvas printer{20, 40};
  map.Options.TimeLineLabels = false;
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T2"), 5)};
  ASSERT_TRUE(DrawMapOnCanvas(map, printer, 0, 0, 1000, 800, 13));
  const auto paths = printer.Of(Op::PolyBezier);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].PenWidth, 3);  // the pit lane: TrackWidth div 2, at least 3
  EXPECT_EQ(paths[1].PenWidth, 15);
  EXPECT_EQ(paths[1].PenColor, clBlack);                    // white paper: the white track prints black
  EXPECT_EQ(printer.Of(Op::Polyline).front().PenWidth, 3);  // the tick: track pen div TrackWidth
  // Black is used for this drawing only; the map's own colour must still be white for the screen.
  EXPECT_EQ(map.TrackColor, clWhite);
  EXPECT_FALSE(map.Resizing);
  EXPECT_FALSE(map.TrackChanged);
}

TEST_F(MapRendererTest, PitLaneAndTrackTakeTheStatusColours) {
  Outline(40);
  PitPoints = testsupport::SquareOutline(40);
  map.Geometry.BuildScreenPoints();
  map.CautionColor = 0x00EEEE;
  CurrentSettings().PitCarColor = 0x123456;
  struct Case {
    uint16_t pit;
    TColor want;
  };
  // Pit status C gives red, P and M give the caution colour; O and an unset status both fall back
  // to PitCarColor from the settings.
  for (const Case c :
       {Case{u'C', clRed}, Case{u'P', 0x00EEEE}, Case{u'M', 0x00EEEE}, Case{u'O', 0x123456}, Case{0, 0x123456}}) {
    CurrentSession().DisplaySessionInfo.PitStatus = c.pit;
    canvas.Calls.clear();
    Draw();
    EXPECT_EQ(canvas.Of(Op::PolyBezier).front().PenColor, c.want) << c.pit;
  }
  struct FlagCase {
    const char* flag;
    const char* last;
    bool byFlag;
    TColor background;
    TColor want;
  };
  // Red and yellow show even with TrackFlag off, while G and C colour the track only with it on.
  // Green is lime on black and darker on white. Under flag K the last flag counts: after Y the
  // track stays in the caution colour.
  const FlagCase flags[] = {
      {"G", "", true, clBlack, clLime},    {"G", "", true, clWhite, clGreen},    {"G", "", false, clBlack, clSilver},
      {"Y", "", false, clBlack, 0x00EEEE}, {"R", "", false, clBlack, clRed},     {"C", "", true, clBlack, clBlue},
      {"C", "", false, clBlack, clSilver}, {"K", "Y", false, clBlack, 0x00EEEE}, {"W", "G", false, clBlack, clSilver},
      {"", "", true, clBlack, clSilver},
  };
  for (const FlagCase& f : flags) {
    CurrentSession().DisplaySessionInfo.FlagStatus = QString::fromLatin1(f.flag);
    CurrentSession().DisplaySessionInfo.LastFlagStatus = QString::fromLatin1(f.last);
    map.Options.TrackFlag = f.byFlag;
    map.BGColor = f.background;
    canvas.Calls.clear();
    Draw();
    // Index 1 is the track, because the pit lane is drawn first.
    EXPECT_EQ(canvas.Of(Op::PolyBezier).at(1).PenColor, f.want) << f.flag << f.byFlag;
  }
}

TEST_F(MapRendererTest, TicksNeedTwentyFiveMetresOfOutlineAndLiftTheirNames) {
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T2"), 10)};
  // A tick is built from the point 25 metres past its line. For a line at 10 that is point 35,
  // which an outline of 30 points does not have and one of 40 does. The 40-point drawing stays on
  // the canvas for the checks that follow.
  for (const auto& [points, ticks] : {std::pair{30, 0u}, {40, 1u}}) {
    TrackPoints = testsupport::StraightOutline(points);
    Identity();
    map.Geometry.BuildScreenPoints();
    canvas.Calls.clear();
    Draw();
    // The start/finish bar is the last polyline.
    EXPECT_EQ(canvas.Of(Op::Polyline).size(), ticks + 1) << points;
  }
  // Along X the tick stands upright: A 25 below... the point 25 metres on turned a quarter.
  RecordingCanvas::Call tick = canvas.Of(Op::Polyline).front();
  const TPoint a = RotatePoint(TPoint{35, 0}, TPoint{10, 0}, std::numbers::pi / 2);
  // B is A turned half way round the line's own point, so the tick reaches 25 to each side and is
  // 50 long.
  const TPoint b = RotatePoint(a, TPoint{10, 0}, std::numbers::pi);
  EXPECT_EQ(tick.Points, (std::vector<TPoint>{a, b}));
  // B lies 50 below A: A goes up a whole text height, X is centred by half a width; the name of a
  // track line stands at B unless flipped.
  ASSERT_GT(b.Y - a.Y, 5);
  const RecordingCanvas::Call* name = canvas.FindText(QStringLiteral("T2"));
  ASSERT_NE(name, nullptr);
  // "T2" is two letters, 14 pixels wide, so 7 to the left centres it on the tick.
  EXPECT_EQ(name->Points[0], (TPoint{b.X - 7, b.Y}));
  map.Options.FlipTimelineLabels = true;
  canvas.Calls.clear();
  Draw();
  // At the upper end the name is lifted by its full height of 13 so that it stands above the tick.
  EXPECT_EQ(canvas.FindText(QStringLiteral("T2"))->Points[0], (TPoint{a.X - 7, a.Y - 13}));
  // A pit line's name goes the other way round: flipped, at B.
  PitPoints = testsupport::StraightOutline(40);
  map.Geometry.BuildScreenPoints();
  // The third argument makes this a pit line, measured along the pit outline. FlipTimelineLabels
  // is still on from the step above.
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("P2"), 10, true)};
  canvas.Calls.clear();
  Draw();
  EXPECT_EQ(canvas.FindText(QStringLiteral("P2"))->Points[0], (TPoint{b.X - 7, b.Y}));
  // Unused or unmeasured lines get no tick.
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T3"), -1),
                                          testsupport::TimeLine(QStringLiteral("T4"), 10)};
  CurrentSession().TrackData.TimeLines[1].Active = false;
  canvas.Calls.clear();
  Draw();
  // A position of -1 and a cleared Active each suppress the tick, so only the start/finish bar is
  // left.
  EXPECT_EQ(canvas.Of(Op::Polyline).size(), 1u);
}

TEST_F(MapRendererTest, NearlyLevelTicksLiftBothEndsHalfATextHeight) {
  // An outline along Y: the tick lies across it, its ends 50 apart in X and level in Y.
  TrackPoints.clear();
  // X stays 0 and Y grows, which turns the tick level.
  for (int i = 0; i < 60; ++i) TrackPoints.push_back(TTrackArray{double(i), 0, double(i), 0, false});
  Identity();
  map.Geometry.BuildScreenPoints();
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T2"), 10)};
  Draw();
  const RecordingCanvas::Call tick = canvas.Of(Op::Polyline).front();
  const TPoint a = tick.Points[0], b = tick.Points[1];
  // Guards the case under test: up to 5 pixels of height difference between the ends counts as
  // level and puts the name beside the tick, not above or below it.
  ASSERT_LE(std::abs(b.Y - a.Y), 5);
  ASSERT_GT(b.X - a.X, 5);
  // B right of A: A moves left by the whole width, B stays; both go up by half the height.
  EXPECT_EQ(canvas.FindText(QStringLiteral("T2"))->Points[0], (TPoint{b.X, b.Y - 6}));
  map.Options.FlipTimelineLabels = true;
  canvas.Calls.clear();
  Draw();
  EXPECT_EQ(canvas.FindText(QStringLiteral("T2"))->Points[0], (TPoint{a.X - 14, a.Y - 6}));
}

TEST_F(MapRendererTest, StartFinishBarTurnsOnAPointFurtherOn) {
  // The bar takes its direction from point k: 1 for up to 100 points, 5 for up to 500 and 50
  // beyond that. The pairs sit on both sides of each limit. With 3 points there is nothing to turn
  // and the bar stays on the first point.
  for (const auto& [n, k] : {std::pair{100, 1}, {101, 5}, {500, 5}, {501, 50}, {3, 0}}) {
    TrackPoints = testsupport::StraightOutline(n);
    Identity();
    map.Geometry.BuildScreenPoints();
    canvas.Calls.clear();
    Draw();
    const RecordingCanvas::Call bar = canvas.Of(Op::Polyline).back();
    const TPoint a = k == 0 ? TPoint{0, 0} : RotatePoint(TPoint{k, 0}, TPoint{0, 0}, std::numbers::pi / 2);
    ASSERT_EQ(bar.Points.size(), 4u);
    EXPECT_EQ(bar.Points[0], (TPoint{a.X - 5, a.Y - 5})) << n;
    EXPECT_EQ(bar.PenColor, clRed);
  }
}

TEST_F(MapRendererTest, YellowSectionAcrossTheLapLineIsPaintedInTwoPieces) {
  // A 2-mile lap, one point per metre; a 0.5-mile yellow section ending at 300 m.
  CurrentSession().TrackData.TrackLength = 2.0;
  TrackPoints = testsupport::StraightOutline(3219);
  Identity();
  map.Geometry.BuildScreenPoints();
  map.SmoothFactor = 10;
  map.CautionColor = 0x00EEEE;
  // Half a mile is 804.67 m. S1 begins at 300 - 804.67 = -504.67, which is before the lap line, so
  // the lap of 3218.69 m is added and gives 2714. S2 begins at 2000 - 804.67 = 1195.33, cut to
  // 1195, and stays in one piece.
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 300, 0.5),
                                         testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 2000, 0.5)};
  CurrentSession().TrackData.Sections[0].SectionFlag = QStringLiteral("Y");
  CurrentSession().TrackData.Sections[1].SectionFlag = QStringLiteral("Y");
  map.Options.SectionLabels = false;
  Draw();
  std::vector<RecordingCanvas::Call> yellow;
  // Picked out by colour, since the whole track is a Bezier path too; under flag "G" it does not
  // take the caution colour itself.
  for (const auto& call : canvas.Of(Op::PolyBezier))
    if (call.PenColor == 0x00EEEE) yellow.push_back(call);
  ASSERT_EQ(yellow.size(), 3u);
  // The piece before the lap line runs to the last outline point, 3218, and the next one starts
  // again from point 0.
  EXPECT_EQ(yellow[0].Points.front(), (TPoint{2714, 0}));
  EXPECT_EQ(yellow[0].Points.back(), (TPoint{3218, 0}));
  EXPECT_EQ(yellow[1].Points.front(), (TPoint{0, 0}));
  EXPECT_EQ(yellow[1].Points.back(), (TPoint{300, 0}));
  EXPECT_EQ(yellow[2].Points.front(), (TPoint{1195, 0}));
  EXPECT_EQ(yellow[2].Points.back(), (TPoint{2000, 0}));
}

TEST_F(MapRendererTest, SectionLabelsStandInBoxesHalfWay) {
  CurrentSession().TrackData.TrackLength = 1.0;
  TrackPoints = testsupport::StraightOutline(1610);
  Identity();
  map.Geometry.BuildScreenPoints();
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 0.4),
                                         testsupport::Section(QStringLiteral("C1"), QStringLiteral("C"), 1600, 0.4),
                                         testsupport::Section(QStringLiteral("TR"), QStringLiteral("T"), 1000, 0.05)};
  CurrentSession().TrackData.SpeedTraps = {testsupport::Section(QStringLiteral("TR"), QStringLiteral("T"), 1000, 0.05),
                                           testsupport::Section(QStringLiteral("PT"), QStringLiteral("T"), 1000, 0.05)};
  map.LabelColor = 0x00A5FF;
  map.Font.Color = clBlack;
  Draw();
  const auto* trap = canvas.FindText(QStringLiteral("TR"));
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ(trap->BrushColor, clPurple);
  EXPECT_EQ(trap->FontColor, clWhite);
  // That is 1000 - 81 + 40 = 959, as half of 81 is rounded down. The label is centred there by 7
  // pixels and stands a full text height above the track.
  const int64_t m = 1000 - (1000 - 919) + (1000 - 919) / 2;  // B = Trunc(1000 - 80.47) = 919
  EXPECT_EQ(trap->Points[0], (TPoint{int32_t(m) - 7, -13}));
  const auto* s1 = canvas.FindText(QStringLiteral("S1"));
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->BrushColor, 0x00A5FF);
  EXPECT_FALSE(s1->BrushClear);
  EXPECT_EQ(canvas.FindText(QStringLiteral("C1")), nullptr);  // custom sections not chosen
  EXPECT_EQ(canvas.FindText(QStringLiteral("PT")), nullptr);  // a pit trap
  // Alternate names show the alias.
  CurrentSettings().MainOptions.UseAlternateSectionNames = true;
  CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("Turn 1");
  canvas.Calls.clear();
  Draw();
  EXPECT_NE(canvas.FindText(QStringLiteral("Turn 1")), nullptr);
}

TEST_F(MapRendererTest, NoDisplayTypeDrawsNoTrackLineButTheRest) {
  Outline(40);
  PitPoints = testsupport::SquareOutline(40);
  map.Geometry.BuildScreenPoints();
  // Clears the display types along with the other options, so no track line is asked for; ticks,
  // bar and pit lane do not depend on them.
  map.Options = {};
  map.Options.ShowCustomLabels = true;
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T2"), 5)};
  map.LabelLocations = {TLabelLocations{3, 4, QStringLiteral("Pits"), false, {}}};
  Draw(50, 60);
  EXPECT_EQ(canvas.Of(Op::PolyBezier).size(), 1u);  // the pit lane only
  EXPECT_EQ(canvas.Of(Op::Polyline).size(), 2u);    // tick and start/finish
  const auto* label = canvas.FindText(QStringLiteral("Pits"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->BrushClear);
  // Map Y grows upwards and screen Y downwards, so 4 becomes -4. "Pits" is 28 pixels wide and 13
  // high, so centring takes off 14 and 6, and the page offset (50, 60) is added last: (39, 50).
  EXPECT_EQ(label->Points[0], (TPoint{3 - 14 + 50, -4 - 6 + 60}));
}

TEST_F(MapRendererTest, GuardsReleaseTheDrawingFlag) {
  EXPECT_FALSE(Draw());  // no outline
  Outline(40);
  // Resizing doubles as the drawing flag: while it is set, a drawing is refused and nothing
  // reaches the canvas.
  map.Resizing = true;
  EXPECT_FALSE(Draw());
  EXPECT_TRUE(canvas.Calls.empty());
  map.Resizing = false;
  // A failure inside the drawing (a point far off the integer range) still releases it.
  map.Geometry.TrackScreenPoints[0] = TPoint{-2147483000, 0};
  map.Geometry.TrackScreenPoints[1] = TPoint{2147483000, 0};
  EXPECT_ANY_THROW(Draw());
  EXPECT_FALSE(map.Resizing);
  EXPECT_EQ(map.TrackColor, clSilver);
}

}  // namespace

namespace {

TEST_F(MapRendererTest, NamesOfLinesCloseTogetherAreMovedApart) {
  // T1 on the track and P1 on a pit lane 45 metres to one side, then the other, both at the lap
  // start: one of the two sides puts P1's name where T1's stands.
  for (const double side : {45.0, -45.0}) {
    TrackPoints = testsupport::StraightOutline(100);
    PitPoints = testsupport::StraightOutline(100);
    // Both outlines run along X, so the sideways shift is the only difference between the two
    // lines' positions.
    for (TTrackArray& p : PitPoints) p.Y = side;
    for (TTrackArray& p : TrackPoints) p.Y = 0;
    map.Geometry.Scale = 1.0;
    map.Geometry.OffsetX = 100;
    // Screen Y is minus OffsetY minus map Y: the track lies at 200, the pit lane at 155 or 245.
    map.Geometry.OffsetY = -200;
    map.Geometry.BuildScreenPoints();
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 10),
                                            testsupport::TimeLine(QStringLiteral("P1"), 10, true)};
    canvas.Calls.clear();
    Draw();
    const RecordingCanvas::Call* t1 = canvas.FindText(QStringLiteral("T1"));
    const RecordingCanvas::Call* p1 = canvas.FindText(QStringLiteral("P1"));
    ASSERT_TRUE(t1 && p1);
    // Two letters of 7 by 13 pixels give each name a box of 14 by 13.
    const QRect a(t1->Points[0].X, t1->Points[0].Y, 14, 13), b(p1->Points[0].X, p1->Points[0].Y, 14, 13);
    EXPECT_FALSE(a.intersects(b)) << side << ": " << a.top() << " " << b.top();
  }
  // Apart already: nothing moves; a box below its line's point moves further down.
  std::vector<QRect> placed = {QRect(0, 0, 10, 10)};
  EXPECT_EQ(SeparatedLabel(TPoint{50, 0}, QSize(10, 10), TPoint{50, -20}, placed), (TPoint{50, 0}));
  // The box collides with the placed one and lies below its line's point at Y 0, so it moves down
  // by its height plus one, 5 + 11 = 16. The next box lies above its point and goes up, -3 - 11 =
  // -14.
  EXPECT_EQ(SeparatedLabel(TPoint{5, 5}, QSize(10, 10), TPoint{5, 0}, placed), (TPoint{5, 16}));
  EXPECT_EQ(SeparatedLabel(TPoint{5, -3}, QSize(10, 10), TPoint{5, 20}, placed), (TPoint{5, -14}));
  // Each call adds the box it settled on, so later names keep clear of it: one at the start and
  // three more.
  EXPECT_EQ(placed.size(), 4u);
}

}  // namespace

namespace {

TEST_F(MapRendererTest, OpaqueCustomLabelsStandOnABoxOfTheirColour) {
  Outline(400);
  map.CustomFont.Color = clBlack;
  // The first label leaves out the last two values and is drawn straight over the map; the second
  // sets them and gets a navy box.
  map.LabelLocations = {TLabelLocations{20, -30, QStringLiteral("Pits"), false, {}},
                        TLabelLocations{60, -70, QStringLiteral("Media"), false, {}, true, clNavy}};
  Draw(10, 5);
  const RecordingCanvas::Call* pits = canvas.FindText(QStringLiteral("Pits"));
  const RecordingCanvas::Call* media = canvas.FindText(QStringLiteral("Media"));
  ASSERT_TRUE(pits && media);
  // Over the map: a clear brush; on its box: the box's colour and a font that reads on it.
  EXPECT_TRUE(pits->BrushClear);
  EXPECT_EQ(pits->FontColor, clBlack);
  EXPECT_FALSE(media->BrushClear);
  EXPECT_EQ(media->BrushColor, clNavy);
  EXPECT_EQ(media->FontColor, ContrastColor(clNavy, clBlack));
  const TPoint at = media->Points[0];
  std::vector<RecordingCanvas::Call> boxes;
  // Filtered by colour so that other filled areas, such as a background, do not count.
  for (const RecordingCanvas::Call& c : canvas.Of(Op::FillRect))
    if (c.BrushColor == clNavy) boxes.push_back(c);
  ASSERT_EQ(boxes.size(), 1u);
  // "Media" is five letters, 35 pixels wide; the box reaches 2 pixels past the text left and right
  // and 1 above and below.
  EXPECT_EQ(boxes[0].Points, (std::vector<TPoint>{TPoint{at.X - 2, at.Y - 1}, TPoint{at.X + 35 + 2, at.Y + 13 + 1}}));
}

}  // namespace
