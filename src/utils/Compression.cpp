/*
 * Deflates data into a zlib stream and inflates it again, working through buffers of limited size.
 * Input shorter than two deflate blocks is compressed in one go on the calling thread, and longer
 * input is passed to ParallelDeflate block by block. DecompressStream inflates straight into a
 * device. ZlibInflater runs the same loop on its own thread and passes the pieces to Read through
 * a bounded queue, with one mutex and one condition variable between the two sides. Errors on that
 * thread are stored and rethrown to the reader after the last good piece.
 */
#include "utils/Compression.h"

#include <QBuffer>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <zlib.h>

#include "utils/ParallelDeflate.h"

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// A short write counts as a failure and is not retried.
void WriteAll(QIODevice& dest, const char* data, qint64 size) {
  if (size > 0 && dest.write(data, size) != size)
    throw EInOutError(QStringLiteral("Cannot write compressed data: %1").arg(dest.errorString()));
}

// The writer holds a reference, so the device must outlive it.
DeflateWriter WriterTo(QIODevice& dest) {
  return [&dest](const QByteArray& piece) { WriteAll(dest, piece.constData(), piece.size()); };
}

// Up to size bytes; fewer only where the source ends (a sequential one: where it has nothing more).
QByteArray ReadBlock(QIODevice& source, qsizetype size) {
  QByteArray block;
  while (block.size() < size) {
    const QByteArray chunk = source.read(size - block.size());
    if (chunk.isEmpty()) {
      // An empty read is either the end or an error. A random-access device that is not at its end
      // must have failed; a sequential one cannot tell, so there it counts as the end.
      if (!source.atEnd() && !source.isSequential())
        throw EInOutError(QStringLiteral("Cannot read data to compress: %1").arg(source.errorString()));
      break;
    }
    block += chunk;
  }
  return block;
}

// zlib's state freed on every exit, error or not.
struct Deflater {
  z_stream z{};
  explicit Deflater(int level) {
    // MAX_WBITS as a positive number asks for the zlib header and Adler-32 trailer, and 8 is
    // zlib's default memory level. The match with compress2 rests on these values. If this throws,
    // the destructor does not run, and there is no state to free.
    if (deflateInit2(&z, DeflateLevel(level), Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EInOutError(QStringLiteral("Cannot start compression"));
  }
  ~Deflater() { deflateEnd(&z); }
};

// Inputs below two blocks: one plain zlib stream, the same bytes as compress2 at that level.
void DeflateWhole(const QByteArray& data, QIODevice& dest, int level) {
  Deflater d(level);
  QByteArray out(kChunk, Qt::Uninitialized);
  // zlib declares next_in without const, but deflate only reads from it.
  d.z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.constData()));
  d.z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  do {
    d.z.next_out = reinterpret_cast<Bytef*>(out.data());
    d.z.avail_out = static_cast<uInt>(out.size());
    // All the input is present, so Z_FINISH is right from the first call. deflate returns Z_OK
    // while the output buffer is too small and Z_STREAM_END once the trailer is out.
    rc = deflate(&d.z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) throw EInOutError(QStringLiteral("Compression failed"));
    WriteAll(dest, out.constData(), out.size() - d.z.avail_out);
  } while (rc != Z_STREAM_END);
}

struct Inflater {
  z_stream z{};
  Inflater() {
    if (inflateInit(&z) != Z_OK) throw EZDecompressionError(QStringLiteral("Cannot start decompression"));
  }
  ~Inflater() { inflateEnd(&z); }
};

}  // namespace

void CompressStream(QIODevice& Source, QIODevice& Dest, int level) {
  if (!Source.isSequential() && !Source.seek(0)) throw EInOutError(QStringLiteral("Cannot rewind data to compress"));
  // The size of a sequential source is not known beforehand, so up to two blocks are read to
  // choose the path. Two full blocks go parallel, even if nothing follows them.
  QByteArray first = ReadBlock(Source, kDeflateBlockSize);
  QByteArray second = first.size() < kDeflateBlockSize ? QByteArray() : ReadBlock(Source, kDeflateBlockSize);
  if (second.size() < kDeflateBlockSize) {
    DeflateWhole(first.append(second), Dest, level);
    return;
  }
  QByteArray readAhead[2] = {std::move(first), std::move(second)};
  int taken = 0;
  // The source is already past the two blocks read ahead, so these are given out first and reading
  // goes on behind them.
  ParallelDeflate(
      [&]() -> QByteArray { return taken < 2 ? std::move(readAhead[taken++]) : ReadBlock(Source, kDeflateBlockSize); },
      WriterTo(Dest), CompressionThreadCount(), level);
}

void CompressStream(const QByteArray& Source, QIODevice& Dest, int level) {
  // The same limit as in the device form, so equal data takes the same path through either
  // overload.
  if (Source.size() < 2 * kDeflateBlockSize)
    DeflateWhole(Source, Dest, level);
  else
    ParallelDeflate(BlocksOf(Source), WriterTo(Dest), CompressionThreadCount(), level);
}

void DecompressStream(QIODevice& Source, QIODevice& Dest, int64_t maxOutput) {
  QByteArray in = Source.read(kChunk);
  if (!in.isEmpty()) {
    Inflater inf;
    QByteArray out(kChunk, Qt::Uninitialized);
    int64_t total = 0;
    bool ended = false;
    while (!in.isEmpty()) {
      // Catches trailing bytes when the stream ended exactly at the end of a chunk; the check
      // after the inner loop catches those within the same chunk.
      if (ended)
        throw EZDecompressionError(QStringLiteral("Decompression error: data after the end of the compressed stream"));
      inf.z.next_in = reinterpret_cast<Bytef*>(in.data());
      inf.z.avail_in = static_cast<uInt>(in.size());
      // Also when the input is used up but the last call filled the output: zlib may hold more.
      do {
        inf.z.next_out = reinterpret_cast<Bytef*>(out.data());
        inf.z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&inf.z, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
          throw EZDecompressionError(QStringLiteral("Decompression error: %1")
                                         .arg(QString::fromLatin1(inf.z.msg ? inf.z.msg : "invalid data")));
        const qint64 produced = out.size() - inf.z.avail_out;
        total += produced;
        // Checked before the write, so Dest never gets more than maxOutput bytes, and no more than
        // one buffer is inflated past the limit.
        if (total > maxOutput)
          throw EZDecompressionError(
              QStringLiteral("Decompression error: data inflates beyond %1 bytes").arg(maxOutput));
        WriteAll(Dest, out.constData(), produced);
        ended = rc == Z_STREAM_END;
        // Z_BUF_ERROR is no fault here: the previous call filled the output exactly and zlib held
        // nothing more, so this call could make no progress.
        if (rc == Z_BUF_ERROR && produced == 0) break;  // needs more input
      } while (!ended && (inf.z.avail_in > 0 || inf.z.avail_out == 0));
      if (ended && inf.z.avail_in > 0)
        throw EZDecompressionError(QStringLiteral("Decompression error: data after the end of the compressed stream"));
      in = Source.read(kChunk);
    }
    // The input ran out before zlib reported the end of the stream, checksum included.
    if (!ended) throw EZDecompressionError(QStringLiteral("Decompression error: the compressed stream is truncated"));
  }
  if (!Dest.isSequential()) Dest.seek(0);
}

QByteArray CompressBytes(const QByteArray& source, int level) {
  QByteArray result;
  QBuffer dest(&result);
  dest.open(QIODevice::WriteOnly);
  CompressStream(source, dest, level);
  return result;
}

QByteArray DecompressBytes(const QByteArray& source, int64_t maxOutput) {
  // QBuffer wants a pointer to a non-const array; QByteArray is implicitly shared, so this copies
  // no bytes.
  QByteArray copy = source;
  QBuffer in(&copy);
  in.open(QIODevice::ReadOnly);
  QByteArray result;
  QBuffer dest(&result);
  dest.open(QIODevice::WriteOnly);
  DecompressStream(in, dest, maxOutput);
  return result;
}

// ---- ZlibInflater ----

namespace {

// The pieces the inflater's thread hands over, and how many may wait: 2 MB ahead of the reader.
constexpr qsizetype kInflatePiece = qsizetype(256) << 10;
constexpr size_t kPiecesAhead = 8;

}  // namespace

// What both threads share. The lock guards pieces, ended, stopping and failure; current and used
// belong to the reader alone and need no lock.
struct ZlibInflater::State {
  QIODevice& source;
  int64_t maxOutput;
  std::mutex lock;
  // Serves both directions: the reader waits on it for a piece or the end, the inflating thread
  // for room in the queue.
  std::condition_variable changed;
  std::deque<QByteArray> pieces;
  bool ended = false;     // the thread has handed over everything it will
  bool stopping = false;  // the reader has gone
  std::exception_ptr failure;
  // The reader's own: the piece it is reading and where.
  QByteArray current;
  qsizetype used = 0;
  std::thread thread;

  State(QIODevice& device, int64_t limit) : source(device), maxOutput(limit) {}

  // False when the reader has gone.
  bool Hand(QByteArray piece) {
    std::unique_lock guard(lock);
    // stopping must be part of the condition: with a full queue and no reader left, the thread
    // would otherwise sleep for good and the destructor's join would hang.
    changed.wait(guard, [&] { return stopping || pieces.size() < kPiecesAhead; });
    if (stopping) return false;
    pieces.push_back(std::move(piece));
    guard.unlock();
    changed.notify_all();
    return true;
  }

  // DecompressStream's loop, each piece handed over as it is made.
  void Inflate() {
    QByteArray in = source.read(kChunk);
    if (in.isEmpty()) return;
    Inflater inf;
    int64_t total = 0;
    bool streamEnded = false;
    while (!in.isEmpty()) {
      if (streamEnded)
        throw EZDecompressionError(QStringLiteral("Decompression error: data after the end of the compressed stream"));
      inf.z.next_in = reinterpret_cast<Bytef*>(in.data());
      inf.z.avail_in = static_cast<uInt>(in.size());
      do {
        // A new buffer each round, because the previous one was moved into the queue.
        QByteArray out(kInflatePiece, Qt::Uninitialized);
        inf.z.next_out = reinterpret_cast<Bytef*>(out.data());
        inf.z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&inf.z, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
          throw EZDecompressionError(QStringLiteral("Decompression error: %1")
                                         .arg(QString::fromLatin1(inf.z.msg ? inf.z.msg : "invalid data")));
        const qsizetype produced = out.size() - qsizetype(inf.z.avail_out);
        total += produced;
        // The piece that crosses the limit is not handed over; those before it stay readable.
        if (total > maxOutput)
          throw EZDecompressionError(
              QStringLiteral("Decompression error: data inflates beyond %1 bytes").arg(maxOutput));
        streamEnded = rc == Z_STREAM_END;
        if (produced > 0) {
          out.resize(produced);
          // The reader has gone, so the thread leaves quietly, without the checks that follow.
          if (!Hand(std::move(out))) return;
        }
        if (rc == Z_BUF_ERROR && produced == 0) break;  // needs more input
      } while (!streamEnded && (inf.z.avail_in > 0 || inf.z.avail_out == 0));
      if (streamEnded && inf.z.avail_in > 0)
        throw EZDecompressionError(QStringLiteral("Decompression error: data after the end of the compressed stream"));
      in = source.read(kChunk);
    }
    if (!streamEnded)
      throw EZDecompressionError(QStringLiteral("Decompression error: the compressed stream is truncated"));
  }

  // Catches everything, since an exception leaving a thread's function would end the program.
  // failure and ended are set under one lock, so a reader that sees the end also sees its cause.
  void Run() {
    std::exception_ptr failed;
    try {
      Inflate();
    } catch (...) {
      failed = std::current_exception();
    }
    {
      const std::lock_guard guard(lock);
      failure = failed;
      ended = true;
    }
    changed.notify_all();
  }
};

ZlibInflater::ZlibInflater(QIODevice& source, int64_t maxOutput) : state_(std::make_unique<State>(source, maxOutput)) {
  // Started only once State is complete. The raw pointer stays valid because the destructor joins
  // the thread before state_ is released.
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

ZlibInflater::~ZlibInflater() {
  {
    // Set under the lock so that the thread cannot miss it between testing its condition and going
    // to sleep. The thread looks at stopping only in Hand, so the join also waits for a source
    // read or inflate call in progress.
    const std::lock_guard guard(state_->lock);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

// Copies from the current piece and fetches the next when it is used up. With two pieces of 256 KB
// ready and room for 300 KB, it takes the first whole and 44 KB of the second, and used keeps that
// place for the next call.
qsizetype ZlibInflater::Read(char* into, qsizetype room) {
  State& s = *state_;
  qsizetype copied = 0;
  while (copied < room) {
    if (s.used == s.current.size()) {
      std::unique_lock guard(s.lock);
      // Waits only while nothing was copied: the reader gets what is ready.
      if (copied == 0) s.changed.wait(guard, [&] { return s.ended || !s.pieces.empty(); });
      if (s.pieces.empty()) {
        // Bytes already copied are returned first; a stored failure waits for the next call. It is
        // not cleared, so later calls throw it again.
        if (copied > 0 || !s.ended) break;
        if (s.failure) std::rethrow_exception(s.failure);
        return 0;
      }
      s.current = std::move(s.pieces.front());
      s.pieces.pop_front();
      s.used = 0;
      guard.unlock();
      // Taking a piece made room, which the inflating thread may be waiting for.
      s.changed.notify_all();
    }
    const qsizetype n = std::min(room - copied, s.current.size() - s.used);
    std::memcpy(into + copied, s.current.constData() + s.used, size_t(n));
    s.used += n;
    copied += n;
  }
  return copied;
}

void ZlibInflater::Finish() {
  QByteArray scratch(kInflatePiece, Qt::Uninitialized);
  // The bytes are thrown away; what matters is that Read raises any fault met on the way to the
  // end.
  while (Read(scratch.data(), scratch.size()) > 0) {}
}
