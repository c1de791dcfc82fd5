/*
 * Runs the map's command functions on plain state: mouse drags, double-click turns, GPS
 * conversion, typed answers, colour changes, hiding cars and moving labels. The tests call free
 * functions on the fixture's map and on the session and settings reached through CurrentSession()
 * and CurrentSettings(), then read the changed fields back. Where a command needs an answer from
 * the user or the size of a text, the test passes a lambda, so no window or font takes part. Steps
 * within a test build on each other, since a later expectation often starts from the value an
 * earlier call left.
 */
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "trackmap/core/MapCommands.h"
#include "trackmap/core/TrackDefinition.h"

namespace {

using MapPointer = testsupport::TrackMapTest;
using MapSetters = testsupport::TrackMapTest;

TEST_F(MapPointer, DragsTurnScaleAndPanOnlyWhereAllowed) {
  MapGeometry& g = map.Geometry;
  g.Scale = 0.5;
  // The returned flag goes with the effect: false when the drag left the geometry as it was, as
  // with Shift and Alt here.
  g.AutoResize = true;
  // Ctrl turns always; Shift and Alt do nothing while "Auto resize" is checked.
  EXPECT_TRUE(ApplyMapDrag(g, 20, -10, true, false, false));
  EXPECT_DOUBLE_EQ(g.Angle, -3.0);
  EXPECT_FALSE(ApplyMapDrag(g, 20, -10, false, true, true));
  EXPECT_DOUBLE_EQ(g.Scale, 0.5);
  g.AutoResize = false;
  EXPECT_TRUE(ApplyMapDrag(g, -100, 50, false, true, false));
  EXPECT_DOUBLE_EQ(g.Scale, 0.65);
  // Panning takes the vertical distance with its sign turned: a drag of 4 gives an offset of -4,
  // while the horizontal 7 stays 7.
  EXPECT_TRUE(ApplyMapDrag(g, 7, 4, false, false, true));
  EXPECT_EQ(g.OffsetX, 7);
  EXPECT_EQ(g.OffsetY, -4);
  // A long Shift drag leaves a small positive scale.
  ApplyMapDrag(g, 5000, 0, false, true, false);
  // The drag above moved the scale by only 0.15, but 5000 the other way would carry it far below
  // zero, so the result must be exactly the lower limit.
  EXPECT_DOUBLE_EQ(g.Scale, kMinMapScale);
}

TEST_F(MapPointer, DoubleClickTurnsToTheNextEighth) {
  // The turn goes strictly past the present angle, so 45 gives 90 instead of staying put, and 315
  // wraps to 0, not 360.
  const std::pair<double, double> cases[] = {{0, 45}, {44, 45}, {44.9, 45}, {45, 90}, {314.5, 315}, {315, 0}, {359, 0}};
  for (const auto& [from, to] : cases) EXPECT_DOUBLE_EQ(NextEighthTurn(from), to) << from;
}

TEST_F(MapPointer, GpsReadoutNeedsACalibrationAndAScale) {
  MapGeometry& g = map.Geometry;
  GpsCalibration gps;
  g.TrackScreenPoints = {TPoint{100, 100}, TPoint{200, 100}};
  gps.SFPointIndex = 0;
  gps.SFLongitude = -81.35;
  gps.SFLatitude = 27.45;
  gps.LongitudeScale = 0;
  gps.LatitudeScale = 100000;
  // A zero longitude scale, and below it a zero map scale, cannot be divided by; both give an
  // empty text instead of a position.
  EXPECT_TRUE(GpsReadout(g, gps, TPoint{150, 80}).isEmpty());
  gps.LongitudeScale = 100000;
  g.Scale = 0;
  EXPECT_TRUE(GpsReadout(g, gps, TPoint{150, 80}).isEmpty());
  g.Scale = 0.5;
  gps.RotationAdjustment = 0;
  // With no rotation the sum is direct: 50 px / 0.5 = 100 units, / 100000 = 0.001 degree east; 20
  // px up is 40 units, or 0.0004 degree north, because screen Y grows downwards.
  g.Angle = 0;
  // 50 px right and 20 px up of the reference at 0.5 px per unit.
  EXPECT_EQ(GpsReadout(g, gps, TPoint{150, 80}), QStringLiteral("Longitude:-81.3490000000 Latitude:27.4504000000"));
  // Only two track points exist, so reference index 5 lies outside them and must give an empty
  // text, not a read past the end.
  gps.SFPointIndex = 5;
  EXPECT_TRUE(GpsReadout(g, gps, TPoint{150, 80}).isEmpty());
}

TEST_F(MapSetters, AnswersAreReadWithTheirLimits) {
  // 5 percent of 255 would be about 13; the expected 25 shows that small answers are raised to a
  // floor. 50 percent is 127.5 and rounds up to 128.
  EXPECT_EQ(CarAlphaFromPercent(5), 25);
  EXPECT_EQ(CarAlphaFromPercent(100), 255);
  EXPECT_EQ(CarAlphaFromPercent(50), 128);
  EXPECT_EQ(WindowOpacityFromPercent(QStringLiteral("100")), 255);
  EXPECT_EQ(WindowOpacityFromPercent(QStringLiteral("0")), 0);
  EXPECT_FALSE(OpacityBlends(255));
  EXPECT_FALSE(OpacityBlends(0));
  EXPECT_TRUE(OpacityBlends(128));
  // Refused answers come back as no value, which keeps them apart from a valid opacity of 0.
  EXPECT_EQ(WindowOpacityFromPercent(QStringLiteral("101")), std::nullopt);
  EXPECT_EQ(WindowOpacityFromPercent(QStringLiteral("half")), std::nullopt);
  // Caution speed, smoothing and track width refuse 0 and below like words.
  EXPECT_EQ(PositiveNumber(QStringLiteral("45.5")), 45.5);
  for (const char* bad : {"0", "-3", "fast", ""}) {
    EXPECT_EQ(PositiveNumber(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(PositiveWhole(QString::fromLatin1(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(PositiveWhole(QStringLiteral(" 7 ")), 7);
  EXPECT_EQ(AnyNumber(QStringLiteral("0.25")), 0.25);
}

TEST_F(MapSetters, ColoursCarryTheirFollowersAlong) {
  // The post-pit colour follows the team colour only while the two are equal. Once it is red and
  // the team colour blue, the next change leaves it alone.
  map.TeamCarColor = clFuchsia;
  map.PostPitCarColor = clFuchsia;
  SetMapTeamColour(map, clBlue);
  EXPECT_EQ(map.PostPitCarColor, clBlue);
  map.PostPitCarColor = clRed;
  SetMapTeamColour(map, clGreen);
  EXPECT_EQ(map.TeamCarColor, clGreen);
  EXPECT_EQ(map.PostPitCarColor, clRed);

  const int32_t a = field.Add(QStringLiteral("1")), b = field.Add(QStringLiteral("2"));
  CurrentSettings().DefaultCarColor = clWhite;
  CurrentSession().LiveCompetitors[a].CarColor = clWhite;
  CurrentSession().LiveCompetitors[b].CarColor = clNavy;
  // With false, only cars still wearing the old default (white) are recoloured, so navy survives;
  // with true, every car here takes the new colour.
  SetDefaultCarColour(CurrentSession(), clSilver, false);
  EXPECT_EQ(CurrentSession().LiveCompetitors[a].CarColor, clSilver);
  EXPECT_EQ(CurrentSession().LiveCompetitors[b].CarColor, clNavy);
  SetDefaultCarColour(CurrentSession(), clOlive, true);
  EXPECT_EQ(CurrentSession().LiveCompetitors[b].CarColor, clOlive);
  EXPECT_EQ(CurrentSettings().DefaultCarColor, clOlive);

  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine.clear();
  CurrentSession().TrackData.StartFinishLine.clear();
  EXPECT_EQ(SetSFCaption(CurrentSession()), QStringLiteral("Set SF (T1//)"));
}

TEST_F(MapSetters, HighlightAndHideCars) {
  for (const char* n : {"12", "15", "7"}) field.Add(QString::fromLatin1(n), 3, 300000);
  int captions = 0;
  CurrentSettings().MainOptions.TeamCarsChanged = [&captions] { ++captions; };
  SetTeamCar(CurrentSession(), QStringLiteral("15, 12"));
  // The callback holds a reference to the local counter and sits in settings that outlive this
  // test, so it must be cleared before the counter goes.
  CurrentSettings().MainOptions.TeamCarsChanged = nullptr;
  // Kept as every team-car command keeps it, so that every window finds car 12 in it.
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QStringLiteral("15,12"));
  EXPECT_EQ(CurrentSettings().MainOptions.PlaceOf(u"12"), TeamCarPlace::Other);
  EXPECT_EQ(captions, 1) << "the Set Team Car caption follows";
  EXPECT_EQ(CurrentSession().TeamCarInfo.RegNr, QStringLiteral("15"));
  SetTeamCar(CurrentSession(), QString());
  EXPECT_TRUE(CurrentSession().TeamCarInfo.RegNr.isEmpty());

  EXPECT_EQ(HideCarNumbers(QStringLiteral("12 15,7")), (QStringList{"12", "15", "7"}));
  QStringList offered;
  // Plays the user who is asked for a status: it notes the status offered and answers "Active".
  const auto ask = [&offered](const QString& status, QString& next) {
    offered << status;
    next = QStringLiteral("Active");
    return true;
  };
  // Hiding puts the status in parentheses without asking; the question comes only for a car
  // already hidden.
  HideCars(CurrentSession(), QStringLiteral("12 15,7 99"), ask);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Status, QStringLiteral("(Active)"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].Status, QStringLiteral("(Active)"));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);  // "99" was not created
  EXPECT_TRUE(offered.isEmpty());
  // A hidden car is offered back.
  HideCars(CurrentSession(), QStringLiteral("15"), ask);
  EXPECT_EQ(offered, QStringList{QStringLiteral("(Active)")});
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].Status, QStringLiteral("Active"));
}

}  // namespace

namespace {

TEST_F(MapSetters, CustomLabelsAreAddedDeletedAndPlacedByGps) {
  map.CustomFont.Font.setPointSize(13);
  QStringList titles;
  const auto ask = [&titles](const QString& title, QString& caption) {
    titles << title;
    // The caption arrives holding the label's number, so the third label ends as "L3".
    caption = u'L' + caption;
  };
  AddCustomLabels(map, QStringLiteral("2"), ask);
  AddCustomLabels(map, QStringLiteral("some"), ask);  // not a number: one
  ASSERT_EQ(map.LabelLocations.size(), 3u);
  EXPECT_EQ(titles, (QStringList{"Custom Label 1", "Custom Label 2", "Custom Label 3"}));
  EXPECT_EQ(map.LabelLocations[2].Caption, QStringLiteral("L3"));
  EXPECT_EQ(map.LabelLocations[0].Font.Font.pointSize(), 13);
  // Three labels have indexes 0 to 2, so 3 is refused. Deleting index 0 three times works because
  // the rest move down.
  EXPECT_FALSE(DeleteCustomLabel(map, 3));
  EXPECT_TRUE(DeleteCustomLabel(map, 0));
  EXPECT_TRUE(DeleteCustomLabel(map, 0));
  EXPECT_TRUE(DeleteCustomLabel(map, 0));
  EXPECT_TRUE(map.LabelLocations.empty());

  // The GPS position of a point and back, 0.5 px per unit, 100000 units per degree.
  MapGeometry& g = map.Geometry;
  GpsCalibration gps;
  g.TrackScreenPoints = {TPoint{100, 100}};
  g.Scale = 0.5;
  gps.SFPointIndex = 0;
  gps.SFLongitude = -81.35;
  gps.SFLatitude = 27.45;
  gps.LongitudeScale = gps.LatitudeScale = 100000;
  const std::optional<GpsPosition> at = GpsOfScreenPoint(g, gps, TPoint{150, 80});
  ASSERT_TRUE(at.has_value());
  EXPECT_NEAR(at->Longitude, -81.349, 1e-9);
  EXPECT_NEAR(at->Latitude, 27.4504, 1e-9);
  // Back to the screen with values a double holds exactly.
  gps.SFLongitude = -81.25;
  gps.SFLatitude = 27.5;
  const std::optional<TPoint> back = ScreenPointOfGps(g, gps, GpsPosition{-81.125, 27.25});
  ASSERT_TRUE(back.has_value());
  // 0.125 degree east x 100000 x 0.5 = 6250 px right; 0.25 degree south gives 12500 px down, added
  // to Y.
  EXPECT_EQ(back->X, 100 + 6250);
  EXPECT_EQ(back->Y, 100 + 12500);
  // No calibration: no position at all.
  gps.LatitudeScale = 0;
  EXPECT_FALSE(GpsOfScreenPoint(g, gps, TPoint{150, 80}).has_value());
  EXPECT_FALSE(ScreenPointOfGps(g, gps, GpsPosition{-81.348, 27.4502}).has_value());
}

}  // namespace

namespace {

TEST_F(MapPointer, ASectionLabelIsFoundByItsBoxAndMovedWithItsSection) {
  Identity();
  // A scale and offset other than 1 and 0 make screen and map coordinates differ, so mixing them
  // up would show.
  map.Geometry.Scale = 2.0;
  map.Geometry.OffsetX = 10;
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 500, 0.2),
                                         testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 900, 0.2)};
  SectionLabel s2;
  // An index into the session's sections, not into the labels: label 0 belongs to section 1.
  s2.Section = 1;
  s2.Caption = QStringLiteral("S2");
  s2.Position = TPoint{100, 50};
  map.SectionLabels = {s2};
  const auto measure = [](const QString& text) { return QSize(7 * static_cast<int>(text.size()), 13); };
  struct Case {
    TPoint at;
    int32_t found;
  };
  // "S2" measures 14 by 13, so the box covers X 100 to 113 and Y 50 to 62; its right and bottom
  // edges lie outside.
  for (const Case& c :
       {Case{{100, 50}, 0}, Case{{113, 62}, 0}, Case{{114, 50}, -1}, Case{{100, 63}, -1}, Case{{99, 55}, -1}})
    EXPECT_EQ(SectionLabelAt(map, c.at, measure), c.found) << c.at.X << "," << c.at.Y;
  map.SectionLabels[0].Visible = false;
  EXPECT_EQ(SectionLabelAt(map, TPoint{105, 55}, measure), -1);
  ASSERT_TRUE(MoveSectionLabel(map, 0, TPoint{240, 80}));
  EXPECT_EQ(map.SectionLabels[0].Position, (TPoint{240, 80}));
  const TPoint stored = map.Geometry.ScreenToMapPoint(TPoint{240, 80});
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].X, stored.X);
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].Y, stored.Y);
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].X, 0);  // the other section keeps its place
  EXPECT_EQ(map.Geometry.MapPointToScreen(stored), (TPoint{240, 80}));
  // Section 1 exists, but there is only one label; the index is checked against the labels.
  EXPECT_FALSE(MoveSectionLabel(map, 1, TPoint{0, 0}));
  EXPECT_FALSE(MoveSectionLabel(map, -1, TPoint{0, 0}));
}

}  // namespace
