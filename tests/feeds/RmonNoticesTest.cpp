// What the official is told when the feed is odd: once, in the message list and the error log, with
// the time and the record, and the session goes on.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonFeeds.h"
#include "feeds/RmonTestSupport.h"
#include "model/FeedClock.h"
#include "model/SessionReset.h"

using rmontest::DecoderFixture;

namespace {

QString ErrorLog(DecoderFixture& f) {
  QFile log(f.decoder.ErrorLogFileName());
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(log.readAll());
}

// A race of four cars with entries, 10 laps of about 100 s each, the feed's clock at 10:16:40.
void RaceOfFour(DecoderFixture& f) {
  f.Feed("$B,5,\"Race\"");
  for (const char* car : {"3", "14", "27", "88"})
    f.Feed(QStringLiteral("$A,\"%1\",\"%1\",1%1,\"Ann\",\"Lee\",\"\",1").arg(QLatin1String(car)));
  f.Feed("$F,9999,\"00:00:00\",\"10:16:40\",\"00:16:40\",\"Green \"");
  int pos = 1;
  for (const char* car : {"3", "14", "27", "88"}) {
    f.Feed(QStringLiteral("$G,%1,\"%2\",10,\"00:16:%3.000\"")
               .arg(pos)
               .arg(QLatin1String(car))
               .arg(pos * 5, 2, 10, QLatin1Char('0')));
    ++pos;
  }
}

}  // namespace

TEST(RmonNotices, EachOddFeedIsToldOnceWithItsTimeAndRecord) {
  struct Case {
    const char* what;
    std::function<void(DecoderFixture&)> before;
    QString record;  // fed twice
    QString text;
    // The time of day in the error log: the record's own; none given, the latest clock record's.
    const char* time = nullptr;
  };
  const Case cases[] = {
      {"a date the program cannot read", [](DecoderFixture& f) { RaceOfFour(f); },
       QStringLiteral("$I,\"10:16:41\",\"05 Mrz 17\""), QStringLiteral("Date not read: \"05 Mrz 17\"")},
      {"a hole of hours in the feed", [](DecoderFixture& f) { RaceOfFour(f); },
       QStringLiteral("$F,9999,\"00:00:00\",\"17:31:38\",\"07:31:38\",\"Green \""),
       QStringLiteral("No records for 7:14:58 of the session (16:40 to 7:31:38)")},
      {"a car scored with no entry", [](DecoderFixture& f) { RaceOfFour(f); },
       QStringLiteral("$G,5,\"61\",9,\"00:16:50.000\""), QStringLiteral("Car #61 scored with no entry")},
      {"laps going down for most of the field at once",
       [](DecoderFixture& f) {
         RaceOfFour(f);
         f.Feed("$G,1,\"3\",4,\"00:06:40.000\"");
         f.Feed("$G,2,\"14\",4,\"00:06:45.000\"");
       },
       QStringLiteral("$G,3,\"27\",4,\"00:06:50.000\""),
       QStringLiteral("Lap counts went down for 3 of 4 cars at once (car #27: 10 to 4)"), "10:06:50"},
      {"a car's laps going down", [](DecoderFixture& f) { RaceOfFour(f); },
       QStringLiteral("$G,3,\"27\",8,\"00:16:18.000\""), QStringLiteral("Laps of car #27 went down from 10 to 8"),
       "10:16:18"},
      {"the time of day going back while the session clock runs on", [](DecoderFixture& f) { RaceOfFour(f); },
       QStringLiteral("$F,9999,\"00:00:00\",\"09:29:40\",\"00:16:45\",\"Green \""),
       QStringLiteral("Time of day went back 47:05 (10:16:45 to 9:29:40) while the session clock ran on")},
      {"a hole of hours between packets",
       [](DecoderFixture& f) {
         RaceOfFour(f);
         f.now += 23.0 / 24.0 + 30.0 / 86400.0;
       },
       QStringLiteral("$G,2,\"14\",11,\"00:18:25.000\""),
       QStringLiteral("No packets for 23:00:30 (2009-01-27 10:00:00 to 2009-01-28 09:00:30)")},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    c.before(f);
    const QString logBefore = ErrorLog(f);
    f.Feed(c.record);
    const QString message = f.decoder.StatsMessage;
    EXPECT_TRUE(message.contains(c.text)) << c.what << ": " << message.toStdString();
    EXPECT_TRUE(message.contains(c.record)) << c.what << ": " << message.toStdString();
    EXPECT_TRUE(message.startsWith(CurrentSession().LiveSessionInfo.TimeOfDayText + QStringLiteral(" - ")))
        << c.what << ": " << message.toStdString();
    f.Feed(c.record);
    EXPECT_FALSE(f.decoder.StatsMessage.contains(c.text)) << c.what << ": told again";
    const QString added = ErrorLog(f).mid(logBefore.size());
    EXPECT_EQ(added.count(c.text), 1) << c.what << ": " << added.toStdString();
    const QString time = c.time ? QString::fromLatin1(c.time) : CurrentSession().LiveSessionInfo.TimeOfDayText;
    EXPECT_TRUE(added.contains(time + u' ' + c.text + QStringLiteral(": ") + c.record))
        << c.what << ": " << added.toStdString();
    // The session goes on: the next standing is taken.
    f.Feed("$G,1,\"3\",11,\"00:18:20.000\"");
    EXPECT_EQ(f.Car("3").Laps, 11) << c.what;
  }
}

// A capture joined from two days: hours without a packet, and the session clock hours on. The
// official is told of the hole once, with its figures.
TEST(RmonNotices, AHoleOfHoursIsToldOnce) {
  DecoderFixture f;
  RaceOfFour(f);
  const QString logBefore = ErrorLog(f);
  f.now += (7.0 * 3600.0 + 20.0 * 60.0 + 30.0) / 86400.0;
  f.Feed("$F,9999,\"00:28:21\",\"17:37:10\",\"07:37:10\",\"Green \"");
  const QString added = ErrorLog(f).mid(logBefore.size());
  EXPECT_EQ(added.count(QStringLiteral("No packets for 7:20:30 (2009-01-27 10:00:00 to 2009-01-27 17:20:30)")), 1)
      << added.toStdString();
  EXPECT_FALSE(added.contains(QStringLiteral("No records for")))
      << "the same hole, told twice: " << added.toStdString();
  // A hole in the session clock alone is told as such.
  f.now += 60.0 / 86400.0;
  f.Feed("$F,9999,\"00:10:00\",\"17:38:10\",\"07:50:10\",\"Green \"");
  EXPECT_TRUE(ErrorLog(f).contains(QStringLiteral("No records for 13:00 of the session (7:37:10 to 7:50:10)")))
      << ErrorLog(f).toStdString();
}

// Cars without entries in a feed that sends none (standings before entries, as some timing systems
// send them) are the feed's way, not an odd one.
TEST(RmonNotices, StandingsOfAFeedWithoutEntriesAreNotNoticed) {
  DecoderFixture f;
  f.Feed("$B,5,\"Race\"");
  f.GoGreen();
  f.Feed("$G,1,\"7\",1,\"00:01:30.000\"");
  EXPECT_FALSE(f.decoder.StatsMessage.contains(QStringLiteral("no entry"))) << f.decoder.StatsMessage.toStdString();
  EXPECT_EQ(f.decoder.ErrorLogEntries, 0);
}

// A reset session has no time of day until its clock record comes: a lead change before it is told
// with its own race time and no made-up "0:00:00".
TEST(RmonNotices, ALeadChangeBeforeTheClockOfAResetSessionHasItsRaceTime) {
  DecoderFixture f;
  RaceOfFour(f);
  ResetSessionInfo(CurrentSession());
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  f.GoGreen();
  f.Feed("$G,1,\"14\",56,\"05:12:33.000\"");
  EXPECT_EQ(f.decoder.StatsMessage, QStringLiteral(" New Leader, Car #14 on LAP 56 at 5:12:33"));
}

// A replay's clock reads the computer's until the log gives its time of day: the packets before
// then are of no time of the feed's, and the first one after makes no hole of the hours between.
TEST(RmonNotices, PacketsBeforeAReplaysClockIsKnownMakeNoHole) {
  DecoderFixture f;
  bool known = false;
  f.decoder.ClockKnown = [&known] { return known; };
  const TDateTime logTime = f.now;
  f.now -= 8.0 / 24.0;  // the computer's clock, hours before the log's
  f.Feed("$I,\"00:00:00\",\"0/0/0000\"");
  known = true;
  f.now = logTime;
  RaceOfFour(f);
  EXPECT_FALSE(ErrorLog(f).contains(QStringLiteral("No packets"))) << ErrorLog(f).toStdString();
  // Hours of the log's own time without a packet are still a hole.
  f.now += 2.0 / 24.0;
  f.Feed("$G,2,\"14\",11,\"00:18:25.000\"");
  EXPECT_TRUE(ErrorLog(f).contains(QStringLiteral("No packets for 2:00:00"))) << ErrorLog(f).toStdString();
}

// After a splice of two evenings the feed's clock is today's: the laps-down notice of a standing
// carries that standing's time of day (07:55:30.914 into the session), not the evening before's.
TEST(RmonNotices, ALapsDownNoticeAfterASpliceCarriesItsRecordsTimeOfDay) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  ReplayRawLog(rmontest::TwoEveningFeed().join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
  const QString log = ErrorLog(f);
  EXPECT_TRUE(log.contains(QStringLiteral("*** 15:55:30 Laps of car #11 went down from 239 to 218: $G,1,\"11\",218")))
      << log.toStdString();
}

// A capture joined from two evenings, replayed: a notice before the feed gave its time of day (an
// $I without a time of its own) carries the capture's time line; one after the hole, before the
// feed's next heartbeat, that time line moved by what it led the feed's clock by (6 hours and 0.7 s
// here): the clock of today's feed, not the evening before's nor the computer's.
TEST(RmonNotices, NoticesBeforeTheFeedsClockCarryTheCapturesTime) {
  DecoderFixture f;
  f.decoder.Clock = [] { return FeedNow(); };
  f.decoder.ClockKnown = [] { return FeedClockKnown(); };
  InputDrain drain(f.decoder);
  const QByteArray log =
      "##2025-03-01 22:43:02.295\n$I, \"00:00:00\", \"0/0/0000\"\r\n"
      "##2025-03-01 22:43:02.300\n$B,36,\"Saturday 8 Hour\"\r\n$A,\"29\",\"29\",1029,\"Mo\",\"Moss\",\"\",1\r\n"
      "$G,1,\"29\",234,\"07:42:54.056\"\r\n"
      "##2025-03-01 22:43:03.719\n$F,9999,\"00:16:56\",\"16:43:03\",\"07:43:03\",\"Green \"\r\n"
      "##2025-03-02 21:55:57.078\n$G,1,\"29\",213,\"07:55:56.762\"\r\n"
      "##2025-03-02 21:55:57.200\n$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"\r\n";
  LogClock clock;
  FollowLogClock(clock, drain);
  ReplayRawLog(log, f.decoder, drain);
  StopFollowingLogClock(clock, drain);
  const QString written = ErrorLog(f);
  for (const char* line : {"*** 22:43:02 Timing system reset: $I",
                           "*** 15:55:56 No packets for 23:12:53 (2025-03-01 22:43:03 to 2025-03-02 21:55:57)",
                           "*** 15:55:56 Laps of car #29 went down from 234 to 213: $G,1,\"29\",213"})
    EXPECT_TRUE(written.contains(QLatin1String(line))) << line << "\n" << written.toStdString();
}

// A timing-system reset ($I without a date) is told as a reset, once each, with the feed's time;
// a standing sent again with fewer laps than its car has is passed over and told once per burst
// with how many there were.
TEST(RmonNotices, ResetsAndStaleStandingsAreToldOncePerBurst) {
  DecoderFixture f;
  RaceOfFour(f);
  f.Feed("$G,1,\"3\",11,\"00:18:20.000\"");
  f.Feed("$G,2,\"14\",11,\"00:18:25.000\"");
  const QString logBefore = ErrorLog(f);
  // The burst re-sends car 3's and car 14's standings of lap 10.
  f.Feed("$G,1,\"3\",10,\"00:16:05.000\"");
  f.Feed("$G,2,\"14\",10,\"00:16:10.000\"");
  f.Feed("$G,1,\"3\",10,\"00:16:05.000\"");
  EXPECT_EQ(f.Car("3").Laps, 11);
  EXPECT_EQ(f.Car("14").Laps, 11);
  f.Feed("$F,9999,\"00:00:00\",\"10:18:30\",\"00:18:30\",\"Green \"");
  f.Feed("$G,2,\"14\",10,\"00:16:10.000\"");
  f.Feed("$F,9999,\"00:00:00\",\"10:18:31\",\"00:18:31\",\"Green \"");
  f.Feed("$I, \"00:00:00\", \"0/0/0000\"");
  f.Feed("$I,\"\",\"\"");
  const QString added = ErrorLog(f).mid(logBefore.size());
  const QStringList expected = {
      "*** 10:16:40 3 record(s) of the past sent again, passed over (the first: "
      "$G,1,\"3\",10,\"00:16:05.000\")",
      "*** 10:18:30 1 record(s) of the past sent again, passed over (the first: "
      "$G,2,\"14\",10,\"00:16:10.000\")",
      "*** 10:18:31 Timing system reset: $I, \"00:00:00\", \"0/0/0000\"",
      "*** 10:18:31 Timing system reset: $I,\"\",\"\""};
  EXPECT_EQ(added.trimmed().split(QStringLiteral("\r\n")), expected) << added.toStdString();
}

// Every record of the past that is passed over leaves its trace, in a race or not, whether a lap
// count decides or not: one line when its burst ends, with how many and the first of them.
TEST(RmonNotices, RecordsOfThePastPassedOverAreToldInEverySession) {
  // A practice of one car: laps 1, 2 and 3, at 00:12:30, 00:14:10 and 00:15:50.
  const auto practice = [](DecoderFixture& f) {
    f.Feed("$B,3,\"Practice 1\"");
    f.Feed("$A,\"7\",\"7\",17,\"Ann\",\"Lee\",\"\",1");
    f.Feed("$F,9999,\"00:44:00\",\"10:16:00\",\"00:16:00\",\"Green \"");
    int lap = 0;
    for (const char* total : {"00:12:30.000", "00:14:10.000", "00:15:50.000"}) {
      f.Feed(QStringLiteral("$J,\"7\",\"00:01:40.000\",\"%1\"").arg(QLatin1String(total)));
      f.Feed(QStringLiteral("$G,1,\"7\",%1,\"%2\"").arg(++lap).arg(QLatin1String(total)));
    }
  };
  // Car 3 of the race also passed the line at the end of its lap 10 (1:38.000).
  const auto race = [](DecoderFixture& f) {
    RaceOfFour(f);
    f.Feed("$J,\"3\",\"00:01:38.000\",\"00:16:05.000\"");
    f.Feed("$G,1,\"3\",11,\"00:17:43.500\"");
    f.Feed("$J,\"3\",\"00:01:38.500\",\"00:17:43.500\"");
  };
  struct Case {
    const char* what;
    std::function<void(DecoderFixture&)> before;
    std::vector<QString> burst;
    int32_t laps;  // car's laps after the burst
    QString car;
  };
  const Case cases[] = {
      {"a practice standing of an earlier lap", practice, {"$G,1,\"7\",2,\"00:14:10.000\""}, 3, "7"},
      {"a practice standing without a lap count",
       practice,
       {"$G,1,\"7\",,\"00:14:10.000\"", "$G,1,\"7\",1,\"00:12:30.000\""},
       3,
       "7"},
      {"a race standing without a lap count", race, {"$G,1,\"3\",,\"00:16:05.000\""}, 11, "3"},
      {"a race standing with neither count nor time for a car that ran", race, {"$G,1,\"3\",,\"\""}, 11, "3"},
      {"a passing of an earlier lap", race, {"$J,\"3\",\"00:01:38.000\",\"00:16:05.000\""}, 11, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderFixture f;
    c.before(f);
    const QString logBefore = ErrorLog(f);
    for (const QString& record : c.burst) f.Feed(record);
    EXPECT_EQ(f.Car(c.car).Laps, c.laps);
    EXPECT_EQ(ErrorLog(f), logBefore) << "told when the burst ends";
    f.Feed("$F,9999,\"00:00:00\",\"10:18:00\",\"00:18:00\",\"Green \"");
    const QStringList added = ErrorLog(f).mid(logBefore.size()).trimmed().split(QStringLiteral("\r\n"));
    ASSERT_EQ(added.size(), 1) << added.join(u'\n').toStdString();
    EXPECT_TRUE(added[0].endsWith(QString::number(c.burst.size()) +
                                  QStringLiteral(" record(s) of the past sent again, passed over (the first: ") +
                                  c.burst.front() + u')'))
        << added[0].toStdString();
  }
}
