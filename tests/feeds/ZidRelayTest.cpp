// The ZID relay: what a station connecting to the relay port gets, the commands peers may send
// back, a peer that stops reading, the relay client, a port in use.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "ZidTestSupport.h"
#include "feeds/ZidRelay.h"

namespace {

using zidtest::ConnectAndLogin;
using zidtest::Harness;
using zidtest::Lines;
using zidtest::PointAt;
using zidtest::Provider;
using zidtest::S;

void StartRelay(Harness& h) {
  h.client.Options().ckZIDRelayServer = true;
  h.client.Options().RelayServerAddress = QStringLiteral("127.0.0.1");
  h.client.Options().edtZIDRelayServerPort = QStringLiteral("0");
  h.client.toggleZIDRelayServer();
  ASSERT_TRUE(h.client.RelayServer()->IsListening());
}

QByteArray ReadUntil(QTcpSocket& socket, QByteArray& got, const QByteArray& end) {
  feedtest::WaitUntil([&] {
    got += socket.readAll();
    return got.endsWith(end);
  });
  return got;
}

TEST(ZidRelay, CachesThenBannerThenTheStream) {
  Harness h;
  h.client.trackcache = "{\"track\":1}";
  h.client.standingscache = "{\"standings\":2}";
  StartRelay(h);
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, h.client.RelayServer()->Port());
  QByteArray got;
  EXPECT_EQ(
      ReadUntil(peer, got, "Server\r\n"),
      QByteArray("JSON:0::{\"track\":1}\r\nJSON:0::{\"standings\":2}\r\nDravolin ZID Protocol V2 Relay Server\r\n"));
  got.clear();
  // Chunks pass as they came, partial lines included.
  h.client.ReceiveChunk("JSON:1::{\"a\"");
  h.client.ReceiveChunk(":1}\r\nACK:2::\r\n");
  EXPECT_EQ(ReadUntil(peer, got, "ACK:2::\r\n"), QByteArray("JSON:1::{\"a\":1}\r\nACK:2::\r\n"));
  QString caption;
  QObject::connect(&h.client, &ZidClient::RelayCaption, [&](const QString& c) { caption = c; });
  h.client.tmrHealthTimer();
  EXPECT_EQ(S(caption), S("Relay (1)"));
  h.client.Options().ckZIDRelayServer = false;
  h.client.toggleZIDRelayServer();
  h.client.tmrHealthTimer();
  EXPECT_EQ(S(caption), S("Relay"));
}

// Only the command words and well-formed subscription lines reach the provider, line by line.
TEST(ZidRelay, PeerCommandsTable) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  ASSERT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  StartRelay(h);
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, h.client.RelayServer()->Port());
  ASSERT_TRUE(peer.waitForConnected(5000));

  struct Case {
    const char* sent;
    QList<QByteArray> forwarded;
  };
  const Case cases[] = {
      {"Standings\r\n", Lines({"LEAVE:9001:timing.session.standings:", "JOIN:1001:timing.session.standings:"})},
      {"standings\r\n", {}},
      {"JOIN:1:timing.session:\r\n", Lines({"JOIN:1:timing.session:"})},
      {" Flags \t\r\n", Lines({"LEAVE:9001:timing.session.flags:", "JOIN:1001:timing.session.flags:"})},
      {"JOIN:2:weather:\r\nLEAVE:3:gps:\r\n", Lines({"JOIN:2:weather:", "LEAVE:3:gps:"})},
      {"Entries\r\n", Lines({"LEAVE:9001:timing.session.classes:", "JOIN:1001:timing.session.classes:",
                             "LEAVE:9001:timing.session.entry:", "JOIN:1001:timing.session.entry:"})},
      {"Track\r\n", Lines({"LEAVE:9000:timing.session.track.info:", "JOIN:1000:timing.session.track.info:"})},
      {"LOGIN:::{\"user\":\"x\",\"JOIN\":1}\r\n", {}},
      {"PING:1::\r\n", {}},
      {"please JOIN:1:weather: now\r\n", {}},
      {"JOIN:1:weather:junk\r\n", {}},
      {"JOIN:1:weather:\rLEAVE:2:gps:\r\n", {}},
  };
  const QByteArray sentinel = "LEAVE:9001:timing.session.status:\r\n";
  for (const Case& c : cases) {
    peer.write(c.sent);
    peer.write("Status\r\n");
    peer.flush();
    QList<QByteArray> got;
    for (QByteArray line = provider.ReadLine(); !line.isEmpty() && line != sentinel; line = provider.ReadLine())
      got << line;
    EXPECT_EQ(got, c.forwarded) << c.sent;
    EXPECT_EQ(provider.ReadLine(), QByteArray("JOIN:1001:timing.session.status:\r\n")) << c.sent;
  }
}

// A peer that stops reading is dropped once it has taken nothing for the stall time; the others
// lose nothing.
TEST(ZidRelay, StalledPeerDroppedOthersLoseNothing) {
  Harness h;
  StartRelay(h);
  h.client.RelayServer()->SetStallTimeout(100);
  QTcpSocket stalled;
  stalled.setReadBufferSize(1024);
  stalled.connectToHost(QHostAddress::LocalHost, h.client.RelayServer()->Port());
  QTcpSocket reader;
  reader.connectToHost(QHostAddress::LocalHost, h.client.RelayServer()->Port());
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.RelayServer()->ClientCount() == 2; }));
  QByteArray got;
  ReadUntil(reader, got, "Server\r\n");
  got.clear();

  QByteArray sent;
  const QByteArray chunk(64 * 1024, 'x');
  for (int i = 0; i < 256; ++i) {
    const QByteArray piece = "JSON:" + QByteArray::number(i) + "::" + chunk + "\r\n";
    sent += piece;
    h.client.ReceiveChunk(piece);
    ASSERT_TRUE(feedtest::WaitUntil([&] {
      got += reader.readAll();
      return got.size() == sent.size();
    }));
  }
  feedtest::RunEventsFor(150);
  const QByteArray last = "JSON:last::\r\n";
  sent += last;
  h.client.ReceiveChunk(last);
  ASSERT_TRUE(feedtest::WaitUntil([&] {
    got += reader.readAll();
    return got.size() == sent.size();
  }));
  EXPECT_EQ(h.client.RelayServer()->ClientCount(), 1);
  EXPECT_TRUE(got == sent);
}

// Peers that connect and never read, sent less than the system's buffers hold, and then an upstream
// that goes quiet: nothing waits in the relay, yet each is dropped and told once it has taken
// nothing for the stall time, its slot free for a peer that reads. Before the stream sends anything
// they are kept however long they wait.
TEST(ZidRelay, PeersThatNeverReadAreDroppedWhileTheSystemStillHoldsTheStream) {
  Harness h;
  StartRelay(h);
  ZidRelayServer& relay = *h.client.RelayServer();
  relay.SetMaxPeers(3);
  // Long beside a busy machine's pauses: the readers are read in this thread between events.
  relay.SetStallTimeout(3000);
  feedtest::Recorder<QString> said(&relay, &ZidRelayServer::Announcement);
  const auto silent = feedtest::ConnectSilentStations(relay.Port(), 2);
  QTcpSocket reader;
  reader.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(feedtest::WaitUntil([&] { return relay.ClientCount() == 3; }));
  QByteArray got;
  ReadUntil(reader, got, "Server\r\n");
  got.clear();
  feedtest::RunEventsFor(3500);
  ASSERT_EQ(relay.ClientCount(), 3) << "dropped with nothing to send";

  QByteArray sent;
  for (int i = 0; i < 40; ++i) {
    const QByteArray piece = "JSON:" + QByteArray::number(i) + "::" + QByteArray(16 * 1024 - 11, 'z') + "\r\n";
    sent += piece;
    h.client.ReceiveChunk(piece);
    feedtest::RunEventsFor(5);
  }
  ASSERT_TRUE(feedtest::WaitUntil(
      [&] {
        got += reader.readAll();
        return relay.ClientCount() == 1;
      },
      20000))
      << relay.ClientCount() << " peers";
  EXPECT_EQ(said.count(), 2u);
  for (const auto& call : said.calls)
    EXPECT_TRUE(std::get<0>(call).endsWith(QStringLiteral("dropped: it stopped reading the stream")));

  QTcpSocket later;
  later.connectToHost(QHostAddress::LocalHost, relay.Port());
  QByteArray laterGot;
  ReadUntil(later, laterGot, "Server\r\n");
  const QByteArray last = "JSON:last::\r\n";
  sent += last;
  h.client.ReceiveChunk(last);
  ReadUntil(later, laterGot, last);
  ReadUntil(reader, got, last);
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(relay.ClientCount(), 2);
}

// A peer that keeps reading is not dropped when the stream outruns it for a while (it was within
// 2 s of a full-speed upstream); the peers are as many as the results-feed relay takes.
TEST(ZidRelay, ReadingPeerRidesOutABurstAndPeersAreLimited) {
  Harness h;
  StartRelay(h);
  ZidRelayServer& relay = *h.client.RelayServer();
  QTcpSocket reader;
  reader.connectToHost(QHostAddress::LocalHost, relay.Port());
  ASSERT_TRUE(feedtest::WaitUntil([&] { return relay.ClientCount() == 1; }));
  QByteArray got;
  ReadUntil(reader, got, "Server\r\n");
  got.clear();
  // A burst far past the threshold arrives before the peer can read any of it; then it reads.
  const QByteArray chunk = "JSON:0::" + QByteArray(64 * 1024, 'y') + "\r\n";
  qint64 sent = 0;
  for (int i = 0; i < 256; ++i) {
    h.client.ReceiveChunk(chunk);
    sent += chunk.size();
  }
  EXPECT_EQ(relay.ClientCount(), 1);
  ASSERT_TRUE(feedtest::WaitUntil([&] {
    got += reader.readAll();
    return got.size() >= sent;
  }));
  EXPECT_EQ(got.size(), sent);
  EXPECT_EQ(relay.ClientCount(), 1);

  feedtest::Recorder<QString> announcements(&relay, &ZidRelayServer::Announcement);
  relay.SetMaxPeers(3);
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  for (int i = 0; i < 4; ++i) {
    peers.push_back(std::make_unique<QTcpSocket>());
    peers.back()->connectToHost(QHostAddress::LocalHost, relay.Port());
  }
  ASSERT_TRUE(feedtest::WaitUntil([&] { return announcements.count() >= 2; }));
  EXPECT_EQ(relay.ClientCount(), 3);
  EXPECT_TRUE(std::get<0>(announcements.calls[0]).endsWith(QStringLiteral("refused: 3 peers connected (the limit)")));
}

TEST(ZidRelay, RelayClientConnectsEverySeventhTickAndTakesCommands) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  ASSERT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  h.client.Options().RelayClientAddr = QStringLiteral("127.0.0.1");
  h.client.Options().RelayClientPort = QString::number(station.serverPort());
  StartRelay(h);
  for (int tick = 1; tick <= 5; ++tick) h.client.tmrHealthTimer();
  EXPECT_FALSE(station.waitForNewConnection(50));
  h.client.tmrHealthTimer();
  ASSERT_TRUE(feedtest::WaitUntil([&] { return station.hasPendingConnections(); }));
  QTcpSocket* remote = station.nextPendingConnection();
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.RelayClient()->IsConnected(); }));
  h.client.ReceiveChunk("ACK:5::\r\n");
  QByteArray got;
  EXPECT_EQ(ReadUntil(*remote, got, "\r\n"), QByteArray("ACK:5::\r\n"));
  remote->write("Analysis\r\n");
  remote->flush();
  EXPECT_EQ(provider.ReadLines(2), Lines({"LEAVE:9001:timing.analysis:", "JOIN:1001:timing.analysis:"}));
}

TEST(ZidRelay, PortInUseUnticksTheBox) {
  Harness h;
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  h.client.Options().ckZIDRelayServer = true;
  h.client.Options().RelayServerAddress = QStringLiteral("127.0.0.1");
  h.client.Options().edtZIDRelayServerPort = QString::number(taken.serverPort());
  h.client.toggleZIDRelayServer();
  EXPECT_FALSE(h.client.Options().ckZIDRelayServer);
  EXPECT_EQ(h.ui.messages,
            QStringList({QStringLiteral("Could not open ZID Relay Server Port, please make sure the port "
                                        "is not already used by another application.")}));
}

}  // namespace
