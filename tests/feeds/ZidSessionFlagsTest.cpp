// Flag records into flag periods, their statistics over the lap position lists, and FlagTimes rows.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "feeds/ZidDecoders.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/JsonParser.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// 2026-03-14 15:00:00 UTC: the session's start.
constexpr int64_t kStart = 1773500400000;

// Feeds flag records stamped in milliseconds since 1970 and checks the flag periods they make, the
// totals of those periods, the session's own flag figures and the FlagTimes rows. A record is
// built as a number of seconds after kStart, with the remaining members as text that brings its
// own leading comma, and several are then wrapped into one session line. The session's start and
// lap position lists are set up before the records, since elapsed times, leaders and lap counts
// are checked against them. Periods stay in CurrentSession(), so a second feed in a test adds to
// the first.
QByteArray Flag(int seconds, const char* rest) {
  return "{\"time\":" + QByteArray::number(kStart + seconds * 1000LL) + rest + "}";
}

// A session under way: lap L begins L minutes after the start; car 1 leads laps 0..4, car 2 from lap 5.
void LapsUnderWay() {
  CurrentSession().LiveSessionInfo.StartDateTime = msecstodatetime(kStart);
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LapPositionLists.SetLength(11);
  for (int32_t lap = 0; lap <= 10; ++lap) {
    // The leader is in slot 1, so two slots are needed for one place; slot 0 is left as SetLength
    // made it.
    CurrentSession().LapPositionLists[lap].SetLength(2);
    CurrentSession().LapPositionLists[lap][1].Number = lap < 5 ? QStringLiteral("1") : QStringLiteral("2");
    CurrentSession().LapPositionLists[lap][1].LapDateTime = msecstodatetime(kStart + lap * 60000LL);
  }
}

// Keys restart at 0 in each call, so a later call reuses them. Records are told apart by their
// time, not by their key.
void Flags(SessionFixture& f, std::initializer_list<QByteArray> records) {
  QByteArray list = "{\"flags\":{";
  int key = 0;
  for (const QByteArray& record : records) {
    if (key > 0) list += ',';
    list += '"' + QByteArray::number(key) + "\":" + record;
    ++key;
  }
  f.Session(list + "}}");
}

TEST(ZidSessionFlags, GreenYellowGreenTotals) {
  SessionFixture f;
  LapsUnderWay();
  Flags(f, {Flag(10, R"(,"type":"GREEN")"), Flag(130, R"(,"type":"FULL_YELLOW")"), Flag(250, R"(,"type":"GREEN")")});
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 3);
  const TFlagInfo& yellow = CurrentSession().FlagPeriods[1];
  EXPECT_EQ(S(yellow.TrackStatus), "YELLOW");
  EXPECT_EQ(yellow.NumYellows, 1);
  // 130 s is after the list of lap 2 begins at 120 s and before the next at 180 s. That is the
  // third list, so the leader is on lap 3.
  EXPECT_EQ(yellow.LeaderLap, 3);
  EXPECT_EQ(S(yellow.Leader), "1");
  const TFlagInfo& third = CurrentSession().FlagPeriods[2];
  // A period holds the totals up to its own start: yellow ran from 130 s to 250 s and green from
  // 10 s to 130 s. The leader is on lap 3 at 130 s and on lap 5 at 250 s, which gives two yellow
  // laps.
  EXPECT_EQ(third.YellowTime, 120000);
  EXPECT_EQ(third.YellowLaps, 2);
  EXPECT_EQ(third.GreenTime, 120000);
  EXPECT_EQ(third.GreenLaps, 2);
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "GREEN");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.FlagStartTime, 250);
  // The session keeps these times in seconds, the periods in milliseconds.
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.YellowTime, 120);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 2);
  EXPECT_EQ(S(CurrentSession().FeedErrorText), "3 Flag records to process\r\n");

  // A record between two periods is inserted there and the totals follow.
  Flags(f, {Flag(190, R"(,"type":"GREEN")")});
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 4);
  EXPECT_EQ(CurrentSession().FlagPeriods[2].ElapsedTime, 190000);
  // The new green at 190 s cuts yellow to 130..190 s, 60000 ms. Green gains 190..250 s on top of
  // its first 120000 ms, which makes 180000.
  EXPECT_EQ(CurrentSession().FlagPeriods[3].YellowTime, 60000);
  EXPECT_EQ(CurrentSession().FlagPeriods[3].GreenTime, 180000);
}

// A red period that closes is red time in the periods, the session's totals and the rows alike.
TEST(ZidSessionFlags, AClosedRedPeriodCountsAsRed) {
  SessionFixture f;
  f.model.OpenDatabase();
  LapsUnderWay();
  // Green lasts 0..60 s, yellow 60..180 s and red 180..780 s; the last green closes the red period
  // and stays open itself.
  Flags(f, {Flag(0, R"(,"type":"GREEN")"), Flag(60, R"(,"type":"FULL_YELLOW")"), Flag(180, R"(,"type":"RED")"),
            Flag(780, R"(,"type":"GREEN")")});
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 4);
  const TFlagInfo& last = CurrentSession().FlagPeriods[3];
  EXPECT_EQ(last.GreenTime, 60000);
  EXPECT_EQ(last.YellowTime, 120000);
  EXPECT_EQ(last.RedTime, 600000);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.GreenTime, 60);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.YellowTime, 120);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.RedTime, 600);
  SqliteStatement& rows(SessionDb().TnSDatabase->Cached(
      "SELECT TrackStatus, Duration, GreenTime, YellowTime, RedTime FROM FlagTimes ORDER BY TOD"));
  const char* status[] = {"GREEN", "YELLOW", "RED", "GREEN"};
  // Three durations for four rows: the last period has no successor to end it, so its duration is
  // not checked.
  const double duration[] = {60, 120, 600};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(rows.Step()) << i;
    EXPECT_EQ(S(rows.Text(0)), status[i]);
    if (i < 3) {
      EXPECT_NEAR(rows.Double(1), duration[i], 1e-3) << i;
    }
  }
  // The statement still stands on the fourth row after the loop, so these are the totals of the
  // last green. They are milliseconds, while Duration is in seconds.
  EXPECT_EQ(rows.Int32(2), 60000);
  EXPECT_EQ(rows.Int32(3), 120000);
  EXPECT_EQ(rows.Int32(4), 600000);
  // A cached statement is shared, so it is reset to end the read before anyone else steps it.
  rows.Reset();
}

TEST(ZidSessionFlags, LeadChangeCountedOnce) {
  SessionFixture f;
  LapsUnderWay();
  // Two periods begin on lap 5, where car 2 took the lead; one before the session's first lap.
  Flags(f, {Flag(-5, R"(,"type":"GREEN")"), Flag(10, R"(,"type":"GREEN")"), Flag(310, R"(,"type":"YELLOW")"),
            Flag(315, R"(,"type":"FLAG_INFO","info":"debris")")});
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 4);
  EXPECT_EQ(S(CurrentSession().FlagPeriods[0].Leader), "") << "before the first lap: no leader";
  EXPECT_EQ(S(CurrentSession().FlagPeriods[1].Leader), "1")
      << "a period before the first lap leaves the later ones counted";
  EXPECT_EQ(CurrentSession().FlagPeriods[2].LeadChanges, 1);
  // 310 s and 315 s both fall in lap 5, which begins at 300 s. The change from car 1 to car 2 is
  // counted at the first and not again at the second.
  EXPECT_EQ(CurrentSession().FlagPeriods[3].LeadChanges, 1);
  EXPECT_EQ(S(CurrentSession().FlagPeriods[3].Leader), "2");
  EXPECT_EQ(S(CurrentSession().FlagPeriods[3].TrackStatus), "YELLOW") << "an info naming no colour keeps the status";
  EXPECT_EQ(S(CurrentSession().FlagPeriods[3].FlagText), "FLAG_INFO debris");
}

TEST(ZidSessionFlags, TypesAndComments) {
  struct Case {
    const char* rest;
    const char* status;
    const char* comment;
  };
  // FLAG_INFO takes its status from a colour word in the info, or keeps the one before. A safety
  // car counts as yellow and its comment is the type without the info. Sector and section are
  // added to the comment, and a record without a type gets an empty status rather than the
  // previous one.
  const Case cases[] = {
      {R"(,"type":"FULL_YELLOW")", "YELLOW", ""},
      {R"(,"type":"SAFETY_CAR","info":"SC deployed")", "YELLOW", "SAFETY_CAR"},
      {R"(,"type":"FLAG_INFO","info":" RED flag ")", "RED", "FLAG_INFO RED flag"},
      {R"(,"type":"FLAG_INFO","info":"oil")", "GREEN", "FLAG_INFO oil"},
      {R"(,"type":"FLAG_INFO")", "GREEN", "FLAG_INFO"},
      {R"(,"type":"YELLOW","info":"Oil","sector":"3","section":"7")", "YELLOW", "Oil@Sector: 3 Section: 7"},
      {R"(,"info":"x")", "", "x"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    LapsUnderWay();
    // Green comes first so that a kept status can be told from an empty or a new one.
    Flags(f, {Flag(10, R"(,"type":"GREEN")"), Flag(70, c.rest)});
    ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 2) << c.rest;
    EXPECT_EQ(S(CurrentSession().FlagPeriods[1].TrackStatus), c.status) << c.rest;
    EXPECT_EQ(S(CurrentSession().FlagPeriods[1].FlagText), c.comment) << c.rest;
  }
}

TEST(ZidSessionFlags, ListThenLiveAndRows) {
  SessionFixture f;
  f.model.OpenDatabase();
  LapsUnderWay();
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("Quor");
  Flags(f, {Flag(10, R"(,"type":"GREEN")"), Flag(130, R"(,"type":"YELLOW")")});
  TJsonParser parser;
  const JsonPtr again = parser.Parse(QString::fromUtf8(Flag(130, R"(,"type":"YELLOW")")));
  // Sent again as a live record, the same time and type match the period from the list, so neither
  // a period nor a row is added.
  ProcessFlag(f.h.client, static_cast<const TJsonObject&>(*again), true);
  EXPECT_EQ(CurrentSession().FlagPeriods.Length(), 2) << "a repeat is the same period";
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM FlagTimes"), 2);
  SqliteStatement& rows(SessionDb().TnSDatabase->Cached(
      "SELECT TrackStatus, Duration, Leader, ElapsedTime, LeaderLap FROM FlagTimes ORDER BY TOD"));
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(S(rows.Text(0)), "GREEN");
  // The row of the first flag gets its duration when the next one starts: 130 - 10 = 120 s.
  EXPECT_NEAR(rows.Double(1), 120, 1e-3) << "the previous row's duration";
  EXPECT_TRUE(rows.IsNull(2)) << "the first period computes no statistics";
  EXPECT_TRUE(rows.IsNull(4)) << "no leader, no leader lap";
  EXPECT_NEAR(rows.Double(3), 10, 1e-9);
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(S(rows.Text(2)), "1");
  EXPECT_EQ(rows.Int32(4), 3) << "the leader lap under way at 2:10, the third list's";
  // Reset before the next flag is processed, so that no read on FlagTimes stays open while it may
  // write there.
  rows.Reset();

  const JsonPtr all = parser.Parse(QString::fromUtf8(Flag(200, R"(,"type":"ALL")")));
  ProcessFlag(f.h.client, static_cast<const TJsonObject&>(*all), true);
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "ALL");
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.FlagStartTime, 200, 1e-3);
  // Not live, "ALL" is a status like any other.
  Flags(f, {Flag(220, R"(,"type":"ALL")")});
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "ALL");
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.FlagStartTime, 220, 1e-3);
}

TEST(ZidSessionFlags, ManyAndBadRecords) {
  SessionFixture f;
  LapsUnderWay();
  QByteArray list = "{\"flags\":{";
  // The records are a second apart and all green, yet each makes its own period: an unchanged
  // status does not merge them.
  for (int i = 0; i < 120; ++i) {
    if (i > 0) list += ',';
    list += "\"k" + QByteArray::number(i) + "\":" + Flag(i, ",\"type\":\"GREEN\"");
  }
  f.Session(list + "}}");
  EXPECT_EQ(S(CurrentSession().FeedErrorText), "120 Flag records to process\r\n");
  EXPECT_EQ(CurrentSession().FlagPeriods.Length(), 120);

  // A second fixture while the first still lives: the count of 0 below also shows that it cleared
  // the 120 periods made above.
  SessionFixture g;
  Flags(g, {R"({"type":"GREEN"})", R"({"time":"soon"})", Flag(5, "")});
  EXPECT_EQ(CurrentSession().FlagPeriods.Length(), 0) << "no time and a bad time (which ends the list) make no period";
  EXPECT_TRUE(g.errors.Take().startsWith("ERROR processing timing.session:"));
}

TEST(ZidSessionFlags, FlagStampedFarFromTheSessionIsRefused) {
  // "time":100 is 1970: held at the end of the 32-bit range it wrote a period of -2147483.648 s.
  SessionFixture f;
  LapsUnderWay();
  // Both odd stamps lie further from the start than 32 bits of milliseconds reach, about 24.8
  // days, one before it and one after.
  Flags(f, {Flag(10, R"(,"type":"GREEN")"), R"({"time":100,"type":"FULL_YELLOW"})",
            R"({"time":4000000000000,"type":"RED"})", Flag(250, R"(,"type":"GREEN")")});
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), 2);
  EXPECT_EQ(CurrentSession().FlagPeriods[0].ElapsedTime, 10000);
  EXPECT_EQ(CurrentSession().FlagPeriods[1].ElapsedTime, 250000);
  // 250000 - 10000: the refused records neither end the green period nor stop the list, so the
  // flag after them is still read.
  EXPECT_EQ(CurrentSession().FlagPeriods[1].GreenTime, 240000);
  EXPECT_TRUE(f.errors.Take().contains(QStringLiteral("Flag time out of range: 100")));
}

}  // namespace
