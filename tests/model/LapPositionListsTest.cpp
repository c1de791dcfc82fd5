#include "model/LapPositionLists.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "platform/Errors.h"

using testsupport::FieldBuilder;

namespace {

// The numbers at entries 1.. of a lap's list, "-" for an empty place.
QString ListNumbers(int32_t lap) {
  QStringList numbers;
  const LapPositionList& list = CurrentSession().LapPositionLists.at(lap);
  for (int32_t k = 1; k < list.Length(); ++k)
    numbers << (list[k].Number.isEmpty() ? QStringLiteral("-") : list[k].Number);
  return numbers.join(u' ');
}

}  // namespace

TEST(LapPositionLists, OneLapBySessionTime) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  const int32_t c = field.Add("C", 1, 1);  // no record for lap 2
  const int32_t d = field.Add("D", 2, 1);
  const int32_t e = field.Add("E", 2, 1);
  field.Lap(a, 2).ElapsedTime = 200000;
  field.Lap(b, 2).ElapsedTime = 199000;
  field.Lap(d, 2).ElapsedTime = 0;  // no time for the lap
  field.Lap(d, 2).Rank = 9;
  TLapTimes& last = field.Lap(e, 2);
  last.ElapsedTime = (int64_t{1} << 32) + 7;
  last.TrackStatus = "Y";
  last.LapStatus = "P";
  last.LapDateTime = 45000.5;
  CurrentSession().LapPositionLists.SetLength(3);
  CurrentSession().LapPositionLists[2].SetLength(7);
  CurrentSession().LapPositionLists[2][4].Number = "old";

  BuildLapPositionList(2);
  EXPECT_EQ(ListNumbers(2), "B A E - - -");
  EXPECT_EQ(field[b].LapTimes[2].Rank, 1);
  EXPECT_EQ(field[e].LapTimes[2].Rank, 3);
  EXPECT_EQ(field[d].LapTimes[2].Rank, 9);
  EXPECT_EQ(field[c].LapTimes.Length(), 0);
  const TLapInfo& entry = CurrentSession().LapPositionLists[2][3];
  EXPECT_EQ(entry.ElapsedTime, 7) << "low 32 bits of the session time";
  EXPECT_EQ(entry.TrackStatus, "Y");
  EXPECT_EQ(entry.LapStatus, "P");
  EXPECT_EQ(entry.LapDateTime, 45000.5);

  BuildLapPositionList(5);
  EXPECT_EQ(CurrentSession().LapPositionLists.Length(), 6);
  EXPECT_EQ(ListNumbers(5), "- - - - -");
  EXPECT_THROW(BuildLapPositionList(1 << 30), ERangeError);
}

TEST(LapPositionLists, RebuildOnlyInRaces) {
  FieldBuilder field("Q");
  field.Add("A", 3, 1);
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{0, 3};
  CurrentSession().LiveSessionInfo.TotalLaps = 3;
  RebuildLapPositionLists(true);
  RebuildLapPositionLists(false);
  EXPECT_EQ(CurrentSession().LapPositionLists.Length(), 0);
}

TEST(LapPositionLists, RebuildBySessionTime) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  field.Lap(a, 1).ElapsedTime = 100000;
  field.Lap(b, 1).ElapsedTime = 99000;
  field.Lap(a, 2).ElapsedTime = 198000;
  field.Lap(b, 2).ElapsedTime = 199000;
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 2};
  RebuildLapPositionLists(true);
  ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 3);
  EXPECT_EQ(ListNumbers(1), "B A");
  EXPECT_EQ(ListNumbers(2), "A B");
  EXPECT_EQ(field[a].LapTimes[2].Rank, 1);
}

TEST(LapPositionLists, RebuildFromStoredPositions) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 3, 1);
  const int32_t b = field.Add("B", 3, 1);
  const int32_t c = field.Add("C", 2, 1);
  field.SetClass(a, 0, "GT");
  field.SetClass(b, 0, "GT");
  field.SetClass(c, 1, "GTA");
  struct Row {
    int32_t car, lap, rank;
  };
  const Row rows[] = {{c, 1, 1}, {a, 1, 2}, {b, 1, 3}, {b, 2, 1}, {a, 2, 2}, {c, 2, 0}, {a, 3, 1}, {b, 3, 2}};
  for (const Row& r : rows) {
    TLapTimes& lap = field.Lap(r.car, r.lap);
    lap.Rank = r.rank;
    lap.LapTime = 90000 + r.lap;
    lap.ClassRank = 7;
  }
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 3};
  CurrentSession().LiveSessionInfo.TotalLaps = 3;
  CurrentSession().LeaderLaps.SetLength(3);
  CurrentSession().LeaderLaps[2].LapTime = 5;  // written by the feed: kept

  RebuildLapPositionLists(false);
  ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 4);
  EXPECT_EQ(ListNumbers(1), "C A B");
  EXPECT_EQ(ListNumbers(2), "B A -");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][0].Number, "C") << "a lap without a position goes to entry 0";
  EXPECT_EQ(ListNumbers(3), "A B -");

  // Every lap without a leader's record takes the leader of that lap.
  ASSERT_EQ(CurrentSession().LeaderLaps.Length(), 4);
  EXPECT_EQ(CurrentSession().LeaderLaps[1].LapTime, 90001);
  EXPECT_EQ(CurrentSession().LeaderLaps[2].LapTime, 5);
  EXPECT_EQ(CurrentSession().LeaderLaps[3].LapTime, 90003);

  // Class positions per lap; "GT" places count the "GTA" car ahead.
  EXPECT_EQ(field[c].LapTimes[1].ClassRank, 1);
  EXPECT_EQ(field[a].LapTimes[1].ClassRank, 2);
  EXPECT_EQ(field[b].LapTimes[1].ClassRank, 3);
  EXPECT_EQ(field[b].LapTimes[2].ClassRank, 1);
  EXPECT_EQ(field[c].LapTimes[2].ClassRank, 0);
}

// The lists are refilled after every drain over entries that mostly hold the same texts: a second
// rebuild shows every text and place that changed in between (a lap's status letters, a car's
// number, two cars swapping places), and nothing of what left.
TEST(LapPositionLists, RebuildAgainShowsWhatChanged) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  for (const int32_t car : {a, b})
    for (int32_t lap = 1; lap <= 2; ++lap) {
      TLapTimes& record = field.Lap(car, lap);
      record.Rank = car == a ? 1 : 2;
      record.TrackStatus = "G";
      record.LapStatus = "T";
      record.ElapsedTime = 90000 * lap + (car == a ? 0 : 500);
    }
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 2};
  CurrentSession().LiveSessionInfo.TotalLaps = 2;
  RebuildLapPositionLists(false);
  EXPECT_EQ(ListNumbers(2), "A B");

  field.Lap(b, 2).Rank = 1;
  field.Lap(a, 2).Rank = 2;
  field.Lap(b, 2).TrackStatus = "Y";
  field.Lap(a, 1).LapStatus = QStringLiteral("P");
  field.Lap(b, 1).Rank = 0;  // its place in lap 1 is no longer known
  field[b].RegNr = QStringLiteral("B2");
  RebuildLapPositionLists(false);
  EXPECT_EQ(ListNumbers(1), "A -");
  EXPECT_EQ(ListNumbers(2), "B2 A");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][1].TrackStatus, "Y");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][2].TrackStatus, "G");
  EXPECT_EQ(CurrentSession().LapPositionLists[1][1].LapStatus, "P");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][1].ElapsedTime, 180500);
}

// Three cars of two laps and one whose record claims lap 9,999: every lap up to it has its list of
// a slot per car, but storage only for the laps someone completed (was a slot per car and lap).
TEST(LapPositionLists, ALapClaimFarAheadCostsTheLapsCarsRan) {
  for (const bool byElapsedTime : {true, false}) {
    FieldBuilder field("R");
    const int32_t a = field.Add("A", 2, 1);
    const int32_t b = field.Add("B", 2, 1);
    const int32_t c = field.Add("C", 2, 1);
    const int32_t far = field.Add("99", 9999, 1);
    struct Row {
      int32_t car, lap, rank;
      int64_t elapsed;
    };
    const Row rows[] = {{b, 1, 1, 61000},  {a, 1, 2, 61500},  {c, 1, 3, 62000},        {c, 2, 1, 121000},
                        {a, 2, 2, 121800}, {b, 2, 3, 122400}, {far, 9999, 1, 86399000}};
    for (const Row& r : rows) {
      TLapTimes& lap = field.Lap(r.car, r.lap);
      lap.Rank = r.rank;
      lap.ElapsedTime = r.elapsed;
    }
    CurrentSession().RankOrder.SetLength(2);
    CurrentSession().RankOrder[1] = TScoreboard{far, 9999};
    CurrentSession().LiveSessionInfo.TotalLaps = 10;

    RebuildLapPositionLists(byElapsedTime);
    ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 10000) << byElapsedTime;
    EXPECT_EQ(ListNumbers(1), "B A C -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(2), "C A B -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(9999), "99 - - -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(500), "- - - -") << byElapsedTime;
    int64_t stored = 0;
    for (const LapPositionList& list : CurrentSession().LapPositionLists) stored += list.StoredCount();
    // At most a block of slots for each lap some car has a record block of: laps 0 to 2 and
    // 9,984 to 9,999 (a slot per car and lap were 50,000).
    EXPECT_LE(stored, 19 * 16) << byElapsedTime;
  }
}
