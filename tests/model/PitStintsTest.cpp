// The builder's events (a car gone from view, a passing under the chequer) and the stint a car drove
// into each of its stops, as the pit stop analysis lists it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "model/FieldBuilder.h"
#include "model/PitStints.h"

namespace {

TSectionTimes Stop(int32_t lap, int32_t entry, int32_t exit, const char* flag) {
  TSectionTimes stop;
  stop.Lap = lap;
  stop.TrackStatus = QLatin1String(flag);
  if (exit > 0) {
    stop.ElapsedTime = exit;
    stop.SectionTime = exit - entry;
  }
  return stop;
}

TEST(PitStints, TheStintIntoAStopRunsFromTheLastCountedExit) {
  TCompetitorInfo car;
  // Times at TimeScale 3: a stop, a visit under red (no stop: the stint runs through it), a stop,
  // a stop whose entry comes before the exit of the stop before (a file read wrong), a stop never
  // left.
  car.PitStopTimes.Append(Stop(4, 1200000, 1290000, "G"));
  car.PitStopTimes.Append(Stop(7, 1800000, 2500000, "R"));
  car.PitStopTimes.Append(Stop(9, 3100000, 3180000, "G"));
  car.PitStopTimes.Append(Stop(10, 3000000, 3400000, "Y"));
  car.PitStopTimes.Append(Stop(12, 0, 0, "G"));
  TStint stint;
  stint.EndLap = 12;
  stint.EndTime = 4000000;
  car.Stints.Append(TStint{});
  car.Stints.Append(stint);

  const struct {
    int32_t index;
    std::optional<int64_t> driven;
    int64_t entry;
  } cases[] = {{0, 1200000, 0},      {1, 1800000 - 1290000, 0},       {2, 3100000 - 1290000, 0},
               {3, std::nullopt, 0}, {4, 4000000 - 3400000, 4000000}, {5, std::nullopt, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const StintIntoStop stintInto = StintBeforeStop(car, c.index);
    EXPECT_EQ(stintInto.driven, c.driven);
    EXPECT_EQ(stintInto.entry, c.entry);
  }
}

}  // namespace

namespace {

TStint Stint(int32_t startLap, int32_t startTime, int32_t endLap = 0, int32_t endTime = 0) {
  TStint stint;
  stint.StartLap = startLap;
  stint.StartTime = startTime;
  stint.EndLap = endLap;
  stint.EndTime = endTime;
  return stint;
}

}  // namespace

TEST(PitStints, ACarGoneFromViewEndsOnlyARunningStint) {
  // Each car last crossed its lap line at 650 s, completing lap 6: a running stint ends with that
  // lap, as the saved file's last lap ends it read back.
  const struct {
    const char* name;
    std::optional<TStint> stint;
    int32_t endLap, endTime;
  } cases[] = {
      {"running since 100 s", Stint(1, 100000), 6, 650000},
      {"started at a pit exit after the line", Stint(7, 700000), 7, 700000},
      {"ended by its pit entry", Stint(1, 100000, 6, 640000), 6, 640000},
      {"no stint", std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FieldBuilder field;
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    TCompetitorInfo& car = field[field.Add(QStringLiteral("7"), 6, 650000)];
    if (c.stint) car.Stints.Append(*c.stint);
    StintAtLastSeen(CurrentSession(), car);
    ASSERT_EQ(car.Stints.Length(), c.stint ? 1 : 0);
    if (!c.stint) continue;
    EXPECT_EQ(car.Stints[0].EndLap, c.endLap);
    EXPECT_EQ(car.Stints[0].EndTime, c.endTime);
  }
}

// At the chequer (3,600 s, time scale 2) a car parked before it ends its stint where it was last
// seen, whatever the flag's time; one still running (even two slow laps from the line) keeps its
// stint for the flag; once the session has ended every running stint ends at the car's last line.
TEST(PitStints, TheChequerEndsTheStintsOfParkedCarsAndTheSessionsEndEveryStint) {
  const struct {
    const char* number;
    const char* status;
    int32_t laps, lastLine, usualLap;
    std::optional<TStint> stint;
    int32_t endAtFlag, endAtEnd, endLap;  // EndTime at the flag and after the end; EndLap
  } cases[] = {
      {"runs", "Active", 40, 7100000, 180000, Stint(30, 5000000), 0, 7100000, 40},
      {"slow", "Active", 38, 6700000, 200000, Stint(30, 5000000), 0, 6700000, 38},
      {"parked", "Active", 20, 4000000, 250000, Stint(12, 2000000), 4000000, 4000000, 20},
      {"in pit", "IN PIT", 35, 7000000, 190000, Stint(20, 3000000), 7000000, 7000000, 35},
      {"entered the lane", "Active", 36, 6900000, 190000, Stint(20, 3000000, 36, 6950000), 6950000, 6950000, 36},
      {"SC", "Active", 10, 6000000, 400000, Stint(1, 0), 0, 0, 0},
  };
  testsupport::FieldBuilder field;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.TimeScale = 2;
  info.ElapsedTime = 3600;
  std::vector<int32_t> cars;
  for (const auto& c : cases) {
    const int32_t k = field.Add(QString::fromLatin1(c.number), c.laps, c.lastLine);
    cars.push_back(k);
    field[k].Status = QString::fromLatin1(c.status);
    for (int32_t lap = 1; lap <= c.laps; ++lap) field.Lap(k, lap).LapTime = c.usualLap + (lap % 3) * 1000;
    field[k].Stints.Append(*c.stint);
  }
  StintsAtChequer(CurrentSession(), false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(field[cars[i]].Stints.Last().EndTime, cases[i].endAtFlag) << cases[i].number << " at the flag";
  info.ElapsedTime = 3700;
  StintsAtChequer(CurrentSession(), true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(field[cars[i]].Stints.Last().EndTime, cases[i].endAtEnd) << cases[i].number << " at the end";
    EXPECT_EQ(field[cars[i]].Stints.Last().EndLap, cases[i].endLap) << cases[i].number << " at the end";
  }
}

// The safety car drives no stint, live as read back: the green flag, its driver seen, a lap line,
// a driver change, the chequer at its passing or at the passing of a car behind start none.
TEST(PitStints, TheSafetyCarDrivesNoStint) {
  testsupport::FieldBuilder field;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.TimeScale = 3;
  info.RunType = QStringLiteral("R");
  info.FlagStartTime = 100;
  const int32_t sc = field.Add(QStringLiteral("SC"), 2, 400000);
  const int32_t car = field.Add(QStringLiteral("8"), 3, 500000);
  CurrentSession().RankOrder = {TScoreboard{}, TScoreboard{sc, 2}, TScoreboard{car, 3}};
  field[sc].Rank = 1;
  field[car].Rank = 2;
  for (int32_t k : {sc, car}) {
    field[k].Driver = QStringLiteral("Pat");
    StintAtGreenFlag(CurrentSession(), field[k]);
    StintAtDriverSeen(CurrentSession(), field[k]);
    StintAtLapLine(CurrentSession(), field[k]);
    field[k].Driver = QStringLiteral("Sam");
    StintAtDriverChange(CurrentSession(), field[k]);
    field[k].TrackStatus = QStringLiteral("K");
    StintAtPassing(CurrentSession(), field[k], field[k].ElapsedTime, field[k].Laps);
  }
  EXPECT_EQ(field[sc].Stints.Length(), 0);
  EXPECT_EQ(field[car].Stints.Length(), 2);
}

TEST(PitStints, TheChequerEndsTheStintsOfTheCarsAheadThatPassedSinceItCameOut) {
  testsupport::FieldBuilder field;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.TimeScale = 2;
  info.SessionDuration = 3600;  // 7,200,000 ms at scale 2
  info.FlagStartTime = 3590;    // the chequer, at 7,178,000 ms less a second
  // In rank order: "1" passed the line after the flag and has not come round since, "2" passed it
  // before the flag, "3" takes the chequer now, past the session's planned length.
  const int32_t first = field.Add(QStringLiteral("1"), 40, 7190000);
  const int32_t second = field.Add(QStringLiteral("2"), 40, 7170000);
  const int32_t third = field.Add(QStringLiteral("3"), 39, 7210000);
  CurrentSession().RankOrder = {TScoreboard{}, TScoreboard{first, 40}, TScoreboard{second, 40}, TScoreboard{third, 39}};
  for (int32_t k : {first, second, third}) {
    field[k].Rank = k + 1;
    field[k].Stints.Append(Stint(30, 5000000));
  }
  field[third].TrackStatus = QStringLiteral("K");
  StintAtPassing(CurrentSession(), field[third], 7210000, 40);

  // Each stint ends with the car's last lap, not the one its passing began; the line crossing the
  // car takes the flag at ends it past the planned length.
  EXPECT_EQ(field[third].Stints[0].EndTime, 7210000);
  EXPECT_EQ(field[third].Stints[0].EndLap, 40);
  EXPECT_EQ(field[first].TrackStatus, "K");
  EXPECT_EQ(field[first].Stints[0].EndTime, 7190000);
  EXPECT_EQ(field[first].Stints[0].EndLap, 40);
  EXPECT_NE(field[second].TrackStatus, "K");
  EXPECT_EQ(field[second].Stints[0].EndTime, 0);
}

TEST(PitStints, StintsOnALapTheFeedRanAgainMoveToTheLapTheyWereDrivenOn) {
  // Lap 29 first ended 3 s after lap 28 (the car crossed the pit lane's line twice), then the feed
  // ran it again to 6,843.576 s: the car left the lane at 6,619.066 s and went in at 6,755.848 s on
  // lap 29, and left again at 6,862.001 s on lap 30.
  testsupport::FieldBuilder field;
  TCompetitorInfo& car = field[field.Add(QStringLiteral("44"), 29, 6843576)];
  car.LapTimes.SetLength(30);
  car.LapTimes[28].ElapsedTime = 6592215;
  car.LapTimes[29].ElapsedTime = 6843576;
  car.CurrentLap = 30;
  car.Stints.Append(Stint(22, 4912630, 28, 5811692));
  car.Stints.Append(Stint(30, 6619066, 30, 6755848));
  car.Stints.Append(Stint(31, 6862001));
  StintsAtLapsTakenBack(CurrentSession(), car);
  const int32_t want[][2] = {{22, 28}, {29, 29}, {30, 0}};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(car.Stints[k].StartLap, want[k][0]) << k;
    EXPECT_EQ(car.Stints[k].EndLap, want[k][1]) << k;
  }
}

namespace {

// The standings place car 7 on lap 40 at 4,000 s (TimeScale 3): a car gone from view at its lap 6
// (650 s) drove on in that stint, unless a stop ended it there; a car without a stint drove its
// laps in a first one from the start.
TEST(PitStints, LapsTheStandingsCountWereDrivenInAStint) {
  const struct {
    const char* name;
    const char* status;
    std::optional<TStint> stint;
    int32_t stopLap;  // 0: none
    int32_t endLap, endTime;
  } cases[] = {
      {"gone from view", "(Active)", Stint(1, 0, 6, 650000), 0, 40, 4000000},
      {"gone from view after a stop", "(Active)", Stint(3, 300000, 6, 650000), 2, 40, 4000000},
      {"its stop ended it", "(Active)", Stint(1, 0, 6, 640000), 6, 6, 640000},
      {"running", "Active", Stint(1, 0), 0, 0, 0},
      {"no stint", "(Active)", std::nullopt, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FieldBuilder field;
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    TCompetitorInfo& car = field[field.Add(QStringLiteral("7"), 40, 4000000)];
    car.Status = QLatin1String(c.status);
    if (c.stint) car.Stints.Append(*c.stint);
    if (c.stopLap > 0) car.PitStopTimes.Append(Stop(c.stopLap, 0, 0, "G"));
    StintAtLapsCounted(CurrentSession(), car);
    ASSERT_EQ(car.Stints.Length(), 1);
    EXPECT_EQ(car.Stints[0].EndLap, c.endLap);
    EXPECT_EQ(car.Stints[0].EndTime, c.endTime);
    EXPECT_EQ(car.Stints[0].StartLap, c.stint ? c.stint->StartLap : 1);
  }
}

// Car 7 of a session at `scale`, with `laps` laps ending at `elapsed` and these stints.
TCompetitorInfo& CarWithStints(testsupport::FieldBuilder& field, int32_t scale, int32_t laps, int32_t elapsed,
                               std::initializer_list<TStint> stints) {
  CurrentSession().LiveSessionInfo.TimeScale = scale;
  TCompetitorInfo& car = field[field.Add(QStringLiteral("7"), laps, elapsed)];
  for (const TStint& stint : stints) car.Stints.Append(stint);
  return car;
}

// The feed corrects the end of lap 5 from 500.004 s to 500.001 s (TimeScale 2): the stint that ended
// there and the one that started there move with it; a stint of another lap, or of lap 5 at another
// time, stays.
TEST(PitStints, AStintMovesWithTheLapEndTheFeedCorrected) {
  testsupport::FieldBuilder field;
  TCompetitorInfo& car =
      CarWithStints(field, 2, 8, 1600000, {Stint(1, 0, 5, 1000008), Stint(6, 1000008, 7, 1400000), Stint(8, 1400000)});
  StintsAtLapRetimed(CurrentSession(), car, 5, 1000008, 1000002);
  EXPECT_EQ(car.Stints[0].EndTime, 1000002);
  EXPECT_EQ(car.Stints[1].StartTime, 1000002);
  EXPECT_EQ(car.Stints[1].EndTime, 1400000);
  EXPECT_EQ(car.Stints[2].StartTime, 1400000);
  StintsAtLapRetimed(CurrentSession(), car, 7, 1399990, 1399995);
  EXPECT_EQ(car.Stints[1].EndTime, 1400000);
}

// A stop withdrawn: the stint it ended runs on, through the one its exit started.
TEST(PitStints, AWithdrawnStopJoinsItsTwoStints) {
  testsupport::FieldBuilder field;
  TCompetitorInfo& car = CarWithStints(field, 3, 9, 900000, {Stint(1, 0, 5, 500000), Stint(6, 520000, 9, 900000)});
  StintAtStopWithdrawn(CurrentSession(), car, 500000);
  ASSERT_EQ(car.Stints.Length(), 1);
  EXPECT_EQ(car.Stints[0].StartLap, 1);
  EXPECT_EQ(car.Stints[0].EndLap, 9);
  EXPECT_EQ(car.Stints[0].EndTime, 900000);
  // Withdrawn before its out lap: the stint runs again.
  car.Stints[0].EndLap = 7;
  car.Stints[0].EndTime = 700000;
  StintAtStopWithdrawn(CurrentSession(), car, 700000);
  ASSERT_EQ(car.Stints.Length(), 1);
  EXPECT_EQ(car.Stints[0].EndLap, 0);
  EXPECT_EQ(car.Stints[0].EndTime, 0);
}

}  // namespace

// A timing feed sends the leader's passing before the chequer that came out at that very moment: the
// car took the flag there (its stint ends with that lap); a car that passed a moment before the
// flag runs on, and one already under it keeps its end.
TEST(PitStints, ACarThatPassedAtTheFlagsMomentTookTheFlag) {
  testsupport::FieldBuilder field;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.TimeScale = 3;
  info.FlagStatus = QStringLiteral("GREEN");
  const int32_t leader = field.Add(QStringLiteral("69"), 45, 3 * 5503658);
  const int32_t before = field.Add(QStringLiteral("9"), 44, 3 * 5503650);
  const int32_t under = field.Add(QStringLiteral("81"), 45, 3 * 5506452);
  for (int32_t k : {leader, before, under}) {
    field[k].TrackStatus = QStringLiteral("GREEN");
    field[k].Stints.Append(Stint(30, 3 * 4000000));
  }
  field[under].TrackStatus = QStringLiteral("CHECKERED");
  field[under].Stints[0].EndLap = 45;
  field[under].Stints[0].EndTime = 3 * 5506000;
  const SessionEndState was = SessionEndStateOf(info);
  info.FlagStatus = QStringLiteral("CHECKERED");
  info.FlagStartTime = 5503.658;
  StintsAtSessionChange(CurrentSession(), was);

  EXPECT_EQ(field[leader].TrackStatus, "CHECKERED");
  EXPECT_EQ(field[leader].Stints[0].EndTime, 3 * 5503658);
  EXPECT_EQ(field[leader].Stints[0].EndLap, 45);
  EXPECT_EQ(field[before].TrackStatus, "GREEN");
  EXPECT_EQ(field[before].Stints[0].EndTime, 0);
  EXPECT_EQ(field[under].Stints[0].EndTime, 3 * 5506000);
}
