#include "utils/Compression.h"

#include <QBuffer>
#include <zlib.h>

namespace {

constexpr qsizetype kChunk = 64 * 1024;

void WriteAll(QIODevice& dest, const char* data, qint64 size) {
  if (size > 0 && dest.write(data, size) != size)
    throw EInOutError(QStringLiteral("Cannot write compressed data: %1").arg(dest.errorString()));
}

QByteArray ReadChunk(QIODevice& source) {
  QByteArray chunk = source.read(kChunk);
  if (chunk.isEmpty() && !source.atEnd() && !source.isSequential())
    throw EInOutError(QStringLiteral("Cannot read data to compress: %1").arg(source.errorString()));
  return chunk;
}

// zlib's state freed on every exit, error or not.
struct Deflater {
  z_stream z{};
  Deflater() {
    if (deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EInOutError(QStringLiteral("Cannot start compression"));
  }
  ~Deflater() { deflateEnd(&z); }
};

struct Inflater {
  z_stream z{};
  Inflater() {
    if (inflateInit(&z) != Z_OK) throw EZDecompressionError(QStringLiteral("Cannot start decompression"));
  }
  ~Inflater() { inflateEnd(&z); }
};

}  // namespace

void CompressStream(QIODevice& Source, QIODevice& Dest) {
  if (!Source.isSequential() && !Source.seek(0))
    throw EInOutError(QStringLiteral("Cannot rewind data to compress"));
  Deflater d;
  QByteArray out(kChunk, Qt::Uninitialized);
  bool finished = false;
  while (!finished) {
    QByteArray in = ReadChunk(Source);
    const int flush = in.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
    d.z.next_in = reinterpret_cast<Bytef*>(in.data());
    d.z.avail_in = static_cast<uInt>(in.size());
    do {
      d.z.next_out = reinterpret_cast<Bytef*>(out.data());
      d.z.avail_out = static_cast<uInt>(out.size());
      const int rc = deflate(&d.z, flush);
      if (rc == Z_STREAM_ERROR) throw EInOutError(QStringLiteral("Compression failed"));
      WriteAll(Dest, out.constData(), out.size() - d.z.avail_out);
      finished = rc == Z_STREAM_END;
    } while (d.z.avail_out == 0 || (flush == Z_FINISH && !finished));
  }
}

void CompressStream(const QByteArray& Source, QIODevice& Dest) {
  QByteArray copy = Source;  // shared, not copied: QBuffer only reads it
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  CompressStream(buffer, Dest);
}

void DecompressStream(QIODevice& Source, QIODevice& Dest, int64_t maxOutput) {
  QByteArray in = Source.read(kChunk);
  if (!in.isEmpty()) {
    Inflater inf;
    QByteArray out(kChunk, Qt::Uninitialized);
    int64_t total = 0;
    bool ended = false;
    while (!in.isEmpty()) {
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
        if (total > maxOutput)
          throw EZDecompressionError(
              QStringLiteral("Decompression error: data inflates beyond %1 bytes").arg(maxOutput));
        WriteAll(Dest, out.constData(), produced);
        ended = rc == Z_STREAM_END;
        if (rc == Z_BUF_ERROR && produced == 0) break;  // needs more input
      } while (!ended && (inf.z.avail_in > 0 || inf.z.avail_out == 0));
      if (ended && inf.z.avail_in > 0)
        throw EZDecompressionError(QStringLiteral("Decompression error: data after the end of the compressed stream"));
      in = Source.read(kChunk);
    }
    if (!ended) throw EZDecompressionError(QStringLiteral("Decompression error: the compressed stream is truncated"));
  }
  if (!Dest.isSequential()) Dest.seek(0);
}

QByteArray CompressBytes(const QByteArray& source) {
  QByteArray result;
  QBuffer dest(&result);
  dest.open(QIODevice::WriteOnly);
  CompressStream(source, dest);
  return result;
}

QByteArray DecompressBytes(const QByteArray& source, int64_t maxOutput) {
  QByteArray copy = source;
  QBuffer in(&copy);
  in.open(QIODevice::ReadOnly);
  QByteArray result;
  QBuffer dest(&result);
  dest.open(QIODevice::WriteOnly);
  DecompressStream(in, dest, maxOutput);
  return result;
}
