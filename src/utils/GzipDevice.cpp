/*
 * Presents a gzip source as a sequential device of inflated bytes. readData hands out what is left
 * in output_ and calls Inflate when that is used up; Inflate refills input_ from the source and
 * sets finished_ or failed_ when reading must stop. Bytes inflated before an error are still
 * delivered, and the error shows on the read after them.
 */
#include "utils/GzipDevice.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;

}  // namespace

struct GzipState {
  // Zeroed, so zlib uses its own allocators and the first Inflate finds no input and reads some.
  z_stream z{};
  bool open = false;
};

GzipDevice::GzipDevice(std::unique_ptr<QIODevice> source) : source_(std::move(source)), state_(new GzipState) {
  // 16 + window bits: a gzip header and trailer around the deflate data.
  state_->open = inflateInit2(&state_->z, 16 + MAX_WBITS) == Z_OK;
  open(QIODevice::ReadOnly);
  if (!state_->open) {
    failed_ = true;
    setErrorString(QStringLiteral("the gzip data cannot be read (zlib could not start)"));
  }
}

GzipDevice::~GzipDevice() {
  if (state_->open) inflateEnd(&state_->z);
}

bool GzipDevice::HasGzipMagic(const QByteArray& head) { return head.startsWith("\x1F\x8B"); }

bool GzipDevice::atEnd() const { return (finished_ || failed_) && outputAt_ >= output_.size(); }

qint64 GzipDevice::bytesAvailable() const { return output_.size() - outputAt_ + QIODevice::bytesAvailable(); }

// Bytes fetched but not yet inflated do not count: 262144 read with 100000 still in avail_in gives
// 162144.
qint64 GzipDevice::sourcePos() const { return source_ ? source_->pos() - qint64(state_->z.avail_in) : 0; }

qint64 GzipDevice::sourceSize() const { return source_ ? source_->size() : 0; }

bool GzipDevice::Inflate() {
  output_.clear();
  outputAt_ = 0;
  z_stream& z = state_->z;
  // Repeats until there is output, since a call may consume input, such as a header, without
  // producing a byte.
  while (output_.isEmpty() && !finished_ && !failed_) {
    if (z.avail_in == 0) {
      input_ = source_->read(kPieceBytes);
      if (input_.isEmpty()) {
        failed_ = true;
        setErrorString(QStringLiteral("the gzip data ends early"));
        return false;
      }
      z.next_in = reinterpret_cast<Bytef*>(input_.data());
      z.avail_in = uInt(input_.size());
    }
    output_.resize(kPieceBytes);
    z.next_out = reinterpret_cast<Bytef*>(output_.data());
    z.avail_out = uInt(output_.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    // Trims the buffer to what inflate wrote; avail_out is the unused rest.
    output_.resize(output_.size() - qsizetype(z.avail_out));
    if (result == Z_STREAM_END) {
      // Another member may follow; anything else (padding) ends the file.
      if (z.avail_in == 0) {
        input_ = source_->read(kPieceBytes);
        z.next_in = reinterpret_cast<Bytef*>(input_.data());
        z.avail_in = uInt(input_.size());
      }
      if (z.avail_in == 0 || z.next_in[0] != 0x1F) {
        // Output from this last call is still handed out before atEnd() turns true.
        finished_ = true;
      } else if (inflateReset(&z) != Z_OK) {
        failed_ = true;
        setErrorString(QStringLiteral("the gzip data is damaged"));
      }
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      failed_ = true;
      setErrorString(QStringLiteral("the gzip data is damaged: ") +
                     QString::fromLatin1(z.msg ? z.msg : "inflate failed"));
    }
  }
  return !output_.isEmpty();
}

qint64 GzipDevice::readData(char* data, qint64 maxSize) {
  // Returns 0 at the regular end and -1 after a failure, once output_ is used up.
  if (outputAt_ >= output_.size() && !Inflate()) return failed_ && output_.isEmpty() ? -1 : 0;
  const qint64 n = std::min<qint64>(maxSize, output_.size() - outputAt_);
  std::memcpy(data, output_.constData() + outputAt_, size_t(n));
  outputAt_ += n;
  return n;
}
