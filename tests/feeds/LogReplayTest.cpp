// The replay hands over lines that already end in CR LF as whole stretches of the log and the others
// one by one: however a log ends its lines, the drain must get the same records.

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"

namespace {

struct Replayed {
  LogReplayStats stats;
  std::string summary;
};

Replayed Replay(const QByteArray& log) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  Replayed r;
  r.stats = ReplayRawLog(log, f.decoder, drain);
  r.summary = SessionSummaryCsv(CurrentSession()).toStdString();
  return r;
}

}  // namespace

TEST(LogReplay, LineEndsMarkersAndBlankLinesGiveTheSameSession) {
  const QByteArray capture = testsupport::ReadFile(testsupport::DataFile("../golden/sebring-2009/input.log"));
  QList<QByteArray> lines = capture.split('\n');
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  ASSERT_GT(lines.size(), 3 * kReplayLinesPerDrain);

  QByteArray crlf, lf, mixed;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    crlf += lines[i] + "\r\n";
    lf += lines[i] + '\n';
    // Mixed line ends, with the program's markers and blank lines between stretches; the last line
    // has no end at all.
    if (i % 97 == 5) mixed += "*** marker\r\n";
    if (i % 89 == 7) mixed += "\r\n\n";
    mixed += lines[i];
    if (i + 1 < lines.size()) mixed += i % 3 == 0 ? "\n" : "\r\n";
  }

  const Replayed want = Replay(crlf);
  EXPECT_EQ(want.stats.Lines, lines.size());
  EXPECT_GT(want.stats.Packets, 0);
  for (const QByteArray* log : {&lf, &mixed}) {
    const Replayed got = Replay(*log);
    EXPECT_EQ(got.stats.Lines, want.stats.Lines);
    EXPECT_EQ(got.stats.Packets, want.stats.Packets);
    EXPECT_EQ(got.stats.ErrorLogEntries, want.stats.ErrorLogEntries);
    EXPECT_EQ(got.summary, want.summary);
  }
  EXPECT_GT(Replay(mixed).stats.MarkerLines, 0);
}
