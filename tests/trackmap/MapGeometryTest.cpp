#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/Session.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/MapGeometry.h"
#include "trackmap/core/TrackPoints.h"

using testsupport::TrackMapTest;

namespace {

class MapGeometryTest : public TrackMapTest {};

TEST_F(MapGeometryTest, TransformsAreExactAtTheirEdges) {
  TrackPoints = {TTrackArray{0, 0, 0, 0, false}, TTrackArray{1, 5, 5, 0, false}};
  MapGeometry& g = map.Geometry;
  // The fixed degree factor: 90 degrees is 1.570788, and still rounds to straight below.
  g.Angle = 90;
  g.Scale = 1;
  EXPECT_EQ(g.MapPointToScreen(TPoint{1000, 0}), (TPoint{0, 1000}));
  g.Angle = 0;
  g.Scale = 2;
  g.OffsetX = 10;
  g.OffsetY = -300;
  EXPECT_EQ(g.MapPointToScreen(TPoint{100, 50}), (TPoint{210, 200}));
  EXPECT_EQ(g.ScreenToMapPoint(TPoint{210, 200}), (TPoint{100, 50}));
  EXPECT_EQ(g.TrackPointToScreen(TTrackArray{0, 100.4, 49.6, 0, false}), (TPoint{210, 200}));
  // A turned map goes back to the same map point.
  g.Angle = 37;
  g.Scale = 0.75;
  const TPoint back = g.ScreenToMapPoint(g.MapPointToScreen(TPoint{800, -400}));
  EXPECT_NEAR(back.X, 800, 2);
  EXPECT_NEAR(back.Y, -400, 2);
  // No division by a scale of 0.
  g.Scale = 0;
  EXPECT_NO_THROW(g.ScreenToMapPoint(TPoint{5, 5}));
}

TEST_F(MapGeometryTest, FitCentresTheSquareAndKeepsTheTransformWhenTooSmall) {
  TrackPoints = {TTrackArray{0, 0, 0, 0, false}, TTrackArray{1, 0, 1000, 0, false},
                 TTrackArray{2, 1000, 1000, 0, false}, TTrackArray{3, 1000, 0, 0, false}};
  MapGeometry& g = map.Geometry;
  ASSERT_TRUE(g.FitTrackToWindow(1050, 1050));
  EXPECT_DOUBLE_EQ(g.Scale, 0.85);
  EXPECT_EQ(g.OffsetX, 74);
  EXPECT_EQ(g.OffsetY, -976);
  ASSERT_EQ(g.TrackScreenPoints.size(), 4u);
  EXPECT_EQ(g.TrackScreenPoints[1], (TPoint{74, 126}));
  EXPECT_EQ(g.TrackScreenPoints[3], (TPoint{924, 976}));
  // 50 pixels or less would give a negative scale: a mirrored map. The last fit stays.
  for (const auto& [w, h] : {std::pair{50, 900}, {900, 50}, {10, 10}}) {
    EXPECT_FALSE(g.FitTrackToWindow(w, h)) << w << "x" << h;
    EXPECT_DOUBLE_EQ(g.Scale, 0.85);
    EXPECT_EQ(g.OffsetX, 74);
  }
  // A page fits 90 % both ways below two text lines.
  g.PrintTop = 1;
  ASSERT_TRUE(g.FitTrackToWindow(2000, 1100, 50));
  EXPECT_DOUBLE_EQ(g.Scale, 0.9);
  // A single point has no span: the transform stays.
  TrackPoints.resize(1);
  g.PrintTop = 0;
  EXPECT_FALSE(g.FitTrackToWindow(800, 600));
}

// A map is drawn and clicked with 32-bit integers: a file's coordinates are bounded so that the map
// turns to any angle and a click anywhere maps back (coordinates of 1e9 at 123.4 degrees once raised
// a range error from every fit of the window).
TEST_F(MapGeometryTest, AMapAtTheCoordinateBoundFitsAtEveryAngle) {
  const auto corners = [](double bound) {
    const QString b = QString::number(bound, 'g', 17);
    return QStringLiteral("a,0,%1,-%1\na,1,-%1,%1\na,2,0,0\nend").arg(b);
  };
  TrackPointList points;
  EXPECT_EQ(ParseShapeText(corners(1e9), true, points), 1);
  ASSERT_EQ(ParseShapeText(corners(kMaxShapeCoordinate), true, points), 0);
  TrackPoints = points;
  MapGeometry& g = map.Geometry;
  for (double angle = 0; angle < 360; angle += 7.5) {
    g.Angle = angle;
    EXPECT_NO_THROW(g.FitTrackToWindow(800, 600)) << angle;
    EXPECT_NO_THROW(g.ScreenToMapPoint(TPoint{-2147483647, 2147483647})) << angle;
    EXPECT_NO_THROW(g.ScreenToMapPoint(TPoint{400, 300})) << angle;
  }
}

TEST_F(MapGeometryTest, CounterClockwiseCircleStartsFromItsLastPoint) {
  BuildCircleTrack(*map.Geometry.Outlines, 1.0);
  ASSERT_EQ(CircleTrackPoints.size(), 1609u);
  EXPECT_NEAR(CirclePitPoints[0].X, 0.8 * CircleTrackPoints[0].X, 1e-9);
  MapGeometry& g = map.Geometry;
  g.CircleTrack = true;
  g.CounterClockwise = true;
  g.FitTrackToWindow(800, 600);
  EXPECT_EQ(g.TrackScreenPoints.front(), g.TrackPointToScreen(CircleTrackPoints.back()));
  EXPECT_EQ(g.PitScreenPoints.front(), g.TrackPointToScreen(CirclePitPoints.back()));
}

// A feed's track length of 6,000 miles took a minute and a gigabyte to draw as a circle.
TEST_F(MapGeometryTest, ACircleOfNoCircuitsLengthIsNotBuilt) {
  BuildCircleTrack(*map.Geometry.Outlines, 6000.0);
  EXPECT_TRUE(CircleTrackPoints.empty());
  EXPECT_TRUE(CirclePitPoints.empty());
  BuildCircleTrack(*map.Geometry.Outlines, kMaxCircleMetres / 1609.344);
  EXPECT_EQ(CircleTrackPoints.size(), size_t(kMaxCircleMetres));
}

TEST_F(MapGeometryTest, SectionAnchorsHalfWayAndAtTheEndWhenOutside) {
  CurrentSession().TrackData.TrackLength = 3.0;
  CurrentSession().TrackData.Sections = {testsupport::Section("S1", "S", 0, 2.0),
                                         testsupport::Section("S2", "S", 10, 0.01),
                                         testsupport::Section("S3", "S", 100, 0.1)};
  TrackPoints = testsupport::StraightOutline(5000);
  Identity();
  map.Geometry.BuildScreenPoints();
  const SectionAnchor a = SectionLabelAnchor(map, 0);
  EXPECT_EQ(a.End, 4828);
  EXPECT_EQ(a.Begin, 1609);
  EXPECT_EQ(a.Middle, 3218);
  EXPECT_EQ(a.Anchor, map.Geometry.TrackScreenPoints[3218]);
  // A midpoint past the outline, and a midpoint of 0 (ending at 10 m, 20 m long), take the last point.
  TrackPoints = testsupport::StraightOutline(100);
  map.Geometry.BuildScreenPoints();
  EXPECT_EQ(SectionLabelAnchor(map, 0).Anchor, map.Geometry.TrackScreenPoints.back());
  CurrentSession().TrackData.Sections[1].Length = 20 / 1609.344;
  EXPECT_EQ(SectionLabelAnchor(map, 1).Middle, 0);
  EXPECT_EQ(SectionLabelAnchor(map, 1).Anchor, map.Geometry.TrackScreenPoints.back());
  EXPECT_EQ(SectionLabelAnchor(map, 2).Anchor, map.Geometry.TrackScreenPoints[20]);
}

TEST_F(MapGeometryTest, LayoutStoresSectionLabelPlacesOnce) {
  CurrentSession().TrackData.TrackLength = 1.0;
  CurrentSession().TrackData.Sections = {testsupport::Section("S1", "S", 800, 0.4),
                                         testsupport::Section("C1", "C", 1600, 0.4)};
  CurrentSession().TrackData.SpeedTraps = {testsupport::Section("S1", "T", 800, 0.4),
                                           testsupport::Section("PT", "T", 800, 0.4)};
  TrackPoints = testsupport::SquareOutline(1600);
  map.Kind = MapKind::Extra;
  const auto measure = [](const QString& text) { return QSize(7 * int(text.size()), 13); };
  LayoutTrackLabels(map, 800, 600, measure);
  // The standard section and its speed trap; the custom section is not selected, "PT" is a pit trap.
  ASSERT_EQ(map.SectionLabels.size(), 2u);
  EXPECT_EQ(map.SectionLabels[1].Color, clPurple);
  const TPoint stored{CurrentSession().TrackData.Sections[0].X, CurrentSession().TrackData.Sections[0].Y};
  EXPECT_NE(stored, (TPoint{0, 0}));
  EXPECT_NEAR(map.Geometry.MapPointToScreen(stored).X, map.SectionLabels[0].Position.X, 1);
  EXPECT_NEAR(map.Geometry.MapPointToScreen(stored).Y, map.SectionLabels[0].Position.Y, 1);
  // A later layout at another size keeps the stored map place.
  LayoutTrackLabels(map, 400, 300, measure);
  EXPECT_EQ((TPoint{CurrentSession().TrackData.Sections[0].X, CurrentSession().TrackData.Sections[0].Y}), stored);
  EXPECT_EQ(map.Geometry.MapPointToScreen(stored), map.SectionLabels[0].Position);
}

}  // namespace
