// Section ranks and comparisons left pending across runs of line crossings and worked out once
// give the model that working them out at every crossing gives: the same log replayed both ways,
// compared at the end of every drain (the whole snapshot plus the bests and orders beside it). The
// track orders sorted from their last order are checked against the insertion walk the same way.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <vector>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/DerivedOrders.h"
#include "model/GapText.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "store/BlockCodec.h"
#include "store/SnapshotStream.h"

namespace {

void AppendOrder(QByteArray& out, const TArrayOfScoreboard& order) {
  out += "|order";
  for (const TScoreboard& entry : order)
    out += QByteArray::number(entry.CompetitorIndex) + ':' + QByteArray::number(entry.Laps) + ',';
}

// The state of the model at the end of one drain, as a digest.
QByteArray ModelDigest() {
  EXPECT_FALSE(DerivedOrdersPending());
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(), bytes, &error)) << error.toStdString();
  {
    ByteWriter writer(bytes);
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().SessionBestLap));
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().DefaultLap));
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().YellowLap));
    for (const TClassLeader& leader : CurrentSession().ClassLeaders) EXPECT_TRUE(WriteBlockOf(writer, leader));
    writer.Finish();
  }
  for (const TArrayOfScoreboard* order :
       {&CurrentSession().RankOrder, &CurrentSession().BestLapOrder, &CurrentSession().ValidLapOrder,
        &CurrentSession().OnTrackOrder, &CurrentSession().PitLaneOrder, &CurrentSession().TrackAndPitOrder,
        &CurrentSession().TrackPositionOrder})
    AppendOrder(bytes, *order);
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Replays the log from a fresh model; one digest per drain and one at the end.
// `everyPacket` also takes a digest after each packet, as a reader there sees the model (it works
// out what is pending first).
std::vector<QByteArray> ReplayDigests(const QByteArray& log, bool defer, bool ordersFromLast = true,
                                      bool everyPacket = false) {
  TrackOrdersFromLastOrder = ordersFromLast;
  rmontest::DecoderFixture f;
  DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  drain.DeferDerivedOrders = defer;
  std::vector<QByteArray> digests;
  drain.OnDrainEnd = [&digests] { digests.push_back(ModelDigest()); };
  if (everyPacket)
    drain.OnPacket = [&digests](int32_t) {
      EnsureDerivedOrders();
      digests.push_back(ModelDigest());
    };
  VerifyPreparedField = true;
  PreparedFieldMisses = 0;
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  VerifyPreparedField = false;
  EXPECT_EQ(stats.ErrorLogEntries, 0);
  EXPECT_EQ(PreparedFieldMisses, 0) << "a crossing found a car's ranked records unprepared";
  digests.push_back(ModelDigest());
  TrackOrdersFromLastOrder = true;
  return digests;
}

void ExpectSameDigests(const std::vector<QByteArray>& want, const std::vector<QByteArray>& got) {
  ASSERT_EQ(want.size(), got.size());
  ASSERT_GT(want.size(), 2u);
  for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(want[k], got[k]) << "first difference after drain " << k;
}

// The old way throughout (every crossing ranks, every order walks) against the fast ways.
void ExpectSameModelBothWays(const QByteArray& log, bool everyPacket = false) {
  const std::vector<QByteArray> eager = ReplayDigests(log, false, false, everyPacket);
  ExpectSameDigests(eager, ReplayDigests(log, true, false, everyPacket));
  ExpectSameDigests(eager, ReplayDigests(log, true, true, everyPacket));
}

// The log of a generated race of this field.
QByteArray GeneratedRace(int32_t cars, int32_t classes, double hours, uint64_t seed) {
  RaceOptions options;
  options.Cars = cars;
  options.Classes = classes;
  options.Hours = hours;
  options.Seed = seed;
  return RaceLog(options);
}

}  // namespace

TEST(DerivedOrders, DeferredRanksGiveTheSameModelOnTheSebringCapture) {
  ExpectSameModelBothWays(
      testsupport::ReadFile(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009/input.log")));
}

TEST(DerivedOrders, DeferredRanksGiveTheSameModelOnAGeneratedRace) {
  ExpectSameModelBothWays(GeneratedRace(24, 3, 1.5, 7));
}

// Crossings that reach the feed after a later one of their car (late crossings) still change the
// car's section times and bests, but do not rank; deferred ranks must not take those changes in,
// at any packet. Each fast way has a test of its own (a digest at every packet is slow).
static QByteArray LateCrossingsRace() {
  QList<QByteArray> lines = GeneratedRace(6, 2, 0.1, 11).split('\n');
  // Every fifth crossing of a car away from the lap line moves behind that car's next crossing.
  int32_t seen = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QList<QByteArray> r = lines[i].split(',');
    if (r.size() < 4 || r[0] != "$L" || r[1] == "SC" || r[3].startsWith("SF") || ++seen % 5 != 0) continue;
    for (qsizetype j = i + 1; j < lines.size(); ++j) {
      const QList<QByteArray> next = lines[j].split(',');
      if (next.size() < 2 || next[0] != "$L" || next[1] != r[1]) continue;
      lines.move(i, j);
      break;
    }
  }
  return lines.join('\n');
}

TEST(DerivedOrders, DeferredRanksGiveTheSameModelWithLateCrossings) {
  const QByteArray log = LateCrossingsRace();
  ExpectSameDigests(ReplayDigests(log, false, false, true), ReplayDigests(log, true, false, true));
}

TEST(DerivedOrders, DeferredRanksAndOrdersFromTheLastOrderGiveTheSameModelWithLateCrossings) {
  const QByteArray log = LateCrossingsRace();
  ExpectSameDigests(ReplayDigests(log, false, false, true), ReplayDigests(log, true, true, true));
}

// The class ranking hands on a car's last gap texts when they come out the same: every drain ends
// with the model that making them all again gives.
TEST(DerivedOrders, KeptClassGapTextsGiveTheSameModel) {
  const QByteArray log = GeneratedRace(24, 3, 1.5, 3);
  ClassGapTextMemos = false;
  const std::vector<QByteArray> madeAgain = ReplayDigests(log, true);
  ClassGapTextMemos = true;
  ExpectSameDigests(madeAgain, ReplayDigests(log, true));
}

TEST(DerivedOrders, NothingIsPendingOutsideADrainAndTheLastDeferralWorksThemOut) {
  EXPECT_FALSE(DerivedOrdersPending());
  {
    DerivedOrdersDeferral outer;
    UpdateAllSectionRanks();
    EXPECT_TRUE(DerivedOrdersPending());
    { DerivedOrdersDeferral inner; }
    EXPECT_TRUE(DerivedOrdersPending());
  }
  EXPECT_FALSE(DerivedOrdersPending());
}
