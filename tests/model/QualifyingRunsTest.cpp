#include "model/QualifyingRuns.h"

#include <gtest/gtest.h>

#include "FieldBuilder.h"

using testsupport::FieldBuilder;
using testsupport::OrderNumbers;

namespace {

// Gives the car `laps` clean green laps out of any tow (plus the lap in progress) with these times.
void RunLaps(FieldBuilder& field, int32_t car, std::initializer_list<int64_t> times) {
  int32_t lap = 0;
  for (int64_t time : times) {
    TLapTimes& record = field.Lap(car, ++lap);
    record.LapTime = time;
    record.LapStatus = QStringLiteral("T");
    record.TrackStatus = QStringLiteral("G");
    record.GapOnTrack = 100000;
  }
  field.Lap(car, lap + 1);
  field[car].Laps = lap;
}

}  // namespace

TEST(QualifyingRuns, StartLapChoosesTheRunsExamined) {
  FieldBuilder field("Q");
  CurrentSession().LiveSessionInfo.RunLaps = 2;
  const int32_t car = field.Add("7");
  // Laps 1-10: the fastest pair is 2-3; 6-7 and 7-8 tie; 9-10 is the latest pair.
  RunLaps(field, car, {70000, 60000, 60000, 70000, 70000, 70000, 65000, 70000, 70000, 70000});

  struct Case {
    int32_t start;
    int32_t wantStartLap, wantTime;
  };
  const Case cases[] = {
      {0, 9, 140000},                  // automatic: only runs from lap Laps - N + 1
      {7, 9, 140000},                  // above Laps - 4: automatic too
      {6, 6, 135000},                  // the earlier of two equal runs stays
      {1, 2, 120000}, {0, 2, 120000},  // a slower later run never replaces a recorded one
  };
  for (const Case& c : cases) {
    CalculateBestLapRun(CurrentSession(), field[car], c.start);
    EXPECT_EQ(field[car].BestRunStartLap, c.wantStartLap) << c.start;
    EXPECT_EQ(field[car].BestRunTime, c.wantTime) << c.start;
  }
  EXPECT_EQ(field[car].QLaps, 2);
  EXPECT_EQ(field[car].QStatus, "Calc.");
  ASSERT_EQ(field[car].QualifyingLaps.Length(), 3);
  for (int32_t k = 0; k <= 2; ++k) EXPECT_EQ(field[car].QualifyingLaps[k].Lap, 1 + k);

  // A car of fewer than five laps is examined from Laps - N + 1 whatever the start.
  const int32_t shortCar = field.Add("8");
  RunLaps(field, shortCar, {50000, 50000, 61000, 62000});
  CalculateBestLapRun(CurrentSession(), field[shortCar], 1);
  EXPECT_EQ(field[shortCar].BestRunStartLap, 3);
  EXPECT_EQ(field[shortCar].BestRunTime, 123000);
}

TEST(QualifyingRuns, YellowPitAndTowLapsBreakARun) {
  FieldBuilder field("Q");
  CurrentSession().LiveSessionInfo.RunLaps = 2;
  const int32_t car = field.Add("7");
  RunLaps(field, car, {60000, 50000, 60000, 50000, 61000, 62000, 63000});
  field.Lap(car, 2).TrackStatus = QStringLiteral("Y");
  field.Lap(car, 4).LapStatus = QStringLiteral("P");
  field.Lap(car, 5).GapOnTrack = CurrentSettings().TowThreshold;  // at the threshold: in a tow
  CalculateBestLapRun(CurrentSession(), field[car], 1);
  EXPECT_EQ(field[car].BestRunStartLap, 6);
  EXPECT_EQ(field[car].BestRunTime, 125000);

  // No complete run at all.
  const int32_t none = field.Add("9");
  RunLaps(field, none, {60000, 60000});
  field.Lap(none, 1).TrackStatus = QStringLiteral("Y");
  CalculateBestLapRun(CurrentSession(), field[none], 1);
  EXPECT_EQ(field[none].BestRunStartLap, 0);
  EXPECT_EQ(field[none].QStatus, "N/A");
}

TEST(QualifyingRuns, BuildBestRunOrder) {
  FieldBuilder field("Q");
  CurrentSession().LiveSessionInfo.RunLaps = 2;
  struct Car {
    const char* number;
    int32_t runTime, qLaps, rank;
  };
  const Car cars[] = {
      {"A", 130000, 2, 3},  {"B", 120000, 2, 4}, {"C", 0, 0, 1},     {"D", 120000, 2, 2},
      {"P9", 100000, 2, 5}, {"E", 0, 0, 6},      {"F", 90000, 1, 7},
  };
  for (const Car& c : cars) {
    const int32_t i = field.Add(QString::fromLatin1(c.number), 3, 300000);
    field[i].BestRunTime = c.runTime;
    field[i].QLaps = c.qLaps;
    field[i].Rank = c.rank;
  }
  // "E" has not been timed and sits in the pits: left out of the sorting.
  field[5].ElapsedTime = -1;
  field[5].Status = QStringLiteral("In Pit");

  BuildBestRunOrder(CurrentSession());
  // Complete runs by time (a tie by rank), then the rest by rank; "P9" and "E" once, at the end.
  EXPECT_EQ(OrderNumbers(CurrentSession().BestRunOrder), "D B A C F P9 E");
  EXPECT_EQ(OrderNumbers(CurrentSession().BestLapOrder), "D B A C F P9 E");
  for (int32_t slot = 1; slot < CurrentSession().BestRunOrder.Length(); ++slot) {
    const TCompetitorInfo& car = CurrentSession().LiveCompetitors[CurrentSession().BestRunOrder[slot].CompetitorIndex];
    EXPECT_EQ(car.QualifyingPosition, slot) << car.Number.toStdString();
    EXPECT_EQ(CurrentSession().BestRunOrder[slot].Laps, car.QLaps);
    EXPECT_EQ(CurrentSession().BestLapOrder[slot].Laps, car.QLaps);
  }
}
