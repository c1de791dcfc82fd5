#include <QImage>
#include <gtest/gtest.h>
#include <map>

#include "TrackMapFixture.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/Session.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/LinearMap.h"
#include "trackmap/core/MapRefresh.h"

// Two maps on two sessions side by side, neither of them the current one: each places, draws and
// captions the cars of its own session, keeps their positions in its own views and moves nothing
// of the other's.

namespace {

constexpr double kDay = 86400000.0;  // ms
constexpr double kNow = 46000.5;     // a day in the year 2025

struct CarOnTrack {
  const char* number;
  double metres;  // where the last crossing left it
};

// A green race on a 1609 m lap of two sections, its cars on track in the order given, each last
// moved 1 s before kNow.
void RaceOn(Session& session, const QString& track, std::initializer_list<CarOnTrack> cars) {
  session.LiveSessionInfo.RunType = QStringLiteral("R");
  session.LiveSessionInfo.TimeScale = 1;
  session.LiveSessionInfo.FlagStatus = QStringLiteral("G");
  session.DisplaySessionInfo = session.LiveSessionInfo;
  session.TrackData.TrackName = track;
  session.TrackData.TrackLength = 1.0;
  session.TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 800 / 1609.344),
                                testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 0, 809.344 / 1609.344)};
  session.TrackData.Sections[1].StartPosition = 800;
  session.TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0),
                                 testsupport::TimeLine(QStringLiteral("T2"), 800)};
  session.OnTrackOrder.SetLength(1);
  for (const CarOnTrack& c : cars) {
    TCompetitorInfo car;
    car.Number = car.RegNr = QString::fromLatin1(c.number);
    car.Status = QStringLiteral("Active");
    car.ClassNr = -1;
    car.Rank = session.LiveCompetitors.Length() + 1;
    const int32_t s = c.metres < 800 ? 0 : 1;
    car.Telemetry.SectionIndex = s;
    car.Telemetry.LineIndex = s;
    car.Telemetry.TrackDistance = c.metres;
    car.Telemetry.CrossingClockTime = kNow - 1000 / kDay;
    session.LiveCompetitors.Append(car);
    session.OnTrackOrder.Append(TScoreboard{session.LiveCompetitors.High(), 0});
  }
  session.DisplayCompetitors = session.LiveCompetitors;
  session.DisplayOrder = session.OnTrackOrder.Copy();
  session.TrackAndPitOrder = session.OnTrackOrder.Copy();
  for (int32_t e = 1; e < session.TrackAndPitOrder.Length(); ++e)
    session.DisplayCompetitors[session.TrackAndPitOrder[e].CompetitorIndex].TrackAndPitPosition = e;
  session.LiveCompetitors = session.DisplayCompetitors;
}

class MapSessions : public testsupport::TrackMapTest {
 protected:
  MapSessions() {
    // The current session has a race of its own: a map that read it would show car 99.
    RaceOn(CurrentSession(), QStringLiteral("Current"), {{"99", 500}});
    RaceOn(first, QStringLiteral("First"), {{"7", 100}, {"8", 900}});
    RaceOn(second, QStringLiteral("Second"), {{"21", 300}, {"22", 1000}, {"23", 1500}});
    for (auto [state, session] : {std::pair{&mapOfFirst, &first}, std::pair{&mapOfSecond, &second}}) {
      state->BindSession(*session);
      SetDefaultChecks(*state);
      state->Geometry.Outlines->TrackPoints = testsupport::StraightOutline(1610);
      for (TTrackArray& p : state->Geometry.Outlines->TrackPoints) p.Y = -30;
      state->Geometry.Scale = 1.0;
      state->Geometry.AutoResize = false;
      state->Geometry.BuildScreenPoints();
    }
  }

  // The numbers of the cars a frame of the map draws, with their marker's centre.
  static std::map<QString, TPoint> Drawn(TrackMapState& state, double now) {
    FrameContext frame;
    frame.Positions.Now = now;
    std::map<QString, TPoint> cars;
    for (const MapFrameStep& step : PlanMapFrame(state, QSize(2000, 100), frame).Steps)
      if (step.Marker && step.Marker->Drawn && step.Marker->Kind != CarMarker::Shape::None)
        cars[step.Marker->Number] = step.Marker->Centre;
    return cars;
  }

  Session first, second;
  TrackMapState mapOfFirst{first}, mapOfSecond{second};
};

TEST_F(MapSessions, TwoMapsOnTwoSessionsShowEachItsOwnCars) {
  // Frames of both maps in turns: each draws its own field, nothing of the other's or the current one.
  const std::map<QString, TPoint> a = Drawn(mapOfFirst, kNow);
  const std::map<QString, TPoint> b = Drawn(mapOfSecond, kNow);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_TRUE(a.count(QStringLiteral("7")) && a.count(QStringLiteral("8")));
  EXPECT_EQ(b.size(), 3u);
  EXPECT_TRUE(b.count(QStringLiteral("21")) && b.count(QStringLiteral("22")) && b.count(QStringLiteral("23")));
  // At 50 mph (22.352 m/s) for the second since their crossing, on a one to one outline.
  EXPECT_EQ(a.at(QStringLiteral("7")).X, 122);
  EXPECT_EQ(b.at(QStringLiteral("21")).X, 322);

  // Each map keeps where it showed its own cars: car index 0 is "7" on one and "21" on the other.
  ASSERT_NE(mapOfFirst.CarViews.Find(0), nullptr);
  ASSERT_NE(mapOfSecond.CarViews.Find(0), nullptr);
  EXPECT_NEAR(mapOfFirst.CarViews.Find(0)->DisplayDistance, 122.352, 1e-4);
  EXPECT_NEAR(mapOfSecond.CarViews.Find(0)->DisplayDistance, 322.352, 1e-4);
  EXPECT_EQ(mapOfFirst.CarViews.Find(2), nullptr);  // the first race has two cars
  EXPECT_NE(mapOfSecond.CarViews.Find(2), nullptr);

  // The first map moves on a second; the second map's cars and views stay where they were.
  const double later = kNow + 1000 / kDay;
  EXPECT_EQ(Drawn(mapOfFirst, later).at(QStringLiteral("7")).X, 144);
  EXPECT_NEAR(mapOfSecond.CarViews.Find(0)->DisplayDistance, 322.352, 1e-4);
  EXPECT_NEAR(second.DisplayCompetitors[0].Telemetry.TrackDistance, 322.352, 1e-4);
  EXPECT_EQ(Drawn(mapOfSecond, kNow).at(QStringLiteral("21")).X, 322);

  // The current session's car was never placed.
  EXPECT_EQ(CurrentSession().DisplayCompetitors[0].Telemetry.TrackDistance, 500.0);
}

TEST_F(MapSessions, CaptionsStripsAndTheLinearMapFollowTheirOwnSession) {
  EXPECT_EQ(MapCaptionText(first), QStringLiteral("First (1.000 miles)"));
  EXPECT_EQ(MapCaptionText(second), QStringLiteral("Second (1.000 miles)"));
  EXPECT_EQ(CarsInPitText(first), QStringLiteral("IN PIT:  [2 cars on track]"));
  EXPECT_EQ(CarsInPitText(second), QStringLiteral("IN PIT:  [3 cars on track]"));
  first.TeamCarInfo = first.LiveCompetitors[1];
  second.TeamCarInfo = second.LiveCompetitors[2];
  const QFont font(QStringLiteral("Sans"), 8);
  std::vector<THitZone> zonesOfFirst, zonesOfSecond;
  const LinearMapPicture a =
      LayoutLinearMap(first, mapOfFirst.CarViews, LinearMapOptions{}, QSize(1120, 397), font, zonesOfFirst, {});
  const LinearMapPicture b =
      LayoutLinearMap(second, mapOfSecond.CarViews, LinearMapOptions{}, QSize(1120, 397), font, zonesOfSecond, {});
  EXPECT_EQ(a.Caption, QStringLiteral("Linear Map - Car 8"));
  EXPECT_EQ(b.Caption, QStringLiteral("Linear Map - Car 23"));
  EXPECT_EQ(zonesOfFirst.size(), 2u);
  EXPECT_EQ(zonesOfSecond.size(), 3u);
}

}  // namespace
