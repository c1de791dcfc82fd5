// A race of 50 hours from 15:00 runs over two midnights: session times run on over each of them in
// the model and the crossing log, and after a restart that reloads the session from its database.

#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"
#include "platform/DateTime.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

using rmontest::Count;
using rmontest::DecoderFixture;

namespace {

constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;

// Up to the last crossing before the second midnight (hour 33).
const char* const kFirstTwoDays[] = {
    R"($I,"14:59:00","14 Jun 2025")",
    R"($B,7,"Endurance Race")",
    R"($C,1,"GTP")",
    R"($A,"7","7",1234567,"Ann","Abel","Car",1)",
    R"($F,9999,"50:00:00","15:00:00","00:00:00","Green ")",
    R"($F,9999,"49:59:59","15:00:01","00:00:01","Green ")",
    R"($L,"7","T1","SFT","06/14/2025","15:00:01.500",1,"GTP")",
    R"($J,"7","00:00:00.000","00:00:01.500")",
    R"($G,1,"7",0,"00:00:01.500")",
    R"($F,9999,"41:00:10","23:59:50","08:59:50","Green ")",
    R"($L,"7","T2","INT","06/14/2025","23:59:55.000",1,"GTP")",
    R"($F,9999,"40:59:55","00:00:05","09:00:05","Green ")",
    R"($L,"7","T1","SFT","06/15/2025","00:00:06.000",1,"GTP")",
    R"($J,"7","09:00:04.500","09:00:06.000")",
    R"($G,1,"7",1,"09:00:06.000")",
    R"($L,"7","T2","INT","06/15/2025","00:00:20.000",1,"GTP")",
    R"($F,9999,"17:00:10","23:59:50","32:59:50","Green ")",
    R"($L,"7","T1","SFT","06/15/2025","23:59:55.000",1,"GTP")",
    R"($J,"7","23:59:49.000","32:59:55.000")",
    R"($G,1,"7",2,"32:59:55.000")",
};
// The control-line passing just after the second midnight, then the last hour.
const char* const kThirdDay[] = {
    R"($F,9999,"16:59:40","00:00:20","33:00:20","Green ")",
    R"($L,"7","T1","SFT","06/16/2025","00:00:21.000",1,"GTP")",
    R"($J,"7","00:00:26.000","33:00:21.000")",
    R"($G,1,"7",3,"33:00:21.000")",
    R"($L,"7","T2","INT","06/16/2025","00:00:40.000",1,"GTP")",
    R"($F,9999,"00:01:00","16:59:00","49:59:00","Green ")",
    R"($L,"7","T1","SFT","06/16/2025","16:59:00.500",1,"GTP")",
    R"($J,"7","16:58:39.500","49:59:00.500")",
    R"($G,1,"7",4,"49:59:00.500")",
    R"($L,"7","T2","INT","06/16/2025","16:59:30.000",1,"GTP")",
};

struct Row {
  const char* line;
  int64_t elapsed;
  int64_t tod;  // from midnight before the start
};

// Every crossing of the race as written by hand: session time, and time of day counted on over the
// midnights.
const Row kRows[] = {
    {"T1", 1500, 15 * kHour + 1500},
    {"T2", 9 * kHour - 5000, kDay - 5000},
    {"T1", 9 * kHour + 6000, kDay + 6000},
    {"T2", 9 * kHour + 20000, kDay + 20000},
    {"T1", 33 * kHour - 5000, 2 * kDay - 5000},
    {"T1", 33 * kHour + 21000, 2 * kDay + 21000},
    {"T2", 33 * kHour + 40000, 2 * kDay + 40000},
    {"T1", 50 * kHour - 59500, 2 * kDay + 17 * kHour - 59500},
    {"T2", 50 * kHour - 30000, 2 * kDay + 17 * kHour - 30000},
};

void ExpectRows(size_t count, const char* when) {
  SqliteStatement& st = SessionDb().TnSDatabase->Cached(
      QStringLiteral("SELECT TimeLine, ElapsedTime, TOD FROM LineCrossingLog ORDER BY ElapsedTime, TimeLine"));
  size_t k = 0;
  for (; st.Step(); ++k) {
    if (k >= count) continue;
    EXPECT_EQ(st.Text(0), QLatin1String(kRows[k].line)) << when << ' ' << k;
    EXPECT_EQ(st.Int64(1), kRows[k].elapsed) << when << ' ' << k;
    EXPECT_EQ(st.Int64(2), kRows[k].tod) << when << ' ' << k;
  }
  st.Reset();
  EXPECT_EQ(k, count) << when;
}

}  // namespace

TEST(RmonMidnights, SessionTimeRunsOnOverEveryMidnight) {
  DecoderFixture f;
  f.OpenDatabase();
  for (const char* line : kFirstTwoDays) {
    f.Feed(QString::fromLatin1(line));
    // Nine hours after 15:00 the session's clock reads the next day.
    if (QByteArray(line).contains("\"09:00:05\"")) {
      EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", CurrentSession().LiveSessionInfo.CurrentDateTime),
                "2025-06-15 00:00:05");
    }
  }
  ExpectRows(5, "before the second midnight");
  const TDateTime start = EncodeDate(2025, 6, 14);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(start));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 15 * kHour);

  for (const char* line : kThirdDay) f.Feed(QString::fromLatin1(line));
  ExpectRows(9, "after the second midnight");
  // The start stays where it was; the session's clock reads the third day.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(start));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 15 * kHour);
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", CurrentSession().LiveSessionInfo.CurrentDateTime),
            "2025-06-16 16:59:00");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Telemetry.ElapsedTime, 50 * kHour - 30000);
  // The passings keep their session times and the time of day within its day.
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE ElapsedTime = 118821000 AND TOD = 21000"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE ElapsedTime = 179940500 AND TOD = 61140500"), 1);
}

TEST(RmonMidnights, AFeedJoinedAfterMidnightsPutsTheStartThatManyDaysBack) {
  struct Case {
    const char* flag;
    int32_t startDay;  // days before the day of the feed's first record
  };
  const Case cases[] = {
      {R"($F,9999,"16:59:40","00:00:20","33:00:20","Green ")", 2},
      {R"($F,9999,"40:59:55","00:00:05","09:00:05","Green ")", 1},
      {R"($F,9999,"41:00:10","23:59:50","08:59:50","Green ")", 0},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    f.Feed(QStringLiteral(R"($I,"14:59:00","16 Jun 2025")"));
    f.Feed(QString::fromLatin1(c.flag));
    EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 15 * kHour) << c.flag;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(EncodeDate(2025, 6, 16)) - c.startDay)
        << c.flag;
  }
}

TEST(RmonMidnights, AReloadAfterARestartGoesOnOverTheSecondMidnight) {
  DecoderFixture f;
  f.OpenDatabase();
  for (const char* line : kFirstTwoDays) f.Feed(QString::fromLatin1(line));

  // The program ends and starts again on the same database, then follows the feed on.
  ResetModelGlobals();
  CloseSessionDatabase(CurrentSession());
  f.OpenDatabase(false);
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  ExpectRows(5, "reloaded");
  // The feed greets the new connection with the day of the restart, the third.
  f.Feed(QStringLiteral(R"($I,"00:00:19","16 Jun 2025")"));
  for (const char* line : kThirdDay) f.Feed(QString::fromLatin1(line));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(EncodeDate(2025, 6, 14)));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 15 * kHour);
  ExpectRows(9, "after the restart");
}
