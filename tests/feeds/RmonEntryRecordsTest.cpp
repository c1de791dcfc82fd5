#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "model/SessionChanges.h"

using rmontest::DecoderFixture;

TEST(RmonEntryRecords, NamesRecordBuildsTheCar) {
  DecoderFixture f;
  f.Feed("$C,1,\"GT\"");
  EXPECT_EQ(f.Feed("$A,\"7\",\"07\",8852130,\"Ann\",\"Lee\",\"\",1").What, RmonEvent::Entry);
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Number, "07");
  EXPECT_EQ(car.TransponderID, 8852130);
  EXPECT_EQ(car.Driver, "Ann Lee");
  EXPECT_EQ(car.ClassNr, 1);
  EXPECT_EQ(car.ClassName, "GT");
  ASSERT_EQ(car.Drivers.Length(), 1);
  EXPECT_EQ(car.Drivers[0].FullName, "Ann Lee");
}

TEST(RmonEntryRecords, IgnoredEntries) {
  struct Case {
    const char* line;
    bool created;
  };
  const Case cases[] = {
      {"$A,\"Tx12\",\"12\",1,\"A\",\"B\",\"\",1", false},
      {"$A,\"9X12\",\"12\",1,\"A\",\"B\",\"\",1", false},
      {"$A,\"9x12\",\"12\",1,\"A\",\"B\",\"\",1", false},
      {"$A,\"9X1\",\"12\",1,\"A\",\"B\",\"\",1", true},  // three characters: not the reserved range
      {"$A,\"\",\"12\",1,\"A\",\"B\",\"\",1", false},
      {"$A,\"5\",\"5\",1,\"A\",\"--- Unrelated ---\",\"\",1", false},
      {"$A,\"5\",\"5\",1,\"A\",\"B\",\"\",2", false},  // class "X2"
      {"$A,\"5\",\"5\",1,\"A\"", false},               // nothing after the first name
      {"$COMP,\"Tx5\",\"5\",1,\"A\",\"B\",\"\",\"\"", false},
      {"$COMP,\"5\",\"5\",2,\"A\",\"B\",\"\",\"\"", false},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    f.Feed("$C,2,\"X2\"");
    f.Feed(QString::fromLatin1(c.line));
    EXPECT_EQ(!CurrentSession().LiveCompetitors.IsEmpty(), c.created) << c.line;
  }
}

TEST(RmonEntryRecords, BadNumbersAreReported) {
  DecoderFixture f;
  f.Feed("$A,\"7\",\"7\",abc,\"Ann\",\"Lee\",\"\",1");
  EXPECT_TRUE(CurrentSession().FeedErrorText.contains("INVALID Message:abc"));
  EXPECT_EQ(f.Car("7").TransponderID, -1);
  CurrentSession().FeedErrorText.clear();
  f.Feed("$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",one");
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID ClassNr:one for Bo Ek\r\n");
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), "8", -1, false), -1);
}

TEST(RmonEntryRecords, DriverChangeOfARunningCarStartsItsStint) {
  DecoderFixture f;
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  f.Car("7").Status = "Active";
  f.Feed("$A,\"7\",\"7\",1,\"Bo\",\"Ek\",\"\",1");
  TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Driver, "Bo Ek");
  EXPECT_EQ(car.Drivers.Length(), 2);
  ASSERT_GE(car.Stints.Length(), 1);
  EXPECT_EQ(car.Stints.Last().DriverName, "Bo Ek");

  f.Feed("$A,\"8\",\"8\",1,\"Cy\",\"Po\",\"\",1");
  f.Feed("$A,\"8\",\"8\",1,\"Di\",\"Re\",\"\",1");
  EXPECT_EQ(f.Car("8").Driver, "Di Re");
  EXPECT_EQ(f.Car("8").Stints.Length(), 0) << "a car not running keeps its stints";
}

// A name the feed sends once a car's driving is over starts no stint: not after the car took the
// flag, nor for a retired car, nor, under the chequer, for a car that sat in the pits since its last
// stint ended. A car still running takes the new driver's stint.
TEST(RmonEntryRecords, ANameAfterTheCarsLastStintStartsNoStint) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  const struct {
    const char* number;
    const char* trackStatus;
    const char* status;
    int32_t endTime;  // of its last stint; 0: running
    int32_t stints;   // after the new name
  } cases[] = {
      {"7", "K", "Active", 7200000, 1},
      {"8", "G", "In Pit", 4100000, 1},
      {"9", "Y", "Retired", 3000000, 1},
      {"10", "G", "Active", 0, 2},
  };
  for (const auto& c : cases) {
    f.Feed(QStringLiteral("$COMP,\"%1\",\"%1\",1,\"Ann\",\"Lee\",\"\",\"\"").arg(QLatin1String(c.number)));
    TCompetitorInfo& car = f.Car(c.number);
    car.TrackStatus = QLatin1String(c.trackStatus);
    car.Status = QLatin1String(c.status);
    car.Laps = car.CurrentLap = 40;
    car.ElapsedTime = car.Telemetry.ElapsedTime = 7100000;
    car.Stints.SetLength(1);
    car.Stints[0].DriverName = QStringLiteral("Ann Lee");
    car.Stints[0].StartLap = 1;
    car.Stints[0].EndTime = c.endTime;
    car.Stints[0].EndLap = c.endTime > 0 ? 40 : 0;
  }
  for (const auto& c : cases)
    f.Feed(QStringLiteral("$COMP,\"%1\",\"%1\",1,\"MS2\",\"\",\"\",\"\"").arg(QLatin1String(c.number)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const TCompetitorInfo& car = f.Car(c.number);
    EXPECT_EQ(car.Driver, "MS2");
    ASSERT_EQ(car.Stints.Length(), c.stints);
    EXPECT_EQ(car.Stints[0].DriverName, "Ann Lee");
    if (c.endTime > 0) {
      EXPECT_EQ(car.Stints[0].EndTime, c.endTime);
    }
  }
}

// A retirement closes the stint of a car that stopped on track at its last crossing; a car retired
// into the pits keeps the end its pit entry gave, and its in-lap, timed in the lane, counts.
TEST(RmonEntryRecords, RetirementClosesARunningStintAndKeepsThePitEntryOfAStopNeverLeft) {
  DecoderFixture f;
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1");
  for (const char* number : {"7", "8"}) {
    TCompetitorInfo& car = f.Car(number);
    car.Status = QStringLiteral("Active");
    car.Laps = 3;
    car.CurrentLap = 3;
    car.ElapsedTime = 312000;
    car.LapTimes.SetLength(4);
    car.LapTimes[0].TrackStatus = QStringLiteral("U");
    const int64_t times[] = {0, 100000, 101000, 111000};
    for (int32_t k = 1; k <= 3; ++k) {
      car.LapTimes[k].LapTime = times[k];
      car.LapTimes[k].TrackStatus = QStringLiteral("G");
      car.LapTimes[k].LapStatus = QStringLiteral("T");
    }
    car.Stints.SetLength(1);
    car.Stints[0].StartLap = 1;
  }
  // Car 8 entered the lane on lap 3 at 305 s, before its in-lap was timed at the line.
  TCompetitorInfo& inLane = f.Car("8");
  inLane.Stints[0].EndLap = 3;
  inLane.Stints[0].EndTime = 305000;
  TSectionTimes stop;
  stop.Lap = 3;
  inLane.PitStopTimes.Append(stop);

  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"Ret\",1");
  f.Feed("$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"Ret\",1");
  const TStint& onTrack = f.Car("7").Stints.Last();
  EXPECT_EQ(onTrack.EndTime, 312000);
  EXPECT_EQ(onTrack.EndLap, 3);
  const TStint& stopped = f.Car("8").Stints.Last();
  EXPECT_EQ(stopped.EndTime, 305000);
  EXPECT_EQ(stopped.EndLap, 3);
  EXPECT_EQ(stopped.GreenLaps, 3);
  EXPECT_DOUBLE_EQ(stopped.AverageLapTime, 104.0);
  EXPECT_EQ(f.Car("8").Status, "Retired");
}

TEST(RmonEntryRecords, RunNinetyFiveKeepsKnownNames) {
  DecoderFixture f;
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$B,95,\"Test\"");
  f.Feed("$A,\"7\",\"7\",99,\"Bo\",\"Ek\",\"Ret\",2");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Driver, "Ann Lee");
  EXPECT_EQ(car.TransponderID, 99);
  EXPECT_EQ(car.ClassNr, 2);
  EXPECT_EQ(car.Status, "Retired");
}

TEST(RmonEntryRecords, CompetitorRecordBeforeARaceStart) {
  DecoderFixture f;
  f.Feed("$B,1,\"Race\"");
  CurrentSession().LiveSessionInfo.SessionStatus = "Waiting to Begin";
  f.Feed("$COMP,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",\"Ferrari of Houston\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Status, "Grid");
  EXPECT_EQ(car.DriverCountry, "Ferrari of Houston");
  EXPECT_EQ(car.Make, "Ferrari of Houston");
  CurrentSession().LiveSessionInfo.SessionStatus = "In Progress";
  f.Feed("$COMP,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",\"\"");
  EXPECT_EQ(f.Car("8").Status, "IN PIT");
}

TEST(RmonEntryRecords, CompetitorsRowsAndPreviousBest) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,1,\"Race\"");
  f.Feed("$C,1,\"GT\"");
  // An earlier session's row of the same car and class; a quote in the class name stays harmless.
  SessionDb().SessionTable->Insert(
      {{"SessionCode", "OLD"}, {"Number", "7"}, {"Class", "GT"}, {"OverallBestTime", 95000}});
  SessionDb().SessionTable->Insert(
      {{"SessionCode", "OLD"}, {"Number", "7"}, {"Class", "GT"}, {"OverallBestTime", 3599999}});
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  EXPECT_EQ(f.Car("7").PrevBestTime, 95000);
  f.Feed("$C,2,\"G'T\"");
  f.Feed("$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",2");
  EXPECT_EQ(f.Car("8").PrevBestTime, 3599999) << "no earlier row";
  EXPECT_EQ(SessionDb().SessionTable->Filter(), "") << "the look-up leaves the table unfiltered";
  EXPECT_EQ(SessionDb().SessionTable->ActiveIndex(), "Rank");

  SqliteStatement rows =
      SessionDb().CompetitorsTable->Select({"SessionCode", "Number", "ShortName", "Class", "ClassNr"});
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "RMON");
  EXPECT_EQ(rows.Text(1), "7");
  EXPECT_EQ(rows.Text(2), "Ann Lee");
  EXPECT_EQ(rows.Text(3), "GT");
  EXPECT_EQ(rows.Int32(4), 1);
}

TEST(RmonEntryRecords, ClassRecords) {
  DecoderFixture f;
  f.Feed("$C,0,\"P1\"");
  f.Feed("$C,1,\"P2\"");
  f.Feed("$C,2,\"GT\"");
  EXPECT_EQ(f.Feed("$C,5,\"GTC\"").What, RmonEvent::ClassSetting);
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 6);
  // Entry 5's drive-time limits come from the class colour file once its colour is read.
  EXPECT_EQ(CurrentSession().ClassLeaders[3].ClassName, "");
  EXPECT_EQ(CurrentSession().ClassLeaders[3].MinimumDriveTime, 0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Series, "P1_P2_GT_GTC_");
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));

  // A renamed class renames its cars.
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",2");
  f.Feed("$C,2,\"GTLM\"");
  EXPECT_EQ(f.Car("7").ClassName, "GTLM");
  EXPECT_EQ(CurrentSession().ClassLeaders[2].LeaderIndex, -1);
}

TEST(RmonEntryRecords, ClassNumbersAreBounded) {
  DecoderFixture f;
  f.Feed("$C,1000000000,\"Huge\"");
  f.Feed("$C,-1,\"Neg\"");
  f.Feed("$C,abc,\"Text\"");
  EXPECT_TRUE(CurrentSession().ClassLeaders.IsEmpty());
  EXPECT_EQ(f.decoder.ErrorLogEntries, 1) << "a class number past the limit is logged";
  EXPECT_EQ(CurrentSession().FeedErrorText.count("INVALID ClassNr:"), 3);
  f.Feed("$C,999,\"Last\"");
  EXPECT_EQ(CurrentSession().ClassLeaders.Length(), 1000);
}

// A timing system that clears its data with a new run number and goes on scoring the same cars
// without sending their entries again: the cars keep the names and classes last received. A run
// that sends entries of its own takes those.
TEST(RmonEntryRecords, ANewRunWithoutEntriesKeepsTheLastOnes) {
  DecoderFixture f;
  f.Feed("$B,95,\"Test Race\"");
  f.Feed("$A,\"1\",\"1\",1001,\"John\",\"Smith\",\"\",2");
  f.Feed("$A,\"2\",\"2\",1002,\"Joe\",\"Bloggs\",\"\",1");
  f.Feed("$COMP,\"2\",\"2\",1,\"Joe\",\"Bloggs\",\"\",\"GBR\"");
  f.Feed("$C,1,\"Formula Vee\"");
  f.Feed("$C,2,\"Formula Ford\"");
  f.Feed("$B,25,\"Test Race\"");
  ASSERT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  f.Feed("$F,9999,\"00:04:57\",\"23:20:27\",\"00:00:02\",\"Green \"");
  f.Feed("$J,\"2\",\"00:00:00.000\",\"00:00:02.207\"");
  f.Feed("$G,1,\"2\",,\"00:00:02.207\"");
  f.Feed("$G,2,\"1\",,\"00:00:02.300\"");
  f.Feed("$H,3,\"9\",0,\"00:00:00.000\"");
  const TCompetitorInfo& first = f.Car("1");
  EXPECT_EQ(first.Driver, "John Smith");
  EXPECT_EQ(first.ClassNr, 2);
  EXPECT_EQ(first.ClassName, "Formula Ford");
  const TCompetitorInfo& second = f.Car("2");
  EXPECT_EQ(second.Driver, "Joe Bloggs");
  EXPECT_EQ(second.ClassName, "Formula Vee");
  EXPECT_EQ(second.DriverCountry, "GBR");
  EXPECT_TRUE(f.Car("9").Driver.isEmpty()) << "no entry was ever received for car 9";
  EXPECT_TRUE(f.Car("9").ClassName.isEmpty());

  // The next run sends its own entries: they count, not the earlier ones.
  f.Feed("$B,26,\"Next Race\"");
  f.Feed("$A,\"1\",\"1\",1001,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$C,1,\"Sports\"");
  f.Feed("$G,1,\"1\",1,\"00:01:02.300\"");
  f.Feed("$G,2,\"2\",1,\"00:01:03.300\"");
  EXPECT_EQ(f.Car("1").Driver, "Ann Lee");
  EXPECT_EQ(f.Car("1").ClassName, "Sports");
  EXPECT_TRUE(f.Car("2").Driver.isEmpty()) << "a run that sends entries names its own field";
}
