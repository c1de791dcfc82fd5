#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>

#include "platform/Errors.h"

// Session snapshots and their relay travel as exactly one zlib stream (RFC 1950 header, deflate
// data, Adler-32 check), nothing before or after it. Level 9 unless told otherwise; every inflater
// reads every level.

// The level of the save a closing window leaves: seconds of level 9 on a day's race become a
// fraction of one, for a somewhat larger file.
inline constexpr int kQuickDeflateLevel = 1;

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
