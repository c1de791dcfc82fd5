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
#include <memory>
#include <vector>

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

// Where a streaming ByteReader takes its bytes from: Fill puts up to room bytes at into and returns
// how many, 0 once there are no more; it raises (Exception) when its own input fails.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual qsizetype Fill(char* into, qsizetype room) = 0;
};

// Reads from a byte range, or from a source through a window that holds only what is being read;
// a read past the end raises EInOutError "Stream read error".
class ByteReader {
 public:
  explicit ByteReader(QByteArrayView bytes, qsizetype position = 0)
      : data_(bytes.data()), size_(bytes.size()), position_(position) {}
  // Reads at most maxBytes from source, fetching each piece as it is needed: the window grows only
  // to the largest piece asked for at once (a count's check asks for the bytes its items need at
  // least), never to the stream.
  ByteReader(ByteSource& source, int64_t maxBytes) : source_(&source), limit_(maxBytes) {}
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // From the start of the range or stream.
  qsizetype Position() const { return base_ + position_; }
  // A stream can go back only into its window: a position before it leaves a reader whose every
  // read fails.
  void SetPosition(qsizetype position);
  // Whether count more bytes are there (a stream reads ahead for them).
  bool Has(int64_t count) { return (count >= 0 && count <= size_ - position_) || Fetch(count); }
  bool AtEnd() { return !Has(1); }

  void Read(void* into, qsizetype count) {
    Require(count);
    const char* at = data_ + position_;
    // Most fields are one number: a copy of known width is a single move, not a library call.
    switch (count) {
      case 1: *static_cast<char*>(into) = *at; break;
      case 2: std::memcpy(into, at, 2); break;
      case 4: std::memcpy(into, at, 4); break;
      case 8: std::memcpy(into, at, 8); break;
      default: std::memcpy(into, at, static_cast<size_t>(count));
    }
    position_ += count;
  }
  const char* Take(qsizetype count) {
    Require(count);
    const char* at = data_ + position_;
    position_ += count;
    return at;
  }
  void Skip(qsizetype count) { Take(count); }
  void Require(qsizetype count) {
    if (count < 0 || count > size_ - position_) Need(count);
  }

 private:
  bool Fetch(int64_t count);
  void Need(qsizetype count);

  const char* data_ = nullptr;
  qsizetype size_ = 0;
  qsizetype position_ = 0;
  // A stream's: where the window starts in it, the window, and the most it may hold.
  qsizetype base_ = 0;
  ByteSource* source_ = nullptr;
  QByteArray window_;
  int64_t limit_ = 0;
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

// A dynamic array of records written as one block a few elements at a time, each batch encoded on
// up to `threads` threads: together, the bytes WriteBlockInParallel appends, for a writer that
// hands each piece on before it makes the next. Reads the list until its last element is encoded.
class ListBlockWriter {
 public:
  // Sizes every element first (the block's version rests on all of them). Raises EInOutError for a
  // value that is not a dynamic array of records.
  ListBlockWriter(const TypeDescriptor& type, const void* value, int threads, uint8_t flags = kBlockWriteFlags);
  ~ListBlockWriter();
  ListBlockWriter(const ListBlockWriter&) = delete;
  ListBlockWriter& operator=(const ListBlockWriter&) = delete;

  int32_t Length() const { return length_; }
  // The bytes of the whole block, header and count included; -1 when an element cannot be written.
  int64_t BlockBytes() const;
  // The bytes element index takes in the block.
  int64_t ElementSize(int32_t index) const;
  // Appends the block's header and count to out. False with the error of the first element that
  // cannot be written (nothing of the block should be written then).
  bool Head(QByteArray& out, QString* error = nullptr) const;
  // Elements first .. first + count - 1, each encoded into its own entry of out. False with the error.
  bool Elements(int32_t first, int32_t count, std::vector<QByteArray>& out, QString* error = nullptr) const;

 private:
  struct Sizes;
  const TypeDescriptor& type_;
  const void* value_;
  int threads_;
  uint8_t flags_;
  int32_t length_ = 0;
  std::unique_ptr<Sizes> sizes_;
};

template <class T>
ListBlockWriter ListBlockWriterOf(const T& value, int threads, uint8_t flags = kBlockWriteFlags) {
  return ListBlockWriter(TypeDescriptorOf<T>(), &value, threads, flags);
}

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
