#pragma once

#include <QByteArray>
#include <vector>

// Cuts a byte stream into lines, each handed out with its own CR LF.
//
// CrLf (request lines of the relay and the Get Session client): only CR LF ends a line; a fragment
// that grows past the bound without one is handed out as a line of its own, with a CR LF added, so
// a peer that never ends a line cannot make us hold unbounded memory.
//
// AnyLineEnd (the results feed): CR LF, LF and CR alike end a line, and each line is handed out
// with a CR LF whatever ended it; empty lines are left out. Garbage is not handed out: a line that
// holds control bytes and does not begin with "$" (a record's stray bytes are the decoder's to drop),
// or a fragment that runs past the bound; after garbage the framer waits for the next line that
// begins with "$". TakeFramed gives the bytes as they came beside the lines, so a
// log can keep every byte.
class LineFramer {
 public:
  static constexpr qsizetype kDefaultMaxLine = 1 << 20;
  enum class Mode { CrLf, AnyLineEnd };

  // Complete lines ("line", each with CR LF, maybe empty) and the bytes they were cut from ("raw").
  struct Framed {
    QByteArray line;
    QByteArray raw;
  };

  explicit LineFramer(qsizetype maxLineBytes = kDefaultMaxLine, Mode mode = Mode::CrLf);

  void Append(const QByteArray& bytes);
  // The next complete line with its CR LF; false when no line is complete yet.
  bool TakeLine(QByteArray* line);
  // Every complete line in one piece (the lines keep their CR LF); empty when none.
  QByteArray TakeLines();
  // AnyLineEnd: every complete line, appended to out in order; when the stream ended (atEnd), a
  // last unfinished line is left out (its raw bytes handed out, counted in DroppedBytes). In the usual case (CR LF
  // lines, no garbage) this is a single entry whose line and raw are the same bytes.
  void TakeFramed(std::vector<Framed>& out, bool atEnd = false);
  // The unfinished rest as it came; empties the framer and starts it afresh (a new connection).
  QByteArray TakeRest();
  qsizetype Pending() const { return buffer_.size() - start_; }
  // AnyLineEnd: bytes left out as garbage so far.
  qint64 DroppedBytes() const { return dropped_; }

 private:
  void Compact();
  bool TakeCrLfLine(QByteArray* line);
  // Hands out [from, to) as a line when it is one; false when it is left out.
  bool Keep(const char* data, qsizetype from, qsizetype to, bool bad);

  QByteArray buffer_;
  qsizetype start_ = 0;
  qsizetype searchFrom_ = 0;  // CrLf: no CR LF begins before this position; AnyLineEnd: scanned up to here
  qsizetype maxLine_;
  Mode mode_;
  bool lineBad_ = false;  // the unfinished line holds a control byte
  bool resync_ = false;   // after garbage: lines are left out up to one that begins with "$"
  bool midLine_ = false;  // the next line's start is the rest of a line that was left out
  qint64 dropped_ = 0;
  QByteArray ready_;  // AnyLineEnd lines taken but not yet handed out by TakeLine
};
