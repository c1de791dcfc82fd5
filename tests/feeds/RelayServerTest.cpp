#include "FeedTestSupport.h"
#include "RmonTestSupport.h"

#include "feeds/GetSessionClient.h"
#include "feeds/RelayServer.h"
#include "store/SessionFiles.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using feedtest::LoopbackServer;
using feedtest::Recorder;
using feedtest::WaitUntil;

namespace {

const QByteArray kBanner = "Dravolin Relay Server\r\n";

struct Station {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray received;
  void Connect(quint16 port) {
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { received += socket->readAll(); });
    socket->connectToHost(QHostAddress::LocalHost, port);
  }
};

QByteArray FeedLines(int from, int count) {
  QByteArray lines;
  for (int i = from; i < from + count; ++i)
    lines += "$G," + QByteArray::number(i % 60) + ",\"" + QByteArray::number(i) + "\",14,\"01:23:45.678\"\r\n";
  return lines;
}

TEST(RelayServer, EveryStationGetsTheBannerAndEveryLineInOrder) {
  RelayServer relay;
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  std::vector<Station> stations(50);
  // Stations come one after the other, as they do in the room; the listen backlog is short.
  for (size_t i = 0; i < stations.size(); ++i) {
    stations[i].Connect(relay.Port());
    ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == int32_t(i + 1); })) << i;
  }

  QByteArray sent;
  for (int batch = 0; batch < 40; ++batch) {
    const QByteArray lines = FeedLines(batch * 50, 1 + batch % 50);
    relay.Broadcast(lines);
    sent += lines;
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (const Station& s : stations)
      if (s.received.size() < kBanner.size() + sent.size()) return false;
    return true;
  }));
  for (const Station& s : stations) EXPECT_EQ(s.received, kBanner + sent);

  stations.resize(10);  // forty stations hang up
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 10; }));
  relay.Broadcast("$F,after\r\n");
  ASSERT_TRUE(WaitUntil([&] { return stations[9].received.endsWith("$F,after\r\n"); }));
}

TEST(RelayServer, StationThatStopsReadingIsDroppedAndTheOthersLoseNothing) {
  RelayServer relay;
  relay.SetDropThreshold(256 * 1024);
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  std::vector<Station> readers(3);
  for (Station& s : readers) s.Connect(relay.Port());
  // The stalled station takes at most one byte into its own buffer, so the system's buffers fill.
  QTcpSocket stalled;
  stalled.setReadBufferSize(1);
  stalled.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 4; }));

  QByteArray sent;
  const QByteArray chunk = FeedLines(0, 800);  // about 40 KB
  for (int i = 0; i < 600 && relay.ClientCount() == 4; ++i) {
    relay.Broadcast(chunk);
    sent += chunk;
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(relay.ClientCount(), 3);
  for (int i = 0; i < 20; ++i) {
    relay.Broadcast(chunk);
    sent += chunk;
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Station& s : readers)
          if (s.received.size() < kBanner.size() + sent.size()) return false;
        return true;
      },
      20000));
  for (const Station& s : readers) EXPECT_TRUE(s.received == kBanner + sent);
  ASSERT_FALSE(said.calls.empty());
  EXPECT_TRUE(std::get<0>(said.calls.back()).contains(QStringLiteral("stopped reading")));
}

// A station that connects and reads nothing is dropped once its lines have waited the stall time,
// long before it holds its share of unsent bytes, so its slot goes to a station that comes later. A
// station that reads is kept through pauses of the feed longer than the stall time.
TEST(RelayServer, AStationThatReadsNothingIsDroppedAndItsSlotTaken) {
  RelayServer relay;
  relay.SetMaxClients(2);
  relay.SetStallTimeout(400);
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  Station reader;
  reader.Connect(relay.Port());
  QTcpSocket silent;
  silent.setReadBufferSize(1);
  silent.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 2; }));

  QByteArray sent;
  const QByteArray chunk = FeedLines(0, 200);  // about 10 KB
  // A quiet feed first: a pause longer than the stall time costs the reader nothing.
  relay.Broadcast(chunk);
  sent += chunk;
  feedtest::RunEventsFor(900);
  ASSERT_EQ(relay.ClientCount(), 2);
  for (int i = 0; i < 1200 && relay.ClientCount() == 2; ++i) {
    relay.Broadcast(chunk);
    sent += chunk;
    feedtest::RunEventsFor(5);
  }
  ASSERT_EQ(relay.ClientCount(), 1);
  EXPECT_LT(sent.size(), RelayServer::kDefaultDropThreshold / 2) << "dropped only once it held its share";
  ASSERT_FALSE(said.calls.empty());
  EXPECT_TRUE(std::get<0>(said.calls.back()).contains(QStringLiteral("stopped reading the feed")))
      << std::get<0>(said.calls.back()).toStdString();

  Station later;
  later.Connect(relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return later.received == kBanner; }));
  EXPECT_EQ(relay.ClientCount(), 2);
  const QByteArray last = "$F,last\r\n";
  relay.Broadcast(last);
  sent += last;
  ASSERT_TRUE(WaitUntil([&] { return reader.received.endsWith(last) && later.received.endsWith(last); }, 20000));
  EXPECT_TRUE(reader.received == kBanner + sent);
}

// Stations that connect and never read, fed less than the system's buffers hold: nothing waits in
// the relay, yet each is dropped and told once it has taken nothing for the stall time, and its
// slot goes to a station that reads. Before the feed sends anything they are kept however long they
// wait, and a station that reads slowly is kept throughout.
TEST(RelayServer, StationsThatNeverReadAreDroppedWhileTheSystemStillHoldsTheirLines) {
  RelayServer relay;
  relay.SetMaxClients(3);
  // Long beside a busy machine's pauses: the readers are read in this thread between events.
  relay.SetStallTimeout(3000);
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  const auto silent = feedtest::ConnectSilentStations(relay.Port(), 2);
  // Takes at most 4 KB at each look, far less than the feed sends.
  QTcpSocket slow;
  slow.setReadBufferSize(4096);
  slow.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 3; }));
  feedtest::RunEventsFor(3500);
  ASSERT_EQ(relay.ClientCount(), 3) << "dropped with nothing to send";

  QByteArray sent;
  QByteArray slowGot;
  for (int i = 0; i < 40; ++i) {
    const QByteArray burst = FeedLines(i * 300, 300);  // about 16 KB
    relay.Broadcast(burst);
    sent += burst;
    feedtest::RunEventsFor(20);
    slowGot += slow.read(4096);
  }
  ASSERT_LT(sent.size(), qint64(1) << 20);
  ASSERT_TRUE(WaitUntil(
      [&] {
        slowGot += slow.read(4096);
        return relay.ClientCount() == 1;
      },
      20000))
      << relay.ClientCount() << " stations; held here: " << relay.PendingBytes();
  int told = 0;
  for (const auto& call : said.calls)
    told += std::get<0>(call).endsWith(QStringLiteral("dropped: it stopped reading the feed"));
  EXPECT_EQ(told, 2);

  Station later;
  later.Connect(relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return later.received == kBanner; }));
  const QByteArray last = "$F,last\r\n";
  relay.Broadcast(last);
  sent += last;
  slow.setReadBufferSize(0);
  ASSERT_TRUE(WaitUntil([&] {
    slowGot += slow.readAll();
    return later.received.endsWith(last) && slowGot.endsWith(last);
  }));
  EXPECT_TRUE(slowGot == kBanner + sent);
  EXPECT_EQ(relay.ClientCount(), 2);
}

// A station that reads slowly: its socket holds the write-ahead, so an ordinary burst of lines goes
// in part, and the rest waits in its queue to be sent later, in order, once the station reads again.
TEST(RelayServer, SlowStationGetsTheRestOfAPartWrittenBurstInOrder) {
  RelayServer relay;
  relay.SetDropThreshold(qint64(64) << 20);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  QTcpSocket slow;
  slow.setReadBufferSize(1);
  slow.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 1; }));

  // Bursts of an odd size, so that no burst fits the room the socket has left.
  QByteArray sent;
  for (int i = 0; i < 600 && relay.PendingBytes() < (qint64(2) << 20); ++i) {
    const QByteArray burst = FeedLines(i * 777, 777);
    relay.Broadcast(burst);
    sent += burst;
    QCoreApplication::processEvents();
  }
  ASSERT_GE(relay.PendingBytes(), qint64(2) << 20) << "the station's buffers never filled";

  const QByteArray last = "$F,last\r\n";
  relay.Broadcast(last);
  sent += last;
  slow.setReadBufferSize(0);
  QByteArray received;
  ASSERT_TRUE(WaitUntil(
      [&] {
        received += slow.readAll();
        return received.endsWith(last);
      },
      20000))
      << received.size() << " of " << kBanner.size() + sent.size();
  EXPECT_EQ(received.size(), kBanner.size() + sent.size());
  EXPECT_TRUE(received == kBanner + sent);
  EXPECT_EQ(relay.ClientCount(), 1);
}

TEST(RelayServer, RelayMustNotFeedItselfTable) {
  struct Case {
    const char* addr;
    const char* feedPort;
    const char* relayPort;
    bool conflict;
  };
  const Case cases[] = {
      {"localhost", "9000", "9000", true}, {"LocalHost", "9000", "9000", true},   {"127.0.0.1", "9000", "9000", true},
      {"10.0.0.5", "9000", "9000", false}, {"localhost", "10030", "9000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RelayWouldFeedItself(c.addr, c.feedPort, c.relayPort), c.conflict) << c.addr;
  EXPECT_EQ(RelayConflictMessage("9000", "localhost", "9000"),
            QStringLiteral("RelayServer (9000) and T&&S Connection (localhost:9000) cannot be the same.\r\n"
                           "RelayServer disabled. Please select a different RelayServer Port and/or change the "
                           "T&&S Server IP"));
}

// The protocol as a station sees it: banner, feed lines, then after its request only the answer,
// while the feed goes on to the others.
TEST(RelayServer, SnapshotRequestIsAnsweredWithSizeBytesAndTheClosingLine) {
  const QByteArray snapshot("\x78\xDA\x00\r\n\xFFsnapshot", 14);
  RelayServer relay;
  relay.SetSnapshotProvider([&] {
    relay.Broadcast("$F,while serving\r\n");
    return snapshot;
  });
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  Station watcher, asking;
  watcher.Connect(relay.Port());
  asking.Connect(relay.Port());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 2; }));
  relay.Broadcast("$F,before\r\n");
  ASSERT_TRUE(WaitUntil([&] { return asking.received.endsWith("$F,before\r\n"); }));
  asking.socket->write("hello\r\nplease $GETSESSION COMPRESSED\r\n");
  ASSERT_TRUE(WaitUntil([&] { return asking.socket->state() == QAbstractSocket::UnconnectedState; }));
  relay.Broadcast("$F,after\r\n");
  EXPECT_EQ(asking.received, kBanner + "$F,before\r\nSIZE:14\r\n" + snapshot + "TRANSFER COMPLETE.\r\n");
  ASSERT_TRUE(WaitUntil([&] { return watcher.received.endsWith("$F,after\r\n"); }));
  EXPECT_EQ(watcher.received, kBanner + "$F,before\r\n$F,while serving\r\n$F,after\r\n");
  EXPECT_EQ(relay.ClientCount(), 1);
}

// What the serving station's announcement list shows for each request: asked, the stream written
// (its size before compression), compressed, sent. A station served from the kept snapshot is told
// the same stream size.
TEST(RelayServer, EachRequestIsAnnouncedStepByStepWithTheStreamSize) {
  QByteArray stream;
  for (int i = 0; i < 5000; ++i) stream += QByteArray::number(i * 7919 % 100003) + ',';
  RelayServer relay;
  relay.SetSnapshotWriter([&] { return stream; });
  Recorder<const QString&> said(&relay, &RelayServer::Announcement);
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));
  const QString size = QString::number(stream.size());
  const QString time = QStringLiteral("\\d{1,2}:\\d\\d:\\d\\d");
  const QString seconds = QStringLiteral("\\d+\\.\\d\\d\\d");
  const QStringList want = {
      QStringLiteral("Session requested by: 127\\.0\\.0\\.1 Creating Snapshot \\d{4}-\\d\\d-\\d\\d ") + time,
      QStringLiteral("Session Save: 127\\.0\\.0\\.1 Session Saved \\(") + size + QStringLiteral(" bytes @ ") + time +
          QStringLiteral(" \\(") + seconds + QStringLiteral("\\)"),
      QStringLiteral("Session Save: 127\\.0\\.0\\.1 Session Compressed ") + time + QStringLiteral(" \\(") + seconds +
          QStringLiteral("\\)"),
      QStringLiteral("Session requested by: 127\\.0\\.0\\.1 Sending \\d+ bytes @ ") + time,
  };
  for (int station = 0; station < 2; ++station) {
    SCOPED_TRACE(station == 0 ? "built for it" : "served the kept snapshot");
    said.calls.clear();
    Station asking;
    asking.Connect(relay.Port());
    ASSERT_TRUE(WaitUntil([&] { return asking.socket->state() == QAbstractSocket::ConnectedState; }));
    asking.socket->write("$GETSESSION COMPRESSED\r\n");
    ASSERT_TRUE(WaitUntil([&] { return asking.received.endsWith("TRANSFER COMPLETE.\r\n"); }));
    QStringList texts;
    for (const auto& call : said.calls) texts << std::get<0>(call);
    ASSERT_GE(texts.size(), want.size()) << texts.join(u'\n').toStdString();
    for (qsizetype i = 0; i < want.size(); ++i)
      EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(want[i])).match(texts[i]).hasMatch())
          << texts[i].toStdString() << "\n  wanted " << want[i].toStdString();
  }
  EXPECT_EQ(relay.SnapshotBuilds(), 1);
}

TEST(GetSession, FetchesTheSnapshotFromARelayServer) {
  QByteArray snapshot;
  for (uint32_t i = 0; i < 300000; ++i) snapshot.append(char(i * 7919u % 251u));
  RelayServer relay;
  relay.SetSnapshotProvider([&] { return snapshot; });
  ASSERT_TRUE(relay.Listen(QStringLiteral("127.0.0.1"), 0));

  GetSessionClient client;
  QByteArray loaded;
  client.SetLoader([&](const QByteArray& bytes, QString*) {
    loaded = bytes;
    return true;
  });
  Recorder<bool> busy(&client, &GetSessionClient::InputBusyChanged);
  Recorder<bool, const QString&> finished(&client, &GetSessionClient::Finished);
  Recorder<> sessionLoaded(&client, &GetSessionClient::SessionLoaded);
  ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), relay.Port()));
  EXPECT_FALSE(client.Start(QStringLiteral("127.0.0.1"), relay.Port()));  // one transfer at a time
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  EXPECT_TRUE(std::get<0>(finished.calls[0]));
  EXPECT_EQ(loaded, snapshot);
  EXPECT_EQ(sessionLoaded.count(), 1u);
  ASSERT_EQ(busy.count(), 2u);
  EXPECT_TRUE(std::get<0>(busy.calls[0]));
  EXPECT_FALSE(std::get<0>(busy.calls[1]));
  EXPECT_FALSE(client.IsActive());
  ASSERT_TRUE(WaitUntil([&] { return relay.ClientCount() == 0; }));  // the server hung up on it
}

// A station whose server misbehaves: each case must end with a clear message, InputBusy cleared
// and the live session untouched, byte for byte, also when the loader gets bytes it cannot use.
TEST(GetSession, EveryFailureLeavesTheLiveSessionAndClearsInputBusy) {
  struct Case {
    const char* name;
    QByteArray reply;  // what the server sends after the request
    bool close;        // the server closes after sending
    bool loaderCalled;
    const char* message;
  };
  rmontest::DecoderFixture live;
  CurrentSettings().DatabaseEnabled = false;
  live.GoGreen();
  // What the other station holds: another track, one car.
  live.Feed(QStringLiteral("$E,\"TRACKNAME\",\"Remote Raceway\""));
  live.Feed(QStringLiteral("$A,\"7\",\"7\",111,\"Ann\",\"Lee\",\"\",1"));
  QByteArray remote;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), remote));
  for (const char* line : {"$E,\"TRACKNAME\",\"Sebring\"", "$A,\"12\",\"12\",222,\"Bo\",\"Ek\",\"\",1",
                           "$G,1,\"12\",3,\"00:05:30.250\"", "$G,2,\"7\",3,\"00:05:31.500\""})
    live.Feed(QLatin1String(line));
  QByteArray liveBefore;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), liveBefore));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  ASSERT_EQ(CurrentSession().TrackData.TrackName, "Sebring");
  QByteArray corrupt = "SIZE:12\r\nxxxxxxxxxxxx";
  // A whole compressed stream of half the other station's snapshot: it inflates, then its blocks run out.
  const QByteArray half = CompressBytes(remote.left(remote.size() / 2));
  const QByteArray truncated = "SIZE:" + QByteArray::number(half.size()) + "\r\n" + half;
  const Case cases[] = {
      {"not a number", "Dravolin Relay Server\r\n$F,line\r\nSIZE: lots\r\n", false, false, "invalid size"},
      {"zero", "SIZE:0\r\n", false, false, "invalid size"},
      {"too big", "SIZE:67108865\r\n", false, false, "invalid size"},
      {"closes early", "SIZE:1000\r\n0123456789", true, false, "closed the connection"},
      {"closes before size", "Dravolin Relay Server\r\n", true, false, "closed the connection"},
      {"corrupt bytes", corrupt + "TRANSFER COMPLETE.\r\n", false, true, "could not be loaded ("},
      {"half a snapshot", truncated + "TRANSFER COMPLETE.\r\n", false, true, "could not be loaded ("},
      {"silent", "", false, false, "no data from the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    ASSERT_TRUE(server.Listen());
    GetSessionClient client;
    client.SetTimeouts(1000, 200);
    int loaderCalls = 0;
    client.SetLoader([&](const QByteArray& bytes, QString* error) {
      ++loaderCalls;
      return LoadCompressedSessionSnapshot(CurrentSession(), bytes, HeadlessSessionUi(), error);
    });
    Recorder<bool> busy(&client, &GetSessionClient::InputBusyChanged);
    Recorder<bool, const QString&> finished(&client, &GetSessionClient::Finished);
    ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), server.Port()));
    QTcpSocket* peer = server.Accept();
    ASSERT_NE(peer, nullptr);
    QByteArray request;
    ASSERT_TRUE(WaitUntil([&] {
      request += peer->readAll();
      return request.contains("\r\n");
    }));
    EXPECT_EQ(request, QByteArray("$GETSESSION COMPRESSED\r\n"));
    peer->write(c.reply);
    if (c.close) peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(std::get<0>(finished.calls[0]));
    EXPECT_TRUE(std::get<1>(finished.calls[0]).contains(QLatin1String(c.message)))
        << std::get<1>(finished.calls[0]).toStdString();
    EXPECT_EQ(loaderCalls, c.loaderCalled ? 1 : 0);
    QByteArray liveAfter;
    ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), liveAfter));
    EXPECT_TRUE(liveAfter == liveBefore) << "the live session changed";
    // The drain holds still only while the loader runs.
    ASSERT_EQ(busy.count(), c.loaderCalled ? 2u : 0u);
    if (c.loaderCalled) {
      EXPECT_FALSE(std::get<0>(busy.calls[1]));
    }
    EXPECT_FALSE(client.IsActive());
    EXPECT_EQ(client.BytesReceived(), 0);
  }
}

TEST(GetSession, RefusedConnectionAndAbort) {
  LoopbackServer server;
  ASSERT_TRUE(server.Listen());
  const quint16 port = server.Port();
  server.Close();
  GetSessionClient client;
  Recorder<bool> busy(&client, &GetSessionClient::InputBusyChanged);
  Recorder<bool, const QString&> finished(&client, &GetSessionClient::Finished);
  ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), port));
  ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
  EXPECT_FALSE(std::get<0>(finished.calls[0]));
  EXPECT_EQ(busy.count(), 0u);  // never connected, never busy

  ASSERT_TRUE(server.Listen());
  ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), server.Port()));
  QTcpSocket* peer = server.Accept();
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return peer->bytesAvailable() > 0; })) << "the request was sent";
  client.Abort();
  ASSERT_EQ(finished.count(), 2u);
  EXPECT_TRUE(std::get<1>(finished.calls[1]).startsWith(QStringLiteral("Get Session - Aborted: ")));
  EXPECT_EQ(busy.count(), 0u) << "a transfer never holds the live feed";
  EXPECT_FALSE(client.IsActive());
}

// A server that announces 64 MiB and trickles it, or sends well but never finishes: the transfer
// ends on its rate or its deadline, and the live feed is never held while it runs.
TEST(GetSession, SlowServerEndsOnItsRateOrItsDeadline) {
  struct Case {
    const char* name;
    qsizetype chunk;  // bytes sent every 20 ms
    GetSessionClient::Limits limits;
    const char* message;
  };
  const Case cases[] = {
      {"trickle", 1000, {1000, 5000, 20000, 200, 64 * 1024}, "sends too slowly"},
      {"never done", 8 * 1024, {1000, 5000, 600, 5000, 1}, "not done within 0.6 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    ASSERT_TRUE(server.Listen());
    GetSessionClient client;
    client.SetLimits(c.limits);
    int loaderCalls = 0;
    client.SetLoader([&](const QByteArray&, QString*) { return ++loaderCalls > 0; });
    Recorder<bool> busy(&client, &GetSessionClient::InputBusyChanged);
    Recorder<bool, const QString&> finished(&client, &GetSessionClient::Finished);
    ASSERT_TRUE(client.Start(QStringLiteral("127.0.0.1"), server.Port()));
    QTcpSocket* peer = server.Accept();
    ASSERT_NE(peer, nullptr);
    peer->write("SIZE:67108864\r\n");
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { peer->write(QByteArray(c.chunk, 'z')); });
    trickle.start(20);
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    trickle.stop();
    EXPECT_FALSE(std::get<0>(finished.calls[0]));
    EXPECT_TRUE(std::get<1>(finished.calls[0]).contains(QLatin1String(c.message)))
        << std::get<1>(finished.calls[0]).toStdString();
    EXPECT_EQ(busy.count(), 0u) << "the live feed was held while the bytes came";
    EXPECT_EQ(loaderCalls, 0);
    EXPECT_FALSE(client.IsActive());
  }
}

}  // namespace
