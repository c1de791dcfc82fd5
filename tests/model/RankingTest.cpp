#include "model/Ranking.h"

#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

using testsupport::FieldBuilder;
using testsupport::OrderNumbers;

namespace {

QString Ranks() {
  QStringList ranks;
  for (const TCompetitorInfo& car : CurrentSession().DisplayCompetitors)
    ranks << car.Number + u'=' + QString::number(car.Rank);
  return ranks.join(u' ');
}

}  // namespace

TEST(Ranking, GapTimeTextForms) {
  FieldBuilder field;
  ScopedDecimalSeparator comma(u',');
  struct Case {
    bool minutes;
    int32_t scale, digits;
    int64_t gap;
    const char* want;
  };
  const Case cases[] = {
      {false, 1, 3, 83456, "83,456"},
      {true, 1, 3, 83456, "1:23,456"},
      {false, 10, 3, 834560, "83,456"},
      {false, 1, 1, 1260, "1,3"},
      {false, 1, 3, 123456789, "123456,800"},        // at most 7 significant digits
      {false, 1000000, 9, 51234567, "0,051234570"},  // leading zeros are not significant
      {false, 1, 3, 12345678900, "1,234568E7"},      // too many whole digits for fixed form
      {false, 1, 3, 0, "0,000"},
      {false, 1, 3, -2500, "-2,500"},
      {false, 0, 3, 1500, "1,500"},  // an unset time scale counts as 1
  };
  for (const Case& c : cases) {
    CurrentSettings().MainOptions.ShowMinutes = c.minutes;
    CurrentSession().DisplaySessionInfo.TimeScale = c.scale;
    CurrentSession().DisplaySessionInfo.TimeDigits = c.digits;
    EXPECT_EQ(GapTimeText(CurrentSession(), c.gap), c.want) << c.gap;
  }
}

TEST(Ranking, RaceOrderByLapsThenElapsedTime) {
  FieldBuilder field("R");
  field.Add("1", 10, 1000000);
  field.Add("2", 11, 1050000);
  field.Add("3", 11, 1040000);
  field.Add("4", 0, -1);   // not yet timed
  field.Add("5", 0, -1);   // not yet timed: after the timed cars, in reverse table order
  field.Add("6", 12, -1);  // not yet timed but with more laps than a timed car
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "6 3 2 1 5 4");
  EXPECT_EQ(Ranks(), "1=4 2=3 3=2 4=6 5=5 6=1");
  EXPECT_TRUE(CurrentSession().RankOrder.SharesWith(CurrentSession().DisplayOrder));
  EXPECT_EQ(CurrentSession().DisplayOrder[2].Laps, 11);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Leader, "6");
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.LeaderLap, 13);
}

TEST(Ranking, RaceHoldsOrderUntilLeaderCompletesALap) {
  FieldBuilder field("R");
  field.Add("1", 0, 0);
  field.Add("2", 0, 0);
  ComputeDisplayRanks(CurrentSession());
  ASSERT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "1 2");
  field[1].Laps = 1;
  field[1].ElapsedTime = 90000;
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "1 2") << "entry 1 still has no lap";
  field[0].Laps = 1;
  field[0].ElapsedTime = 91000;
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "2 1");
}

TEST(Ranking, PreStartGridListsEveryCarOnce) {
  FieldBuilder field("r ");
  CurrentSession().DisplaySessionInfo.FlagStatus = "U";
  CurrentSession().DisplaySessionInfo.SessionStatus = "Waiting";
  CurrentSession().RankOrder.SetLength(1);
  const TArrayOfScoreboard before = CurrentSession().RankOrder;
  field.Add("A");
  field.Add("B");
  field.Add("C");
  field.Add("D");
  field.Add("E");
  field[0].StartPosition = 2;
  field[1].StartPosition = 2;   // shares the start position: the later car holds it
  field[2].StartPosition = 0;   // no start position: its table place (3)
  field[3].StartPosition = 40;  // past the field
  field[4].StartPosition = 1;
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "E B C A D");
  EXPECT_EQ(Ranks(), "A=4 B=2 C=3 D=5 E=1");
  EXPECT_EQ(field[2].StartPosition, 3);
  EXPECT_EQ(field[3].StartPosition, 40);
  EXPECT_TRUE(CurrentSession().RankOrder.SharesWith(before)) << "the grid leaves RankOrder alone";
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.Leader, "");
}

TEST(Ranking, PreStartGridRejectsStartPositionPast32Bits) {
  FieldBuilder field("R");
  CurrentSession().DisplaySessionInfo.FlagStatus = "U";
  CurrentSession().DisplaySessionInfo.SessionStatus = "W";
  field.Add("A");
  field[0].StartPosition = int64_t{1} << 40;
  EXPECT_THROW(ComputeDisplayRanks(CurrentSession()), ERangeError);
}

TEST(Ranking, BestLapOrderOutsideRaces) {
  FieldBuilder field("Q");
  const int32_t a = field.Add("A", 5, 500000);
  const int32_t b = field.Add("B", 6, 600000);
  const int32_t c = field.Add("C", 4, 400000);
  const int32_t d = field.Add("D", 7, 700000);
  const int32_t e = field.Add("E", 7, 650000);
  const int32_t p = field.Add("P1", 5, 500000);  // a "P" car is listed but not ranked
  field.Add("F", 0, -1);
  field[field.Add("G", 0, -1)].Status = "In Pit";  // not timed and in the pit: not ranked
  field[a].FastTime = 90000;
  field[a].SecondBestTime = 91000;
  field[b].FastTime = 90000;
  field[b].SecondBestTime = 90500;  // equal best laps: the better second best goes first
  field[c].FastTime = 89000;
  field[p].FastTime = 80000;
  (void)d;
  (void)e;  // no best lap: by laps, then elapsed time
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "C B A E D F P1 G");
  EXPECT_EQ(field[p].Rank, 7);
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.TotalLaps, 0) << "Laps of the last entry";

  // Gaps: best-lap differences; texts for cars with a best lap behind one with a best lap, a tie
  // reading a gap of 0.
  EXPECT_EQ(field[c].BehindLeader, "");
  EXPECT_EQ(field[c].BehindPrev, "");
  EXPECT_EQ(field[b].TimeBehindLeader, 1000);
  EXPECT_EQ(field[b].BehindLeader, "1.000");
  EXPECT_EQ(field[a].TimeBehindPrev, 0);
  EXPECT_EQ(field[a].BehindPrev, "0.000") << "tied with B";
  EXPECT_EQ(field[a].BehindLeader, "1.000");
  EXPECT_EQ(field[e].BehindPrev, "") << "no best lap";
  EXPECT_EQ(field[e].TimeBehindLeader, -89000);
  EXPECT_EQ(field[e].TimeBehindPrev, -90000);
  EXPECT_EQ(field[d].TimeBehindPrev, 0);
  EXPECT_EQ(field[e].LapsBehindLeader, 0);
}

// The feed takes a best lap back by sending 59:59.999 for it: the car shows no gap, not 57 minutes.
TEST(Ranking, ABestLapTakenBackShowsNoGap) {
  FieldBuilder field("P");
  CurrentSession().LiveSessionInfo.TimeScale = CurrentSession().DisplaySessionInfo.TimeScale = 3;
  const int32_t a = field.Add("A", 12, 3000);
  const int32_t b = field.Add("B", 11, 2000);
  const int32_t c = field.Add("C", 11, 1000);
  field[a].FastTime = 3 * 104811;
  field[b].FastTime = 3 * 124540;
  field[c].FastTime = 3 * 3599999;
  ComputeDisplayRanks(CurrentSession());
  ASSERT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "A B C");
  EXPECT_EQ(field[b].BehindPrev, "19.729");
  EXPECT_EQ(field[c].BehindLeader, "");
  EXPECT_EQ(field[c].BehindPrev, "");
}

TEST(Ranking, EqualBestLapsKeepTableOrderWithoutSecondBest) {
  FieldBuilder field("P");
  field.Add("A", 3, 1);
  field.Add("B", 3, 1);
  field[0].FastTime = field[1].FastTime = 90000;
  field[0].SecondBestTime = 95000;
  field[1].SecondBestTime = 0;  // the moving car has none: it stays behind
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "A B");
}

TEST(Ranking, RaceGapsAndTexts) {
  FieldBuilder field("R");
  const int32_t l = field.Add("L", 10, 1000000);
  const int32_t a = field.Add("A", 10, 1002500);
  const int32_t b = field.Add("B", 9, 990000);   // one lap down, crossed before the leader did
  const int32_t c = field.Add("C", 8, 1010000);  // two laps down
  const int32_t d = field.Add("D", 6, 995000);   // four laps down, crossed before the leader and the car ahead
  field[l].LapTime = 100000;
  field[a].LapTime = 101000;
  field[b].LapTime = 102000;
  field[c].LapTime = 103000;
  field[d].LapTime = 104000;
  // Where the cars stand within the lap changes no count: laps down are the lap-count difference.
  field[c].Telemetry.LineIndex = 1;
  field[l].Telemetry.LineIndex = 2;
  field[d].Telemetry.LineIndex = 3;
  ComputeDisplayRanks(CurrentSession());
  ASSERT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "L A B C D");

  EXPECT_EQ(field[l].BehindLeader, "0.000");
  EXPECT_EQ(field[l].BehindPrev, "---");
  EXPECT_EQ(field[a].TimeBehindLeader, 2500);
  EXPECT_EQ(field[a].BehindPrev, "2.500");
  // Still on the leader's lap: measured from the leader's crossing one lap earlier.
  EXPECT_EQ(field[b].LapsBehindLeader, 0);
  EXPECT_EQ(field[b].TimeBehindLeader, 90000);
  EXPECT_EQ(field[b].BehindLeader, "90.000");
  EXPECT_EQ(field[b].TimeBehindPrev, 88500);
  EXPECT_EQ(field[c].LapsBehindLeader, 2);
  EXPECT_EQ(field[c].TimeBehindLeader, 10000);
  EXPECT_EQ(field[c].BehindLeader, "2L");
  // One lap down on B, ahead of it within the lap by the lines but crossed the line more than B's lap
  // after B's previous crossing: a car on another lap reads at least one lap, never "0L".
  EXPECT_EQ(field[c].LapsBehindPrev, 1);
  EXPECT_EQ(field[c].BehindPrev, "1L");
  EXPECT_EQ(field[d].LapsBehindPrev, 2);
  EXPECT_EQ(field[d].BehindPrev, "2L");
  EXPECT_EQ(field[d].TimeBehindPrev, (995000 + 104000) - (1010000 + 103000));
  EXPECT_EQ(field[d].LapsBehindLeader, 4);
  EXPECT_EQ(field[d].BehindLeader, "4L");
  EXPECT_EQ(field[d].TimeBehindLeader, 995000 - 1000000 - 100000);
}

// A car the order places behind others but whose records put it ahead of them (here more laps without
// a time, as a feed sends for a car it has not timed) has no gap: never a negative one.
TEST(Ranking, ARaceGapIsNeverNegative) {
  FieldBuilder field("R");
  const int32_t a = field.Add("1", 10, 1000000);
  const int32_t b = field.Add("2", 10, -1);
  const int32_t c = field.Add("3", 9, 995000);
  field[a].LapTime = 100000;
  ComputeDisplayRanks(CurrentSession());
  ASSERT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "1 3 2");
  EXPECT_EQ(field[b].BehindLeader, " - ");
  EXPECT_EQ(field[b].BehindPrev, " - ");
  for (const int32_t k : {a, b, c}) {
    EXPECT_FALSE(field[k].BehindLeader.startsWith(u'-')) << k;
    if (field[k].Rank > 1) {
      EXPECT_FALSE(field[k].BehindPrev.startsWith(u'-')) << k;
    }
    EXPECT_GE(field[k].LapsBehindLeader, 0) << k;
    EXPECT_GE(field[k].LapsBehindPrev, 0) << k;
  }
}

// Under the chequered flag a car with fewer laps reads the laps it is down, whatever the time between
// the two crossings: during the race the same field shows the gap on the road. Times in
// ten-thousandths (TimeScale 10).
TEST(Ranking, AtTheFinishFewerLapsReadInLaps) {
  struct Case {
    const char* flag;
    const char* behindPrev65;  // #92, one lap down, crossed 2.746 s after #65 did a lap earlier
    const char* behindLeader92;
    const char* behindPrev38;  // #38, three laps down on #43 and past its line on the road
    int32_t lapsBehindPrev38;
    const char* behindLeader38;
  };
  const Case cases[] = {
      {"G", "2.746", "2L", "3L", 3, "7L"},
      {"K", "1L", "2L", "3L", 3, "7L"},
      {"F", "1L", "2L", "3L", 3, "7L"},
  };
  for (const Case& c : cases) {
    FieldBuilder field("R");
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    field.ShareSession();
    const int32_t winner = field.Add("99", 60, 72000000);
    const int32_t p65 = field.Add("65", 59, 71800000);
    const int32_t p92 = field.Add("92", 58, 70827460);
    const int32_t p43 = field.Add("43", 56, 71900000);
    const int32_t p38 = field.Add("38", 53, 71500000);
    field[winner].LapTime = 1200000;
    field[p65].LapTime = 1000000;  // #65 crossed its 58th lap 2.746 s before #92
    field[p38].Telemetry.LineIndex = 1;
    field[p92].LapTime = 1210000;
    field[p43].LapTime = 1230000;
    field[p38].LapTime = 1240000;
    ComputeDisplayRanks(CurrentSession());
    ASSERT_EQ(OrderNumbers(CurrentSession().DisplayOrder), "99 65 92 43 38") << c.flag;
    EXPECT_EQ(field[p92].BehindPrev, c.behindPrev65) << c.flag;
    EXPECT_EQ(field[p92].BehindLeader, c.behindLeader92) << c.flag;
    EXPECT_EQ(field[p38].BehindPrev, c.behindPrev38) << c.flag;
    EXPECT_EQ(field[p38].LapsBehindPrev, c.lapsBehindPrev38) << c.flag;
    EXPECT_EQ(field[p38].BehindLeader, c.behindLeader38) << c.flag;
  }
}

TEST(Ranking, EmptyTableSetsRunTypeAndHandsOverOrder) {
  FieldBuilder field("");
  CurrentSession().DisplayOrder.SetLength(3);
  ComputeDisplayRanks(CurrentSession());
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.RunType, "T");
  EXPECT_EQ(CurrentSession().DisplayOrder.Length(), 3);
  EXPECT_TRUE(CurrentSession().RankOrder.SharesWith(CurrentSession().DisplayOrder));
}

TEST(Ranking, ReplayTakesTheOrderInsteadOfRankOrder) {
  FieldBuilder field("R");
  field.Add("1", 2, 200000);
  CurrentSession().ReplayState.Active = true;
  ComputeDisplayRanks(CurrentSession());
  EXPECT_TRUE(CurrentSession().ReplayState.Orders[0].SharesWith(CurrentSession().DisplayOrder));
  EXPECT_FALSE(CurrentSession().RankOrder.SharesWith(CurrentSession().DisplayOrder));
}

TEST(Ranking, FindBiggestGainer) {
  FieldBuilder field;
  EXPECT_EQ(FindBiggestGainer(CurrentSession()), -1);
  field.Add("A");
  field[0].StartPosition = 1;
  field[0].Rank = 5;
  EXPECT_EQ(FindBiggestGainer(CurrentSession()), 0) << "the only car, even though it lost places";
  field.Add("B");
  field.Add("C");
  field.Add("D");
  field[1].StartPosition = 8;
  field[1].Rank = 4;
  field[2].StartPosition = 6;
  field[2].Rank = 2;  // same gain as B, better rank
  field[3].StartPosition = 6;
  field[3].Rank = 2;  // same gain and rank as C: the earlier car stays
  EXPECT_EQ(FindBiggestGainer(CurrentSession()), 2);
}
