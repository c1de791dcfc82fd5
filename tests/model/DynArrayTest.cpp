#include "model/DynArray.h"

#include <gtest/gtest.h>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"
#include "platform/Errors.h"

TEST(DynArray, EmptyArraysHoldNothing) {
  DynArray<int32_t> empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.High(), -1);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.begin(), nullptr);
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_FALSE(empty.SharesWith(DynArray<int32_t>()));
  EXPECT_EQ(sizeof(DynArray<TCompetitorInfo>), sizeof(void*) * 2);

  DynArray<int32_t> sized{1, 2};
  sized.SetLength(0);
  EXPECT_EQ(sized.begin(), nullptr);
}

TEST(DynArray, CheckedAccessRaisesRangeError) {
  DynArray<int32_t> values{10, 20, 30};
  EXPECT_EQ(values.at(2), 30);
  for (int32_t bad : {-1, 3, 1000}) EXPECT_THROW(values.at(bad), ERangeError) << bad;
  EXPECT_THROW(DynArray<int32_t>().at(0), ERangeError);
  EXPECT_THROW(values.SetLength(-1), ERangeError);
  EXPECT_THROW(values.Insert(4, 0), ERangeError);
  EXPECT_FALSE(values.InRange(3));
  EXPECT_TRUE(values.InRange(0));
}

TEST(DynArray, GrowingZeroesNewRecordElements) {
  TLapTimesArray laps;
  laps.SetLength(2);
  laps[1].LapTime = 90000;
  laps.SetLength(4);
  EXPECT_EQ(laps[1].LapTime, 90000);
  EXPECT_EQ(laps[3].LapTime, 0);
  EXPECT_TRUE(laps[3].Driver.isNull());
  EXPECT_TRUE(laps[3].SectionTimes.IsEmpty());
}

// DisplayOrder refers to RankOrder: a ranking pass that writes entries in place is seen by the views.
TEST(DynArray, CopiesShareTheirElements) {
  TArrayOfScoreboard rankOrder;
  rankOrder.SetLength(3);
  TArrayOfScoreboard displayOrder = rankOrder;
  EXPECT_TRUE(displayOrder.SharesWith(rankOrder));

  rankOrder[1].CompetitorIndex = 7;
  displayOrder[2].Laps = 12;
  EXPECT_EQ(displayOrder[1].CompetitorIndex, 7);
  EXPECT_EQ(rankOrder[2].Laps, 12);

  // Records copied from a shared table share their lists as well.
  ArrayOfCompetitors live;
  live.SetLength(1);
  live[0].LapTimes.SetLength(2);
  TCompetitorInfo copy = live[0];
  live[0].LapTimes[1].LapTime = 81234;
  EXPECT_EQ(copy.LapTimes[1].LapTime, 81234);
}

TEST(DynArray, ResizingLeavesTheOtherSharersAlone) {
  TArrayOfScoreboard rankOrder;
  rankOrder.SetLength(3);
  rankOrder[1].CompetitorIndex = 4;
  TArrayOfScoreboard displayOrder = rankOrder;

  rankOrder.SetLength(1);  // a new session clears the order; the display keeps the old one
  EXPECT_FALSE(rankOrder.SharesWith(displayOrder));
  EXPECT_EQ(rankOrder.Length(), 1);
  EXPECT_EQ(displayOrder.Length(), 3);
  rankOrder[0].CompetitorIndex = 99;
  EXPECT_EQ(displayOrder[0].CompetitorIndex, 0);
  EXPECT_EQ(displayOrder[1].CompetitorIndex, 4);

  // Appending, inserting and deleting also unshare first.
  DynArray<int32_t> a{1, 2, 3};
  DynArray<int32_t> b = a;
  a.Append(4);
  DynArray<int32_t> c = a;
  a.Insert(0, 0);
  DynArray<int32_t> d = a;
  a.Delete(1, 2);
  EXPECT_EQ(b.Length(), 3);
  EXPECT_EQ(c.Length(), 4);
  EXPECT_EQ(d.Length(), 5);
  ASSERT_EQ(a.Length(), 3);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a[2], 4);

  // The copy made to append has room for more: the next append moves nothing.
  DynArray<int32_t> grown{1, 2, 3};
  DynArray<int32_t> sharer = grown;
  grown.Append(4);
  const int32_t* first = &grown[0];
  grown.Append(5);
  EXPECT_EQ(&grown[0], first);
  EXPECT_EQ(sharer.Length(), 3);

  // A length change of an unshared array keeps it in place.
  DynArray<int32_t> alone{5};
  alone.SetLength(2);
  EXPECT_EQ(alone[0], 5);
}

// The replay state keeps a frozen copy of a car's laps while the live laps go on.
TEST(DynArray, CopyFreezesTheList) {
  TLapTimesArray live;
  live.SetLength(3);
  live[2].LapTime = 95000;
  TLapTimesArray frozen = live.Copy();
  EXPECT_FALSE(frozen.SharesWith(live));

  live[2].LapTime = 91000;
  live.SetLength(4);
  EXPECT_EQ(frozen.Length(), 3);
  EXPECT_EQ(frozen[2].LapTime, 95000);

  frozen[1].Lap = 1;
  EXPECT_EQ(live[1].Lap, 0);
}

TEST(DynArray, CopyOfARangeClipsToTheArray) {
  const DynArray<int32_t> values{0, 1, 2, 3, 4};
  struct Case {
    int32_t index, count;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {1, 2, {1, 2}}, {3, 10, {3, 4}}, {-2, 2, {0, 1}}, {5, 1, {}}, {2, -1, {}}, {0, 5, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const DynArray<int32_t> part = values.Copy(c.index, c.count);
    EXPECT_EQ(std::vector<int32_t>(part.begin(), part.end()), c.want) << c.index << "," << c.count;
  }
}

TEST(DynArray, DeleteIgnoresOutOfRangeParts) {
  DynArray<int32_t> values{0, 1, 2};
  values.Delete(5);
  values.Delete(-1);
  values.Delete(1, 0);
  EXPECT_EQ(values.Length(), 3);
  values.Delete(1, 10);
  EXPECT_EQ(values.Length(), 1);
  values.Delete(0);
  EXPECT_TRUE(values.IsEmpty());
  EXPECT_EQ(values.begin(), nullptr);
}
