#include "feeds/RawFeedBuffer.h"

#include <QMutexLocker>

// QMutex is constant-initialised, so the lock exists before any code can reach it and outlives
// every thread that the program joins before it returns from main.
QMutex InputLock;
QByteArray RawFeedBuffer;

void AppendRawFeed(const QByteArray& lines) {
  QMutexLocker lock(&InputLock);
  RawFeedBuffer.append(lines);
}

void ClearRawFeed() {
  QMutexLocker lock(&InputLock);
  RawFeedBuffer.clear();
}

QByteArray TakeRawFeed() {
  QMutexLocker lock(&InputLock);
  QByteArray taken;
  taken.swap(RawFeedBuffer);
  return taken;
}

qsizetype RawFeedSize() {
  QMutexLocker lock(&InputLock);
  return RawFeedBuffer.size();
}
