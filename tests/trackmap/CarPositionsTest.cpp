#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "trackmap/core/CarPositions.h"

namespace {

constexpr double kDay = 86400000.0;  // ms

class CarPositionsTest : public testsupport::TrackMapTest {
 protected:
  CarPositionsTest() {
    map.CarViews.Clear();
    CurrentSession().TrackData.TrackLength = 1.0;  // 1609 m
    CurrentSession().TrackData.Sections = {
        testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 800 / 1609.344),
        testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 0, 809.344 / 1609.344)};
    CurrentSession().TrackData.Sections[1].StartPosition = 800;
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0),
                                            testsupport::TimeLine(QStringLiteral("T2"), 800)};
    CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().DisplaySessionInfo.TimeScale = 1;
    context.Now = 46000.5;  // a day in the year 2025
    context.TrackScreenPoints = 1610;
    context.TrackShapePoints = 1610;
    context.PitScreenPoints = 400;
    context.MapScale = 0.5;
    context.WidthXX = 20;
    context.WidthXXX = 30;
  }
  ~CarPositionsTest() override { map.CarViews.Clear(); }
  // An active car in section s at metre d, last advanced `ago` ms before now.
  int32_t Car(const char* number, int32_t s, double d, double ago = 100) {
    const int32_t k = field.Add(QString::fromLatin1(number));
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[k];
    car.Telemetry.SectionIndex = s;
    car.Telemetry.LineIndex = s;
    car.Telemetry.TrackDistance = d;
    car.Telemetry.CrossingClockTime = context.Now - ago / kDay;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    return k;
  }
  double Shown(int32_t k) { return CarViewOf(k).DisplayDistance; }
  TArrayOfScoreboard Order(std::initializer_list<int32_t> cars) {
    TArrayOfScoreboard order;
    order.SetLength(1);
    for (int32_t k : cars) {
      TScoreboard entry;
      entry.CompetitorIndex = k;
      order.Append(entry);
    }
    return order;
  }

  CarPositionContext context;
};

TEST_F(CarPositionsTest, SpeedsAndTheirCaps) {
  EXPECT_NEAR(MphToMetresPerMs(50) * 1000, 22.352, 1e-9);
  EXPECT_NEAR(MphToMetresPerMs(300), kMaxMapSpeed, 1e-12);
  const int32_t k = Car("7", 0, 100);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[k];
  // Nothing known of the car or the track: the caution speed; a stored 0 also means 50 mph.
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), MphToMetresPerMs(50), 1e-12);
  context.CautionSpeed = 0;
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), MphToMetresPerMs(50), 1e-12);
  context.CautionSpeed = 50;
  // A reference section time of 1 ms would be far above 300 mph.
  CurrentSession().DefaultLap.SectionTimes.SetLength(2);
  CurrentSession().DefaultLap.SectionTimes[0].SectionTime = 1;
  EXPECT_EQ(MapCarSpeed(CurrentSession(), car, context), kMaxMapSpeed);
  // A car not "Active" never runs above the caution speed.
  car.Status = QStringLiteral("In Pit");
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), MphToMetresPerMs(50), 1e-12);
  car.Status = QStringLiteral("Active");
  // Its own average slower than the caution speed: still the caution speed under green.
  car.AverageSections.SectionTimes.SetLength(2);
  car.AverageSections.SectionTimes[0].SectionTime = 800000;  // 800 m in 800 s
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), MphToMetresPerMs(50), 1e-12);
  // First section: the best lap's pace when the last lap was more than 10 % slower.
  car.AverageSections.SectionTimes.SetLength(0);
  CurrentSession().DefaultLap.SectionTimes.SetLength(0);
  car.FastTime = 100000;
  car.LapTime = 111000;
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), 1609.344 / 100000, 1e-12);
  car.LapTime = 105000;
  EXPECT_NEAR(MapCarSpeed(CurrentSession(), car, context), 1609.344 / 105000, 1e-12);
}

TEST_F(CarPositionsTest, AdvanceFollowsTheTimeFactor) {
  const int32_t k = Car("7", 0, 100);
  context.TimeFactor = 4;
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[k], k, -1, context);
  EXPECT_NEAR(CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance, 108.9408, 1e-4);
  EXPECT_NEAR(Shown(k), 108.9408, 1e-4);
  EXPECT_EQ(CurrentSession().LiveCompetitors[k].Telemetry.CrossingClockTime, context.Now);
  // The same clock again: no time passed, no move.
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[k], k, -1, context);
  EXPECT_NEAR(Shown(k), 108.9408, 1e-4);
}

TEST_F(CarPositionsTest, ReplayInterpolatesTheRecordedSectionTime) {
  CurrentSession().TrackData.Sections[0].Length = 0.25;
  CurrentSession().TrackData.Sections[0].StartPosition = 40;
  const int32_t k = Car("7", 0, 0);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[k];
  car.CurrentLap = 3;
  car.LapTimes.SetLength(4);
  car.LapTimes[3].SectionTimes.SetLength(2);
  car.LapTimes[3].SectionTimes[0].SectionTime = 20000;
  car.CrossingElapsedTime = 95000;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 100;
  CurrentSession().ReplayState.Active = true;
  EXPECT_NEAR(EstimateLapDistance(CurrentSession(), map.CarViews, car, k, -1, context), 40 + 100.584, 1e-6);
  // Without a recorded time nothing changes.
  car.LapTimes[3].SectionTimes[0].SectionTime = 0;
  EXPECT_EQ(EstimateLapDistance(CurrentSession(), map.CarViews, car, k, -1, context), 0.0);
  CurrentSession().ReplayState.Active = false;
}

TEST_F(CarPositionsTest, CarsStayInsideTheirSection) {
  const int32_t late = Car("7", 0, 790, 10000);  // would run 220 m past the section end
  const int32_t behind = Car("8", 1, 700, 0);    // behind its section's start
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[late], late, -1, context);
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[behind], behind, -1, context);
  EXPECT_EQ(Shown(late), 800.0);
  EXPECT_EQ(Shown(behind), 800.0);
  // The last section ends at the end of the lap.
  const int32_t last = Car("9", 1, 1600, 10000);
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[last], last, -1, context);
  EXPECT_EQ(Shown(last), 1609.0);
}

TEST_F(CarPositionsTest, ACarPastAnIntermediateLineStaysInItsSectorAndShortOfTheNextLine) {
  // T3 (400 m) and T4 (1200 m) start no section; the feed gives a car crossing T3 the next section
  // of the list, S2, which lies wholly ahead of it.
  CurrentSession().TrackData.TimeLines.Append(testsupport::TimeLine(QStringLiteral("T3"), 400));
  CurrentSession().TrackData.TimeLines.Append(testsupport::TimeLine(QStringLiteral("T4"), 1200));
  context.TimeFactor = 3;
  const int32_t k = Car("5", 1, 400, 2000);
  CurrentSession().LiveCompetitors[k].Telemetry.LineIndex = 2;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(MapSectionIndex(CurrentSession(), CurrentSession().DisplayCompetitors[k]), 0);
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().DisplayCompetitors[k], k, -1, context);
  EXPECT_NEAR(Shown(k), 400 + 22.352 * 2 * 3, 1e-3);  // at caution pace from T3, not at S2's start
  // Long after its crossing a car waits at the next line it has to cross, not at its sector's end;
  // a line no car crosses (off the layout) holds nobody.
  const int32_t atT3 = Car("6", 1, 400, 60000);
  const int32_t atT2 = Car("7", 1, 800, 60000);
  CurrentSession().LiveCompetitors[atT3].Telemetry.LineIndex = 2;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().DisplayCompetitors[atT3], atT3, -1, context);
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().DisplayCompetitors[atT2], atT2, -1, context);
  EXPECT_EQ(Shown(atT3), 800.0);
  EXPECT_EQ(Shown(atT2), 1200.0);
  CurrentSession().TrackData.TimeLines[3].Active = false;
  const int32_t offLayout = Car("8", 1, 800, 60000);
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().DisplayCompetitors[offLayout], offLayout, -1,
                      context);
  EXPECT_EQ(Shown(offLayout), 1609.0);
}

TEST_F(CarPositionsTest, ACarOutOfThePitsRunsOnThroughASectionFromTheExitRoundToItself) {
  // The feed's accel section runs from the pit exit P2 (300 m) round to P2: a lap long.
  CurrentSession().TrackData.TimeLines.Append(testsupport::TimeLine(QStringLiteral("P2"), 300));
  TSectionData accel = testsupport::Section(QStringLiteral("ACC"), QStringLiteral("SP"), 300, 1.0);
  accel.StartPosition = 300;
  CurrentSession().TrackData.Sections.Append(accel);
  CurrentSession().PitOutLineIndex = 2;
  const int32_t k = Car("3", 2, 300, 10000);
  CurrentSession().LiveCompetitors[k].Telemetry.LineIndex = 2;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({k}), context);
  EXPECT_NEAR(Shown(k), 300 + 223.52, 1e-3);  // 10 s at caution pace, not held at the exit
  CurrentSession().PitOutLineIndex = -1;
}

TEST_F(CarPositionsTest, AMarkerLetGoByTheCarAheadCatchesUpNoFasterThan300Mph) {
  const int32_t lead = Car("1", 0, 500, 0);
  const int32_t next = Car("2", 0, 700, 0);  // estimated well ahead of the car ahead
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 500.0);
  // The car ahead pits (leaves the order): the marker runs on at 300 mph, not to 700 at once.
  context.TimeFactor = 2;
  for (int tick = 1; tick <= 3; ++tick) {
    context.Now += 100 / kDay;
    UpdateCarPositions(CurrentSession(), map.CarViews, Order({next}), context);
    EXPECT_NEAR(Shown(next), 500 + tick * 13.4112 * 2, 1e-3) << tick;
  }
  // A crossing seeds it where the feed says at once.
  CurrentSession().DisplayCompetitors[next].Telemetry.TrackDistance = 800;
  CurrentSession().DisplayCompetitors[next].Telemetry.LineIndex = 1;
  CurrentSession().DisplayCompetitors[next].Telemetry.SectionIndex = 1;
  CurrentSession().DisplayCompetitors[next].Telemetry.CrossingClockTime = context.Now;
  context.Now += 100 / kDay;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({next}), context);
  EXPECT_NEAR(Shown(next), 800 + 22.352 * 0.1 * 2, 1e-3);
}

TEST_F(CarPositionsTest, FollowersStayBehindWithSpacingAndFreeFlow) {
  const int32_t lead = Car("1", 0, 500, 0);
  const int32_t next = Car("2", 0, 520, 0);  // estimated ahead of the car ahead
  EstimateLapDistance(CurrentSession(), map.CarViews, CurrentSession().LiveCompetitors[lead], lead, -1, context);
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 500.0);  // no spacing: on the car ahead
  context.Spacing = true;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 500.0 - 20 / 0.5);  // one "XX" width behind
  context.SideBySide = true;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_NEAR(Shown(next), 500.0 - 40.0 / 3, 1e-9);
  context.MinSpacing = 10;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 490.0);
  // Free Flow lets it pass under green, not under yellow.
  context.FreeFlow = true;
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 520.0);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({lead, next}), context);
  EXPECT_EQ(Shown(next), 490.0);
}

TEST_F(CarPositionsTest, WithSpacingACarPastTheLapLineStaysBehindTheCarAheadThere) {
  context.Spacing = true;  // one "XX" = 40 m
  // 1 is 10 m past the line; 2 crossed just after it and runs 25 m in; 3 has not reached the line.
  const int32_t first = Car("1", 0, 10, 0);
  const int32_t second = Car("2", 0, 25, 0);
  const int32_t third = Car("3", 1, 1590, 0);
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({first, second, third}), context);
  EXPECT_EQ(Shown(first), 10.0);
  EXPECT_EQ(Shown(second), 0.0) << "at the line, not past the car ahead";
  EXPECT_NEAR(Shown(third), 1609 - 40, 1e-9) << "before the line, a spacing behind";
  // A medical car in between holds nobody back and keeps the spacing where it was.
  const int32_t medical = Car("E2", 0, 300, 0);
  const int32_t fourth = Car("4", 0, 200, 0);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({first, medical, fourth}), context);
  EXPECT_EQ(Shown(fourth), 0.0);
}

TEST_F(CarPositionsTest, PaceCarsAndEmergencyVehicles) {
  const int32_t sc = Car("SC", 0, 100, 0);
  const int32_t medical = Car("E1", 0, 300, 0);
  const int32_t next = Car("5", 0, 320, 0);
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({sc, medical, next}), context);
  EXPECT_FALSE(CarViewOf(sc).HasDisplay);  // not positioned under green
  EXPECT_FALSE(CarViewOf(medical).HasDisplay);
  EXPECT_EQ(Shown(next), 320.0);
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  UpdateCarPositions(CurrentSession(), map.CarViews, Order({medical, next}), context);
  EXPECT_EQ(Shown(medical), 300.0);
  EXPECT_EQ(Shown(next), 320.0);  // the E car holds nobody back
}

TEST_F(CarPositionsTest, PitCarsAreSpacedAlongThePitLane) {
  // A 300 m pit section, five cars in the pit lane: at most 300 / 6 = 50 m apart.
  TSectionData pit = testsupport::Section(QStringLiteral("PIT"), QStringLiteral("P"), 350, 300 / 1609.344);
  CurrentSession().TrackData.Sections.Append(pit);
  CurrentSettings().PitLaneSection = QStringLiteral("PIT");
  context.WidthXXX = 1000;
  std::vector<int32_t> cars;
  for (int i = 0; i < 5; ++i) {
    cars.push_back(Car(QByteArray::number(i + 1).constData(), 2, 340, 0));
    CurrentSession().LiveCompetitors[cars.back()].Status = QStringLiteral("In Pit");
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().PitLaneOrder.SetLength(6);
  TArrayOfScoreboard order = Order({cars[0], cars[1], cars[2], cars[3], cars[4]});
  UpdateCarPositions(CurrentSession(), map.CarViews, order, context);
  for (int i = 1; i < 5; ++i) {
    EXPECT_LE(Shown(cars[size_t(i - 1)]) - Shown(cars[size_t(i)]), 50.0) << i;
    EXPECT_GE(Shown(cars[size_t(i - 1)]) - Shown(cars[size_t(i)]), 49.0) << i;
  }
  // One "XXX" width when that is smaller.
  context.WidthXXX = 10;
  UpdateCarPositions(CurrentSession(), map.CarViews, order, context);
  EXPECT_NEAR(Shown(cars[0]) - Shown(cars[1]), 20.0, 1.0);
}

TEST_F(CarPositionsTest, SlowInSectionTable) {
  const int32_t k = Car("7", 0, 100);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[k];
  CurrentSession().DefaultLap.SectionTimes.SetLength(2);
  CurrentSession().DefaultLap.SectionTimes[0].SectionTime = 20000;
  car.Telemetry.ElapsedTime = 1000;
  struct Case {
    const char* flag;
    double now;  // session seconds
    bool slow;
  };
  const Case cases[] = {{"G", 32.001, true}, {"G", 32.000, false}, {"C", 100, false},
                        {"U", 100, false},   {"Y", 61.001, false}, {"Y", 62.001, true}};
  for (const Case& c : cases) {
    CurrentSession().DisplaySessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    CurrentSession().DisplaySessionInfo.ElapsedTime = c.now;
    EXPECT_EQ(SlowInSection(CurrentSession(), car, 1.5), c.slow) << c.flag << " " << c.now;
  }
  // A yellow reference makes a yellow car slow sooner; an unknown section never.
  CurrentSession().YellowLap.SectionTimes.SetLength(1);
  CurrentSession().YellowLap.SectionTimes[0].SectionTime = 30000;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 47.001;
  EXPECT_TRUE(SlowInSection(CurrentSession(), car, 1.5));
  car.Telemetry.SectionIndex = -1;
  EXPECT_FALSE(SlowInSection(CurrentSession(), car, 1.5));
}

}  // namespace
