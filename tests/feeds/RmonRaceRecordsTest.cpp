#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>
#include <vector>

#include "feeds/RmonTestSupport.h"
#include "model/LapDetails.h"
#include "model/Stints.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "store/CsvExport.h"
#include "model/SessionChanges.h"

using rmontest::Count;
using rmontest::DecoderFixture;

namespace {

// A race under way: run type "R", green flag, three decimals in every gap.
void StartRace(DecoderFixture& f) {
  f.Feed("$B,5,\"Race\"");
  f.GoGreen();
}

int32_t Index(const QString& number) { return GetCompetitorIndex(CurrentSession(), number, -1, false); }

}  // namespace

TEST(RmonRaceRecords, LapTimeFromTheGrowthOfTheTotal) {
  DecoderFixture f;
  StartRace(f);
  const RmonResult rc = f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  EXPECT_EQ(rc, RmonCarResult(RmonEvent::Standing, Index("7")));
  f.Feed("$G,1,\"7\",2,\"00:03:00.500\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.LapTime, 90500);
  EXPECT_EQ(car.LapTimes.at(2).LapTime, 90500);
  EXPECT_EQ(car.LapTimes.at(2).Rank, 1);
  EXPECT_EQ(car.LapTimes.at(2).LapStatus, "T");
  EXPECT_EQ(car.CurrentLap, 3);
  EXPECT_EQ(car.LapsLed, 2);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeaderLap, 3);
  EXPECT_EQ(CurrentSession().LapPositionLists.at(2).at(1).Number, "7");

  // A repeat changes no lap data.
  Changes(CurrentSession()).Clear();
  f.Feed("$G,1,\"7\",2,\"00:03:00.500\"");
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::LapCharts));
  EXPECT_EQ(f.Car("7").LapsLed, 2);
  EXPECT_EQ(f.Car("7").LapTime, 90500);
}

TEST(RmonRaceRecords, GapTextsAndAverageSpeed) {
  DecoderFixture f;
  StartRace(f);
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  f.Feed("$G,1,\"7\",40,\"01:00:00.000\"");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.AverageSpeed, 80.0);
  f.Feed("$G,2,\"8\",40,\"01:01:23.456\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "83.456");
  EXPECT_EQ(f.Car("8").BehindPrev, "83.456");
  EXPECT_EQ(f.Car("8").LapTimes.at(40).BehindLeader, "83.456");
  CurrentSettings().MainOptions.ShowMinutes = true;
  f.Feed("$G,3,\"9\",40,\"01:01:23.457\"");
  EXPECT_EQ(f.Car("9").BehindLeader, "1:23.457");
  CurrentSettings().MainOptions.ShowMinutes = false;

  // The leader's next lap recomputes everyone: car 8, one lap down but ahead of the leader's latest
  // crossing, keeps its time gap at its own crossing.
  f.Feed("$G,1,\"7\",41,\"01:01:30.000\"");
  EXPECT_EQ(f.Car("7").BehindLeader, "0.000");
  EXPECT_EQ(f.Car("7").BehindPrev, "---");
  EXPECT_EQ(f.Car("8").BehindLeader, "83.456");
  EXPECT_EQ(f.Car("8").LapsBehindLeader, 0);
}

TEST(RmonRaceRecords, OneLapDownShowsItsGapOrTheLap) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",10,\"00:15:00.000\"");
  f.Feed("$G,2,\"8\",10,\"00:15:20.000\"");
  f.Feed("$G,3,\"9\",10,\"00:15:40.000\"");
  // The leader completes lap 11 at 16:30; car 8 has not yet: it shows its gap at its last crossing.
  f.Feed("$G,1,\"7\",11,\"00:16:30.000\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "20.000");
  EXPECT_EQ(f.Car("9").BehindPrev, "20.000");
  // Car 8 reports lap 11 later: same lap again.
  f.Feed("$G,2,\"8\",11,\"00:16:51.000\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "21.000");
  // Car 9 a lap down after the leader's line: its own record measures it the same way as the
  // leader's recomputation (not as a negative lap-time gap).
  f.Feed("$G,1,\"7\",12,\"00:18:00.000\"");
  f.Feed("$G,3,\"9\",11,\"00:17:10.000\"");
  EXPECT_EQ(f.Car("9").BehindLeader, "40.000");
  EXPECT_EQ(f.Car("9").BehindPrev, "19.000");
  // A car two laps down after the leader's crossing shows laps.
  f.Feed("$G,4,\"10\",10,\"00:18:05.000\"");
  EXPECT_EQ(f.Car("10").BehindLeader, "2L");
}

// The chequered flag out before the winner's last crossing: the cars it has lapped on the way will
// not make the lap up, so they read in laps, not as the gap on the road.
TEST(RmonRaceRecords, UnderTheChequeredFlagFewerLapsReadInLaps) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",10,\"00:15:00.000\"");
  f.Feed("$G,2,\"8\",10,\"00:15:20.000\"");
  f.Feed("$G,3,\"9\",8,\"00:15:40.000\"");
  f.Feed("$F,0,\"00:00:00\",\"10:16:29.000\",\"00:16:29.000\",\"Finish\"");
  ASSERT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "K");
  f.Feed("$G,1,\"7\",11,\"00:16:30.000\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "1L");
  EXPECT_EQ(f.Car("8").LapsBehindLeader, 1);
  EXPECT_EQ(f.Car("9").BehindLeader, "3L");
  EXPECT_EQ(f.Car("9").BehindPrev, "2L");
}

TEST(RmonRaceRecords, LeadChangesAndYellowLaps) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,1,\"8\",1,\"00:01:29.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeadChanges, 0) << "a change on lap 1 is no lead change";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Leader, "8");
  for (int lap = 2; lap <= 11; ++lap)
    f.Feed(QStringLiteral("$G,1,\"8\",%1,\"00:%2:00.000\"").arg(lap).arg(lap * 2, 2, 10, QLatin1Char('0')));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeadChanges, 0);
  f.Feed("$G,1,\"7\",12,\"00:23:59.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeadChanges, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LapLeaderCount, 2);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Leader, "7");
  // With the change's own session time, the car's race time.
  EXPECT_TRUE(f.decoder.StatsMessage.endsWith(" New Leader, Car #7 on LAP 12 at 23:59"))
      << f.decoder.StatsMessage.toStdString();
  EXPECT_EQ(CurrentSession().MostLapsLed, 11);

  const int32_t green = CurrentSession().LiveSessionInfo.GreenLaps;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  CurrentSession().LiveSessionInfo.YellowFlagSeen = false;
  f.Feed("$G,2,\"8\",12,\"00:24:10.000\"");
  EXPECT_TRUE(CurrentSession().LiveSessionInfo.YellowFlagSeen);
  EXPECT_TRUE(f.decoder.StatsMessage.endsWith(" Yellow Flag at lap:13")) << f.decoder.StatsMessage.toStdString();
  f.Feed("$G,1,\"7\",13,\"00:26:00.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, green);
}

TEST(RmonRaceRecords, RefusedAndDamagedRecords) {
  DecoderFixture f;
  StartRace(f);
  EXPECT_EQ(f.Feed("$G,1,\"Tx1234\",1,\"00:01:00.000\"").What, RmonEvent::Ranks);
  EXPECT_EQ(f.Feed("$G,1,\"9x12\",1,\"00:01:00.000\"").What, RmonEvent::Ranks);
  EXPECT_EQ(Index("Tx1234"), -1);
  EXPECT_EQ(Index("9x12"), -1);
  f.Feed("$G,1,\"9X1\",1,\"00:01:00.000\"");
  EXPECT_GE(Index("9X1"), 0);

  CurrentSession().FeedErrorText.clear();
  EXPECT_EQ(f.Feed("$G,abc,\"7\",1,\"00:01:00.000\"").What, RmonEvent::Ranks);
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID Message:abc\r\n");
  f.Feed("$G,2,\"7\",abc,\"00:01:00.000\"");
  EXPECT_EQ(f.Car("7").Laps, 0);

  // Positions and laps past any session are logged and change nothing.
  const int64_t logged = f.decoder.ErrorLogEntries;
  for (const char* line : {"$G,10000,\"8\",1,\"00:01:00.000\"", "$G,-1,\"8\",1,\"00:01:00.000\"",
                           "$G,2,\"8\",100000,\"00:01:00.000\"", "$G,,\"8\",3,\"00:01:00.000\""})
    f.Feed(line);
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged + 4);
  EXPECT_EQ(Index("8"), -1);
}

TEST(RmonRaceRecords, NegativeLapCountsAreNoLapsAndLoggedOncePerCar) {
  struct Case {
    const char* run;      // $B description
    const char* records;  // $G records of car 45, separated by "|"
    int32_t laps;
    int32_t rank;  // 0: outside a race the position is not used
    int64_t elapsed;
    int64_t logLines;
  };
  const Case cases[] = {
      {"Race", "$G,3,\"45\",-1,\"00:02:00.000\"", 0, 3, 120000, 1},
      {"Race", "$G,3,\"45\",-28,\"00:02:00.000\"|$G,2,\"45\",-27,\"00:03:30.000\"", 0, 2, 210000, 1},
      // A car counted again after its penalty goes on from its real laps.
      {"Race", "$G,4,\"45\",-2,\"00:01:50.000\"|$G,4,\"45\",1,\"00:03:40.000\"", 1, 4, 220000, 1},
      {"Practice 1", "$G,3,\"45\",-5,\"00:12:00.000\"|$G,3,\"45\",-5,\"00:12:30.000\"", 0, 0, 750000, 1},
      // The usual "no laps yet" field is no complaint.
      {"Race", "$G,3,\"45\",,\"00:02:00.000\"", 0, 3, 120000, 0},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    f.Feed(QStringLiteral("$B,5,\"%1\"").arg(c.run));
    f.GoGreen();
    f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
    const int64_t logged = f.decoder.ErrorLogEntries;
    for (const QString& record : QString::fromLatin1(c.records).split(u'|'))
      EXPECT_NE(f.Feed(record).What, RmonEvent::NoRecord) << record.toStdString();
    const TCompetitorInfo& car = f.Car("45");
    EXPECT_EQ(car.Laps, c.laps) << c.records;
    EXPECT_EQ(car.Rank, c.rank) << c.records;
    EXPECT_EQ(car.ElapsedTime, c.elapsed) << c.records;
    EXPECT_EQ(f.decoder.ErrorLogEntries - logged, c.logLines) << c.records;
  }
}

// A feed that begins with an earlier day's standings of the same run and goes on with the live race:
// once the laps of most of the field have gone back, what came before is the past and the official
// is told once, with the time of the record and the record (error log and the decoder's message).
// Laps follow the last standing. A log sent again from an earlier lap (the same laps at the same
// times) is no such thing: passed over, and told in one line when its burst ends. Nor is one car's
// count corrected. Each car whose laps went down is told once as well.
TEST(RmonRaceRecords, StandingsThatWentBackForMostOfTheFieldAreToldOnce) {
  const QStringList burst = {
      "$G,1,\"60\",238,\"07:41:20.100\"", "$G,1,\"60\",239,\"07:42:55.100\"", "$G,2,\"58\",238,\"07:42:59.300\"",
      "$G,5,\"70\",231,\"07:43:10.000\"", "$G,18,\"1\",223,\"07:44:00.000\"", "$G,3,\"7\",230,\"07:43:30.000\"",
  };
  struct Case {
    const char* what;
    QStringList after;
    int64_t told;  // error log lines: one per car whose laps went down, one for the field, one per burst passed over
    bool field;
    int32_t laps60;
  };
  const Case cases[] = {
      {"the live race after an earlier day's standings",
       {"$G,1,\"58\",218,\"07:55:30.100\"", "$G,2,\"60\",218,\"07:55:31.200\"", "$G,3,\"70\",216,\"07:55:40.000\"",
        "$G,4,\"7\",215,\"07:56:00.000\""},
       5,
       true,
       218},
      {"the log sent again from an earlier lap", {"$G,1,\"60\",238,\"07:41:20.100\""}, 1, false, 239},
      {"one car corrected", {"$G,18,\"1\",221,\"07:44:00.000\"", "$G,1,\"60\",240,\"07:44:30.100\""}, 1, false, 240},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    f.Feed("$B,36,\"Barber - Saturday - 8 Hour\"");
    f.Feed("$F,9999,\"00:17:05\",\"16:42:55\",\"07:42:55\",\"Green \"");
    for (const QString& record : burst) f.Feed(record);
    ASSERT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
    // The clock's jump is a hole in the feed, told on its own.
    f.Feed("$F,9999,\"00:04:30\",\"16:55:30\",\"07:55:30\",\"Green \"");
    const int64_t logged = f.decoder.ErrorLogEntries;
    bool shown = false;
    for (const QString& record : c.after) {
      f.Feed(record);
      shown = shown || f.decoder.StatsMessage.contains(QStringLiteral("Lap counts went down"));
    }
    f.Feed("$F,9999,\"00:04:29\",\"16:55:31\",\"07:55:31\",\"Green \"");
    EXPECT_EQ(f.decoder.ErrorLogEntries - logged, c.told) << c.what;
    EXPECT_EQ(shown, c.field) << c.what;
    EXPECT_EQ(f.Car("60").Laps, c.laps60) << c.what;
    if (!c.field) continue;
    QFile log(f.decoder.ErrorLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.what;
    const QString text = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("16:55:40 Lap counts went down for 3 of 5 cars at once")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("$G,3,\"70\",216,\"07:55:40.000\""))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Laps of car #60 went down from 239 to 218")), 1) << text.toStdString();
  }
}

TEST(RmonRaceRecords, NullLapAndNonRaceSessions) {
  DecoderFixture f;
  f.Feed("$B,5,\"Practice 1\"");
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
  f.Feed("$G,3,\"7\",,\"00:59:59.999\"");
  EXPECT_EQ(f.Car("7").Laps, 0);
  EXPECT_EQ(f.Car("7").ElapsedTime, -1);

  f.Feed("$G,3,\"7\",7,\"00:12:00.000\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Laps, 7);
  EXPECT_EQ(car.CurrentLap, 8);
  EXPECT_EQ(car.ElapsedTime, 720000);
  EXPECT_EQ(car.Rank, 0) << "the position is not used outside races";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeaderLap, 8);

  // A null lap replaces the complaints with its own.
  CurrentSession().FeedErrorText = QStringLiteral("INVALID RunNr:x\r\n");
  f.Feed("$G,3,\"7\",,\"00:59:59.999\"");
  EXPECT_EQ(CurrentSession().FeedErrorText, "null lap");
  EXPECT_EQ(f.Car("7").Laps, 7);
  EXPECT_EQ(f.Car("7").ElapsedTime, 720000);
}

TEST(RmonRaceRecords, TheHourOffsetDoesNotShiftRaceTimes) {
  DecoderFixture f;
  StartRace(f);
  CurrentSession().LiveSessionInfo.UtcOffset = -5;
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,1,\"7\",2,\"00:03:00.500\"");
  EXPECT_EQ(f.Car("7").ElapsedTime, 180500);
  EXPECT_EQ(f.Car("7").LapTime, 90500);
  Changes(CurrentSession()).Clear();
  f.Feed("$G,1,\"7\",2,\"00:03:00.500\"");
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::LapCharts)) << "a repeat is recognised";
}

TEST(RmonRaceRecords, StartingGridInArrivalOrder) {
  DecoderFixture f;
  StartRace(f);
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("Waiting to Begin");
  f.Feed("$G,5,\"7\",0,\"00:59:59.999\"");
  f.Feed("$G,5,\"8\",0,\"00:59:59.999\"");
  EXPECT_EQ(f.Car("7").StartPosition, 1);
  EXPECT_EQ(f.Car("8").StartPosition, 2);
  EXPECT_EQ(f.Car("8").Rank, 2);
  f.Feed("$G,9,\"7\",0,\"00:59:59.999\"");
  EXPECT_EQ(f.Car("7").Rank, 1) << "a car keeps its starting slot";
  EXPECT_EQ(CurrentSession().RankOrder.at(2).CompetitorIndex, Index("8"));
}

TEST(RmonRaceRecords, EmptyOrderEntriesLeaveTheFirstCarAlone) {
  DecoderFixture f;
  StartRace(f);
  // Car 1 is competitor 0 and has no place; places 1 to 5 of the order hold nothing yet.
  f.Feed("$A,\"1\",\"1\",11,\"Ann\",\"Lee\",\"\",1");
  ASSERT_EQ(Index("1"), 0);
  f.Feed("$G,5,\"8\",3,\"00:06:00.000\"");
  TCompetitorInfo& first = f.Car("1");
  first.BehindLeader = QStringLiteral("kept");
  first.BehindPrev = QStringLiteral("kept");
  f.Feed("$G,1,\"7\",4,\"00:07:00.000\"");
  EXPECT_EQ(f.Car("1").BehindLeader, "kept");
  EXPECT_EQ(f.Car("1").BehindPrev, "kept");
}

TEST(RmonRaceRecords, LapStatusLetterAndCheckeredLap) {
  DecoderFixture f;
  StartRace(f);
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("T1");
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  TCompetitorInfo& car = f.Car("7");
  car.Telemetry.LineName = QStringLiteral("T1");
  f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
  EXPECT_EQ(f.Car("7").LapTimes.at(2).LapStatus, "P") << "last crossing at the lap's end line";

  f.Car("7").Telemetry.LineName = QStringLiteral("T5");
  f.Car("7").LastPitLap = 3;
  f.Feed("$G,1,\"7\",3,\"00:04:30.000\"");
  EXPECT_EQ(f.Car("7").LapTimes.at(3).LapStatus, "P") << "the lap of the last pit stop";
  f.Feed("$G,1,\"7\",4,\"00:06:00.000\"");
  EXPECT_EQ(f.Car("7").LapTimes.at(4).LapStatus, "T");

  f.Car("7").TrackStatus = QStringLiteral("K");
  f.Feed("$G,1,\"7\",5,\"00:07:30.000\"");
  EXPECT_EQ(f.Car("7").CurrentLap, 5);
}

TEST(RmonRaceRecords, FuelUsedByFlag) {
  struct Case {
    const char* flag;
    const char* previousLapStatus;
    double green, yellow;
    double want;
  };
  const Case cases[] = {
      {"Y", "G", 4.0, 2.0, 1.0},                             // yellow: yellow economy
      {"W", "G", 4.0, 2.0, 0.5},                             // white after a green lap: green economy
      {"K", "G", 4.0, 2.0, 0.5}, {"G", "Y", 4.0, 2.0, 1.0},  // green after a yellow lap: yellow economy
      {"G", "G", 0.0, 2.0, 1.0},                             // no green economy: yellow
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    StartRace(f);
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
    TCompetitorInfo& car = f.Car("7");
    car.FuelEconomyG = c.green;
    car.FuelEconomyY = c.yellow;
    car.LapTimes.at(2).TrackStatus = QString::fromLatin1(c.previousLapStatus);
    car.LapTimes.at(2).FuelUsed = 10.0;
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    f.Feed("$G,1,\"7\",3,\"00:04:30.000\"");
    EXPECT_DOUBLE_EQ(f.Car("7").LapTimes.at(3).FuelUsed, 10.0 + c.want) << c.flag << c.previousLapStatus;
  }
}

TEST(RmonRaceRecords, FuelOfALapWithoutAnEntryIsSkipped) {
  DecoderFixture f;
  StartRace(f);
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  const int64_t logged = f.decoder.ErrorLogEntries;
  for (int32_t currentLap : {-1, 0, 50}) {
    TCompetitorInfo& car = f.Car("7");
    car.FuelEconomyG = 4.0;
    car.FuelEconomyY = 2.0;
    car.CurrentLap = currentLap;
    car.Laps = 2;
    car.ElapsedTime = 180000;
    car.LapTimes.SetLength(3);
    car.LapTimes[2].TrackStatus = QStringLiteral("G");
    EXPECT_EQ(f.Feed("$G,1,\"7\",3,\"00:04:30.000\""), RmonCarResult(RmonEvent::Standing, Index("7"))) << currentLap;
    EXPECT_EQ(f.Car("7").Laps, 3);
  }
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged);
}

TEST(RmonRaceRecords, SamePlaceOnTheSameLapRebuildsTheLapChart) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,1,\"8\",1,\"00:01:29.000\"");
  EXPECT_EQ(CurrentSession().LapPositionLists.at(1).at(1).Number, "8");
  EXPECT_EQ(CurrentSession().LapPositionLists.at(1).at(2).Number, "7");
  EXPECT_EQ(f.Car("7").LapTimes.at(1).Rank, 2);
}

TEST(RmonRaceRecords, OverdueCars) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",3,\"00:04:30.000\"");
  TCompetitorInfo& car = f.Car("7");
  car.Status = QStringLiteral("Active");
  car.LapTime = 90000;
  car.ElapsedTime = 300000;
  StartNewStint(CurrentSession(), car, 0, 1, -1.0, 1);
  CurrentSession().LiveSessionInfo.ElapsedTime = 600;
  f.Feed("$G,1,\"7\",3,\"00:05:00.000\"");
  EXPECT_EQ(f.Car("7").Status, "(Active)");
  EXPECT_EQ(f.Car("7").Stints.Last().EndTime, 300000);

  // Without a stint the car is still marked, and nothing fails.
  f.Feed("$G,2,\"8\",3,\"00:04:40.000\"");
  TCompetitorInfo& other = f.Car("8");
  other.Status = QStringLiteral("Active");
  other.LapTime = 90000;
  other.Stints.Clear();
  const int64_t logged = f.decoder.ErrorLogEntries;
  f.Feed("$G,2,\"8\",3,\"00:04:40.000\"");
  EXPECT_EQ(f.Car("8").Status, "(Active)");
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged);
}

TEST(RmonRaceRecords, OverdueAgainstTheLeader) {
  for (bool hide : {false, true}) {
    DecoderFixture f;
    f.OpenDatabase();  // the check follows the table rows
    StartRace(f);
    CurrentSettings().MainOptions.HideInactive = hide;
    f.Feed("$G,1,\"1\",20,\"00:08:20.000\"");
    f.Car("1").LapTime = 25000;
    CurrentSession().LiveSessionInfo.LeaderLap = 21;
    f.Feed("$G,2,\"7\",3,\"00:05:00.000\"");
    TCompetitorInfo& car = f.Car("7");
    car.Status = QStringLiteral("Active");
    car.LapTime = 0;
    car.FastTime = 0;
    car.Telemetry.ElapsedTime = 400000;
    // The standings gave the car its laps: it drove them in a first stint, running still.
    ASSERT_EQ(car.Stints.Length(), 1);
    EXPECT_EQ(car.Stints.Last().EndTime, 0);
    CurrentSession().LiveSessionInfo.ElapsedTime = 600;
    const RmonResult rc = f.Feed("$G,2,\"7\",3,\"00:05:00.000\"");
    EXPECT_EQ(rc, RmonCarResult(RmonEvent::Standing, Index("7")));
    EXPECT_EQ(f.Car("7").Stints.Length(), 1);
    EXPECT_EQ(f.Car("7").Stints.Last().EndTime, 300000) << hide;
    EXPECT_EQ(f.Car("7").Status, hide ? "(Active)" : "Active");
  }
}

TEST(RmonRaceRecords, SessionAndSessionLogRows) {
  DecoderFixture f;
  f.OpenDatabase();
  StartRace(f);
  f.Feed("$A,\"7\",\"07\",55,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,2,\"8\",1,\"00:01:42.345\"");
  f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
  f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");  // a repeat: the same Session row, no SessionLog row
  f.Feed("$G,3,\"9\",0,\"00:03:05.000\"");
  EXPECT_EQ(Count("SELECT count(*) FROM Session"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM Session WHERE Number = '7'"), 1) << "the car number, not \"07\"";
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Number = '7'"), 2);
  EXPECT_EQ(Count("SELECT TimeBLeader FROM Session WHERE Number = '8'"), 12345);
  EXPECT_EQ(Count("SELECT TimeBPrec FROM Session WHERE Number = '8'"), 12345);
  // Car 9 has laps texts: time 0 and the laps behind the cars of places 1 and 2.
  EXPECT_EQ(Count("SELECT TimeBLeader FROM Session WHERE Number = '9'"), 0);
  EXPECT_EQ(Count("SELECT LapsBLeader FROM Session WHERE Number = '9'"), 2);
  EXPECT_EQ(Count("SELECT LapsBPrec FROM Session WHERE Number = '9'"), 1);
  EXPECT_EQ(Count("SELECT Laps FROM Session WHERE Number = '7'"), 2);
  EXPECT_EQ(Count("SELECT LapsLed FROM SessionLog WHERE Number = '7' AND Laps = 2"), 2);
  EXPECT_EQ(Count("SELECT TransponderID FROM SessionLog WHERE Number = '7' AND Laps = 2"), 55);
}

// Cut from the Sebring test session: car 45's lap 3 ends at the pit lane's lap line, its status
// letter read "Track" when the standing wrote the lap's row. A lap that ends in the pit lane is a pit
// lap in its SessionLog row too; the laps around it are not.
TEST(RmonRaceRecords, TheSessionLogRowTellsTheLapsOwnPlace) {
  const char* lines[] = {
      "$F,9999,\"00:00:00\",\"08:00:07\",\"00:00:08\",\"Green \"",
      "$L,\"45\",\"P2\",\"POP\",\"01/27/2009\",\"08:00:06.911\"",
      "$F,9999,\"00:00:00\",\"08:00:55\",\"00:00:57\",\"Green \"",
      "$G,2,\"45\",,\"00:59:59.999\"",
      "$F,9999,\"00:00:00\",\"08:02:23\",\"00:02:24\",\"Green \"",
      "$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:02:23.074\"",
      "$J,\"45\",\"00:00:00.000\",\"00:02:24.629\"",
      "$G,2,\"45\",,\"00:02:24.629\"",
      "$F,9999,\"00:00:00\",\"08:04:36\",\"00:04:37\",\"Green \"",
      "$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:04:36.083\"",
      "$J,\"45\",\"00:02:13.009\",\"00:04:37.638\"",
      "$G,2,\"45\",1,\"00:04:37.638\"",
      "$F,9999,\"00:00:00\",\"08:06:39\",\"00:06:40\",\"Green \"",
      "$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:06:39.262\"",
      "$J,\"45\",\"00:02:03.179\",\"00:06:40.817\"",
      "$G,2,\"45\",2,\"00:06:40.817\"",
      "$F,9999,\"00:00:00\",\"08:08:43\",\"00:08:44\",\"Green \"",
      "$L,\"45\",\"P3\",\"PIP\",\"01/27/2009\",\"08:08:43.226\"",
      "$F,9999,\"00:00:00\",\"08:08:45\",\"00:08:46\",\"Green \"",
      "$G,3,\"45\",2,\"00:06:40.817\"",
      "$F,9999,\"00:00:00\",\"08:10:40\",\"00:10:41\",\"Green \"",
      "$L,\"45\",\"P1\",\"SFP\",\"01/27/2009\",\"08:10:39.455\"",
      "$J,\"45\",\"00:04:00.193\",\"00:10:41.010\"",
      "$G,5,\"45\",3,\"00:10:41.010\"",
      "$F,9999,\"00:00:00\",\"08:10:57\",\"00:10:58\",\"Green \"",
      "$L,\"45\",\"P2\",\"POP\",\"01/27/2009\",\"08:10:56.844\"",
      "$F,9999,\"00:00:00\",\"08:13:09\",\"00:13:10\",\"Green \"",
      "$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:13:09.333\"",
      "$J,\"45\",\"00:02:29.878\",\"00:13:10.888\"",
      "$G,2,\"45\",4,\"00:13:10.888\"",
  };
  DecoderFixture f;
  f.OpenDatabase();
  for (const char* line : lines) f.Feed(QLatin1String(line));
  ASSERT_EQ(f.Car("45").PitStops, 1);
  const std::pair<int, const char*> want[] = {{1, "T"}, {2, "T"}, {3, "P"}, {4, "T"}};
  for (const auto& [lap, status] : want)
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM SessionLog WHERE Number = '45' AND Laps = %1 AND "
                                   "LapStatus = '%2'")
                        .arg(lap)
                        .arg(QLatin1String(status))),
              1)
        << "lap " << lap;
}

TEST(RmonRaceRecords, SessionSentAgainAfterARestartAddsNoSessionLogRows) {
  // Killed while following and started again on the same folder while the server sent the session
  // again: SessionLog held 7,958 rows for 4,349 laps.
  DecoderFixture f;
  f.OpenDatabase();
  const auto session = [&f] {
    StartRace(f);
    f.Feed("$A,\"7\",\"7\",55,\"Ann\",\"Lee\",\"\",1");
    f.Feed("$A,\"8\",\"8\",56,\"Bo\",\"Ek\",\"\",1");
    f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
    f.Feed("$G,2,\"8\",1,\"00:01:42.345\"");
    f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
    f.Feed("$G,2,\"8\",2,\"00:03:25.000\"");
  };
  session();
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 4);
  // The restart: an empty model, the same database file, the session from the start.
  CloseSessionDatabase(CurrentSession());
  ResetModelGlobals();
  SessionDatabaseSetup setup;
  setup.databaseFolder = DataFolder;
  setup.dataFolder = DataFolder;
  setup.programFileName = QStringLiteral("teskaro");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("test.abs"), false));
  session();
  f.Feed("$G,1,\"7\",3,\"00:04:30.000\"");
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 5);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT SessionCode, Number, Laps FROM SessionLog)"), 5);
  EXPECT_EQ(Count("SELECT ElapsedTime FROM SessionLog WHERE Number = '8' AND Laps = 2"), 205000);
}

TEST(RmonRaceRecords, TheGridAndTheFirstCrossingAreOneLapZeroRow) {
  // Every race left two lap-0 rows per car: the best-lap record of the car on the grid wrote one
  // without a time, its first crossing of the line another. A car that never leaves the grid keeps
  // its one row.
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,5,\"Race\"");
  f.Feed("$A,\"7\",\"7\",55,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$A,\"8\",\"8\",56,\"Bo\",\"Ek\",\"\",1");
  f.Feed("$A,\"9\",\"9\",57,\"Cy\",\"Orr\",\"\",2");
  for (const char* grid :
       {"$G,1,\"8\",,\"00:59:59.999\"", "$G,2,\"7\",,\"00:59:59.999\"", "$G,3,\"9\",,\"00:59:59.999\"",
        "$H,1,\"8\",0,\"00:59:59.999\"", "$H,2,\"7\",0,\"00:59:59.999\"", "$H,3,\"9\",0,\"00:59:59.999\""})
    f.Feed(grid);
  f.GoGreen();
  f.Feed("$G,1,\"7\",0,\"00:00:04.250\"");
  f.Feed("$H,1,\"7\",0,\"00:59:59.999\"");
  f.Feed("$G,2,\"8\",0,\"00:00:05.125\"");
  f.Feed("$H,2,\"8\",0,\"00:59:59.999\"");
  f.Feed("$G,1,\"7\",1,\"00:01:34.250\"");
  f.Feed("$H,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,2,\"8\",1,\"00:01:37.000\"");
  f.Feed("$G,1,\"7\",2,\"00:03:03.500\"");
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 6);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT SessionCode, Number, Laps FROM SessionLog)"), 6);
  struct Row {
    const char* number;
    int elapsed;
    int rank;
  };
  // The grid row has no position: in a race the best-lap record writes none.
  for (const Row& row : {Row{"7", 4250, 1}, Row{"8", 5125, 2}, Row{"9", -1, 0}}) {
    const QString where = QStringLiteral(" FROM SessionLog WHERE Laps = 0 AND Number = '%1'").arg(row.number);
    EXPECT_EQ(Count("SELECT ElapsedTime" + where), row.elapsed) << row.number;
    EXPECT_EQ(Count("SELECT Rank" + where), row.rank) << row.number;
  }
  EXPECT_EQ(Count("SELECT ElapsedTime FROM SessionLog WHERE Laps = 1 AND Number = '8'"), 97000);
  EXPECT_EQ(Count("SELECT FastTime FROM SessionLog WHERE Laps = 1 AND Number = '7'"), 90000);
}

TEST(RmonRaceRecords, PracticeSessionLogRowsHaveNoPositions) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,5,\"Practice 1\"");
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
  f.Feed("$G,3,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,3,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,3,\"7\",2,\"00:03:00.000\"");
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Rank IS NULL AND ClassRank IS NULL AND LapsLed IS NULL"), 2);
}

// Several laps retimed between two new laps, up and down the list and onto another lap's time: the
// list is the sort of (time, lap), each entry is its lap's, and an entry that did not move keeps
// what it held (the list's entries are copies, not views of the laps).
TEST(RmonRaceRecords, BestLapsFollowSeveralRetimedLaps) {
  DecoderFixture f;
  StartRace(f);
  struct Retime {
    int32_t beforeLap;  // applied before this lap's record
    int32_t lap;
    int64_t time;
  };
  const Retime retimes[] = {{9, 2, 120000}, {9, 5, 80000},  {9, 7, 0},       {14, 3, 93000},
                            {14, 8, 93000}, {14, 1, 93000}, {20, 12, 70000}, {20, 4, 250000}};
  uint32_t seed = 12345;
  int64_t total = 0;
  for (int lap = 1; lap <= 24; ++lap) {
    for (const Retime& r : retimes)
      if (r.beforeLap == lap) f.Car("7").LapTimes[r.lap].LapTime = r.time;
    seed = seed * 1103515245u + 12345u;
    total += 90000 + int64_t((seed >> 16) % 7) * 1000;  // repeats on purpose
    f.Feed(QStringLiteral("$G,1,\"7\",%1,\"%2\"").arg(lap).arg(QString::number(total / 1000.0, 'f', 3)));
    TCompetitorInfo& car = f.Car("7");
    std::vector<std::pair<int64_t, int32_t>> want;
    for (int32_t k = 0; k < car.LapTimes.Length(); ++k) want.emplace_back(car.LapTimes[k].LapTime, k);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(car.BestLaps.Length(), static_cast<int32_t>(want.size())) << lap;
    for (int32_t i = 0; i < car.BestLaps.Length(); ++i) {
      const TLapTimes& entry = car.BestLaps[i];
      EXPECT_EQ(entry.LapTime, want[size_t(i)].first) << lap << " " << i;
      EXPECT_EQ(entry.Lap, car.LapTimes[want[size_t(i)].second].Lap) << lap << " " << i;
      if (entry.Field48 == 0) continue;
      EXPECT_EQ(entry.Field48, entry.LapTime + 1) << "entry of lap " << entry.Lap << " lost what it held, lap " << lap;
    }
    // Mark every entry; the marks of the entries that stay must survive the next lap's moves.
    for (TLapTimes& entry : car.BestLaps) entry.Field48 = static_cast<int32_t>(entry.LapTime + 1);
  }
}

TEST(RmonRaceRecords, BestLapsStayInLapTimeOrder) {
  DecoderFixture f;
  StartRace(f);
  // Equal lap times and laps without a time: by time, equal times in lap order.
  const int32_t times[] = {90000, 91000, 90000, 89000, 91000, 90000, 95000, 89000, 90000, 88000};
  int64_t total = 0;
  for (int lap = 1; lap <= 10; ++lap) {
    total += times[lap - 1];
    // A lap whose time changes afterwards moves to its new place.
    if (lap == 7) f.Car("7").LapTimes[2].LapTime = 87000;
    f.Feed(QStringLiteral("$G,1,\"7\",%1,\"%2\"").arg(lap).arg(QString::number(total / 1000.0, 'f', 3)));
    TCompetitorInfo& car = f.Car("7");
    std::vector<std::pair<int64_t, int32_t>> want;
    for (int32_t k = 0; k < car.LapTimes.Length(); ++k) want.emplace_back(car.LapTimes[k].LapTime, car.LapTimes[k].Lap);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(car.BestLaps.Length(), static_cast<int32_t>(want.size())) << lap;
    for (int32_t i = 0; i < car.BestLaps.Length(); ++i) {
      EXPECT_EQ(car.BestLaps[i].LapTime, want[size_t(i)].first) << lap << " " << i;
      EXPECT_EQ(car.BestLaps[i].Lap, want[size_t(i)].second) << lap << " " << i;
    }
    const int32_t last = car.Laps;
    for (const TLapTimes& entry : car.BestLaps) {
      if (entry.Lap != last) continue;
      EXPECT_EQ(entry.BehindLeader, car.LapTimes[last].BehindLeader) << lap;
    }
  }
  // A list written by another hand (a reload) is taken as it is and kept in order from there.
  TCompetitorInfo& car = f.Car("7");
  car.BestLaps = car.LapTimes.Copy();
  f.Feed("$G,1,\"7\",11,\"990.000\"");
  for (int32_t i = 1; i < car.BestLaps.Length(); ++i)
    EXPECT_LE(car.BestLaps[i - 1].LapTime, car.BestLaps[i].LapTime) << i;
  EXPECT_EQ(car.BestLaps.Length(), car.LapTimes.Length());
  // A copy of the record keeps the list it had.
  const TCompetitorInfo copy = f.Car("7");
  f.Feed("$G,1,\"7\",12,\"1080.000\"");
  EXPECT_EQ(copy.BestLaps.Length(), 12);
  EXPECT_EQ(f.Car("7").BestLaps.Length(), 13);
}

namespace {

// Car numbers of RankOrder from entry 1; "-" for an entry that names no car.
std::vector<QString> RankOrderCars() {
  std::vector<QString> cars;
  for (int32_t k = 1; k < CurrentSession().RankOrder.Length(); ++k) {
    const int32_t index = CurrentSession().RankOrder[k].CompetitorIndex;
    cars.push_back(CurrentSession().LiveCompetitors.InRange(index) ? CurrentSession().LiveCompetitors[index].Number
                                                                   : QStringLiteral("-"));
  }
  return cars;
}

}  // namespace

// The field's records come one car at a time: between a car's new place and the records of the cars
// it passed (or that passed it) the order still names every car once.
TEST(RmonRaceRecords, OrderNamesEveryCarOnceWhileTheFieldReportsItsNewPlaces) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",10,\"00:15:00.000\"");
  f.Feed("$G,2,\"8\",10,\"00:15:20.000\"");
  f.Feed("$G,3,\"9\",10,\"00:15:40.000\"");
  f.Feed("$G,4,\"10\",10,\"00:15:55.000\"");
  using Cars = std::vector<QString>;
  ASSERT_EQ(RankOrderCars(), (Cars{"7", "8", "9", "10"}));

  const std::pair<const char*, Cars> steps[] = {
      // 10 passed 8 and 9 on the lap; 8 and 9 report later.
      {"$G,1,\"7\",11,\"00:16:30.000\"", {"7", "8", "9", "10"}},
      {"$G,2,\"10\",11,\"00:16:48.000\"", {"7", "10", "9", "8"}},
      {"$G,3,\"8\",11,\"00:16:52.000\"", {"7", "10", "8", "9"}},
      {"$G,4,\"9\",11,\"00:17:15.000\"", {"7", "10", "8", "9"}},
      // The leader stops in the pits: 10 leads, 7 falls to the back.
      {"$G,1,\"10\",12,\"00:18:10.000\"", {"10", "7", "8", "9"}},
      {"$G,2,\"8\",12,\"00:18:20.000\"", {"10", "8", "7", "9"}},
      {"$G,3,\"9\",12,\"00:18:40.000\"", {"10", "8", "9", "7"}},
      {"$G,4,\"7\",12,\"00:19:30.000\"", {"10", "8", "9", "7"}},
  };
  for (const auto& [line, expected] : steps) {
    f.Feed(QString::fromLatin1(line));
    EXPECT_EQ(RankOrderCars(), expected) << "after " << line;
  }
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Leader, "10");
}

// Gaps on real feeds, whose records come in any order and after gaps in the capture: a car on the
// same lap on the road reads the time, a car on another lap the laps, and no gap is ever signed.
TEST(RmonRaceRecords, AGapIsNeverNegativeAndAnotherLapReadsAsLaps) {
  struct Case {
    const char* what;
    const char* record;  // car 8, second to car 7, which led lap 10 at 15:00 on 90 s laps
    const char* want;
  };
  const Case cases[] = {
      {"same lap, behind", "$G,2,\"8\",10,\"00:15:04.500\"", "4.500"},
      {"same lap, sent before the leader's crossing", "$G,2,\"8\",10,\"00:14:40.000\"", " - "},
      {"a lap fewer, on the leader's lap on the road", "$G,2,\"8\",9,\"00:14:20.000\"", "50.000"},
      {"a lap fewer, more than a lap behind on the road", "$G,2,\"8\",9,\"00:13:10.000\"", "1L"},
      {"two laps fewer, long ago", "$G,2,\"8\",8,\"00:05:10.000\"", "2L"},
      {"more laps than the leader's record", "$G,2,\"8\",11,\"00:16:31.000\"", " - "},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    StartRace(f);
    f.Feed("$G,1,\"7\",9,\"00:13:30.000\"");
    f.Feed("$G,1,\"7\",10,\"00:15:00.000\"");
    f.Feed(QLatin1String(c.record));
    const TCompetitorInfo& car = f.Car("8");
    const QString want = QLatin1String(c.want);
    EXPECT_EQ(car.BehindLeader, want) << c.what;
    EXPECT_EQ(car.BehindPrev, want) << c.what;
    EXPECT_FALSE(car.BehindLeader.startsWith(u'-')) << c.what;
    EXPECT_GE(car.LapsBehindLeader, 0) << c.what;
    EXPECT_GE(car.LapsBehindPrev, 0) << c.what;
    // The leader's next lap measures every car again, the same way.
    f.Feed("$G,1,\"7\",11,\"00:16:30.000\"");
    EXPECT_FALSE(f.Car("8").BehindLeader.startsWith(u'-')) << c.what;
    EXPECT_FALSE(f.Car("8").BehindPrev.startsWith(u'-')) << c.what;
  }
}

// After the chequered flag the cars stand still while the clock runs on and the standings are sent
// again: a car that took the flag has finished, it is not a car that stopped reporting.
TEST(RmonRaceRecords, ACarThatTookTheFlagIsNotOverdue) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",10,\"00:15:00.000\"");
  f.Feed("$G,2,\"8\",10,\"00:15:20.000\"");
  f.Feed("$J,\"9\",\"00:01:30.000\",\"00:09:00.000\"");
  f.Feed("$G,3,\"9\",6,\"00:09:00.000\"");
  f.Feed("$F,0,\"00:00:00\",\"10:16:29\",\"00:16:29\",\"Finish\"");
  f.Feed("$J,\"7\",\"00:01:30.000\",\"00:16:30.000\"");
  f.Feed("$G,1,\"7\",11,\"00:16:30.000\"");
  f.Feed("$J,\"8\",\"00:01:31.000\",\"00:16:51.000\"");
  f.Feed("$G,2,\"8\",11,\"00:16:51.000\"");
  ASSERT_EQ(f.Car("8").TrackStatus, "K");
  // Half an hour later the standings come again.
  f.Feed("$F,0,\"00:00:00\",\"10:46:29\",\"00:46:29\",\"Finish\"");
  f.Feed("$G,1,\"7\",11,\"00:16:30.000\"");
  f.Feed("$G,2,\"8\",11,\"00:16:51.000\"");
  f.Feed("$G,3,\"9\",6,\"00:09:00.000\"");
  EXPECT_EQ(f.Car("7").Status, "Active");
  EXPECT_EQ(f.Car("8").Status, "Active");
  EXPECT_EQ(f.Car("8").BehindLeader, "21.000");
  // The car that stopped long before the flag did stop reporting.
  EXPECT_EQ(f.Car("9").Status, "(Active)");
}

// The green and yellow laps count the laps the lead advanced by in the feed's own lap counts: after a
// gap in the capture every lap of it, and once per lap whichever car leads it.
TEST(RmonRaceRecords, FlagLapsFollowTheFeedsLapCounts) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  f.Feed("$G,1,\"7\",2,\"00:03:00.000\"");
  f.Feed("$G,1,\"7\",3,\"00:04:30.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 3);
  // A gap in the capture: the next record is lap 252.
  f.Feed("$G,1,\"7\",252,\"06:18:00.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 252);
  // A new leader on the lap already counted adds none; its next lap adds one.
  f.Feed("$G,2,\"7\",252,\"06:18:00.000\"");
  f.Feed("$G,1,\"8\",252,\"06:17:59.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 252);
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  CurrentSession().LiveSessionInfo.YellowFlagSeen = true;
  f.Feed("$G,1,\"8\",253,\"06:19:29.000\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 252);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 1);
}

// The timing system's latest count for the run stands, down as well as up: a burst of stale
// records ahead of the live ones (a reconnect), a lap taken away (a penalty). A record of a lap the
// car has, with that lap's time, is the past sent again and moves nothing back, whatever its place.
TEST(RmonRaceRecords, TheLapCountFollowsTheLatestRecordDownAsWellAsUp) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$G,1,\"55\",3,\"00:04:40.000\"");
  // The stale burst: car 7 leading at lap 236 of another hour, then its live records in second place.
  f.Feed("$G,1,\"7\",236,\"07:42:48.000\"");
  EXPECT_EQ(f.Car("7").Laps, 236);
  f.Feed("$G,2,\"7\",215,\"07:56:10.000\"");
  f.Feed("$G,2,\"7\",216,\"07:58:11.500\"");
  f.Feed("$G,2,\"7\",217,\"08:00:12.250\"");
  f.Feed("$G,2,\"7\",218,\"08:02:14.000\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Laps, 218);
  EXPECT_EQ(car.CurrentLap, 219);
  EXPECT_EQ(car.ElapsedTime, (8 * 3600 + 2 * 60 + 14) * 1000);
  EXPECT_EQ(car.LapTimes.Length(), 219) << "the stale lap 236 is gone";
  EXPECT_EQ(car.LapTimes.at(216).LapTime, 121500);
  EXPECT_EQ(car.LapTimes.at(217).LapTime, 120750);
  EXPECT_EQ(car.LapTimes.at(218).LapTime, 121750);

  // Sent again after a reconnect or a log started over: laps the car has, with their times, in a
  // better place than its last lap's.
  f.Feed("$G,1,\"7\",216,\"07:58:11.500\"");
  f.Feed("$G,1,\"7\",217,\"08:00:12.250\"");
  EXPECT_EQ(car.Laps, 218);
  EXPECT_EQ(car.Rank, 2);
  EXPECT_EQ(car.ElapsedTime, (8 * 3600 + 2 * 60 + 14) * 1000);
  // A record without a lap count says nothing of the laps.
  f.Feed("$G,5,\"7\",,\"00:00:00.000\"");
  EXPECT_EQ(car.Laps, 218);

  // A lap taken away: the count goes down, and the lap is run again afresh.
  f.Feed("$G,2,\"7\",217,\"08:02:14.000\"");
  EXPECT_EQ(car.Laps, 217);
  f.Feed("$G,2,\"7\",218,\"08:04:15.000\"");
  EXPECT_EQ(car.Laps, 218);
  EXPECT_EQ(car.LapTimes.at(218).LapTime, 121000);
  EXPECT_EQ(car.LapTimes.at(218).ElapsedTime, (8 * 3600 + 4 * 60 + 15) * 1000);
  EXPECT_EQ(f.Car("55").Laps, 3);

  // The session's CSV holds the laps as they stand: neither the stale lap 236 nor lap 218 as first run.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("session.csv"));
  WriteSessionCsv(CurrentSession(), file);
  QFile csv(file);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(csv.readAll())
                               .split(QStringLiteral("\r\n"))
                               .filter(QRegularExpression(QStringLiteral("^\"7\",")));
  EXPECT_TRUE(rows.filter(QStringLiteral(",236,")).isEmpty()) << rows.join(u'\n').toStdString();
  EXPECT_EQ(rows.filter(QStringLiteral(",218,")).size(), 1) << rows.join(u'\n').toStdString();
  EXPECT_EQ(rows.filter(QStringLiteral(",218,\"2:01.000\",\"8:04:15.000\",")).size(), 1);
}

// The same in a session that is no race: the count follows the latest record, and one sent again
// (a lap the car has, at its time) changes nothing.
TEST(RmonRaceRecords, OutsideARaceTheLapCountFollowsTheLatestRecordToo) {
  DecoderFixture f;
  f.Feed("$B,5,\"Practice 1\"");
  f.Feed("$J,\"7\",\"00:01:30.000\",\"00:01:30.000\"");
  f.Feed("$G,,\"7\",1,\"00:01:30.000\"");
  f.Feed("$J,\"7\",\"00:01:31.000\",\"00:03:01.000\"");
  f.Feed("$G,,\"7\",2,\"00:03:01.000\"");
  EXPECT_EQ(f.Car("7").Laps, 2);
  f.Feed("$G,,\"7\",1,\"00:01:30.000\"");
  EXPECT_EQ(f.Car("7").Laps, 2);
  f.Feed("$G,,\"7\",1,\"00:03:05.000\"");
  EXPECT_EQ(f.Car("7").Laps, 1);
}

// A lap time is the growth of the total over one lap: a count that jumps (a hole of hours in the
// feed) or a total of an hour or more gives the lap no time, and the car keeps its last lap time.
TEST(RmonRaceRecords, ACountThatJumpsOrAnHourLongLapTimesNoLap) {
  struct Case {
    const char* second;  // the record after lap 6 at 0:14:31.250
    int32_t lap;
    int64_t lapTime;  // of the car and of that lap's entry
    int64_t entryTime;
  };
  const Case cases[] = {
      {"$G,2,\"7\",7,\"00:16:55.873\"", 7, 144623, 144623},
      {"$G,2,\"7\",232,\"07:16:40.573\"", 232, 143402, 0},
      {"$G,2,\"7\",7,\"07:16:40.573\"", 7, 143402, 0},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    StartRace(f);
    f.Feed("$G,1,\"9\",6,\"00:14:20.500\"");
    f.Feed("$G,2,\"7\",5,\"00:12:07.848\"");
    f.Feed("$G,2,\"7\",6,\"00:14:31.250\"");
    f.Feed(QLatin1String(c.second));
    const TCompetitorInfo& car = f.Car("7");
    EXPECT_EQ(car.Laps, c.lap) << c.second;
    EXPECT_EQ(car.LapTime, c.lapTime) << c.second;
    EXPECT_EQ(car.LapTimes.at(c.lap).LapTime, c.entryTime) << c.second;
    EXPECT_EQ(car.LapTimes.at(6).LapTime, 143402) << c.second;
  }
}

// A lap's time of day is its session time plus the offset of the latest clock record: a clock that
// drifts by seconds, or goes back (a capture joined from two days), times the laps after it by
// the new offset, the laps before keep theirs, and a clock gone back is noticed once.
TEST(RmonRaceRecords, LapTimesOfDayFollowTheLatestClockRecord) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$F,9999,\"00:59:51\",\"09:00:13\",\"00:00:08\",\"Green \"");
  f.Feed("$F,9999,\"00:59:44\",\"09:00:15\",\"00:00:15\",\"Green \"");  // 5 s off the first
  f.Feed("$G,1,\"60\",1,\"00:01:33.980\"");
  f.Feed("$J,\"61\",\"00:01:35.120\",\"00:01:35.120\"");
  f.Feed("$G,2,\"61\",1,\"00:01:35.120\"");
  EXPECT_EQ(f.Car("60").LapTimes.at(1).TOD, (9 * 3600 + 93) * 1000 + 980);
  EXPECT_EQ(f.Car("61").LapTimes.at(1).TOD, (9 * 3600 + 95) * 1000 + 120);
  const int64_t logged = f.decoder.ErrorLogEntries;
  f.decoder.StatsMessage.clear();
  // One jitter second either way is the rounding of the two clocks.
  f.Feed("$F,9999,\"00:58:30\",\"09:01:31\",\"00:01:30\",\"Green \"");
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged);
  // The time of day goes back 47:08 while the session clock runs on.
  f.Feed("$F,9999,\"00:58:00\",\"08:14:52\",\"00:02:00\",\"Green \"");
  EXPECT_TRUE(f.decoder.StatsMessage.contains("Time of day went back 47:08 (9:02:00 to 8:14:52)"))
      << f.decoder.StatsMessage.toStdString();
  f.Feed("$F,9999,\"00:57:59\",\"08:14:53\",\"00:02:01\",\"Green \"");
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged + 1) << "noticed once";
  f.Feed("$J,\"60\",\"00:01:30.500\",\"00:03:04.480\"");
  f.Feed("$G,1,\"60\",2,\"00:03:04.480\"");
  f.Feed("$G,2,\"61\",2,\"00:03:11.000\"");
  EXPECT_EQ(f.Car("60").LapTimes.at(1).TOD, (9 * 3600 + 93) * 1000 + 980) << "the lap before keeps its time";
  EXPECT_EQ(f.Car("60").LapTimes.at(2).TOD, ((8 * 60 + 12) * 60 + 52 + 184) * 1000 + 480);
  EXPECT_EQ(f.Car("61").LapTimes.at(2).TOD, ((8 * 60 + 12) * 60 + 52 + 191) * 1000);
  EXPECT_EQ(f.Car("60").LapTimes.at(2).LapTime, 90500);
}

// The timing system corrects its latest passing by a few ms, after a hole in the feed as well: the
// lap takes the corrected time and the time of day that goes with it, and no other lap moves.
TEST(RmonRaceRecords, APassingCorrectedByAFewMsRestatesItsLapAndItsTimeOfDay) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$F,9999,\"00:59:51\",\"09:00:13\",\"00:00:08\",\"Green \"");
  f.Feed("$J,\"60\",\"00:01:31.000\",\"00:01:31.000\"");
  f.Feed("$G,1,\"60\",1,\"00:01:31.000\"");
  f.Feed("$J,\"61\",\"00:01:35.500\",\"00:01:35.500\"");
  f.Feed("$G,2,\"61\",1,\"00:01:35.500\"");
  f.Feed("$J,\"60\",\"00:01:32.829\",\"00:03:03.831\"");
  f.Feed("$G,1,\"60\",2,\"00:03:03.831\"");
  f.Feed("$J,\"60\",\"00:01:32.827\",\"00:03:03.829\"");
  f.Feed("$G,1,\"60\",2,\"00:03:03.829\"");
  // Records of eight laps never came.
  f.Feed("$J,\"60\",\"00:01:33.980\",\"00:15:44.952\"");
  f.Feed("$G,1,\"60\",10,\"00:15:44.952\"");
  f.Feed("$J,\"60\",\"00:01:33.978\",\"00:15:44.950\"");
  f.Feed("$G,1,\"60\",10,\"00:15:44.950\"");
  const TCompetitorInfo& car = f.Car("60");
  EXPECT_EQ(car.Laps, 10);
  struct Lap {
    int32_t lap;
    int64_t elapsed, lapTime;
  };
  for (const Lap& want : {Lap{1, 91000, 91000}, Lap{2, 183829, 92827}, Lap{10, 944950, 93978}}) {
    const TLapTimes& entry = car.LapTimes.at(want.lap);
    EXPECT_EQ(entry.ElapsedTime, want.elapsed) << "lap " << want.lap;
    EXPECT_EQ(entry.LapTime, want.lapTime) << "lap " << want.lap;
    // The race time plus the offset of the clock record (9:00:05).
    EXPECT_EQ(entry.TOD, (9 * 3600 + 5) * 1000 + want.elapsed) << "lap " << want.lap;
  }
  EXPECT_EQ(car.LapTimes.at(3).ElapsedTime, 0) << "the correction runs no lap again";
}

// A passing the feed sends no standing after (the capture ends, the session is reset) and a lap behind
// the latest corrected by a few ms: the car's best-lap list follows its laps at once, as it follows a
// fresh lap's standing, and holds what the laps hold.
TEST(RmonRaceRecords, TheBestLapsFollowAPassingWithoutAStandingAndALapCorrectedBehindTheLatest) {
  DecoderFixture f;
  StartRace(f);
  f.Feed("$F,9999,\"00:59:51\",\"09:00:13\",\"00:00:08\",\"Green \"");
  f.Feed("$J,\"60\",\"00:01:31.000\",\"00:01:31.000\"");
  f.Feed("$G,1,\"60\",1,\"00:01:31.000\"");
  f.Feed("$J,\"60\",\"00:01:31.002\",\"00:03:02.002\"");
  f.Feed("$G,1,\"60\",2,\"00:03:02.002\"");
  const TCompetitorInfo& car = f.Car("60");
  const auto expectLaps = [&car](const char* step) {
    std::vector<std::pair<int64_t, int32_t>> want;
    for (int32_t k = 0; k < car.LapTimes.Length(); ++k)
      want.emplace_back(std::as_const(car.LapTimes)[k].LapTime, std::as_const(car.LapTimes)[k].Lap);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(car.BestLaps.Length(), static_cast<int32_t>(want.size())) << step;
    for (int32_t i = 0; i < car.BestLaps.Length(); ++i) {
      EXPECT_EQ(car.BestLaps[i].LapTime, want[size_t(i)].first) << step << " " << i;
      EXPECT_EQ(car.BestLaps[i].Lap, want[size_t(i)].second) << step << " " << i;
    }
  };
  f.Feed("$J,\"60\",\"00:01:31.500\",\"00:04:33.502\"");
  ASSERT_EQ(car.LapTimes.at(3).LapTime, 91500);
  expectLaps("a passing alone");
  f.Feed("$J,\"60\",\"00:01:30.999\",\"00:03:01.999\"");
  ASSERT_EQ(car.LapTimes.at(2).LapTime, 90999);
  expectLaps("lap 2 corrected");
}
