// The live road end to end: a loopback timing server, the input thread, the drain on its timer and
// the relay, with the model on the test's thread.

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "FeedTestSupport.h"
#include "RmonTestSupport.h"
#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/SessionFollower.h"

using feedtest::LoopbackServer;
using feedtest::WaitUntil;

namespace {

// The folder must end with a slash, since "logfiles/" is appended to it directly. No relay port is
// set here: a test that wants the relay sets it on the options it gets back.
LiveFeed::Options OptionsFor(quint16 port, const QString& folder) {
  LiveFeed::Options options;
  options.Input.PrimaryAddr = QStringLiteral("127.0.0.1");
  options.Input.PrimaryPort = QString::number(port);
  options.Thread.LogPath = folder;
  options.Thread.FallbackLogPath = folder + QStringLiteral("logfiles/");
  options.Thread.RoundMs = 100;
  options.DrainIntervalMs = 20;
  return options;
}

}  // namespace

// Calls GetRunDescription directly, with no socket or input thread, on a decoder that already
// holds run 12 with one car. That way the clearing and the classifying are checked apart from the
// timing of the live road.
TEST(LiveFeed, GetRunDescriptionClearsAndClassifiesTheNewRun) {
  rmontest::DecoderFixture f;
  f.Feed("$B,12,\"Practice 1\"");
  f.Feed("$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1");
  // Set before the new run, so that the check at the end tells a kept switch from one that was
  // cleared with the cars.
  f.decoder.SetFilter(kFilterLapRank, true);
  // The line is given with leading blanks and its line end still on it, so both have to be
  // tolerated. The trailing number is not part of the run name: "Qualifying 2" becomes
  // "Qualifying".
  GetRunDescription(f.decoder, QStringLiteral("  $B,13,\"Qualifying 2\"\r\n"));
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "Q") << "a new run takes the first letter of its name";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "RMON");
  EXPECT_EQ(f.decoder.RunNr, 13);
  EXPECT_TRUE(f.decoder.Filter(kFilterLapRank)) << "the switch is kept";

  // The held line itself then arrives as a repeat and clears nothing.
  f.Feed("$A,\"8\",\"8\",124,\"Bo\",\"Ek\",\"\",1");
  // Car 8 is already in the model here. If the repeated run 13 counted as a new run, the list
  // would be cleared again and its length would be 0 instead of 1.
  f.Feed("$B,13,\"Qualifying 2\"");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
}

TEST(LiveFeed, FollowsTheFeedRelaysItAndEndsWhenTheServerCloses) {
  rmontest::DecoderFixture f;
  ClearRawFeed();
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  InputDrain drain(f.decoder);
  LiveFeed::Options options = OptionsFor(server.Port(), f.Folder());
  // With port 0 the system picks a free port, so tests running side by side do not collide; the
  // station reads the chosen one from Relay()->Port().
  options.RelayPort = 0;
  options.RelayAddress = QStringLiteral("127.0.0.1");
  LiveFeed feed(f.decoder, drain, options);
  // Connected before Start, so that no close can be missed.
  feedtest::Recorder<> closed(&feed, &LiveFeed::FeedClosed);
  ASSERT_TRUE(feed.Start());
  ASSERT_NE(feed.Relay(), nullptr);

  QTcpSocket station;
  station.connectToHost(QHostAddress::LocalHost, feed.Relay()->Port());
  // The station must be counted as a client before the timing server writes anything, or the lines
  // could pass through the relay before it has joined.
  ASSERT_TRUE(WaitUntil([&] { return feed.Relay()->ClientCount() == 1; }));

  QTcpSocket* timing = server.Accept();
  ASSERT_NE(timing, nullptr);
  const QByteArray lines =
      "$B,12,\"Practice 1\"\r\n"
      "$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1\r\n"
      "$A,\"8\",\"8\",124,\"Bo\",\"Ek\",\"\",1\r\n";
  timing->write(lines);
  ASSERT_TRUE(WaitUntil([] { return CurrentSession().LiveCompetitors.Length() == 2; }));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");

  QByteArray relayed;
  // The bytes may arrive in several reads, so they are collected across the polls. Only the end is
  // compared, which leaves room for anything the relay sends ahead of these lines.
  ASSERT_TRUE(WaitUntil([&] {
    relayed += station.readAll();
    return relayed.endsWith(lines);
  }));

  timing->disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return closed.count() == 1; }));
  feed.Stop();
  // Three records were sent, hence the lower bound of three; an exact count would tie the test to
  // whatever else makes a call.
  EXPECT_GE(feed.DecoderCalls(), 3);

  // The raw log holds every line received.
  QDir dir(f.Folder());
  bool found = false;
  // The log's name is not assumed: each .txt and .log file in the folder is searched, and one that
  // holds the three lines in one unbroken piece is enough.
  for (const QString& name : dir.entryList({QStringLiteral("*.txt"), QStringLiteral("*.log")}, QDir::Files)) {
    QFile log(dir.filePath(name));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    if (log.readAll().contains(lines)) found = true;
  }
  EXPECT_TRUE(found) << "no raw log with the received lines in " << f.Folder().toStdString();
}

TEST(LiveFeed, NewRunResetsTheModelBeforeTheNewRunsLines) {
  rmontest::DecoderFixture f;
  ClearRawFeed();
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  InputDrain drain(f.decoder);
  LiveFeed feed(f.decoder, drain, OptionsFor(server.Port(), f.Folder()));
  ASSERT_TRUE(feed.Start());
  QTcpSocket* timing = server.Accept();
  ASSERT_NE(timing, nullptr);
  timing->write("$B,12,\"Practice 1\"\r\n$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1\r\n");
  ASSERT_TRUE(WaitUntil([] { return CurrentSession().LiveCompetitors.Length() == 1; }));
  // The new run and its first car go out in one write, so the reset has to fall between two
  // neighbouring lines. A reset that came too late would wipe car 9 as well, and a missing one
  // would leave car 7 beside it.
  timing->write("$B,13,\"Qualifying 1\"\r\n$A,\"9\",\"9\",125,\"Cy\",\"Oh\",\"\",1\r\n");
  ASSERT_TRUE(WaitUntil([] {
    return CurrentSession().LiveSessionInfo.RunName == u"Qualifying" &&
           CurrentSession().LiveCompetitors.Length() == 1 && CurrentSession().LiveCompetitors[0].RegNr == u"9";
  }));
  feed.Stop();
}

TEST(LiveFeed, NewRunDrainsTheOldRunASliceAtATime) {
  // A backlog of the old run used to be drained whole inside the new run's handler, with the
  // owner's timers and windows stopped until it ended.
  rmontest::DecoderFixture f;
  ClearRawFeed();
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  InputDrain drain(f.decoder);
  LiveFeed::Options options = OptionsFor(server.Port(), f.Folder());
  options.DrainIntervalMs = 0;  // the owner drains, as the window does
  // One millisecond is far too short for the 60000 records below, so the old run needs more than
  // one pass.
  options.DrainSliceMs = 1;
  LiveFeed feed(f.decoder, drain, options);
  feedtest::Recorder<QString, QString, QByteArray> detected(&feed.Input(), &TInputThread::NewRunDetected);
  ASSERT_TRUE(feed.Start());
  QTcpSocket* timing = server.Accept();
  ASSERT_NE(timing, nullptr);
  QByteArray old = "$B,12,\"Practice 1\"\r\n";
  // The numbers run from 1 to 400 and then start over (i = 400 gives 1 again), so the backlog is
  // long while the field of cars stays small.
  for (int i = 0; i < 60000; ++i)
    old += "$A,\"" + QByteArray::number(i % 400 + 1) + "\",\"" + QByteArray::number(i % 400 + 1) +
           "\",123,\"Ann\",\"Lee\",\"\",1\r\n";
  timing->write(old + "$B,13,\"Qualifying 1\"\r\n$A,\"9\",\"9\",125,\"Cy\",\"Oh\",\"\",1\r\n");
  ASSERT_TRUE(WaitUntil([&] { return detected.count() == 1; }));
  EXPECT_TRUE(feed.NewRunPending());
  EXPECT_GE(RawFeedSize(), 5) << "the old run's lines wait for the next passes";
  // The test has not called DrainNow yet, so the old run's name shows that a first slice was
  // already decoded when the new run was detected.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
  int passes = 0;
  // The limit on passes turns a new run that stays pending for ever into a failed check below
  // instead of a hanging test.
  while (feed.NewRunPending() && passes < 1000000) {
    feed.DrainNow();
    ++passes;
  }
  EXPECT_GT(passes, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
  // Car 9's line may still be on its way from the input thread when the new run is taken over.
  // With no drain timer, the wait itself has to keep draining.
  ASSERT_TRUE(WaitUntil([&] {
    feed.DrainNow();
    return CurrentSession().LiveCompetitors.Length() == 1 && CurrentSession().LiveCompetitors[0].RegNr == u"9";
  }));
  feed.Stop();
}

TEST(LiveFeed, ABoundedStopCountsTheLinesItLeavesInTheErrorLog) {
  // A stop under a flood decodes one slice; an unbounded one (the server has closed) decodes all.
  for (const int32_t finalDrainMs : {1, -1}) {
    SCOPED_TRACE(finalDrainMs);
    rmontest::DecoderFixture f;
    ClearRawFeed();
    LoopbackServer server;
    ASSERT_TRUE(server.Listen());
    InputDrain drain(f.decoder);
    LiveFeed::Options options = OptionsFor(server.Port(), f.Folder());
    options.DrainIntervalMs = 0;  // the owner drains, as the window does
    LiveFeed feed(f.decoder, drain, options);
    ASSERT_TRUE(feed.Start());
    // Waits until the input thread is connected, so that the stop ends a running feed.
    ASSERT_NE(server.Accept(), nullptr);
    QByteArray flood;
    const int lines = 80000;
    for (int i = 0; i < lines; ++i)
      flood += "$A,\"" + QByteArray::number(i % 300 + 1) + "\",\"" + QByteArray::number(i % 300 + 1) +
               "\",123,\"Ann\",\"Lee\",\"\",1\r\n";
    // The flood goes straight into the buffer, as the input thread hands it on: how fast the socket
    // delivers it is not what this is about.
    AppendRawFeed(flood);
    feed.Stop(finalDrainMs);
    // What the stop did not decode is still in the buffer. Each record ends in one LF, so counting
    // those gives the number of lines left.
    const qsizetype left = TakeRawFeed().count('\n');
    QFile log(f.decoder.ErrorLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no error log at " << log.fileName().toStdString();
    const QByteArray text = log.readAll();
    if (finalDrainMs < 0) {
      EXPECT_EQ(left, 0);
      EXPECT_FALSE(text.contains("not processed"));
    } else {
      // Both bounds matter: something must be left, or the limit did not bite, and less than the
      // whole flood, or the stop decoded nothing. The error log must then name exactly the number
      // found in the buffer.
      ASSERT_GT(left, 0);
      EXPECT_LT(left, lines);
      EXPECT_TRUE(text.contains("*** " + QByteArray::number(left) + " lines not processed")) << text.right(200).data();
    }
  }
}

// A server that sends its whole feed again to each connection and then closes (a relay without
// hold, a timing system that sends its past on every connection): the window following it
// reconnects each time. What comes again is the past: the session's flags, laps and flag periods
// stay as the first connection left them, and the session goes cold (its files saved) once.
TEST(LiveFeed, AFeedSentAgainOnEachReconnectChangesNothing) {
  rmontest::DecoderFixture f;
  ClearRawFeed();
  // Car 22 (GT2) leads the race; car 11 leads GT1; car 33 is second in GT2.
  const QByteArray race =
      "$B,7,\"Race\"\r\n"
      "$C,1,\"GT1\"\r\n"
      "$C,2,\"GT2\"\r\n"
      "$A,\"11\",\"11\",1011,\"Al\",\"Ba\",\"\",1\r\n"
      "$A,\"22\",\"22\",1022,\"Cy\",\"Do\",\"\",2\r\n"
      "$A,\"33\",\"33\",1033,\"Ed\",\"Fu\",\"\",2\r\n"
      "$F,9999,\"00:30:00\",\"09:59:58\",\"00:00:00\",\"      \"\r\n"
      "$F,9999,\"00:29:59\",\"10:00:01\",\"00:00:01\",\"Green \"\r\n"
      "$J,\"22\",\"00:01:30.250\",\"00:01:30.250\"\r\n"
      "$G,1,\"22\",1,\"00:01:30.250\"\r\n"
      "$J,\"11\",\"00:01:31.500\",\"00:01:31.500\"\r\n"
      "$G,2,\"11\",1,\"00:01:31.500\"\r\n"
      "$J,\"33\",\"00:01:33.125\",\"00:01:33.125\"\r\n"
      "$G,3,\"33\",1,\"00:01:33.125\"\r\n"
      "$F,9999,\"00:28:20\",\"10:01:41\",\"00:01:41\",\"Yellow\"\r\n"
      "$J,\"22\",\"00:01:45.000\",\"00:03:15.250\"\r\n"
      "$G,1,\"22\",2,\"00:03:15.250\"\r\n"
      "$J,\"11\",\"00:01:46.750\",\"00:03:18.250\"\r\n"
      "$G,2,\"11\",2,\"00:03:18.250\"\r\n"
      "$F,9999,\"00:26:40\",\"10:03:21\",\"00:03:21\",\"Green \"\r\n"
      "$J,\"33\",\"00:01:50.000\",\"00:03:23.125\"\r\n"
      "$G,3,\"33\",2,\"00:03:23.125\"\r\n"
      "$J,\"22\",\"00:01:29.750\",\"00:04:45.000\"\r\n"
      "$G,1,\"22\",3,\"00:04:45.000\"\r\n"
      "$H,1,\"22\",3,\"00:01:29.750\"\r\n"
      "$F,0,\"00:25:10\",\"10:04:51\",\"00:04:51\",\"Finish\"\r\n"
      "$J,\"11\",\"00:01:30.000\",\"00:04:48.250\"\r\n"
      "$G,2,\"11\",3,\"00:04:48.250\"\r\n"
      "$J,\"33\",\"00:01:32.000\",\"00:04:55.125\"\r\n"
      "$G,3,\"33\",3,\"00:04:55.125\"\r\n"
      "$F,0,\"00:25:00\",\"10:05:01\",\"00:05:01\",\"Finish\"\r\n"
      "$F,9999,\"00:00:00\",\"10:05:40\",\"00:05:40\",\"      \"\r\n";
  constexpr int kConnections = 3;
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  int served = 0;
  QObject::connect(&server.Server(), &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.Server().nextPendingConnection()) {
      // Listening ends as the third connection is taken, so no fourth can follow, while that third
      // one is still sent the whole race.
      if (++served == kConnections) server.Close();
      socket->write(race);
      socket->disconnectFromHost();
    }
  });
  InputDrain drain(f.decoder);
  SessionFollower follower(drain, f.decoder);
  // Joined before the feed starts, so that the events of the first connection are collected too.
  follower.Join();
  LiveFeed feed(f.decoder, drain, OptionsFor(server.Port(), f.Folder()));
  feedtest::Recorder<> closed(&feed, &LiveFeed::FeedClosed);
  ASSERT_TRUE(feed.Start());

  struct Seen {
    int32_t laps11, laps22, laps33;
    int64_t best22;
    QString flag, timeOfDay;
    int32_t greenLaps, yellowLaps, numYellows, periods;
    double greenTime, elapsed;
    int32_t startTime;
  };
  // Copies the values out of the session, so the first snapshot stays as it was while later
  // connections go on feeding the same model.
  const auto seen = [&f] {
    const Session& s = CurrentSession();
    const TSessionInfo& info = s.LiveSessionInfo;
    return Seen{f.Car("11").Laps,   f.Car("22").Laps, f.Car("33").Laps, f.Car("22").FastTime, info.FlagStatus,
                info.TimeOfDayText, info.GreenLaps,   info.YellowLaps,  info.NumYellows,      s.FlagPeriods.Length(),
                info.GreenTime,     info.ElapsedTime, info.StartTime};
  };
  ASSERT_TRUE(WaitUntil([&] { return closed.count() == 1; }));
  // The close can be reported while received lines still wait in the buffer, so the snapshot has
  // to wait until it is empty.
  ASSERT_TRUE(WaitUntil([] { return RawFeedSize() == 0; }));
  const Seen first = seen();
  // Asserted, not just expected: if the first pass had not reached the finish, comparing later
  // passes with it would prove nothing.
  ASSERT_EQ(first.laps22, 3);
  ASSERT_EQ(first.flag, "C") << "the track went cold after the finish";
  const int64_t runs = f.decoder.NewRuns;

  ASSERT_TRUE(WaitUntil([&] { return closed.count() == kConnections; }, 10000));
  ASSERT_TRUE(WaitUntil([] { return RawFeedSize() == 0; }));
  feed.Stop();
  const Seen last = seen();
  EXPECT_EQ(f.decoder.NewRuns, runs) << "no new session";
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  EXPECT_EQ(last.laps11, 3);
  EXPECT_EQ(last.laps22, 3);
  EXPECT_EQ(last.laps33, 3);
  EXPECT_EQ(last.best22, first.best22);
  EXPECT_EQ(last.flag, "C");
  EXPECT_EQ(last.timeOfDay, first.timeOfDay) << "the clock does not go back to the start";
  EXPECT_EQ(last.greenLaps, first.greenLaps);
  EXPECT_EQ(last.yellowLaps, first.yellowLaps);
  // The race has one yellow, at 10:01:41. Taking the repeats as new would count it again on each
  // connection.
  EXPECT_EQ(last.numYellows, 1);
  EXPECT_EQ(last.periods, first.periods);
  EXPECT_DOUBLE_EQ(last.greenTime, first.greenTime);
  EXPECT_DOUBLE_EQ(last.elapsed, first.elapsed);
  EXPECT_EQ(last.startTime, first.startTime);
  int cold = 0;
  // Each comparison adds 0 or 1. The events are taken only here, after the stop, so the sum covers
  // all three connections.
  for (const SessionEvent& event : follower.TakePacketEvents()) cold += event.Kind == SessionEventKind::WentCold;
  EXPECT_EQ(cold, 1) << "the session's files are saved when it goes cold, not on each connection";
}
