#include "model/LineCrossingList.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <utility>

#include "model/DynArray.h"

namespace {

TCrossingInfo Crossing(const char* number, int64_t ms) {
  TCrossingInfo crossing;
  crossing.Number = QString::fromLatin1(number);
  crossing.ElapsedTime = ms;
  return crossing;
}

// The list's crossings as "number@ms" in list order.
QString Listed(const TCrossingList& list) {
  QStringList parts;
  for (const TCrossingInfo& c : list) parts << c.Number + u'@' + QString::number(c.ElapsedTime);
  return parts.join(u' ');
}

}  // namespace

// Copies, moves and clears keep session-time order, arrival order among equal times, and each
// list's crossings its own (the nodes live in a buffer of each list).
TEST(LineCrossingList, CopiesMovesAndClearsKeepTheirOwnCrossingsInOrder) {
  TCrossingList list;
  for (auto [number, ms] : {std::pair{"7", 30000}, {"9", 10000}, {"12", 30000}, {"4", 20000}, {"3", 30000}})
    list.Insert(Crossing(number, ms));
  const QString want = QStringLiteral("9@10000 4@20000 7@30000 12@30000 3@30000");
  ASSERT_EQ(Listed(list), want);

  TCrossingList copy(list);
  list.Insert(Crossing("5", 15000));
  EXPECT_EQ(Listed(copy), want);
  EXPECT_EQ(copy.Length(), 5);
  EXPECT_TRUE(copy.Holds(30000, QStringLiteral("12")));
  EXPECT_FALSE(copy.Holds(15000, QStringLiteral("5")));

  TCrossingList moved(std::move(copy));
  EXPECT_EQ(Listed(moved), want);
  // A list moved from is empty and takes crossings again.
  copy.Insert(Crossing("8", 5000));
  EXPECT_EQ(Listed(copy), QStringLiteral("8@5000"));

  TCrossingList assigned;
  assigned.Insert(Crossing("1", 1000));
  assigned = moved;
  moved.Clear();
  EXPECT_EQ(Listed(assigned), want);
  EXPECT_TRUE(moved.IsEmpty());
  moved.Insert(Crossing("2", 2000));
  EXPECT_EQ(Listed(moved), QStringLiteral("2@2000"));
  assigned = std::move(moved);
  EXPECT_EQ(Listed(assigned), QStringLiteral("2@2000"));
  EXPECT_EQ(list.FirstFrom(16000)->Number, QStringLiteral("4"));

  // A table of lists that stops sharing copies each list; the sharer keeps what it held.
  DynArray<TLineCrossingList> lines;
  lines.SetLength(2);
  lines[1].Crossings = list;
  const DynArray<TLineCrossingList> sharer = lines;
  lines.SetLength(3);
  lines[1].Crossings.Insert(Crossing("6", 40000));
  EXPECT_EQ(sharer[1].Crossings.Length(), 6);
  EXPECT_EQ(lines[1].Crossings.Length(), 7);
  EXPECT_EQ(Listed(lines[2].Crossings), QString());
}
