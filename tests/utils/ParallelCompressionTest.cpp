/*
 * Compresses generated lap records block by block on several threads and checks that the result is
 * one valid zlib stream, byte for byte the same whatever the thread count. Large inputs go through
 * CompressBytes and CompressStream, small block sizes straight through ParallelDeflate, and zlib's
 * own compress2 and uncompress serve as the yardstick. The thread count set by ThreadCount is
 * shared state, so each test that needs one holds it for a scope. Failed writes must come out as
 * EInOutError.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>
#include <zlib.h>

#include "utils/Compression.h"
#include "utils/ParallelDeflate.h"

namespace {

// Lap records with varying times, as a snapshot holds them, and a stretch that will not shrink.
QByteArray LapRecords(qsizetype size) {
  // The fixed seed gives the same bytes for the same size on every run, which the byte comparisons
  // rely on.
  QRandomGenerator random(7);
  QByteArray data;
  data.reserve(size + 128);
  int64_t elapsed = 0;
  for (int i = 0; data.size() < size; ++i) {
    const int lapTime = 120000 + int(random.bounded(5000));
    elapsed += lapTime;
    // The second field runs from 1 to 60 and the third rises after each round: i = 61 gives 2 and
    // 2.
    data += "LAP," + QByteArray::number(i % 60 + 1) + ',' + QByteArray::number(i / 60 + 1) + ',' +
            QByteArray::number(lapTime) + ',' + QByteArray::number(elapsed) + ",G,T,Driver Name\n";
    // The loop looks at the size only before a record, so this noise may run well past it; the
    // truncate below cuts the excess.
    if (i % 5000 == 4999)
      for (int k = 0; k < 4096; ++k) data += char(random.bounded(256));
  }
  data.truncate(size);
  return data;
}

// The inner call returns Adler-32's starting value 1, which is also the checksum of empty data.
uLong Adler(const QByteArray& data) {
  return adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size()));
}

// What any zlib reader does with the stream: plain uncompress, nothing of ours.
QByteArray PlainInflate(const QByteArray& packed, qsizetype expectedSize) {
  // The spare byte lets a stream that is one byte too long show as a wrong size, and keeps the
  // buffer non-empty for empty data.
  uLongf size = uLongf(expectedSize) + 1;
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.constData()),
                 uLong(packed.size())) != Z_OK)
    return "<not one zlib stream>";
  out.resize(qsizetype(size));
  return out;
}

// A sync flush ends in these four bytes. The explicit length is needed because the text starts
// with a zero byte. Packed data may hold them by chance too, so callers ask for a minimum.
int SyncFlushMarks(const QByteArray& packed) { return int(packed.count(QByteArray("\x00\x00\xFF\xFF", 4))); }

// Six bytes are the two of the header and the four of the checksum. 0x78 0xDA is the header of the
// highest levels, so streams of lower levels cannot be checked here.
void ExpectZlibFrame(const QByteArray& packed, const QByteArray& data) {
  ASSERT_GE(packed.size(), 6);
  EXPECT_EQ(uint8_t(packed[0]), 0x78);
  EXPECT_EQ(uint8_t(packed[1]), 0xDA);
  const uLong check = Adler(data);
  const QByteArray trailer = packed.right(4);
  // The checksum is stored high byte first: 00 00 00 01 reads as 1.
  EXPECT_EQ((uLong(uint8_t(trailer[0])) << 24 | uLong(uint8_t(trailer[1])) << 16 | uLong(uint8_t(trailer[2])) << 8 |
             uLong(uint8_t(trailer[3]))),
            check);
  EXPECT_TRUE(PlainInflate(packed, data.size()) == data) << data.size() << " bytes";
}

// The destructor sets 0, not the count found before, so these objects must not be nested.
class ThreadCount {
 public:
  explicit ThreadCount(int count) { SetCompressionThreadCount(count); }
  ~ThreadCount() { SetCompressionThreadCount(0); }
};

// The append takes no lock: pieces must arrive one at a time and in stream order.
QByteArray Deflated(const QByteArray& data, qsizetype blockSize, int threads) {
  QByteArray out;
  ParallelDeflate(
      BlocksOf(data, blockSize), [&](const QByteArray& piece) { out += piece; }, threads);
  return out;
}

}  // namespace

TEST(ParallelCompression, LargeInputIsOneZlibStreamWhateverTheThreads) {
  // Three full blocks and a rest make four, hence at least three flush marks between them.
  const QByteArray data = LapRecords(3 * kDeflateBlockSize + 12345);
  QByteArray single;
  for (int threads : {1, 2, 8}) {
    ThreadCount count(threads);
    const QByteArray packed = CompressBytes(data);
    ExpectZlibFrame(packed, data);
    EXPECT_GE(SyncFlushMarks(packed), 3) << "not cut into blocks";
    if (single.isEmpty()) single = packed;
    EXPECT_TRUE(packed == single) << threads << " threads give other bytes";

    // Read from a device, with the read-ahead the small-input check needs: the same bytes.
    QByteArray copy = data;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    QByteArray streamed;
    QBuffer dest(&streamed);
    dest.open(QIODevice::WriteOnly);
    CompressStream(source, dest);
    EXPECT_TRUE(streamed == single) << threads << " threads, from a device";
  }
  EXPECT_TRUE(DecompressBytes(single) == data);

  // The cost of cutting: within a few percent of one plain stream.
  uLongf size = compressBound(uLong(data.size()));
  QByteArray reference(qsizetype(size), Qt::Uninitialized);
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &size,
                      reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9),
            Z_OK);
  // compress2 has put the real length into size: for 1,000,000 bytes the cut stream must stay
  // below 1,030,000.
  EXPECT_LT(double(single.size()), double(size) * 1.03) << single.size() << " against " << size;
}

TEST(ParallelCompression, EdgeSizesAndSmallBlocks) {
  // Blocks shorter than the window take their dictionary from several blocks before.
  for (qsizetype block : {qsizetype(10000), qsizetype(64 * 1024)}) {
    // For blocks of 10000 the sizes are 0, 1, 10000, 10001, 20000 and 70003: empty, exact
    // multiples and short last blocks.
    for (qsizetype size : {qsizetype(0), qsizetype(1), block, block + 1, 2 * block, 7 * block + 3}) {
      const QByteArray data = LapRecords(size);
      const QByteArray one = Deflated(data, block, 1);
      SCOPED_TRACE(testing::Message() << "block " << block << ", size " << size);
      ExpectZlibFrame(one, data);
      EXPECT_TRUE(Deflated(data, block, 3) == one);
      // Sixteen threads outnumber the blocks, of which there are at most eight.
      EXPECT_TRUE(Deflated(data, block, 16) == one);
    }
  }
}

TEST(ParallelCompression, SmallInputsStayOnePlainStream) {
  // Just below two blocks: exactly what zlib itself writes.
  const QByteArray data = LapRecords(2 * kDeflateBlockSize - 1);
  uLongf size = compressBound(uLong(data.size()));
  QByteArray reference(qsizetype(size), Qt::Uninitialized);
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &size,
                      reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9),
            Z_OK);
  // Without this the unused part of the bound would count in the comparison.
  reference.resize(qsizetype(size));
  ThreadCount count(4);
  EXPECT_TRUE(CompressBytes(data) == reference);
}

TEST(ParallelCompression, FailuresStopTheWorkersAndRaise) {
  const QByteArray data = LapRecords(4 * kDeflateBlockSize);
  ThreadCount count(4);
  // A destination that takes nothing: the error of any failed write.
  QByteArray closed;
  QBuffer readOnly(&closed);
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_THROW(CompressStream(data, readOnly), EInOutError);

  // A writer that gives up halfway: its exception passes through once the workers have stopped.
  int pieces = 0;
  EXPECT_THROW(ParallelDeflate(
                   BlocksOf(data, 64 * 1024),
                   [&](const QByteArray&) {
                     // The count staying at 10 shows that the writer is not called again after it
                     // threw.
                     if (++pieces == 10) throw EInOutError(QStringLiteral("disk full"));
                   },
                   4),
               EInOutError);
  EXPECT_EQ(pieces, 10);
}

TEST(ParallelCompression, LowerLevelsAreStillOneStreamAnyInflaterReads) {
  // The window's close save deflates at a low level: the header says which, as zlib's own does,
  // and any reader inflates it. Out-of-range levels take the nearest one.
  const QByteArray small = LapRecords(kDeflateBlockSize / 3);
  const QByteArray large = LapRecords(3 * kDeflateBlockSize + 777);
  struct Case {
    int level;
    int zlibLevel;
  };
  // Levels below 1 become 1 and those above 9 become 9. zlib itself takes 0 as no compression, so
  // that level must not reach it.
  const Case cases[] = {{kQuickDeflateLevel, kQuickDeflateLevel}, {3, 3}, {6, 6}, {9, 9}, {0, 1}, {-4, 1}, {12, 9}};
  qsizetype largestAtNine = 0;
  qsizetype largestAtOne = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level);
    uLongf size = compressBound(uLong(small.size()));
    QByteArray reference(qsizetype(size), Qt::Uninitialized);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &size,
                        reinterpret_cast<const Bytef*>(small.constData()), uLong(small.size()), c.zlibLevel),
              Z_OK);
    reference.resize(qsizetype(size));
    EXPECT_TRUE(CompressBytes(small, c.level) == reference) << "a small input is zlib's own stream";

    QByteArray single;
    for (int threads : {1, 5}) {
      ThreadCount count(threads);
      const QByteArray packed = CompressBytes(large, c.level);
      // The header depends on the level and not on the data, so the small input's reference serves
      // here.
      EXPECT_EQ(packed.left(2), reference.left(2)) << "zlib's header for the level";
      EXPECT_TRUE(PlainInflate(packed, large.size()) == large);
      EXPECT_TRUE(DecompressBytes(packed) == large);
      EXPECT_GE(SyncFlushMarks(packed), 3) << "cut into blocks";
      if (single.isEmpty()) single = packed;
      EXPECT_TRUE(packed == single) << threads << " threads give other bytes";
    }
    if (c.zlibLevel == 9) largestAtNine = single.size();
    if (c.zlibLevel == 1) largestAtOne = single.size();
  }
  // Were the level ignored when cutting into blocks, both sizes would be equal.
  EXPECT_GT(largestAtOne, largestAtNine) << "the level reached the blocks";
}
