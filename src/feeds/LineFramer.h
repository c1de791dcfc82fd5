#pragma once

#include <QByteArray>

// Cuts a byte stream into CR LF lines, each handed out with its own CR LF.
// A fragment that grows past the bound without a CR LF is handed out as a line of its own,
// with a CR LF added, so a peer that never ends a line cannot make us hold unbounded memory.
class LineFramer {
 public:
  static constexpr qsizetype kDefaultMaxLine = 1 << 20;

  explicit LineFramer(qsizetype maxLineBytes = kDefaultMaxLine);

  void Append(const QByteArray& bytes);
  // The next complete line with its CR LF; false when no line is complete yet.
  bool TakeLine(QByteArray* line);
  // Every complete line in one piece (the lines keep their CR LF); empty when none.
  QByteArray TakeLines();
  // The unfinished rest; empties the framer.
  QByteArray TakeRest();
  qsizetype Pending() const { return buffer_.size() - start_; }

 private:
  void Compact();

  QByteArray buffer_;
  qsizetype start_ = 0;
  qsizetype searchFrom_ = 0;  // no CR LF begins before this position
  qsizetype maxLine_;
};
