// The fuzz entry run as an ordinary test over deterministic mutations of a good snapshot, so every
// build exercises the reader's handling of damaged input.

#include <gtest/gtest.h>

#include <random>

#include "SnapshotTestSupport.h"
#include "fuzz/SnapshotFuzz.cpp"

using namespace snapshottest;

namespace {

TEST(SnapshotFuzz, MutationsOfAGoodSnapshotEndCleanly) {
  const QByteArray good = SmallSessionBytes();
  std::mt19937 random(20240615);
  auto below = [&](qsizetype n) { return qsizetype(random() % uint32_t(std::max<qsizetype>(n, 1))); };
  const int32_t extremes[] = {0, 1, -1, 0x7FFFFFFF, int32_t(0x80000000), 0xFFFF, 0x10000, 6056};

  int decoded = 0;
  for (int round = 0; round < 400; ++round) {
    QByteArray bytes = good;
    const int mutations = 1 + int(below(4));
    for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
      switch (below(5)) {
        case 0:  // flip one bit
          bytes[below(bytes.size())] ^= char(1 << below(8));
          break;
        case 1:  // one byte anything
          bytes[below(bytes.size())] = char(random());
          break;
        case 2: {  // an extreme 32-bit value over what may be a count or a length
          const int32_t value = extremes[below(std::size(extremes))];
          const qsizetype at = below(bytes.size() - 3);
          if (bytes.size() >= 4) std::memcpy(bytes.data() + at, &value, 4);
          break;
        }
        case 3:  // cut short
          bytes.truncate(below(bytes.size()));
          break;
        default:  // a byte more or less
          if (random() % 2)
            bytes.insert(below(bytes.size()), char(random()));
          else
            bytes.remove(below(bytes.size()), 1);
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    SessionSnapshot s;
    qsizetype position = 0;
    decoded += DecodeSessionSnapshot(bytes, position, s);
  }
  // Both roads are taken: some mutations still decode (flipped numbers), most do not.
  EXPECT_GT(decoded, 0);
  EXPECT_LT(decoded, 400);
}

}  // namespace
