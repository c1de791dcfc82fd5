#pragma once

// The block codec of the session snapshot stream. A block is a 4-byte header (format mark 1, flags,
// version 1 as a little-endian Word) followed by one value encoded by walking its record layout
// (model/RecordDescriptors.h): numbers, Booleans and reserved bytes raw and little-endian, texts
// as a count and UTF-16 units, dynamic arrays as a count and their elements, object references as
// 4 bytes (written 0, dropped on read). The reader trusts nothing: every count and length is
// checked against the bytes left before anything is allocated.
//
// Version 2 differs in one thing: a lap list (a SparseArray) is its length, the count of its runs of
// stored elements and each run as its first index, its count and its elements; the elements between
// read as zero laps and take no storage. A block is written as version 2 only when its whole lists
// would take more than twice the bytes (laps claimed far ahead of any record), so a session as a
// race makes it stays version 1 for every reader; both versions are read.

#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "model/RecordDescriptors.h"

// Header flags.
inline constexpr uint8_t kBlockFlagAlways = 0x01;
inline constexpr uint8_t kBlockFlagUtf8Texts = 0x02;    // UTF-16 texts travel as UTF-8
inline constexpr uint8_t kBlockFlagShortCounts = 0x04;  // counts and lengths are Words
inline constexpr uint8_t kBlockFlagCodePage = 0x08;     // 8-bit texts carry a code page (we have none)
inline constexpr uint8_t kBlockFlagCompatible = 0x10;   // a mark with no effect on decoding
// What this program writes: every header is 01 09 01 00 (01 09 02 00 for a block with gaps).
inline constexpr uint8_t kBlockWriteFlags = kBlockFlagAlways | kBlockFlagCodePage;
inline constexpr uint8_t kBlockFormatMark = 1;
inline constexpr uint16_t kBlockVersion = 1;
inline constexpr uint16_t kBlockVersionGaps = 2;
inline constexpr int32_t kBlockHeaderSize = 4;

// Appends to a QByteArray through a raw pointer, growing the array by doubling; the array gets its
// final size back when the writer is finished or destroyed.
class ByteWriter {
 public:
  explicit ByteWriter(QByteArray& out);
  // Fills size bytes at data, which it cannot grow: writing past them raises EInOutError.
  ByteWriter(char* data, qsizetype size) : out_(nullptr), data_(data), capacity_(size) {}
  ~ByteWriter() { Finish(); }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void Append(const void* bytes, qsizetype count) {
    if (count > capacity_ - used_) Grow(count);
    char* at = data_ + used_;
    // Most fields are one number: a copy of known width is a single move, not a library call.
    switch (count) {
      case 1: *at = *static_cast<const char*>(bytes); break;
      case 2: std::memcpy(at, bytes, 2); break;
      case 4: std::memcpy(at, bytes, 4); break;
      case 8: std::memcpy(at, bytes, 8); break;
      default: std::memcpy(at, bytes, static_cast<size_t>(count));
    }
    used_ += count;
  }
  void AppendZeros(qsizetype count) {
    if (count > capacity_ - used_) Grow(count);
    std::memset(data_ + used_, 0, static_cast<size_t>(count));
    used_ += count;
  }
  qsizetype Size() const { return used_; }
  // Makes count more bytes part of the output and returns where they start, for the caller to fill.
  char* Claim(qsizetype count) {
    if (count > capacity_ - used_) Grow(count);
    char* at = data_ + used_;
    used_ += count;
    return at;
  }
  // Makes room for count more bytes in one allocation.
  void Reserve(qsizetype count);
  // Drops everything after size (a block that failed half-way).
  void Truncate(qsizetype size) {
    if (size < used_) used_ = size;
  }
  void Finish();

 private:
  void Grow(qsizetype count);

  QByteArray* out_;
  char* data_ = nullptr;
  qsizetype used_ = 0;
  qsizetype capacity_ = 0;
};

// Reads from a byte range; a read past its end raises EInOutError "Stream read error".
class ByteReader {
 public:
  explicit ByteReader(QByteArrayView bytes, qsizetype position = 0)
      : data_(bytes.data()), size_(bytes.size()), position_(position) {}

  qsizetype Position() const { return position_; }
  void SetPosition(qsizetype position) { position_ = position; }
  qsizetype Remaining() const { return size_ - position_; }
  bool AtEnd() const { return position_ >= size_; }

  void Read(void* into, qsizetype count) {
    Require(count);
    std::memcpy(into, data_ + position_, static_cast<size_t>(count));
    position_ += count;
  }
  const char* Take(qsizetype count) {
    Require(count);
    const char* at = data_ + position_;
    position_ += count;
    return at;
  }
  void Skip(qsizetype count) { Take(count); }
  void Require(qsizetype count) const;

 private:
  const char* data_;
  qsizetype size_;
  qsizetype position_;
};

// Appends one block holding *value (of the type `type` describes). On an error the block's bytes
// are taken back, so what was written before stays whole; false with the error text then.
bool WriteBlock(ByteWriter& writer, const TypeDescriptor& type, const void* value, uint8_t flags = kBlockWriteFlags,
                QString* error = nullptr);

// WriteBlock of a dynamic array of records with its elements encoded on up to `threads` threads at
// once: the same bytes, for the cars of a long race. Any other value, UTF-8 texts (whose sizes are
// only known once encoded) and fewer than two threads or elements take WriteBlock.
bool WriteBlockInParallel(ByteWriter& writer, const TypeDescriptor& type, const void* value, int threads,
                          uint8_t flags = kBlockWriteFlags, QString* error = nullptr);

// Reads one block into *value. A header that is not format 1, version 1 or 2 leaves the reader before
// the header; any failure leaves *value partly written, so decode into a temporary (ReadBlockOf).
bool ReadBlock(ByteReader& reader, const TypeDescriptor& type, void* value, QString* error = nullptr);

// The bytes WriteBlock will append for *value (with UTF-8 texts: at most that many).
int64_t BlockSize(const TypeDescriptor& type, const void* value, uint8_t flags = kBlockWriteFlags);

template <class T>
int64_t BlockSizeOf(const T& value, uint8_t flags = kBlockWriteFlags) {
  return BlockSize(TypeDescriptorOf<T>(), &value, flags);
}

template <class T>
bool WriteBlockOf(ByteWriter& writer, const T& value, uint8_t flags = kBlockWriteFlags, QString* error = nullptr) {
  return WriteBlock(writer, TypeDescriptorOf<T>(), &value, flags, error);
}

template <class T>
bool WriteBlockInParallelOf(ByteWriter& writer, const T& value, int threads, uint8_t flags = kBlockWriteFlags,
                            QString* error = nullptr) {
  return WriteBlockInParallel(writer, TypeDescriptorOf<T>(), &value, threads, flags, error);
}

// Decodes into a fresh value and replaces `target` only on success; on failure the reader is back
// where the block started and `target` is as it was.
template <class T>
bool ReadBlockOf(ByteReader& reader, T& target, QString* error = nullptr) {
  const qsizetype start = reader.Position();
  T value{};
  if (!ReadBlock(reader, TypeDescriptorOf<T>(), &value, error)) {
    reader.SetPosition(start);
    return false;
  }
  target = std::move(value);
  return true;
}
