/*
 * Checks what DecideCarMarker chooses for a single car (shape case, radius, fill, edge, label and
 * centre) and, in one test, what PaintCarMarker then puts on an image. The fixture lays the lap
 * out as a straight horizontal line on which a metre is a pixel, so expected centres can be read
 * off a car's distance. Tests add cars with Car(), edit the shared session, settings or map
 * options, and call Decide() again to see the effect. Edits to LiveCompetitors are usually
 * followed by an assignment to DisplayCompetitors, and edited outline points need
 * BuildScreenPoints() before they count.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/TrackDefinition.h"

namespace {

using Shape = CarMarker::Shape;

// Holds the straight-line track and the MarkerContext that Decide() passes on. Setup relies on its
// order: the outline is moved before the screen points are built, and the session data is filled
// in before the cars are added.
class CarMarkersTest : public testsupport::TrackMapTest {
 protected:
  CarMarkersTest() {
    // Cleared here and again in the destructor, so that view state set through CarViewOf in one
    // test, such as a sample time or brake scale, does not reach the next.
    map.CarViews.Clear();
    // One mile, about 1609 m, which matches the 1610 outline points below: a car at 500 m is
    // expected at x = 500.
    CurrentSession().TrackData.TrackLength = 1.0;
    // Outlines 30 pixels below the top of the frame.
    TrackPoints = testsupport::StraightOutline(1610);
    // The screen axis runs the other way, so a Y of -30 here becomes row 30 in the expected
    // centres.
    for (TTrackArray& p : TrackPoints) p.Y = -30;
    Identity();
    map.Geometry.BuildScreenPoints();
    CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 1609, 1.0)};
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0)};
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    field.ShareSession();
    // Wide enough for the whole 1610 pixel line, so a car at any distance of the lap falls inside
    // the frame.
    context.Bitmap = QSize(2000, 100);
    context.SideBySideCount = &sideBySide;
  }
  ~CarMarkersTest() override { map.CarViews.Clear(); }
  // A car at overall rank `rank` and class rank `classRank` (0: `rank`).
  int32_t Car(const char* number, int rank, double metres, int classRank = 0) {
    const int32_t k = field.Add(QString::fromLatin1(number), 5);
    CurrentSession().LiveCompetitors[k].Rank = rank;
    // With the default of 0 the class rank follows the overall rank, so an overall leader is also
    // a class leader unless a test says otherwise.
    CurrentSession().LiveCompetitors[k].ClassRank = classRank > 0 ? classRank : rank;
    CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance = metres;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    return k;
  }
  // Nothing is cached here: each call decides afresh from the current session, options and
  // context, so a test can change one value and ask again.
  CarMarker Decide(int32_t k, bool blue = false, bool gps = false) {
    return DecideCarMarker(map, k, blue, gps, context);
  }

  MarkerContext context;
  // Lives as long as the fixture and is shared by successive Decide() calls through the pointer in
  // the context.
  int32_t sideBySide = 0;
};

TEST_F(CarMarkersTest, TheFiveCasesOfTheShapeTable) {
  map.Options.HighlightSlowCars = true;
  map.Options.SlowCarIgnoreClass = true;
  // This car and the next both have rank 1; only the lap deficit given to the second one separates
  // case 3 from case 1.
  const int32_t leader = Car("1", 1, 100);
  const int32_t lappedLeader = Car("2", 1, 200);
  CurrentSession().LiveCompetitors[lappedLeader].LapsBehindLeader = 1;
  const int32_t lapped = Car("3", 4, 300);
  CurrentSession().LiveCompetitors[lapped].LapsBehindLeader = 2;
  const int32_t other = Car("4", 5, 400);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  const int32_t r = 10;  // 0.75 x 13, rounded
  EXPECT_EQ(Decide(lappedLeader).Case, 1);
  EXPECT_EQ(Decide(lappedLeader).Kind, Shape::Diamond);
  EXPECT_EQ(Decide(lappedLeader).Radius, r);
  EXPECT_EQ(Decide(lapped).Case, 2);
  EXPECT_EQ(Decide(lapped).Kind, Shape::Square);
  EXPECT_EQ(Decide(leader).Case, 3);
  EXPECT_EQ(Decide(leader).Radius, r + 1);
  EXPECT_EQ(Decide(other).Case, 5);
  EXPECT_EQ(Decide(other).Kind, Shape::Circle);
  // Rank 1 but not counted a leader (leader on track, not first on track): case 4.
  map.Options.LeaderOnTrack = true;
  EXPECT_EQ(Decide(leader).Case, 4);
  EXPECT_EQ(Decide(leader).Kind, Shape::Circle);
}

TEST_F(CarMarkersTest, BlueFlagPaceCarsAndFilters) {
  const int32_t leader = Car("1", 1, 100);
  const int32_t car = Car("7", 6, 300);
  // Rank 0 is no valid place, and Car() passes it on as the class rank too.
  const int32_t sc = Car("SC1", 0, 50);
  const int32_t retired = Car("9", 7, 500);
  CurrentSession().LiveCompetitors[retired].Status = QStringLiteral("Retired");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(Decide(car, true).Fill, kBlueFlagColor);
  EXPECT_NE(Decide(leader, true).Fill, kBlueFlagColor);  // a leader outside the caution phases
  // A pace car is hidden under green and a small red disc under yellow.
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  EXPECT_EQ(Decide(sc).Kind, Shape::None);
  // A hidden pace car still counts as Drawn and is hidden by its shape, whereas a retired car has
  // Drawn false. Code that uses a marker has to look at both.
  EXPECT_TRUE(Decide(sc).Drawn);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  EXPECT_EQ(Decide(sc).Kind, Shape::Circle);
  EXPECT_EQ(Decide(sc).Radius, 5);
  EXPECT_EQ(Decide(sc).Fill, clRed);
  EXPECT_FALSE(Decide(retired).Drawn);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("C");
  // Under flag "C" even an ordinary running car is left out until DisplayWhenTrackCOLD is set.
  EXPECT_FALSE(Decide(car).Drawn);
  map.Options.DisplayWhenTrackCOLD = true;
  EXPECT_TRUE(Decide(car).Drawn);
}

TEST_F(CarMarkersTest, YellowPitStopsAndLabels) {
  PitPoints = testsupport::StraightOutline(300);
  for (TTrackArray& p : PitPoints) p.Y = -30;
  map.Geometry.BuildScreenPoints();
  map.Options.HighlightYellowPitStop = true;
  const int32_t k = Car("12", 3, 50);
  CurrentSession().LiveCompetitors[k].Status = QStringLiteral("In Pit");
  CurrentSession().LiveCompetitors[k].PitInCommitStatus = QStringLiteral("Y");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(Decide(k).Fill, clYellow);
  EXPECT_EQ(Decide(k).Edge, clRed);
  // The yellow highlight wants exactly "Y": a status that merely starts with it gives the normal
  // pit colour.
  CurrentSession().LiveCompetitors[k].PitInCommitStatus = QStringLiteral("YO");
  EXPECT_EQ(Decide(k).Fill, CurrentSettings().PitCarColor);
  EXPECT_EQ(Decide(k).Label, QStringLiteral("12"));
  // A marker on the first row or column carries no label.
  CurrentSession().LiveCompetitors[k].Status = QStringLiteral("Active");
  // Moves the start of the line to the top row, so a car at distance 0 lands in the corner of the
  // frame.
  TrackPoints[0].Y = 0;
  map.Geometry.BuildScreenPoints();
  CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance = 0;
  EXPECT_TRUE(Decide(k).Label.isEmpty());
  // At a GPS position the label ends in a star.
  map.Options.GPS = true;
  GpsCalibration& calibration = map.BoundSession().Gps;
  calibration.LongitudeScale = calibration.LatitudeScale = 111320;
  calibration.SFLatitude = 45;
  calibration.SFPointIndex = 10;
  calibration.SFLongitude = 7;
  CurrentSession().LiveCompetitors[k].Telemetry.Latitude = 45;
  // An offset of 0.00001 degrees at 111320 per degree is about 1.1, so the car lies just beside
  // the calibration point.
  CurrentSession().LiveCompetitors[k].Telemetry.Longitude = 7.00001;
  map.Geometry.Scale = 1;
  const CarMarker gps = Decide(k, false, true);
  EXPECT_TRUE(gps.Gps);
  // TrackDistance is still 0, where the label was blank a moment ago, so the label shows that the
  // marker no longer sits at that outline point.
  EXPECT_EQ(gps.Label, QStringLiteral("12*"));
  EXPECT_EQ(gps.Radius, map.GPSSize);
}

TEST_F(CarMarkersTest, OverlappingCarsFanOutToBothSides) {
  map.Options.SideBySide = true;
  context.WidthXX = 20;  // 20 m at Scale 1
  CurrentSession().TrackAndPitOrder.SetLength(7);
  CurrentSession().TrackAndPitOrder[0].CompetitorIndex = -1;  // no car ahead of the first
  std::vector<int32_t> cars;
  for (int i = 0; i < 5; ++i) {
    // Cars run 500, 498, 496, 494 and 492 m, each 2 m behind the last and well within the 20 m
    // width, so each but the first overlaps the car ahead. Ranks start at 2 to keep leader shapes
    // out of it.
    cars.push_back(Car(QByteArray::number(10 + i).constData(), i + 2, 500 - i * 2.0));
    // Slot 0 is the empty entry, so car i sits in slot i + 1 and the car ahead of it is one slot
    // lower.
    CurrentSession().LiveCompetitors[cars.back()].TrackAndPitPosition = i + 1;
    CurrentSession().TrackAndPitOrder[i + 1].CompetitorIndex = cars.back();
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  std::vector<TPoint> at;
  // Each car is decided exactly once and in track order, because the side a car gets depends on
  // the calls before it. An extra Decide() here would shift the pattern.
  for (int32_t k : cars) at.push_back(Decide(k).Centre);
  // The first has no car ahead: it stays on the line; then +60, -60, on the line, +60.
  EXPECT_EQ(at[0], (TPoint{500, 30}));
  // Turning a 20 pixel arm by 60 degrees leaves 10 pixels along the line and about 17 across it,
  // so the car at 498 m is expected near x = 488, row 47.
  const auto turned = [](double d, double angle) {
    return RotatePoint(TPoint{static_cast<int32_t>(d - 20), 30}, TPoint{static_cast<int32_t>(d), 30}, angle);
  };
  EXPECT_EQ(at[1], turned(498, kSideBySideTurn));
  EXPECT_EQ(at[2], turned(496, -kSideBySideTurn));
  EXPECT_EQ(at[3], (TPoint{494, 30}));
  EXPECT_EQ(at[4], turned(492, kSideBySideTurn));
  EXPECT_GT(at[1].Y, 30);  // one side of the line
  EXPECT_LT(at[2].Y, 30);  // the other
}

TEST_F(CarMarkersTest, PaintsFillAndLabel) {
  const int32_t k = Car("7", 6, 50);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  context.Bitmap = QSize(120, 60);
  CurrentSettings().DefaultCarColor = clGreen;
  const CarMarker marker = Decide(k);
  // The pixel read below is only meaningful at this centre, so a wrong one stops the test here.
  ASSERT_EQ(marker.Centre, (TPoint{50, 30}));
  QImage image(120, 60, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintCarMarker(painter, marker, 1, 700);
  // Painting has to be finished before the image is read.
  painter.end();
  // Two pixels inside the left edge, away from the label in the middle; with a radius of 10 this
  // is x = 42.
  const QColor inside = image.pixelColor(50 - marker.Radius + 2, 30);
  EXPECT_GT(inside.green(), 100);
  // The white background would pass the green check as well; the low red value is what proves the
  // fill was painted.
  EXPECT_LT(inside.red(), 100);
}

TEST_F(CarMarkersTest, AClassLeaderIsADiamondWithoutTheOverallLeadersColour) {
  CurrentSettings().DefaultCarColor = clGreen;
  map.LeaderColor = clFuchsia;
  map.Options.HighlightSlowCars = true;
  const int32_t overall = Car("1", 1, 100, 1);
  const int32_t second = Car("30", 2, 200, 2);  // second of the leader's class
  const int32_t classLeader = Car("20", 3, 300, 1);
  const int32_t classSecond = Car("40", 4, 400, 2);
  // Lapped by the overall leader, not by their class leaders.
  CurrentSession().LiveCompetitors[classLeader].LapsBehindLeader = 1;
  // Both cars of the second class are one lap down, so within the class the gap is 1 - 1 = 0 and
  // neither counts as lapped. With the class ignored the same lap turns them into cases 1 and 2.
  CurrentSession().LiveCompetitors[classSecond].LapsBehindLeader = 1;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  const int32_t r = 10;
  struct Case {
    int32_t car;
    int ignoreClass;  // "Slow Car Ignore Class"
    int shapeCase;
    Shape kind;
    int32_t radius;
    TColor fill;
  };
  // The class leader shares case 3 and the larger radius with the overall leader but keeps the
  // default car colour; LeaderColor goes to the overall leader alone.
  const Case cases[] = {
      {overall, 0, 3, Shape::Diamond, r + 1, clFuchsia},   {second, 0, 5, Shape::Circle, r, clGreen},
      {classLeader, 0, 3, Shape::Diamond, r + 1, clGreen}, {classSecond, 0, 5, Shape::Circle, r, clGreen},
      {classLeader, 1, 1, Shape::Diamond, r, clGreen},     {classSecond, 1, 2, Shape::Square, r, clGreen}};
  for (const Case& c : cases) {
    map.Options.SlowCarIgnoreClass = c.ignoreClass != 0;
    const CarMarker marker = Decide(c.car);
    const QString car = CurrentSession().LiveCompetitors[c.car].RegNr;
    EXPECT_EQ(marker.Case, c.shapeCase) << car.toStdString() << " " << c.ignoreClass;
    EXPECT_EQ(marker.Kind, c.kind) << car.toStdString() << " " << c.ignoreClass;
    EXPECT_EQ(marker.Radius, c.radius) << car.toStdString() << " " << c.ignoreClass;
    EXPECT_EQ(marker.Fill, c.fill) << car.toStdString() << " " << c.ignoreClass;
  }
  // Leader on track: only the overall leader keeps its own case, a plain circle.
  map.Options.SlowCarIgnoreClass = false;
  map.Options.LeaderOnTrack = true;
  EXPECT_EQ(Decide(overall).Case, 4);
  EXPECT_EQ(Decide(classLeader).Case, 5);
}

}  // namespace

namespace {

TEST_F(CarMarkersTest, TelemetryDisplayColoursBySpeedAndLabelsTheChosenValue) {
  map.Options.DisplayTypeDefault = false;
  map.Options.DisplayTypeTelemetry = true;
  CurrentSettings().ThrottleThreshold = 3;
  const int32_t k = Car("12", 4, 300);
  // Taken after the car is added, since adding another could move the records this refers to.
  TTelemetryData& t = CurrentSession().LiveCompetitors[k].Telemetry;
  t.Speed = 120.4;
  t.RPM = 3000;
  t.Gear = 4.4;
  t.Brake = 60;
  t.Throttle = 2;
  CurrentSession().LiveCompetitors[k].Number = QStringLiteral("12");
  CarViewOf(k).BrakeScale = 100;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  struct Case {
    bool TrackMapOptions::*item;
    const char* name;
    double rpm;
    const char* label;
    TColor font;
  };
  // The label colour follows the RPM, not the chosen item: white at 2000.4, blue at 3000 and green
  // above 5000. TColor keeps blue in the high byte, so 0xFF0000 is blue. Label values are rounded,
  // 120.4 to "120".
  const Case cases[] = {{&TrackMapOptions::TelemetryGear, "gear", 3000, "4", TColor(0xFF0000)},
                        {&TrackMapOptions::TelemetrySpeed, "speed", 2000.4, "120", clWhite},
                        {&TrackMapOptions::TelemetryThrottle, "throttle", 5000.6, "2", TColor(0x008000)},
                        {&TrackMapOptions::TelemetryBrake, "brake", 5001, "60", TColor(0x008000)}};
  const auto labels = {&TrackMapOptions::TelemetryGear, &TrackMapOptions::TelemetrySpeed,
                       &TrackMapOptions::TelemetryThrottle, &TrackMapOptions::TelemetryBrake};
  for (const Case& c : cases) {
    // Switches on the item under test and switches the other three off, so that a single choice
    // decides the label.
    for (bool TrackMapOptions::*item : labels) map.Options.*item = item == c.item;
    CurrentSession().LiveCompetitors[k].Telemetry.RPM = c.rpm;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    const CarMarker marker = Decide(k);
    EXPECT_EQ(marker.Label, QString::fromLatin1(c.label)) << c.name;
    EXPECT_EQ(marker.LabelColour, c.font) << c.name;
    // The speed itself serves as the hue, so the fill is the same for all four items.
    EXPECT_EQ(marker.Fill, HSVToColor(120.4, 1, 100)) << c.name;
    EXPECT_EQ(marker.Edge, clRed) << c.name;  // 60 of 100: more than half the brake
  }
  // Throttle above the threshold turns the edge green; no item checked labels the race number.
  for (bool TrackMapOptions::*item : labels) map.Options.*item = false;
  // The brake is still at 60 of 100, so a throttle of 3.5 against the threshold of 3 also shows
  // that green wins over the red brake edge.
  CurrentSession().LiveCompetitors[k].Telemetry.Throttle = 3.5;
  // The leading zero shows that the label is the Number text as it stands, not a parsed value or
  // the "12" given to Car().
  CurrentSession().LiveCompetitors[k].Number = QStringLiteral("012");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(Decide(k).Edge, clGreen);
  EXPECT_EQ(Decide(k).Label, QStringLiteral("012"));
  // With Track Data Points only the team car is drawn.
  map.Options.TrackDataPoints = true;
  EXPECT_FALSE(Decide(k).Drawn);
  // The team car is matched by RegNr, which is still "12" although Number now reads "012".
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("12");
  EXPECT_TRUE(Decide(k).Drawn);
}

TEST_F(CarMarkersTest, AStoppedCarBlinksInTheSlowColourAndRedWithItsEngineOff) {
  map.Options.HighlightSlowCarsinSection = true;
  CurrentSession().DisplaySessionInfo.StartTime = 1;
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  const int32_t k = Car("7", 4, 300);
  CurrentSession().LiveCompetitors[k].Telemetry.SectionIndex = 0;
  CurrentSession().LiveCompetitors[k].Telemetry.Speed = 3;
  CurrentSession().LiveCompetitors[k].Telemetry.RPM = 2500;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // Times are in days, so seconds are divided by 86400. A fixed clock keeps the sample ages exact.
  context.Now = 46000.0;
  CarViewOf(k).HasSample = true;
  CarViewOf(k).SampleTime = context.Now - 100.0 / 86400.0;  // 100 s old: fresh
  // The blink phase comes from the context, not from a real clock: 100 and 700 stand for the two
  // halves of the blink.
  context.MillisecondOfSecond = 100;
  EXPECT_EQ(Decide(k).Fill, map.SlowColor);
  context.MillisecondOfSecond = 700;
  EXPECT_EQ(Decide(k).Fill, clWhite);
  EXPECT_EQ(Decide(k).Edge, map.SlowColor);
  // With the engine off, red takes the place of white in the fill at 700, and the edge turns red
  // at 100.
  CurrentSession().LiveCompetitors[k].Telemetry.RPM = 0;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(Decide(k).Fill, clRed);
  EXPECT_EQ(Decide(k).Edge, map.SlowColor);
  context.MillisecondOfSecond = 100;
  EXPECT_EQ(Decide(k).Edge, clRed);
  // A sample older than 180 s (the car has no laps) says nothing.
  CarViewOf(k).SampleTime = context.Now - 181.0 / 86400.0;
  // RPM is still 0, so both the slow colour and the engine-off red have to be ruled out once the
  // sample is 181 s old.
  EXPECT_NE(Decide(k).Fill, map.SlowColor);
  EXPECT_NE(Decide(k).Fill, clRed);
}

}  // namespace
