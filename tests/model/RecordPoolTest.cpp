#include "model/RecordPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/MemoryRelease.h"

// Lap records in pooled storage read back what was written through growth, copies and shrinking,
// and storage given back serves the next block of its size instead of new memory.
TEST(RecordPool, PooledRecordsReadBackAndFreedBlocksServeTheNext) {
  DynArray<TCrossingInfo> crossings;
  for (int32_t i = 0; i < 300; ++i) {
    TCrossingInfo& c = crossings.Append(TCrossingInfo{});
    c.Number = QString::number(i * 7);
    c.ElapsedTime = int64_t{i} * 3000 + 1;
  }
  const DynArray<TCrossingInfo> frozen = crossings.Copy();
  crossings.SetLength(120);
  crossings.SetLength(130);
  for (int32_t i = 0; i < 300; ++i) {
    EXPECT_EQ(frozen[i].Number, QString::number(i * 7));
    EXPECT_EQ(frozen[i].ElapsedTime, int64_t{i} * 3000 + 1);
    if (i < 120) {
      EXPECT_EQ(crossings[i].ElapsedTime, int64_t{i} * 3000 + 1);
    }
  }
  for (int32_t i = 120; i < 130; ++i) EXPECT_TRUE(crossings[i].Number.isNull() && crossings[i].ElapsedTime == 0);

  // A block the size of a lap's section times, given back and asked for again.
  const size_t bytes = 11 * sizeof(TSectionTimes);
  void* first = RecordPoolAllocate(bytes);
  const RecordPoolUse before = RecordPoolUsage();
  RecordPoolFree(first, bytes);
  void* second = RecordPoolAllocate(bytes);
  const RecordPoolUse after = RecordPoolUsage();
  RecordPoolFree(second, bytes);
  EXPECT_EQ(after.regionBytes, before.regionBytes) << "no new region for a block that was given back";
  EXPECT_EQ(after.freeBytes, before.freeBytes);
  // Blocks larger than the pool's largest come from the general heap and go back there.
  void* large = RecordPoolAllocate(kRecordPoolLargest + 1);
  RecordPoolFree(large, kRecordPoolLargest + 1);
  EXPECT_EQ(RecordPoolUsage().regionBytes, after.regionBytes);
}

namespace {

// Fills `count` records through `write`, gives their storage back, makes them again at the same
// size (the block comes back from the pool) and hands the new records to `check`.
template <class List, class Make, class Write, class Check>
void ReuseAndCheck(const char* what, int32_t count, Make make, Write write, Check check) {
  SCOPED_TRACE(what);
  const void* where = nullptr;
  {
    List first;
    first.SetLength(count);
    where = make(first);
    for (int32_t i = 0; i < count; ++i) write(first[i], i);
  }
  List second;
  second.SetLength(count);
  if (RecordPoolUsage().regionBytes > 0) {
    ASSERT_EQ(make(second), where) << "the block given back serves the next list of its size";
  }
  const List& read = second;
  for (int32_t i = 0; i < count; ++i) check(read[i], i);
}

}  // namespace

// Storage a cleared lap gave back shows none of that lap's values to the lap that takes it: its
// crossings, its section times and a block of laps read empty, not as the earlier lap left them.
TEST(RecordPool, ReusedStorageShowsNoEarlierLap) {
  ReuseAndCheck<DynArray<TCrossingInfo>>(
      "crossings of a lap", 10, [](DynArray<TCrossingInfo>& list) -> const void* { return &list[0]; },
      [](TCrossingInfo& c, int32_t i) {
        c.Number = QStringLiteral("17");
        c.TimeLine = QStringLiteral("T%1").arg(i + 1);
        c.ElapsedTime = 3'600'000 + 41'250 * i;
        c.GapOnTrack = 900 - 37 * i;
        c.Lap = 212;
        c.DateTime = 46000.5;
        c.Reserved48.fill(0x5A);
        c.Reserved61.fill(0xC3);
      },
      [](const TCrossingInfo& c, int32_t) {
        EXPECT_TRUE(c.Number.isNull() && c.TimeLine.isNull());
        EXPECT_EQ(c.ElapsedTime, 0);
        EXPECT_EQ(c.GapOnTrack, 0);
        EXPECT_EQ(c.Lap, 0);
        EXPECT_EQ(c.DateTime, 0.0);
        // The reserved bytes go to the snapshot as they are: a new record's are zeros.
        EXPECT_TRUE(std::all_of(c.Reserved48.begin(), c.Reserved48.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(c.Reserved61.begin(), c.Reserved61.end(), [](uint8_t b) { return b == 0; }));
      });
  ReuseAndCheck<DynArray<TSectionTimes>>(
      "section times of a lap", 8, [](DynArray<TSectionTimes>& list) -> const void* { return &list[0]; },
      [](TSectionTimes& s, int32_t i) {
        s.Section = QStringLiteral("S0%1").arg(i);
        s.SectionTime = 31'877 + 1'003 * i;
        s.Rank = 9 - i;
        s.TrackStatus = QStringLiteral("Y");
        s.EndDateTime = 46000.25;
        s.Reserved85.fill(0x77);
      },
      [](const TSectionTimes& s, int32_t) {
        EXPECT_TRUE(s.Section.isNull() && s.TrackStatus.isNull());
        EXPECT_EQ(s.SectionTime, 0);
        EXPECT_EQ(s.Rank, 0);
        EXPECT_EQ(s.EndDateTime, 0.0);
        EXPECT_TRUE(std::all_of(s.Reserved85.begin(), s.Reserved85.end(), [](uint8_t b) { return b == 0; }));
      });
  // Laps 16 .. 19 share one block of the lap list.
  ReuseAndCheck<TLapTimesArray>(
      "a block of laps", 20, [](TLapTimesArray& laps) -> const void* { return &laps[16]; },
      [](TLapTimes& lap, int32_t i) {
        if (i < 16) return;
        lap.Lap = i;
        lap.LapTime = 98'765 + 11 * i;
        lap.Driver = QStringLiteral("Keller");
        lap.Crossings.SetLength(3);
        lap.Crossings[2].ElapsedTime = 77;
      },
      [](const TLapTimes& lap, int32_t) {
        EXPECT_EQ(lap.Lap, 0);
        EXPECT_EQ(lap.LapTime, 0);
        EXPECT_TRUE(lap.Driver.isNull());
        EXPECT_TRUE(lap.Crossings.IsEmpty());
      });
}

// A session that takes more than a region's worth of records, with the pool making memory ready
// ahead of them on its own thread, reads back every record as written.
TEST(RecordPool, RecordsReadBackWhileMemoryIsMadeReadyAhead) {
  constexpr size_t kBlock = 8 * 1024;
  constexpr int32_t kBlocks = 6000;  // some 47 MiB: past the first region
  std::vector<uint64_t*> blocks;
  blocks.reserve(kBlocks);
  for (int32_t i = 0; i < kBlocks; ++i) {
    auto* block = static_cast<uint64_t*>(RecordPoolAllocate(kBlock));
    for (size_t w = 0; w < kBlock / sizeof(uint64_t); w += 61) block[w] = uint64_t(i) * 1'000'003 + w;
    blocks.push_back(block);
  }
  int32_t wrong = 0;
  for (int32_t i = 0; i < kBlocks; ++i)
    for (size_t w = 0; w < kBlock / sizeof(uint64_t); w += 61)
      wrong += blocks[size_t(i)][w] != uint64_t(i) * 1'000'003 + w;
  EXPECT_EQ(wrong, 0);
  for (uint64_t* block : blocks) RecordPoolFree(block, kBlock);
}

// Storage given back in one size serves records of a smaller size before fresh memory does (a new
// session's laps on a layout with fewer lines); the parts handed out keep apart.
TEST(RecordPool, StorageGivenBackServesSmallerRecords) {
  constexpr size_t kLarge = 64000;
  constexpr size_t kSmall = 31936;  // half a large block less a grain: two fit in one
  std::vector<char*> large;
  for (int i = 0; i < 4; ++i) large.push_back(static_cast<char*>(RecordPoolAllocate(kLarge)));
  const bool pooled = RecordPoolUsage().regionBytes != 0;
  for (char* block : large) RecordPoolFree(block, kLarge);
  if (!pooled) GTEST_SKIP() << "records come from the general heap in this build";
  const RecordPoolUse before = RecordPoolUsage();
  std::vector<char*> small;
  for (int i = 0; i < 4; ++i) {
    char* block = static_cast<char*>(RecordPoolAllocate(kSmall));
    small.push_back(block);
    std::fill(block, block + kSmall, static_cast<char>('a' + i));
  }
  EXPECT_EQ(RecordPoolUsage().freeBytes, before.freeBytes - 4 * kSmall) << "every part comes from storage given back";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::count(small[size_t(i)], small[size_t(i)] + kSmall, static_cast<char>('a' + i)), long(kSmall));
  for (char* block : small) RecordPoolFree(block, kSmall);
}

// When the records stop coming (a replay ended), the pool gives back the untouched rest of its
// region; the records handed out keep their values and the pool serves new ones as before.
TEST(RecordPool, ReleasingUnusedMemoryKeepsTheRecordsValues) {
  constexpr size_t kBlock = kRecordPoolLargest;
  constexpr int kBlocks = 80;  // 5 MiB
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<unsigned char*>(RecordPoolAllocate(kBlock)));
    std::fill_n(blocks.back(), kBlock, static_cast<unsigned char>(i + 1));
  }
  if (RecordPoolUsage().regionBytes == 0) {
    for (unsigned char* block : blocks) RecordPoolFree(block, kBlock);
    GTEST_SKIP() << "blocks come from the general heap in this build";
  }
  ReleaseUnusedMemory();
  for (int i = 0; i < kBlocks; ++i)
    ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + kBlock, [i](unsigned char b) { return b == i + 1; })) << i;
  // New records after the release: the pool hands out as before, from memory the release cleared.
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<unsigned char*>(RecordPoolAllocate(kBlock)));
    std::fill_n(blocks.back(), kBlock, static_cast<unsigned char>(0xA0 + i % 16));
  }
  for (int i = 0; i < kBlocks; ++i)
    EXPECT_EQ(blocks[kBlocks + i][kBlock - 1], static_cast<unsigned char>(0xA0 + i % 16)) << i;
  for (unsigned char* block : blocks) RecordPoolFree(block, kBlock);
}
