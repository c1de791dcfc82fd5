#include "feeds/LineFramer.h"

#include <algorithm>

LineFramer::LineFramer(qsizetype maxLineBytes) : maxLine_(std::max<qsizetype>(maxLineBytes, 2)) {}

void LineFramer::Append(const QByteArray& bytes) {
  Compact();
  buffer_.append(bytes);
}

bool LineFramer::TakeLine(QByteArray* line) {
  const qsizetype from = std::max(start_, searchFrom_);
  const qsizetype end = buffer_.indexOf("\r\n", from);
  if (end >= 0 && end + 2 - start_ <= maxLine_) {
    *line = buffer_.mid(start_, end + 2 - start_);
    start_ = end + 2;
    searchFrom_ = start_;
    return true;
  }
  if (end < 0 && Pending() <= maxLine_) {
    // A CR at the very end may be the first half of the next CR LF.
    searchFrom_ = std::max(start_, buffer_.size() - 1);
    return false;
  }
  *line = buffer_.mid(start_, maxLine_ - 2) + "\r\n";
  start_ += maxLine_ - 2;
  searchFrom_ = start_;
  return true;
}

QByteArray LineFramer::TakeLines() {
  const qsizetype from = std::max(start_, searchFrom_);
  const qsizetype last = buffer_.lastIndexOf("\r\n");
  if (last >= from && last + 2 - start_ <= maxLine_) {
    // Every line is shorter than the bound when the whole piece is: one copy for all of them.
    QByteArray lines = buffer_.mid(start_, last + 2 - start_);
    start_ = last + 2;
    searchFrom_ = start_;
    return lines;
  }
  QByteArray lines;
  QByteArray line;
  while (TakeLine(&line)) lines += line;
  return lines;
}

QByteArray LineFramer::TakeRest() {
  QByteArray rest = buffer_.mid(start_);
  buffer_.clear();
  start_ = 0;
  searchFrom_ = 0;
  return rest;
}

void LineFramer::Compact() {
  if (start_ == 0) return;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    searchFrom_ = 0;
  } else {
    buffer_.remove(0, start_);
    searchFrom_ = std::max<qsizetype>(0, searchFrom_ - start_);
  }
  start_ = 0;
}
