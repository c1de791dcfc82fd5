// The ZID fuzz entry run as an ordinary test over deterministic mutations of the dispatch fixture,
// so every build exercises the cutter and dispatcher on damaged input.

#include <gtest/gtest.h>

#include <random>

#include "common/TestSupport.h"
#include "fuzz/ZidDispatchFuzz.cpp"

namespace {

TEST(ZidDispatchFuzz, MutationsOfTheFixtureEndCleanly) {
  const QByteArray fixture = testsupport::ReadFile(testsupport::DataFile(QStringLiteral("zid/dispatch.log")));
  QList<QByteArray> seeds = fixture.split('\n');
  seeds << fixture;
  std::mt19937 random(20261212);
  auto below = [&](qsizetype n) { return qsizetype(random() % uint32_t(std::max<qsizetype>(n, 1))); };
  const char* pieces[] = {":", "\r\n", "\r", "\"", "\\", "{", "}", "[", "]", "\\u00", "1e999", "-0", "null", "\xff", "\xc3"};
  for (int round = 0; round < 1500; ++round) {
    QByteArray bytes = seeds[below(seeds.size())];
    const int mutations = 1 + int(below(4));
    for (int m = 0; m < mutations; ++m) {
      switch (below(4)) {
        case 0:
          if (!bytes.isEmpty()) bytes[below(bytes.size())] = char(random());
          break;
        case 1:
          bytes.insert(below(bytes.size() + 1), pieces[below(qsizetype(std::size(pieces)))]);
          break;
        case 2:
          if (!bytes.isEmpty()) bytes.remove(below(bytes.size()), 1 + below(8));
          break;
        default:
          bytes.truncate(below(bytes.size() + 1));
      }
    }
    zidfuzz::RunOne(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  }
  EXPECT_EQ(zidfuzz::Client().ZIDStartParsingTime, 0.0);
  EXPECT_GT(zidfuzz::Client().proccount, 1500);
}

}  // namespace
