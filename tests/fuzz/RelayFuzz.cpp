// Fuzz entry of the relay server's client lines: the bytes are what a station sends, in pieces cut
// at zero bytes with a feed line broadcast between them, then a "$GETSESSION" line. Whatever the
// station sent, it gets the banner, whole feed lines, then the size, the snapshot and the end line,
// and the server closes the connection and forgets the station.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "feeds/RelayServer.h"

namespace {

const QByteArray kBanner = "Dravolin Relay Server\r\n";
const QByteArray kFeedLine = "$F,9999,\"00:12:34\",\"10:00:00\",\"00:00:00\",\"Green \"\r\n";

QByteArray Snapshot() {
  QByteArray bytes;
  for (int i = 0; i < 2000; ++i) bytes += char(i * 7);
  return bytes;
}

RelayServer* relay = nullptr;

std::vector<QByteArray> RelaySeeds() {
  return {"$GETSESSION\r\n",
          "$GETSESSION COMPRESSED\r\n",
          QByteArray("hello\r\n") + '\0' + "$GETSESSION\r\n" + '\0' + "more\r\n",
          QByteArray(5000, 'x') + "$GETSESSION\r\n",
          QByteArray("$GETSES") + '\0' + "SION\r\n",
          "\r\n\r\n\n\r$GETSESSION\n\r\n",
          QByteArray("a\rb\nc") + '\0' + '\0' + QByteArray(300, '\r')};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(RelaySeeds);
  fuzzsupport::EnsureApplication();
  relay = new RelayServer;
  relay->SetSnapshotProvider(Snapshot);
  relay->SetStallTimeout(2000);
  if (!relay->Listen(QStringLiteral("127.0.0.1"), 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QTcpSocket station;
  QByteArray received;
  QObject::connect(&station, &QTcpSocket::readyRead, [&] { received += station.readAll(); });
  station.connectToHost(QHostAddress::LocalHost, relay->Port());
  if (!fuzzsupport::RunEventsUntil([&] { return received.size() >= kBanner.size(); }, 5000)) std::abort();

  // The request comes last and alone, as a station sends it: the server closes once the snapshot
  // is sent, and bytes sent after the request and never read make the system reset the connection
  // in place of closing it. A request hidden in the pieces (also across their cuts) is defused.
  std::vector<QByteArray> pieces = fuzzsupport::ZeroCutPieces(bytes, 16);
  QByteArray stream;
  for (const QByteArray& piece : pieces) stream += piece;
  for (qsizetype at = stream.indexOf("GETSESSION"); at >= 0; at = stream.indexOf("GETSESSION", at)) stream[at] = 'g';
  qsizetype from = 0;
  for (QByteArray& piece : pieces) {
    piece = stream.mid(from, piece.size());
    from += piece.size();
  }
  for (const QByteArray& piece : pieces) {
    station.write(piece);
    station.flush();
    relay->Broadcast(kFeedLine);
    fuzzsupport::RunEventsUntil([&] { return station.bytesToWrite() == 0; }, 1000);
  }
  station.write("\r\n$GETSESSION\r\n");
  // The server ends the connection once the snapshot is sent; a station left waiting is a fault.
  if (!fuzzsupport::RunEventsUntil([&] { return station.state() == QAbstractSocket::UnconnectedState; }, 10000))
    std::abort();
  received += station.readAll();
  if (!fuzzsupport::RunEventsUntil([&] { return relay->ClientCount() == 0; }, 5000)) std::abort();

  // Banner, whole feed lines, then the snapshot framed by its size and the end line.
  const QByteArray snapshot = Snapshot();
  const QByteArray tail = "SIZE:" + QByteArray::number(snapshot.size()) + "\r\n" + snapshot + "TRANSFER COMPLETE.\r\n";
  if (!received.startsWith(kBanner) || !received.endsWith(tail)) std::abort();
  const QByteArray lines = received.mid(kBanner.size(), received.size() - kBanner.size() - tail.size());
  if (lines.size() % kFeedLine.size() != 0 || lines != kFeedLine.repeated(lines.size() / kFeedLine.size()))
    std::abort();
  return 0;
}
