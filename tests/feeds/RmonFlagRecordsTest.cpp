#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

using rmontest::DecoderFixture;

namespace {

QString F(const char* laps, const char* toGo, const char* tod, const char* sessionTime, const char* flag) {
  return QStringLiteral("$F,%1,\"%2\",\"%3\",\"%4\",\"%5\"")
      .arg(QLatin1String(laps), QLatin1String(toGo), QLatin1String(tod), QLatin1String(sessionTime),
           QLatin1String(flag));
}

}  // namespace

TEST(RmonFlagRecords, IdleAndIgnoredRecords) {
  DecoderFixture f;
  const TSessionInfo before = CurrentSession().LiveSessionInfo;
  f.Feed(F("0", "00:00:00", "00:00:00", "00:00:00", ""));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDayText, before.TimeOfDayText);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, before.FlagStatus);
  f.Feed(F("0", "00:00:00", "14:05:10", "00:00:00", ""));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDayText, "14:05:10");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDay, 50710000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, before.FlagStatus) << "only the time of day";
  f.Feed(F("10", "00:10:00", "00:00:00", "00:20:00", "Green"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, before.FlagStatus) << "no time of day: ignored";
}

TEST(RmonFlagRecords, LapsToGo) {
  struct Case {
    const char* laps;
    int32_t leaderLap;
    int32_t totalLaps, lapsToGo;
  };
  const Case cases[] = {{"9999", 0, 0, 99999}, {"99999", 0, 0, 99999}, {"12", 30, 41, 12},
                        {"12", 0, 12, 12},     {"-3", 0, -3, 0},       {"abc", 0, 0, 99999}};
  for (const Case& c : cases) {
    DecoderFixture f;
    CurrentSession().LiveSessionInfo.LeaderLap = c.leaderLap;
    f.Feed(F(c.laps, "00:10:00", "14:05:10", "00:20:00", "Green"));
    EXPECT_EQ(CurrentSession().LiveSessionInfo.TotalLaps, c.totalLaps) << c.laps;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.LapsToGo, c.lapsToGo) << c.laps;
  }
}

TEST(RmonFlagRecords, ClocksAndSessionStart) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.StartDate = static_cast<int32_t>(EncodeDate(2009, 1, 27));
  f.Feed(F("9999", "00:40:00", "08:20:00", "00:20:00", "Green "));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionStatus, "In Progress");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 1200.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 8 * 3600000);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.StartDateTime, EncodeDate(2009, 1, 27) + 8.0 / 24);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeToGoText, "40:00");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.SessionDuration, 3600.0);
  // "59:59:59" recomputes the time to go from the planned length.
  f.Feed(F("9999", "59:59:59", "08:30:00", "00:30:00", "Green "));
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.TimeToGo, 1800.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeToGoText, "30:00");
}

TEST(RmonFlagRecords, SessionStartBeforeMidnight) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.StartDate = 40000;
  f.Feed(F("9999", "00:00:00", "00:10:00", "00:20:00", "Green"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, 39999);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 86400000 - 600000);
}

TEST(RmonFlagRecords, FlagPeriodsAndYellows) {
  DecoderFixture f;
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  f.Feed(F("9999", "00:00:00", "08:01:00", "00:01:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:02:00", "00:02:00", "Yellow"));
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 2);
  EXPECT_EQ(CurrentSession().FlagPeriods[0].TrackStatus, "Green");
  EXPECT_EQ(CurrentSession().FlagPeriods[1].TrackStatus, "Yellow");
  EXPECT_EQ(CurrentSession().FlagPeriods[1].ElapsedTime, 120000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.NumYellows, 1);
  EXPECT_EQ(CurrentSession().FlagPeriods[1].NumYellows, 1);
  EXPECT_EQ(CurrentSession().FlagPeriods[1].GreenTime, 110000) << "green from 10 s to 120 s";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "Y");
  EXPECT_TRUE(f.decoder.StatsMessage.contains("Yellow Flag at: 00:02:00"));
  // "green" while yellow and "Green" while green both end in "G".
  f.Feed(F("9999", "00:00:00", "08:03:00", "00:03:00", "green"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 3);
}

TEST(RmonFlagRecords, FlagTimesRows) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  f.Feed(F("9999", "00:00:00", "08:02:00", "00:02:00", "Red"));
  ASSERT_NE(SessionDb().FlagTimesTable, nullptr);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached(
      "SELECT TrackStatus, ElapsedTime, Duration, GreenTime FROM FlagTimes ORDER BY IDX");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "Green");
  EXPECT_DOUBLE_EQ(rows.Double(1), 10.0);
  EXPECT_DOUBLE_EQ(rows.Double(2), 110.0) << "the green period closed with its length";
  EXPECT_EQ(rows.Int32(3), 110000);
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "Red");
  EXPECT_TRUE(rows.IsNull(2));
  EXPECT_FALSE(rows.Step());
  rows.Reset();
}

// A change happens at its record's time of day, in the message list, the flag periods and the Flag
// Times rows alike, although the feed's session clock drifts from its clock of the day (here by
// 4.76 s and then by 10.52 s, as timing systems' two clocks do).
TEST(RmonFlagRecords, AChangeIsStampedWithItsRecordsTimeOfDay) {
  DecoderFixture f;
  f.OpenDatabase();
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  const double day = EncodeDate(2025, 5, 17);
  CurrentSession().LiveSessionInfo.StartDate = static_cast<int32_t>(day);
  struct Step {
    const char* tod;
    const char* sessionTime;
    const char* flag;
    double hours, minutes, seconds;
  };
  const Step steps[] = {{"09:00:13", "00:00:08", "Yellow", 9, 0, 13},
                        {"09:05:00", "00:04:50.240", "Green", 9, 5, 0},
                        {"09:20:00", "00:19:49.480", "Finish", 9, 20, 0}};
  for (const Step& s : steps) {
    f.Feed(F("9999", "00:00:00", s.tod, s.sessionTime, s.flag));
    EXPECT_TRUE(f.decoder.StatsMessage.startsWith(QLatin1String(s.tod) + QStringLiteral(" - ")))
        << f.decoder.StatsMessage.toStdString();
  }
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 3);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached("SELECT TrackStatus, TOD FROM FlagTimes ORDER BY IDX");
  for (int i = 0; i < 3; ++i) {
    const Step& s = steps[i];
    const double tod = day + (s.hours * 3600 + s.minutes * 60 + s.seconds) / 86400.0;
    EXPECT_NEAR(CurrentSession().FlagPeriods[i].DateTime, tod, 1e-8) << s.flag;
    ASSERT_TRUE(rows.Step()) << s.flag;
    EXPECT_NEAR(rows.Double(1), tod, 1e-8) << rows.Text(0).toStdString();
  }
  rows.Reset();
}

// The first flag comes before the feed has given a date (its first dated crossing comes later): its
// row takes the date of the next change, as every other row carries one.
TEST(RmonFlagRecords, TheFirstFlagRowTakesTheDateTheFeedGivesLater) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,1,\"Race\"");
  f.Feed("$A,\"45\",\"45\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed(F("9999", "00:00:00", "14:10:05", "00:00:05", "Green"));
  f.Feed("$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"14:11:40.000\"");
  f.Feed(F("9999", "00:00:00", "14:20:00", "00:10:00", "Yellow"));
  const double day = EncodeDate(2009, 1, 27);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached("SELECT TrackStatus, TOD FROM FlagTimes ORDER BY IDX");
  const double want[] = {day + (14 * 3600 + 10 * 60 + 5) / 86400.0, day + (14 * 3600 + 20 * 60) / 86400.0};
  for (const double tod : want) {
    ASSERT_TRUE(rows.Step());
    EXPECT_NEAR(rows.Double(1), tod, 1e-8) << rows.Text(0).toStdString();
  }
  rows.Reset();
}

TEST(RmonFlagRecords, CheckeredThenColdInARace) {
  DecoderFixture f;
  f.Feed("$B,1,\"Race\"");
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  f.Feed(F("9999", "00:00:00", "09:00:00", "01:00:00", "Finish"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "K");
  EXPECT_DOUBLE_EQ(f.decoder.CheckeredTime, f.now);
  EXPECT_EQ(CurrentSession().FlagPeriods.Last().TrackStatus, "Checkered");
  // No car is running in the display order: the next finish record ends the session.
  f.now += 1.0 / 86400;
  f.Feed(F("9999", "00:00:00", "09:00:01", "01:00:01", "Finish"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionStatus, "Finished");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "C");
  EXPECT_EQ(CurrentSession().FlagPeriods.Last().TrackStatus, "COLD");
  // The announcement names the end once, not twice run together.
  EXPECT_EQ(f.decoder.StatsMessage.count(QStringLiteral("COLD Flag at: 01:00:01")), 1)
      << f.decoder.StatsMessage.toStdString();
  EXPECT_FALSE(f.decoder.StatsMessage.contains(QStringLiteral(")COLD"))) << f.decoder.StatsMessage.toStdString();
}

TEST(RmonFlagRecords, QualifyingEndsOnlyAfterTheTimeout) {
  DecoderFixture f;
  f.Feed("$B,1,\"Qualifying\"");
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  f.Feed(F("9999", "00:00:00", "09:00:00", "01:00:00", "Finish"));
  f.now += 60.0 / 86400;
  f.Feed(F("9999", "00:00:00", "09:01:00", "01:01:00", "Finish"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "K");
  f.now += 600.0 / 86400;
  f.Feed(F("9999", "00:00:00", "09:11:00", "01:11:00", "Finish"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionStatus, "Finished");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastFlagStatus, "K");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "C");
}

TEST(RmonFlagRecords, FinishInAResetSessionWaits) {
  DecoderFixture f;
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  CurrentSession().LiveSessionInfo.GreenTime = 50;
  f.Feed(F("9999", "00:00:00", "08:00:11", "00:00:00", "Finish"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionStatus, "Waiting to Begin");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.GreenTime, 0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "U");
}

TEST(RmonFlagRecords, ResetTotalsOnFirstFlag) {
  DecoderFixture f;
  CurrentSettings().MainOptions.ResetFlagTimes = true;
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  f.Feed(F("9999", "00:00:00", "08:01:10", "00:01:10", "Finish"));  // checkered
  EXPECT_GT(CurrentSession().LiveSessionInfo.GreenTime, 0);
  f.Feed(F("9999", "00:00:00", "08:01:20", "00:01:20", "NONE"));  // to cold: totals kept
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "C");
  EXPECT_GT(CurrentSession().LiveSessionInfo.GreenTime, 0);
  f.Feed(F("9999", "00:00:00", "08:01:30", "00:01:30", "Green"));  // from cold: cleared
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.GreenTime, 0);
}

TEST(RmonFlagRecords, InitRecordRemovesPlaceholderCarsAndTheirIndexes) {
  DecoderFixture f;
  f.Feed("$C,1,\"GT\"");
  f.Feed("$A,\"1\",\"1\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$A,\"2\",\"2\",2,\"X\",\"Y\",\"\",1");
  f.Feed("$A,\"3\",\"3\",3,\"Bo\",\"Ek\",\"\",1");
  TCompetitorInfo& placeholder = f.Car("2");
  placeholder.Status = "***";
  placeholder.FirstName = " ";
  placeholder.LastName.clear();
  f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  CurrentSession().RankOrder = TArrayOfScoreboard{{}, {2, 0}, {0, 0}, {1, 0}};
  CurrentSession().OnTrackOrder = CurrentSession().RankOrder.Copy();
  CurrentSession().ClassLeaders.at(1).LeaderIndex = 2;
  CurrentSession().LiveSessionInfo.FirstCarToTakeChecker = 2;
  f.Feed("$I,\"10:03:08\",\"27 Jan 09\"");
  f.Feed(F("9999", "00:00:00", "08:00:11", "00:00:11", "Green"));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].RegNr, "3");
  for (const TArrayOfScoreboard* order : {&CurrentSession().RankOrder, &CurrentSession().OnTrackOrder,
                                          &CurrentSession().TrackAndPitOrder, &CurrentSession().BestLapOrder})
    for (int32_t k = 1; k < order->Length(); ++k)
      EXPECT_TRUE(CurrentSession().LiveCompetitors.InRange((*order)[k].CompetitorIndex));
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 3);
  EXPECT_TRUE(CurrentSession().ClassLeaders.at(1).LeaderIndex == -1 ||
              CurrentSession().LiveCompetitors.InRange(CurrentSession().ClassLeaders.at(1).LeaderIndex));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FirstCarToTakeChecker, -1);
  EXPECT_FALSE(f.decoder.validateCompetitors);
}

TEST(RmonFlagRecords, SessionClockPast32BitsIsRefused) {
  // A session time of 20 digits was converted to a 64-bit integer (undefined behaviour) and moved
  // every clock of the session.
  for (const char* bad : {"12345678901234567890", "600:00:00.000"}) {
    for (const int32_t scale : {1, 10}) {
      DecoderFixture f;
      CurrentSession().LiveSessionInfo.TimeScale = scale;
      f.Feed(F("10", "00:10:00", "14:05:10", "00:20:00", "Green"));
      f.Feed(F("10", "00:10:00", "14:05:11", bad, "Green"));
      EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 1200.0) << bad << " x" << scale;
      EXPECT_EQ(f.decoder.ErrorLogEntries, 1) << bad << " x" << scale;
    }
  }
  DecoderFixture f;
  f.Feed(F("10", "00:10:00", "14:05:10", "500:00:00.000", "Green"));
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 500.0 * 3600) << "three weeks fit";
}

// Each change is stamped with the record's own session time: the green at 0 reads 0 (not -1), the
// yellow at 25:38 reads 25:38, and a period from 15:25:38 to 15:40:21 lasts 14:43.
TEST(RmonFlagRecords, FlagTimesKeepTheFeedsSessionTimes) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed(F("9999", "00:00:00", "08:00:00", "00:00:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:00:01", "00:00:01", "Green"));
  // Clock records at most ten minutes apart: no hole between them.
  f.Feed(F("9999", "00:00:00", "08:10:00", "00:10:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:20:00", "00:20:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:25:38", "00:25:38", "Yellow"));
  f.Feed(F("9999", "00:00:00", "08:30:00", "00:30:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:40:00", "00:40:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:40:21", "00:40:21", "Red"));
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 4);
  EXPECT_EQ(CurrentSession().FlagPeriods[1].ElapsedTime, 1538 * 1000);
  EXPECT_EQ(CurrentSession().FlagPeriods[3].GreenTime, (1538 + 621) * 1000) << "green 0 to 25:38 and 30:00 to 40:21";
  EXPECT_EQ(CurrentSession().FlagPeriods[3].YellowTime, 262 * 1000);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached("SELECT ElapsedTime, Duration FROM FlagTimes ORDER BY IDX");
  const double elapsed[] = {0.0, 1538.0, 1800.0, 2421.0};
  const double duration[] = {1538.0, 262.0, 621.0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(rows.Step()) << i;
    EXPECT_DOUBLE_EQ(rows.Double(0), elapsed[i]) << i;
    if (i < 3) {
      EXPECT_DOUBLE_EQ(rows.Double(1), duration[i]) << i;
    }
  }
  rows.Reset();
}

// A red period that closes is red time, wherever the totals are read: Green 0:00, Yellow 1:00, Red
// 3:00, Green 13:00 give 60 s green, 120 s yellow and 600 s red.
TEST(RmonFlagRecords, AClosedRedPeriodCountsAsRedInEveryTotal) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed(F("9999", "00:00:00", "08:00:00", "00:00:00", "Green"));
  f.Feed(F("9999", "00:00:00", "08:01:00", "00:01:00", "Yellow"));
  f.Feed(F("9999", "00:00:00", "08:03:00", "00:03:00", "Red"));
  f.Feed(F("9999", "00:00:00", "08:13:00", "00:13:00", "Green"));
  const TSessionInfo& session = CurrentSession().LiveSessionInfo;
  EXPECT_DOUBLE_EQ(session.GreenTime, 60.0);
  EXPECT_DOUBLE_EQ(session.YellowTime, 120.0);
  EXPECT_DOUBLE_EQ(session.RedTime, 600.0);
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 4);
  const TFlagInfo& last = CurrentSession().FlagPeriods[3];
  EXPECT_EQ(last.GreenTime, 60000);
  EXPECT_EQ(last.YellowTime, 120000);
  EXPECT_EQ(last.RedTime, 600000);
  // The red row closes with the totals at its end.
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached(
      "SELECT Duration, GreenTime, YellowTime, RedTime FROM FlagTimes WHERE TrackStatus = 'Red'");
  ASSERT_TRUE(rows.Step());
  EXPECT_DOUBLE_EQ(rows.Double(0), 600.0);
  EXPECT_EQ(rows.Int32(1), 60000);
  EXPECT_EQ(rows.Int32(2), 120000);
  EXPECT_EQ(rows.Int32(3), 600000);
  rows.Reset();
}

// The finish flag reaches the feed a moment after the winner crossed the line: the winner is the
// first car to take the chequered flag, on the lap it completed.
TEST(RmonFlagRecords, TheWinnerJustAcrossTheLineTakesTheChequeredFlag) {
  {
    DecoderFixture f;
    f.Feed("$B,1,\"Race\"");
    f.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
    f.Feed("$G,1,\"99\",58,\"01:58:10.000\"");
    f.Feed("$G,2,\"55\",58,\"01:58:40.000\"");
    f.Feed("$G,1,\"99\",59,\"02:00:09.700\"");
    f.Feed(F("0", "00:00:00", "10:00:10", "02:00:10", "Finish"));
    const int32_t winner = GetCompetitorIndex(CurrentSession(), "99", -1, false);
    EXPECT_EQ(CurrentSession().LiveSessionInfo.FirstCarToTakeChecker, winner);
    EXPECT_TRUE(f.decoder.StatsMessage.contains("First Car to take Checker: Car #99"))
        << f.decoder.StatsMessage.toStdString();
    EXPECT_FALSE(f.decoder.StatsMessage.contains("Car #55")) << f.decoder.StatsMessage.toStdString();
    ASSERT_EQ(CurrentSession().FlagPeriods.Last().TrackStatus, "Checkered");
    EXPECT_EQ(CurrentSession().FlagPeriods.Last().LeaderLap, 59);
  }

  // A flag out while the leader is out on its lap: the leader takes it at the end of that lap.
  DecoderFixture g;
  g.Feed("$B,1,\"Race\"");
  g.Feed(F("9999", "00:00:00", "08:00:10", "00:00:10", "Green"));
  g.Feed("$G,1,\"99\",59,\"02:00:09.700\"");
  g.Feed(F("0", "00:00:00", "10:01:00", "02:01:00", "Finish"));
  EXPECT_NE(CurrentSession().LiveSessionInfo.FirstCarToTakeChecker,
            GetCompetitorIndex(CurrentSession(), "99", -1, false));
  EXPECT_EQ(CurrentSession().FlagPeriods.Last().LeaderLap, 60);
}

// The feed's clock running back under the same run (a server that restarted its log, a clock set
// back): a new session comes only with a new run number, so the session clock holds until the
// feed's is back. The records are taken all the same, known by what they say: a lap the car has,
// sent again with its time, changes nothing, and a new one counts whatever the clock says.
TEST(RmonFlagRecords, AClockRunningBackUnderTheSameRunHoldsTheClockAndTakesTheRecords) {
  DecoderFixture f;
  f.Feed("$B,7,\"Endurance Race\"");
  f.Feed(F("9999", "01:00:00", "15:00:00", "01:00:00", "Green"));
  const char* const laps[] = {"$J,\"12\",\"00:01:50.000\",\"00:01:50.000\"", "$G,1,\"12\",1,\"00:01:50.000\"",
                              "$J,\"12\",\"00:01:52.500\",\"00:03:42.500\"", "$G,1,\"12\",2,\"00:03:42.500\"",
                              "$J,\"12\",\"00:01:51.250\",\"00:05:33.750\"", "$G,1,\"12\",3,\"00:05:33.750\""};
  for (const char* line : laps) f.Feed(QLatin1String(line));
  const TCompetitorInfo& car = f.Car(QStringLiteral("12"));
  ASSERT_EQ(car.Laps, 3);
  const int64_t stops = car.PitStops;
  const int32_t stints = car.Stints.Length();

  f.Feed(F("9999", "00:59:40", "15:00:30", "01:00:20", "Green"));  // 20 s on
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 3620.0);
  f.Feed(F("9999", "01:59:55", "14:00:05", "00:00:05", "Green"));  // the log again from its start
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 3620.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDayText, "15:00:30");
  for (const char* line : laps) f.Feed(QLatin1String(line));
  EXPECT_EQ(car.Laps, 3);
  EXPECT_EQ(car.LapTime, 111250);
  EXPECT_EQ(car.ElapsedTime, 333750);
  EXPECT_EQ(car.PitStops, stops);
  EXPECT_EQ(car.Stints.Length(), stints);
  EXPECT_GT(CurrentSession().LiveSessionInfo.FlagStartTime, -1.0);
  EXPECT_LE(CurrentSession().LiveSessionInfo.FlagStartTime, CurrentSession().LiveSessionInfo.ElapsedTime);

  // A new lap while the clock is still back: taken.
  f.Feed("$J,\"12\",\"00:01:53.000\",\"00:07:26.750\"");
  f.Feed("$G,1,\"12\",4,\"00:07:26.750\"");
  EXPECT_EQ(car.Laps, 4);
  EXPECT_EQ(car.LapTime, 113000);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 3620.0);

  // Back within the tolerance: the session clock runs on.
  f.Feed(F("9999", "00:59:30", "15:00:30", "01:00:30", "Green"));
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 3630.0);

  // A new run number is a new session with its own clock.
  f.Feed("$B,8,\"Sprint Race\"");
  f.Feed(F("9999", "00:29:55", "16:00:05", "00:00:05", "Green"));
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 5.0);
}

// A race whose timing system takes its flag in without a finish: the idle records at its end
// (no flag, no clocks, no laps to go) leave no flag out, and the green time stops there. Before the
// start the same records change nothing. Flag Times closes the green row with its length and names
// no period after it: a flag that is not out ("U", "NONE") is no row. A flag shown again after it
// begins a row of its own, and the closed row keeps its length.
TEST(RmonFlagRecords, IdleRecordsAfterAFlagTakeItIn) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,25,\"Elimination Race\"");
  f.Feed(F("0", "00:00:00", "23:20:15", "00:00:00", "      "));
  EXPECT_NE(CurrentSession().LiveSessionInfo.FlagStatus, "G");
  f.Feed(F("9999", "00:04:59", "23:20:25", "00:00:00", "Green "));
  f.Feed(F("9999", "00:00:01", "23:25:59", "00:05:34", "Green "));
  ASSERT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");
  f.Feed(F("0", "00:00:00", "23:26:00", "00:00:00", "      "));
  const TSessionInfo& session = CurrentSession().LiveSessionInfo;
  EXPECT_EQ(session.FlagStatus, "U");
  EXPECT_EQ(session.LastFlagStatus, "G");
  EXPECT_EQ(session.TimeOfDayText, "23:26:00");
  EXPECT_DOUBLE_EQ(session.GreenTime, 334.0);
  EXPECT_DOUBLE_EQ(session.ElapsedTime, 334.0) << "the race keeps its clock";
  f.Feed(F("0", "00:00:00", "23:26:13", "00:00:00", "      "));
  EXPECT_EQ(session.FlagStatus, "U");
  EXPECT_DOUBLE_EQ(session.GreenTime, 334.0);
  EXPECT_EQ(CurrentSession().FlagPeriods.Length(), 1);

  f.Feed(F("9999", "00:03:00", "23:27:00", "00:06:34", "Green "));
  f.Feed(F("9999", "00:02:34", "23:27:26", "00:07:00", "Yellow"));
  f.Feed(F("9999", "00:02:00", "23:28:00", "00:07:34", "NONE"));
  EXPECT_EQ(session.FlagStatus, "U");
  EXPECT_DOUBLE_EQ(session.GreenTime, 360.0);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached(
      "SELECT TrackStatus, ElapsedTime, Duration, GreenTime FROM FlagTimes ORDER BY IDX");
  QStringList shown;
  const auto cell = [&rows](int column) { return rows.IsNull(column) ? QStringLiteral("-") : rows.Text(column); };
  while (rows.Step()) shown << QStringList{cell(0), cell(1), cell(2), cell(3)}.join(u'|');
  rows.Reset();
  EXPECT_EQ(shown.join(u' '), "Green|0.0|334.0|334000 Green|394.0|26.0|360000 Yellow|420.0|-|-");
}

// Session minutes no record came for (a link down, a capture joined from two evenings) count under
// no flag: green from 0:10 to 10:00 and, after the hole, from 30:00 to 32:00 is 11:50 of green.
// Across a splice of two evenings (the time of day set back with the hole, then a car's laps down
// at a later time) the flag times of the evening before go too: green from 30:00 only.
TEST(RmonFlagRecords, AHoleInTheSessionClockCountsUnderNoFlag) {
  for (const bool spliced : {false, true}) {
    DecoderFixture f;
    f.OpenDatabase();
    f.Feed("$B,36,\"Saturday 8 Hour\"");
    f.Feed("$A,\"29\",\"29\",1029,\"Mo\",\"Moss\",\"\",1");
    f.Feed(F("9999", "00:00:00", "09:00:10", "00:00:10", "Green"));
    f.Feed("$G,1,\"29\",5,\"00:09:00.000\"");
    f.Feed(F("9999", "00:00:00", "09:10:00", "00:10:00", "Green"));
    f.Feed(spliced ? F("9999", "00:00:00", "08:30:00", "00:30:00", "Green")
                   : F("9999", "00:00:00", "09:30:00", "00:30:00", "Green"));
    f.Feed(spliced ? "$G,1,\"29\",3,\"00:30:30.000\"" : "$G,1,\"29\",6,\"00:30:30.000\"");
    f.Feed(F("9999", "00:00:00", spliced ? "08:32:00" : "09:32:00", "00:32:00", "Yellow"));
    const double green = spliced ? 120.0 : 710.0;
    EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.GreenTime, green) << spliced;
    ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 2) << spliced;
    EXPECT_EQ(CurrentSession().FlagPeriods[1].GreenTime, int32_t(green * 1000)) << spliced;
    SqliteStatement& rows =
        SessionDb().TnSDatabase->Cached("SELECT Duration FROM FlagTimes WHERE TrackStatus LIKE 'Green%'");
    ASSERT_TRUE(rows.Step()) << spliced;
    EXPECT_DOUBLE_EQ(rows.Double(0), green) << spliced;
    rows.Reset();
  }
}

// The chequer comes out 1.7 s before the leader ends its lap 5: that lap was run under green and
// counts so, on the wall board's count and in the green period's row of Flag Times alike; the
// leader's lap after the flag counts under no flag.
TEST(RmonFlagRecords, TheLeadersFinishLapCountsUnderTheFlagBeforeTheChequer) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,1,\"Race\"");
  f.Feed("$C,1,\"GT\"");
  f.Feed("$C,2,\"P\"");
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$A,\"9\",\"9\",2,\"Bo\",\"Bell\",\"\",2");
  f.Feed(F("9999", "00:10:00", "08:00:01", "00:00:01", "Green"));
  const char* times[] = {"00:01:40.000", "00:03:20.000", "00:05:00.000",
                         "00:06:40.000", "00:08:21.700", "00:10:01.700"};
  const char* slower[] = {"00:01:45.000", "00:03:30.000", "00:05:15.000",
                          "00:07:00.000", "00:08:45.000", "00:10:30.000"};
  for (int lap = 1; lap <= 6; ++lap) {
    if (lap == 5) f.Feed(F("9999", "00:00:00", "08:08:20", "00:08:20", "Finish"));
    f.Feed(QStringLiteral("$G,1,\"7\",%1,\"%2\"").arg(lap).arg(QLatin1String(times[lap - 1])));
    f.Feed(QStringLiteral("$G,2,\"9\",%1,\"%2\"").arg(lap).arg(QLatin1String(slower[lap - 1])));
  }
  const TSessionInfo& session = CurrentSession().LiveSessionInfo;
  EXPECT_EQ(session.GreenLaps, 5);
  EXPECT_EQ(session.YellowLaps, 0);
  EXPECT_EQ(CurrentSession().FlagPeriods.Last().GreenLaps, 5);
  SqliteStatement& rows = SessionDb().TnSDatabase->Cached("SELECT TrackStatus, GreenLaps FROM FlagTimes ORDER BY IDX");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "Green");
  EXPECT_EQ(rows.Int32(1), 5);
  rows.Reset();
}
