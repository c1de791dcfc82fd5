#include "feeds/ZidInputStream.h"

#include <QByteArrayView>
#include <QMutexLocker>
#include <algorithm>

qsizetype ZidInputStream::Append(const QByteArray& chunk) {
  QMutexLocker lock(&LockInputStream);
  const qsizetype old = buffer_.size();
  buffer_.append(chunk);
  // A CR at the end of the last chunk may meet its LF at the start of this one.
  const qsizetype from = std::max(partial_, old - 1);
  const qsizetype last = QByteArrayView(buffer_).sliced(from).lastIndexOf(QByteArrayView("\r\n"));
  if (last >= 0) partial_ = from + last + 2;
  const qsizetype unfinished = buffer_.size() - partial_;
  if (unfinished <= maxPartial_) return 0;
  buffer_.truncate(partial_);
  Compact();
  return unfinished;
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
}

void ZidInputStream::Compact() {
  if (start_ == 0) return;
  buffer_.remove(0, start_);
  partial_ -= start_;
  start_ = 0;
}
