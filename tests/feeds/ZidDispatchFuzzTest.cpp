// The ZID fuzz entry run as an ordinary test over deterministic mutations of the dispatch fixture,
// so every build exercises the cutter and dispatcher on damaged input.

#include <gtest/gtest.h>

#include <random>

#include "RmonTestSupport.h"
#include "common/TestSupport.h"
#include "feeds/FeedBounds.h"
#include "feeds/RaceGenerator.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "fuzz/ZidDispatchFuzz.cpp"

namespace {

// Damaged copies of the seeds through the fuzz entry: bytes changed, pieces of syntax and numbers
// out of every range put in, parts cut out, lines cut short.
void RunMutations(const QList<QByteArray>& seeds, int rounds, uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](qsizetype n) { return qsizetype(random() % uint32_t(std::max<qsizetype>(n, 1))); };
  const char* pieces[] = {":",     "\r\n",   "\r", "\"",   "\\",   "{",    "}",  "[",          "]",
                          "\\u00", "1e999",  "-0", "null", "\xff", "\xc3", "-3", "2147483648", "99999999999999999999",
                          "5000",  "100000", "{}", "\"x\""};
  for (int round = 0; round < rounds; ++round) {
    QByteArray bytes = seeds[below(seeds.size())];
    const int mutations = 1 + int(below(4));
    for (int m = 0; m < mutations; ++m) {
      switch (below(4)) {
        case 0:
          if (!bytes.isEmpty()) bytes[below(bytes.size())] = char(random());
          break;
        case 1: bytes.insert(below(bytes.size() + 1), pieces[below(qsizetype(std::size(pieces)))]); break;
        case 2:
          if (!bytes.isEmpty()) bytes.remove(below(bytes.size()), 1 + below(8));
          break;
        default: bytes.truncate(below(bytes.size() + 1));
      }
    }
    zidfuzz::RunOne(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  }
}

TEST(ZidDispatchFuzz, MutationsOfTheFixtureEndCleanly) {
  const QByteArray fixture = testsupport::ReadFile(testsupport::DataFile(QStringLiteral("zid/dispatch.log")));
  QList<QByteArray> seeds = fixture.split('\n');
  seeds << fixture;
  const int64_t before = zidfuzz::Client().proccount;
  RunMutations(seeds, 1500, 20261212);
  EXPECT_EQ(zidfuzz::Client().ZIDStartParsingTime, 0.0);
  EXPECT_GT(zidfuzz::Client().proccount - before, 1500);
}

// The session channel of a generated race, damaged: every decoder of the channel meets bad numbers.
TEST(ZidDispatchFuzz, MutationsOfTheSessionChannelEndCleanly) {
  rmontest::DecoderFixture model;
  RaceOptions options;
  options.Cars = 8;
  options.Classes = 2;
  options.Hours = 0.2;
  QList<QByteArray> seeds;
  for (const QByteArray& line : ZidRaceLog(options).split('\n'))
    if (!line.trimmed().isEmpty()) seeds << line.trimmed();
  // The whole race first, so the damaged standings meet a known field and track.
  for (const QByteArray& line : seeds)
    zidfuzz::RunOne(reinterpret_cast<const uint8_t*>(line.constData()), size_t(line.size()));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 9);
  ASSERT_GT(CurrentSession().RankOrder.Length(), 8);
  RunMutations(seeds, 1500, 20261213);
  EXPECT_EQ(zidfuzz::Client().ZIDStartParsingTime, 0.0);
  EXPECT_LE(CurrentSession().TrackData.TimeLines.Length(), kMaxTimingLoops + 8);
  EXPECT_LE(CurrentSession().TrackData.Sections.Length(), kMaxSectionEntries);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) EXPECT_LE(car.LapTimes.Length(), kMaxLapEntries);
  EXPECT_LE(CurrentSession().RankOrder.Length(), kMaxOrderPosition + 1);
}

// The hostile seeds (tests/data/seeds/zid) whole: each once broke the ranking, the stints, a flag
// period or a lap list; the session they leave ranks and holds only what a session holds.
TEST(ZidDispatchFuzz, HostileSeedsLeaveASoundSession) {
  rmontest::DecoderFixture model;
  const QByteArray hostile = testsupport::ReadFile(testsupport::DataFile(QStringLiteral("seeds/zid/hostile.log")));
  for (const QByteArray& line : hostile.split('\n'))
    if (!line.trimmed().isEmpty())
      zidfuzz::RunOne(reinterpret_cast<const uint8_t*>(line.constData()), size_t(line.trimmed().size()));
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    EXPECT_LE(car.LapTimes.Length(), 600) << car.RegNr.toStdString();
    EXPECT_TRUE(InFeedRange(car.ElapsedTime, -1, INT32_MAX)) << car.RegNr.toStdString();
    EXPECT_TRUE(InFeedRange(car.LapTime, -1, INT32_MAX)) << car.RegNr.toStdString();
  }
  const int32_t car7 = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  ASSERT_GE(car7, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[car7].Stints.Length(), 2) << "the stints sent twice are found again";
  for (const TFlagInfo& period : CurrentSession().FlagPeriods) EXPECT_GE(period.ElapsedTime, 0);
  EXPECT_NO_THROW(ComputeDisplayRanks(CurrentSession()));
}

}  // namespace
