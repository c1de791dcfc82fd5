#pragma once

// The ZID client's received text not yet cut into lines (`inputstream`), with its lock
// (`LockInputStream`). The socket handler appends; the cutters take whole CR LF lines. Every look at
// the buffer, the test for a complete line included, is made under the lock.

#include <QByteArray>
#include <QMutex>
#include <cstdint>

class ZidInputStream {
 public:
  // A line longer than this is dropped (the raw log still has it), however the chunks cut it.
  static constexpr qsizetype kDefaultMaxPartialLine = qsizetype(16) << 20;

  explicit ZidInputStream(qsizetype maxPartialLine = kDefaultMaxPartialLine) : maxPartial_(maxPartialLine) {}

  // Appends a chunk. Returns the number of bytes of lines dropped for being longer than the bound,
  // ended in this chunk or not yet (0 normally). The rest of such a line, up to its CR LF, is dropped too as it comes
  // (and counted here): its tail is never cut as a line of its own.
  qsizetype Append(const QByteArray& chunk);
  // Lines dropped so far for growing past the bound, and whether the last of them has yet to end.
  int64_t LinesDropped() const;
  bool DroppingLine() const;
  qsizetype MaxLine() const { return maxPartial_; }
  // The first complete line without its CR LF; false when there is none. minBuffered: the line is
  // only taken while the buffer holds more than that many bytes.
  bool TakeLine(QByteArray* line, qsizetype minBuffered = 0);
  bool HasLine() const;
  qsizetype Size() const;
  void Clear();

  QMutex LockInputStream;

 private:
  void Compact();
  qsizetype SkipToLineEnd(const QByteArray& chunk, qsizetype* from);

  QByteArray buffer_;
  qsizetype start_ = 0;    // bytes before this were taken
  qsizetype partial_ = 0;  // start of the unfinished last line
  qsizetype maxPartial_;
  int64_t linesDropped_ = 0;
  bool dropping_ = false;   // the bytes up to the next CR LF belong to a dropped line
  bool droppedCr_ = false;  // the dropped bytes so far end in a CR
};
