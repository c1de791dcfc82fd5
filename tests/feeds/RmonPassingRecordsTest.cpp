#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "feeds/RmonTestSupport.h"
#include "model/Crossings.h"
#include "model/Lookups.h"
#include "model/PitLaps.h"
#include "platform/DateTime.h"
#include "model/SessionChanges.h"

using rmontest::DecoderFixture;

namespace {

QString J(const char* car, const char* lap, const char* pass) {
  return QStringLiteral("$J,\"%1\",\"%2\",\"%3\"").arg(QLatin1String(car), QLatin1String(lap), QLatin1String(pass));
}

// A car on lap `currentLap` with `laps` completed, under green on a 2.5-mile lap line "T1".
TCompetitorInfo& GreenCar(DecoderFixture&, const char* number, int32_t laps, int32_t currentLap) {
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("P1");
  TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, true));
  car.Laps = laps;
  car.CurrentLap = currentLap;
  car.Status = QStringLiteral("Active");
  return car;
}

}  // namespace

TEST(RmonPassingRecords, NumbersThatAreNoCars) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  for (const char* number : {"Tx12", "9XAB", "9xab1", ""}) {
    EXPECT_EQ(f.Feed(J(number, "1:30.000", "5:00.000")).What, RmonEvent::Ranks) << number;
    EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, false), -1) << number;
  }
  f.Feed(J("9XA", "1:30.000", "5:00.000"));
  EXPECT_EQ(f.Car("9XA").LapTime, 90000) << "three characters are a car";
  // Both times zero: only taken under a known flag.
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("UNFLAGGED");
  f.Feed(J("7", "0", "0"));
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), "7", -1, false), -1);
}

TEST(RmonPassingRecords, LapTimeSpeedAndLapEntries) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 0, 1);
  // The lap began before the session clock: the passing completes lap 0 itself.
  f.Feed(J("12", "1:30.000", "0:56.000"));
  EXPECT_EQ(car.LapTime, 90000);
  EXPECT_DOUBLE_EQ(car.LastSpeed, 100.0);
  ASSERT_GE(car.LapTimes.Length(), 3);
  EXPECT_EQ(car.LapTimes[0].LapTime, 90000);
  EXPECT_EQ(car.LapTimes[0].ElapsedTime, 56000);
  EXPECT_EQ(car.LapTimes[1].LapStatus, "T");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].LastTOD, 56000);

  f.Feed(J("12", "1:40.000", "2:36.000"));
  EXPECT_EQ(car.LapTimes[1].Lap, 1);
  EXPECT_EQ(car.LapTimes[1].LapTime, 100000);
  EXPECT_EQ(car.LapTimes[1].ElapsedTime, 156000);
  EXPECT_EQ(car.LapTimes[1].TrackStatus, "G");
  EXPECT_EQ(car.LapStartTime, 156000);
  EXPECT_EQ(car.TrackStatus, "G");

  // The no-time value leaves the last lap time and its speed.
  f.Feed(J("12", "59:59.999", "4:10.000"));
  EXPECT_EQ(car.LapTime, 100000);
  EXPECT_DOUBLE_EQ(car.LastSpeed, 90.0);
  EXPECT_EQ(car.LapTimes[1].ElapsedTime, 250000) << "the entry is written with the previous lap time";
  EXPECT_EQ(car.LapTimes[1].LapTime, 100000);
}

TEST(RmonPassingRecords, RepeatedPassingAndDayWrap) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 3, 4);
  car.ElapsedTime = 300000;  // the race record's time of this passing
  car.TrackStatus = QStringLiteral("G");
  car.LapStartTime = 1;
  f.Feed(J("12", "1:30.000", "5:00.000"));
  EXPECT_EQ(car.LapStartTime, 1) << "a passing already known changes nothing";
  car.TrackStatus = QStringLiteral("U");
  f.Feed(J("12", "1:30.000", "5:00.000"));
  EXPECT_EQ(car.LapStartTime, 300000) << "unless the car's track status is U";

  // Past 24 hours the session time of a passing restarts near zero.
  CurrentSession().LiveSessionInfo.ElapsedTime = 86400 + 100;
  car.ElapsedTime = 86390000;
  f.Feed(J("12", "1:30.000", "0:00:10.000"));
  EXPECT_EQ(car.LapStartTime, 86410000);
}

// Before the first flag a passing the race record already gave still starts the car's run, whichever
// word the session has for "unflagged": a reset says "U", a decoder started afresh "UNFLAGGED".
TEST(RmonPassingRecords, APassingBeforeTheFirstFlagStartsTheCarWhicheverWordSaysUnflagged) {
  for (const char* word : {"U", "UNFLAGGED"}) {
    DecoderFixture f;
    TCompetitorInfo& car = GreenCar(f, "109", 1, 2);
    car.ElapsedTime = 231716;  // the race record's total of lap 1
    car.TrackStatus = QString::fromLatin1(word);
    car.Status = QStringLiteral("IN PIT");
    f.Feed(J("109", "2:24.633", "3:51.716"));
    EXPECT_EQ(car.LapStartTime, 231716) << word;
    EXPECT_EQ(car.Status, "Active") << word;
  }
}

TEST(RmonPassingRecords, CarStateTable) {
  struct Case {
    const char* status;
    int64_t pitStops;
    const char* want;
    bool pitLines = true;
  };
  // Without pit lines nothing but the passing places a car: "In Pit" is only where it started.
  const Case cases[] = {{"", 0, "Active"},           {"In Pit", 1, "In Pit"},       {"IN PIT", 0, "Active"},
                        {"in pit", 0, "Active"},     {"Grid", 0, "Active"},         {"(Active)", 0, "Active"},
                        {"Finished", 0, "Finished"}, {"IN PIT", 2, "Active", false}};
  for (const Case& c : cases) {
    DecoderFixture f;
    TCompetitorInfo& car = GreenCar(f, "12", 1, 2);
    if (c.pitLines) CurrentSession().PitInLineIndex = 0;
    car.Status = QLatin1String(c.status);
    car.PitStops = c.pitStops;
    car.LastPitLap = 7;
    f.Feed(J("12", "1:30.000", "5:00.000"));
    EXPECT_EQ(car.Status, c.want) << c.status << c.pitLines;
  }
}

TEST(RmonPassingRecords, StartTimeCalibration) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 2, 3);
  const TDateTime day = EncodeDate(2009, 1, 27);
  car.Telemetry.LineName = QStringLiteral("T1");
  car.Telemetry.PassingTime = day + EncodeTime(10, 0, 0, 0);
  CurrentSession().LiveSessionInfo.TimeOfDay = 36001000;
  f.Feed(J("12", "1:30.000", "5:00.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36000000 - 300000);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, day + EncodeTime(9, 55, 0, 0), 1e-9);
  // The start found is announced, with the passing that set it.
  EXPECT_TRUE(
      f.decoder.StatsMessage.endsWith(QStringLiteral("UpdateElapsedTime set StartTime $J Car #12 (300000.000)")))
      << f.decoder.StatsMessage.toStdString();

  // The same candidate again only refreshes the start date, and says nothing.
  CurrentSession().LiveSessionInfo.StartDate = 0;
  car.Telemetry.PassingTime = day + EncodeTime(10, 1, 30, 0);
  car.Telemetry.LineName = QStringLiteral("T1");
  f.Feed(J("12", "1:30.000", "6:30.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36000000 - 300000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(day));
  EXPECT_FALSE(f.decoder.StatsMessage.contains(QStringLiteral("UpdateElapsedTime")))
      << f.decoder.StatsMessage.toStdString();
}

// A passing sent again a day after it happened meets the car's latest crossing at the same time of
// day: it is not that crossing's passing and moves no start.
TEST(RmonPassingRecords, APassingSentAgainADayLaterMovesNoStart) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 700, 701);
  const TDateTime day = EncodeDate(2009, 1, 27);
  CurrentSession().LiveSessionInfo.StartDate = static_cast<int32_t>(day);
  CurrentSession().LiveSessionInfo.StartTime = 36000000 - 300000;
  CurrentSession().LiveSessionInfo.StartDateTime = day + EncodeTime(9, 55, 0, 0);
  car.ElapsedTime = 86700000;
  car.Telemetry.LineName = QStringLiteral("T1");
  car.Telemetry.PassingTime = day + 1 + EncodeTime(10, 0, 0, 0);
  car.Telemetry.ElapsedTime = 86700000;
  CurrentSession().LiveSessionInfo.TimeOfDay = 36001000;
  f.Feed(J("12", "1:30.000", "5:30.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36000000 - 300000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(day));
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, day + EncodeTime(9, 55, 0, 0), 1e-9);
}

TEST(RmonPassingRecords, GapAtTheLapLine) {
  DecoderFixture f;
  GreenCar(f, "7", 1, 2);
  GreenCar(f, "12", 1, 2);
  // References only once both cars are in: the table moves when it grows.
  TCompetitorInfo& first = f.Car("7");
  TCompetitorInfo& second = f.Car("12");
  second.MinimumGap = 4000;
  f.Feed(J("7", "1:30.000", "5:00.000"));
  f.Feed(J("12", "1:30.000", "5:02.500"));
  EXPECT_EQ(second.GapOnTrack, 2500);
  EXPECT_EQ(second.PriorCar, "7");
  EXPECT_EQ(second.MinimumGap, 2500);
  EXPECT_EQ(second.Telemetry.LineName, "T1");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].LastCarNumber, "12");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].LastElapsedTime, 302500);
  EXPECT_EQ(first.StintStartTime, 300000);

  // A passing not later than the car's last crossing leaves the gap and the line.
  second.ElapsedTime = 0;
  f.Feed(J("12", "1:31.000", "5:02.000"));
  EXPECT_EQ(second.GapOnTrack, 2500);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].LastCarNumber, "12");
}

TEST(RmonPassingRecords, FuelPerLap) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 0, 1);
  car.FuelEconomyG = 2.5;
  car.Telemetry.LineName = QStringLiteral("T1");
  f.Feed(J("12", "1:30.000", "1:30.000"));
  EXPECT_DOUBLE_EQ(car.LapTimes[1].FuelUsed, 1.0);
  car.Laps = 1;
  car.CurrentLap = 2;
  f.Feed(J("12", "1:30.000", "3:00.000"));
  EXPECT_DOUBLE_EQ(car.LapTimes[2].FuelUsed, 2.0);
  // A pit lap starts the next lap from an empty count.
  car.Laps = 2;
  car.CurrentLap = 3;
  car.LapStatus = QStringLiteral("P");
  f.Feed(J("12", "1:30.000", "4:30.000"));
  EXPECT_DOUBLE_EQ(car.LapTimes[3].FuelUsed, 0.0);
}

TEST(RmonPassingRecords, FuelOfMissedLapsByTheirFlag) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 4, 5);
  car.FuelEconomyG = 2.5;  // 1.0 per lap
  car.FuelEconomyY = 5.0;  // 0.5 per lap
  car.LapTimes.SetLength(7);
  car.LapTimes[1].LapTime = 90000;
  car.LapTimes[1].FuelUsed = 1.0;
  car.LapTimes[4].TrackStatus = QStringLiteral("G");
  CurrentSession().LapPositionLists.SetLength(4);
  CurrentSession().LapPositionLists[3].SetLength(3);
  CurrentSession().LapPositionLists[3][1].TrackStatus = QStringLiteral("Y");
  f.Feed(J("12", "1:30.000", "7:30.000"));
  EXPECT_DOUBLE_EQ(car.LapTimes[2].FuelUsed, 2.0);
  EXPECT_DOUBLE_EQ(car.LapTimes[3].FuelUsed, 2.5);
  EXPECT_DOUBLE_EQ(car.LapTimes[4].FuelUsed, 3.5);
}

TEST(RmonPassingRecords, FuelResetByPitStopNotUnderRed) {
  for (const char* flag : {"G", "R"}) {
    DecoderFixture f;
    TCompetitorInfo& car = GreenCar(f, "12", 1, 2);
    car.FuelEconomyG = 0;  // no fuel figures of their own: only the stop touches the count
    car.FuelEconomyY = 0;
    CurrentSession().PitInLineIndex = 0;
    car.LapTimes.SetLength(4);
    car.LapTimes[1].FuelUsed = 3.0;
    car.Status = QStringLiteral("In Pit");
    car.PitStops = 1;
    car.LapTimes[2].Crossings.SetLength(1);
    car.LapTimes[2].Crossings[0].TrackStatus = QLatin1String(flag);
    f.Feed(J("12", "1:30.000", "3:00.000"));
    EXPECT_DOUBLE_EQ(car.LapTimes[1].FuelUsed, *flag == 'R' ? 3.0 : 0.0) << flag;
  }
}

TEST(RmonPassingRecords, LapOnOutsideTheLapListIsSkipped) {
  for (int32_t currentLap : {-1, 0, 50}) {
    DecoderFixture f;
    TCompetitorInfo& car = GreenCar(f, "12", 1, currentLap);
    car.FuelEconomyG = 2.5;
    car.FuelEconomyY = 2.5;
    CurrentSession().PitInLineIndex = 0;
    f.Feed(J("12", "1:30.000", "3:00.000"));
    EXPECT_EQ(car.LapTimes.Length(), 4) << currentLap;
    EXPECT_EQ(f.decoder.ErrorLogEntries, 0) << currentLap;
  }
}

// With a planned length of two hours too (a timed race: each car takes the flag at its line after
// the clock ran out), each stint ends at the lap its car took the flag on, not at the planned end.
TEST(RmonPassingRecords, CheckeredClosesTheStintsOfTheCarsAhead) {
  for (const double planned : {0.0, 7200.0}) {
    DecoderFixture f;
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.SessionDuration = planned;
    CurrentSession().LiveSessionInfo.FlagStartTime = 7200;
    CurrentSession().RankOrder.SetLength(6);
    for (int32_t rank = 1; rank <= 5; ++rank) {
      TCompetitorInfo& car = GreenCar(f, QByteArray::number(rank).constData(), 60, 61);
      const int32_t index = GetCompetitorIndex(CurrentSession(), QString::number(rank), -1, false);
      car.Rank = rank;
      car.ElapsedTime = rank == 3 ? 7100000 : 7200000 + rank * 1000;  // car 3 has not passed since the flag
      CurrentSession().RankOrder[rank] = TScoreboard{index, 60};
    }
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
    f.Feed(J("5", "1:30.000", "2:00:10.000"));
    for (int32_t rank = 1; rank <= 4; ++rank) {
      const TCompetitorInfo& car = f.Car(QString::number(rank));
      EXPECT_EQ(car.TrackStatus == u"K", rank != 3) << rank;
      EXPECT_EQ(car.Stints.IsEmpty(), rank == 3) << rank;
      if (rank != 3 && !car.Stints.IsEmpty()) {
        EXPECT_EQ(car.Stints.Last().EndTime, 7200000 + rank * 1000) << rank << " " << planned;
      }
    }
    ASSERT_FALSE(f.Car("5").Stints.IsEmpty());
    EXPECT_EQ(f.Car("5").Stints.Last().EndTime, 7210000) << planned;
    EXPECT_EQ(f.Car("5").Stints.Last().EndLap, 61) << planned;
  }
}

// The flag record's clock counts whole seconds: a leader who crossed in the second before the
// "Finish" record took the flag; a car that crossed a lap earlier did not.
TEST(RmonPassingRecords, TheLeaderWhoCrossedJustBeforeTheFinishRecordTookTheFlag) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStartTime = 7270;  // "02:01:10"
  CurrentSession().RankOrder.SetLength(4);
  const int64_t crossed[] = {0, 7269948, 7159000, 7159500};  // ms; the leader 0.052 s before the record
  for (int32_t rank = 1; rank <= 3; ++rank) {
    TCompetitorInfo& car = GreenCar(f, QByteArray::number(rank).constData(), 60, 61);
    car.Rank = rank;
    car.ElapsedTime = crossed[rank];
    CurrentSession().RankOrder[rank] =
        TScoreboard{GetCompetitorIndex(CurrentSession(), QString::number(rank), -1, false), 60};
  }
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  f.Feed(J("3", "1:52.000", "2:01:11.500"));
  EXPECT_EQ(f.Car("1").TrackStatus, "K");
  ASSERT_EQ(f.Car("1").Stints.Length(), 1);
  EXPECT_EQ(f.Car("1").Stints[0].EndTime, 7269948);
  EXPECT_NE(f.Car("2").TrackStatus, "K");
  EXPECT_TRUE(f.Car("2").Stints.IsEmpty());
}

TEST(RmonPassingRecords, DriversBestLap) {
  DecoderFixture f;
  TCompetitorInfo& car = GreenCar(f, "12", 0, 1);
  car.Driver = QStringLiteral("Ann Driver");
  f.Feed(J("12", "1:30.000", "1:30.000"));
  ASSERT_EQ(car.Drivers.Length(), 1);
  EXPECT_EQ(car.Drivers[0].BestLap, 1);
  EXPECT_EQ(car.Drivers[0].BestLapTime, 90000);
  car.Laps = 1;
  f.Feed(J("12", "1:35.000", "3:05.000"));
  EXPECT_EQ(car.Drivers[0].BestLapTime, 90000) << "a slower lap is no best";
}

TEST(RmonPassingRecords, BadInputIsSkipped) {
  DecoderFixture f;
  // Without any timing line the passing still completes its lap entry.
  TCompetitorInfo& car = GreenCar(f, "12", 0, 1);
  CurrentSession().TrackData.TimeLines.Clear();
  f.Feed(J("12", "1:30.000", "0:56.000"));
  EXPECT_EQ(car.LapTimes[0].LapTime, 90000);
  EXPECT_EQ(CurrentSession().FeedErrorText, "ERROR: Should not get here. No timelines defined (yet).\r\n");
  // A lap count no session reaches is refused before it sizes the lap list.
  car.Laps = 2000000000;
  f.Feed(J("12", "1:30.000", "3:00.000"));
  EXPECT_EQ(f.decoder.ErrorLogEntries, 1);
  EXPECT_EQ(car.LapTimes.Length(), 3);
}

TEST(RmonPassingRecords, QualifyingPassingCountsLaps) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.ElapsedTime = 300.0;
  EXPECT_EQ(f.Feed("$JQ,\"12\",\"1:30.000\",\"x\",\"y\",\"Active\",\"G\"").What, RmonEvent::Ranks);
  TCompetitorInfo& car = f.Car("12");
  EXPECT_EQ(car.Laps, 1);
  EXPECT_EQ(car.ElapsedTime, 300000);
  EXPECT_EQ(car.LapTimes[1].LapTime, 90000);
  EXPECT_EQ(car.LapTimes[1].ElapsedTime, 300000);
  EXPECT_EQ(car.LapTimes[1].TrackStatus, "G");
  EXPECT_EQ(car.Status, "Active");
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::LapCharts));
  // The session clock has not moved: the same record again changes nothing.
  f.Feed("$JQ,\"12\",\"1:31.000\",\"x\",\"y\",\"\",\"Y\"");
  EXPECT_EQ(car.Laps, 1);
  EXPECT_EQ(car.TrackStatus, "G");
  // A new clock: an empty state field empties the state.
  CurrentSession().LiveSessionInfo.ElapsedTime = 391.0;
  f.Feed("$JQ,\"12\",\"1:31.000\",\"x\",\"y\",\"\",\"Y\"");
  EXPECT_EQ(car.Laps, 2);
  EXPECT_EQ(car.Status, "");
  EXPECT_EQ(car.LapTimes[2].LapTime, 91000);
  EXPECT_EQ(car.AverageLapTime, 90500);
}

// Road America without line crossings (cut from a real 7-hour capture): car 257 laps every 3:01 to
// 3:14, longer than the "Max Track Time" of three minutes, without a break; car 70 has a slow lap of
// 4:01 and a 7:05 lap with a stop. Only the lap long against the car's own pace is a stop, and no
// car is shown in the pit lane, where the feed never shows one.
TEST(RmonPassingRecords, WithoutPitLinesOnlyALapLongAgainstTheCarsOwnPaceIsAStop) {
  const char* lines[] = {
      "$B,67,\"7 Hour\"",
      "$E,\"TRACKNAME\",\"Road America\"",
      "$E,\"TRACKLENGTH\",\"4.048\"",
      "$F,9999,\"06:55:49\",\"08:35:50\",\"00:04:10\",\"Green \"",
      "$J,\"257\",\"00:03:05.767\",\"00:06:22.877\"",
      "$G,7,\"257\",2,\"00:06:22.877\"",
      "$J,\"70\",\"00:03:09.722\",\"00:06:45.353\"",
      "$G,21,\"70\",2,\"00:06:45.353\"",
      "$J,\"257\",\"00:03:05.712\",\"00:09:28.589\"",
      "$G,11,\"257\",3,\"00:09:28.589\"",
      "$J,\"70\",\"00:03:05.452\",\"00:09:50.805\"",
      "$G,18,\"70\",3,\"00:09:50.805\"",
      "$J,\"257\",\"00:03:01.955\",\"00:12:30.544\"",
      "$G,13,\"257\",4,\"00:12:30.544\"",
      "$J,\"70\",\"00:03:28.363\",\"00:13:19.168\"",
      "$G,38,\"70\",4,\"00:13:19.168\"",
      "$J,\"257\",\"00:03:01.375\",\"00:15:31.919\"",
      "$G,13,\"257\",5,\"00:15:31.919\"",
      "$J,\"70\",\"00:03:02.125\",\"00:16:21.293\"",
      "$G,38,\"70\",5,\"00:16:21.293\"",
      "$J,\"257\",\"00:03:14.569\",\"00:18:46.488\"",
      "$G,14,\"257\",6,\"00:18:46.488\"",
      "$J,\"70\",\"00:04:01.561\",\"00:20:22.854\"",
      "$G,45,\"70\",6,\"00:20:22.854\"",
      "$J,\"257\",\"00:03:03.169\",\"00:21:49.657\"",
      "$G,18,\"257\",7,\"00:21:49.657\"",
      "$J,\"257\",\"00:03:01.098\",\"00:24:50.755\"",
      "$G,19,\"257\",8,\"00:24:50.755\"",
      "$J,\"70\",\"00:07:05.692\",\"00:27:28.546\"",
      "$G,45,\"70\",7,\"00:27:28.546\"",
      "$J,\"257\",\"00:03:01.854\",\"00:27:52.609\"",
      "$G,19,\"257\",9,\"00:27:52.609\"",
  };
  DecoderFixture f;
  CurrentSettings().MaxTrackTime = 180000;  // a floor a settings file may set
  for (const char* line : lines) f.Feed(QLatin1String(line));

  const TCompetitorInfo& steady = f.Car("257");
  EXPECT_EQ(steady.Laps, 9);
  EXPECT_EQ(steady.PitStops, 0);
  EXPECT_TRUE(steady.PitStopTimes.IsEmpty());
  EXPECT_EQ(steady.Status, "Active");

  const TCompetitorInfo& stopped = f.Car("70");
  EXPECT_EQ(stopped.Laps, 7);
  EXPECT_EQ(stopped.Status, "Active");
  EXPECT_EQ(stopped.PitStops, 1);
  ASSERT_EQ(stopped.PitStopTimes.Length(), 1);
  EXPECT_EQ(stopped.PitStopTimes[0].Lap, 7);
  EXPECT_EQ(stopped.PitStopTimes[0].StartTOD, 0) << "no pit-lane time the feed never sent";
  EXPECT_EQ(stopped.LastPitLap, 6);
  // Every window counts the stops from the one list.
  EXPECT_EQ(CountPitStops(stopped.PitStopTimes), stopped.PitStops);
}

namespace {

// Four cars spread round a 2:21-2:23 lap of a track without line crossings; a full-course yellow
// slows them all for two laps (4:17-4:58, then 2:30-3:05), and car 22 stops under green on its lap 9.
// Each row: car, its first crossing (ms), its lap times (ms); the records come in passing order.
struct CarLaps {
  const char* car;
  int64_t first;
  std::vector<int64_t> laps;
};

std::vector<QString> PassingOrder(const std::vector<CarLaps>& field) {
  struct Pass {
    int64_t at;
    QString car;
    int64_t lap;
    int32_t number, position;
  };
  std::vector<Pass> passes;
  for (size_t k = 0; k < field.size(); ++k) {
    int64_t at = field[k].first;
    for (size_t n = 0; n < field[k].laps.size(); ++n) {
      at += field[k].laps[n];
      passes.push_back({at, QLatin1String(field[k].car), field[k].laps[n], int32_t(n + 1), int32_t(k + 1)});
    }
  }
  std::sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) { return a.at < b.at; });
  const auto text = [](int64_t ms) {
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
  };
  std::vector<QString> lines = {QStringLiteral("$B,67,\"7 Hour\""), QStringLiteral("$E,\"TRACKLENGTH\",\"4.048\""),
                                QStringLiteral("$F,9999,\"06:55:49\",\"08:35:50\",\"00:00:01\",\"Green \"")};
  for (const Pass& p : passes) {
    lines.push_back(QStringLiteral("$J,\"%1\",\"%2\",\"%3\"").arg(p.car, text(p.lap), text(p.at)));
    lines.push_back(QStringLiteral("$G,%1,\"%2\",%3,\"%4\"").arg(p.position).arg(p.car).arg(p.number).arg(text(p.at)));
  }
  return lines;
}

// Every car's lap 5 is 1.8 to 2.1 times its best (a yellow), car 22's lap 9 alone is as long.
std::vector<CarLaps> FieldSlowOnLapFive() {
  return {
      {"11", 141210, {141210, 141530, 141388, 163340, 275670, 141977, 141402, 141650, 141210, 141833, 141502}},
      {"22", 113900, {141900, 142310, 141766, 141900, 298500, 142204, 141858, 142033, 291900, 142087, 141955}},
      {"33", 85410, {142410, 142687, 142195, 142410, 290770, 150640, 142521, 142389, 142870, 142418, 142266}},
      {"44", 58010, {143010, 143342, 142905, 143010, 257680, 184930, 143118, 143276, 143499, 143037, 143125}},
  };
}

// Car 22's 260 s lap 5 comes while three of the others have just run 205 s laps (no stop then);
// the normal laps they run next make it one.
std::vector<CarLaps> FieldOfAStopCountedLater() {
  return {
      {"11", 20000, {141000, 141200, 141100, 141300, 205000, 141000, 141000}},
      {"22", 0, {141000, 141500, 141200, 141300, 260000, 141100, 141400}},
      {"33", 40000, {141500, 141600, 141400, 141700, 205000, 141500, 141500}},
      {"44", 10000, {141800, 141900, 141700, 141600, 205000, 141800, 141800}},
      {"55", 60000, {142000, 142000, 142000, 142000, 142000, 142000, 142000}},
  };
}

// Feeds the field's passings with the session's tables open and a floor of three minutes.
void FeedFieldWithTable(DecoderFixture& f, const std::vector<CarLaps>& field) {
  f.OpenDatabase();
  CurrentSettings().MaxTrackTime = 180000;
  for (const QString& line : PassingOrder(field)) f.Feed(line);
}

}  // namespace

TEST(RmonPassingRecords, WithoutPitLinesALapTheWholeFieldRanSlowlyIsNoStop) {
  DecoderFixture f;
  CurrentSettings().MaxTrackTime = 180000;
  for (const QString& line : PassingOrder(FieldSlowOnLapFive())) f.Feed(line);

  // Every car's lap 5 is 1.8 to 2.1 times its best, as a stop would be, but so is everyone else's.
  for (const char* car : {"11", "33", "44"}) {
    EXPECT_EQ(f.Car(car).Laps, 11) << car;
    EXPECT_EQ(f.Car(car).PitStops, 0) << car;
    EXPECT_TRUE(f.Car(car).PitStopTimes.IsEmpty()) << car;
    EXPECT_EQ(f.Car(car).LapTimes.at(5).LapStatus, "T") << car;
  }
  const TCompetitorInfo& stopped = f.Car("22");
  EXPECT_EQ(stopped.PitStops, 1);
  ASSERT_EQ(stopped.PitStopTimes.Length(), 1);
  EXPECT_EQ(stopped.PitStopTimes[0].Lap, 9);
  EXPECT_EQ(stopped.LastPitLap, 8);
  EXPECT_EQ(stopped.LapTimes.at(9).LapStatus, "P") << "the stop's lap ended in the pit lane";
  EXPECT_EQ(stopped.LapTimes.at(5).LapStatus, "T");
}

// With no limit set (the program's start), the car's own pace and the field's judge a long lap on
// any circuit: on a short one a spin that costs half a lap but not a minute is no stop and a stop
// is one; on a long one a lap a minute slow is no stop and a stop is one. A fixed limit of three
// minutes misses the short circuit's stop, one of thirty minutes both.
TEST(RmonPassingRecords, WithoutPitLinesTheDefaultJudgesALongLapByTheCircuitsPace) {
  struct Case {
    const char* what;
    std::vector<CarLaps> field;
    const char* stopped;
    int32_t stopLap;
  };
  const Case cases[] = {
      {"short circuit",
       {{"1", 3000, {50100, 50300, 50200, 50400, 80500, 50300, 50200, 50100, 50300}},
        {"2", 0, {50500, 50600, 50400, 50700, 50500, 50600, 121000, 50400, 50500}},
        {"3", 6000, {51000, 51100, 50900, 51200, 51000, 51100, 51000, 50900, 51100}},
        {"4", 9000, {51500, 51400, 51600, 51500, 51400, 51500, 51600, 51400, 51500}}},
       "2",
       7},
      {"long circuit",
       {{"1", 10000, {240100, 240300, 240200, 300500, 240400, 240300, 240200, 240100}},
        {"2", 0, {241000, 241200, 240900, 241100, 241000, 241200, 240900, 241100}},
        {"3", 20000, {242000, 241800, 242100, 241900, 430000, 242000, 241800, 242100}},
        {"4", 30000, {243000, 243200, 242900, 243100, 243000, 243200, 242900, 243100}}},
       "3",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderFixture f;
    for (const QString& line : PassingOrder(c.field)) f.Feed(line);
    for (const CarLaps& laps : c.field) {
      const bool stopped = QLatin1String(laps.car) == QLatin1String(c.stopped);
      const TCompetitorInfo& car = f.Car(laps.car);
      EXPECT_EQ(car.Laps, int32_t(laps.laps.size())) << laps.car;
      EXPECT_EQ(car.PitStops, stopped ? 1 : 0) << laps.car;
      if (stopped && car.PitStopTimes.Length() == 1) {
        EXPECT_EQ(car.PitStopTimes[0].Lap, c.stopLap);
      }
    }
  }
}

// A long lap is judged once more when the field has run its minutes, after the standing wrote its
// SessionLog row: the row takes the judgement. On lap 5 of the first field car 44 passes first, its
// lap counted a stop against the field's lap 4, then withdrawn as the others' laps 5 come as slowly.
// In the second, car 22's 260 s lap 5 comes while three of the others have just run 205 s laps (no
// stop then), and the normal laps they run next make it one.
TEST(RmonPassingRecords, TheSessionLogRowOfALongLapTakesItsLaterJudgement) {
  struct Case {
    const char* what;
    std::vector<CarLaps> field;
    std::pair<const char*, int32_t> pitLap;  // the only lap ending in the pit lane
  };
  const Case cases[] = {
      {"withdrawn", FieldSlowOnLapFive(), {"22", 9}},
      {"counted later", FieldOfAStopCountedLater(), {"22", 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderFixture f;
    FeedFieldWithTable(f, c.field);
    for (const CarLaps& laps : c.field) {
      const TCompetitorInfo& car = f.Car(laps.car);
      ASSERT_EQ(car.Laps, int32_t(laps.laps.size())) << laps.car;
      for (int32_t lap = 1; lap <= car.Laps; ++lap) {
        const QString status = LapStatusOfLap(car, lap);
        // The first laps' letters follow the start; from lap 3 only the stop's lap is a pit lap.
        const bool pit = QLatin1String(laps.car) == QLatin1String(c.pitLap.first) && lap == c.pitLap.second;
        if (lap >= 3) {
          EXPECT_EQ(status, pit ? "P" : "T") << laps.car << " lap " << lap;
        }
        EXPECT_EQ(rmontest::Count(QStringLiteral("SELECT count(*) FROM SessionLog WHERE Number = '%1' AND Laps = %2 "
                                                 "AND LapStatus = '%3'")
                                      .arg(QLatin1String(laps.car))
                                      .arg(lap)
                                      .arg(status)),
                  1)
            << laps.car << " lap " << lap << " " << status.toStdString();
      }
    }
    EXPECT_EQ(f.Car(c.pitLap.first).PitStops, 1);
  }
}

// A stop seen from an overlong lap ends the car's stint with that lap, and its out lap starts the
// next where the lap times put the pit exit: the out lap's end less the car's usual green lap, as a
// saved file without pit times reads back. A long lap withdrawn (the whole field as slow) leaves
// one stint. Car 22 of the first field stops on lap 9 (ends 1698.271 s), its out lap 10 ends at
// 1840.358 s, its usual lap 142.033 s; car 44's lap 5 is counted, then withdrawn. In the second,
// car 22's lap 5 (ends 825 s) is counted once the others run normal laps, after its out lap 6 is
// in; that lap (141.1 s) is quicker than its usual 141.3 s, so the exit is the lap's start.
TEST(RmonPassingRecords, WithoutPitLinesALongLapStopEndsTheStintAndItsOutLapStartsTheNext) {
  struct Case {
    const char* what;
    std::vector<CarLaps> field;
    int32_t stopLap;
    int32_t stopEnd;
    int32_t exit;
  };
  const Case cases[] = {
      {"counted at once", FieldSlowOnLapFive(), 9, 1698271, 1840358 - 142033},
      {"counted later", FieldOfAStopCountedLater(), 5, 825000, 825000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderFixture f;
    FeedFieldWithTable(f, c.field);
    const TCompetitorInfo& stopped = f.Car("22");
    ASSERT_EQ(stopped.PitStops, 1);
    ASSERT_EQ(stopped.Stints.Length(), 2);
    EXPECT_EQ(stopped.Stints[0].EndLap, c.stopLap);
    EXPECT_EQ(stopped.Stints[0].EndTime, c.stopEnd);
    EXPECT_EQ(stopped.Stints[1].StartLap, c.stopLap + 1);
    EXPECT_EQ(stopped.Stints[1].StartTime, c.exit);
    EXPECT_EQ(stopped.Stints[1].EndTime, 0) << "running still";
    for (const CarLaps& laps : c.field) {
      if (QLatin1String(laps.car) == QLatin1String("22")) continue;
      EXPECT_EQ(f.Car(laps.car).Stints.Length(), 1) << laps.car;
      if (f.Car(laps.car).Stints.Length() == 1) {
        EXPECT_EQ(f.Car(laps.car).Stints[0].EndTime, 0) << laps.car;
      }
    }
    // The table holds the stints the car holds.
    EXPECT_EQ(rmontest::Count(QStringLiteral("SELECT count(*) FROM Stints WHERE Number = '22'")), 2);
    EXPECT_EQ(rmontest::Count(QStringLiteral("SELECT count(*) FROM Stints WHERE Number = '44'")), 1);
  }
}

// Cut from the finish of a club 8-hour race without line crossings, joined after a gap of hours:
// car 55's long lap (from 7:06:39.062) comes as a passing at 7:38:35.661 as lap 96, the feed takes
// the lap back and sends it again to the line at 7:40:38.594. It is one stop, counted at the later
// end; car 4 laps on meanwhile.
TEST(RmonPassingRecords, TheSameLongLapSentTwiceIsOneStop) {
  const char* lines[] = {
      "$B,36,\"Barber - Saturday - 8 Hour\"",
      "$F,9999,\"07:58:23\",\"09:01:36\",\"00:01:36\",\"Green \"",
      "$J,\"4\",\"00:00:00.000\",\"00:01:36.479\"",
      "$G,13,\"4\",,\"00:01:36.479\"",
      "$J,\"55\",\"00:00:00.000\",\"00:02:02.363\"",
      "$G,52,\"55\",,\"00:02:02.363\"",
      "$J,\"4\",\"00:01:37.134\",\"00:03:13.613\"",
      "$G,12,\"4\",1,\"00:03:13.613\"",
      "$J,\"55\",\"00:01:58.804\",\"00:04:01.167\"",
      "$G,55,\"55\",1,\"00:04:01.167\"",
      "$J,\"4\",\"00:01:34.504\",\"00:04:48.117\"",
      "$G,10,\"4\",2,\"00:04:48.117\"",
      "$G,55,\"55\",2,\"00:05:54.021\"",
      "$J,\"4\",\"00:01:34.302\",\"00:06:22.419\"",
      "$G,9,\"4\",3,\"00:06:22.419\"",
      "$J,\"55\",\"00:01:53.585\",\"00:07:47.606\"",
      "$G,55,\"55\",3,\"00:07:47.606\"",
      "$J,\"4\",\"00:01:33.907\",\"00:07:56.326\"",
      "$G,9,\"4\",4,\"00:07:56.326\"",
      "$J,\"4\",\"00:01:33.069\",\"00:09:29.395\"",
      "$G,9,\"4\",5,\"00:09:29.395\"",
      "$J,\"55\",\"00:02:14.118\",\"00:10:01.724\"",
      "$G,55,\"55\",4,\"00:10:01.724\"",
      "$J,\"4\",\"00:01:35.059\",\"00:11:04.454\"",
      "$G,9,\"4\",6,\"00:11:04.454\"",
      "$F,9999,\"00:27:48\",\"16:32:11\",\"07:32:11\",\"Green \"",
      "$J,\"4\",\"00:01:34.560\",\"07:32:12.520\"",
      "$G,6,\"4\",228,\"07:32:12.520\"",
      "$J,\"4\",\"00:01:34.858\",\"07:33:47.378\"",
      "$G,6,\"4\",229,\"07:33:47.378\"",
      "$J,\"4\",\"00:01:34.709\",\"07:35:22.087\"",
      "$G,6,\"4\",230,\"07:35:22.087\"",
      "$G,6,\"4\",231,\"07:36:57.102\"",
      "$J,\"4\",\"00:01:35.015\",\"07:36:57.102\"",
      "$J,\"4\",\"00:01:35.887\",\"07:38:32.989\"",
      "$G,6,\"4\",232,\"07:38:32.989\"",
      "$J,\"55\",\"00:31:56.599\",\"07:38:35.661\"",
      "$G,49,\"55\",96,\"07:38:35.661\"",
      "$G,49,\"55\",95,\"07:06:39.062\"",
      "$J,\"4\",\"00:01:33.955\",\"07:40:06.944\"",
      "$G,6,\"4\",233,\"07:40:06.944\"",
      "$J,\"55\",\"00:33:59.532\",\"07:40:38.594\"",
      "$G,49,\"55\",96,\"07:40:38.594\"",
      "$J,\"4\",\"00:01:35.296\",\"07:41:42.240\"",
      "$G,6,\"4\",234,\"07:41:42.240\"",
      "$J,\"55\",\"00:01:50.698\",\"07:42:29.292\"",
      "$G,49,\"55\",97,\"07:42:29.292\"",
  };
  DecoderFixture f;
  for (const char* line : lines) f.Feed(QLatin1String(line));

  const TCompetitorInfo& car = f.Car("55");
  EXPECT_EQ(car.Laps, 97);
  EXPECT_EQ(car.PitStops, 1);
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 96);
  EXPECT_EQ(car.PitStopTimes[0].ElapsedTime, 27638594) << "at the later end";
  EXPECT_EQ(f.Car("4").PitStops, 0);
}

// Cut from a club capture without line crossings: lap 1 of car 60 is corrected by 2 ms, the feed
// then sends the first passing again; later passings of laps the car has come again in a burst.
TEST(RmonPassingRecords, ACorrectedOrRepeatedPassingMakesNoLapAndNoStop) {
  const char* lines[] = {
      "$B,67,\"8 Hour\"",
      "$F,9999,\"06:55:49\",\"08:35:50\",\"00:00:01\",\"Green \"",
      "$J,\"60\",\"00:02:26.423\",\"00:03:55.939\"",
      "$G,22,\"60\",1,\"00:03:55.939\"",
      "$J,\"60\",\"00:02:26.421\",\"00:03:55.937\"",
      "$G,22,\"60\",1,\"00:03:55.937\"",
      "$J,\"60\",\"00:02:26.423\",\"00:03:55.939\"",
      "$J,\"60\",\"00:02:24.880\",\"00:06:20.817\"",
      "$G,21,\"60\",2,\"00:06:20.817\"",
      "$J,\"60\",\"00:02:26.421\",\"00:03:55.937\"",
      "$J,\"60\",\"00:02:26.423\",\"00:03:55.939\"",
      "$J,\"60\",\"00:02:24.880\",\"00:06:20.817\"",
  };
  DecoderFixture f;
  CurrentSettings().MaxTrackTime = 60000;  // every lap here is overlong by the setting alone
  for (const char* line : lines) f.Feed(QLatin1String(line));

  const TCompetitorInfo& car = f.Car("60");
  EXPECT_EQ(car.Laps, 2);
  EXPECT_EQ(car.PitStops, 0);
  EXPECT_TRUE(car.PitStopTimes.IsEmpty());
  EXPECT_EQ(car.LapTimes.at(1).LapTime, 146423) << "the passing sent last stands";
  EXPECT_EQ(car.LapTimes.at(2).LapTime, 144880);
  EXPECT_EQ(car.LapTimes.at(2).ElapsedTime, 380817);
  for (int32_t lap = 3; lap < car.LapTimes.Length(); ++lap)
    EXPECT_EQ(std::as_const(car.LapTimes)[lap].ElapsedTime, 0) << "no lap " << lap;
}

// Cut from the Sebring test session: car 44's lap 29 first comes as 3.054 s, the feed takes it back
// ($G 28, 27, 28) and sends the real lap 29; car 40's last passing carries a new lap time with the
// previous lap's total, and the standing that follows counts the lap at the right total.
TEST(RmonPassingRecords, OutsideRacesTheLapListFollowsTheFeedsCount) {
  const char* lines[] = {
      "$B,32,\"Test Session 4\"",
      "$F,9999,\"00:00:00\",\"09:30:00\",\"01:30:00\",\"Green \"",
      "$G,6,\"44\",26,\"01:32:38.091\"",
      "$G,1,\"40\",44,\"01:53:27.935\"",
      "$J,\"44\",\"00:02:05.533\",\"01:34:43.624\"",
      "$G,7,\"44\",27,\"01:34:43.624\"",
      "$J,\"44\",\"00:15:08.591\",\"01:49:52.215\"",
      "$G,7,\"44\",28,\"01:49:52.215\"",
      "$J,\"44\",\"00:00:03.054\",\"01:49:55.269\"",
      "$G,6,\"44\",29,\"01:49:55.269\"",
      "$G,7,\"44\",28,\"01:49:52.215\"",
      "$G,7,\"44\",27,\"01:34:43.624\"",
      "$G,7,\"44\",28,\"01:49:52.215\"",
      "$J,\"40\",\"00:02:11.930\",\"01:55:39.865\"",
      "$G,1,\"40\",45,\"01:55:39.865\"",
      "$J,\"40\",\"00:02:11.721\",\"01:57:51.586\"",
      "$G,1,\"40\",46,\"01:57:51.586\"",
      "$J,\"44\",\"00:04:11.361\",\"01:54:03.576\"",
      "$G,8,\"44\",29,\"01:54:03.576\"",
      "$J,\"44\",\"00:02:26.468\",\"01:56:30.044\"",
      "$G,8,\"44\",30,\"01:56:30.044\"",
      "$J,\"40\",\"00:02:12.100\",\"01:57:51.586\"",
      "$G,1,\"40\",46,\"01:57:51.586\"",
      "$G,1,\"40\",47,\"02:00:03.686\"",
  };
  DecoderFixture f;
  for (const char* line : lines) f.Feed(QLatin1String(line));
  ASSERT_NE(CurrentSession().LiveSessionInfo.RunType, "R");

  const TCompetitorInfo& taken = f.Car("44");
  EXPECT_EQ(taken.Laps, 30);
  EXPECT_EQ(taken.LapTimes.at(28).LapTime, 908591);
  EXPECT_EQ(taken.LapTimes.at(29).LapTime, 251361);
  EXPECT_EQ(taken.LapTimes.at(29).ElapsedTime, 6843576);
  EXPECT_EQ(taken.LapTimes.at(30).LapTime, 146468);
  for (int32_t lap = 0; lap < taken.LapTimes.Length(); ++lap)
    EXPECT_NE(std::as_const(taken.LapTimes)[lap].LapTime, 3054) << "the lap taken back is gone, lap " << lap;

  const TCompetitorInfo& last = f.Car("40");
  EXPECT_EQ(last.Laps, 47);
  EXPECT_EQ(last.LapTimes.at(46).LapTime, 131721);
  EXPECT_EQ(last.LapTimes.at(47).LapTime, 132100);
  EXPECT_EQ(last.LapTimes.at(47).ElapsedTime, 7203686);
}

// Cut from the end of the 8-hour club race: after a reset the timing system sends car 150's passing
// again with its last total and the time since that passing as the lap time (11:57.055), a lap no
// standing counts. The car keeps its last lap's time and speed (the live sections' time and pace read
// them). A standing that counts the lap at the total the lap time gives places it, in a race or not.
TEST(RmonPassingRecords, ALapTimeWithTheLastTotalStandsOnlyOnceALapIsCounted) {
  struct Case {
    const char* run;
    const char* standing;
    int32_t laps;
    int64_t lapTime;
  };
  const Case cases[] = {
      {"$B,36,\"Barber - Saturday - 8 Hour\"", "$G,15,\"150\",234,\"07:58:44.442\"", 234, 101281},
      {"$B,36,\"Barber - Saturday - 8 Hour\"", "$G,15,\"150\",235,\"08:10:41.497\"", 235, 717055},
      {"$B,5,\"Test Session\"", "$G,15,\"150\",234,\"07:58:44.442\"", 234, 101281},
      {"$B,5,\"Test Session\"", "$G,15,\"150\",235,\"08:10:41.497\"", 235, 717055},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run << " " << c.standing);
    DecoderFixture f;
    for (const char* line : {
             "$E,\"TRACKLENGTH\",\"2.380\"",
             c.run,
             "$F,9999,\"00:02:52\",\"16:57:07\",\"07:57:07\",\"Green \"",
             "$J,\"150\",\"00:01:39.907\",\"07:57:03.161\"",
             "$G,16,\"150\",233,\"07:57:03.161\"",
             "$J,\"150\",\"00:01:41.281\",\"07:58:44.442\"",
             "$G,16,\"150\",234,\"07:58:44.442\"",
             "$F,9999,\"00:00:00\",\"17:10:42\",\"08:10:42\",\"Finish\"",
             "$J,\"150\",\"00:11:57.055\",\"07:58:44.442\"",
             c.standing,
         })
      f.Feed(QLatin1String(line));
    const TCompetitorInfo& car = f.Car("150");
    EXPECT_EQ(car.Laps, c.laps);
    EXPECT_EQ(car.LapTime, c.lapTime);
    EXPECT_DOUBLE_EQ(car.LastSpeed, 2.380 / (double(c.lapTime) / 1000.0) * 3600.0);
    // The lap that ended at the repeated total keeps its own time.
    for (int32_t lap = 0; lap < car.LapTimes.Length(); ++lap)
      if (std::as_const(car.LapTimes)[lap].ElapsedTime == 28724442) {
        EXPECT_EQ(std::as_const(car.LapTimes)[lap].LapTime, 101281) << "lap " << lap;
      }
  }
}

// A lap the feed took back and the car ran again leaves nothing of the lap taken back: its place
// (set from the bogus best lap it gave) is worked out again from the records that follow.
TEST(RmonPassingRecords, ALapRunAgainTakesItsPlaceAfresh) {
  DecoderFixture f;
  f.Feed("$B,32,\"Test Session 4\"");
  f.GoGreen();
  f.Feed(J("44", "00:02:00.000", "00:02:00.000"));
  f.Feed("$G,1,\"44\",1,\"00:02:00.000\"");
  f.Feed("$H,1,\"44\",1,\"00:02:00.000\"");
  f.Feed(J("45", "00:02:01.000", "00:02:01.000"));
  f.Feed("$G,2,\"45\",1,\"00:02:01.000\"");
  f.Feed("$H,2,\"45\",1,\"00:02:01.000\"");
  // A passing sent twice: a lap of 3 s, the best of the field.
  f.Feed(J("44", "00:00:03.054", "00:02:03.054"));
  f.Feed("$G,1,\"44\",2,\"00:02:03.054\"");
  f.Feed("$H,1,\"44\",2,\"00:00:03.054\"");
  ASSERT_NE(CurrentSession().LiveSessionInfo.RunType, "R");
  ASSERT_EQ(f.Car("44").LapTimes.at(2).Rank, 1);
  // Taken back, then run again.
  f.Feed("$G,2,\"44\",1,\"00:02:00.000\"");
  f.Feed("$H,2,\"44\",1,\"00:02:00.000\"");
  f.Feed(J("44", "00:02:05.000", "00:04:05.000"));
  f.Feed("$G,2,\"44\",2,\"00:04:05.000\"");
  f.Feed("$H,2,\"44\",1,\"00:02:00.000\"");
  const TCompetitorInfo& car = f.Car("44");
  EXPECT_EQ(car.LapTimes.at(2).LapTime, 125000);
  EXPECT_EQ(car.LapTimes.at(2).Rank, 2);
  EXPECT_EQ(car.FastTime, 120000);
  EXPECT_EQ(car.FastLap, 1);
}

// The feed takes laps back with the passing itself: the lap after car 44's first is run again,
// beginning where that lap ended and ending after the car's latest, and no standing comes between.
// The laps taken back (the bogus 3 s lap and the lap after it) are gone at once.
TEST(RmonPassingRecords, APassingThatRunsALapAgainTakesTheLaterLapsAway) {
  DecoderFixture f;
  f.Feed("$B,32,\"Test Session 4\"");
  f.GoGreen();
  f.Feed(J("44", "00:02:00.000", "00:02:00.000"));
  f.Feed("$G,1,\"44\",1,\"00:02:00.000\"");
  f.Feed(J("44", "00:00:03.054", "00:02:03.054"));
  f.Feed("$G,1,\"44\",2,\"00:02:03.054\"");
  f.Feed(J("44", "00:01:58.000", "00:04:01.054"));
  f.Feed("$G,1,\"44\",3,\"00:04:01.054\"");
  ASSERT_EQ(f.Car("44").Laps, 3);
  f.Feed(J("44", "00:02:05.000", "00:04:05.000"));
  const auto expectLapsTakenAway = [&](const char* when) {
    SCOPED_TRACE(when);
    const TCompetitorInfo& car = f.Car("44");
    EXPECT_EQ(car.Laps, 2);
    EXPECT_EQ(car.CurrentLap, 3);
    EXPECT_EQ(car.LapTimes.at(2).LapTime, 125000);
    EXPECT_EQ(car.LapTimes.at(2).ElapsedTime, 245000);
    for (int32_t lap = 3; lap < car.LapTimes.Length(); ++lap)
      EXPECT_EQ(std::as_const(car.LapTimes)[lap].ElapsedTime, 0) << "the lap taken back is gone, lap " << lap;
  };
  expectLapsTakenAway("the passing");
  // The standing that follows counts the laps the passing left; it takes nothing back itself.
  f.Feed("$G,1,\"44\",2,\"00:04:05.000\"");
  expectLapsTakenAway("the standing");
}

// The second-best lap follows the passings: the fastest of the laps other than the best, whichever
// order they come in (slower, then faster, then slower again).
TEST(RmonPassingRecords, TheSecondBestLapIsTheBestOfTheOthers) {
  DecoderFixture f;
  f.Feed("$B,32,\"Test Session 4\"");
  f.GoGreen();
  const char* passings[][2] = {{"00:01:35.000", "00:01:35.000"},
                               {"00:01:30.000", "00:03:05.000"},
                               {"00:01:33.000", "00:04:38.000"},
                               {"00:01:32.000", "00:06:10.000"},
                               {"00:01:34.000", "00:07:44.000"}};
  int lap = 0;
  for (const auto& p : passings) {
    f.Feed(J("44", p[0], p[1]));
    f.Feed(QStringLiteral("$G,1,\"44\",%1,\"%2\"").arg(++lap).arg(QLatin1String(p[1])));
    f.Feed(lap == 1 ? "$H,1,\"44\",1,\"00:01:35.000\"" : "$H,1,\"44\",2,\"00:01:30.000\"");
  }
  const TCompetitorInfo& car = f.Car("44");
  EXPECT_EQ(car.FastTime, 90000);
  EXPECT_EQ(car.SecondBestTime, 92000);
  EXPECT_EQ(car.SecondBestLap, 4);
}

// A capture joined from two evenings, on a track without pit lines: car 22 stood on lap 143 the
// evening before; today its first passing is a lap of 14 minutes (a stop), and only its standing
// that follows says which lap that was (179: the laps between were run while nothing was received).
// The stop, and the stint it ends, are on lap 179; the next stint starts on lap 180.
TEST(RmonPassingRecords, AfterASpliceAStopIsOnTheLapTheFeedScoresToday) {
  DecoderFixture f;
  f.OpenDatabase();
  CurrentSettings().MaxTrackTime = 180000;
  const char* const lines[] = {
      "$B,36,\"Saturday 8 Hour\"",
      "$A,\"11\",\"11\",1001,\"Ann\",\"Arlt\",\"\",1",
      "$A,\"22\",\"22\",1002,\"Bo\",\"Bell\",\"\",1",
      "$G,1,\"11\",239,\"07:42:55.354\"",
      "$G,2,\"22\",143,\"07:42:12.107\"",
      "$H,2,\"22\",130,\"00:01:44.409\"",
      "$F,9999,\"00:16:57\",\"16:43:03\",\"07:43:03\",\"Green \"",
      "$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"",
      "$J,\"11\",\"00:01:35.668\",\"07:55:30.914\"",
      "$G,1,\"11\",218,\"07:55:30.914\"",
      "$J,\"11\",\"00:01:35.000\",\"07:57:05.914\"",
      "$G,1,\"11\",219,\"07:57:05.914\"",
      "$J,\"22\",\"00:14:14.696\",\"07:58:34.467\"",
      "$G,2,\"22\",179,\"07:58:34.467\"",
      "$J,\"11\",\"00:01:35.100\",\"07:58:41.014\"",
      "$G,1,\"11\",220,\"07:58:41.014\"",
      "$J,\"22\",\"00:01:44.496\",\"08:00:18.963\"",
      "$G,2,\"22\",180,\"08:00:18.963\"",
  };
  for (const char* line : lines) f.Feed(line);
  const TCompetitorInfo& car = f.Car("22");
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 179);
  EXPECT_EQ(car.LastPitLap, 178);
  ASSERT_EQ(car.Stints.Length(), 2);
  EXPECT_EQ(car.Stints[0].EndLap, 179);
  EXPECT_EQ(car.Stints[0].EndTime, 28714467);
  EXPECT_EQ(car.Stints[1].StartLap, 180);
  EXPECT_EQ(rmontest::Count(QStringLiteral("SELECT count(*) FROM Stints WHERE Number = '22' AND EndLap = 179")), 1);
}

// A car parked for 20 minutes when the chequered flag came out (its stint ended at its last lap,
// 184) drives on to take the flag: its long lap's passing, before its standing, ends the stint on
// lap 185 at 8:01:19.131, whether or not that lap counts as a stop.
TEST(RmonPassingRecords, ACarParkedAtTheChequerThatTakesTheFlagEndsItsStintThere) {
  DecoderFixture f;
  f.Feed("$B,36,\"Saturday 8 Hour\"");
  f.Feed("$A,\"11\",\"11\",1001,\"Ann\",\"Arlt\",\"\",1");
  f.Feed("$A,\"66\",\"66\",1066,\"Flo\",\"Funk\",\"\",1");
  f.Feed("$F,9999,\"00:30:00\",\"15:30:00\",\"07:30:00\",\"Green \"");
  f.Feed("$J,\"66\",\"00:01:40.000\",\"07:39:00.859\"");
  f.Feed("$G,2,\"66\",183,\"07:39:00.859\"");
  f.Feed("$J,\"66\",\"00:01:40.000\",\"07:40:40.859\"");
  f.Feed("$G,2,\"66\",184,\"07:40:40.859\"");
  // Car 11 laps on, 95 s a lap, to the flag; the clock record after each lap.
  const auto clock = [](int32_t at) {
    return QStringLiteral("%1:%2:%3")
        .arg(at / 3600, 2, 10, QLatin1Char('0'))
        .arg(at / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(at % 60, 2, 10, QLatin1Char('0'));
  };
  for (int32_t lap = 201, at = 7 * 3600 + 31 * 60; at <= 8 * 3600 + 13; ++lap, at += 95) {
    f.Feed(QStringLiteral("$J,\"11\",\"00:01:35.000\",\"%1.000\"").arg(clock(at)));
    f.Feed(QStringLiteral("$G,1,\"11\",%1,\"%2.000\"").arg(lap).arg(clock(at)));
    f.Feed(QStringLiteral("$F,9999,\"00:00:00\",\"%1\",\"%2\",\"Green \"").arg(clock(at + 8 * 3600), clock(at)));
  }
  f.Feed("$F,9999,\"00:00:00\",\"16:00:13\",\"08:00:13\",\"Finish\"");
  const TCompetitorInfo& car = f.Car("66");
  ASSERT_FALSE(car.Stints.IsEmpty());
  EXPECT_EQ(car.Stints.Last().EndLap, 184) << "parked at the flag";
  f.Feed("$J,\"66\",\"00:20:38.272\",\"08:01:19.131\"");
  f.Feed("$G,2,\"66\",185,\"08:01:19.131\"");
  f.Feed("$F,9999,\"00:00:00\",\"16:01:20\",\"08:01:20\",\"Finish\"");
  EXPECT_EQ(car.Stints.Last().EndLap, 185);
  EXPECT_EQ(car.Stints.Last().EndTime, 28879131);
}
