// Two sessions in one process: two races fed in turns, each to its own session, each ends as if it
// had been fed alone.

#include <gtest/gtest.h>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/Registry.h"

namespace {

RaceOptions Race(int32_t cars, int32_t seed) {
  RaceOptions options;
  options.Cars = cars;
  options.Classes = 2;
  options.Hours = 0.5;
  options.Seed = seed;
  return options;
}

// The log cut at the line boundary nearest its middle.
std::pair<QByteArray, QByteArray> Halves(const QByteArray& log) {
  const qsizetype cut = log.indexOf('\n', log.size() / 2) + 1;
  return {log.left(cut), log.mid(cut)};
}

void ExpectRace(const Session& session, const RaceLogStats& generated) {
  // The generator's cars and its safety car.
  ASSERT_EQ(session.LiveCompetitors.Length(), static_cast<int32_t>(generated.Cars.size()) + 1);
  for (const RaceCarStats& g : generated.Cars) {
    const QString number = QString::fromLatin1(g.Number);
    const TCompetitorInfo* car = nullptr;
    for (const TCompetitorInfo& c : session.LiveCompetitors)
      if (c.RegNr == number) car = &c;
    ASSERT_NE(car, nullptr) << g.Number.toStdString();
    EXPECT_EQ(car->Laps, g.Laps) << g.Number.toStdString();
    EXPECT_EQ(car->PitStops, g.PitStops + (g.Retired ? 1 : 0)) << g.Number.toStdString();
  }
}

}  // namespace

TEST(Session, TwoRacesFedInTurnsEachToItsOwnSession) {
  RaceLogStats statsA, statsB;
  const auto [a1, a2] = Halves(RaceLog(Race(12, 5), &statsA));
  const auto [b1, b2] = Halves(RaceLog(Race(7, 9), &statsB));

  rmontest::DecoderFixture fa, fb;
  Session a, b;
  // Each decoder and its drain fill the session they were given, whichever is current.
  fa.decoder.SetSession(a);
  fb.decoder.SetSession(b);
  InputDrain drainA(fa.decoder), drainB(fb.decoder);
  for (const auto& [fixture, drain, part] :
       {std::tuple{&fa, &drainA, a1}, {&fb, &drainB, b1}, {&fa, &drainA, a2}, {&fb, &drainB, b2}}) {
    const LogReplayStats stats = ReplayRawLog(part, fixture->decoder, *drain);
    EXPECT_EQ(stats.ErrorLogEntries, 0);
  }
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
  ExpectRace(a, statsA);
  ExpectRace(b, statsB);

  // Number lookups answer from the current session's table, not from the one looked up before.
  const QString onlyInA = QString::fromLatin1(statsA.Cars.back().Number);
  {
    const SessionScope use(a);
    const int32_t index = GetCompetitorIndex(onlyInA, -1, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(a.LiveCompetitors[index].RegNr, onlyInA);
  }
  {
    const SessionScope use(b);
    EXPECT_EQ(GetCompetitorIndex(onlyInA, -1, false), -1);
  }
}
