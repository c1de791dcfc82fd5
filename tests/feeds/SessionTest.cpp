// Two sessions in one process: two races fed in turns, each to its own session, each ends as if it
// had been fed alone.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/FieldDigests.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "feeds/ZidTestSupport.h"
#include "model/DerivedOrders.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"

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
    const int32_t index = GetCompetitorIndex(a, onlyInA, -1, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(a.LiveCompetitors[index].RegNr, onlyInA);
  }
  {
    const SessionScope use(b);
    EXPECT_EQ(GetCompetitorIndex(b, onlyInA, -1, false), -1);
  }
}

// Two sessions held at once, the first in the middle of a drain: what the second's windows work out
// of it (section ranks, track orders) is worked out for it alone, whole, and the first's ranks wait
// for the end of its own drain. Neither is current.
TEST(Session, TwoSessionsHeldAtOnceKeepTheirOwnOrdersAndSectionResults) {
  rmontest::DecoderFixture fa, fb;
  Session a, b;
  fa.decoder.SetSession(a);
  fb.decoder.SetSession(b);
  InputDrain drainA(fa.decoder), drainB(fb.decoder);
  // Half a race each: the cars are still running.
  ReplayRawLog(Halves(RaceLog(Race(12, 5))).first, fa.decoder, drainA);
  ReplayRawLog(Halves(RaceLog(Race(7, 9))).first, fb.decoder, drainB);
  // Another "no time" in b's ranks than in a's.
  b.LiveSessionInfo.TimeScale = 3;
  for (Session* session : {&a, &b}) {
    PointDisplayAtLive(*session);
    UpdateAllSectionRanks(*session);
    BuildTrackOrders(*session, false);
  }
  const QByteArray ranksA = testsupport::SectionRanksDigest(a);
  const QByteArray ranksB = testsupport::SectionRanksDigest(b);
  // b's ranks rubbed out, to be worked out again.
  for (TCompetitorInfo& car : b.LiveCompetitors)
    for (TLapTimes* lap : {&car.BestLap, &car.BestSections, &car.BestLineLap}) {
      lap->Rank = 0;
      for (TSectionTimes& entry : lap->SectionTimes) entry.Rank = 0;
    }
  ASSERT_NE(testsupport::SectionRanksDigest(b), ranksB);
  ASSERT_GE(b.OnTrackOrder.Length(), 3);
  const int32_t pitting = b.OnTrackOrder[1].CompetitorIndex;
  auto listed = [pitting](const TArrayOfScoreboard& order) {
    return std::any_of(order.begin() + 1, order.end(),
                       [pitting](const TScoreboard& entry) { return entry.CompetitorIndex == pitting; });
  };
  {
    // a's drain: its ranks are left pending, its track orders follow the cars its records name.
    const DerivedOrdersDeferral drainOfA(a);
    const TrackOrderFollowing followingA(a);
    UpdateAllSectionRanks(a);
    EXPECT_TRUE(DerivedOrdersPending(a));

    UpdateAllSectionRanks(b);
    EXPECT_FALSE(DerivedOrdersPending(b));
    EXPECT_EQ(testsupport::SectionRanksDigest(b), ranksB);
    // b's leader on the road goes into the pit lane, named by no record: b is in no drain, so its
    // next build reads every car.
    BuildTrackOrders(b, false);
    b.LiveCompetitors[pitting].Status = QStringLiteral("In Pit");
    BuildTrackOrders(b, false);
    EXPECT_TRUE(DerivedOrdersPending(a));
  }
  EXPECT_FALSE(listed(b.OnTrackOrder));
  EXPECT_TRUE(listed(b.PitLaneOrder));
  EXPECT_FALSE(DerivedOrdersPending(a));
  EXPECT_EQ(testsupport::SectionRanksDigest(a), ranksA);
}

// The ZID client's drain and its replay fill the session it was given, whichever is current: two
// provider streams in turns, the first halves through the drain, the second ones replayed.
namespace {

// The log in pieces of `lines` lines each.
QList<QByteArray> Pieces(const QByteArray& log, int lines) {
  QList<QByteArray> pieces;
  qsizetype from = 0;
  while (from < log.size()) {
    qsizetype to = from;
    for (int k = 0; k < lines && to < log.size(); ++k) {
      const qsizetype end = log.indexOf('\n', to);
      to = end < 0 ? log.size() : end + 1;
    }
    pieces << log.mid(from, to - from);
    from = to;
  }
  return pieces;
}

// The headless summary of a race decoded alone, into a session of its own.
QByteArray SummaryAlone(const QByteArray& log) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  Session session;
  f.decoder.SetSession(session);
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  const SessionScope use(session);
  return SessionSummaryCsv(CurrentSession());
}

}  // namespace

// Two races decoded side by side, a few lines of each in turn through two decoders writing the
// same session database, each to its own session: each gives the summary it gives decoded alone.
TEST(Session, TwoRacesDecodedSideBySideGiveEachItsOwnSummary) {
  const QByteArray logA = RaceLog(Race(12, 5));
  const QByteArray logB = RaceLog(Race(7, 9));
  const QByteArray aloneA = SummaryAlone(logA);
  const QByteArray aloneB = SummaryAlone(logB);
  ASSERT_NE(aloneA, aloneB);

  rmontest::DecoderFixture fa;
  fa.OpenDatabase();
  rmontest::DecoderFixture fb;
  Session a, b;
  fa.decoder.SetSession(a);
  fb.decoder.SetSession(b);
  InputDrain drainA(fa.decoder), drainB(fb.decoder);
  const QList<QByteArray> piecesA = Pieces(logA, 37);
  const QList<QByteArray> piecesB = Pieces(logB, 23);
  for (qsizetype k = 0; k < std::max(piecesA.size(), piecesB.size()); ++k) {
    if (k < piecesA.size()) ReplayRawLog(piecesA[k], fa.decoder, drainA);
    if (k < piecesB.size()) ReplayRawLog(piecesB[k], fb.decoder, drainB);
  }
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
  QByteArray sideA, sideB;
  {
    const SessionScope use(a);
    sideA = SessionSummaryCsv(CurrentSession());
  }
  {
    const SessionScope use(b);
    sideB = SessionSummaryCsv(CurrentSession());
  }
  EXPECT_EQ(sideA.toStdString(), aloneA.toStdString());
  EXPECT_EQ(sideB.toStdString(), aloneB.toStdString());
}

TEST(Session, TwoZidRacesFedInTurnsEachToItsOwnSession) {
  RaceOptions optionsA = Race(12, 5), optionsB = Race(7, 9);
  optionsA.ZidTiming = optionsB.ZidTiming = true;
  RaceLogStats statsA, statsB;
  const auto [a1, a2] = Halves(ZidRaceLog(optionsA, &statsA));
  const auto [b1, b2] = Halves(ZidRaceLog(optionsB, &statsB));

  rmontest::DecoderFixture model;
  zidtest::Harness ha, hb;
  Session a, b;
  ha.client.SetSession(a);
  hb.client.SetSession(b);
  for (const auto& [h, part] : {std::pair{&ha, a1}, {&hb, b1}}) {
    h->client.inputstream.Append(part);
    h->client.tmrProcessZIDTimer();
  }
  for (const auto& [h, part] : {std::pair{&ha, a2}, {&hb, b2}}) {
    QFile file(h->dir.filePath(QStringLiteral("replayed.log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(part);
    file.close();
    ASSERT_TRUE(h->client.StartReplay(file.fileName()));
    h->client.ReplayStep(1000000);
  }
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
  // Every car of each race with the laps it ran, in its own session only.
  for (const auto& [session, stats] : {std::pair{&a, &statsA}, {&b, &statsB}}) {
    ASSERT_EQ(session->LiveCompetitors.Length(), static_cast<int32_t>(stats->Cars.size()) + 1);
    for (const RaceCarStats& g : stats->Cars) {
      const auto car =
          std::find_if(session->LiveCompetitors.begin(), session->LiveCompetitors.end(),
                       [&g](const TCompetitorInfo& c) { return c.RegNr == QString::fromLatin1(g.Number); });
      ASSERT_NE(car, session->LiveCompetitors.end()) << g.Number.toStdString();
      EXPECT_EQ(car->Laps, g.Laps) << g.Number.toStdString();
    }
  }
}
