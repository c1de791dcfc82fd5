#include "model/SessionReset.h"
#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

using rmontest::Count;
using rmontest::DecoderFixture;

namespace {

void StartPractice(DecoderFixture& f, const char* runName = "Practice 1") {
  f.Feed(QStringLiteral("$B,5,\"%1\"").arg(QLatin1String(runName)));
  f.GoGreen();
}

QString Q(int pos, const char* car, int bestLap, const char* time, const char* status, const char* code) {
  return QStringLiteral("$Q,%1,\"%2\",%3,x,\"%4\",\"%5\",x,x,%6")
      .arg(pos)
      .arg(QLatin1String(car))
      .arg(bestLap)
      .arg(QLatin1String(time), QLatin1String(status), QLatin1String(code));
}

}  // namespace

TEST(RmonPracticeRecords, BestLapsAndGaps) {
  DecoderFixture f;
  StartPractice(f);
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  f.Feed("$H,1,\"7\",5,\"00:01:30.000\"");
  f.Feed("$H,1,\"7\",7,\"00:01:20.000\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.FastLap, 7);
  EXPECT_EQ(car.FastTime, 80000);
  EXPECT_EQ(car.SecondBestLap, 5);
  EXPECT_EQ(car.SecondBestTime, 90000);
  EXPECT_EQ(car.BestLap.Lap, 7);
  EXPECT_DOUBLE_EQ(car.BestSpeed, 90.0);
  EXPECT_EQ(car.BehindLeader, "---");
  EXPECT_EQ(car.Rank, 1);

  f.Feed("$H,2,\"8\",3,\"00:01:21.234\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "1.234");
  EXPECT_EQ(f.Car("8").BehindPrev, "1.234");
  EXPECT_EQ(CurrentSession().BestLapOrder.at(2).CompetitorIndex, GetCompetitorIndex(CurrentSession(), "8", -1, false));
  // The third car's car ahead is not the leader: its gap is to car 8.
  f.Feed("$H,3,\"10\",4,\"00:01:22.000\"");
  EXPECT_EQ(f.Car("10").BehindLeader, "2.000");
  EXPECT_EQ(f.Car("10").BehindPrev, "0.766");

  // No time yet: only the place.
  f.Feed("$H,4,\"9\",0,\"00:00:00.000\"");
  EXPECT_EQ(f.Car("9").Rank, 4);
  EXPECT_EQ(f.Car("9").FastTime, 0);
  EXPECT_EQ(CurrentSession().RankOrder.at(4).CompetitorIndex, GetCompetitorIndex(CurrentSession(), "9", -1, false));
}

// A car listed first while it still holds the feed's "no time" gives the cars behind it no gap: a
// gap of 2:06.385 - 59:59.999 is no gap.
TEST(RmonPracticeRecords, NoGapToACarWithoutATime) {
  DecoderFixture f;
  StartPractice(f);
  f.Feed("$H,1,\"7\",0,\"00:59:59.999\"");
  f.Feed("$H,2,\"8\",3,\"00:02:06.385\"");
  const TCompetitorInfo& car = f.Car("8");
  EXPECT_EQ(car.BehindLeader, "---");
  EXPECT_EQ(car.BehindPrev, "---");
  ASSERT_TRUE(car.LapTimes.InRange(car.Laps));
  EXPECT_EQ(car.LapTimes[car.Laps].BehindLeader, "---");
  // Once the first car has a time the gap is there.
  f.Feed("$H,1,\"7\",2,\"00:02:05.000\"");
  f.Feed("$H,2,\"8\",3,\"00:02:06.385\"");
  EXPECT_EQ(f.Car("8").BehindLeader, "1.385");
}

TEST(RmonPracticeRecords, QualifyingReRanksAndStatusCodes) {
  DecoderFixture f;
  StartPractice(f, "Qualifying");
  const char* cars[] = {"1", "2", "3", "4", "5"};
  const char* times[] = {"1:31.000", "1:32.000", "1:33.000", "1:34.000", "1:35.000"};
  for (int i = 0; i < 5; ++i) f.Feed(Q(i + 1, cars[i], 3, times[i], "Active", "3"));
  f.Feed(Q(2, "5", 4, "1:31.500", "Active", "5"));
  EXPECT_EQ(f.Car("5").Rank, 2);
  EXPECT_EQ(f.Car("2").Rank, 3);
  EXPECT_EQ(f.Car("3").Rank, 4);
  EXPECT_EQ(f.Car("4").Rank, 5);
  EXPECT_EQ(f.Car("4").LapRank, 4);
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(CurrentSession().LiveCompetitors.at(CurrentSession().RankOrder.at(k).CompetitorIndex).Rank, k);
  EXPECT_EQ(f.Car("5").Status, "DNQ");
  EXPECT_EQ(f.Car("1").Status, "Active") << "code 3 keeps the status field";
  EXPECT_EQ(f.Car("1").BehindLeader, "0.000");
  EXPECT_EQ(f.Car("5").BehindLeader, "0.500");
  EXPECT_EQ(f.Car("5").BehindPrev, "0.500");

  f.Feed("$Q,6,\"6\",2,x,\"1:40.000\",\"Active\"");
  EXPECT_EQ(f.Car("6").Status, "Warmup");
  EXPECT_EQ(CurrentSession().FeedErrorText, "error calculating behindleader.\r\n");
  EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, 91000);
}

TEST(RmonPracticeRecords, QualifyingKeepsTheBestLapNumber) {
  DecoderFixture f;
  StartPractice(f, "Qualifying");
  f.Feed(Q(1, "7", 5, "1:30.000", "Active", "2"));
  TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.FastLap, 5);
  EXPECT_EQ(car.BestLap.Lap, 5);
  car.BestLap.ElapsedTime = 12345;
  f.Feed(Q(1, "7", 5, "1:30.000", "Active", "2"));
  EXPECT_EQ(f.Car("7").BestLap.ElapsedTime, 12345) << "the same best lap is no news";
  EXPECT_EQ(f.Car("7").Status, "Qualified");
}

TEST(RmonPracticeRecords, SingleCarRunsAndRefusedRecords) {
  DecoderFixture f;
  StartPractice(f);
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Single Car Runs");
  f.Feed("$H,1,\"7\",2,\"1:30.000\"");
  f.Feed("$H,2,\"8\",2,\"1:31.000\"");
  f.Car("7").Status = QStringLiteral("Active");
  f.Car("8").Status = QStringLiteral("Active");
  f.Feed("$H,3,\"9\",0,\"0\"");
  f.Car("9").Status = QStringLiteral("Active");
  f.Car("9").ElapsedTime = 5000;
  f.Feed("$H,3,\"9\",0,\"0\"");
  EXPECT_EQ(f.Car("7").Status, "DONE");
  EXPECT_EQ(f.Car("8").Status, "DONE");

  CurrentSession().FeedErrorText.clear();
  EXPECT_EQ(f.Feed("$H,x,\"10\",2,\"1:30.000\"").What, RmonEvent::Ranks);
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID Message:$H\r\n");
  const int64_t logged = f.decoder.ErrorLogEntries;
  f.Feed("$H,10000,\"10\",2,\"1:30.000\"");
  f.Feed("$Q,1,\"10\",-2,x,\"1:30.000\",\"\",x,x,1");
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged + 2);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), "10", -1, false), -1);
  EXPECT_EQ(f.Feed("$H,1,\"Tx99\",2,\"1:30.000\"").What, RmonEvent::Ranks);
  EXPECT_EQ(f.Feed("$H,1,\"9x99\",2,\"1:30.000\"").What, RmonEvent::Ranks);
}

TEST(RmonPracticeRecords, PreviousBestWithTheDatabaseOff) {
  for (bool h : {true, false}) {
    DecoderFixture f;
    f.OpenDatabase();
    StartPractice(f);
    f.Feed("$C,1,\"GT\"");
    f.Feed("$A,\"7\",\"7\",55,\"Ann\",\"Lee\",\"\",1");
    SessionDb().SessionTable->Insert(
        {{"SessionCode", "OLD"}, {"Number", "7"}, {"Class", "GT"}, {"OverallBestTime", 85000}});
    CurrentSettings().DatabaseEnabled = false;
    f.Feed(h ? QStringLiteral("$H,1,\"7\",2,\"1:30.000\"") : Q(1, "7", 2, "1:30.000", "Active", "1"));
    EXPECT_EQ(f.Car("7").OverallBestTime, h ? 85000 : 90000) << h;
  }
}

TEST(RmonPracticeRecords, SessionAndSessionLogRows) {
  DecoderFixture f;
  f.OpenDatabase();
  StartPractice(f);
  f.Feed("$A,\"7\",\"07\",55,\"Ann\",\"Lee\",\"\",1");
  SessionDb().SessionLogTable->Insert({{"SessionCode", "OLD"}, {"Number", "7"}, {"Laps", 0}, {"FastTime", 1}});
  f.Feed("$H,1,\"7\",2,\"1:30.000\"");
  f.Feed("$H,1,\"7\",3,\"1:29.000\"");
  EXPECT_EQ(Count("SELECT count(*) FROM Session WHERE Number = '7'"), 1);
  EXPECT_EQ(Count("SELECT FastTime FROM Session WHERE Number = '7'"), 89000);
  EXPECT_EQ(Count("SELECT FastLap FROM Session WHERE Number = '7'"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE SessionCode = 'RMON'"), 1);
  EXPECT_EQ(Count("SELECT FastTime FROM SessionLog WHERE SessionCode = 'RMON'"), 89000);
  EXPECT_EQ(Count("SELECT Rank FROM SessionLog WHERE SessionCode = 'RMON'"), 1);
  EXPECT_EQ(Count("SELECT FastTime FROM SessionLog WHERE SessionCode = 'OLD'"), 1) << "another session's row";

  f.Feed(Q(2, "8", 4, "1:31.000", "Active", "1"));
  f.Feed(Q(2, "8", 5, "1:30.500", "Active", "1"));
  EXPECT_EQ(Count("SELECT FastLap FROM Session WHERE Number = '8'"), 5);
  EXPECT_EQ(Count("SELECT TimeBLeader FROM Session WHERE Number = '8'"), 1500);
}

// A practice's lap rows carry the time of day the session clock gives the lap's end, as a race's
// do: the clock record at 14:10:05 with 00:00:05 run puts the lap the passing and the standing end
// at 00:01:35.250 at 14:11:35.250.
TEST(RmonPracticeRecords, LapRowsCarryTheirTimeOfDay) {
  for (const char* run : {"Practice 1", "Race"}) {
    DecoderFixture f;
    f.OpenDatabase();
    StartPractice(f, run);
    f.Feed("$A,\"7\",\"07\",55,\"Ann\",\"Lee\",\"\",1");
    f.Feed("$F,9999,\"00:59:55\",\"14:10:05\",\"00:00:05\",\"Green \"");
    f.Feed("$J,\"7\",\"00:01:35.250\",\"00:01:35.250\"");
    f.Feed("$G,1,\"7\",1,\"00:01:35.250\"");
    EXPECT_EQ(Count("SELECT TOD FROM SessionLog WHERE Number = '7' AND Laps = 1"),
              (14 * 3600 + 11 * 60 + 35) * 1000 + 250)
        << run;
  }
}

// After the finish a timing system may score a car's best lap again from another, slower lap. A
// best the car ran and still holds stays (the record is logged); a best no lap of the car holds
// gives way as before.
TEST(RmonPracticeRecords, ASlowerBestLapDoesNotReplaceOneTheCarRan) {
  DecoderFixture f;
  f.Feed("$B,5,\"Race\"");
  f.GoGreen();
  f.Feed("$G,1,\"100\",1,\"00:03:13.925\"");
  f.Feed("$G,2,\"64\",1,\"00:03:20.000\"");
  f.Feed("$G,1,\"100\",2,\"00:06:08.495\"");
  f.Feed("$G,2,\"64\",2,\"00:06:30.000\"");
  f.Feed("$H,1,\"100\",2,\"00:02:54.570\"");
  f.Feed("$H,2,\"64\",2,\"00:03:05.000\"");  // no lap of car 64 ran in that time
  ASSERT_EQ(f.Car("100").LapTimes.at(2).LapTime, 174570);
  f.Feed("$F,0,\"00:00:00\",\"16:10:00\",\"00:07:00\",\"Finish\"");
  const int64_t logged = f.decoder.ErrorLogEntries;
  f.Feed("$H,2,\"100\",1,\"00:03:13.925\"");
  f.Feed("$H,1,\"64\",1,\"00:03:20.000\"");
  const TCompetitorInfo& ran = f.Car("100");
  EXPECT_EQ(ran.FastTime, 174570);
  EXPECT_EQ(ran.FastLap, 2);
  EXPECT_EQ(ran.BestLap.LapTime, 174570);
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged + 1);
  const TCompetitorInfo& other = f.Car("64");
  EXPECT_EQ(other.FastTime, 200000);
  EXPECT_EQ(other.FastLap, 1);
}

// After a reset under the chequered flag the timing system sends the session again, then standings
// that repeat a car with a slower best of lap 1. The car's best came from the feed alone (no lap of
// it in this model): it stands, and the slower record is logged once, however often it comes.
// Both as a fresh decoder holds its session and as the window starts one (unflagged, waiting to
// begin, where a "Finish" keeps the session unflagged): the finish the feed sent keeps the best.
class SlowerBestAfterTheFinish : public testing::TestWithParam<bool> {};

TEST_P(SlowerBestAfterTheFinish, DoesNotReplaceTheFeedsBest) {
  DecoderFixture f;
  if (GetParam()) ResetSessionInfo(f.decoder.TheSession());
  const char* const feed[] = {"$I, \"00:00:00\", \"0/0/0000\"",
                              "$B,70,\"Endurance 14hr\"",
                              "$C,4,\"B\"",
                              "$A,\"100\",\"100\",8600619,\"Betty\",\"Golf\",\"\",4",
                              "$COMP,\"100\",\"100\",4,\"Betty\",\"Golf\",\"\",\"\"",
                              "$A,\"352\",\"352\",8600620,\"Al\",\"Miata\",\"\",4",
                              "$COMP,\"352\",\"352\",4,\"Al\",\"Miata\",\"\",\"\"",
                              "$G,1,\"352\",265,\"14:10:00.000\"",
                              "$G,29,\"100\",202,\"13:50:54.045\"",
                              "$H,1,\"352\",178,\"00:02:27.173\"",
                              "$H,64,\"100\",75,\"00:02:54.570\"",
                              "$F,9999,\"00:00:00\",\"22:24:45\",\"14:13:21\",\"Finish\"",
                              "$F,9999,\"00:00:00\",\"22:24:46\",\"14:13:22\",\"Finish\"",
                              "$H,1,\"352\",178,\"00:02:27.173\"",
                              "$H,64,\"100\",75,\"00:02:54.570\""};
  for (const char* line : feed) f.Feed(QString::fromLatin1(line));
  const int64_t logged = f.decoder.ErrorLogEntries;
  for (int sent = 0; sent < 2; ++sent) {
    f.Feed("$H,82,\"100\",1,\"00:03:13.925\"");
    f.Feed("$G,29,\"100\",202,\"13:50:54.045\"");
    f.Feed("$F,9999,\"00:00:00\",\"22:24:47\",\"14:13:23\",\"Finish\"");
  }
  const TCompetitorInfo& car = f.Car("100");
  EXPECT_EQ(car.FastTime, 174570);
  EXPECT_EQ(car.FastLap, 75);
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged + 1);
}

INSTANTIATE_TEST_SUITE_P(RmonPracticeRecords, SlowerBestAfterTheFinish, testing::Bool());
