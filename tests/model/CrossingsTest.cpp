#include "model/Crossings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/ScopedDebugLog.h"
#include "model/CrossingScript.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "model/SessionChanges.h"

using testsupport::CrossingScript;
using testsupport::ScriptStep;
using testsupport::SectionIndex;

namespace {

// One car on the three-sector track: three green laps, a pit stop in lap 3 with a driver change
// (the pit lane crosses the start line as P1) and an out-lap.
const ScriptStep kRace[] = {
    {"7", "T1", 5000, 1, "G"},   {"7", "T2", 35000, 1, "G"},  {"7", "T3", 75000, 1, "G"},  {"7", "T1", 105000, 2, "G"},
    {"7", "T2", 134000, 2, "G"}, {"7", "T3", 175000, 2, "G"}, {"7", "T1", 205000, 3, "G"}, {"7", "T2", 236000, 3, "G"},
    {"7", "T3", 276000, 3, "G"}, {"7", "PI", 300000, 3, "G"}, {"7", "P1", 310000, 4, "G"}, {"7", "PO", 340000, 4, "G"},
    {"7", "T2", 372000, 4, "G"}, {"7", "T3", 412000, 4, "G"}, {"7", "T1", 442000, 5, "G"},
};

class Crossings : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::LoadTestTrack(QStringLiteral("ThreeSectors.ini"));
    CurrentSettings().MinimumPitStopTime = 20000;
    car_ = field_.Add(QStringLiteral("7"), 0, -1);
    Car().Driver = QStringLiteral("A");
    Car().Rank = 1;
  }

  TCompetitorInfo& Car() { return field_[car_]; }
  int32_t Time(int32_t lap, const char* section) {
    const TLapTimes& record = Car().LapTimes.at(lap);
    const int32_t i = SectionIndex(QString::fromLatin1(section));
    return record.SectionTimes.InRange(i) ? record.SectionTimes[i].SectionTime : -1;
  }
  TSectionTimes& Best(const char* section) {
    return Car().BestSections.SectionTimes.at(SectionIndex(QString::fromLatin1(section)));
  }
  // The race script, the driver changing to "B" in the pit lane.
  void PlayRace() {
    for (const ScriptStep& step : kRace) {
      if (QLatin1String(step.line) == QLatin1String("PO")) Car().Driver = QStringLiteral("B");
      script_.Play(step);
    }
  }
  // A crossing made by hand (times of day free of the script's session clock).
  void Cross(const char* line, int64_t tod, int64_t elapsed, int32_t lap, const char* flag, int32_t day = 0) {
    TCrossingInfo crossing = CrossingScript::Crossing({"7", line, elapsed, lap, flag});
    crossing.TOD = tod;
    crossing.DateTime = CrossingScript::kStartDate + day + double(tod) / 86400000.0;
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(flag);
    Car().TrackStatus = QString::fromLatin1(flag);
    Car().CurrentLap = lap;
    ProcessCrossing(CurrentSession(), Car(), crossing);
  }

  // Section S1 of lap 1 into an open session file that has lost its SectionLog table.
  void PlayWithoutSectionLog() {
    ASSERT_TRUE(SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen());
    SessionDb().TnSDatabase->Exec(QStringLiteral("DROP TABLE SectionLog"));
    CurrentSession().FeedErrorText.clear();
    script_.Play({"7", "T1", 5000, 1, "G"});
    script_.Play({"7", "T2", 35000, 1, "G"});
  }

  testsupport::FieldBuilder field_{QStringLiteral("R")};
  CrossingScript script_;
  int32_t car_ = -1;
};

}  // namespace

TEST(CrossingLines, PitLaneLinesStandForTrackLines) {
  struct Case {
    const char* crossing;
    const char* line;
    bool on;
  };
  const Case cases[] = {{"T1", "T1", true},   {"P1", "T1", true},    {"P1", "P1", true},  {"T1", "P1", false},
                        {"PP1", "TP1", true}, {"PP1", "TT1", false}, {"p1", "T1", false}, {"", "", false},
                        {"PI", "TI", true},   {"T2", "T1", false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsCrossingOnLine(QString::fromLatin1(c.crossing), QString::fromLatin1(c.line)), c.on)
        << c.crossing << " on " << c.line;
}

TEST_F(Crossings, RaceScriptGivesSectionsPitStopBestsAveragesAndStints) {
  PlayRace();
  TCompetitorInfo& car = Car();

  // Section times per lap record: S1, S2, S3 and the pit lane; the lap section is never timed.
  struct Lap {
    int32_t lap, s1, s2, s3, pit;
  };
  const Lap laps[] = {{1, 30000, 40000, 30000, 0},
                      {2, 29000, 41000, 30000, 0},
                      {3, 31000, 40000, 34000, 40000},
                      {4, 62000, 40000, 30000, 0}};
  for (const Lap& l : laps) {
    EXPECT_EQ(Time(l.lap, "S1"), l.s1) << l.lap;
    EXPECT_EQ(Time(l.lap, "S2"), l.s2) << l.lap;
    EXPECT_EQ(Time(l.lap, "S3"), l.s3) << l.lap;
    EXPECT_EQ(Time(l.lap, "PIT"), l.pit) << l.lap;
    EXPECT_EQ(Time(l.lap, "LAP"), 0) << l.lap;
  }
  // The first start-line crossing ended S3 in lap record 0 without a start: no time.
  EXPECT_EQ(Time(0, "S3"), 0);
  EXPECT_EQ(car.LapTimes[0].SectionTimes[SectionIndex("S3")].EndTOD, CrossingScript::kStartTime + 5000);

  // The pit stop: opened at PI in lap 3, closed at PO, fuel count reset by the real stop.
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStops, 1);
  const TSectionTimes& stop = car.PitStopTimes[0];
  EXPECT_EQ(stop.Lap, 3);
  EXPECT_EQ(stop.SectionTime, 40000);
  EXPECT_EQ(stop.StartTOD, CrossingScript::kStartTime + 300000);
  EXPECT_EQ(stop.EndTOD, CrossingScript::kStartTime + 340000);
  EXPECT_EQ(stop.ElapsedTime, 340000);
  EXPECT_EQ(car.LastPitLap, 3);
  EXPECT_EQ(car.LapTimes[2].FuelUsed, 2.0);
  EXPECT_EQ(car.LapTimes[3].FuelUsed, 0.0);
  EXPECT_EQ(car.LapTimes[4].FuelUsed, 1.0);

  // Personal bests (the first of equal times holds), the optimal lap and the session bests.
  EXPECT_EQ(Best("S1").SectionTime, 29000);
  EXPECT_EQ(Best("S1").Lap, 2);
  EXPECT_EQ(Best("S1").Section, "7");
  EXPECT_EQ(Best("S2").SectionTime, 40000);
  EXPECT_EQ(Best("S2").Lap, 1);
  EXPECT_EQ(Best("S3").SectionTime, 30000);
  EXPECT_EQ(Best("S3").Lap, 1);
  EXPECT_EQ(Best("PIT").SectionTime, 40000);
  EXPECT_EQ(car.BestSections.LapTime, 99000);
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes.at(SectionIndex("S1")).SectionTime, 29000);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Splits));

  // Green averages of the last three laps; the 62 s out-lap sector is left out.
  EXPECT_EQ(car.AverageSections.SectionTimes.at(SectionIndex("S1")).SectionTime, 30000);
  EXPECT_EQ(car.AverageSections.SectionTimes.at(SectionIndex("S2")).SectionTime, 40333);
  EXPECT_EQ(car.AverageSections.SectionTimes.at(SectionIndex("S3")).SectionTime, 31333);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes.at(SectionIndex("S1")).SectionTime, 30000);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes.at(SectionIndex("S2")).Section, "S2");

  // Two stints: A until the pit-in, B from the pit-out.
  ASSERT_EQ(car.Stints.Length(), 2);
  const TStint& first = car.Stints[0];
  EXPECT_EQ(first.DriverName, "A");
  EXPECT_EQ(first.StartLap, 1);
  EXPECT_EQ(first.EndLap, 3);
  EXPECT_EQ(first.StartTime, 0);
  EXPECT_EQ(first.EndTime, 300000);
  EXPECT_EQ(first.GreenLaps, 3);
  EXPECT_EQ(first.YellowLaps, 0);
  EXPECT_EQ(first.FastLap, 1);
  EXPECT_DOUBLE_EQ(first.AverageLapTime, 305.0 / 3.0);
  EXPECT_DOUBLE_EQ(first.GreenLapTime, 100.0);  // the in-lap is green but not clean
  const TStint& second = car.Stints[1];
  EXPECT_EQ(second.DriverName, "B");
  EXPECT_EQ(second.StartLap, 4);
  EXPECT_EQ(second.EndLap, 0);
  EXPECT_EQ(second.EndTime, 0);
  EXPECT_EQ(second.StartTime, 340000);
  EXPECT_DOUBLE_EQ(second.StartTOD, CrossingScript::kStartDate + (CrossingScript::kStartTime + 340000) / 86400000.0);
  EXPECT_EQ(second.GreenLaps, 1);
  EXPECT_EQ(second.FastLap, 4);
  EXPECT_DOUBLE_EQ(second.AverageLapTime, 132.0);
  EXPECT_DOUBLE_EQ(second.GreenLapTime, 0.0);  // the out-lap follows a pit lap
}

TEST_F(Crossings, RaceScriptWritesSectionLogAndStintRowsInTheCallersTransaction) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
  {
    SqliteTransaction drain(*SessionDb().TnSDatabase);
    PlayRace();
    drain.Commit();
  }
  const QStringList sections =
      testsupport::TempSessionDatabase::Rows(SessionDb().SectionLogTable,
                                             {"SessionCode", "Number", "Driver", "Section", "Lap", "SectionTime",
                                              "ElapsedTime", "TOD", "TrackStatus", "Status"},
                                             QStringLiteral("IDX"));
  const QStringList wantSections = {"R1|7|A|S1|1|30000|35000|46835000|G|T",  "R1|7|A|S2|1|40000|75000|46875000|G|T",
                                    "R1|7|A|S3|1|30000|105000|46905000|G|T", "R1|7|A|S1|2|29000|134000|46934000|G|T",
                                    "R1|7|A|S2|2|41000|175000|46975000|G|T", "R1|7|A|S3|2|30000|205000|47005000|G|T",
                                    "R1|7|A|S1|3|31000|236000|47036000|G|T", "R1|7|A|S2|3|40000|276000|47076000|G|T",
                                    "R1|7|A|S3|3|34000|310000|47110000|G|T", "R1|7|B|PIT|3|40000|340000|47140000|G|T",
                                    "R1|7|B|S1|4|62000|372000|47172000|G|T", "R1|7|B|S2|4|40000|412000|47212000|G|T",
                                    "R1|7|B|S3|4|30000|442000|47242000|G|T"};
  EXPECT_EQ(sections, wantSections);

  const QStringList stints = testsupport::TempSessionDatabase::Rows(
      SessionDb().StintsTable,
      {"SessionCode", "Number", "DriverName", "StartLap", "EndLap", "StartTime", "EndTime", "Status"},
      QStringLiteral("IDX"));
  const QStringList wantStints = {"R1|7|A|1|3|0|300000|COMPLETED", "R1|7|B|4|-|340000|-|RUNNING"};
  EXPECT_EQ(stints, wantStints);
}

TEST_F(Crossings, SectionLogRowsOnlyWhileTheDatabaseIsEnabled) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  CurrentSettings().DatabaseEnabled = false;
  PlayRace();
  EXPECT_EQ(SessionDb().SectionLogTable->RecordCount(), 0);
  EXPECT_EQ(Time(2, "S1"), 29000);
}

// A failed SectionLog row comes from the session file's writer: told once it is flushed, or at the
// close when nothing flushed it; told once either way.
TEST_F(Crossings, FailingSectionLogRowIsReportedAndTheModelGoesOn) {
  QTemporaryDir logDir;
  const testsupport::ScopedDebugLog log(logDir.filePath(QStringLiteral("debug.log")));
  testsupport::TempSessionDatabase db;
  PlayWithoutSectionLog();
  FlushSessionWrites(CurrentSession());
  const QStringList want{QStringLiteral("SectionLog row of car 7: no such table: main.SectionLog")};
  EXPECT_EQ(CurrentSession().FeedErrorText, want.first() + QStringLiteral("\r\n"));
  EXPECT_EQ(log.Lines(), want);
  EXPECT_EQ(Time(1, "S1"), 30000);
  EXPECT_EQ(Best("S1").SectionTime, 30000);
  CurrentSession().FeedErrorText.clear();
  FlushSessionWrites(CurrentSession());
  CloseSessionDatabase(CurrentSession());
  EXPECT_EQ(CurrentSession().FeedErrorText, "");
  EXPECT_EQ(log.Lines(), want);
}

TEST_F(Crossings, FailingSectionLogRowStillQueuedIsReportedAtTheClose) {
  testsupport::TempSessionDatabase db;
  PlayWithoutSectionLog();
  CloseSessionDatabase(CurrentSession());
  EXPECT_EQ(CurrentSession().FeedErrorText, "SectionLog row of car 7: no such table: main.SectionLog\r\n");
  EXPECT_EQ(Time(1, "S1"), 30000);
}

TEST_F(Crossings, RepeatedCrossingsKeepTheFirstStartAndEnd) {
  script_.Play({"7", "T1", 5000, 1, "G"});
  script_.Play({"7", "T1", 6000, 1, "G"});
  TCrossingInfo end = CrossingScript::Crossing({"7", "T2", 0, 1, "G"});  // no session time yet
  end.TOD = CrossingScript::kStartTime + 35000;
  ProcessCrossing(CurrentSession(), Car(), end);
  end.TOD += 1000;
  end.ElapsedTime = 36000;
  ProcessCrossing(CurrentSession(), Car(), end);
  const TSectionTimes& s1 = Car().LapTimes[1].SectionTimes[SectionIndex("S1")];
  EXPECT_EQ(s1.StartTOD, CrossingScript::kStartTime + 5000);
  EXPECT_EQ(s1.SectionTime, 30000);
  EXPECT_EQ(s1.EndTOD, CrossingScript::kStartTime + 35000);
  EXPECT_EQ(s1.ElapsedTime, 36000);  // only the missing session time came from the second end
}

// The pit-out line crossed again laps after the stop it ended (its pit lane not entered since): the
// stop's lap changes nothing, and the followers of the laps' writes (the lap lists, the section
// averages) are not sent back to it.
TEST_F(Crossings, AnEndLineCrossedLapsAfterItsSectionEndedLeavesThatLapUnwritten) {
  PlayRace();
  const ScriptStep laps[] = {{"7", "T2", 472000, 5, "G"}, {"7", "T3", 514000, 5, "G"}, {"7", "T1", 543000, 6, "G"}};
  for (const ScriptStep& step : laps) script_.Play(step);
  using Reader = TLapTimesArray::WrittenReader;
  for (const Reader reader : {Reader::LapLists, Reader::SectionAverages}) Car().LapTimes.TakeWritten(reader);
  script_.Play({"7", "PO", 571000, 6, "G"});
  for (const Reader reader : {Reader::LapLists, Reader::SectionAverages}) {
    const auto [low, high] = Car().LapTimes.TakeWritten(reader);
    EXPECT_TRUE(low > high || low >= 6) << "laps " << low << " to " << high << " written";
  }
  EXPECT_EQ(Time(3, "PIT"), 40000);
  EXPECT_EQ(Car().LapTimes[3].SectionTimes[SectionIndex("PIT")].EndTOD, CrossingScript::kStartTime + 340000);
}

TEST_F(Crossings, EndBeforeStartIsTimedWhenTheStartArrives) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  CurrentSession().LiveSessionInfo.ElapsedTime = 200.0;
  // Lap record 2 already holds the end of S1 (a replayed crossing came first).
  Car().LapTimes.SetLength(3);
  Car().LapTimes[2].SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  TSectionTimes& pending = Car().LapTimes[2].SectionTimes[SectionIndex("S1")];
  pending.EndTOD = 47000000;
  pending.TrackStatus = QStringLiteral("G");
  pending.Status = QStringLiteral("T");
  Cross("T1", 46971000, 171000, 2, "G");
  EXPECT_EQ(Time(2, "S1"), 29000);
  EXPECT_EQ(Best("S1").SectionTime, 29000);
  EXPECT_EQ(Best("S1").Lap, 2);
  const QStringList rows = testsupport::TempSessionDatabase::Rows(
      SessionDb().SectionLogTable, {"Section", "Lap", "SectionTime", "TOD", "ElapsedTime", "TrackStatus"},
      QStringLiteral("IDX"));
  EXPECT_EQ(rows, QStringList{"S1|2|29000|47000000|200000|G"});
}

TEST_F(Crossings, SectionOverMidnightWrapsByADay) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 100.0;
  Cross("T1", 86390000, 100000, 1, "G");
  Cross("T2", 20000, 130000, 1, "G");
  EXPECT_EQ(Time(1, "S1"), 30000);
}

// Only a section that ran over midnight wraps by a day; an end crossing that arrives late with a time
// of day before its start (the Sebring in-lap) is no section time, never one of nearly a day.
TEST_F(Crossings, AnEndBeforeItsStartWrapsOnlyOverMidnight) {
  struct Case {
    int32_t scale;
    int64_t startTod, endTod;
    int32_t time;
  };
  const Case cases[] = {
      {10, 863900000, 200000, 300000},  // 23:59:50 to 00:00:20, times of day x 10
      {10, 292799500, 290337820, 0},    // 08:07:59.950, then a late 08:03:53.782
      {1, 29279950, 29033782, 0},
      {1, 50000000, 49999000, 0},  // a second early
  };
  for (const Case& c : cases) {
    Car().LapTimes.Clear();
    Car().BestSections = TLapTimes{};
    CurrentSession().LiveSessionInfo.TimeScale = c.scale;
    CurrentSession().LiveSessionInfo.ElapsedTime = 100.0;
    Cross("T1", c.startTod, 100000, 1, "G");
    Cross("T2", c.endTod, 130000, 1, "G");
    EXPECT_EQ(Time(1, "S1"), c.time) << c.scale << " " << c.startTod;
    EXPECT_GE(Best("S1").SectionTime, 0) << c.scale << " " << c.startTod;
  }
}

TEST_F(Crossings, AnEndWithoutStartIsNoSectionTimeOnAnyLap) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  CurrentSession().LiveSessionInfo.ElapsedTime = 100.0;
  // Record 0 (no start anywhere: the walk ends there), and records 1 and 3 whose start crossing
  // carried a time of day of 0 or less.
  struct Case {
    int32_t lap;
    int64_t startTod;  // 0: no start crossing
  };
  const Case cases[] = {{0, 0}, {1, -1000}, {3, -1000}};
  for (const Case& c : cases) {
    Car().LapTimes.Clear();
    Car().BestSections = TLapTimes{};
    if (c.startTod != 0) Cross("T1", c.startTod, 1000, c.lap, "G");
    Cross("T2", 46835000, 35000, std::max(c.lap, 2), "G");
    EXPECT_EQ(Time(c.lap, "S1"), 0) << c.lap;
    EXPECT_EQ(Car().LapTimes[c.lap].SectionTimes[SectionIndex("S1")].EndTOD, 46835000) << c.lap;
    EXPECT_EQ(Best("S1").SectionTime, 0) << c.lap;
  }
  EXPECT_EQ(SessionDb().SectionLogTable->RecordCount(), 0);
}

// A pit-lane entry under a running flag opens a passage; under a red flag the field is sent into the
// pit lane, and after the chequered flag the cars come in to end their session, so those passages
// are kept (timed from their own entry) but are no pit stops.
TEST_F(Crossings, PitInOpensAStopOnlyUnderARunningFlag) {
  struct Case {
    const char* flag;
    double clock;
    bool passage;
    bool stop;
  };
  const Case cases[] = {{"G", 100, true, true},  {"Y", 100, true, true},   {"R", 100, true, false},
                        {"K", 100, true, false}, {"C", 100, false, false}, {"G", 0, false, false}};
  for (const Case& c : cases) {
    Car().PitStopTimes.Clear();
    Car().PitStops = 0;
    Car().LapTimes.Clear();
    CurrentSession().LiveSessionInfo.ElapsedTime = c.clock;
    Cross("PI", 47000000, 200000, 3, c.flag);
    EXPECT_EQ(Car().PitStopTimes.Length(), c.passage ? 1 : 0) << c.flag << " " << c.clock;
    EXPECT_EQ(Car().PitStops, c.stop ? 1 : 0) << c.flag;
  }
}

// A pit entry sent again while the car is laps further on is a stop the car has, not another, and
// so is an older one (a car whose stop record holds its newest entry only); a later entry is a stop
// of its own.
TEST_F(Crossings, APitEntrySentAgainIsNoNewStopALaterOneIs) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 100;
  Cross("PI", 47000000, 200000, 3, "Y");
  ASSERT_EQ(Car().PitStops, 1);
  for (const int64_t tod : {47000000, 46900000}) {
    Cross("PI", tod, 200000, 5, "G");
    EXPECT_EQ(Car().PitStops, 1) << tod;
    ASSERT_EQ(Car().PitStopTimes.Length(), 1) << tod;
    EXPECT_EQ(Car().PitStopTimes[0].Lap, 3) << tod;
    EXPECT_EQ(Car().PitStopTimes[0].TrackStatus, "Y") << tod;
  }
  Cross("PI", 47300000, 500000, 5, "G");
  EXPECT_EQ(Car().PitStops, 2);
  EXPECT_EQ(Car().PitStopTimes.Last().Lap, 5);
  // An earlier time of day a day later is another entry.
  Cross("PI", 46000000, 85600000, 9, "G", 1);
  EXPECT_EQ(Car().PitStops, 3);
}

TEST_F(Crossings, OnlyARealStopUnderARunningFlagResetsTheFuelCount) {
  struct Case {
    int64_t pitTime;
    const char* flag;
    double fuelAfter;
  };
  const Case cases[] = {{40000, "G", 0.0}, {40000, "Y", 0.0}, {15000, "G", 3.0}, {40000, "R", 3.0}};
  for (const Case& c : cases) {
    Car().PitStopTimes.Clear();
    Car().LapTimes.Clear();
    Car().LapTimes.SetLength(5);
    Car().LapTimes[3].FuelUsed = 3.0;
    Car().Laps = 3;
    CurrentSession().LiveSessionInfo.ElapsedTime = 400.0;
    Cross("PI", 47000000, 200000, 3, "G");
    Cross("PO", 47000000 + c.pitTime, 200000 + c.pitTime, 4, c.flag);
    ASSERT_EQ(Car().PitStopTimes.Length(), 1);
    EXPECT_EQ(Car().PitStopTimes[0].SectionTime, c.pitTime) << c.pitTime << c.flag;
    EXPECT_EQ(Car().LapTimes[3].FuelUsed, c.fuelAfter) << c.pitTime << c.flag;
  }
}

TEST_F(Crossings, PitTimeOverMidnightComesFromTheDatesAndNeverExceedsTheSession) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 600.0;
  // Opened at the pit-in: the dates give 15 s.
  Cross("PI", 86390000, 300000, 3, "G");
  Cross("PO", 5000, 315000, 3, "G", 1);
  ASSERT_EQ(Car().PitStopTimes.Length(), 1);
  EXPECT_NEAR(Car().PitStopTimes[0].SectionTime, 15000, 1);  // truncated from a date difference

  // A pit-in under the chequered flag opens a passage of its own, timed from its entry (never from
  // an earlier stop) and counted as no stop.
  Car().PitStopTimes.Clear();
  Car().LapTimes.Clear();
  Car().PitStops = 0;
  Cross("PI", 86390000, 300000, 3, "K");
  Cross("PO", 5000, 315000, 3, "G", 1);
  ASSERT_EQ(Car().PitStopTimes.Length(), 1);
  EXPECT_NEAR(Car().PitStopTimes[0].SectionTime, 15000, 1);
  EXPECT_EQ(Car().PitStopTimes[0].Lap, 3);
  EXPECT_EQ(Car().PitStops, 0);

  // A pit-out with no entry at all (none seen, as a car leaving its garage): no stop, and no count.
  Car().PitStopTimes.Clear();
  Car().LapTimes.Clear();
  Car().PitStops = 0;
  Cross("PI", 86390000, 300000, 3, "C");
  Cross("PO", 5000, 315000, 3, "G", 1);
  EXPECT_EQ(Car().PitStopTimes.Length(), 0);
  EXPECT_EQ(Car().PitStops, 0);
}

TEST_F(Crossings, IgnoringInLapsLeavesSectionsAfterANonTrackLapOutOfTheBests) {
  CurrentSettings().IgnoreInLapSectionTimes = true;
  script_.PlayAll(kRace);  // lap record 0 has no status, lap 3 is a pit lap
  EXPECT_EQ(Best("S1").SectionTime, 29000);
  EXPECT_EQ(Best("S2").SectionTime, 40000);  // lap 1's 40 s follows lap record 0; lap 3's counts
  EXPECT_EQ(Best("S2").Lap, 3);
  EXPECT_EQ(Best("S3").SectionTime, 30000);
  EXPECT_EQ(Best("S3").Lap, 2);
}

TEST_F(Crossings, OptimalLapWaitsForEverySummingSection) {
  script_.Play({"7", "T1", 5000, 1, "G"});
  script_.Play({"7", "T2", 35000, 1, "G"});
  script_.Play({"7", "T3", 75000, 1, "G"});
  EXPECT_EQ(Car().BestSections.LapTime, 0);
  script_.Play({"7", "T1", 105000, 2, "G"});
  EXPECT_EQ(Car().BestSections.LapTime, 100000);
}

TEST_F(Crossings, BestsNeedARunningFlagAndAStartLapAboveZero) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 0.0;  // clock stopped: crossings go to lap record Laps (0)
  Cross("T1", 46805000, 5000, 1, "G");
  Cross("T2", 46835000, 35000, 1, "G");
  EXPECT_EQ(Car().LapTimes[0].SectionTimes[SectionIndex("S1")].SectionTime, 30000);
  EXPECT_EQ(Best("S1").SectionTime, 0);

  CurrentSession().LiveSessionInfo.ElapsedTime = 100.0;
  Cross("T1", 46805000, 5000, 1, "C");
  Cross("T2", 46835000, 35000, 1, "C");
  EXPECT_EQ(Time(1, "S1"), 30000);
  EXPECT_EQ(Best("S1").SectionTime, 0);  // cold track
}

TEST_F(Crossings, YellowReferenceOnceKnownMovesOnlyWithTheLeader) {
  const int32_t leader = field_.Add(QStringLiteral("8"), 0, -1);
  field_[leader].Rank = 1;
  Car().Rank = 2;
  auto yellowSector = [&](int32_t car, int64_t start, int64_t time) {
    script_.Play({field_[car].RegNr == "7" ? "7" : "8", "T1", start, 1, "Y"});
    script_.Play({field_[car].RegNr == "7" ? "7" : "8", "T2", start + time, 1, "Y"});
    field_[car].LapTimes.Clear();
  };
  const int32_t s1 = SectionIndex("S1");
  yellowSector(car_, 5000, 45000);
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes.at(s1).SectionTime, 45000);
  yellowSector(car_, 5000, 50000);
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes.at(s1).SectionTime, 45000);
  yellowSector(leader, 5000, 48000);
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes.at(s1).SectionTime, 48000);
}

TEST_F(Crossings, StintsAtTheLinesAndNeverForTheSafetyCar) {
  // The safety car runs through the pit lane without a stint or a stop.
  const int32_t sc = field_.Add(QStringLiteral("SC1"), 0, -1);
  for (const char* line : {"T1", "T2", "T3", "PI", "P1", "PO", "T2"}) script_.Play({"SC1", line, 10000, 1, "G"});
  EXPECT_TRUE(field_[sc].Stints.IsEmpty());
  EXPECT_TRUE(field_[sc].PitStopTimes.IsEmpty());
  EXPECT_EQ(field_[sc].PitStops, 0);

  // A pit-out in the lap where the running stint began only moves its start to the pit exit.
  script_.Play({"7", "T1", 5000, 1, "G"});
  ASSERT_EQ(Car().Stints.Length(), 1);
  Car().Stints[0].StartLap = 1;
  script_.Play({"7", "PO", 20000, 1, "G"});
  ASSERT_EQ(Car().Stints.Length(), 1);
  EXPECT_EQ(Car().Stints[0].StartTime, 20000);
  // Its time of day keeps the session's date, as every stint's start does.
  EXPECT_DOUBLE_EQ(Car().Stints[0].StartTOD,
                   CrossingScript::kStartDate + (CrossingScript::kStartTime + 20000) / 86400000.0);

  // The pit-in closes it (not under the checkered flag); the pit-out after it opens the next.
  script_.Play({"7", "PI", 300000, 3, "K"});
  EXPECT_EQ(Car().Stints[0].EndTime, 0);
  script_.Play({"7", "PI", 300000, 3, "G"});
  EXPECT_EQ(Car().Stints[0].EndTime, 300000);
  script_.Play({"7", "PO", 340000, 4, "G"});
  ASSERT_EQ(Car().Stints.Length(), 2);
  EXPECT_EQ(Car().Stints[1].StartLap, 4);
}

TEST_F(Crossings, CrossingsOutOfRangeAreRefusedBeforeAnyChange) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 100.0;
  TCrossingInfo crossing = CrossingScript::Crossing({"7", "T1", 5000, 1, "G"});
  struct Case {
    int32_t currentLap;
    int64_t tod;
    int64_t elapsed;
  };
  const Case cases[] = {{-1, 46805000, 5000},
                        {kMaxCrossingLap + 1, 46805000, 5000},
                        {1, int64_t(1) << 40, 5000},
                        {1, 46805000, -(int64_t(1) << 40)}};
  for (const Case& c : cases) {
    Car().CurrentLap = c.currentLap;
    crossing.TOD = c.tod;
    crossing.ElapsedTime = c.elapsed;
    EXPECT_THROW(ProcessCrossing(CurrentSession(), Car(), crossing), ERangeError) << c.currentLap << " " << c.tod;
    EXPECT_TRUE(Car().LapTimes.IsEmpty());
    EXPECT_TRUE(Car().Stints.IsEmpty());
  }
}
