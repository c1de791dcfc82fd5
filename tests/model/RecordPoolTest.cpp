#include "model/RecordPool.h"

#include <gtest/gtest.h>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"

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
    if (i < 120) EXPECT_EQ(crossings[i].ElapsedTime, int64_t{i} * 3000 + 1);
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
