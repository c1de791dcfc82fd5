#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <memory>

#include "platform/Errors.h"

// Session snapshots and their relay travel as exactly one zlib stream (RFC 1950 header, deflate
// data, Adler-32 check), nothing before or after it. Level 9 unless told otherwise; every inflater
// reads every level.

// The level of the save a closing window leaves: seconds of level 9 on a day's race become a
// fraction of one, for a somewhat larger file.
inline constexpr int kQuickDeflateLevel = 1;

// The level of a saved session file and of the relay's session transfer. A day's race inflates to
// about 200 MB of repetitive records: level 9 spends nine times the CPU of 6 on its long match
// chains (36 s against 4 s on one core) for a file 7 % smaller, and 6 twice that of 2 (4.2 s against
// 1.7 s, most of what a save adds to a replay) for a file 12 % smaller.
inline constexpr int kSnapshotDeflateLevel = 2;

// A stream that is not one valid zlib stream: corrupt, truncated, followed by other bytes, or
// inflating past the size limit.
class EZDecompressionError : public Exception {
 public:
  using Exception::Exception;
};

// Largest inflated size accepted by default: far above a day-long session, far below what would
// exhaust memory when a corrupt or hostile stream claims more.
inline constexpr int64_t kDefaultDecompressLimit = int64_t(1) << 30;

// Compresses the whole of Source, read from its start, and writes the zlib stream to Dest at
// Dest's position, which is left after the written bytes. Throws EInOutError when Source cannot be
// read or Dest does not take every byte.
// level is zlib's, 1 to 9.
void CompressStream(QIODevice& Source, QIODevice& Dest, int level = 9);
void CompressStream(const QByteArray& Source, QIODevice& Dest, int level = 9);

// Inflates Source from its position to its end into Dest at Dest's position; when Source has no
// bytes left nothing is written. Either way Dest is then positioned at 0, ready for reading.
// Throws EZDecompressionError for data that is not one complete zlib stream or would inflate
// beyond maxOutput bytes; what was written before the fault stays in Dest.
void DecompressStream(QIODevice& Source, QIODevice& Dest, int64_t maxOutput = kDefaultDecompressLimit);

// In-memory forms of the same.
QByteArray CompressBytes(const QByteArray& source, int level = 9);
QByteArray DecompressBytes(const QByteArray& source, int64_t maxOutput = kDefaultDecompressLimit);

// Inflates one zlib stream read from a device a piece at a time, on a thread of its own that keeps
// a few pieces (a few MB at most) ahead of the reader, so that the stream is never held whole.
// The same checks as DecompressStream, raised by Read or Finish once the reader reaches them: the
// bytes before a fault are all read first.
class ZlibInflater {
 public:
  // The inflater's thread reads source from its position until the inflater is finished or
  // destroyed; nothing else may use source meanwhile.
  explicit ZlibInflater(QIODevice& source, int64_t maxOutput = kDefaultDecompressLimit);
  ~ZlibInflater();
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  // Up to room inflated bytes into `into`: as many as are ready, waiting only when none are; 0 once
  // the stream has ended (at once for a source with no bytes). Throws EZDecompressionError as
  // DecompressStream does, and whatever else stopped the inflater's thread.
  qsizetype Read(char* into, qsizetype room);
  // Reads the rest of the stream, throwing as Read does: a stream that was not read to its end is
  // checked whole only here.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
