// The live road under a hostile or unlucky network: bad records, line ends of every kind, garbage,
// a feed faster than the drain, stations that churn, ask at once or never read, and no server.
// Everything runs on loopback against a small scripted timing server.

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

#include "FeedTestSupport.h"
#include "RmonTestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputThread.h"
#include "feeds/LiveFeed.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "utils/Compression.h"

using feedtest::LoopbackServer;
using feedtest::Recorder;
using feedtest::WaitUntil;

namespace {

constexpr int kLongWaitMs = 120000;

QByteArray SmallRace(double hours = 0.25) {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 3;
  options.Hours = hours;
  options.Seed = 14;
  return RaceLog(options);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The summary a replay of these bytes gives, in a model of its own.
QByteArray ReplaySummary(const QByteArray& log) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  return SessionSummaryCsv(CurrentSession());
}

// What a live run left behind.
struct LiveRun {
  QByteArray summary;
  QStringList logNames;
  QByteArray logs;           // every raw log of the run, one after the other
  qsizetype peakBuffer = 0;  // the most RawFeedBuffer held at a packet
  qint64 throttles = 0;
  int64_t errorLogEntries = 0;
};

// A scripted timing server sends the bytes as fast as the client reads and hangs up; the live feed
// follows it until it closed and everything was drained.
LiveRun RunLive(const QByteArray& bytes, qsizetype bound = kRawFeedBound) {
  LiveRun run;
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  ClearRawFeed();
  LoopbackServer server;
  EXPECT_TRUE(server.Listen());
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  hooks.OnPacket = [&run](const RmonResult&) {
    run.peakBuffer = std::max(run.peakBuffer, TheRawFeed().Buffer.size());
    return false;
  };
  LiveFeed::Options options;
  options.Input.PrimaryAddr = QStringLiteral("127.0.0.1");
  options.Input.PrimaryPort = QString::number(server.Port());
  options.Input.IdleTimeout = 1000;
  options.Thread.LogPath = f.Folder() + QStringLiteral("logs/");
  options.Thread.FallbackLogPath = f.Folder() + QStringLiteral("logfiles/");
  options.Thread.RoundMs = 50;
  options.Thread.MaxBufferedBytes = bound;
  options.Thread.MaxLineBytes = 4096;
  options.DrainIntervalMs = 20;
  QDir().mkpath(options.Thread.LogPath);
  {
    LiveFeed feed(f.decoder, drain, options);
    Recorder<> closed(&feed, &LiveFeed::FeedClosed);
    EXPECT_TRUE(feed.Start());
    QTcpSocket* timing = server.Accept();
    EXPECT_NE(timing, nullptr);
    if (!timing) return run;
    timing->write(bytes);
    timing->disconnectFromHost();
    EXPECT_TRUE(WaitUntil([&] { return closed.count() >= 1; }, kLongWaitMs));
    run.throttles = feed.Input().ThrottleCount();
    feed.Stop();
  }
  run.summary = SessionSummaryCsv(CurrentSession());
  run.errorLogEntries = f.decoder.ErrorLogEntries;
  const QDir logs(options.Thread.LogPath);
  run.logNames = logs.entryList(QDir::Files, QDir::Name);
  for (const QString& name : run.logNames) run.logs += ReadAll(logs.filePath(name));
  ClearRawFeed();
  return run;
}

QByteArray WithLineEnds(const QByteArray& crLfLog, const char* kind) {
  const QList<QByteArray> lines = crLfLog.split('\n');
  QByteArray out;
  int i = 0;
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const QByteArray k(kind);
    if (k == "mixed")
      out += line + (i++ % 3 == 0 ? "\n" : "\r\n");
    else
      out += line + k;
  }
  return out;
}

}  // namespace

// A record that is empty or short goes to the error log and the drain goes on with the next one in
// the same pass: nothing behind it is lost or waits for the next tick.
TEST(FeedReliability, ShortRecordsLoseNothingBehindThem) {
  const char* bad[] = {"$", "$G", "$G,1", "$A,\"5\""};
  for (const char* record : bad) {
    SCOPED_TRACE(record);
    rmontest::DecoderFixture f;
    InputDrain drain(f.decoder);
    QMutex lock;
    QByteArray buffer = QByteArray(record) + "\r\n" + record + "\r\n" + "$A,\"998\",\"998\",1,\"E\",\"X\",\"Y\",1\r\n" +
                        record + "\r\n" + "$A,\"999\",\"999\",1,\"E\",\"X\",\"Y\",1\r\n";
    drain.Drain(buffer, lock);
    EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
    EXPECT_GE(GetCompetitorIndex(CurrentSession(), "999", -1, false), 0);
    EXPECT_EQ(f.decoder.ErrorLogEntries, 3);
    EXPECT_TRUE(buffer.isEmpty());
  }
  // 5,000 of them in the middle of a race change nothing in its replay, and live, 400 of them ahead
  // of a race delay nothing.
  const QByteArray race = SmallRace();
  const qsizetype middle = race.indexOf("\n$J", race.size() / 2) + 1;
  QByteArray dollars;
  for (int i = 0; i < 5000; ++i) dollars += "$\r\n";
  const QByteArray expected = ReplaySummary(race);
  EXPECT_EQ(ReplaySummary(race.left(middle) + dollars + race.mid(middle)), expected);
  const LiveRun live = RunLive(dollars.left(400 * 3) + race);
  EXPECT_EQ(live.summary, expected);
  EXPECT_EQ(live.errorLogEntries, 400);
}

TEST(FeedReliability, LineEndsOfEveryKindGiveTheSameSessionLiveAndReplayed) {
  const QByteArray race = SmallRace();
  const QByteArray expected = ReplaySummary(race);
  ASSERT_GT(expected.count('\n'), 10);
  for (const char* kind : {"\r\n", "\n", "\r", "mixed"}) {
    SCOPED_TRACE(QByteArray(kind).toHex().toStdString());
    const QByteArray sent = WithLineEnds(race, kind);
    EXPECT_EQ(ReplaySummary(sent), expected);
    const LiveRun live = RunLive(sent);
    EXPECT_EQ(live.summary, expected);
    // One log, named from the session's own texts, holding every byte as it came.
    ASSERT_EQ(live.logNames.size(), 1) << live.logNames.join(u' ').toStdString();
    EXPECT_TRUE(live.logs.contains(sent));
  }
}

TEST(FeedReliability, RandomBytesBeforeACaptureAreLeftOut) {
  const QByteArray race = SmallRace();
  QByteArray garbage(10 << 20, Qt::Uninitialized);
  std::mt19937 random(14);
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  const LiveRun live = RunLive(garbage + race);
  EXPECT_EQ(live.summary, ReplaySummary(race));
  EXPECT_TRUE(live.logs.contains(garbage + race)) << "the raw log keeps every byte received";
}

// The drain is slower than the feed: the buffer stays within its bound, the rest waits in the socket,
// and the session is the one a replay of the same bytes gives.
TEST(FeedReliability, FastFeedIntoABoundedBufferLosesNothing) {
  const QByteArray race = SmallRace(1.0);
  constexpr qsizetype kBound = 64 * 1024;
  const LiveRun live = RunLive(race, kBound);
  EXPECT_GT(live.throttles, 0) << "the feed never outran the drain";
  EXPECT_LE(live.peakBuffer, kBound + 4096);
  EXPECT_EQ(live.summary, ReplaySummary(race));
  EXPECT_EQ(ReplaySummary(live.logs), ReplaySummary(race));
  EXPECT_TRUE(live.logs.contains(race));
}

// Stations connect and hang up (some with unread bytes, so the next write finds them gone) while
// a fast feed is broadcast; a steady station gets every line in order.
TEST(FeedReliability, RelayChurnAgainstAFastFeed) {
  RelayServer relay;
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  QTcpSocket steady;
  QByteArray received;
  QObject::connect(&steady, &QTcpSocket::readyRead, [&] { received += steady.readAll(); });
  steady.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 1; }));

  std::vector<std::unique_ptr<QTcpSocket>> churn(20);
  QByteArray sent;
  for (int round = 0; round < 300; ++round) {
    auto& station = churn[round % churn.size()];
    if (station) station->abort();  // gone without reading: the relay learns it at its next write
    station = std::make_unique<QTcpSocket>();
    station->setReadBufferSize(64);
    station->connectToHost(QHostAddress::LocalHost, relay.Port());
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
      lines += "$G," + QByteArray::number(i) + ",\"" + QByteArray::number(round * 40 + i) + "\",7,\"00:12:34.567\"\r\n";
    relay.Broadcast(lines);
    sent += lines;
    QCoreApplication::processEvents();
  }
  churn.clear();
  ASSERT_TRUE(WaitUntil([&] { return received.size() >= 23 + sent.size(); }, kLongWaitMs));
  EXPECT_TRUE(received == "Dravolin Relay Server\r\n" + sent);
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 1; }));
}

// Twenty stations ask at once: one snapshot is made and the same bytes go to all of them; a change
// of the model makes the next request build a new one.
TEST(FeedReliability, TwentySnapshotRequestsShareOneBuild) {
  QByteArray stream;
  for (int i = 0; i < 200000; ++i) stream += QByteArray::number(i * 7919 % 100003) + ',';
  RelayServer relay;
  int writes = 0;
  relay.SetSnapshotWriter([&] {
    ++writes;
    return stream;
  });
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  struct Station {
    QTcpSocket socket;
    QByteArray received;
  };
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<Station>();
    Station* p = s.get();
    QObject::connect(&p->socket, &QTcpSocket::readyRead, [p] { p->received += p->socket.readAll(); });
    p->socket.connectToHost(QHostAddress::LocalHost, relay.Port());
    stations.push_back(std::move(s));
  }
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 20; }));
  for (auto& s : stations) s->socket.write("$GETSESSION COMPRESSED\r\n");
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (auto& s : stations)
          if (!s->received.endsWith("TRANSFER COMPLETE.\r\n")) return false;
        return true;
      },
      kLongWaitMs));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(relay.SnapshotBuilds(), 1);
  const QByteArray first = stations[0]->received;
  const qsizetype size = first.indexOf("SIZE:");
  ASSERT_GE(size, 0);
  const qsizetype body = first.indexOf("\r\n", size) + 2;
  const QByteArray compressed = first.mid(body, first.size() - body - 20);
  EXPECT_EQ(first.mid(size, body - size), "SIZE:" + QByteArray::number(compressed.size()) + "\r\n");
  EXPECT_EQ(DecompressBytes(compressed), stream);
  for (auto& s : stations) EXPECT_TRUE(s->received == first);

  relay.ModelChanged();
  Station late;
  QObject::connect(&late.socket, &QTcpSocket::readyRead, [&] { late.received += late.socket.readAll(); });
  late.socket.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return late.socket.state() == QAbstractSocket::ConnectedState; }));
  late.socket.write("$GETSESSION COMPRESSED\r\n");
  ASSERT_TRUE(WaitUntil([&] { return late.received.endsWith("TRANSFER COMPLETE.\r\n"); }, kLongWaitMs));
  EXPECT_EQ(relay.SnapshotBuilds(), 2);
}

TEST(FeedReliability, StationThatTakesNoSnapshotIsDropped) {
  const QByteArray snapshot(32 << 20, 'x');
  RelayServer relay;
  relay.SetSnapshotProvider([&] { return snapshot; });
  relay.SetStallTimeout(300);
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  QTcpSocket silent;
  silent.setReadBufferSize(1);
  silent.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 1; }));
  silent.write("$GETSESSION COMPRESSED\r\n");
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 0; }, kLongWaitMs));
  ASSERT_FALSE(said.calls.empty());
  EXPECT_TRUE(std::get<0>(said.calls.back()).contains(QStringLiteral("stopped reading the session")));
}

// A hundred stations that never read: the limit refuses those past it, and what the others hold
// stays within the send budget until each is dropped; a reading station loses nothing.
TEST(FeedReliability, HundredSilentStationsStayWithinTheBudget) {
  RelayServer relay;
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  QTcpSocket reader;
  QByteArray received;
  QObject::connect(&reader, &QTcpSocket::readyRead, [&] { received += reader.readAll(); });
  reader.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 1; }));
  auto refused = [&] {
    int count = 0;
    for (const auto& call : said.calls) count += std::get<0>(call).contains(QStringLiteral("refused")) ? 1 : 0;
    return count;
  };
  // One after the other, as stations come in the room: the listen backlog is short.
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (int i = 0; i < 100; ++i) {
    const int before = relay.ClientCount() + refused();
    silent.push_back(std::make_unique<QTcpSocket>());
    silent.back()->setReadBufferSize(1);
    silent.back()->connectToHost(QHostAddress::LocalHost, relay.Port());
    ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() + refused() == before + 1; })) << i;
  }
  EXPECT_EQ(relay.ClientCount(), RelayServer::kDefaultMaxClients);
  EXPECT_EQ(refused(), 101 - RelayServer::kDefaultMaxClients);

  QByteArray chunk;
  while (chunk.size() < 64 * 1024) chunk += "$F,9999,\"00:00:00\",\"08:00:10\",\"00:00:10\",\"Green\"\r\n";
  QByteArray sent;
  qint64 peak = 0;
  for (int i = 0; i < 2000 && relay.ClientCount() > 1; ++i) {
    relay.Broadcast(chunk);
    sent += chunk;
    peak = std::max(peak, relay.PendingBytes());
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(relay.ClientCount(), 1) << "the silent stations were dropped";
  EXPECT_LE(peak, RelayServer::kDefaultSendBudget + RelayServer::kDefaultMaxClients * chunk.size());
  ASSERT_TRUE(WaitUntil([&] { return received.size() >= 23 + sent.size(); }, kLongWaitMs));
  EXPECT_TRUE(received == "Dravolin Relay Server\r\n" + sent);
}

// With no server the thread tries every round; the raw log hears of it once, and of the connection
// once it is made.
TEST(FeedReliability, NoServerLeavesOneWaitingLineAndOneStartLogPerConnection) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  const quint16 port = server.Port();
  server.Close();
  InputSettings settings;
  settings.PrimaryAddr = QStringLiteral("127.0.0.1");
  settings.PrimaryPort = QString::number(port);
  settings.IdleTimeout = 1000;
  InputThreadOptions options;
  options.LogPath = dir.filePath(QStringLiteral("logs"));
  options.FallbackLogPath = dir.filePath(QStringLiteral("logfiles"));
  options.RoundMs = 20;
  QDir().mkpath(options.LogPath);
  ClearRawFeed();
  TInputThread thread(settings, options);
  thread.Start();
  feedtest::RunEventsFor(1000);  // some fifty attempts
  const QString logName = thread.CurrentLogName();
  QByteArray log = ReadAll(logName);
  EXPECT_EQ(log.count("waiting for server"), 1);
  EXPECT_EQ(log.count("Start Log"), 0);

  ASSERT_TRUE(server.Listen(port));
  ASSERT_NE(server.Accept(10000), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(logName).contains("Connected"); }));
  server.Socket()->write("$F,1\r\n");
  ASSERT_TRUE(WaitUntil([&] { return TakeRawFeed() == "$F,1\r\n"; }));
  thread.Stop();
  log = ReadAll(logName);
  EXPECT_EQ(log.count("Start Log"), 1);
  EXPECT_EQ(log.count("Connected"), 1);
  EXPECT_EQ(log.count("waiting for server"), 1);
  ClearRawFeed();
}
