#include "model/LinePositions.h"

#include <functional>

#include <gtest/gtest.h>

#include "model/CrossingScript.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"

using testsupport::LineIndex;
using testsupport::SectionIndex;

namespace {

// Car "7" has just crossed T2 in lap 4 (three laps done): 30 s into the lap, 330 s into the session.
class LinePositions : public ::testing::Test {
 public:  // the case table's set-up steps reach the fixture through a reference
  void SetUp() override { Prepare(); }

  void Prepare() {
    testsupport::LoadTestTrack(QStringLiteral("ThreeSectors.ini"));
    car_ = field_.Add(QStringLiteral("7"), 3, 330000);
    TCompetitorInfo& car = Car();
    car.LapTimes.SetLength(5);
    car.Telemetry.LineIndex = LineIndex("T2");
    car.Telemetry.LineName = QStringLiteral("T2");
    car.Telemetry.ElapsedTime = 330000;
    car.CrossingElapsedTime = 330000;
    car.LapStartTime = 300000;
    car.Rank = 4;
    car.Driver = QStringLiteral("A");
  }

  TCompetitorInfo& Car() { return field_[car_]; }

  // A lap record that ended at `end` after `lapTime` and crossed T2 `intoLap` after its start.
  static void SetLap(TLapTimes& lap, int64_t lapTime, int64_t end, int64_t intoLap) {
    lap.LapTime = lapTime;
    lap.ElapsedTime = end;
    lap.Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
    lap.Crossings[LineIndex("T2")].ElapsedTime = end - lapTime + intoLap;
  }
  // A car ranked ahead (RankOrder entry `place`) with a best lap time.
  int32_t AddRanked(const char* number, int32_t place, int64_t fastTime) {
    const int32_t index = field_.Add(QString::fromLatin1(number), 3, 330000);
    field_[index].FastTime = fastTime;
    field_[index].Rank = place;
    if (CurrentSession().RankOrder.Length() < place + 1) CurrentSession().RankOrder.SetLength(place + 1);
    CurrentSession().RankOrder[place].CompetitorIndex = index;
    return index;
  }

  testsupport::FieldBuilder field_{QStringLiteral("P")};
  int32_t car_ = -1;
};

}  // namespace

TEST_F(LinePositions, CarsNotRunningGetZerosAndTheirBestAsProvisional) {
  TCompetitorInfo& car = Car();
  car.Status = QStringLiteral("In Pit");
  car.FastTime = 95000;
  car.DeltaToBest = car.SectionDeltaToBest = car.DeltaToSessionBest = 5;
  car.PredictedLapTime = car.LivePosition = 5;
  car.LineLapTime = 123;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.DeltaToBest, 0);
  EXPECT_EQ(car.SectionDeltaToBest, 0);
  EXPECT_EQ(car.DeltaToSessionBest, 0);
  EXPECT_EQ(car.PredictedLapTime, 0);
  EXPECT_EQ(car.LivePosition, 0);
  EXPECT_EQ(car.ProvisionalBestTime, 95000);
  EXPECT_EQ(car.LineLapTime, 123);
  EXPECT_EQ(car.TrackPosition, 1);  // the track-position order was rebuilt
}

TEST_F(LinePositions, PredictionTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* rule;
    std::function<void(LinePositions&)> setup;
    int32_t predicted;
    int32_t deltaToBest;
  };
  // The car's best lap: 100 s, at T2 after 29 s (so 1 s down at this line).
  auto bestLap = [](LinePositions& t) {
    SetLap(t.Car().BestLap, 100000, 200000, 29000);
    t.Car().BestLap.Lap = 2;
  };
  const Case cases[] = {
      {"driver's best lap",
       [&](LinePositions& t) {
         bestLap(t);
         t.Car().Drivers.SetLength(2);
         t.Car().Drivers[0].FullName = QStringLiteral("A");
         t.Car().Drivers[0].BestLap = 2;
         t.Car().LapTimes[2].LapTime = 98000;  // no crossings: the car's best lap is the reference
       },
       99000, 1000},
      {"fastest lap",
       [&](LinePositions& t) {
         bestLap(t);
         t.Car().FastLap = 1;
         t.Car().LapTimes[1].LapTime = 97000;
       },
       98000, 1000},
      {"best lap", bestLap, 101000, 1000},
      {"best lap of an hour is none", [](LinePositions& t) { t.Car().BestLap.LapTime = 3600000; }, -1, 0},
      {"session reference",
       [](LinePositions& t) {
         const int32_t leader = t.AddRanked("1", 1, 96000);
         SetLap(t.field_[leader].BestLap, 100000, 200000, 28000);
       },
       98000, 0},
      {"rolling lap",
       [](LinePositions& t) {
         t.Car().LapTimes[3].Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
         t.Car().LapTimes[3].Crossings[LineIndex("T2")].ElapsedTime = 225000;
       },
       105000, 0},
      {"default lap",
       [](LinePositions&) {
         CurrentSession().DefaultLap.LapTime = 100000;
         CurrentSession().DefaultLap.Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
         CurrentSession().DefaultLap.Crossings[LineIndex("T2")].ElapsedTime = 31000;
       },
       99000, 0},
      {"nothing", [](LinePositions&) {}, -1, 0},
  };
  for (const Case& c : cases) {
    testsupport::FieldBuilder fresh(QStringLiteral("P"));  // every global afresh for the case
    Prepare();
    c.setup(*this);
    Car().FastTime = 100500;
    UpdatePositionAtLine(CurrentSession(), Car());
    EXPECT_EQ(Car().TimeToLine, 30000) << c.rule;
    EXPECT_EQ(Car().PredictedLapTime, c.predicted) << c.rule;
    EXPECT_EQ(Car().DeltaToBest, c.deltaToBest) << c.rule;
    const int32_t provisional = c.predicted > 0 ? std::min(c.predicted, 100500) : 100500;
    EXPECT_EQ(Car().ProvisionalBestTime, provisional) << c.rule;
  }
}

// In its first lap a car's time into the lap runs from the session's start (the grid, the pace
// laps): the leader's best, a rolling lap or the default lap would make a lap of four minutes of it.
TEST_F(LinePositions, NoProjectionBeforeTheFirstCompletedLap) {
  const struct {
    const char* reference;
    std::function<void(LinePositions&)> setup;
  } cases[] = {
      {"session reference",
       [](LinePositions& t) {
         const int32_t leader = t.AddRanked("1", 1, 96000);
         SetLap(t.field_[leader].BestLap, 100000, 200000, 28000);
       }},
      {"default lap",
       [](LinePositions&) {
         CurrentSession().DefaultLap.LapTime = 100000;
         CurrentSession().DefaultLap.Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
         CurrentSession().DefaultLap.Crossings[LineIndex("T2")].ElapsedTime = 31000;
       }},
      {"alone on track", [](LinePositions& t) { t.Car().PriorCar = QStringLiteral("7"), t.Car().GapOnTrack = 101000; }},
  };
  for (const auto& c : cases) {
    testsupport::FieldBuilder fresh(QStringLiteral("P"));
    Prepare();
    c.setup(*this);
    Car().Laps = 0;
    Car().ElapsedTime = 0;
    Car().CurrentLap = 1;
    Car().LapStartTime = 0;
    UpdatePositionAtLine(CurrentSession(), Car());
    EXPECT_EQ(Car().PredictedLapTime, -1) << c.reference;
    EXPECT_EQ(Car().ProvisionalBestTime, Car().FastTime) << c.reference;
  }
}

TEST_F(LinePositions, OwnReferenceWithoutTheLineGivesNoDelta) {
  // The best lap has no crossing of T2: no own reference at this line.
  SetLap(Car().BestLap, 100000, 200000, 29000);
  Car().BestLap.Crossings[LineIndex("T2")].ElapsedTime = 0;
  UpdatePositionAtLine(CurrentSession(), Car());
  EXPECT_EQ(Car().DeltaToBest, 0);
  EXPECT_EQ(Car().PredictedLapTime, 100000);
}

TEST_F(LinePositions, RollingLapAtTheLineAndTheLoneCar) {
  TCompetitorInfo& car = Car();
  // Alone on track and no earlier crossing of the line known: the gap is the lap.
  car.PriorCar = QStringLiteral("7");
  car.GapOnTrack = 101000;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 101000);
  EXPECT_EQ(car.PredictedLapTime, 101000);

  // With another car ahead and the line crossed in the last lap: the time since then.
  car.PriorCar = QStringLiteral("5");
  car.LapTimes[3].Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
  car.LapTimes[3].Crossings[LineIndex("T2")].ElapsedTime = 228000;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 102000);

  // At the lap start line the time since its crossing in the lap in progress.
  car.Telemetry.LineIndex = LineIndex("T1");
  car.LapTimes[3].Crossings[LineIndex("T1")].ElapsedTime = 200000;
  car.LapTimes[4].Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
  car.LapTimes[4].Crossings[LineIndex("T1")].ElapsedTime = 230000;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 100000);
  // A feed that sends the passing before the lap record has put this very crossing in the lap in
  // progress already: the line was last crossed in the lap before (a track timed at the lap line
  // alone has no other line to measure at).
  car.LapTimes[3].Crossings[LineIndex("T1")].ElapsedTime = 228500;
  car.LapTimes[4].Crossings[LineIndex("T1")].ElapsedTime = 330000;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 101500);

  // No session time yet: 0, or the gap of a lone car.
  car.Telemetry.ElapsedTime = 0;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 0);
}

TEST_F(LinePositions, BestRollingLapFromTheThirdLapOn) {
  TCompetitorInfo& car = Car();
  const int32_t t1 = LineIndex("T1");
  const int32_t t2 = LineIndex("T2");
  const int32_t t3 = LineIndex("T3");
  for (int32_t k : {3, 4}) {
    car.LapTimes[k].Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
    car.LapTimes[k].SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  }
  car.LapTimes[3].Crossings[t1].ElapsedTime = 200000;
  car.LapTimes[3].Crossings[t2].ElapsedTime = 228000;
  car.LapTimes[3].Crossings[t3].ElapsedTime = 268000;
  car.LapTimes[4].Crossings[t1].ElapsedTime = 300000;
  car.LapTimes[4].Crossings[t2].ElapsedTime = 330000;
  car.LapTimes[3].SectionTimes[SectionIndex("S3")].SectionTime = 32000;
  car.LapTimes[4].SectionTimes[SectionIndex("S1")].SectionTime = 30000;

  car.Laps = 1;  // too early
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 0);  // lap 1 has no crossings
  car.Laps = 3;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 102000);
  EXPECT_EQ(car.BestLineLap.LapTime, 102000);
  EXPECT_EQ(car.BestLineLap.Lap, 4);
  EXPECT_EQ(car.BestLineLap.ElapsedTime, 330000);
  EXPECT_EQ(car.BestLineLap.LapStatus, "Active");
  EXPECT_EQ(car.BestLineLap.SectionTimes[SectionIndex("S1")].SectionTime, 30000);
  EXPECT_EQ(car.BestLineLap.SectionTimes[SectionIndex("S3")].SectionTime, 32000);
  // Lines up to T2 from this lap, lines still ahead from the lap before.
  EXPECT_EQ(car.BestLineLap.Crossings[t1].ElapsedTime, 300000);
  EXPECT_EQ(car.BestLineLap.Crossings[t2].ElapsedTime, 330000);
  EXPECT_EQ(car.BestLineLap.Crossings[t3].ElapsedTime, 268000);

  // Only a better rolling lap replaces it.
  car.LapTimes[3].Crossings[t2].ElapsedTime = 226000;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.BestLineLap.LapTime, 102000);
}

TEST_F(LinePositions, LivePositionOutsideRacesIsThePlaceOfThePredictedLap) {
  AddRanked("1", 1, 95000);
  AddRanked("2", 2, 99000);
  AddRanked("3", 3, 101000);
  CurrentSession().RankOrder.SetLength(5);
  CurrentSession().RankOrder[4].CompetitorIndex = car_;
  struct Case {
    int64_t bestLap;  // the car's best lap, its prediction here (no delta at T2)
    int64_t fastTime;
    int32_t livePosition;
  };
  const Case cases[] = {{100000, 102000, 3}, {94000, 102000, 1}, {100000, 0, 3}, {105000, 102000, 4}, {0, 102000, -1}};
  for (const Case& c : cases) {
    Car().BestLap.LapTime = c.bestLap;
    Car().FastTime = c.fastTime;
    UpdatePositionAtLine(CurrentSession(), Car());
    EXPECT_EQ(Car().LivePosition, c.livePosition) << c.bestLap << " " << c.fastTime;
  }
  // In races the track-position order places the car instead.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  Car().LivePosition = 99;
  Car().BestLap.LapTime = 100000;
  UpdatePositionAtLine(CurrentSession(), Car());
  EXPECT_EQ(Car().LivePosition, Car().TrackPosition);
}

TEST_F(LinePositions, SectionModeSumsTheSectorsOfTheLapInProgress) {
  CurrentSettings().UseSectionTime = true;
  const int32_t leader = AddRanked("1", 1, 96000);
  field_[leader].BestLap.SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  field_[leader].BestLap.SectionTimes[SectionIndex("S1")].SectionTime = 29000;
  field_[leader].BestLap.SectionTimes[SectionIndex("S2")].SectionTime = 39000;
  TCompetitorInfo& car = Car();  // after the table has grown
  car.LapTimes[4].SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  car.LapTimes[4].SectionTimes[SectionIndex("S1")].SectionTime = 31000;
  car.LapTimes[4].SectionTimes[SectionIndex("S2")].SectionTime = 41000;
  car.LapTimes[4].SectionTimes[SectionIndex("PIT")].SectionTime = 50000;  // not a sector
  car.BestLap.Lap = 2;
  car.BestLap.LapTime = 100000;
  car.BestLap.SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  car.BestLap.SectionTimes[SectionIndex("S1")].SectionTime = 30000;
  car.BestLap.SectionTimes[SectionIndex("S2")].SectionTime = 40000;

  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.TimeToLine, 72000);
  EXPECT_EQ(car.SectionDeltaToBest, 2000);
  EXPECT_EQ(car.DeltaToBest, 2000);
  EXPECT_EQ(car.DeltaToSessionBest, 4000);
  EXPECT_EQ(car.PredictedLapTime, 102000);
}

TEST_F(LinePositions, CurrentDriverOnlyForTeamsOfTwoOrMore) {
  TCompetitorInfo& car = Car();
  car.Drivers.SetLength(1);
  car.Drivers[0].FullName = QStringLiteral("A");
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.CurrentDriverIndex, -1);
  car.Drivers.SetLength(2);
  car.Drivers[1].FullName = QStringLiteral("B");
  car.Driver = QStringLiteral("B");
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.CurrentDriverIndex, 1);
}

TEST_F(LinePositions, OvalQualifyingProjectsTheRunAndFindsThePlaceAtTheLine) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  CurrentSession().TrackData.IsOval = true;
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  CurrentSession().LiveSessionInfo.RunLaps = 2;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Green");
  // Two complete runs: 98 s (ahead of the projected 99 s) and 99.5 s.
  auto addRun = [&](const char* number, int32_t slot, int32_t runTime) {
    const int32_t index = field_.Add(QString::fromLatin1(number), 2, 300000);
    field_[index].QLaps = 2;
    field_[index].BestRunTime = runTime;
    if (CurrentSession().BestRunOrder.Length() < slot + 1) CurrentSession().BestRunOrder.SetLength(slot + 1);
    CurrentSession().BestRunOrder[slot].CompetitorIndex = index;
  };
  addRun("1", 1, 98000);
  addRun("2", 2, 99500);
  addRun("3", 3, 101000);
  TCompetitorInfo& car = Car();  // after the table has grown
  car.QLaps = 1;
  car.BestRunTime = 50000;
  car.LapTimes[3].Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
  car.LapTimes[3].Crossings[LineIndex("T2")].ElapsedTime = 281000;  // rolling lap 49 s

  // The crossings of T2 in lap 4 under green, and others that do not count.
  struct Row {
    const char* number;
    const char* line;
    int32_t lap;
    const char* flag;
    int32_t timeToLine;
  };
  const Row rows[] = {{"5", "T2", 4, "G", 29000}, {"7", "T2", 4, "G", 30000}, {"9", "T2", 4, "G", 28000},
                      {"8", "T2", 3, "G", 1000},  {"6", "T3", 4, "G", 1000},  {"4", "T2", 4, "Y", 1000}};
  for (const Row& r : rows)
    SessionDb().LineCrossingLogTable->Insert({{"Number", r.number},
                                              {"TimeLine", r.line},
                                              {"Lap", r.lap},
                                              {"TrackStatus", r.flag},
                                              {"TimeToLine", r.timeToLine}});

  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.PredictedLapTime, 49000);
  EXPECT_EQ(car.PredictedRunTime, 99000);
  EXPECT_EQ(car.LivePosition, 2);
  EXPECT_EQ(car.LinePosition, 3);

  // The car's own earlier run at slot 1 is passed and counted out.
  CurrentSession().BestRunOrder.Insert(1, TScoreboard{car_, 0});
  car.QualifyingPosition = 1;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LivePosition, 2);

  // A rolling lap of ten minutes or more projects no run.
  car.QualifyingPosition = 0;
  car.LapTimes[3].Crossings[LineIndex("T2")].ElapsedTime = 1;
  car.Telemetry.ElapsedTime = 650001;
  UpdatePositionAtLine(CurrentSession(), car);
  EXPECT_EQ(car.LineLapTime, 650000);
  EXPECT_EQ(car.PredictedLapTime, 650000);
  EXPECT_EQ(car.PredictedRunTime, 0);
  EXPECT_EQ(car.LivePosition, -1);

  // A line-crossing log that cannot answer gives no place, not an error.
  SessionDb().TnSDatabase->Exec(QStringLiteral("DROP TABLE LineCrossingLog"));
  EXPECT_NO_THROW(UpdatePositionAtLine(CurrentSession(), car));
  EXPECT_EQ(car.LinePosition, -1);
}

TEST(LineCrossingPositionQuery, NoDatabaseNoPlace) {
  ASSERT_EQ(SessionDb().LineCrossingLogTable, nullptr);
  EXPECT_EQ(LineCrossingPosition(QStringLiteral("T2"), 4, QStringLiteral("G"), QStringLiteral("7")), -1);
}
