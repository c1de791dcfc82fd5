/*
 * Checks where on the lap the team's car would stand after losing a given time, and how that place
 * is drawn. The session supplies the sections, their reference times and the car's position; the
 * projection walks the lost time along the sections and gives a start and a length in metres,
 * which become outline indices and then a stroke on an image. Most of the setup is written into
 * the shared current session, so a test must place its car before projecting it. The GPS test at
 * the end is separate and covers only the choice of cars.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/PostPitProjection.h"

namespace {

constexpr double kQuarter = 0.25 * 1609.344;  // metres of each section

// A one-mile lap of four equal sections whose reference times differ (ms x TimeScale 2):
// S1 T1->T2 20 s, S2 T2->T3 40 s, S3 T3->T4 30 s, S4 T4->T1 30 s: a 60 s lap.
class PostPitProjectionTest : public testsupport::TrackMapTest {
 protected:
  PostPitProjectionTest() {
    map.CarViews.Clear();
    CurrentSession().DisplaySessionInfo.TimeScale = 2;
    CurrentSession().LiveSessionInfo.TimeScale = 2;
    CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
    // Section i runs from entry i to entry i + 1. T1 stands at both ends to close the loop, so a
    // walk back from S1 finds S4.
    const char* lines[] = {"T1", "T2", "T3", "T4", "T1"};
    const int32_t refs[] = {20000, 40000, 30000, 30000};
    CurrentSession().DefaultLap.SectionTimes.SetLength(4);
    for (int i = 0; i < 4; ++i) {
      TSectionData s = testsupport::Section(QStringLiteral("S") + QString::number(i + 1), QStringLiteral("S"),
                                            (i + 1) * kQuarter, 0.25);
      s.StartLine = QString::fromLatin1(lines[i]);
      s.EndLine = QString::fromLatin1(lines[i + 1]);
      s.Active = true;
      CurrentSession().TrackData.Sections.Append(s);
      CurrentSession().DefaultLap.SectionTimes[i].SectionTime = refs[i];
    }
    map.Options.DisplayPostPitCar = true;
    car = field.Add(QStringLiteral("8"), 5);
    CurrentSession().TeamCarInfo.RegNr = QStringLiteral("8");
    // Equal to the sum of the four reference times, so losing one lap time is exactly one trip
    // round the sections.
    CurrentSession().LiveCompetitors[car].LapTime = 120000;
    Place(1, 0.5);
  }
  ~PostPitProjectionTest() override { map.CarViews.Clear(); }
  // The car in section s, that far through it.
  void Place(int32_t s, double fraction) {
    CurrentSession().LiveCompetitors[car].Telemetry.SectionIndex = s;
    CurrentSession().LiveCompetitors[car].Telemetry.LineName = CurrentSession().TrackData.Sections[s].StartLine;
    CurrentSession().LiveCompetitors[car].Telemetry.TrackDistance = (s + fraction) * kQuarter;
    // This replaces the whole displayed list, so a change a test made only in DisplayCompetitors
    // is gone after the next Place.
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  // A positive loss moves the start back and a negative one moves it ahead, but -1 takes
  // PitStopTime from the settings instead. A result of -1.0 means that nothing was projected.
  double At(int32_t loss, int32_t range = 0) {
    const std::optional<TrackStretch> stretch = ProjectPostPit(map, QString(), loss, range, -1);
    return stretch ? stretch->Start : -1.0;
  }
  int32_t car = -1;
};

TEST_F(PostPitProjectionTest, WalksBackAndAheadOverTheReferenceTimes) {
  // 75 s lost on 60 s laps is 15 s behind: half of S2 (20 s) back, then 10 s into S1 from its end.
  CurrentSettings().PitStopTime = 150000;
  // In stored units, 150000 less a lap of 120000 leaves 30000. Half of S2 takes 20000, and the
  // other 10000 is half of S1's 20000.
  EXPECT_NEAR(At(-1), kQuarter * 0.5, 1e-6);
  // Across the lap line: a quarter into S1 and 10 s lost ends half way through S4.
  Place(0, 0.25);
  // The quarter of S1 behind the car takes 5000 of the 20000, and the remaining 15000 is half of
  // S4's 30000.
  EXPECT_NEAR(At(20000), 3 * kQuarter + kQuarter * 0.5, 1e-6);
  // A negative loss moves ahead: half of S2 left (20 s), 30 s ahead ends 10 s into S3 (30 s).
  Place(1, 0.5);
  EXPECT_NEAR(At(-30000), 2 * kQuarter + kQuarter / 3.0, 1e-6);
  // A range draws the stretch between both ends, from the farther back.
  const std::optional<TrackStretch> stretch = ProjectPostPit(map, QString(), 10000, 8000, 0x123456);
  ASSERT_TRUE(stretch);
  // The far end lies 10000 + 8000 = 18000 back, which is 0.45 of S2, so it starts at 1.05
  // quarters. The near end is 10000 back, at 1.25 quarters, which makes the stretch 0.2 of a
  // quarter long.
  EXPECT_NEAR(stretch->Start, kQuarter * (1 + 0.5 - 18000.0 / 40000.0), 1e-6);
  EXPECT_NEAR(stretch->Length, kQuarter * 8000.0 / 40000.0, 1e-6);
  EXPECT_EQ(stretch->Colour, 0x123456);
  EXPECT_EQ(ProjectPostPit(map, QString(), 10000, 0, -1)->Colour, map.PostPitCarColor);
}

TEST_F(PostPitProjectionTest, NothingIsProjectedWithoutFlagCarOrChain) {
  // The untouched setup must project something, or the cases below would pass without their
  // spoiling having any effect.
  EXPECT_GT(At(10000), 0);
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"checkered", [] { CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("K"); }},
      {"cold", [] { CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("C"); }},
      {"in pit", [this] { CurrentSession().DisplayCompetitors[car].Status = QStringLiteral("In Pit"); }},
      {"unchecked", [this] { map.Options.DisplayPostPitCar = false; }},
      {"unknown section", [this] { CurrentSession().DisplayCompetitors[car].Telemetry.SectionIndex = 9; }},
      {"no reference", [] { CurrentSession().DefaultLap.SectionTimes.Clear(); }},
      {"no team car", [] { CurrentSession().TeamCarInfo.RegNr = QStringLiteral("99"); }},
      // No section of the list ends where the walk stands: nothing, and no endless walk.
      {"broken chain", [] { CurrentSession().TrackData.Sections[0].EndLine = QStringLiteral("X"); }},
  };
  for (const Case& c : cases) {
    // The cases spoil state that they share, so it is put back after each one; otherwise an
    // earlier fault could hide what a later case tests.
    const TTrackData track = CurrentSession().TrackData;
    const TLapTimes lap = CurrentSession().DefaultLap;
    const TSessionInfo session = CurrentSession().DisplaySessionInfo;
    const auto competitors = CurrentSession().DisplayCompetitors;
    const QString team = CurrentSession().TeamCarInfo.RegNr;
    c.spoil();
    // The loss must exceed the 20000 between the car and the start of S2. A smaller one would end
    // inside S2 and never look for the section before it, which the broken chain needs.
    EXPECT_EQ(At(30000), -1.0) << c.what;
    CurrentSession().TrackData = track;
    CurrentSession().DefaultLap = lap;
    CurrentSession().DisplaySessionInfo = session;
    CurrentSession().DisplayCompetitors = competitors;
    CurrentSession().TeamCarInfo.RegNr = team;
    map.Options.DisplayPostPitCar = true;
  }
}

TEST_F(PostPitProjectionTest, SecondProjectionNamesTheLeaderOrTheClassLeader) {
  const int32_t leader = field.Add(QStringLiteral("3"), 5);
  const int32_t classLeader = field.Add(QStringLiteral("44"), 2);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().RankOrder.SetLength(2);
  // Ranks count from 1, so the leader is in entry 1 and a list of length 1 has no leader.
  CurrentSession().RankOrder[1].CompetitorIndex = leader;
  CurrentSession().TeamCarInfo.ClassNr = 2;
  CurrentSession().ClassLeaders.SetLength(3);
  // The entry is picked by the team car's class number, here 2.
  CurrentSession().ClassLeaders[2].LeaderIndex = classLeader;
  EXPECT_EQ(PostPitCarNumber(CurrentSession(), QStringLiteral(" P1 ")), QStringLiteral("3"));
  EXPECT_EQ(PostPitCarNumber(CurrentSession(), QStringLiteral("CP1")), QStringLiteral("44"));
  EXPECT_EQ(PostPitCarNumber(CurrentSession(), QStringLiteral("17")), QStringLiteral("17"));
  CurrentSession().RankOrder.SetLength(1);
  EXPECT_TRUE(PostPitCarNumber(CurrentSession(), QStringLiteral("P1")).isEmpty());
}

TEST(TrackStretch, PointsAlongTheOutline) {
  // Each row gives either pieces or a disc. A stretch shorter than the step of 10 becomes a disc,
  // its index held within 0 to 100. The end point replaces a step point that lies too close to it:
  // 20 plus 35 gives 20, 30, 40, 55 without 50.
  struct Case {
    double start, length;
    bool disc;
    std::vector<std::vector<int32_t>> pieces;
    int32_t discIndex;
  };
  // 101 points (100 metres of lap), a point every 10 metres.
  const Case cases[] = {
      {20, 35, false, {{20, 30, 40, 55}}, 0},   {5, 8, true, {}, 5}, {-3, 5, true, {}, 0}, {150, 0, true, {}, 100},
      {90, 25, false, {{90, 100, 15}}, 0},       // past the lap end, wrapped by n - 1
      {95, -90, false, {{95, 100}, {0, 5}}, 0},  // backwards across the lap line: two pieces
      {40, -70, false, {{40, 50, 60, 70}}, 0},   // a lap added, the line not crossed
  };
  for (const Case& c : cases) {
    const StretchPath path = TrackStretchIndices(101, c.start, c.length, 10);
    EXPECT_EQ(path.Disc, c.disc) << c.start << " " << c.length;
    if (c.disc)
      EXPECT_EQ(path.DiscIndex, c.discIndex) << c.start;
    else
      EXPECT_EQ(path.Pieces, c.pieces) << c.start << " " << c.length;
  }
  // A single point has no length to draw along.
  EXPECT_TRUE(TrackStretchIndices(1, 0, 50, 10).Pieces.empty());
}

TEST_F(PostPitProjectionTest, TheStretchIsStrokedTranslucentAlongTheTrack) {
  TrackPoints = testsupport::StraightOutline(200);
  // Screen Y runs opposite to outline Y, so -50 lands on pixel row 50.
  for (TTrackArray& p : TrackPoints) p.Y = -50;
  Identity();
  map.Geometry.BuildScreenPoints();
  QImage image(220, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  PaintTrackStretch(painter, map.Geometry.TrackScreenPoints, TrackStretch{clWhite, 40, 80}, 5, 10);
  painter.end();
  // The stretch covers 40 to 120, so columns 20 and 160 must stay black while 80 is painted.
  EXPECT_EQ(qGray(image.pixel(20, 50)), 0);
  const int grey = qGray(image.pixel(80, 50));
  EXPECT_GT(grey, 150);  // white at 191 of 255 over black
  EXPECT_LT(grey, 255);
  EXPECT_EQ(qGray(image.pixel(160, 50)), 0);
}

TEST_F(PostPitProjectionTest, GpsCarsAreThoseWithAFixAndSlowEnough) {
  map.GPSSpeedThreshold = 60;
  const int32_t fast = field.Add(QStringLiteral("20"), 5);
  const int32_t slow = field.Add(QStringLiteral("21"), 5);
  const int32_t noFix = field.Add(QStringLiteral("22"), 5);
  // The car without a fix gets a transponder too, so that its missing latitude is what keeps it
  // out.
  for (int32_t k : {fast, slow, noFix}) CurrentSession().LiveCompetitors[k].TransponderID = 100 + k;
  CurrentSession().LiveCompetitors[fast].Telemetry.Speed = 120;
  CurrentSession().LiveCompetitors[slow].Telemetry.Speed = 30;
  for (int32_t k : {fast, slow}) CurrentSession().LiveCompetitors[k].Telemetry.Latitude = 45.1;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  EXPECT_EQ(GpsCarsToDraw(map), std::vector<int32_t>{slow});
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("COLD");
  // With this flag the speed limit no longer applies, but a fix is still required.
  EXPECT_EQ(GpsCarsToDraw(map), (std::vector<int32_t>{fast, slow}));
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  map.Options.GPSAllCars = true;
  EXPECT_EQ(GpsCarsToDraw(map), (std::vector<int32_t>{fast, slow}));
}

}  // namespace
