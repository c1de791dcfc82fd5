#include "model/LineCrossingList.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <vector>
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
  for (const TLineCrossing& c : list) parts << c.Number + u'@' + QString::number(c.ElapsedTime);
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

// A line's crossings of a long session read back in session-time order and in arrival order among
// equal times, whatever order they came in: a run in order, then corrections of old laps sent late
// (each into the middle of the list, past whole chunks of crossings), then the list cleared as a new
// session clears it and filled again. Times are in the units of a feed with TimeScale 3.
TEST(LineCrossingList, ReadsBackWhatWentInAfterLateCorrectionsAndAClear) {
  constexpr int64_t kScale = 3;
  struct Sent {
    QString number;
    int64_t ms;
  };
  const QString numbers[] = {QStringLiteral("7"), QStringLiteral("12"), QStringLiteral("99"), QStringLiteral("3")};
  std::vector<Sent> sent;
  // 500 crossings in order, some at the same time; then 150 late ones, landing all over the list.
  for (int64_t k = 0; k < 500; ++k) sent.push_back({numbers[k % 4], kScale * (90000 + 1500 * (k / 2))});
  for (int64_t k = 0; k < 150; ++k)
    sent.push_back({numbers[(k + 1) % 4], kScale * (90000 + 1500 * ((k * 37) % 250) + 700)});
  sent.push_back({QStringLiteral("5"), kScale * 90000});  // after the two crossings at the first time

  auto want = [](std::vector<Sent> crossings) {
    std::stable_sort(crossings.begin(), crossings.end(), [](const Sent& a, const Sent& b) { return a.ms < b.ms; });
    QStringList parts;
    for (const Sent& c : crossings) parts << c.number + u'@' + QString::number(c.ms);
    return parts.join(u' ');
  };
  TCrossingList list;
  for (int round = 0; round < 2; ++round) {
    for (const Sent& c : sent) list.Insert(Crossing(c.number.toLatin1().constData(), c.ms));
    ASSERT_EQ(list.Length(), static_cast<int32_t>(sent.size()));
    ASSERT_EQ(Listed(list), want(sent)) << round;

    // Backwards, from the end, the same crossings.
    QStringList backwards;
    for (auto it = list.end(); it != list.begin();) {
      --it;
      backwards.prepend(it->Number + u'@' + QString::number(it->ElapsedTime));
    }
    EXPECT_EQ(backwards.join(u' '), want(sent));
    const DynArray<TLineCrossing> copy = list.ToArray();
    ASSERT_EQ(copy.Length(), list.Length());
    int32_t k = 0;
    for (const TLineCrossing& c : list) EXPECT_EQ(copy[k++].ElapsedTime, c.ElapsedTime);

    // The first crossing from a time, and the cars at a time, as a walk of what went in finds them.
    for (const int64_t ms : {int64_t{0}, kScale * 90000, kScale * 90000 + 1, kScale * 91500 + kScale * 700,
                             kScale * 300000, kScale * 464999, kScale * 465000, kScale * 470000}) {
      const Sent* first = nullptr;
      for (const Sent& c : sent)
        if (c.ms >= ms && (!first || c.ms < first->ms)) first = &c;
      const TCrossingList& view = list;
      const auto it = view.FirstFrom(ms);
      if (!first) {
        EXPECT_TRUE(it == view.end()) << ms;
        continue;
      }
      ASSERT_TRUE(it != view.end()) << ms;
      EXPECT_EQ(it->ElapsedTime, first->ms) << ms;
      for (const QString& number : numbers) {
        const bool held =
            std::any_of(sent.begin(), sent.end(), [&](const Sent& c) { return c.ms == ms && c.number == number; });
        EXPECT_EQ(list.Holds(ms, number), held) << ms << ' ' << number.toStdString();
      }
    }
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Listed(list), QString());
  }
}

// A line's list keeps of each crossing what its readers use (the car, the flag, the line, the time
// and the lap), whether it went at the end or into the middle of a full chunk that splits.
TEST(LineCrossingList, EachEntryKeepsTheCarFlagLineTimeAndLap) {
  TCrossingList list;
  for (int32_t k = 0; k < 64; ++k) list.Insert(Crossing("1", 1000 * (k + 1)));
  TCrossingInfo late;
  late.Number = QStringLiteral("44");
  late.TrackStatus = QStringLiteral("Y");
  late.TimeLine = QStringLiteral("T3");
  late.ElapsedTime = 20500;
  late.Lap = 17;
  late.PriorCar = QStringLiteral("1");
  list.Insert(late);
  TCrossingInfo last = late;
  last.Number = QStringLiteral("45");
  last.TrackStatus = QStringLiteral("G");
  last.ElapsedTime = 90000;
  last.Lap = 31;
  list.Insert(last);
  ASSERT_EQ(list.Length(), 66);
  const TCrossingList& read = list;
  const auto middle = read.FirstFrom(20001);
  ASSERT_NE(middle, read.end());
  const auto& got = *middle;
  EXPECT_EQ(got.Number, QStringLiteral("44"));
  EXPECT_EQ(got.TrackStatus, QStringLiteral("Y"));
  EXPECT_EQ(got.TimeLine, QStringLiteral("T3"));
  EXPECT_EQ(got.ElapsedTime, 20500);
  EXPECT_EQ(got.Lap, 17);
  const auto& end = *std::prev(read.end());
  EXPECT_EQ(end.Number, QStringLiteral("45"));
  EXPECT_EQ(end.TrackStatus, QStringLiteral("G"));
  EXPECT_EQ(end.Lap, 31);
  EXPECT_EQ(end.ElapsedTime, 90000);
  EXPECT_TRUE(list.Holds(20500, QStringLiteral("44")));
}
