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

using feedtest::LoopbackServer;
using feedtest::WaitUntil;

namespace {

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

TEST(LiveFeed, GetRunDescriptionClearsAndClassifiesTheNewRun) {
  rmontest::DecoderFixture f;
  f.Feed("$B,12,\"Practice 1\"");
  f.Feed("$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1");
  f.decoder.SetFilter(kFilterLapRank, true);
  GetRunDescription(f.decoder, QStringLiteral("  $B,13,\"Qualifying 2\"\r\n"));
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "Q") << "a new run takes the first letter of its name";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "RMON");
  EXPECT_EQ(f.decoder.RunNr, 13);
  EXPECT_TRUE(f.decoder.Filter(kFilterLapRank)) << "the switch is kept";

  // The held line itself then arrives as a repeat and clears nothing.
  f.Feed("$A,\"8\",\"8\",124,\"Bo\",\"Ek\",\"\",1");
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
  options.RelayPort = 0;
  options.RelayAddress = QStringLiteral("127.0.0.1");
  LiveFeed feed(f.decoder, drain, options);
  feedtest::Recorder<> closed(&feed, &LiveFeed::FeedClosed);
  ASSERT_TRUE(feed.Start());
  ASSERT_NE(feed.Relay(), nullptr);

  QTcpSocket station;
  station.connectToHost(QHostAddress::LocalHost, feed.Relay()->Port());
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
  ASSERT_TRUE(WaitUntil([&] {
    relayed += station.readAll();
    return relayed.endsWith(lines);
  }));

  timing->disconnectFromHost();
  ASSERT_TRUE(WaitUntil([&] { return closed.count() == 1; }));
  feed.Stop();
  EXPECT_GE(feed.DecoderCalls(), 3);

  // The raw log holds every line received.
  QDir dir(f.Folder());
  bool found = false;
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
  options.DrainSliceMs = 1;
  LiveFeed feed(f.decoder, drain, options);
  feedtest::Recorder<QString, QString, QByteArray> detected(&feed.Input(), &TInputThread::NewRunDetected);
  ASSERT_TRUE(feed.Start());
  QTcpSocket* timing = server.Accept();
  ASSERT_NE(timing, nullptr);
  QByteArray old = "$B,12,\"Practice 1\"\r\n";
  for (int i = 0; i < 60000; ++i)
    old += "$A,\"" + QByteArray::number(i % 400 + 1) + "\",\"" + QByteArray::number(i % 400 + 1) +
           "\",123,\"Ann\",\"Lee\",\"\",1\r\n";
  timing->write(old + "$B,13,\"Qualifying 1\"\r\n$A,\"9\",\"9\",125,\"Cy\",\"Oh\",\"\",1\r\n");
  ASSERT_TRUE(WaitUntil([&] { return detected.count() == 1; }));
  EXPECT_TRUE(feed.NewRunPending());
  EXPECT_GE(RawFeedSize(), 5) << "the old run's lines wait for the next passes";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
  int passes = 0;
  while (feed.NewRunPending() && passes < 1000000) {
    feed.DrainNow();
    ++passes;
  }
  EXPECT_GT(passes, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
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
    QTcpSocket* timing = server.Accept();
    ASSERT_NE(timing, nullptr);
    QByteArray flood;
    const int lines = 80000;
    for (int i = 0; i < lines; ++i)
      flood += "$A,\"" + QByteArray::number(i % 300 + 1) + "\",\"" + QByteArray::number(i % 300 + 1) +
               "\",123,\"Ann\",\"Lee\",\"\",1\r\n";
    timing->write(flood);
    ASSERT_TRUE(WaitUntil([&] { return RawFeedSize() >= flood.size(); }));
    feed.Stop(finalDrainMs);
    const qsizetype left = TakeRawFeed().count('\n');
    QFile log(f.decoder.ErrorLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    if (finalDrainMs < 0) {
      EXPECT_EQ(left, 0);
      EXPECT_FALSE(text.contains("not processed"));
    } else {
      ASSERT_GT(left, 0);
      EXPECT_LT(left, lines);
      EXPECT_TRUE(text.contains("*** " + QByteArray::number(left) + " lines not processed")) << text.right(200).data();
    }
  }
}
