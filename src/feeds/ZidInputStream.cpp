#include "feeds/ZidInputStream.h"

#include <QByteArrayView>
#include <QMutexLocker>
#include <algorithm>

// While a dropped line has not ended, its bytes up to its CR LF go; from then on the chunk is read.
qsizetype ZidInputStream::SkipToLineEnd(const QByteArray& chunk, qsizetype* from) {
  *from = 0;
  if (!dropping_) return 0;
  if (droppedCr_ && chunk.startsWith('\n')) {
    *from = 1;
  } else {
    const qsizetype end = chunk.indexOf("\r\n");
    *from = end < 0 ? chunk.size() : end + 2;
  }
  dropping_ = *from == chunk.size() && !chunk.endsWith("\r\n") && !(droppedCr_ && chunk == "\n");
  droppedCr_ = dropping_ && chunk.endsWith('\r');
  return *from;
}

qsizetype ZidInputStream::Append(const QByteArray& chunk) {
  QMutexLocker lock(&LockInputStream);
  qsizetype skip = 0;
  qsizetype skipped = SkipToLineEnd(chunk, &skip);
  if (skip == chunk.size()) return skipped;
  const qsizetype old = buffer_.size();
  buffer_.append(QByteArrayView(chunk).sliced(skip));
  // A CR at the end of the last chunk may meet its LF at the start of this one. A line that ends in
  // this chunk is held to the bound too: whether its end came in the chunk that crossed the bound
  // depends only on how the connection cut the stream.
  qsizetype from = std::max(partial_, old - 1);
  for (qsizetype end; (end = buffer_.indexOf("\r\n", from)) >= 0; from = partial_) {
    if (end - partial_ <= maxPartial_) {
      partial_ = end + 2;
      continue;
    }
    skipped += end + 2 - partial_;
    buffer_.remove(partial_, end + 2 - partial_);
    ++linesDropped_;
  }
  // A CR at the end may be the line's end: the bound is on the line, whose end has not come.
  const qsizetype unfinished = buffer_.size() - partial_;
  if (unfinished - (buffer_.endsWith('\r') ? 1 : 0) <= maxPartial_) return skipped;
  droppedCr_ = buffer_.endsWith('\r');
  buffer_.truncate(partial_);
  Compact();
  ++linesDropped_;
  dropping_ = true;
  return skipped + unfinished;
}

int64_t ZidInputStream::LinesDropped() const {
  QMutexLocker lock(const_cast<QMutex*>(&LockInputStream));
  return linesDropped_;
}

bool ZidInputStream::DroppingLine() const {
  QMutexLocker lock(const_cast<QMutex*>(&LockInputStream));
  return dropping_;
}

bool ZidInputStream::TakeLine(QByteArray* line, qsizetype minBuffered) {
  QMutexLocker lock(&LockInputStream);
  if (buffer_.size() - start_ <= minBuffered) return false;
  const qsizetype end = buffer_.indexOf("\r\n", start_);
  if (end < 0 || end >= partial_) return false;
  *line = buffer_.mid(start_, end - start_);
  start_ = end + 2;
  if (start_ == buffer_.size() || start_ > (qsizetype(1) << 20)) Compact();
  return true;
}

bool ZidInputStream::HasLine() const {
  QMutexLocker lock(const_cast<QMutex*>(&LockInputStream));
  return partial_ > start_;
}

qsizetype ZidInputStream::Size() const {
  QMutexLocker lock(const_cast<QMutex*>(&LockInputStream));
  return buffer_.size() - start_;
}

void ZidInputStream::Clear() {
  QMutexLocker lock(&LockInputStream);
  buffer_.clear();
  start_ = partial_ = 0;
  dropping_ = droppedCr_ = false;
}

void ZidInputStream::Compact() {
  if (start_ == 0) return;
  buffer_.remove(0, start_);
  partial_ -= start_;
  start_ = 0;
}
