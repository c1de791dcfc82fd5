#include "model/LapDetails.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "CrossingLogDb.h"
#include "FieldBuilder.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

namespace {

class LapDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetModelGlobals(); }
  void TearDown() override { ResetModelGlobals(); }
};

TLapTimes Lap(int64_t time, const char* trackStatus = "G", const char* lapStatus = "T", int32_t number = 0) {
  TLapTimes lap;
  lap.LapTime = time;
  lap.TrackStatus = QString::fromLatin1(trackStatus);
  lap.LapStatus = QString::fromLatin1(lapStatus);
  lap.Lap = number;
  return lap;
}

}  // namespace

TEST_F(LapDetailsTest, CalcAverageLapTimeTable) {
  const TLapTimesArray laps = {Lap(0), Lap(-5), Lap(90000, "G"), Lap(92000, "y", "P")};
  struct Case {
    int32_t maxTime;
    const char* trackStatus;
    const char* lapStatus;
    int32_t want;
  };
  const Case cases[] = {
      {0, "", "", 91000},      // MaxLapTime 1200000
      {91000, "", "", 90000},  // the bound itself is out
      {90000, "", "", 0},      // no lap qualifies
      {0, "Y", "", 92000},     // statuses match in any case
      {0, "", "t", 90000},    {0, "K", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcAverageLapTime(laps, c.maxTime, QString::fromLatin1(c.trackStatus), QString::fromLatin1(c.lapStatus)),
              c.want)
        << c.maxTime << c.trackStatus << c.lapStatus;

  // Halves round to even; no upper bound while MaxLapTime is 0 too.
  CurrentSettings().MaxLapTime = 0;
  EXPECT_EQ(CalcAverageLapTime({Lap(1), Lap(2)}), 2);
  EXPECT_EQ(CalcAverageLapTime({Lap(2), Lap(3)}), 2);
  EXPECT_THROW(CalcAverageLapTime({Lap(5000000000LL)}), ERangeError);  // past 32 bits: cannot be summed
}

TEST_F(LapDetailsTest, CalcAverageLapTimeSumPastThirtyTwoBitsRaises) {
  CurrentSettings().MaxLapTime = 0;
  EXPECT_THROW(CalcAverageLapTime({Lap(2000000000), Lap(2000000000)}, INT32_MAX), ERangeError);
}

// The average kept between calls follows every change a whole walk sees: laps added, an older lap
// corrected up and down, the bound moved, the list cut and grown again, another list for the car,
// and a lap written through a reference taken before the last call. Expected values by hand.
TEST_F(LapDetailsTest, KeptAverageLapTimeFollowsEveryChangeOfTheLaps) {
  CurrentSettings().MaxLapTime = 1200000;
  TLapTimesArray laps = {Lap(0), Lap(90000), Lap(92000, "Y", "P")};
  const int32_t car = 3;
  struct Step {
    const char* what;
    std::function<void()> change;
    int32_t want;
  };
  TLapTimes* held = nullptr;
  const Step steps[] = {
      {"first call", [] {}, 91000},
      {"lap added", [&] { laps.Append(Lap(91000)); }, 91000},
      {"older lap corrected up", [&] { laps[1].LapTime = 96000; }, 93000},
      {"bound under the corrected lap", [] { CurrentSettings().MaxLapTime = 95000; }, 91500},
      {"bound back", [] { CurrentSettings().MaxLapTime = 1200000; }, 93000},
      {"list cut", [&] { laps.SetLength(3); }, 94000},
      {"grown again, the lap unset", [&] { laps.SetLength(4); }, 94000},
      {"the new lap timed", [&] { laps[3].LapTime = 90000; }, 92667},
      {"laps added past the block",
       [&] {
         for (int k = 0; k < 20; ++k) laps.Append(Lap(91000));
       },
       91217},
      {"older lap corrected down", [&] { laps[2].LapTime = 68000; }, 90174},
      {"a lap unset", [&] { laps[1].LapTime = 0; }, 89909},
      {"a reference taken", [&] { held = &laps[laps.High()]; }, 89909},
      {"written after the last call", [&] { held->LapTime = 45000; }, 87818},
      {"another list", [&] { laps = laps.Copy(); }, 87818},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(KeptAverageLapTime(CurrentSession(), laps, car), step.want) << step.what;
    EXPECT_EQ(KeptAverageLapTime(CurrentSession(), laps, car), CalcAverageLapTime(laps)) << step.what;
  }
  // A sum past 32 bits raises as the walk does, and stops raising once the lap is corrected.
  CurrentSettings().MaxLapTime = 0;
  laps[4].LapTime = 5000000000LL;
  EXPECT_THROW(KeptAverageLapTime(CurrentSession(), laps, car), ERangeError);
  laps[4].LapTime = 91000;
  EXPECT_EQ(KeptAverageLapTime(CurrentSession(), laps, car), 87818);
}

TEST_F(LapDetailsTest, SortLapsByTimeKeepsItsOrderOfEqualLaps) {
  // Lap numbers tell the records apart; the middle-pivot partition leaves the two 3 s laps swapped.
  TLapTimesArray laps = {Lap(3, "G", "T", 1), Lap(1, "G", "T", 2), Lap(2, "G", "T", 3), Lap(1, "G", "T", 4),
                         Lap(3, "G", "T", 5)};
  SortLapsByTime(laps);
  std::vector<int32_t> order;
  for (const TLapTimes& lap : laps) order.push_back(lap.Lap);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 3, 5, 1}));

  TLapTimesArray big = {Lap(5000000000LL, "G", "T", 1), Lap(7, "G", "T", 2)};
  SortLapsByTime(big);
  EXPECT_EQ(big[0].Lap, 2);

  TLapTimesArray one = {Lap(4)};
  SortLapsByTime(one);
  EXPECT_EQ(one[0].LapTime, 4);
}

namespace {

void Period(const char* status, int32_t start) {
  TFlagInfo period;
  period.TrackStatus = QString::fromLatin1(status);
  period.ElapsedTime = start;
  CurrentSession().FlagPeriods.Append(period);
}

// Lap `lap` of the car ending at `end`, at overall `rank` and class rank `classRank`, listed in the
// position list of that lap.
void LapAt(testsupport::FieldBuilder& field, int32_t car, int32_t lap, int64_t end, int32_t rank, int32_t classRank) {
  TLapTimes& record = field.Lap(car, lap);
  record.ElapsedTime = end;
  record.Rank = rank;
  record.ClassRank = classRank;
  record.TrackStatus = QStringLiteral("X");
  record.BehindLeader = QStringLiteral("old");
  record.BehindPrev = QStringLiteral("old");
  if (CurrentSession().LapPositionLists.Length() < lap + 1) CurrentSession().LapPositionLists.SetLength(lap + 1);
  LapPositionList& positions = CurrentSession().LapPositionLists[lap];
  if (positions.Length() < rank + 1) positions.SetLength(rank + 1);
  positions[rank].Number = field[car].RegNr;
  positions[rank].ElapsedTime = static_cast<int32_t>(end);
}

TCrossingInfo CrossingAt(int64_t time, const char* status) {
  TCrossingInfo crossing;
  crossing.ElapsedTime = time;
  crossing.TrackStatus = QString::fromLatin1(status);
  return crossing;
}

}  // namespace

TEST(ApplyFlagPeriods, StampsFlagsAndDerivesLeaderLaps) {
  testsupport::FieldBuilder field;
  testsupport::CrossingLogDb log;
  ScopedDecimalSeparator comma(u',');
  Period("G", 10000);
  Period("Y", 100000);
  Period("G", 200000);

  const int32_t leader = field.Add("L", 4, 360000);
  const int32_t second = field.Add("B", 4, 365000);
  const int32_t lapped = field.Add("C", 1, 300000);
  field.SetClass(leader, 0, QStringLiteral("P1"));
  field.SetClass(second, 1, QStringLiteral("GT"));
  field.SetClass(lapped, 1, QStringLiteral("GT"));
  const int64_t leaderEnds[] = {90000, 180000, 270000, 360000};
  const int64_t secondEnds[] = {95000, 185000, 275000, 365000};
  for (int32_t k = 1; k <= 4; ++k) {
    LapAt(field, leader, k, leaderEnds[k - 1], 1, 1);
    LapAt(field, second, k, secondEnds[k - 1], 2, 1);
  }
  // Two laps down, and behind its class leader "B" that runs behind the overall leader.
  LapAt(field, lapped, 1, 300000, 3, 2);
  field.Lap(leader, 0).TrackStatus = QStringLiteral("X");  // ends at 0 s, before every period

  TLapTimes& leaderLap2 = field.Lap(leader, 2);
  leaderLap2.Crossings = {CrossingAt(100000, "G"), CrossingAt(5000, "Y"), CrossingAt(0, "Y")};
  leaderLap2.SectionTimes.SetLength(1);
  leaderLap2.SectionTimes[0].ElapsedTime = 199999;
  CurrentSession().LapDetails.SetLength(1);
  CurrentSession().LapDetails[0].Lines.SetLength(1);
  CurrentSession().LapDetails[0].Lines[0].Crossings = {CrossingAt(150000, "G")};
  CurrentSession().LineCrossings.SetLength(1);
  CurrentSession().LineCrossings[0].Crossings.Insert(CrossingAt(250000, "Y"));
  const int64_t rows[] = {log.Add("L", "T1", 5000, 1, "Y"), log.Add("L", "T1", 100000, 2, "G"),
                          log.Add("L", "T1", 150000, 2, "G"), log.Add("L", "T1", 250000, 3, "Y"),
                          log.Add("L", "T1", 0, 0, "Z")};

  ApplyFlagPeriods(CurrentSession());

  // Laps take the period in force at their end; a lap before every period keeps its status.
  const char* leaderStatus[] = {"X", "G", "Y", "G", "G"};
  for (int32_t k = 0; k <= 4; ++k) EXPECT_EQ(field[leader].LapTimes[k].TrackStatus, leaderStatus[k]) << k;
  // Crossings and sections: a period's start belongs to it; earlier times take the first period.
  EXPECT_EQ(leaderLap2.Crossings[0].TrackStatus, "Y");
  EXPECT_EQ(leaderLap2.Crossings[1].TrackStatus, "G");
  EXPECT_EQ(leaderLap2.Crossings[2].TrackStatus, "G");
  EXPECT_EQ(leaderLap2.SectionTimes[0].TrackStatus, "Y");
  EXPECT_EQ(CurrentSession().LapDetails[0].Lines[0].Crossings[0].TrackStatus, "Y");
  EXPECT_EQ(CurrentSession().LineCrossings[0].Crossings.begin()->TrackStatus, "G");
  const char* rowStatus[] = {"G", "Y", "Y", "G", "Z"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(log.Status(rows[i]), rowStatus[i]) << i;

  // The leader's laps: its own lap number, no gap texts.
  EXPECT_EQ(field[leader].LapTimes[3].LeaderLap, 3);
  EXPECT_TRUE(field[leader].LapTimes[3].BehindLeader.isEmpty());
  EXPECT_TRUE(field[leader].LapTimes[3].BehindPrev.isEmpty());
  // On the lead lap: the time gap, in seconds with the session's digits and the user's separator.
  EXPECT_EQ(field[second].LapTimes[1].LeaderLap, 1);
  EXPECT_EQ(field[second].LapTimes[1].BehindLeader, "5,000");
  EXPECT_EQ(field[second].LapTimes[1].BehindPrev, "old");
  // Two laps down; its class leader, found although it runs behind the overall leader, had done 3.
  EXPECT_EQ(field[lapped].LapTimes[1].LeaderLap, 3);
  EXPECT_EQ(field[lapped].LapTimes[1].BehindLeader, "2L");
  EXPECT_EQ(field[lapped].LapTimes[1].ClassLeaderLap, 3);
}

// A car whose one record claims lap 9,999: stamping the flag periods and deriving the leader laps
// reach that lap, not the 9,998 places before it that the car never ran (999 such cars, imported,
// came to 5 GB and a snapshot no load would take).
TEST(ApplyFlagPeriods, LapsNeverRecordedGetNoStorage) {
  struct Case {
    const char* what;
    void (*apply)(Session&);
    const char* status;  // of the claimed lap, after
  };
  const Case cases[] = {{"flag periods", &ApplyFlagPeriods, "Y"}, {"leader laps", &DeriveAllLeaderLaps, "X"}};
  for (const Case& c : cases) {
    testsupport::FieldBuilder field;
    Period("G", 10000);
    Period("Y", 86000000);
    const int32_t claimant = field.Add("99", 9999, 86390000);
    LapAt(field, claimant, 9999, 86390000, 1, 1);
    ASSERT_EQ(field[claimant].LapTimes.Length(), 10000) << c.what;
    c.apply(CurrentSession());
    const TLapTimesArray& laps = field[claimant].LapTimes;
    EXPECT_LE(laps.StoredCount(), 16) << c.what;
    EXPECT_EQ(laps[9999].LeaderLap, 9999) << c.what;
    EXPECT_EQ(laps[9999].TrackStatus, c.status) << c.what;
    EXPECT_TRUE(laps[9999].BehindLeader.isEmpty()) << c.what;
  }
}
