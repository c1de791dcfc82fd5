// Section ranks and comparisons left pending across runs of line crossings and worked out once
// give the model that working them out at every crossing gives: the same log replayed both ways,
// compared at the end of every drain (the whole snapshot plus the bests and orders beside it). The
// track orders sorted from their last order are checked against the insertion walk the same way.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <functional>
#include <vector>

#include "common/FieldDigests.h"
#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/ClassRanks.h"
#include "model/DerivedOrders.h"
#include "model/FuelWindows.h"
#include "model/GapText.h"
#include "model/LapDetails.h"
#include "model/LapPositionLists.h"
#include "model/ModelSettings.h"
#include "model/ModelTuning.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "store/BlockCodec.h"
#include "store/SnapshotStream.h"

namespace {

using testsupport::AppendOrder;
using testsupport::SectionRanksDigest;
using testsupport::TrackOrdersDigest;

// The state of the model at the end of one drain, as a digest.
QByteArray ModelDigest() {
  EXPECT_FALSE(DerivedOrdersPending(CurrentSession()));
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(CurrentSession()), bytes, &error)) << error.toStdString();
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
  Tuning().TrackOrdersFromLastOrder = ordersFromLast;
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  drain.DeferDerivedOrders = defer;
  std::vector<QByteArray> digests;
  hooks.OnDrainEnd = [&digests] { digests.push_back(ModelDigest()); };
  if (everyPacket)
    hooks.OnPacket = [&digests](const RmonResult&) {
      EnsureDerivedOrders(CurrentSession());
      digests.push_back(ModelDigest());
      return true;
    };
  Tuning().VerifyPreparedField = true;
  Tuning().PreparedFieldMisses = 0;
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  Tuning().VerifyPreparedField = false;
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  EXPECT_EQ(Tuning().PreparedFieldMisses, 0) << "a crossing found a car's ranked records unprepared";
  digests.push_back(ModelDigest());
  Tuning().TrackOrdersFromLastOrder = true;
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

// Halfway through the race one car's entry records move it to the next class, and at the
// three-quarter mark another's; their later entry records put them back.
QByteArray ClassChangeRace() {
  QList<QByteArray> lines = GeneratedRace(14, 3, 0.6, 6).split('\n');
  QByteArray moved;
  for (const qsizetype from : {lines.size() / 2, lines.size() * 3 / 4}) {
    for (qsizetype i = from; i < lines.size(); ++i) {
      QList<QByteArray> r = lines[i].split(',');
      if (r.size() < 8 || r[0] != "$A" || r[1] == moved || r[1] == "\"SC\"") continue;
      moved = r[1];
      const QByteArray other = QByteArray::number(r[7].trimmed().toInt() % 3 + 1);
      r[7] = other;
      lines[i] = r.join(',');
      QList<QByteArray> comp = lines[i + 1].split(',');
      if (comp.size() > 3 && comp[0] == "$COMP") {
        comp[3] = other;
        lines[i + 1] = comp.join(',');
      }
      break;
    }
  }
  return lines.join('\n');
}

// The class changes of ClassChangeRace, and more entry records mid-race: a car that joins the field
// after the start (at 40 %), and a car retired by its entry record (at 70 %).
QByteArray EntryRecordsRace() {
  QList<QByteArray> lines = ClassChangeRace().split('\n');
  const qsizetype retireAt = lines.size() * 7 / 10;
  for (qsizetype i = retireAt; i < lines.size(); ++i) {
    QList<QByteArray> r = lines[i].split(',');
    if (r.size() < 8 || r[0] != "$A" || r[1] == "\"SC\"") continue;
    r[6] = "\"Ret\"";
    lines[i] = r.join(',');
    break;
  }
  lines.insert(lines.size() * 4 / 10, "$COMP,\"77\",\"77\",2,\"Late\",\"Entry\",\"Ligier\",\"FRA\"");
  lines.insert(lines.size() * 4 / 10, "$A,\"77\",\"77\",7700077,\"Late\",\"Entry\",\"Ligier\",2");
  return lines.join('\n');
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

namespace {

// How a replay of the track orders runs: the pit lane merged or not, the session's TimeScale set
// before every record (above 1), and every `hookChangesEvery`th packet a hook that takes a car off
// the track as the shell's steps may (and says so).
struct TrackOrderRun {
  bool mergePitLane = false;
  int32_t timeScale = 1;
  int32_t hookChangesEvery = 0;
};

struct TrackOrderReplay {
  std::vector<QByteArray> digests;
  int64_t keptBuilds = 0;  // builds that moved the kept orders on
  int64_t wholeBuilds = 0;
};

// Replays the log with the track orders following the named cars or reading the whole field at
// every build: the track orders before and after every line, the whole model at the end of every
// drain.
TrackOrderReplay TrackOrderDigests(const QByteArray& log, bool follow, const TrackOrderRun& run = {}) {
  Tuning().FollowTrackOrderCars = follow;
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  CurrentSettings().MainOptions.MergePitLane = run.mergePitLane;
  TrackOrderReplay replay;
  std::vector<QByteArray>& digests = replay.digests;
  hooks.OnBeforePacket = [&digests, &run](QByteArrayView) {
    if (run.timeScale > 1) CurrentSession().LiveSessionInfo.TimeScale = run.timeScale;
    digests.push_back(TrackOrdersDigest());
  };
  int32_t packets = 0;
  hooks.OnPacket = [&](const RmonResult&) {
    digests.push_back(TrackOrdersDigest());
    ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
    if (run.hookChangesEvery <= 0 || ++packets % run.hookChangesEvery != 0 || cars.IsEmpty()) return false;
    // Another car than the packet's each time: set aside as a hidden car is.
    TCompetitorInfo& car = cars[(packets / run.hookChangesEvery * 7) % cars.Length()];
    if (car.Status != QLatin1String("Active")) return false;
    car.Status = QStringLiteral("(Active)");
    return true;
  };
  hooks.OnDrainEnd = [&digests] { digests.push_back(ModelDigest()); };
  Tuning().VerifyTrackOrderCars = true;
  Tuning().TrackOrderCarMisses = 0;
  const int64_t keptBefore = Tuning().KeptTrackOrderBuilds;
  const int64_t wholeBefore = Tuning().WholeTrackOrderBuilds;
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  replay.keptBuilds = Tuning().KeptTrackOrderBuilds - keptBefore;
  replay.wholeBuilds = Tuning().WholeTrackOrderBuilds - wholeBefore;
  Tuning().VerifyTrackOrderCars = false;
  Tuning().FollowTrackOrderCars = true;
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  EXPECT_EQ(Tuning().TrackOrderCarMisses, 0) << "a build trusted a copy of a car that its record no longer matched";
  digests.push_back(ModelDigest());
  return replay;
}

// Every fourth crossing of a line right after another car's crossing of the same line takes that
// car's time: two cars tied on the line, the order then decided by the later words of its rule.
QByteArray TiedCrossingsRace() {
  QList<QByteArray> lines = GeneratedRace(10, 2, 0.3, 5).split('\n');
  int32_t seen = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QList<QByteArray> r = lines[i].split(',');
    const QList<QByteArray> before = lines[i - 1].split(',');
    if (r.size() < 6 || before.size() < 6 || r[0] != "$L" || before[0] != "$L" || r[2] != before[2] ||
        r[1] == before[1] || ++seen % 4 != 0)
      continue;
    r[5] = before[5];
    lines[i] = r.join(',');
  }
  return lines.join('\n');
}

// A race over midnight: the session time of day starts again from zero.
QByteArray MidnightRace() {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 2;
  options.Hours = 0.5;
  options.Seed = 8;
  options.StartTimeOfDayMs = (23 * 60 + 45) * 60000;
  return RaceLog(options);
}

}  // namespace

// Two classes whose leaders are not the overall leader, cars in the pit lane (merged with the track
// and not), retirements, yellows behind the safety car, ties on the line, late crossings (a car that
// drops back a line), TimeScale 3, a hook that changes a car, midnight and the real capture: the
// orders kept from build to build and built from the copy kept of the named cars are the orders built
// from the whole field, before and after every line; and most builds move the kept orders on.
TEST(DerivedOrders, TrackOrdersFromTheNamedCarsMatchAWholeFieldBuildAtEveryLine) {
  const struct {
    const char* name;
    QByteArray log;
    TrackOrderRun run;
    bool generated = true;
  } cases[] = {
      {"two classes", GeneratedRace(16, 2, 1.0, 9), {}},
      {"two classes, pit lane merged", GeneratedRace(16, 2, 1.0, 9), {true, 1, 0}},
      {"four classes, many cars, TimeScale 3", GeneratedRace(40, 4, 0.5, 4), {false, 3, 0}},
      {"tied crossings", TiedCrossingsRace(), {}},
      {"late crossings, pit lane merged", LateCrossingsRace(), {true, 1, 0}},
      {"a hook that changes a car", GeneratedRace(12, 2, 0.5, 6), {false, 1, 97}},
      {"entry records: class changes, a late entry, a retirement", EntryRecordsRace(), {}},
      {"over midnight", MidnightRace(), {}},
      {"Sebring",
       testsupport::ReadFile(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009/input.log")),
       {},
       false},
  };
  for (const auto& c : cases) {
    const TrackOrderReplay whole = TrackOrderDigests(c.log, false, c.run);
    const TrackOrderReplay followed = TrackOrderDigests(c.log, true, c.run);
    ASSERT_EQ(whole.digests.size(), followed.digests.size()) << c.name;
    ASSERT_GT(whole.digests.size(), 100u) << c.name;
    for (size_t k = 0; k < whole.digests.size(); ++k)
      ASSERT_EQ(whole.digests[k], followed.digests[k]) << c.name << ": first difference at " << k;
    EXPECT_EQ(whole.keptBuilds, 0) << c.name;
    // The capture's track has no timing lines: every record may change any car there.
    if (c.generated) {
      EXPECT_GT(followed.keptBuilds, 10 * followed.wholeBuilds) << c.name;
    }
  }
}

namespace {

// Replays the log: `digest` before every record (with `timeScale` above 1 set first), the whole
// model at the end of every drain.
std::vector<QByteArray> DigestsBeforeEveryRecord(const QByteArray& log, int32_t timeScale,
                                                 const std::function<QByteArray()>& digest) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  std::vector<QByteArray> digests;
  hooks.OnBeforePacket = [&digests, &digest, timeScale](QByteArrayView) {
    if (timeScale > 1) CurrentSession().LiveSessionInfo.TimeScale = timeScale;
    digests.push_back(digest());
  };
  hooks.OnDrainEnd = [&digests] { digests.push_back(ModelDigest()); };
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  digests.push_back(ModelDigest());
  return digests;
}

struct RecordDigestCase {
  const char* name;
  QByteArray log;
  int32_t timeScale;
};

// For every case, carrying on from the named cars (`digests(log, true, timeScale)`) gives the
// digests of working on the whole field (`digests(log, false, timeScale)`).
void ExpectNamedCarsMatchTheWholeField(
    const std::vector<RecordDigestCase>& cases,
    const std::function<std::vector<QByteArray>(const QByteArray&, bool, int32_t)>& digests) {
  for (const RecordDigestCase& c : cases) {
    const std::vector<QByteArray> whole = digests(c.log, false, c.timeScale);
    const std::vector<QByteArray> named = digests(c.log, true, c.timeScale);
    ASSERT_EQ(whole.size(), named.size()) << c.name;
    ASSERT_GT(whole.size(), 100u) << c.name;
    for (size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(whole[k], named[k]) << c.name << ": first difference at " << k;
  }
}

// The section ranks carried on from the cars each record names or ranked over the whole field
// every time, as a reader sees them (it works them out first).
std::vector<QByteArray> SectionRankDigests(const QByteArray& log, bool incremental, int32_t timeScale) {
  Tuning().IncrementalSectionRanks = incremental;
  Tuning().SectionRankingsOfNamedCars = 0;
  const std::vector<QByteArray> digests = DigestsBeforeEveryRecord(log, timeScale, [] {
    EnsureDerivedOrders(CurrentSession());
    return SectionRanksDigest();
  });
  Tuning().IncrementalSectionRanks = true;
  if (incremental) {
    EXPECT_GT(Tuning().SectionRankingsOfNamedCars, 100) << "the rankings never carried on from the named cars";
  }
  return digests;
}

}  // namespace

// Two and four classes whose leaders are not the overall leader, cars that gain and drop back, late
// crossings, TimeScale 3 and the real capture (whose layout reorders its sections): the section ranks
// and comparisons carried on from the named cars are those of ranking the whole field, before every
// record.
TEST(DerivedOrders, SectionRanksFromTheNamedCarsMatchAWholeFieldRankingAtEveryRecord) {
  ExpectNamedCarsMatchTheWholeField(
      {
          {"two classes", GeneratedRace(12, 2, 0.5, 9), 1},
          {"four classes, TimeScale 3", GeneratedRace(16, 4, 0.3, 4), 3},
          {"28 cars, three classes, TimeScale 3", GeneratedRace(28, 3, 0.2, 11), 3},
          {"entry records, TimeScale 3", EntryRecordsRace(), 3},
          {"late crossings", LateCrossingsRace(), 1},
          {"Sebring",
           testsupport::ReadFile(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009/input.log")), 1},
      },
      SectionRankDigests);
}

// With other classes excluded the comparisons are made with the team car's class: its class best
// sections and its class leader's laps. The team car (the fourth car, in a class whose leader is
// not the overall leader) is set before every record, as the settings would.
TEST(DerivedOrders, SectionComparisonsWithinTheTeamCarsClassMatchAWholeFieldRankingAtEveryRecord) {
  const QByteArray log = GeneratedRace(12, 2, 0.5, 9);
  auto digests = [&log](bool incremental) {
    Tuning().IncrementalSectionRanks = incremental;
    std::vector<QByteArray> out = DigestsBeforeEveryRecord(log, 3, [] {
      // The decoder's fixture resets the settings: set again before every record.
      CurrentSettings().MainOptions.ExcludeOtherClasses = true;
      if (CurrentSession().LiveCompetitors.Length() > 3) {
        CurrentSession().TeamCarIndex = 3;
        CurrentSession().TeamCarInfo.ClassNr = CurrentSession().LiveCompetitors[3].ClassNr;
      }
      EnsureDerivedOrders(CurrentSession());
      return SectionRanksDigest();
    });
    Tuning().IncrementalSectionRanks = true;
    return out;
  };
  const std::vector<QByteArray> whole = digests(false);
  const std::vector<QByteArray> named = digests(true);
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  ASSERT_EQ(whole.size(), named.size());
  ASSERT_GT(whole.size(), 100u);
  for (size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(whole[k], named[k]) << "first difference at " << k;
}

// The class ranking hands on a car's last gap texts when they come out the same: every drain ends
// with the model that making them all again gives.
TEST(DerivedOrders, KeptClassGapTextsGiveTheSameModel) {
  const QByteArray log = GeneratedRace(24, 3, 1.5, 3);
  Tuning().ClassGapTextMemos = false;
  const std::vector<QByteArray> madeAgain = ReplayDigests(log, true);
  Tuning().ClassGapTextMemos = true;
  ExpectSameDigests(madeAgain, ReplayDigests(log, true));
}

namespace {

// The race with the order of two standings records turned round wherever a car gains a place and
// the car it passed is heard next: the car that drops back is heard first, and the passing car
// takes its new place only after it.
QByteArray DropsHeardFirstRace() {
  QList<QByteArray> lines = GeneratedRace(12, 2, 0.5, 9).split('\n');
  QHash<QByteArray, int32_t> place;
  qsizetype gainAt = -1;  // the line of a gain to place `gainTo`, until the next standings record
  int32_t gainTo = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QList<QByteArray> r = lines[i].split(',');
    if (r.size() < 3 || r[0] != "$G") continue;
    const int32_t pos = r[1].toInt();
    const bool dropsBehindGain = gainAt >= 0 && pos == gainTo + 1 && place.value(r[2], -1) == gainTo;
    const bool gains = place.contains(r[2]) && pos < place.value(r[2]);
    place[r[2]] = pos;
    if (dropsBehindGain) {
      lines.swapItemsAt(gainAt, i);
      gainAt = -1;
      continue;
    }
    gainAt = gains ? i : -1;
    gainTo = pos;
  }
  return lines.join('\n');
}

// The class ranks as a reader sees them: every car's class place and class gaps (figures and
// texts), and every class's leader and best time.
QByteArray ClassRanksDigest() {
  QByteArray bytes;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    for (const int64_t word :
         {int64_t{car.ClassRank}, int64_t{car.ClassLapsBehindLeader}, int64_t{car.ClassTimeBehindLeader},
          int64_t{car.ClassLapsBehindPrev}, int64_t{car.ClassTimeBehindPrev}})
      bytes += QByteArray::number(word) + ',';
    bytes += car.ClassBehindLeader.toUtf8() + ';' + car.ClassBehindPrev.toUtf8() + '|';
  }
  for (const TClassLeader& leader : CurrentSession().ClassLeaders)
    bytes += QByteArray::number(leader.LeaderIndex) + ':' + QByteArray::number(leader.ClassBestTime) + '|';
  return bytes;
}

// The class ranks carried on from the cars each record names or walked over the whole field every
// time.
std::vector<QByteArray> ClassRankDigests(const QByteArray& log, bool incremental, int32_t timeScale) {
  Tuning().IncrementalClassRanks = incremental;
  Tuning().ClassRankingsOfNamedCars = 0;
  Tuning().ClassRankSpansFromNamedCars = 0;
  Tuning().ClassRankSpanMisses = 0;
  Tuning().VerifyClassRankSpans = true;
  const std::vector<QByteArray> digests = DigestsBeforeEveryRecord(log, timeScale, ClassRanksDigest);
  Tuning().VerifyClassRankSpans = false;
  Tuning().IncrementalClassRanks = true;
  if (incremental) {
    EXPECT_GT(Tuning().ClassRankingsOfNamedCars, 20) << "the rankings never carried on from the named cars";
    EXPECT_GT(Tuning().ClassRankSpansFromNamedCars, 20) << "the changed places were never taken from the named cars";
    EXPECT_EQ(Tuning().ClassRankSpanMisses, 0) << "the named cars missed places of the order that changed";
  }
  return digests;
}

}  // namespace

// Two to four classes whose leaders are not the overall leader, cars that gain and drop back, a car
// changing class, late crossings, TimeScale 3 and the real capture: the class ranks and gaps
// carried on from the named cars are those of walking the whole field, before every record.
TEST(DerivedOrders, ClassRanksFromTheNamedCarsMatchAWholeFieldWalkAtEveryRecord) {
  ExpectNamedCarsMatchTheWholeField(
      {
          {"two classes", GeneratedRace(12, 2, 0.5, 9), 1},
          {"four classes, TimeScale 3", GeneratedRace(16, 4, 0.3, 4), 3},
          {"class changes", ClassChangeRace(), 1},
          {"cars that drop back heard before the cars passing them, TimeScale 3", DropsHeardFirstRace(), 3},
          {"entry records, TimeScale 3", EntryRecordsRace(), 3},
          {"late crossings", LateCrossingsRace(), 1},
          {"Sebring",
           testsupport::ReadFile(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009/input.log")), 1},
      },
      ClassRankDigests);
}

TEST(DerivedOrders, NothingIsPendingOutsideADrainAndTheLastDeferralWorksThemOut) {
  EXPECT_FALSE(DerivedOrdersPending(CurrentSession()));
  {
    DerivedOrdersDeferral outer(CurrentSession());
    UpdateAllSectionRanks(CurrentSession());
    EXPECT_TRUE(DerivedOrdersPending(CurrentSession()));
    { DerivedOrdersDeferral inner(CurrentSession()); }
    EXPECT_TRUE(DerivedOrdersPending(CurrentSession()));
  }
  EXPECT_FALSE(DerivedOrdersPending(CurrentSession()));
}

namespace {

// The lap position lists as the lap chart, the graphs and the export read them, the leader's laps
// and the places the lists write into the lap records, as a digest.
QByteArray LapListsDigest() {
  QByteArray bytes;
  const Session& session = CurrentSession();
  for (const LapPositionList& list : session.LapPositionLists) {
    bytes += '|';
    for (const TLapInfo& e : list)
      bytes += e.Number.toUtf8() + ' ' + e.TrackStatus.toUtf8() + ' ' + e.LapStatus.toUtf8() + ' ' +
               QByteArray::number(e.ElapsedTime) + ' ' + QByteArray::number(e.LapDateTime, 'f', 9) + ',';
  }
  for (const TLapTimes& lap : session.LeaderLaps)
    bytes += QByteArray::number(lap.LapTime) + ':' + QByteArray::number(lap.Rank) + ',';
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    bytes += '|' + car.RegNr.toUtf8();
    for (const TLapTimes& lap : car.LapTimes)
      bytes += QByteArray::number(lap.Rank) + '/' + QByteArray::number(lap.ClassRank) + ',';
  }
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct LapListRun {
  std::vector<QByteArray> digests;
  int64_t lapsPlaced = 0;
  int64_t lapsListed = 0;
};

// Replays the log with the lap position lists followed or rebuilt whole after every packet (a drain
// of one packet, the most often the lists can be built).
LapListRun LapListDigests(const QByteArray& log, bool follow) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  LapListsFollower follower;
  LapListRun run;
  hooks.OnPacket = [&](const RmonResult&) {
    if (follow) {
      follower.Extend(CurrentSession());
      run.lapsPlaced += follower.LapsPlaced();
      run.lapsListed += CurrentSession().LapPositionLists.Length();
    } else {
      RebuildLapPositionLists(CurrentSession(), false);
    }
    run.digests.push_back(LapListsDigest());
    return true;
  };
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  return run;
}

}  // namespace

// The lists redone for the laps written since the last build are the lists a whole rebuild makes
// after every packet, through two generated races (classes, pit stops, retirements); and a packet
// redoes a few laps, not the race.
TEST(DerivedOrders, FollowedLapListsMatchAWholeRebuildAfterEveryPacket) {
  const struct {
    const char* name;
    QByteArray log;
  } cases[] = {
      {"two classes", GeneratedRace(16, 2, 0.4, 9)},
      {"three classes, many cars", GeneratedRace(40, 3, 0.25, 4)},
  };
  for (const auto& c : cases) {
    const LapListRun whole = LapListDigests(c.log, false);
    const LapListRun followed = LapListDigests(c.log, true);
    ASSERT_EQ(whole.digests.size(), followed.digests.size()) << c.name;
    ASSERT_GT(whole.digests.size(), 100u) << c.name;
    for (size_t k = 0; k < whole.digests.size(); ++k)
      ASSERT_EQ(whole.digests[k], followed.digests[k]) << c.name << ": first difference after packet " << k;
    EXPECT_LT(followed.lapsPlaced * 3, followed.lapsListed) << c.name;
  }
}

// Entry records mid-race name the car they change (a class change, a retirement) or add one: the
// deferred ranks and the orders kept from the named cars give the model of the old way.
TEST(DerivedOrders, DeferredRanksGiveTheSameModelWithEntryRecordsMidRace) {
  ExpectSameModelBothWays(EntryRecordsRace());
}

namespace {

// Corrections made to the laps between records, the same in both runs: an older lap of a car
// retimed up, down and onto the car's best, the list's spare laps cut, and the bound on the laps
// averaged moved below the field's laps and back. Returns whether it changed anything.
bool CorrectLaps(int64_t packet, int32_t timeScale) {
  CurrentSettings().MaxLapTime = (packet / 2000) % 2 == 1 ? 100000 * timeScale : 1200000;
  if (packet % 53 != 0) return false;
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  if (cars.IsEmpty()) return false;
  TCompetitorInfo& car = cars[static_cast<int32_t>(packet / 53 % cars.Length())];
  if (car.Laps < 4 || car.LapTimes.Length() <= car.Laps) return false;
  switch (packet / 53 % 4) {
    case 0: car.LapTimes[car.Laps - 3].LapTime += 7000 * timeScale; break;
    case 1: car.LapTimes[1].LapTime = std::max<int64_t>(1, car.LapTimes[1].LapTime - 9000 * timeScale); break;
    case 2:
      if (car.FastTime <= 0) return false;
      car.LapTimes[car.Laps - 2].LapTime = car.FastTime;
      break;
    default: car.LapTimes.SetLength(car.Laps + 1); break;
  }
  return true;
}

int32_t LapCorrections = 0;

// Replays the log, kept or walked whole: before every record each car's average and its best-lap
// list (the laps and times in list order, and what the entries hold).
std::vector<QByteArray> LapFigureDigests(const QByteArray& log, bool kept, int32_t timeScale) {
  Tuning().KeptLapFigures = kept;
  LapCorrections = 0;
  std::vector<QByteArray> digests;
  {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    DrainHooks hooks(drain);
    int64_t packet = 0;
    hooks.OnBeforePacket = [&](QByteArrayView) {
      if (timeScale > 1) CurrentSession().LiveSessionInfo.TimeScale = timeScale;
      LapCorrections += CorrectLaps(++packet, timeScale);
      QByteArray bytes;
      for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
        bytes += QByteArray::number(car.AverageLapTime, 'f', 3) + ':';
        for (const TLapTimes& entry : car.BestLaps)
          bytes += QByteArray::number(entry.Lap) + '=' + QByteArray::number(entry.LapTime) + entry.LapStatus.toUtf8() +
                   entry.TrackStatus.toUtf8() + entry.Driver.toUtf8() + ',';
        bytes += ';';
      }
      digests.push_back(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    };
    const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
    EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  }
  EXPECT_GT(LapCorrections, 20);
  Tuning().KeptLapFigures = true;
  ResetModelSettings();
  return digests;
}

}  // namespace

// Two and four classes, yellows (laps under caution), TimeScale 3, laps corrected up, down and onto
// the car's best after they were run, lists cut and grown again and the bound moved: each car's
// average and best-lap list kept from record to record are those made from every lap, before every
// record.
TEST(DerivedOrders, KeptAveragesAndBestLapListsMatchAWholeWalkAtEveryRecord) {
  ExpectNamedCarsMatchTheWholeField(
      {
          {"two classes", GeneratedRace(12, 2, 0.5, 9), 1},
          {"four classes, TimeScale 3", GeneratedRace(16, 4, 0.4, 4), 3},
      },
      LapFigureDigests);
}

namespace {

// Every car's fuel windows as a reader sees them; `withWindows` counts the digests in which some car
// has one.
QByteArray FuelWindowsDigest(int32_t& withWindows) {
  QByteArray bytes;
  bool any = false;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    for (const int32_t lap : car.FuelWindowLaps) bytes += QByteArray::number(lap) + ',';
    any = any || !car.FuelWindowLaps.IsEmpty();
    bytes += '|';
  }
  if (any) ++withWindows;
  return bytes;
}

}  // namespace

// Two and three classes whose leaders are not the overall leader, pit stops, a car
// joining mid-race, TimeScale 3, a scheduled race length set halfway (a hook, as the session setup
// would), and each car's own race length: the fuel windows worked out for the named cars are those
// of working out the whole field, before every record.
TEST(DerivedOrders, FuelWindowsOfTheNamedCarsMatchAWholeFieldPassAtEveryRecord) {
  const struct {
    const char* name;
    QByteArray log;
    int32_t timeScale;
    bool ownRaceLength;
    int32_t totalLapsFrom;  // the record from which the race is scheduled at 40 laps; 0 never
  } cases[] = {
      {"two classes, TimeScale 3", GeneratedRace(12, 2, 0.5, 9), 3, false, 0},
      {"three classes, scheduled halfway", GeneratedRace(14, 3, 0.5, 5), 1, false, 3000},
      {"entry records, each car's own race length", EntryRecordsRace(), 1, true, 0},
      {"an hour of pit stops, TimeScale 3", GeneratedRace(10, 2, 1.0, 3), 3, false, 0},
  };
  for (const auto& c : cases) {
    auto digests = [&c](bool incremental, int32_t& withWindows) {
      Tuning().IncrementalFuelWindows = incremental;
      int32_t records = 0;
      std::vector<QByteArray> out = DigestsBeforeEveryRecord(c.log, c.timeScale, [&] {
        // The decoder's fixture resets the settings: set again before every record.
        CurrentSettings().MainOptions.UseIndividualMaxLaps = c.ownRaceLength;
        if (c.totalLapsFrom > 0 && ++records >= c.totalLapsFrom) CurrentSession().LiveSessionInfo.TotalLaps = 40;
        return FuelWindowsDigest(withWindows);
      });
      Tuning().IncrementalFuelWindows = true;
      CurrentSettings().MainOptions.UseIndividualMaxLaps = false;
      return out;
    };
    int32_t wholeWindows = 0, namedWindows = 0;
    const std::vector<QByteArray> whole = digests(false, wholeWindows);
    const std::vector<QByteArray> named = digests(true, namedWindows);
    ASSERT_EQ(whole.size(), named.size()) << c.name;
    ASSERT_GT(whole.size(), 100u) << c.name;
    EXPECT_GT(wholeWindows, 100) << c.name << ": the cars never had fuel windows";
    for (size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(whole[k], named[k]) << c.name << ": first difference at " << k;
  }
}
