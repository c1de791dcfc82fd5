#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdint>

class QTcpSocket;

// Whether a relay's station still takes what it is sent; the results-feed relay and the ZID relay
// both drop a station by it. The system's send buffers swallow megabytes of a feed before anything
// waits in the socket's own buffer, so a station that never reads would otherwise keep its slot:
// what counts is what the station has taken, every byte handed to its socket less what the
// socket and the system still hold for it.
class StationReading {
 public:
  // Writes to the station's socket, counting what the socket accepted.
  qint64 Write(QTcpSocket* socket, const char* data, qint64 size);
  qint64 Write(QTcpSocket* socket, const QByteArray& bytes) { return Write(socket, bytes.constData(), bytes.size()); }

  // A look at the station; held is what the relay keeps for it beyond its socket. True once bytes
  // have waited for the station and it has taken none for stallMs; a station that takes some, or for
  // which nothing waits, starts the count again.
  bool Stalled(const QTcpSocket* socket, qint64 held, int32_t stallMs);

 private:
  qint64 written_ = 0;
  qint64 taken_ = -1;
  QElapsedTimer sinceTaken_;
};
