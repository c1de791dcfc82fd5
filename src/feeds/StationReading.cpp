/*
 * Totals the bytes a socket has accepted and subtracts those still queued, so a call can tell how
 * long the station's intake has stood still.
 */
#include "feeds/StationReading.h"

#include "platform/SocketBacklog.h"

#include <QTcpSocket>

qint64 StationReading::Write(QTcpSocket* socket, const char* data, qint64 size) {
  const qint64 accepted = socket->write(data, size);
  if (accepted > 0) written_ += accepted;
  return accepted;
}

bool StationReading::Stalled(const QTcpSocket* socket, qint64 held, int32_t stallMs) {
  const qint64 inSocket = socket->bytesToWrite() + SystemUnsentBytes(socket->socketDescriptor());
  const qint64 taken = written_ - inSocket;
  // With 5000 written and 1200 still queued, 3800 counts as taken.
  if (held + inSocket <= 0 || taken > taken_ || !sinceTaken_.isValid()) {
    taken_ = taken;
    sinceTaken_.start();
    return false;
  }
  return sinceTaken_.hasExpired(stallMs);
}
