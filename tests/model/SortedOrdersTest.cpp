/*
 * Fills small tables of cars in the current session, runs the order builders on them and compares
 * the resulting orders as strings of car numbers. The builders read car and session fields and
 * write both the order arrays and the places stored on the cars, so the fields must be set before
 * the build and the places read after it. The session is shared state, and each test creates its
 * FieldBuilder before it changes anything there. Table indexes count from 0, but an order's first
 * car is at entry 1, so an order of four cars has length 5.
 */
#include "model/ModelTuning.h"
#include "model/SortedOrders.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"

using testsupport::FieldBuilder;
using testsupport::OrderNumbers;

// B goes ahead of A on the shorter last lap, 93000 against 95000, although A has the better rank.
// C is compared by rank because its last crossing lies 300,000 back, more than twice its lap of
// 90,000. That is why C, with rank 1, stands before D, with rank 2, even though D's lap of 80000
// is shorter.
TEST(SortedOrders, TimeLimitOrderRunningCarsByLastLapOthersByRank) {
  FieldBuilder field("R");
  CurrentSession().DisplaySessionInfo.ElapsedTime = 1000;  // now = 1,000,000
  const int32_t a = field.Add("A", 10, 990000);
  const int32_t b = field.Add("B", 10, 995000);
  const int32_t c = field.Add("C", 8, 700000);  // last crossed more than two laps ago
  const int32_t d = field.Add("D", 10, 999000);
  const int32_t f = field.Add("F", 1, 0);  // a runaway lap time is not compared
  const int32_t g = field.Add("G", 10, 999000);
  const int32_t e = field.Add("", 1, 0);
  field[a].LapTime = 95000;
  field[a].Rank = 3;
  field[b].LapTime = 93000;
  field[b].Rank = 4;
  field[c].LapTime = 90000;
  field[c].Rank = 1;
  field[d].LapTime = 80000;
  field[d].Rank = 2;
  field[d].Status = "In Pit";
  // Doubling this value, or adding it to a time of more than 5, would overflow a signed 64-bit
  // integer. F must therefore be placed by its rank, 6, which puts it last.
  field[f].LapTime = std::numeric_limits<int64_t>::max() - 5;
  field[f].Rank = 6;
  field[g].LapTime = 50000;
  field[g].Rank = 5;
  // The 77 is a marker: the car without a number is left out of the order, so the build must not
  // overwrite it.
  field[e].LastLapRank = 77;
  field.SetClass(a, 0, "GTP");
  field.SetClass(b, 0, "GTP");
  field.SetClass(d, 0, "GTP");
  field.SetClass(c, 1, "GT");
  field[g].ClassNr = 4;  // not a class of ClassLeaders: no class place

  BuildTimeLimitOrder(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().TimeLimitOrder), "G C D B A F");
  EXPECT_EQ(field[g].LastLapRank, 1);
  EXPECT_EQ(field[a].LastLapRank, 5);
  EXPECT_EQ(field[e].LastLapRank, 77) << "a car without a number keeps its place";
  // Class places count only cars of the same class along the finished order. GTP appears as D, B,
  // A and gets 1, 2, 3, while C is alone in GT and gets 1.
  EXPECT_EQ(field[c].LastLapClassRank, 1);
  EXPECT_EQ(field[d].LastLapClassRank, 1);
  EXPECT_EQ(field[b].LastLapClassRank, 2);
  EXPECT_EQ(field[a].LastLapClassRank, 3);
  EXPECT_EQ(field[g].LastLapClassRank, 0);
}

TEST(SortedOrders, TrackPositionOrderWaitsForAFlag) {
  FieldBuilder field("R");
  field.Add("A", 1, 1000);
  // Length 1 leaves just the unused entry 0, so this order holds no car. The copy taken next
  // shares its storage, and sharing that survives a build shows that the order was left alone and
  // not rebuilt with equal contents.
  CurrentSession().TrackPositionOrder.SetLength(1);
  const TArrayOfScoreboard before = CurrentSession().TrackPositionOrder;
  for (const char* flag : {"", "C", "COLD", "U"}) {
    CurrentSession().DisplaySessionInfo.FlagStatus = flag;
    BuildTrackPositionOrder(CurrentSession());
    EXPECT_TRUE(CurrentSession().TrackPositionOrder.SharesWith(before)) << flag;
  }
  CurrentSession().DisplaySessionInfo.FlagStatus = "G";
  BuildTrackPositionOrder(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackPositionOrder), "A");
}

TEST(SortedOrders, TrackPositionOrderInRaces) {
  FieldBuilder field("R");
  struct Car {
    const char* number;
    int32_t currentLap, line;
    int64_t crossing, tod;
  };
  const Car cars[] = {
      {"A", 5, 2, 500, 0}, {"B", 5, 3, 600, 20}, {"C", 6, 0, 900, 0}, {"D", 5, 3, 600, 10},
      {"E", 5, 3, 550, 0}, {"F", 5, -1, 100, 0},  // at no line yet: behind the cars at a line on the same lap
  };
  for (const Car& c : cars) {
    const int32_t i = field.Add(c.number, c.currentLap - 1, 1);
    field[i].CurrentLap = c.currentLap;
    field[i].Telemetry.LineIndex = c.line;
    field[i].CrossingElapsedTime = c.crossing;
    field[i].TOD = c.tod;
  }
  BuildTrackPositionOrder(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackPositionOrder), "C E D B A F");
  // Index 2 is C and index 0 is A, in the sequence they were added. In a race the build writes
  // LivePosition along with TrackPosition.
  EXPECT_EQ(field[2].TrackPosition, 1);
  EXPECT_EQ(field[2].LivePosition, 1);
  EXPECT_EQ(field[0].LivePosition, 5);
}

TEST(SortedOrdersVir, LinesOutsideTheSetNeverCountALapBack) {
  struct Case {
    const char* track;
    int32_t pitOut, lapEnd, xLine;
    const char* want;
  };
  const Case cases[] = {
      {"VIR", -1, 2, 2, "Y X"},       // at the lap end line: one lap back
      {"VIR", 2, -1, 2, "Y X"},       // at the pit-out line; a track without a lap end line is no error
      {"Road", 2, 2, 2, "X Y"},       // only at "VIR"
      {"VIR", 300, 300, 300, "X Y"},  // index past 255 names no line
      {"VIR", -1, -1, -1, "X Y"},     // a car at no line
  };
  for (const Case& c : cases) {
    FieldBuilder field("R");
    CurrentSession().DisplaySessionInfo.TrackName = c.track;
    CurrentSession().PitOutLineIndex = c.pitOut;
    CurrentSession().TrackData.LapEndLineIndex = c.lapEnd;
    const int32_t x = field.Add("X", 5, 1);
    const int32_t y = field.Add("Y", 4, 1);
    field[x].CurrentLap = 6;
    field[x].Telemetry.LineIndex = c.xLine;
    field[y].CurrentLap = 5;
    field[y].Telemetry.LineIndex = 3;
    // A lap end index of -1 or 300 must pass through the build without an exception, so this is
    // checked before the order itself.
    ASSERT_NO_THROW(BuildTrackPositionOrder(CurrentSession())) << c.track << c.pitOut << c.lapEnd;
    EXPECT_EQ(OrderNumbers(CurrentSession().TrackPositionOrder), c.want)
        << c.track << " " << c.pitOut << " " << c.lapEnd;
    EXPECT_EQ(field[x].TrackPosition, QString(c.want).startsWith('X') ? 1 : 2);
  }
}

// A best time of 0 means no time, so A and D go behind the timed cars and keep their table order.
// C leads with 85000 before B with 90000.
TEST(SortedOrders, TrackPositionOrderOutsideRacesByProvisionalBest) {
  FieldBuilder field("Q");
  const int32_t a = field.Add("A", 1, 1);
  const int32_t b = field.Add("B", 1, 1);
  const int32_t c = field.Add("C", 1, 1);
  const int32_t d = field.Add("D", 1, 1);
  field[b].ProvisionalBestTime = 90000;
  field[c].ProvisionalBestTime = 85000;
  for (int32_t i : {a, b, c, d}) field[i].LivePosition = -1;  // no prediction
  field.SetClass(a, 1, "GT");
  field.SetClass(b, 1, "GT");
  field.SetClass(c, 0, "GTP");
  field[d].ClassNr = 5;  // no such class
  BuildTrackPositionOrder(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackPositionOrder), "C B A D");
  EXPECT_EQ(field[a].TrackPosition, 3);
  EXPECT_EQ(field[a].LivePosition, -1) << "outside races the predicted place stands";
  // B and A are the GT cars in this order, so A is second in class. D's class 5 has no entry among
  // the leaders, which leaves its class place at 0.
  EXPECT_EQ(field[a].TrackClassPosition, 2);
  EXPECT_EQ(field[d].TrackClassPosition, 0);
  ASSERT_EQ(CurrentSession().TrackClassLeaders.Length(), 2);
  EXPECT_EQ(CurrentSession().TrackClassLeaders[1].LeaderIndex, b);
  EXPECT_EQ(CurrentSession().TrackClassLeaders[1].ClassName, "GT");
  EXPECT_EQ(CurrentSession().TrackClassLeaders[0].LeaderIndex, c);
}

// D and C have no best time but do have an elapsed time, so they follow the timed cars, D first
// with 590000 against 600000. The car without a number is left out even though its 70000 would be
// the fastest.
TEST(SortedOrders, BestLapAndValidLapOrders) {
  FieldBuilder field("P");
  struct Car {
    const char* number;
    int32_t best, laps;
    int64_t elapsed;
  };
  const Car cars[] = {
      {"A", 90000, 5, 1},  {"B", 0, 0, -1},  // not timed, no best: left out
      {"C", 0, 6, 600000}, {"D", 0, 6, 590000}, {"E", 90000, 2, 1}, {"F", 85000, 1, 1}, {"", 70000, 9, 1},
  };
  for (const Car& c : cars) {
    const int32_t i = field.Add(c.number, c.laps, c.elapsed);
    // Both builders get the same time, each from its own field, so one expected string serves for
    // both orders. The 99s are markers that show which cars a build leaves untouched.
    field[i].OverallBestTime = c.best;
    field[i].NTFTime = c.best;
    field[i].OverallRank = 99;
    field[i].NTR = 99;
  }
  BuildBestLapOrder(CurrentSession());
  BuildValidLapOrder(CurrentSession());
  for (const TArrayOfScoreboard* order : {&CurrentSession().BestLapOrder, &CurrentSession().ValidLapOrder})
    EXPECT_EQ(OrderNumbers(*order), "F A E D C");
  EXPECT_EQ(field[5].OverallRank, 1);
  EXPECT_EQ(field[4].OverallRank, 3) << "equal times keep table order";
  EXPECT_EQ(field[2].NTR, 5);
  EXPECT_EQ(field[1].OverallRank, 99);
  EXPECT_EQ(field[1].NTR, 99);
  EXPECT_EQ(field[6].OverallRank, 99);
  // Entry 4 is D in both orders. The best-lap order carries its 6 laps, while the valid-lap order
  // shows 0 for it.
  EXPECT_EQ(CurrentSession().BestLapOrder[4].Laps, 6);
  EXPECT_EQ(CurrentSession().ValidLapOrder[4].Laps, 0);
}

namespace {

// A car on the track: its line reached, its passing time and laps.
int32_t AddRunning(FieldBuilder& field, const char* number, int32_t trackLine, int32_t laps,
                   const char* status = "Active") {
  const int32_t i = field.Add(number, laps, 1000);
  field[i].Status = status;
  field[i].Telemetry.TrackLineIndex = trackLine;
  field[i].Telemetry.LineIndex = trackLine;
  field[i].Telemetry.PassingTime = 100.0 + trackLine;
  return i;
}

}  // namespace

// On the road the cars run by line: P at 5, L at 3, Q at 2, R at 1, U at 0. The combined order
// starts at the leader L, wraps round so that P comes after U, and then appends the pit lane. PPS
// and V get no place in it.
TEST(SortedOrders, TrackOrdersInARaceRunFromTheTrackLeader) {
  FieldBuilder field("R");
  CurrentSettings().BlendLine = "PO";
  CurrentSession().PitInLineIndex = 2;
  const int32_t p = AddRunning(field, "P", 5, 9);
  const int32_t l = AddRunning(field, "L", 3, 10);
  const int32_t q = AddRunning(field, "Q", 2, 9);
  const int32_t r = AddRunning(field, "R", 1, 10);
  const int32_t s = AddRunning(field, "S", 4, 10, "In Pit");
  const int32_t t = AddRunning(field, "T", 0, 10, "IN PIT");
  const int32_t pps = AddRunning(field, "PPS", 6, 0, "In Pit");
  const int32_t u = AddRunning(field, "U", 0, 9, "In Pit");
  field[u].Telemetry.LineName = "PO";  // rejoining at the blend line: on the track
  const int32_t v = AddRunning(field, "V", 3, 10, "Finished");
  // The 7 is a marker. P has 9 laps against the leader's 10 but is ahead of L on the road, so the
  // build must not write a lap deficit for it.
  field[p].LapsBehindLeader = 7;
  CurrentSession().DisplayOrder.SetLength(2);
  // Entry 1 names the leader, here L with 10 laps, and the combined order is turned to start at
  // that car.
  CurrentSession().DisplayOrder[1] = TScoreboard{l, 10};
  CurrentSession().TeamCarIndex = r;

  BuildTrackOrders(CurrentSession(), false);
  EXPECT_EQ(OrderNumbers(CurrentSession().OnTrackOrder), "P L Q R U");
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "S T");
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackAndPitOrder), "L Q R U P S T");
  EXPECT_EQ(field[l].TrackAndPitPosition, 1);
  EXPECT_EQ(field[p].TrackAndPitPosition, 5);
  EXPECT_EQ(field[t].TrackAndPitPosition, 7);
  EXPECT_EQ(field[pps].TrackAndPitPosition, 0);
  EXPECT_EQ(field[v].TrackAndPitPosition, 0);
  EXPECT_EQ(field[q].LapsBehindLeader, 1) << "a lap down and behind the leader on the road";
  EXPECT_EQ(field[u].LapsBehindLeader, 1);
  EXPECT_EQ(field[r].LapsBehindLeader, 0);
  EXPECT_EQ(field[p].LapsBehindLeader, 7) << "ahead of the leader on the road: left alone";
  // The entries hold the lap a car is on, not its completed laps: 10 completed gives 11, for L at
  // entry 1 and for S in the pit lane at entry 6.
  EXPECT_EQ(CurrentSession().TrackAndPitOrder[1].Laps, 11);
  EXPECT_EQ(CurrentSession().TrackAndPitOrder[6].Laps, 11);
  EXPECT_EQ(CurrentSession().TeamCarInfo.Number, "R");
  (void)s;
}

// The display leader X is in the pit lane, so the start of the track order must come from another
// car. Under "G" with 5 display laps that is A, the first car on the road with 5 laps; SC1 has
// only 2 and moves behind B. X follows the track cars in each case.
TEST(SortedOrders, TrackOrdersLeaderChoice) {
  struct Case {
    const char* flag;
    int32_t displayLaps;
    const char* want;
  };
  const Case cases[] = {
      {"Y", 5, "SC1 A B"},  // the safety car met before any car on the highest lap
      {"G", 5, "A B SC1"},
      {"U", 5, "SC1 A B"},  // by Rank 1, which is in the pit lane: track order as it is
      {"G", 0, "SC1 A B"},  // the display leader has no lap yet: by Rank 1
  };
  for (const Case& c : cases) {
    FieldBuilder field("R");
    CurrentSession().DisplaySessionInfo.FlagStatus = c.flag;
    const int32_t sc = AddRunning(field, "SC1", 6, 2);
    const int32_t a = AddRunning(field, "A", 4, 5);
    AddRunning(field, "B", 1, 5);
    const int32_t pit = AddRunning(field, "X", 0, 5, "In Pit");
    field[sc].Rank = 9;
    field[a].Rank = 2;
    field[pit].Rank = 1;
    CurrentSession().DisplayOrder.SetLength(2);
    CurrentSession().DisplayOrder[1] = TScoreboard{pit, c.displayLaps};
    BuildTrackOrders(CurrentSession(), false);
    EXPECT_EQ(OrderNumbers(CurrentSession().TrackAndPitOrder), QString(c.want) + " X") << c.flag << c.displayLaps;
  }
}

// With the flag set, the pit lane is sorted by the start of each car's last stop: C at 4000, then
// A at 5000, whose first stop is left unset. Without it the cars go by line, 5 down to 2. Building
// both from one field shows that the second build does not keep the first one's sequence.
TEST(SortedOrders, MergedPitLaneByPitInTime) {
  FieldBuilder field("R");
  const int32_t a = AddRunning(field, "A", 5, 3, "In Pit");
  const int32_t b = AddRunning(field, "B", 4, 3, "In Pit");
  const int32_t c = AddRunning(field, "C", 3, 3, "In Pit");
  AddRunning(field, "D", 2, 3, "In Pit");  // no pit stop: last
  field[a].PitStopTimes.SetLength(2);
  field[a].PitStopTimes[1].StartTOD = 5000;
  field[b].PitStopTimes.SetLength(1);
  field[b].PitStopTimes[0].StartTOD = 0;  // no pit-in time: last
  field[c].PitStopTimes.SetLength(1);
  field[c].PitStopTimes[0].StartTOD = 4000;
  BuildTrackOrders(CurrentSession(), true);
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "C A B D");
  BuildTrackOrders(CurrentSession(), false);
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "A B C D");
}

// No car has completed a lap, so the current lap depends on whether the car has started. A has an
// elapsed time. B has none, but passed at 100.5, after the session start at 100.0, so both are on
// lap 1. C passed at 99.0, before the start, and its old value 4 is replaced by 0.
TEST(SortedOrders, CurrentLapOfCarsWithoutACompletedLap) {
  FieldBuilder field("P");
  CurrentSession().LiveSessionInfo.StartDateTime = 100.0;
  const int32_t timed = AddRunning(field, "A", 3, 0);
  const int32_t seen = AddRunning(field, "B", 2, 0);
  const int32_t waiting = AddRunning(field, "C", 1, 0);
  field[seen].ElapsedTime = -1;
  field[seen].Telemetry.PassingTime = 100.5;
  field[waiting].ElapsedTime = -1;
  field[waiting].Telemetry.PassingTime = 99.0;
  field[waiting].CurrentLap = 4;
  BuildTrackOrders(CurrentSession(), false);
  EXPECT_EQ(field[timed].CurrentLap, 1);
  EXPECT_EQ(field[seen].CurrentLap, 1);
  EXPECT_EQ(field[waiting].CurrentLap, 0);
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackAndPitOrder), "A B C");
  EXPECT_EQ(CurrentSession().OnTrackOrder[3].Laps, 0);
}

// The on-track and race track-position orders sorted from their last order against the insertion
// walk, over a field whose keys tie often (equal lines, passing times 0, equal ranks and times) and
// now and then leave the rule's easy shape (a negative passing time or line index), while a few
// cars move between builds.
TEST(SortedOrders, TrackOrdersFromTheLastOrderMatchTheInsertionWalk) {
  FieldBuilder field("R");
  CurrentSettings().BlendLine = "PO";
  CurrentSession().PitInLineIndex = 2;
  // A fixed seed and a simple generator repeat the same moves on each run, so a failing round can
  // be reproduced. Unsigned arithmetic wraps without error, and the upper bits are used because
  // the low bits of such a generator repeat quickly. The result lies between 0 and range - 1.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % range);
  };
  auto shuffle = [&](int32_t i) {
    TCompetitorInfo& car = field[i];
    const int32_t roll = next(20);
    car.Status = roll == 0 ? "In Pit" : roll == 1 ? "Finished" : "Active";
    // Lines are 0 to 3, and about one time in 40 two is subtracted, which can give -2 or -1. The
    // passing time is 0 a third of the time, otherwise 100 to 103, and now and then 200 less, such
    // as -98. Few distinct values over 30 cars make ties frequent.
    car.Telemetry.TrackLineIndex = next(4) - (next(40) == 0 ? 2 : 0);
    car.Telemetry.LineIndex = car.Telemetry.TrackLineIndex;
    car.Telemetry.PassingTime = next(3) == 0 ? 0.0 : 100.0 + next(4) - (next(40) == 0 ? 200.0 : 0.0);
    car.Rank = 1 + next(6);
    car.CurrentLap = 3 + next(3);
    car.CrossingElapsedTime = 100 * next(3);
    car.TOD = next(2);
  };
  for (int32_t i = 0; i < 30; ++i) {
    field.Add(QString::number(i + 1), 3, 1000);
    shuffle(i);
  }
  CurrentSession().DisplayOrder.SetLength(2);
  CurrentSession().DisplayOrder[1] = TScoreboard{0, 3};
  auto orders = [] {
    return OrderNumbers(CurrentSession().TrackPositionOrder) + " | " + OrderNumbers(CurrentSession().OnTrackOrder) +
           " | " + OrderNumbers(CurrentSession().TrackAndPitOrder);
  };
  for (int32_t round = 0; round < 400; ++round) {
    // The count runs down to 0 inclusive, so one to four shuffles happen in each round, and the
    // same car may be drawn twice.
    for (int32_t moves = next(4); moves >= 0; --moves) shuffle(next(30));
    Tuning().TrackOrdersFromLastOrder = false;
    BuildTrackPositionOrder(CurrentSession());
    BuildTrackOrders(CurrentSession(), false);
    // The walk's result is kept as text because the second build writes to the same session
    // orders. No car may be changed between the two builds, or the comparison would mean nothing.
    const QString walked = orders();
    Tuning().TrackOrdersFromLastOrder = true;
    BuildTrackPositionOrder(CurrentSession());
    BuildTrackOrders(CurrentSession(), false);
    ASSERT_EQ(orders(), walked) << "round " << round;
  }
}

// "In Pit" in any case is the pit lane, also where upper-casing turns another letter into one of it.
TEST(SortedOrders, PitLaneStatusInAnyCase) {
  FieldBuilder field("R");
  CurrentSession().PitInLineIndex = 2;
  AddRunning(field, "A", 1, 3, "in pit");
  AddRunning(field, "B", 1, 3, "IN PIT ");
  AddRunning(field, "C", 1, 3, "\u0131n p\u0131t");  // dotless i upper-cases to I
  AddRunning(field, "D", 1, 3, "In Pi");
  AddRunning(field, "E", 1, 3, "iN pIt");
  BuildTrackOrders(CurrentSession(), false);
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "A C E");
}

// The pit lane in the order the cars came in: by the pit-in time of their last stop, a car that
// has none at the back; the order the feed built stays as it was.
TEST(SortedOrders, PitEntryOrderByLastPitInTime) {
  FieldBuilder field("R");
  CurrentSession().PitInLineIndex = 2;
  const int32_t a = AddRunning(field, "A", 4, 10, "In Pit");  // furthest along, came in last
  const int32_t b = AddRunning(field, "B", 3, 10, "In Pit");  // no pit stop recorded
  const int32_t c = AddRunning(field, "C", 2, 10, "In Pit");  // came in first
  const int32_t d = AddRunning(field, "D", 2, 10, "In Pit");  // an older stop, then the latest
  // Stops are appended, so the last call for a car is its latest stop. D's 4000 puts it behind C's
  // 3000; its first stop at 1000 would have put it in front.
  const auto stop = [&field](int32_t car, int32_t pitIn) {
    TSectionTimes s;
    s.StartTOD = pitIn;
    field[car].PitStopTimes.Append(s);
  };
  stop(a, 5000);
  stop(c, 3000);
  stop(d, 1000);
  stop(d, 4000);
  BuildTrackOrders(CurrentSession(), false);
  ASSERT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "A B C D");
  // Copy() gives this order storage of its own. A plain assignment would share elements, and
  // writes to one would show in the other.
  const TArrayOfScoreboard before = CurrentSession().PitLaneOrder.Copy();
  EXPECT_EQ(OrderNumbers(PitEntryOrder(CurrentSession(), CurrentSession().PitLaneOrder)), "C D A B");
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "A B C D");
  EXPECT_EQ(PitEntryOrder(CurrentSession(), CurrentSession().PitLaneOrder)[1].CompetitorIndex, c);
  // The same order as the feed's merged pit lane.
  BuildTrackOrders(CurrentSession(), true);
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "C D A B");
  // A damaged entry and a short order.
  TArrayOfScoreboard odd = before.Copy();
  // Entry 2 was B. Index 99 lies outside the table of four cars, so it has no stop to look up; the
  // entry is kept and moved to the end, and the length stays 5.
  odd[2].CompetitorIndex = 99;
  EXPECT_EQ(PitEntryOrder(CurrentSession(), odd).Length(), 5);
  EXPECT_EQ(PitEntryOrder(CurrentSession(), odd)[4].CompetitorIndex, 99) << "a car not in the table goes last";
  // An order without even the unused entry 0 comes back with length 0.
  EXPECT_EQ(PitEntryOrder(CurrentSession(), TArrayOfScoreboard()).Length(), 0);
  (void)b;
}
