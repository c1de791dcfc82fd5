// The session channel's router, session info and status, fed as received lines.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// 2026-03-14 15:00:00 UTC.
constexpr int64_t kStamp = 1773500400000;

// Feeds whole timing.session lines and checks the session info they fill, the SessionInfo rows,
// the client's cache and the text written to the two logs. The router decodes members in its own
// order, so that info comes before status wherever they stand in the line, and a start time in the
// status can use the UTC offset sent with it. Members without a decoder are traced to the output
// log. A bad date in info is reported there too, while a bad number in status goes to the error
// log and ends that status. Each table case gets its own fixture, because session values outlast a
// line.
TEST(ZidSession, RouterOrderAndTraces) {
  {
    // "status" comes first in the document, yet "info" is decoded before it.
    SessionFixture f;
    f.Session(R"({"status":{"isSessionRunning":true},"info":{"closed":true}})");
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.SessionStatus), "In Progress");
    EXPECT_FALSE(f.h.client.sessioncache.isEmpty());
  }
  {
    // Of two "info" members the last counts.
    SessionFixture f;
    f.Session(R"({"info":{"champName":"X","eventName":"A"},"info":{"eventName":"B"}})");
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.EventName), "B");
    // The first info is dropped whole, not merged with the second, so its series never arrives.
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.Series), "");
  }
  struct Case {
    const char* session;
    const char* output;
  };
  // The error line need not name the member that failed: with an event name before the bad date it
  // shows eventName. The two large dates fit in 64 bits but are refused as dates, and are printed
  // in rounded exponent form.
  const Case cases[] = {
      {R"([{"a":1}])", "Session Object NOT TJSONObject. >^.a\r\n->\"1\"\r\n"},
      {R"({"bestResults":{"x":1}})", "session.bestResults..x\r\n->\"1\"\r\n"},
      {R"({"list":[2]})", "->\"2\"\r\n"},
      {R"({"n":3})", "->\"3\"\r\n"},
      // the decoder traces it, and the router traces a member that is no object
      {R"({"info":7})", "->\"7\"\r\n->\"7\"\r\n"},
      {R"({"info":{"eventName":"E","date":"soon"}})", "Error processing Session Info message:eventName - \"E\"\r\n"},
      {R"({"info":{"date":4611686018427387904}})",
       "Error processing Session Info message:date - 4.61168601842739E18\r\n"},
      {R"({"info":{"date":900000000000000000}})", "Error processing Session Info message:date - 9E17\r\n"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Session(c.session);
    EXPECT_EQ(S(f.output.Take()), S(c.output)) << c.session;
    EXPECT_EQ(S(f.errors.Take()), "") << c.session;
  }
}

TEST(ZidSession, RunTypes) {
  struct Case {
    const char* type;
    const char* runType;
  };
  // "QUALIFYING PRACTICE" holds both words and counts as practice. "Race 1" gives T where "RACE"
  // gives R, while the run name and the description keep the text as sent.
  const Case cases[] = {{"QUALIFYING PRACTICE", "P"}, {"QUALIFYING", "Q"}, {"Race 1", "T"}, {"RACE", "R"}};
  for (const Case& c : cases) {
    SessionFixture f;
    f.Session(QByteArray(R"({"info":{"type":")") + c.type + "\"}}");
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.RunType), c.runType) << c.type;
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.RunName), c.type);
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.Description), c.type);
  }
}

TEST(ZidSession, StartDateWithOffset) {
  SessionFixture f;
  // The offset is in hours: 15:00 UTC less 5 is 10:00 on the same day.
  f.Session(QByteArray(R"({"info":{"utcOffset":-5,"date":)") + QByteArray::number(kStamp) + "}}");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.UtcOffset, -5);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, EncodeDate(2026, 3, 14) + EncodeTime(10, 0, 0, 0), 1e-9);
  // Time of day in milliseconds since midnight, 36000000 here; StartDate is the whole-day part of
  // the date-time.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 10 * 3600 * 1000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(EncodeDate(2026, 3, 14)));
  // A bad offset leaves the old one.
  f.Session(R"({"info":{"utcOffset":"x"}})");
  // This fits a 32-bit integer but is no possible offset, so it is refused like the text before
  // it.
  f.Session(R"({"info":{"utcOffset":2147483647}})");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.UtcOffset, -5);
}

TEST(ZidSession, StatusMembers) {
  struct Case {
    const char* status;
    const char* flag;
    const char* state;
    int totalLaps, leaderLap, lapsToGo;
    double redTime;
  };
  // Before each: LapsToGo 7, RedTime 12, FlagStatus "G", SessionStatus "Waiting".
  const Case cases[] = {
      {R"({"currentFlag":"  FULL_YELLOW "})", "YELLOW", "Waiting", 0, 0, 7, 12},
      {R"({"currentFlag":"FULL_COURSE_YELLOW"})", "COURSE_YELLOW", "Waiting", 0, 0, 7, 12},
      {R"({"currentFlag":"SAFETY_CAR"})", "SAFETY_CAR", "Waiting", 0, 0, 7, 12},
      {R"({"finalLaps":50,"currentLap":10})", "G", "Waiting", 50, 10, 41, 12},
      {R"({"finalLaps":50,"currentLap":50})", "G", "Waiting", 50, 50, 7, 12},
      {R"({"finalLaps":null,"currentLap":null})", "G", "Waiting", 0, 0, 7, 12},
      {R"({"isSessionRunning":true,"isFinished":true})", "CHECKERED", "In Progress", 0, 0, 7, 12},
      {R"({"isClosed":true,"isFinished":"true"})", "G", "COLD", 0, 0, 7, 12},
      {R"({"stoppedSeconds":null})", "G", "Waiting", 0, 0, 7, 12},
      {R"({"stoppedSeconds":30,"stoppedMilliseconds":90500})", "G", "Waiting", 0, 0, 7, 90.5},
      {R"({"stoppedSeconds":30,"stoppedMilliseconds":null})", "G", "Waiting", 0, 0, 7, 30},
      // A number sent as a string does not convert: what came before it stays, the rest is skipped.
      {R"({"finalLaps":5,"currentLap":"3","isSessionRunning":true})", "G", "Waiting", 5, 0, 7, 12},
      {R"({"finalLaps":5,"currentLap":2147483648,"isSessionRunning":true})", "G", "Waiting", 5, 0, 7, 12},
  };
  // The flag loses a leading "FULL_" and its spaces, but SAFETY_CAR stays as it is, unlike in the
  // flag records, where it becomes YELLOW. A finished session sets CHECKERED only for a real true,
  // not for the string "true".
  for (const Case& c : cases) {
    SessionFixture f;
    // Values other than zero, so that a member left alone can be told from one set to zero.
    CurrentSession().LiveSessionInfo.LapsToGo = 7;
    CurrentSession().LiveSessionInfo.RedTime = 12;
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("Waiting");
    f.Session(QByteArray(R"({"status":)") + c.status + "}");
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), c.flag) << c.status;
    EXPECT_EQ(S(CurrentSession().LiveSessionInfo.SessionStatus), c.state) << c.status;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.TotalLaps, c.totalLaps) << c.status;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.LeaderLap, c.leaderLap) << c.status;
    // The lap under way counts as still to go: 50 - 10 + 1 = 41. On the last lap, 50 of 50, the
    // old 7 stays.
    EXPECT_EQ(CurrentSession().LiveSessionInfo.LapsToGo, c.lapsToGo) << c.status;
    // Milliseconds win over seconds when both are sent, 90500 giving 90.5. A null counts as not
    // sent, so 30 s stands beside null milliseconds and the old 12 stays when the seconds are
    // null.
    EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.RedTime, c.redTime) << c.status;
    // Recognises the two failing rows by their text, a current lap in quotes or the number one
    // past the 32-bit range. A new failing row must match one of these or extend the test.
    const bool bad = QByteArray(c.status).contains("currentLap\":\"") || QByteArray(c.status).contains("2147483648");
    EXPECT_EQ(f.errors.Take().startsWith("ERROR processing timing.session:"), bad) << c.status;
  }
}

TEST(ZidSession, StartAndFlagTimes) {
  SessionFixture f;
  // The flag changes 90500 ms after the start, which is 90.5 in FlagStartTime, kept in seconds
  // from the start.
  const QByteArray start = QByteArray::number(kStamp), flag = QByteArray::number(kStamp + 90500);
  f.Session(R"({"info":{"utcOffset":1},"status":{"sessionStartTime":)" + start + R"(,"currentFlagTime":)" + flag +
            R"(,"finalTime":3600}})");
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, EncodeDate(2026, 3, 14) + EncodeTime(16, 0, 0, 0), 1e-9);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.FlagStartTime, 90.5, 1e-3);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.SessionDuration, 3600);
  // Here null clears: both times go back to 0, unlike the stopped time, which a null leaves alone.
  f.Session(R"({"status":{"sessionStartTime":null,"currentFlagTime":null}})");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDateTime, 0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStartTime, 0);
}

TEST(ZidSession, SessionInfoRows) {
  SessionFixture f;
  f.model.OpenDatabase();
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("Quor");
  const QByteArray info =
      R"({"info":{"eventName":"Grand Prix","champName":"GT","type":"RACE","date":)" + QByteArray::number(kStamp) + "}}";
  f.Session(info);
  // The same line again must find the row by what it holds; without that, each repeat from the
  // feed would add one.
  f.Session(info);
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM SessionInfo"), 1) << "a repeat edits its row";
  // Just the type is sent; the event name and series stay in the session from the line before.
  f.Session(R"({"info":{"type":"QUALIFYING"}})");
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM SessionInfo"), 2) << "another run name starts a row";
  // A date that does not convert writes no row.
  f.Session(R"({"info":{"type":"WARMUP","date":"x"}})");
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM SessionInfo"), 2);
  SqliteStatement rows = SessionDb().SessionInfoTable->Select(
      {"SessionCode", "EventName", "EventShortName", "RunName", "Series", "RunType", "StartTime", "StartDate"});
  // The first row returned is the RACE one, written before the QUALIFYING row.
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(S(rows.Text(0)), "Quor");
  EXPECT_EQ(S(rows.Text(1)), "Grand Prix");
  // No short name was sent, so the event name fills this column as well.
  EXPECT_EQ(S(rows.Text(2)), "Grand Prix");
  EXPECT_EQ(S(rows.Text(3)), "RACE");
  EXPECT_EQ(S(rows.Text(4)), "GT");
  EXPECT_EQ(S(rows.Text(5)), "R");
  // No offset was sent, so the time of day is that of UTC: 15 hours, 54000000 ms.
  EXPECT_EQ(rows.Int64(6), 15 * 3600 * 1000);
  EXPECT_EQ(rows.Int64(7), static_cast<int64_t>(EncodeDate(2026, 3, 14)));
}

TEST(ZidSession, EntryListFlagAndCache) {
  SessionFixture f;
  // An empty entry object is enough to mark a new entry list.
  f.Session(R"({"entry":{}})");
  EXPECT_TRUE(f.h.client.NewEntryList);
  f.Session(R"({"info":{"eventName":"first"}})");
  // A copy, not a reference, so that the check after the second line compares with the cache as it
  // was.
  const QByteArray cached = f.h.client.sessioncache;
  f.Session(R"({"info":{"eventName":"second"}})");
  EXPECT_EQ(f.h.client.sessioncache, cached) << "the first info line stays cached";
  EXPECT_TRUE(cached.contains("first"));
}

}  // namespace
