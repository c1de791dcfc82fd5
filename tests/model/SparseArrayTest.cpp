#include "model/SparseArray.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/CompetitorRecords.h"
#include "model/LapDetails.h"

namespace {

TLapTimes Timed(int32_t lap, int64_t time) {
  TLapTimes entry;
  entry.Lap = lap;
  entry.LapTime = time;
  return entry;
}

// A car whose count jumps to lap 9,999 keeps the laps it has records of; the laps between read as
// unset and take no storage, through reads, copies, sorting and shrinking.
TEST(SparseArray, LapsBetweenRecordsTakeNoStorage) {
  TLapTimesArray laps;
  laps.SetLength(2);
  laps[1] = Timed(1, 95000);
  laps.SetLength(10000);
  laps[9999] = Timed(9999, 91000);
  EXPECT_EQ(laps.Length(), 10000);
  EXPECT_LE(laps.StoredCount(), 32);

  const TLapTimesArray& view = laps;
  EXPECT_EQ(view[5000].LapTime, 0);
  EXPECT_TRUE(view[5000].Driver.isNull());
  EXPECT_TRUE(view.at(7777).SectionTimes.IsEmpty());
  EXPECT_THROW(view.at(10000), ERangeError);
  int64_t sum = 0;
  for (const TLapTimes& lap : view) sum += lap.LapTime;
  EXPECT_EQ(sum, 186000);
  EXPECT_LE(laps.StoredCount(), 32) << "const reads make nothing";

  int32_t visited = 0;
  laps.ForEachStored([&](int32_t, TLapTimes&) { ++visited; });
  EXPECT_EQ(visited, laps.StoredCount());

  TLapTimesArray sorted = laps.Copy();
  EXPECT_LE(sorted.StoredCount(), 32);
  SortLapsByTime(sorted);
  // The sort may scatter the laps it moves, a block each at most.
  EXPECT_LE(sorted.StoredCount(), 16 * 32);
  const TLapTimesArray& best = sorted;
  EXPECT_EQ(best[9998].Lap, 9999);
  EXPECT_EQ(best[9999].Lap, 1);
  EXPECT_EQ(best[0].LapTime, 0);

  // A shorter list forgets what it cut: growing again shows zeros.
  laps.SetLength(9990);
  laps.SetLength(10000);
  EXPECT_EQ(view[9999].LapTime, 0);
  EXPECT_EQ(view[1].LapTime, 95000);
}

// The sharing rules are DynArray's: copies see element writes, a length change or Copy() parts them.
TEST(SparseArray, SharesLikeADynArray) {
  TLapTimesArray live{Timed(0, 0), Timed(1, 90000), Timed(2, 91000)};
  TLapTimesArray display = live;
  EXPECT_TRUE(display.SharesWith(live));
  live[2].LapTime = 89000;
  EXPECT_EQ(std::as_const(display)[2].LapTime, 89000);

  live.SetLength(40);  // the other sharer keeps its three laps and sees no more writes
  live[1].LapTime = 1;
  EXPECT_FALSE(display.SharesWith(live));
  EXPECT_EQ(display.Length(), 3);
  EXPECT_EQ(std::as_const(display)[1].LapTime, 90000);

  TLapTimesArray list{Timed(0, 5), Timed(1, 6)};
  list.Insert(1, Timed(7, 7));
  ASSERT_EQ(list.Length(), 3);
  EXPECT_EQ(list[1].Lap, 7);
  EXPECT_EQ(list[2].Lap, 1);
  list.Delete(0, 2);
  ASSERT_EQ(list.Length(), 1);
  EXPECT_EQ(list[0].Lap, 1);
  EXPECT_EQ(list.Append(Timed(3, 8)).Lap, 3);
  EXPECT_EQ(list.Length(), 2);
}

}  // namespace

// Each reader of the written laps takes its own: one reader taking them leaves them for the others,
// a cut and a new table count as written, and a copy made to stop sharing counts as all written.
TEST(SparseArray, EachReaderTakesTheWrittenLapsOnItsOwn) {
  using Reader = TLapTimesArray::WrittenReader;
  using Range = std::pair<int32_t, int32_t>;
  TLapTimesArray laps;
  laps.SetLength(40);
  for (const Reader reader : {Reader::LapLists, Reader::Average, Reader::BestLaps}) laps.TakeWritten(reader);
  laps[7].LapTime = 1;
  laps[30].LapTime = 2;
  EXPECT_EQ(laps.TakeWritten(Reader::Average), Range(7, 30));
  EXPECT_EQ(laps.TakeWritten(Reader::Average), Range(INT32_MAX, -1));
  laps.SetLength(20);
  EXPECT_EQ(laps.TakeWritten(Reader::Average), Range(20, 39));
  EXPECT_EQ(laps.TakeWritten(Reader::BestLaps), Range(7, 39));
  EXPECT_EQ(laps.TakeWritten(), Range(7, 39));  // the lap lists' own
  const TLapTimesArray shared = laps;
  laps.SetLength(21);  // stops sharing: a new table
  EXPECT_EQ(laps.TakeWritten(Reader::BestLaps), Range(0, INT32_MAX));
  EXPECT_EQ(laps.TakeWritten(Reader::BestLaps), Range(INT32_MAX, -1));
}
