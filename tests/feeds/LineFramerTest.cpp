#include "feeds/LineFramer.h"

#include <QList>
#include <vector>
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
      {{"$A,1\r", "\n$B", ",2\r\n"}, {"$A,1\r\n", "$B,2\r\n"}, ""},  // CR and LF in two chunks
      {{"$A,1\n$B,2\r\n"}, {"$A,1\n$B,2\r\n"}, ""},                  // a bare LF ends no line
      {{"$A,1\r\r\n"}, {"$A,1\r\r\n"}, ""},
      {{"$A,1\r\n$B,"}, {"$A,1\r\n"}, "$B,"},  // the unfinished rest waits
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

// The results feed: any line end, garbage left out up to the next line that begins with "$", and
// every byte handed back beside the lines so the raw log can keep it.
TEST(LineFramer, AnyLineEndAndGarbageTable) {
  struct Case {
    const char* name;
    QList<QByteArray> chunks;
    QByteArray want;
  };
  const Case cases[] = {
      {"crlf", {"$A,1\r\n$B,2\r\n"}, "$A,1\r\n$B,2\r\n"},
      {"lf", {"$A,1\n$B,2\n"}, "$A,1\r\n$B,2\r\n"},
      {"cr", {"$A,1\r$B,2\r"}, "$A,1\r\n$B,2\r\n"},
      {"mixed, split", {"$A,1\r", "\n$B,2\n$C", ",3\r", "$D,4\r\n\r\n"}, "$A,1\r\n$B,2\r\n$C,3\r\n$D,4\r\n"},
      // A record with a stray control byte is still the record (the decoder drops the byte); a line
      // that does not begin as one is garbage.
      {"control bytes",
       {"$A,1\r\n$B\x01\x02\r\n\x01no dollar\r\nstill none\r\n$C,3\r\n"},
       "$A,1\r\n$B\x01\x02\r\n$C,3\r\n"},
      {"nul before the record",
       {QByteArrayLiteral("\0$A,1\r\n$B,\0\"2\"\r\n")},
       QByteArrayLiteral("\0$A,1\r\n$B,\0\"2\"\r\n")},
      {"over-long",
       {"$A,1\r\n", QByteArray(40, 'z'), QByteArray(40, 'y') + "$B\r\n", "x$C\r\n$D,4\r\n"},
       "$A,1\r\n$D,4\r\n"},
      {"tab and high bytes", {"$A\t1\t\xE9\xA6\r\n"}, "$A\t1\t\xE9\xA6\r\n"},
      // The stream ends inside a record: without its end it is none (its bytes stay in the raw).
      {"cut off at the end", {"$A,1\r\n$COMP,\"27\",\"27\",3,\"MS2"}, "$A,1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFramer framer(32, LineFramer::Mode::AnyLineEnd);
    QByteArray lines;
    QByteArray raw;
    for (const QByteArray& chunk : c.chunks) {
      framer.Append(chunk);
      std::vector<LineFramer::Framed> framed;
      framer.TakeFramed(framed);
      for (const auto& f : framed) {
        lines += f.line;
        raw += f.raw;
      }
    }
    std::vector<LineFramer::Framed> last;
    framer.TakeFramed(last, true);
    for (const auto& f : last) {
      lines += f.line;
      raw += f.raw;
    }
    EXPECT_EQ(lines, c.want);
    EXPECT_EQ(raw, c.chunks.join());
  }
}

}  // namespace
