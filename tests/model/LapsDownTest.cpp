#include "model/LapsDown.h"

#include <gtest/gtest.h>

#include "model/ClassRanks.h"
#include "model/FieldBuilder.h"
#include "model/Ranking.h"
#include "platform/FormatSettings.h"

using testsupport::FieldBuilder;

namespace {

LapsDownCar Car(int32_t laps, int64_t elapsed, int64_t lapTime = 0, bool inPit = false) {
  return LapsDownCar{laps, elapsed, lapTime, inPit};
}

}  // namespace

// The one rule every gap reads. Times in ten-thousandths (TimeScale 10): the reference crossed the
// line for its 20th lap at 2400 s after a lap of 120 s.
TEST(LapsDown, OneRuleForEveryGap) {
  const LapsDownCar ref = Car(20, 24000000, 1200000);
  struct Case {
    const char* what;
    LapsDownCar car;
    bool finish;
    int32_t laps;
    bool onTheRoad;
  };
  const Case cases[] = {
      {"same lap, crossed later", Car(20, 24050000), false, 0, false},
      {"same lap, crossed earlier (records out of order)", Car(20, 23990000), false, 0, false},
      {"more laps", Car(21, 24100000), false, 0, false},
      {"one lap fewer, crossed after the reference", Car(19, 24010000), false, 1, false},
      {"one lap fewer, crossed before it within its lap: on its lap on the road", Car(19, 23500000), false, 0, true},
      {"one lap fewer, crossed exactly a reference lap before it", Car(19, 22800000), false, 0, true},
      {"one lap fewer, crossed a reference lap and 1 ms before it", Car(19, 22799990), false, 1, false},
      {"one lap fewer, crossed a lap and more before it", Car(19, 22700000), false, 1, false},
      {"one lap fewer, crossed before it, now in the pit lane: lapped there", Car(19, 23500000, 0, true), false, 1,
       false},
      {"one lap fewer, crossed before it, chequered flag out", Car(19, 23500000), true, 1, false},
      {"two laps fewer, crossed before the reference", Car(18, 23900000), false, 2, false},
      {"two laps fewer, crossed after the reference", Car(18, 24100000), false, 2, false},
      {"five laps fewer, in the pit lane", Car(15, 20000000, 0, true), false, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LapsDown(c.car, ref, c.finish), c.laps) << c.what;
    EXPECT_EQ(OnLapOnTheRoad(c.car, ref, c.finish), c.onTheRoad) << c.what;
  }
}

TEST(LapsDown, TimesPastSixtyFourBitsAreNoCrossingOnTheRoad) {
  const LapsDownCar ref = Car(20, INT64_MAX, INT64_MAX);
  EXPECT_FALSE(OnLapOnTheRoad(Car(19, INT64_MIN), ref, false));
  EXPECT_EQ(LapsDown(Car(19, INT64_MIN), ref, false), 1);
}

// On one board: cars on the same lap count are as many laps down whatever their crossing order, the
// figure and the text agree, overall and in class (class leaders that are not the overall leader).
TEST(LapsDown, CarsOnTheSameLapCountReadTheSameOnEveryGap) {
  ScopedDecimalSeparator dot(u'.');
  FieldBuilder field("R");
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  field.ShareSession();
  const int32_t leader = field.Add("1", 30, 36000000);   // overall leader, class P
  const int32_t gtLead = field.Add("50", 28, 35500000);  // leads class GT, 2 laps down overall
  const int32_t early = field.Add("51", 27, 35400000);   // crossed before the leader and its class leader
  const int32_t late = field.Add("52", 27, 36100000);    // crossed after both
  const int32_t pit = field.Add("53", 27, 35450000);     // crossed before both, stands in the pit lane
  field.SetClass(leader, 0, QStringLiteral("P"));
  for (const int32_t c : {gtLead, early, late, pit}) field.SetClass(c, 1, QStringLiteral("GT"));
  field[leader].LapTime = 1200000;
  field[gtLead].LapTime = 1250000;
  field[early].LapTime = 1260000;
  field[late].LapTime = 1270000;
  field[pit].LapTime = 1280000;
  field[pit].Status = QStringLiteral("In Pit");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  ComputeDisplayRanks(CurrentSession());
  UpdateClassRank(CurrentSession());
  const ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;

  EXPECT_EQ(cars[gtLead].BehindLeader, "2L");
  EXPECT_EQ(cars[gtLead].LapsBehindLeader, 2);
  for (const int32_t c : {early, late, pit}) {
    EXPECT_EQ(cars[c].BehindLeader, "3L") << cars[c].Number.toStdString();
    EXPECT_EQ(cars[c].LapsBehindLeader, 3) << cars[c].Number.toStdString();
  }
  // In class GT: #51 crossed 10 s before its class leader, within its lap (a time), #52 after it,
  // #53 before it but stands in the pit lane.
  EXPECT_EQ(cars[early].ClassLapsBehindLeader, 0);
  EXPECT_FALSE(cars[early].ClassBehindLeader.endsWith(u'L')) << cars[early].ClassBehindLeader.toStdString();
  EXPECT_EQ(cars[late].ClassLapsBehindLeader, 1);
  EXPECT_EQ(cars[late].ClassBehindLeader, "1L");
  EXPECT_EQ(cars[pit].ClassLapsBehindLeader, 1);
  EXPECT_EQ(cars[pit].ClassBehindLeader, "1L");
}
