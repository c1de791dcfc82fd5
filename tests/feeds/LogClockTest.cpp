// A replay's clock is the log's own: its heartbeats, its crossings and its date, checked against
// lines that make no sense; a crossing replayed in a burst is stamped with its own time.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <map>

#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonTestSupport.h"
#include "model/FeedClock.h"
#include "model/ModelSettings.h"

namespace {

QString Shown(const LogClock& clock) {
  return clock.Known() ? FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", clock.Time()) : QStringLiteral("none");
}

TEST(LogClock, FollowsHeartbeatsCrossingsAndDatesTable) {
  struct Case {
    const char* line;
    const char* want;  // the clock after the line
  };
  const Case cases[] = {
      {"$I,\"10:03:08\",\"27 Jan 09\"", "none"},  // a date alone is no time
      {"$F,9999,\"00:00:00\",\"07:59:36\",\"00:59:59\",\"      \"", "2009-01-27 07:59:36.000"},
      {"$J,\"40\",\"00:01:50.100\",\"00:05:10.200\"", "2009-01-27 07:59:36.000"},
      {"\r\n$L,\"40\",\"P2\",\"POP\",\"01/27/2009\",\"08:00:05.894\",1,\"GT2\"\r\n$J,...", "2009-01-27 08:00:05.894"},
      {"$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:00:04.000\"", "2009-01-27 08:00:05.894"},  // behind the log
      {"$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:01:06.000\"", "2009-01-27 08:00:05.894"},  // a minute ahead
      {"$L,\"45\",\"T1\",\"SFT\",\"13/45/2009\",\"08:00:06.000\"", "2009-01-27 08:00:05.894"},  // no date
      {"$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:00:61.000\"", "2009-01-27 08:00:05.894"},  // no time
      {"$F,9999,\"00:00:00\"", "2009-01-27 08:00:05.894"},
      {"$F\t9999\t\"00:00:00\"\t\"08:00:30\"\t\"00:59:29\"", "2009-01-27 08:00:30.000"},  // tab separated
      {"$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"08:00:30.5\"", "2009-01-27 08:00:30.500"},
      // A capture's time line before the record, as a drain's packet begins with it.
      {"##2009-01-27 08:00:31.250\r\n$F,9999,\"00:00:00\",\"08:00:31\",\"00:59:29\",\"Green \"\r\n",
       "2009-01-27 08:00:31.000"},
      // A line that runs on into another record: the last one is the record.
      {"$J,\"40\",\"00:01:50.100\"$F,9999,\"00:00:00\",\"08:00:32\",\"00:59:28\",\"Green \"",
       "2009-01-27 08:00:32.000"},
      {"$F,9999,\"00:00:00\",\"23:59:59\",\"00:59:59\",\"Green \"", "2009-01-27 23:59:59.000"},
      {"$F,9999,\"00:00:00\",\"00:00:01\",\"00:59:59\",\"Green \"", "2009-01-28 00:00:01.000"},  // past midnight
      // The crossings' date changes with them.
      {"$L,\"45\",\"T1\",\"SFT\",\"01/28/2009\",\"00:00:02.250\"", "2009-01-28 00:00:02.250"},
      {"$L,\"45\",\"T1\",\"SFT\",\"01/27/2009\",\"00:00:03.000\"", "2009-01-28 00:00:02.250"},  // a day back
      {"$L,\"46\",\"T1\",\"SFT\",\"01/28/2009\",\"00:00:04.000\"", "2009-01-28 00:00:04.000"},
  };
  LogClock clock;
  for (const Case& c : cases) {
    clock.Take(QByteArrayView(c.line));
    EXPECT_EQ(Shown(clock), QString::fromLatin1(c.want)) << c.line;
  }
}

// A capture's time lines say how long passed between two heartbeats: across a hole of a day (a
// capture joined from two evenings) a time of day 47 minutes back is the next evening's; a second
// later by the lines it is the heartbeat's own clock set back (no new day), as without them.
TEST(LogClock, AHeartbeatLiesOnTheDayTheCaptureTimeLinesGive) {
  const std::pair<const char*, const char*> cases[] = {
      {"##2025-03-01 22:43:02.711\n$F,9999,\"00:16:57\",\"16:43:02\",\"07:43:02\",\"Green \"\r\n",
       "2025-03-01 16:43:02.000"},
      {"##2025-03-02 21:55:57.078\n$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"\r\n",
       "2025-03-02 15:55:56.000"},
      {"##2025-03-02 21:55:58.059\n$F,9999,\"00:04:02\",\"15:55:57\",\"07:55:57\",\"Green \"\r\n",
       "2025-03-02 15:55:57.000"},
      {"##2025-03-02 21:55:59.052\n$F,9999,\"00:04:01\",\"15:10:00\",\"07:55:58\",\"Green \"\r\n",
       "2025-03-02 15:55:57.000"},
      {"##2025-03-03 05:59:59.500\n$F,9999,\"00:00:00\",\"23:59:59\",\"15:59:59\",\"Green \"\r\n",
       "2025-03-02 23:59:59.000"},
      {"##2025-03-03 06:00:01.400\n$F,9999,\"00:00:00\",\"00:00:01\",\"16:00:01\",\"Green \"\r\n",
       "2025-03-03 00:00:01.000"},
  };
  LogClock clock;
  clock.Take("$I,\"00:00:00\",\"1 Mar 2025\"");
  for (const auto& [line, want] : cases) {
    clock.Take(QByteArrayView(line));
    EXPECT_EQ(Shown(clock), QString::fromLatin1(want)) << line;
  }
}

TEST(LogClock, AHeartbeatBeforeAnyDateMovesToTheLogsDay) {
  LogClock clock;
  clock.Take("$F,9999,\"00:15:00\",\"14:58:00\",\"00:00:00\",\"      \"");
  ASSERT_TRUE(clock.Known());
  EXPECT_EQ(FormatDateTime(u"hh:nn:ss", clock.Now()), QStringLiteral("14:58:00"));
  clock.Take("$L,\"9\",\"T1\",\"SFT\",\"06/14/2025\",\"14:58:00.244\",1,\"GTP\"");
  EXPECT_EQ(Shown(clock), QStringLiteral("2025-06-14 14:58:00.244"));
  // Standing still, Now never goes back behind what it gave.
  clock.SetPace(0);
  EXPECT_EQ(clock.Now(), clock.Time());
}

// Played at a pace, the clock runs on past the log's last time when read between two stamps; the
// log's end puts it back at that time, where the log left the cars.
TEST(LogClock, AtTheLogsEndTheClockStandsAtItsLastTime) {
  LogClock clock;
  clock.Take("$F,9999,\"00:00:00\",\"14:00:01\",\"00:00:11\",\"Yellow\"");
  clock.SetPace(1000);
  QThread::msleep(5);
  EXPECT_GT(clock.Now(), clock.Time());
  clock.StandAtLogEnd();
  EXPECT_EQ(FormatDateTime(u"hh:nn:ss.zzz", clock.Now()), QStringLiteral("14:00:01.000"));
  QThread::msleep(2);
  EXPECT_EQ(clock.Now(), clock.Time()) << "it stands still";
}

// A log read before its first heartbeat stamps its records with the capture's times, or with no
// time when it has no capture-time lines, never the computer's; the heartbeat without a date takes
// the capture's day: the same log gives the same session whenever it is played, and one session
// saves to one file.
TEST(LogClock, BeforeTheLogsTimeACaptureTimeLineStandsForIt) {
  LogClock bare;
  bare.Take("$A,\"70\",\"70\",58488,\"Round 3 Racing\",\"\",\"\",1\r\n");
  EXPECT_EQ(bare.Now(), 0.0);
  LogClock clock;
  clock.Take("##2025-04-26 14:03:20.279\r\n$A,\"70\",\"70\",58488,\"Round 3 Racing\",\"\",\"\",1\r\n");
  EXPECT_FALSE(clock.Known());
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", clock.Now()), QStringLiteral("2025-04-26 14:03:20.279"));
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", clock.Time()), QStringLiteral("2025-04-26 14:03:20.279"));
  clock.Take("##2025-04-26 14:03:21.004\r\n$F,9999,\"00:15:00\",\"14:03:20\",\"05:00:00\",\"Green \"\r\n");
  EXPECT_EQ(Shown(clock), QStringLiteral("2025-04-26 14:03:20.000"));
}

// Until the log gives its time of day the clock gives none: a replay's packets before then make no
// hole of the hours between the computer's clock and the log's.
TEST(LogClock, PacketsBeforeTheLogsTimeMakeNoHole) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  f.decoder.Clock = [] { return FeedNow(); };
  f.decoder.ClockKnown = [] { return FeedClockKnown(); };
  InputDrain drain(f.decoder);
  // The log's time of day twelve hours from the computer's.
  const QString tod = FormatDateTime(u"hh:nn:ss", ::Now() + 0.5);
  const QByteArray log = QStringLiteral(
                             "$I,\"00:00:00\",\"0/0/0000\"\r\n$B,36,\"Race\"\r\n"
                             "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n"
                             "$F,9999,\"00:10:00\",\"%1\",\"01:00:00\",\"Green \"\r\n"
                             "$G,1,\"7\",30,\"00:59:00.000\"\r\n")
                             .arg(tod)
                             .toLatin1();
  LogClock clock;
  FollowLogClock(clock, drain);
  EXPECT_FALSE(FeedClockKnown());
  ReplayRawLog(log, f.decoder, drain);
  EXPECT_TRUE(FeedClockKnown());
  StopFollowingLogClock(clock, drain);
  EXPECT_TRUE(FeedClockKnown()) << "live, the computer's clock is the feed's";
  QFile errors(f.decoder.ErrorLogFileName());
  const QString written = errors.open(QIODevice::ReadOnly) ? QString::fromLatin1(errors.readAll()) : QString();
  EXPECT_FALSE(written.contains(QStringLiteral("No packets"))) << written.toStdString();
  EXPECT_EQ(f.Car("7").Laps, 30);
}

// A capture joined from two evenings: its capture-time lines ("##") give the hole between them,
// where the feed's time of day went back 47 minutes.
TEST(LogClock, AHoleInACaptureIsToldFromItsCaptureTimeLines) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  f.decoder.Clock = [] { return FeedNow(); };
  f.decoder.ClockKnown = [] { return FeedClockKnown(); };
  InputDrain drain(f.decoder);
  const QByteArray log =
      "##2026-12-15 02:01:53.000\n$I,\"00:00:00\",\"0/0/0000\"\r\n"
      "##2026-12-15 02:01:53.100\n$B,36,\"Saturday 8 Hour\"\r\n"
      "##2026-12-15 02:01:53.200\n$F,9999,\"00:16:57\",\"16:43:02\",\"07:43:02\",\"Green \"\r\n"
      "##2026-12-16 01:15:05.200\n$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"\r\n"
      "##2026-12-16 01:15:06.200\n$F,9999,\"00:04:02\",\"15:55:57\",\"07:55:57\",\"Green \"\r\n";
  LogClock clock;
  FollowLogClock(clock, drain);
  ReplayRawLog(log, f.decoder, drain);
  StopFollowingLogClock(clock, drain);
  QFile errors(f.decoder.ErrorLogFileName());
  const QString written = errors.open(QIODevice::ReadOnly) ? QString::fromLatin1(errors.readAll()) : QString();
  EXPECT_TRUE(written.contains(QStringLiteral("No packets for 23:13:12 (2026-12-15 02:01:53 to 2026-12-16 01:15:05)")))
      << written.toStdString();
  EXPECT_EQ(written.count(QStringLiteral("No packets")), 1) << written.toStdString();
}

// Replayed in bursts of thousands of lines, each car's last crossing still carries its own time
// from the log, not the moment the burst was drained; so it does in a capture whose every line has
// its capture-time line ("##") before it.
class LogClockBursts : public testing::TestWithParam<bool> {};

TEST_P(LogClockBursts, ACrossingReplayedInABurstIsStampedWithItsOwnTime) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  f.decoder.Clock = [] { return FeedNow(); };  // the program's own clock, not the fixture's fixed one
  InputDrain drain(f.decoder);
  RaceOptions options;
  options.Cars = 12;
  options.Hours = 0.1;
  options.Seed = 3;
  QByteArray log = RaceLog(options);
  if (GetParam()) {
    QByteArray captured;
    for (const QByteArray& line : log.split('\n'))
      if (!line.isEmpty()) captured += "##2025-06-14 18:00:00.000\n" + line + '\n';
    log = captured;
  }
  // Each car's last crossing in the log, read with a clock of its own.
  std::map<QString, TDateTime> lastCrossing;
  LogClock reader;
  for (const QByteArray& line : log.split('\n')) {
    reader.Take(line);
    if (line.startsWith("$L,")) lastCrossing[QString::fromLatin1(line.split(',').at(1)).remove(u'"')] = reader.Time();
  }
  ASSERT_GT(lastCrossing.size(), 10u);

  LogClock clock;
  FollowLogClock(clock, drain);
  ReplayRawLog(log, f.decoder, drain);
  EXPECT_TRUE(FeedClockFollowsLog());
  EXPECT_EQ(FormatDateTime(u"hh:nn:ss.zzz", FeedNow()), FormatDateTime(u"hh:nn:ss.zzz", reader.Time()));
  StopFollowingLogClock(clock, drain);
  EXPECT_FALSE(FeedClockFollowsLog());
  int checked = 0;
  for (int32_t k = 0; k < CurrentSession().LiveCompetitors.Length(); ++k) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[k];
    const auto found = lastCrossing.find(car.RegNr);
    if (found == lastCrossing.end()) continue;
    EXPECT_NEAR(car.Telemetry.CrossingClockTime, found->second, 0.5 / 86400000.0) << car.RegNr.toStdString();
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(CaptureTimeLines, LogClockBursts, testing::Bool());

}  // namespace
