/*
 * Checks the zlib wrappers on byte arrays and on streams: the exact packed bytes, where each call
 * leaves the stream positions, empty input, damaged input and the output limit. Both directions
 * are tested against each other, and the packed form also against zlib's own compress2.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>
#include <zlib.h>

#include "utils/Compression.h"

namespace {

// Repetitive text comes first, then random bytes. The fixed seed gives the same data on each call,
// so a failure can be repeated.
QByteArray SampleData() {
  QByteArray data;
  for (int i = 0; i < 20000; ++i) data += "$F,12,\"00:12:34\",\"G\"\r\n" + QByteArray::number(i);
  QRandomGenerator random(42);
  for (int i = 0; i < 100000; ++i) data += char(random.bounded(256));  // some that will not shrink
  return data;
}

}  // namespace

TEST(Compression, RoundTripIsOneZlibStreamAtLevelNine) {
  const QByteArray data = SampleData();
  const QByteArray packed = CompressBytes(data);
  // Header of a level-9 zlib stream with the default window; the whole is what zlib itself makes.
  ASSERT_GE(packed.size(), 6);
  EXPECT_EQ(uint8_t(packed[0]), 0x78);
  EXPECT_EQ(uint8_t(packed[1]), 0xDA);
  // compressBound gives the worst-case size; compress2 then replaces it with the real length, and
  // the buffer is cut to that before the comparison.
  uLongf size = compressBound(data.size());
  QByteArray reference(size, Qt::Uninitialized);
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &size,
                      reinterpret_cast<const Bytef*>(data.constData()), data.size(), 9),
            Z_OK);
  reference.resize(size);
  EXPECT_EQ(packed, reference);
  EXPECT_EQ(DecompressBytes(packed), data);
}

TEST(Compression, StreamPositions) {
  QByteArray sourceBytes = "0123456789abcdef";
  QBuffer source(&sourceBytes);
  source.open(QIODevice::ReadOnly);
  source.seek(10);  // compression reads from the start whatever the position

  QByteArray packedBytes = "HEAD";
  QBuffer packed(&packedBytes);
  packed.open(QIODevice::ReadWrite);
  // Writing starts behind the four bytes of "HEAD", which must survive.
  packed.seek(4);
  CompressStream(source, packed);
  EXPECT_EQ(packed.pos(), packedBytes.size());
  EXPECT_TRUE(packedBytes.startsWith("HEAD"));

  packed.seek(4);  // decompression reads from the position on
  QByteArray outBytes = "xy";
  QBuffer out(&outBytes);
  out.open(QIODevice::ReadWrite);
  out.seek(2);
  DecompressStream(packed, out);
  EXPECT_EQ(outBytes, "xy0123456789abcdef");
  // The destination is rewound so that a caller can read it at once, whereas compression leaves
  // its destination at the end.
  EXPECT_EQ(out.pos(), 0);

  // Nothing left to read: nothing written, destination rewound.
  QByteArray untouchedBytes = "keep";
  QBuffer untouched(&untouchedBytes);
  untouched.open(QIODevice::ReadWrite);
  untouched.seek(4);
  DecompressStream(packed, untouched);
  EXPECT_EQ(untouchedBytes, "keep");
  EXPECT_EQ(untouched.pos(), 0);
}

TEST(Compression, EmptySourceGivesAValidEmptyStream) {
  // Packing nothing still yields a stream with header and checksum. Unpacking accepts that stream
  // and also no bytes at all.
  const QByteArray packed = CompressBytes({});
  EXPECT_FALSE(packed.isEmpty());
  EXPECT_TRUE(DecompressBytes(packed).isEmpty());
  EXPECT_TRUE(DecompressBytes({}).isEmpty());
}

TEST(Compression, DamagedStreamsRaiseAClearError) {
  const QByteArray data = SampleData();
  const QByteArray packed = CompressBytes(data);

  QByteArray flipped = packed;
  flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
  QByteArray badCheck = packed;
  // A zlib stream ends with its Adler-32 checksum, so this spoils the check and leaves the data
  // intact.
  badCheck[packed.size() - 1] = char(badCheck[packed.size() - 1] ^ 0x01);

  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"not zlib", QByteArray("this is plain text, not a zlib stream")},
      {"one byte", packed.left(1)},
      {"header only", packed.left(2)},
      {"truncated in the middle", packed.left(packed.size() / 2)},
      {"checksum cut off", packed.left(packed.size() - 2)},
      {"corrupt data", flipped},
      {"wrong checksum", badCheck},
      {"bytes after the stream", packed + "extra"},
      {"two streams", packed + packed},
  };
  for (const auto& c : cases) {
    try {
      DecompressBytes(c.bytes);
      // Reached when damaged input is accepted. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EZDecompressionError& e) {
      EXPECT_TRUE(e.Message().startsWith("Decompression error")) << c.what << ": " << e.what();
    }
  }
}

TEST(Compression, OutputBeyondTheLimitIsRefused) {
  const QByteArray zeros(4 * 1024 * 1024, '\0');  // shrinks about a thousandfold
  const QByteArray packed = CompressBytes(zeros);
  // The limit is inclusive: exactly 4 MiB passes, and a limit one byte lower raises.
  EXPECT_EQ(DecompressBytes(packed, zeros.size()).size(), zeros.size());
  EXPECT_THROW(DecompressBytes(packed, zeros.size() - 1), EZDecompressionError);
}
