#include "feeds/LineFramer.h"

#include <algorithm>

LineFramer::LineFramer(qsizetype maxLineBytes, Mode mode)
    : maxLine_(std::max<qsizetype>(maxLineBytes, 2)), mode_(mode) {}

void LineFramer::Append(const QByteArray& bytes) {
  Compact();
  buffer_.append(bytes);
}

bool LineFramer::TakeLine(QByteArray* line) {
  if (mode_ == Mode::CrLf) return TakeCrLfLine(line);
  if (ready_.isEmpty()) ready_ = TakeLines();
  if (ready_.isEmpty()) return false;
  const qsizetype end = ready_.indexOf("\r\n") + 2;
  *line = ready_.left(end);
  ready_.remove(0, end);
  return true;
}

bool LineFramer::TakeCrLfLine(QByteArray* line) {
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
  if (mode_ == Mode::AnyLineEnd) {
    std::vector<Framed> framed;
    TakeFramed(framed);
    QByteArray lines = ready_;
    ready_.clear();
    for (const Framed& f : framed) lines += f.line;
    return lines;
  }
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
  while (TakeCrLfLine(&line)) lines += line;
  return lines;
}

bool LineFramer::Keep(const char* data, qsizetype from, qsizetype to, bool bad) {
  const qsizetype length = to - from;
  const bool rest = midLine_;
  midLine_ = false;
  if (length == 0) return false;
  if (bad) {
    // A record with a stray control byte (a NUL between its fields) is still the record: the decoder
    // takes the byte out and logs it. A line that does not begin as a record is garbage.
    qsizetype first = from;
    while (first < to && static_cast<unsigned char>(data[first]) < 0x20) ++first;
    bad = first == to || data[first] != '$';
  }
  if (bad || rest || length > maxLine_ - 2) {
    dropped_ += length;
    resync_ = true;
    return false;
  }
  if (resync_) {
    if (data[from] != '$') {
      dropped_ += length;
      return false;
    }
    resync_ = false;
  }
  return true;
}

void LineFramer::TakeFramed(std::vector<Framed>& out, bool atEnd) {
  const char* data = buffer_.constData();
  const qsizetype size = buffer_.size();
  qsizetype pos = std::max(start_, searchFrom_);
  qsizetype lineStart = start_;
  bool bad = lineBad_;
  // The usual case: every line ends in CR LF, holds no control byte and is kept, so what is handed
  // out is the received bytes themselves; `plain` says so for everything up to `consumed`.
  bool plain = true;
  qsizetype consumed = start_;
  QByteArray lines;
  std::vector<Framed> pieces;
  auto emitLine = [&](qsizetype end, qsizetype next) {
    const bool keep = Keep(data, lineStart, end, bad);
    const bool crLf = next == end + 2;
    if (plain && keep && crLf) {
      consumed = next;
      return;
    }
    if (plain) {
      // Leave the fast path: what was plain so far goes out as one piece.
      if (consumed > start_) {
        const QByteArray piece = buffer_.mid(start_, consumed - start_);
        pieces.push_back({piece, piece});
      }
      plain = false;
    }
    Framed f;
    f.raw = buffer_.mid(lineStart, next - lineStart);
    if (keep) f.line = buffer_.mid(lineStart, end - lineStart) + "\r\n";
    pieces.push_back(std::move(f));
    consumed = next;
  };
  while (pos < size) {
    const unsigned char c = static_cast<unsigned char>(data[pos]);
    if (c >= 0x20 || c == '\t') {
      ++pos;
      continue;
    }
    if (c == '\n' || c == '\r') {
      qsizetype next = pos + 1;
      if (c == '\r') {
        // A CR at the very end may be the first half of a CR LF.
        if (next >= size && !atEnd) break;
        if (next < size && data[next] == '\n') ++next;
      }
      emitLine(pos, next);
      pos = next;
      lineStart = pos;
      bad = false;
      continue;
    }
    bad = true;
    ++pos;
  }
  if (atEnd && lineStart < size && pos >= size) {
    // The stream ended inside a line: its end never came, so it is no record. Its bytes go to the
    // raw log and count as left out.
    midLine_ = true;
    emitLine(size, size);
    lineStart = size;
    bad = false;
  } else if (size - lineStart > maxLine_) {
    // A fragment past the bound without a line end is garbage; its end is left out too.
    emitLine(lineStart, size);
    midLine_ = true;
    lineStart = size;
    pos = size;
    bad = false;
  }
  if (plain) {
    if (consumed > start_) {
      const QByteArray piece = buffer_.mid(start_, consumed - start_);
      out.push_back({piece, piece});
    }
  } else {
    for (Framed& f : pieces) out.push_back(std::move(f));
  }
  start_ = consumed;
  searchFrom_ = pos;
  lineBad_ = bad;
}

QByteArray LineFramer::TakeRest() {
  QByteArray rest = buffer_.mid(start_);
  buffer_.clear();
  start_ = 0;
  searchFrom_ = 0;
  lineBad_ = false;
  midLine_ = false;
  resync_ = false;
  ready_.clear();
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
