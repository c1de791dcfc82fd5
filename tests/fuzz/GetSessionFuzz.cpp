// Fuzz entry of the Get Session client's size framing: the bytes are what a relay server answers
// (banner, feed lines, "SIZE:" n, the snapshot) before it closes the connection. The client ends
// every transfer with one answer; it hands the loader exactly the n bytes behind the first size
// line when they all came, and fails otherwise.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "feeds/GetSessionClient.h"

namespace {

QTcpServer* server = nullptr;

std::vector<QByteArray> GetSessionSeeds() {
  return {"Dravolin Relay Server\r\nSIZE:5\r\nabcdeTRANSFER COMPLETE.\r\n",
          "Dravolin Relay Server\r\n$F,1\r\nSIZE: 12 \r\n0123456789",
          "SIZE:4\r\nab",
          "SIZE:-3\r\nabc",
          "SIZE:99999999999999999999\r\n",
          "SIZE:67108864\r\nxy",
          "SIZE:\r\nSIZE:3\r\nabc",
          "xSIZE:0x10\r\n0123456789abcdef",
          "SIZE:3\nabc\r\n"};
}

// The bytes the loader must be given: those behind the first line (ended by CR LF) that holds
// "SIZE:" and announces 1 to the bound, when they all came; none otherwise.
std::optional<QByteArray> Expected(const QByteArray& bytes) {
  qsizetype from = 0;
  while (true) {
    const qsizetype end = bytes.indexOf("\r\n", from);
    if (end < 0) return std::nullopt;
    QByteArray line = bytes.mid(from, end - from);
    from = end + 2;
    if (!line.contains("SIZE:")) continue;
    line.replace("SIZE:", "");
    bool ok = false;
    const qint64 size = line.trimmed().toLongLong(&ok);
    if (!ok || size <= 0 || size > GetSessionClient::kMaxSnapshotSize) return std::nullopt;
    if (bytes.size() - from < size) return std::nullopt;
    return bytes.mid(from, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(GetSessionSeeds);
  fuzzsupport::EnsureApplication();
  server = new QTcpServer;
  if (!server->listen(QHostAddress::LocalHost, 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  GetSessionClient client;
  client.SetTimeouts(5000, 5000);
  std::optional<QByteArray> loaded;
  client.SetLoader([&](const QByteArray& compressed, QString*) {
    if (loaded) std::abort();
    loaded = compressed;
    return true;
  });
  int finished = 0;
  bool ok = false;
  QObject::connect(&client, &GetSessionClient::Finished, [&](bool success, const QString&) {
    ++finished;
    ok = success;
  });
  if (!client.Start(QStringLiteral("127.0.0.1"), server->serverPort())) std::abort();
  if (!fuzzsupport::RunEventsUntil([&] { return server->hasPendingConnections(); }, 5000)) std::abort();
  std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());
  peer->setParent(nullptr);
  QByteArray request;
  QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] { request += peer->readAll(); });
  if (!fuzzsupport::RunEventsUntil([&] { return request.endsWith("\r\n"); }, 5000)) std::abort();
  if (request != "$GETSESSION COMPRESSED\r\n") std::abort();
  peer->write(bytes);
  peer->disconnectFromHost();
  if (!fuzzsupport::RunEventsUntil([&] { return finished > 0; }, 10000)) std::abort();
  fuzzsupport::RunEventsUntil([] { return false; }, 0);

  const std::optional<QByteArray> expected = Expected(bytes);
  if (finished != 1 || client.IsActive()) std::abort();
  if (ok != expected.has_value() || loaded != expected) std::abort();
  return 0;
}
