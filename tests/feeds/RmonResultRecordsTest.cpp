/*
 * Feeds single RMON record lines to a decoder and checks what they leave in the global session
 * model and, where a database is open, in its tables. The fixture resets that shared model when it
 * is built and again when it is destroyed, so a test starts without another's cars. Order counts
 * within a test: a class record comes before the standing that refers to it, and the database is
 * opened before records whose rows are read back.
 */
#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "platform/FormatSettings.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

using rmontest::DecoderFixture;

TEST(RmonResultRecords, StandingOfACar) {
  DecoderFixture f;
  // The standing carries only class number 1; this record gives that number the name GT, which the
  // car then shows.
  f.Feed("$C,1,\"GT\"");
  const RmonResult rc = f.Feed("$D,\"7\",\"07\",1,12,\"00:25:03.123\",\"T\",9,\"1:55.250\",11,\"1:56.000\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(rc, RmonCarResult(RmonEvent::Standing, GetCompetitorIndex(CurrentSession(), "7", -1, false)));
  EXPECT_EQ(car.Number, "07");
  EXPECT_EQ(car.Laps, 12);
  // Times are held in milliseconds: 25 min is 1500000, plus 3.123 s makes 1503123.
  EXPECT_EQ(car.ElapsedTime, 1503123);
  EXPECT_EQ(car.LapStatus, "T");
  EXPECT_EQ(car.FastLap, 9);
  EXPECT_EQ(car.FastTime, 115250);
  EXPECT_EQ(car.SecondBestLap, 11);
  EXPECT_EQ(car.SecondBestTime, 116000);
  EXPECT_EQ(car.ClassName, "GT");
  EXPECT_EQ(car.OverallBestTime, 115250);
}

TEST(RmonResultRecords, FeedTimesIgnoreTheDecimalSeparatorSetting) {
  DecoderFixture f;
  ScopedDecimalSeparator comma(u',');
  f.Feed("$D,\"7\",\"7\",0,3,\"00:05:03.5\",\"T\",2,\"1:40.25\",3,\"1:41.000\"");
  EXPECT_EQ(f.Car("7").ElapsedTime, 303500);
  // A short fraction is still a decimal fraction: 1:40.25 is 100000 + 250, not 100000 + 25.
  EXPECT_EQ(f.Car("7").FastTime, 100250);
}

TEST(RmonResultRecords, NoTimeAndRefusedRecords) {
  DecoderFixture f;
  // An elapsed time of 59:59.999 stands for no time and leaves -1 rather than 3599999.
  f.Feed("$D,\"7\",\"7\",0,0,\"59:59.999\",\"\",0,\"\",0,\"\"");
  EXPECT_EQ(f.Car("7").ElapsedTime, -1);
  // Emptied so that the exact comparison below sees only the refused record's message.
  CurrentSession().FeedErrorText.clear();
  EXPECT_EQ(f.Feed("$D,\"8\",\"8\",x,0,\"\",\"\",0,\"\",0,\"\"").What, RmonEvent::Ranks);
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID Message:$D\r\n");
  EXPECT_EQ(f.Feed("$D,\"8\",\"8\",0,2000000,\"\",\"\",0,\"\",0,\"\"").What, RmonEvent::Ranks)
      << "laps past any session";
  EXPECT_EQ(f.Feed("$D,\"9X12\",\"8\",0,1,\"\",\"\",0,\"\",0,\"\"").What, RmonEvent::Ranks);
  // A refused record must not leave a half-filled car behind, so neither number may be found.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), "8", -1, false), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), "9X12", -1, false), -1);
}

TEST(RmonResultRecords, OverallBestFromAnEarlierSession) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,1,\"Practice 2\"");
  f.Feed("$C,1,\"GT\"");
  // An earlier session's row for the same number and class, with a best of 95000 that beats the
  // 96000 fed below.
  SessionDb().SessionTable->Insert(
      {{"SessionCode", "OLD"}, {"Number", "7"}, {"Class", "GT"}, {"OverallBestTime", 95000}});
  f.Feed("$A,\"7\",\"7\",55,\"Ann\",\"Lee\",\"\",1");
  f.Feed("$D,\"7\",\"7\",1,4,\"00:08:00.000\",\"T\",3,\"1:36.000\",2,\"1:37.000\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.PrevBestTime, 95000);
  EXPECT_EQ(car.OverallBestTime, 95000);
  // The row is written even though the car has no lap entry yet.
  const int64_t rows = SessionDb().SessionTable->RecordCount();
  // The OLD row inserted above plus the one the standing wrote for RMON.
  EXPECT_EQ(rows, 2);
  SqliteStatement& row = SessionDb().TnSDatabase->Cached(
      "SELECT Laps, FastTime, OverallBestTime, TransponderID, LeaderLap FROM Session WHERE SessionCode = 'RMON'");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.Int32(0), 4);
  EXPECT_EQ(row.Int32(1), 96000);
  EXPECT_EQ(row.Int32(2), 95000);
  EXPECT_EQ(row.Int32(3), 55);
  EXPECT_EQ(row.Int32(4), 0);
  // Ends the read on the shared cached statement, so it holds no lock and can be run again.
  row.Reset();
}

TEST(RmonResultRecords, TrackSettings) {
  struct Case {
    const char* value;
    double miles;
  };
  // A whole 2500 is divided by 1000, while values with a decimal point are taken as they are.
  const Case cases[] = {{"2500", 2.5}, {"2.5", 2.5}, {"3.700", 3.7}};
  for (const Case& c : cases) {
    DecoderFixture f;
    CurrentSession().TrackData.TrackLength = 0;
    f.Feed(QStringLiteral("$E,\"TRACKLENGTH\",\"%1\"").arg(QLatin1String(c.value)));
    EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.TrackLength, c.miles) << c.value;
    EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, c.miles) << c.value;
  }
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$E,\"TRACKLENGTH\",\"long\"");
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID TrackLength:long\r\n");
  f.Feed("$E,\"TRACKNAME\",\"Sebring International Raceway\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, "Sebring International Raceway");
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "Sebring International Raceway");
  EXPECT_EQ(CurrentSession().TrackData.Venue, "Sebring International Raceway");
  // A copy, because a reference would follow the model and the comparison could not fail.
  const TSessionInfo before = CurrentSession().LiveSessionInfo;
  f.Feed("$E,\"AIRTEMP\",\"25\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, before.TrackName);
  SqliteStatement& row = SessionDb().TnSDatabase->Cached("SELECT TrackName, Venue FROM SessionInfo");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.Text(0), "Sebring International Raceway");
  EXPECT_EQ(row.Text(1), "Sebring International Raceway") << "kept whole beyond its declared 20 characters";
  row.Reset();
}
