#include "feeds/RawFeedBuffer.h"

#include <QMutexLocker>

// Made on first use, so the lock exists before any thread can reach it, and kept until exit, past
// every thread that the program joins before it returns from main.
RawFeed& TheRawFeed() {
  static RawFeed feed;
  return feed;
}

void AppendRawFeed(const QByteArray& lines) {
  QMutexLocker lock(&TheRawFeed().Lock);
  TheRawFeed().Buffer.append(lines);
}

void ClearRawFeed() {
  QMutexLocker lock(&TheRawFeed().Lock);
  TheRawFeed().Buffer.clear();
}

QByteArray TakeRawFeed() {
  QMutexLocker lock(&TheRawFeed().Lock);
  QByteArray taken;
  taken.swap(TheRawFeed().Buffer);
  return taken;
}

qsizetype RawFeedSize() {
  QMutexLocker lock(&TheRawFeed().Lock);
  return TheRawFeed().Buffer.size();
}
