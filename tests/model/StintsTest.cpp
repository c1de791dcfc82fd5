#include "model/Stints.h"

#include <gtest/gtest.h>

#include "model/CrossingScript.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/SqliteWriter.h"

using testsupport::TempSessionDatabase;

namespace {

constexpr double kStartDateTime = 45458.5;  // 2024-06-15 12:00

class Stints : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.StartDateTime = kStartDateTime;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    car_ = field_.Add(QStringLiteral("7"), 5, 500000);
    Car().Driver = QStringLiteral("A");
    Car().Rank = 4;
    Car().ClassName = QStringLiteral("GT");
    Car().TransponderID = 777;
    Car().Telemetry.ElapsedTime = 500000;
    Car().StintStartTime = -1;
  }

  TCompetitorInfo& Car() { return field_[car_]; }
  // Murry, running, starts a stint at 6.894 s in a session of no planned length.
  void MurryStartsAStint() {
    CurrentSession().LiveSessionInfo.SessionDuration = 0;
    Car().Status = QStringLiteral("Active");
    Car().Driver = QStringLiteral("Murry");
    StartNewStint(CurrentSession(), Car(), 6894, 0, -1.0, -1);
  }
  // Laps 1..n with the given times (ms), track statuses and lap statuses; lap 0 is "U".
  void SetLaps(std::initializer_list<int64_t> times, std::initializer_list<const char*> flags,
               std::initializer_list<const char*> statuses = {}) {
    Car().LapTimes.SetLength(int32_t(times.size()) + 1);
    Car().LapTimes[0].TrackStatus = QStringLiteral("U");
    int32_t k = 1;
    for (int64_t t : times) Car().LapTimes[k++].LapTime = t;
    k = 1;
    for (const char* f : flags) Car().LapTimes[k++].TrackStatus = QString::fromLatin1(f);
    k = 1;
    for (const char* s : statuses) Car().LapTimes[k++].LapStatus = QString::fromLatin1(s);
    Car().Laps = int32_t(times.size());
  }
  static QStringList StintRows() {
    return TempSessionDatabase::Rows(SessionDb().StintsTable,
                                     {"Number", "TransponderID", "DriverName", "Class", "StartLap", "EndLap",
                                      "StartTime", "EndTime", "StartRank", "EndRank", "Status"},
                                     QStringLiteral("IDX"));
  }

  testsupport::FieldBuilder field_{QStringLiteral("R")};
  int32_t car_ = -1;
};

}  // namespace

TEST_F(Stints, StartNewStintOpensWithDefaultsAndClosesTheRunningOne) {
  // Lap 0 on a car without stints: stint 0 from the session's start.
  EXPECT_EQ(StartNewStint(CurrentSession(), Car(), 0, 0, -1.0, -1), 0);
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_DOUBLE_EQ(Car().Stints[0].StartTOD, kStartDateTime);
  EXPECT_EQ(Car().Stints[0].StartRank, 4);
  EXPECT_EQ(Car().Stints[0].DriverName, "A");
  EXPECT_EQ(Car().StintStartTime, 0);

  // Lap 0 again: nothing.
  EXPECT_EQ(StartNewStint(CurrentSession(), Car(), 1000, 0, -1.0, -1), 0);
  EXPECT_EQ(Car().Stints.Length(), 1);

  // The running stint is closed at the new one's time, lap and rank; defaults fill the new one.
  Car().Driver = QStringLiteral("B");
  Car().TireType = QStringLiteral("Soft");
  EXPECT_EQ(StartNewStint(CurrentSession(), Car(), 360000, 4, -1.0, 2), 1);
  ASSERT_EQ(Car().Stints.Length(), 2);
  EXPECT_EQ(Car().Stints[0].EndTime, 360000);
  EXPECT_EQ(Car().Stints[0].EndLap, 4);
  EXPECT_EQ(Car().Stints[0].EndRank, 2);
  EXPECT_DOUBLE_EQ(Car().Stints[0].EndTOD, kStartDateTime + 360.0 / 86400.0);
  const TStint& next = Car().Stints[1];
  EXPECT_EQ(next.DriverName, "B");
  EXPECT_EQ(next.StartTime, 360000);
  EXPECT_EQ(next.StartLap, 4);
  EXPECT_EQ(next.StartRank, 2);
  EXPECT_EQ(next.TireType, "Soft");
  EXPECT_DOUBLE_EQ(next.StartTOD, kStartDateTime + 360.0 / 86400.0);

  // Every default: the latest crossing's time, the current lap, the car's rank.
  Car().Stints.Last().EndTime = 400000;
  EXPECT_EQ(StartNewStint(CurrentSession(), Car(), -1, -1, -1.0, -1), 2);
  EXPECT_EQ(Car().Stints[2].StartTime, 500000);
  EXPECT_EQ(Car().Stints[2].StartLap, 6);
  EXPECT_EQ(Car().Stints[2].StartRank, 4);

  // Without a session date the time of day is a bare time of day from the session's start time.
  CurrentSession().LiveSessionInfo.StartDateTime = 0;
  CurrentSession().LiveSessionInfo.StartTime = 43200000;
  Car().Stints.Last().EndTime = 500000;
  StartNewStint(CurrentSession(), Car(), 600000, 7, -1.0, -1);
  EXPECT_DOUBLE_EQ(Car().Stints.Last().StartTOD, (43200000.0 + 600000.0) / 86400000.0);
}

TEST_F(Stints, UpdateStintExtendsCapsAndIgnoresEarlierTimes) {
  // A car without stints gets one from lap 0 and time 0.
  UpdateStint(CurrentSession(), Car(), 100000, 2, -1.0, -1, -1);
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_EQ(Car().Stints[0].StartLap, 0);
  EXPECT_EQ(Car().Stints[0].StartTime, 0);
  EXPECT_EQ(Car().Stints[0].EndLap, 2);
  EXPECT_EQ(Car().Stints[0].EndTime, 100000);
  EXPECT_EQ(Car().Stints[0].EndRank, 4);

  // A time before the stint's start only lowers the start lap.
  TStint& stint = Car().Stints[0];
  stint.StartTime = 50000;
  stint.StartLap = 3;
  UpdateStint(CurrentSession(), Car(), 40000, 1, -1.0, 9, 0);
  EXPECT_EQ(stint.StartLap, 1);
  EXPECT_EQ(stint.EndTime, 100000);
  EXPECT_EQ(stint.EndLap, 2);
  EXPECT_EQ(stint.EndRank, 4);

  // Past the planned length: the planned end, whatever time of day was given.
  CurrentSession().LiveSessionInfo.SessionDuration = 3600;
  UpdateStint(CurrentSession(), Car(), 3700000, 40, 45459.0, -1, -1);
  EXPECT_EQ(stint.EndTime, 3600000);
  EXPECT_DOUBLE_EQ(stint.EndTOD, kStartDateTime + 3600.0 / 86400.0);
  EXPECT_EQ(stint.EndLap, 40);
}

// An earlier lap lowers the running stint's start down to the lap after the stint before; the lap
// that stint ended in (its pit entry sent again) stays the stint before's.
TEST_F(Stints, AnEarlierLapLowersTheStartOnlyPastTheStintBefore) {
  struct Case {
    int32_t lap;
    int32_t wantStart;
  };
  const Case cases[] = {{10, 12}, {9, 12}, {11, 11}};
  for (const Case& c : cases) {
    Car().Stints.SetLength(2);
    Car().Stints[0].StartLap = 1;
    Car().Stints[0].EndLap = 10;
    Car().Stints[0].EndTime = 400000;
    Car().Stints[1].StartLap = 12;
    Car().Stints[1].StartTime = 450000;
    UpdateStint(CurrentSession(), Car(), 390000, c.lap, -1.0, -1, -1);
    EXPECT_EQ(Car().Stints[1].StartLap, c.wantStart) << c.lap;
    EXPECT_EQ(Car().Stints[1].EndLap, 0) << "a time before the start ends nothing: " << c.lap;
    EXPECT_EQ(Car().Stints[0].EndLap, 10) << c.lap;
  }
}

TEST_F(Stints, UpdateStintTyreComesFromTheCarOrFromTheLapAhead) {
  SetLaps({100000, 100000, 100000, 100000, 100000, 100000, 100000}, {"G", "G", "G", "G", "G", "G", "G"});
  Car().CurrentLap = 5;
  Car().TireType = QStringLiteral("Hard");
  Car().LapTimes[6].TireType = QStringLiteral("Wet");
  Car().LapTimes[7].TireType = QString();
  Car().Stints.SetLength(1);
  UpdateStint(CurrentSession(), Car(), 600000, 7, -1.0, -1, -1);  // lap 7 has none: lap 6's
  EXPECT_EQ(Car().Stints[0].TireType, "Wet");
  UpdateStint(CurrentSession(), Car(), 610000, 6, -1.0, -1, -1);  // still ahead of CurrentLap: the stint keeps its tyre
  EXPECT_EQ(Car().Stints[0].TireType, "Wet");
  UpdateStint(CurrentSession(), Car(), 620000, 5, -1.0, -1, -1);
  EXPECT_EQ(Car().Stints[0].TireType, "Hard");
}

TEST_F(Stints, SetStintDriverKeepsANamedDriverAgainstAPairOfNames) {
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);  // creates the first stint
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_EQ(Car().Stints[0].DriverName, "A");
  EXPECT_EQ(Car().Stints[0].StartLap, 1);
  EXPECT_EQ(Car().Stints[0].StartTime, 0);
  EXPECT_DOUBLE_EQ(Car().Stints[0].StartTOD, kStartDateTime);

  struct Case {
    const char* before;
    const char* driver;
    const char* after;
  };
  const Case cases[] = {{"A", "A/B", "A"}, {"", "A/B", "A/B"}, {"A", "B", "B"}, {"A/B", "C", "C"}};
  for (const Case& c : cases) {
    Car().Stints[0].DriverName = QString::fromLatin1(c.before);
    SetStintDriver(CurrentSession(), Car(), QString::fromLatin1(c.driver), -1, -1, -1, -1, -1.0);
    EXPECT_EQ(Car().Stints[0].DriverName, QString::fromLatin1(c.after)) << c.before << " + " << c.driver;
  }

  SetStintDriver(CurrentSession(), Car(), QString(), 0, 5000, 3, 2, 45458.75);
  EXPECT_EQ(Car().Stints[0].DriverName, "A");
  EXPECT_EQ(Car().Stints[0].StartLap, 3);
  EXPECT_EQ(Car().Stints[0].StartRank, 2);
  EXPECT_DOUBLE_EQ(Car().Stints[0].StartTOD, 45458.75);
  EXPECT_EQ(Car().Stints[0].StartTime, 0);  // only a negative start time is replaced
}

TEST_F(Stints, AveragesCountGreenCleanYellowAndFastestLaps) {
  // Laps:        1 G     2 G(pit) 3 G     4 Y     5 ""    6 G     7 G
  SetLaps({100000, 130000, 101000, 140000, 150000, 99000, 99000}, {"G", "G", "G", "Y", "", "G", "G"},
          {"T", "P", "T", "T", "T", "T", "T"});
  Car().Stints.SetLength(2);
  Car().Stints[0].StartLap = 1;
  Car().Stints[0].EndLap = 7;
  Car().Stints[0].EndTime = 700000;
  Car().Stints[1].StartLap = 6;  // running: laps 6 .. Laps
  UpdateStintAverages(CurrentSession(), Car());

  const TStint& s = Car().Stints[0];
  // Green: 1 (after "U"), 2, 3, 7 (6 follows an empty status: yellow). Clean: 1 and 7 (2 is a pit lap,
  // 3 follows it).
  EXPECT_EQ(s.GreenLaps, 4);
  EXPECT_EQ(s.YellowLaps, 3);
  EXPECT_DOUBLE_EQ(s.GreenLapTime, (100000 + 99000) / 2 / 1000.0);
  EXPECT_DOUBLE_EQ(s.YellowLapTime, (140000 + 150000 + 99000) / 3.0 / 1000.0);
  EXPECT_DOUBLE_EQ(s.AverageLapTime, 819000 / 7.0 / 1000.0);
  EXPECT_EQ(s.FastLap, 6);  // the first of two equal fastest laps
  EXPECT_DOUBLE_EQ(s.FastLapTime, 99.0);

  const TStint& running = Car().Stints[1];
  EXPECT_EQ(running.GreenLaps, 1);
  EXPECT_EQ(running.YellowLaps, 1);
  EXPECT_EQ(running.FastLap, 6);

  // A stint that ends on the lap it starts (a drive-through, stops on two laps in a row) counts that
  // lap: lap 1, green after "U" and clean.
  Car().Stints[0].EndLap = 1;
  Car().Stints[0].AverageLapTime = 77.0;
  UpdateStintAverages(CurrentSession(), Car());
  EXPECT_EQ(s.GreenLaps, 1);
  EXPECT_EQ(s.YellowLaps, 0);
  EXPECT_EQ(s.FastLap, 1);
  EXPECT_DOUBLE_EQ(s.GreenLapTime, 100.0);
  EXPECT_DOUBLE_EQ(s.YellowLapTime, 0.0);
  EXPECT_DOUBLE_EQ(s.AverageLapTime, 100.0);
  EXPECT_DOUBLE_EQ(s.FastLapTime, 100.0);

  // One that ends before it starts covers no lap and keeps its average.
  Car().Stints[0].StartLap = 3;
  Car().Stints[0].EndLap = 2;
  Car().Stints[0].AverageLapTime = 77.0;
  UpdateStintAverages(CurrentSession(), Car());
  EXPECT_EQ(s.GreenLaps, 0);
  EXPECT_EQ(s.YellowLaps, 0);
  EXPECT_EQ(s.FastLap, 0);
  EXPECT_DOUBLE_EQ(s.GreenLapTime, 0.0);
  EXPECT_DOUBLE_EQ(s.YellowLapTime, 0.0);
  EXPECT_DOUBLE_EQ(s.AverageLapTime, 77.0);
  EXPECT_DOUBLE_EQ(s.FastLapTime, 2147483.647);
}

// One feed marks a stop's in-lap "P", another its out-lap too: the clean green laps are the same,
// the laps of a stop and the lap after it left out. A lap marked "P" without a stop (a pass through
// the lane) and the lap after it are left out too.
TEST_F(Stints, TheCleanLapsAroundAStopAreTheSameWhicheverLapsTheFeedMarked) {
  //                     1       2       3 in    4 out   5       6       7 lane  8       9
  const std::initializer_list<int64_t> laps = {100000, 101000, 130000, 160000, 103000, 104000, 140000, 150000, 99000};
  const auto green = {"G", "G", "G", "G", "G", "G", "G", "G", "G"};
  const struct {
    const char* feed;
    std::initializer_list<const char*> statuses;
  } cases[] = {
      {"in-lap marked", {"T", "T", "P", "T", "T", "T", "P", "T", "T"}},
      {"in-lap and out-lap marked", {"T", "T", "P", "P", "T", "T", "P", "T", "T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    SetLaps(laps, green, c.statuses);
    Car().PitStopTimes.Clear();
    TSectionTimes stop;
    stop.Lap = 3;
    Car().PitStopTimes.Append(stop);
    Car().Stints.SetLength(1);
    Car().Stints[0] = TStint{};
    Car().Stints[0].StartLap = 1;
    Car().Stints[0].EndLap = 9;
    Car().Stints[0].EndTime = 900000;
    LapRecordsEdited();
    UpdateStintAverages(CurrentSession(), Car());
    EXPECT_EQ(Car().Stints[0].GreenLaps, 9);
    EXPECT_DOUBLE_EQ(Car().Stints[0].GreenLapTime, (100000 + 101000 + 103000 + 104000 + 99000) / 5 / 1000.0);
  }
}

TEST_F(Stints, DriverChangeAfterTheLastPitClosesAndOpensAtTheLatestCrossing) {
  StartNewStint(CurrentSession(), Car(), 100000, 2, -1.0, -1);
  Car().Driver = QStringLiteral("B");
  SetDriverAfterLastPit(CurrentSession(), Car());
  ASSERT_EQ(Car().Stints.Length(), 2);
  EXPECT_EQ(Car().Stints[0].DriverName, "A");
  EXPECT_EQ(Car().Stints[0].EndTime, 500000);
  EXPECT_EQ(Car().Stints[0].EndLap, 6);
  EXPECT_EQ(Car().Stints[1].DriverName, "B");
  EXPECT_EQ(Car().Stints[1].StartTime, 500000);
  EXPECT_EQ(Car().Stints[1].StartLap, 6);
  EXPECT_EQ(Car().Stints[1].EndTime, 0);
}

TEST_F(Stints, ADriverChangeInThePitLaneKeepsTheEndThePitEntryGave) {
  StartNewStint(CurrentSession(), Car(), 100000, 2, -1.0, -1);
  UpdateStint(CurrentSession(), Car(), 431000, 5, -1.0, -1, -1);
  Car().Driver = QStringLiteral("B");
  SetDriverAfterLastPit(CurrentSession(), Car());
  ASSERT_EQ(Car().Stints.Length(), 2);
  EXPECT_EQ(Car().Stints[0].EndTime, 431000);
  EXPECT_EQ(Car().Stints[0].EndLap, 5);
  EXPECT_EQ(Car().Stints[1].DriverName, "B");
  EXPECT_EQ(Car().Stints[1].StartTime, 500000);
}

TEST_F(Stints, LapTimeSumsBeyond32BitsAreARangeError) {
  SetLaps({2000000000, 2000000000}, {"G", "G"});
  Car().Stints.SetLength(1);
  Car().Stints[0].StartLap = 1;
  EXPECT_THROW(UpdateStintAverages(CurrentSession(), Car()), ERangeError);
}

TEST_F(Stints, AHugeLapNumberCostsNoLongWalk) {
  SetLaps({100000}, {"G"});
  Car().Stints.SetLength(1);
  Car().Stints[0].StartLap = 1;
  Car().Stints[0].EndLap = 2000000000;
  UpdateStintAverages(CurrentSession(), Car());
  EXPECT_EQ(Car().Stints[0].GreenLaps, 1);
}

TEST_F(Stints, RowsFollowTheStintsInTheTable) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());

  StartNewStint(CurrentSession(), Car(), 0, 1, -1.0, -1);
  EXPECT_EQ(StintRows(), QStringList{"7|777|A|GT|1|-|0|-|4|-|RUNNING"});

  // The pit-in closes the row; a second update of a closed row only moves it while the car runs.
  UpdateStint(CurrentSession(), Car(), 300000, 3, -1.0, -1, -1);
  EXPECT_EQ(StintRows(), QStringList{"7|777|A|GT|1|3|0|300000|4|4|COMPLETED"});
  Car().Status = QStringLiteral("In Pit");
  UpdateStint(CurrentSession(), Car(), 310000, 3, -1.0, 5, -1);
  EXPECT_EQ(StintRows(), QStringList{"7|777|A|GT|1|3|0|300000|4|4|COMPLETED"});
  UpdateStint(CurrentSession(), Car(), 320000, 4, -1.0, 5, -1);  // a later end lap
  EXPECT_EQ(StintRows(), QStringList{"7|777|A|GT|1|4|0|320000|4|5|COMPLETED"});

  // The next stint: a new running row.
  Car().Status = QStringLiteral("Active");
  Car().Driver = QStringLiteral("B");
  StartNewStint(CurrentSession(), Car(), 340000, 4, -1.0, -1);
  EXPECT_EQ(StintRows(), (QStringList{"7|777|A|GT|1|4|0|320000|4|5|COMPLETED", "7|777|B|GT|4|-|340000|-|4|-|RUNNING"}));

  // After the checkered flag the driver is still written into the open row, but no row is added.
  Car().TrackStatus = QStringLiteral("K");
  Car().Driver = QStringLiteral("C");
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);
  EXPECT_EQ(StintRows().size(), 2);
  EXPECT_EQ(StintRows()[1], "7|777|C|GT|4|-|340000|-|4|-|RUNNING");
  Car().Stints[1].StartLap = 9;  // a stint the table has no open row for
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);
  EXPECT_EQ(StintRows().size(), 2);

  // Setting the driver of a closed stint opens its row again.
  Car().TrackStatus = QStringLiteral("G");
  SetStintDriver(CurrentSession(), Car(), QStringLiteral("A"), 0, -1, -1, -1, -1.0);
  EXPECT_EQ(StintRows()[0], "7|777|A|GT|1|-|0|-|4|-|RUNNING");
}

// A stint's end is written later, on the session file's writer: the row holds the car and the
// stint as they were at the call, not as they are when the write runs.
TEST_F(Stints, AQueuedStintEndWritesTheValuesOfItsCall) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  StartNewStint(CurrentSession(), Car(), 0, 1, -1.0, -1);
  {
    SqliteWriteBatch batch(SessionDb().StintsTable->Database());
    UpdateStint(CurrentSession(), Car(), 300000, 3, -1.0, 6, -1);
    Car().ClassName = QStringLiteral("P2");
    Car().TransponderID = 888;
    Car().Stints[0].EndLap = 9;
    Car().Stints[0].EndTime = 1;
    Car().Stints[0].EndRank = 1;
    Car().Stints[0].DriverName = QStringLiteral("Z");
  }
  EXPECT_EQ(StintRows(), QStringList{"7|777|A|GT|1|3|0|300000|4|6|COMPLETED"});
}

// The timing system names the next driver while the car stands in the pit lane, after the pit entry
// closed the stint: the closed stint keeps its driver and its end, and the next one, opened at the pit
// exit, is the new driver's. The same driver named again keeps the old behaviour.
TEST_F(Stints, ANewDriverNamedInThePitLaneTakesTheNextStint) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  MurryStartsAStint();
  UpdateStint(CurrentSession(), Car(), 649226, 4, -1.0, -1, -1);  // pit entry
  Car().Driver = QStringLiteral("Andrea Robertson");
  Car().Telemetry.ElapsedTime = 870000;
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);  // the name record
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);  // the passing in the pit lane
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_EQ(Car().Stints[0].DriverName, "Murry");
  EXPECT_EQ(StintRows(), QStringList{"7|777|Murry|GT|0|4|6894|649226|4|4|COMPLETED"});
  StartNewStint(CurrentSession(), Car(), 889641, 5, -1.0, -1);  // pit exit
  ASSERT_EQ(Car().Stints.Length(), 2);
  EXPECT_EQ(Car().Stints[1].DriverName, "Andrea Robertson");
  EXPECT_EQ(StintRows(), (QStringList{"7|777|Murry|GT|0|4|6894|649226|4|4|COMPLETED",
                                      "7|777|Andrea Robertson|GT|5|-|889641|-|4|-|RUNNING"}));
}

// The same driver passing the pit lane's finish line between the pit entry and the exit: the row
// keeps the entry's end, as the stint does, so the drive time counts no pit-lane time.
TEST_F(Stints, APassingInThePitLaneLeavesTheStintEndedAtTheEntry) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  MurryStartsAStint();
  TSectionTimes stop;
  stop.Lap = 4;
  stop.StartTOD = 649226;
  Car().PitStopTimes.Append(stop);
  UpdateStint(CurrentSession(), Car(), 649226, 4, -1.0, -1, -1);  // pit entry
  Car().Telemetry.ElapsedTime = 660000;
  SetStintDriver(CurrentSession(), Car(), QString(), -1, -1, -1, -1, -1.0);  // the pit lane's finish line
  EXPECT_EQ(StintRows(), QStringList{"7|777|Murry|GT|0|4|6894|649226|4|4|COMPLETED"});
  Car().PitStopTimes[0].ElapsedTime = 700000;  // the exit
  Car().PitStopTimes[0].SectionTime = 700000 - 649226;
  StartNewStint(CurrentSession(), Car(), 700000, 5, -1.0, -1);
  EXPECT_EQ(StintRows(),
            (QStringList{"7|777|Murry|GT|0|4|6894|649226|4|4|COMPLETED", "7|777|Murry|GT|5|-|700000|-|4|-|RUNNING"}));
}

// A row the table still holds open (written before the program started again, say) while the car
// has no stint in memory: the new stint's start closes it.
TEST_F(Stints, NewStintClosesARowLeftOpenInTheTable) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  SessionDb().StintsTable->Insert({{"SessionCode", "R1"},
                                   {"Number", "7"},
                                   {"TransponderID", 777},
                                   {"DriverName", "A"},
                                   {"Class", "GT"},
                                   {"StartLap", 1},
                                   {"StartTime", 0},
                                   {"StartRank", 3},
                                   {"Status", "RUNNING"}});
  ASSERT_TRUE(Car().Stints.IsEmpty());
  Car().Driver = QStringLiteral("B");
  StartNewStint(CurrentSession(), Car(), 340000, 4, -1.0, 2);
  EXPECT_EQ(StintRows(), (QStringList{"7|777|A|GT|1|4|0|340000|3|2|COMPLETE", "7|777|B|GT|4|-|340000|-|2|-|RUNNING"}));
}

TEST_F(Stints, SaveAllStintsRewritesTheTableFromMemory) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  SessionDb().StintsTable->Insert({{"SessionCode", CurrentSession().LiveSessionInfo.SessionCode},
                                   {"Number", "99"},
                                   {"StartLap", 1},
                                   {"Status", "RUNNING"}});
  // A stint of another session in the same file stays.
  SessionDb().StintsTable->Insert(
      {{"SessionCode", "Q9"}, {"Number", "7"}, {"DriverName", "Q"}, {"StartLap", 1}, {"Status", "COMPLETED"}});

  const int32_t other = field_.Add(QStringLiteral("8"), 2, 200000);
  field_[other].Driver = QStringLiteral("D");
  field_[other].TransponderID = 888;
  Car().Stints.SetLength(2);
  Car().Stints[0] = TStint{};
  Car().Stints[0].DriverName = QStringLiteral("A");
  Car().Stints[0].StartLap = 1;
  Car().Stints[0].EndLap = 3;
  Car().Stints[0].EndTime = 300000;
  Car().Stints[0].EndRank = 2;
  Car().Stints[1].DriverName = QStringLiteral("B");
  Car().Stints[1].StartLap = 4;
  Car().Stints[1].StartTime = 340000;
  field_[other].Stints.SetLength(1);
  field_[other].Stints[0].DriverName = QStringLiteral("D");
  field_[other].Stints[0].StartLap = 1;

  SaveAllStints(CurrentSession(), true);
  const QStringList want = {"7|777|A|GT|1|3|0|300000|0|2|COMPLETED", "7|777|B|GT|4|-|340000|-|0|-|RUNNING",
                            "8|888|D|-|1|-|0|-|0|-|RUNNING"};
  QStringList rows = StintRows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows.front().contains(QStringLiteral("|Q|"))) << rows.front().toStdString();
  rows.removeFirst();
  EXPECT_EQ(rows, want);
  SessionDb().StintsTable->Database().Exec(QStringLiteral("DELETE FROM Stints WHERE SessionCode = 'Q9'"));

  // Without emptying, rows are found by car and start lap and edited in place.
  Car().Stints[1].EndTime = 400000;
  Car().Stints[1].EndLap = 6;
  SaveAllStints(CurrentSession(), false);
  EXPECT_EQ(StintRows()[1], "7|777|B|GT|4|6|340000|400000|0|0|COMPLETED");
  EXPECT_EQ(StintRows().size(), 3);
}

// One file holds the stints of several sessions: the second session's stints of the same car and
// start lap get rows of their own and leave the first session's rows as they were.
TEST_F(Stints, AnotherSessionKeepsTheRowsOfTheFirst) {
  TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  auto sessionRows = [] {
    return TempSessionDatabase::Rows(
        SessionDb().StintsTable, {"SessionCode", "DriverName", "StartLap", "EndLap", "Status"}, QStringLiteral("IDX"));
  };
  StartNewStint(CurrentSession(), Car(), 0, 1, -1.0, -1);
  UpdateStint(CurrentSession(), Car(), 300000, 3, -1.0, -1, -1);
  const QStringList first = {"R1|A|1|3|COMPLETED"};
  ASSERT_EQ(sessionRows(), first);

  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R2");
  Car().Stints.Clear();
  Car().Driver = QStringLiteral("B");
  StartNewStint(CurrentSession(), Car(), 0, 1, -1.0, -1);
  EXPECT_EQ(sessionRows(), (QStringList{"R1|A|1|3|COMPLETED", "R2|B|1|-|RUNNING"}));
  UpdateStint(CurrentSession(), Car(), 200000, 2, -1.0, -1, -1);
  SetStintDriver(CurrentSession(), Car(), QStringLiteral("C"), 0, -1, -1, -1, -1.0);
  SaveAllStints(CurrentSession(), false);
  const QStringList rows = sessionRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0], first[0]);
  EXPECT_TRUE(rows[1].startsWith("R2|C|1|")) << rows[1].toStdString();
}

TEST_F(Stints, NoTableNoRowsButTheRecordsStillChange) {
  ASSERT_EQ(SessionDb().StintsTable, nullptr);
  StartNewStint(CurrentSession(), Car(), 0, 1, -1.0, -1);
  UpdateStint(CurrentSession(), Car(), 100000, 2, -1.0, -1, -1);
  SetStintDriver(CurrentSession(), Car(), QStringLiteral("B"), -1, -1, -1, -1, -1.0);
  SaveAllStints(CurrentSession(), true);
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_EQ(Car().Stints[0].EndTime, 100000);
  EXPECT_EQ(Car().Stints[0].DriverName, "B");
}

TEST_F(Stints, KeptSumsGiveWhatCountingAllLapsAgainGives) {
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  Car().Stints.SetLength(1);
  Car().Stints[0].StartLap = 1;
  Car().LapTimes.SetLength(1);
  Car().LapTimes[0].TrackStatus = QStringLiteral("U");
  auto expectFresh = [this](int lap) {
    TCompetitorInfo fresh = Car();
    fresh.Stints = Car().Stints.Copy();
    for (TStint& stint : fresh.Stints) stint.Tally = TStintTally{};
    UpdateStintAverages(CurrentSession(), fresh);
    for (int32_t k = 0; k < fresh.Stints.Length(); ++k) {
      const TStint& want = fresh.Stints[k];
      const TStint& got = Car().Stints[k];
      EXPECT_EQ(got.GreenLaps, want.GreenLaps) << lap << " " << k;
      EXPECT_EQ(got.YellowLaps, want.YellowLaps) << lap << " " << k;
      EXPECT_EQ(got.FastLap, want.FastLap) << lap << " " << k;
      EXPECT_DOUBLE_EQ(got.GreenLapTime, want.GreenLapTime) << lap << " " << k;
      EXPECT_DOUBLE_EQ(got.YellowLapTime, want.YellowLapTime) << lap << " " << k;
      EXPECT_DOUBLE_EQ(got.AverageLapTime, want.AverageLapTime) << lap << " " << k;
      EXPECT_DOUBLE_EQ(got.FastLapTime, want.FastLapTime) << lap << " " << k;
    }
  };
  for (int lap = 1; lap <= 40; ++lap) {
    Car().LapTimes.SetLength(lap + 1);
    TLapTimes& entry = Car().LapTimes[lap];
    entry.LapTime = 100000 + (lap * 7919) % 5000;
    entry.TrackStatus = lap % 11 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
    entry.LapStatus = QStringLiteral("T");
    Car().Laps = lap;
    UpdateStintAverages(CurrentSession(), Car());
    // The lap just counted turns out to be a pit lap; a stint closes there and the next one opens.
    if (lap % 9 == 0) {
      entry.LapStatus = QStringLiteral("P");
      Car().Stints.Last().EndLap = lap;
      Car().Stints.Append(TStint{}).StartLap = lap;
    }
    // Flag periods stamped afresh change an old lap.
    if (lap == 25) {
      Car().LapTimes[4].TrackStatus = QStringLiteral("Y");
      LapRecordsEdited();
    }
    // A time scale set afresh: the ended stints' figures, kept in seconds, are all stored again.
    if (lap == 31) CurrentSession().LiveSessionInfo.TimeScale = 1;
    UpdateStintAverages(CurrentSession(), Car());
    expectFresh(lap);
  }
}
