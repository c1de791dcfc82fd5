#include "feeds/LineFramer.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> Feed(LineFramer& framer, const QList<QByteArray>& chunks) {
  QList<QByteArray> lines;
  QByteArray line;
  for (const QByteArray& chunk : chunks) {
    framer.Append(chunk);
    while (framer.TakeLine(&line)) lines << line;
  }
  return lines;
}

TEST(LineFramer, CutsAtCrLfWhereverTheChunksEnd) {
  struct Case {
    QList<QByteArray> chunks;
    QList<QByteArray> want;
    QByteArray rest;
  };
  const Case cases[] = {
      {{"$A,1\r\n$B,2\r\n"}, {"$A,1\r\n", "$B,2\r\n"}, ""},
      {{"$A,1\r", "\n$B", ",2\r\n"}, {"$A,1\r\n", "$B,2\r\n"}, ""},      // CR and LF in two chunks
      {{"$A,1\n$B,2\r\n"}, {"$A,1\n$B,2\r\n"}, ""},                      // a bare LF ends no line
      {{"$A,1\r\r\n"}, {"$A,1\r\r\n"}, ""},
      {{"$A,1\r\n$B,"}, {"$A,1\r\n"}, "$B,"},                            // the unfinished rest waits
      {{"", "\r\n", "\r\n"}, {"\r\n", "\r\n"}, ""},
  };
  for (const Case& c : cases) {
    LineFramer framer;
    EXPECT_EQ(Feed(framer, c.chunks), c.want) << c.chunks.join("|").toStdString();
    EXPECT_EQ(framer.TakeRest(), c.rest);
  }
}

TEST(LineFramer, OverlongFragmentIsHandedOutInBoundedPieces) {
  LineFramer framer(10);
  const QList<QByteArray> lines = Feed(framer, {"0123456789abcdef", "\r\nok\r\n"});
  // No piece is longer than the bound, and no byte of the feed is lost.
  const QList<QByteArray> want = {"01234567\r\n", "89abcdef\r\n", "ok\r\n"};
  EXPECT_EQ(lines, want);
}

TEST(LineFramer, TakeLinesGivesEveryCompleteLineInOnePiece) {
  LineFramer framer(8);
  framer.Append("ab\r\ncd\r\nefghijklmn\r\nxy");
  EXPECT_EQ(framer.TakeLines(), QByteArray("ab\r\ncd\r\nefghij\r\nklmn\r\n"));
  EXPECT_EQ(framer.TakeLines(), QByteArray());
  framer.Append("z\r\n");
  EXPECT_EQ(framer.TakeLines(), QByteArray("xyz\r\n"));
  EXPECT_EQ(framer.Pending(), 0);
}

}  // namespace
