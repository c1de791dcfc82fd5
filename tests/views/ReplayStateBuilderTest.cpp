#include <gtest/gtest.h>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonTestSupport.h"
#include "grids/cells/SessionStatus.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "views/core/ReplayStateBuilder.h"
#include "store/SnapshotStream.h"
#include "common/FieldDigests.h"

namespace {

TFlagInfo Period(const char* status, int32_t start) {
  TFlagInfo period;
  period.TrackStatus = QString::fromLatin1(status);
  period.ElapsedTime = start;
  return period;
}

ReplayClock FixedClock(int64_t& steady, int64_t stepMs) {
  ReplayClock clock;
  clock.steadyMs = [&steady, stepMs] { return steady += stepMs; };
  clock.now = [] { return EncodeDate(2009, 3, 21) + EncodeTime(10, 0, 0, 0); };
  return clock;
}

QByteArray LiveSnapshotBytes() {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(CurrentSession()), bytes, &error)) << error.toStdString();
  return bytes;
}

// The class and session bests, which the best-section refresh offers to.
QStringList LiveBests() {
  QStringList out;
  auto add = [&out](const QString& owner, const DynArray<TSectionTimes>& times) {
    for (const TSectionTimes& t : times)
      out << owner + u' ' + t.Section + u' ' + QString::number(t.SectionTime) + u' ' + QString::number(t.Lap);
  };
  add(QStringLiteral("session"), CurrentSession().SessionBestLap.SectionTimes);
  for (const TClassLeader& cls : CurrentSession().ClassLeaders) add(cls.ClassName, cls.BestLap.SectionTimes);
  return out;
}

// Everything a rebuild gives the views: the snapshot's session record, its cars with their lists,
// its nine orders and its class bests, as bytes.
QByteArray ReplayStateBytes() {
  const TReplayState& replay = CurrentSession().ReplayState;
  QByteArray bytes;
  QString error;
  const SessionSnapshot snapshot{CurrentSession().TrackData, replay.SessionInfo, replay.Competitors,
                                 CurrentSession().FlagPeriods};
  EXPECT_TRUE(EncodeSessionSnapshot(snapshot, bytes, &error)) << error.toStdString();
  for (const TArrayOfScoreboard& order : replay.Orders) testsupport::AppendOrder(bytes, order);
  for (const TClassLeader& cls : replay.Classes) {
    bytes += '|' + cls.ClassName.toUtf8() + ':' + QByteArray::number(cls.LeaderIndex);
    for (const TSectionTimes& t : cls.BestLap.SectionTimes)
      bytes += ',' + t.Section.toUtf8() + '=' + QByteArray::number(t.SectionTime) + '@' + QByteArray::number(t.Lap);
  }
  return bytes;
}

// Rebuilds at each target in turn, once walking every lap and once from the kept lap summaries,
// both from the snapshot and orders that stood before (an order a rebuild leaves unbuilt, as the
// track positions under the chequered flag, stays as the last build left it); every rebuild must
// give the same bytes.
void ExpectSummariesGiveTheWalk(const std::vector<int64_t>& targets, const char* when) {
  const TArrayOfScoreboard seed = CurrentSession().ReplayState.Orders[0].Copy();
  TArrayOfScoreboard* const orders[] = {&CurrentSession().BestLapOrder,   &CurrentSession().BestRunOrder,
                                        &CurrentSession().ValidLapOrder,  &CurrentSession().TrackPositionOrder,
                                        &CurrentSession().TimeLimitOrder, &CurrentSession().OnTrackOrder,
                                        &CurrentSession().PitLaneOrder,   &CurrentSession().TrackAndPitOrder};
  std::vector<TArrayOfScoreboard> before;
  for (const TArrayOfScoreboard* order : orders) before.push_back(order->Copy());
  std::vector<QByteArray> walked;
  ReplayLapSummaries = false;
  for (const int64_t target : targets) {
    BuildReplayState(CurrentSession(), target);
    walked.push_back(ReplayStateBytes());
  }
  CurrentSession().ReplayState.Orders[0] = seed;
  for (size_t k = 0; k < std::size(orders); ++k) *orders[k] = before[k].Copy();
  ReplayLapSummaries = true;
  for (size_t k = 0; k < targets.size(); ++k) {
    BuildReplayState(CurrentSession(), targets[k]);
    EXPECT_TRUE(ReplayStateBytes() == walked[k]) << when << ", target " << targets[k];
  }
}

}  // namespace

TEST(ReplayRemote, FlagPeriodInForce) {
  struct Case {
    std::vector<int32_t> starts;
    int64_t target;
    int32_t want;
  };
  const Case cases[] = {
      {{0, 0, 95000, 400000}, 50000, 1},  // the last of the leading periods at 0
      {{0, 0, 95000, 400000}, 95000, 2},
      {{0, 0, 95000, 400000}, 9000000, 3},
      {{0}, 10, 0},
      {{0, 0, 0}, 10, 2},
      {{5000, 9000}, 1000, 0},
      {{}, 1000, -1},
  };
  for (const Case& c : cases) {
    ArrayOfFlagInfo periods;
    for (int32_t start : c.starts) periods.Append(Period("G", start));
    EXPECT_EQ(ReplayFlagPeriodIndex(periods, c.target), c.want) << c.target << " over " << c.starts.size();
  }
}

TEST(ReplayRemote, Targets) {
  TSessionInfo live;
  live.TimeScale = 10;
  live.ElapsedTime = 1000;
  // "Go To": an empty answer is the start, text that is no time is refused.
  EXPECT_EQ(GoToReplayTarget("", live), 0);
  EXPECT_EQ(GoToReplayTarget("1:00", live), 600000);
  EXPECT_EQ(GoToReplayTarget("0:01.5", live), 15000);
  EXPECT_EQ(GoToReplayTarget("later", live), std::nullopt);
  EXPECT_EQ(InvalidReplayTimeText("later"), "Invalid Time:later");
  // The slider: a window without width has no steps, so there is nothing to divide by.
  EXPECT_EQ(SliderReplayTarget(250, 500, live), 5000000);
  EXPECT_EQ(SliderReplayTarget(0, 0, live), std::nullopt);
  EXPECT_EQ(SliderPositionForTarget(5000000, 500, live), 250);
  EXPECT_EQ(SliderPositionForTarget(99000000, 500, live), 500);  // past the session: the right end
  EXPECT_EQ(SliderPositionForTarget(5000, 500, TSessionInfo{}), std::nullopt);
  // Timer ticks: speed -5 at 100 ms moves half a second back; past 0 the target is negative.
  live.TimeScale = 1;
  EXPECT_EQ(TimerReplayTarget(-5, 100, 10.0, live), 9500);
  EXPECT_EQ(TimerReplayTarget(-5, 100, 0.2, live), -300);
  EXPECT_EQ(TimerReplayTarget(0, 100, 10.0, live), 10000);
  // The speed edit.
  EXPECT_EQ(ReplaySpeedFromText(""), std::nullopt);
  EXPECT_EQ(ReplaySpeedFromText("0"), std::nullopt);
  EXPECT_EQ(ReplaySpeedFromText("x"), std::nullopt);
  EXPECT_EQ(ReplaySpeedFromText("-5"), -5);
}

// A hand-made session: the record, one car without a crossing in its lap, and a slow rebuild.
TEST(ReplayRemote, SessionRecordNotesAndNegativeTarget) {
  const ScopedDecimalSeparator separator(u'.');
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.ElapsedTime = 500;
  CurrentSession().LiveSessionInfo.SessionDuration = 3600;
  CurrentSession().LiveSessionInfo.StartDateTime = EncodeDate(2009, 3, 21) + EncodeTime(23, 59, 30, 0);
  CurrentSession().FlagPeriods.Append(Period("U", 0));
  CurrentSession().FlagPeriods.Append(Period("G", 0));
  CurrentSession().FlagPeriods.Append(Period("Y", 95000));
  CurrentSession().FlagPeriods.Append(Period("G", 400000));
  TTimeLine line;
  line.Name = QStringLiteral("T1");
  CurrentSession().TrackData.TimeLines.Append(line);
  // The lap chart: the leader finished laps 1, 2 and 3 at 10, 20 (under yellow) and 60 s.
  CurrentSession().LiveSessionInfo.TotalLaps = 10;
  CurrentSession().LapPositionLists.SetLength(4);
  const std::pair<int32_t, const char*> leaderLaps[] = {{10000, "G"}, {20000, "Y"}, {60000, "G"}};
  for (int32_t k = 1; k <= 3; ++k) {
    CurrentSession().LapPositionLists[k].SetLength(2);
    CurrentSession().LapPositionLists[k][1].ElapsedTime = leaderLaps[k - 1].first;
    CurrentSession().LapPositionLists[k][1].TrackStatus = QString::fromLatin1(leaderLaps[k - 1].second);
  }

  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("7");
  car.Status = QStringLiteral("Active");
  car.LapTimes.SetLength(4);
  car.LapTimes[1].ElapsedTime = 30000;
  car.LapTimes[1].LapTime = 30000;
  car.LapTimes[2].ElapsedTime = 58000;
  car.LapTimes[2].LapTime = 28000;
  car.LapTimes[2].LapStatus = QStringLiteral("P");
  car.LapTimes[3].Crossings.SetLength(1);  // lap 3 not yet at its first line by 50 s
  car.Laps = 3;
  CurrentSession().LiveCompetitors.Append(car);

  int64_t steady = 0;
  const ReplayRebuild slow = BuildReplayState(CurrentSession(), 50000, FixedClock(steady, 25));
  EXPECT_TRUE(CurrentSession().ReplayState.Active);
  const TSessionInfo& s = CurrentSession().ReplayState.SessionInfo;
  EXPECT_EQ(s.FlagStatus, "G");
  EXPECT_EQ(s.ElapsedTime, 50.0);
  EXPECT_EQ(s.TimeOfDayText, "20");  // 23:59:30 + 50 s, within one day
  EXPECT_EQ(s.TimeOfDay, 20000);
  EXPECT_EQ(s.TimeToGo, 3550.0);
  EXPECT_EQ(s.GreenLaps, 1);
  EXPECT_EQ(s.YellowLaps, 1);
  EXPECT_EQ(s.LeaderLap, 4);  // lap 3, the first not finished by 50 s, plus one
  EXPECT_EQ(s.LapsToGo, 8);   // (10 - 3) + 1
  EXPECT_EQ(slow.replayTimeText, "50");
  ASSERT_EQ(CurrentSession().ReplayState.Competitors.Length(), 1);
  const TCompetitorInfo& replayed = CurrentSession().ReplayState.Competitors[0];
  EXPECT_EQ(replayed.Laps, 1);
  EXPECT_EQ(replayed.CurrentLap, 2);
  EXPECT_EQ(replayed.FastLap, 1);
  EXPECT_EQ(replayed.LastPitLap, 0);
  EXPECT_EQ(slow.missingCrossings, QStringList{"No Line Crossing Found for Car #7 @ 10:00:00.000"});
  EXPECT_EQ(slow.took, "Took 25 ms at 10:00:00.000");
  EXPECT_EQ(slow.Note(), slow.took);
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().ReplayState.Competitors));

  const ReplayRebuild fast = BuildReplayState(CurrentSession(), 60000, FixedClock(steady, 5));
  EXPECT_TRUE(fast.took.isEmpty());
  EXPECT_EQ(CurrentSession().ReplayState.Competitors[0].LastPitLap, 2);

  EXPECT_FALSE(BuildReplayState(CurrentSession(), -1).active);
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
  PointDisplayArrays(CurrentSession());
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().LiveCompetitors));
  ResetModelGlobals();
}

// The leader's laps 1 to 5 ended under green, yellow, green, the chequer (the finish lap, run under
// green) and the chequer again (a lap after the finish): Play Until past them counts 3 green laps
// and 1 yellow, as the live count and Reset Lap Counts do.
TEST(ReplayRemote, TheFinishLapCountsUnderTheFlagBeforeTheChequer) {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.SessionDuration = 3600;
  CurrentSession().FlagPeriods.Append(Period("G", 0));
  CurrentSession().FlagPeriods.Append(Period("K", 39000));
  const char* flags[] = {"G", "Y", "G", "K", "K"};
  CurrentSession().LapPositionLists.SetLength(7);
  for (int32_t k = 1; k <= 6; ++k) {
    CurrentSession().LapPositionLists[k].SetLength(2);
    CurrentSession().LapPositionLists[k][1].ElapsedTime = 10000 * k;
    CurrentSession().LapPositionLists[k][1].TrackStatus = QString::fromLatin1(k <= 5 ? flags[k - 1] : "K");
  }
  BuildReplayState(CurrentSession(), 55000);
  EXPECT_EQ(CurrentSession().ReplayState.SessionInfo.GreenLaps, 3);
  EXPECT_EQ(CurrentSession().ReplayState.SessionInfo.YellowLaps, 1);
  TSessionInfo recounted;
  RecountFlagLaps(CurrentSession(), recounted);  // every list but the last, the lap in progress
  EXPECT_EQ(recounted.GreenLaps, 3);
  EXPECT_EQ(recounted.YellowLaps, 1);
  ResetModelGlobals();
}

TEST(ReplayRemote, EmptySessionGivesAnEmptySnapshot) {
  ResetModelGlobals();
  const ReplayRebuild rebuild = BuildReplayState(CurrentSession(), 1000);
  EXPECT_TRUE(rebuild.active);
  EXPECT_EQ(CurrentSession().ReplayState.Competitors.Length(), 0);
  EXPECT_EQ(CurrentSession().ReplayState.Orders[0].Length(), 1);
  EXPECT_TRUE(rebuild.missingCrossings.isEmpty());
  ResetModelGlobals();
}

namespace {

// A short generated race played into the model, without a database.
class ReplayRemoteRace : public ::testing::Test {
 protected:
  void SetUp() override {
    RaceOptions options;
    options.Cars = 12;
    options.Classes = 3;
    options.Hours = 0.75;
    options.Seed = 5;
    InputDrain& drain = f_.Drain();
    const LogReplayStats stats = ReplayRawLog(RaceLog(options), f_.decoder, drain);
    ASSERT_GT(stats.Lines, 0);
    ASSERT_GT(CurrentSession().LiveCompetitors.Length(), 10);
    ASSERT_GT(CurrentSession().LiveSessionInfo.ElapsedTime, 2000);
  }
  int64_t At(double seconds) const { return int64_t(seconds * 1000.0 * TimeScaleOf(CurrentSession().LiveSessionInfo)); }

  rmontest::DecoderFixture f_;
};

}  // namespace

// The snapshot's car records share their lists with the live cars; stepping forwards and back and
// past the end must leave every byte of the live session as it was.
TEST_F(ReplayRemoteRace, SteppingLeavesTheLiveSessionUnchanged) {
  const QByteArray before = LiveSnapshotBytes();
  const QStringList bestsBefore = LiveBests();
  const double end = CurrentSession().LiveSessionInfo.ElapsedTime;
  for (double seconds : {600.0, 1200.0, 900.0, 300.0, end + 600.0, 1500.0}) {
    BuildReplayState(CurrentSession(), At(seconds));
    ASSERT_TRUE(CurrentSession().ReplayState.Active) << seconds;
  }
  BuildReplayState(CurrentSession(), -1);
  EXPECT_TRUE(LiveSnapshotBytes() == before);
  EXPECT_EQ(LiveBests(), bestsBefore);
}

// Every car once in the snapshot's order.
static void ExpectEveryCarOnce(const TArrayOfScoreboard& order, int32_t n, const char* when) {
  ASSERT_EQ(order.Length(), n + 1) << when;
  std::vector<int> seen(size_t(n), 0);
  for (int32_t k = 1; k < order.Length(); ++k) ++seen.at(size_t(order[k].CompetitorIndex));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << when;
}

TEST_F(ReplayRemoteRace, SnapshotAtATimeAndPastTheSession) {
  const int32_t n = CurrentSession().LiveCompetitors.Length();
  // Before the leader's first lap the race order stands: it starts from every car once.
  ASSERT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  BuildReplayState(CurrentSession(), At(5));
  ExpectEveryCarOnce(CurrentSession().ReplayState.Orders[0], n, "before the first lap");

  const int64_t target = At(1200);
  BuildReplayState(CurrentSession(), target);
  ASSERT_EQ(CurrentSession().ReplayState.Competitors.Length(), n);
  EXPECT_EQ(CurrentSession().ReplayState.Orders[0].Length(), n + 1);
  EXPECT_EQ(CurrentSession().ReplayState.SessionInfo.ElapsedTime, 1200.0);
  int32_t behindLive = 0;
  for (int32_t c = 0; c < n; ++c) {
    const TCompetitorInfo& live = CurrentSession().LiveCompetitors[c];
    const TCompetitorInfo& car = CurrentSession().ReplayState.Competitors[c];
    EXPECT_LE(car.Laps, live.Laps) << car.Number.toStdString();
    if (car.Laps > 0) {
      EXPECT_LT(live.LapTimes[car.Laps].ElapsedTime, target) << car.Number.toStdString();
    }
    if (car.Laps < live.Laps) {
      ++behindLive;
      EXPECT_GE(live.LapTimes[car.Laps + 1].ElapsedTime, target) << car.Number.toStdString();
    }
  }
  EXPECT_GT(behindLive, 0);
  ExpectEveryCarOnce(CurrentSession().ReplayState.Orders[0], n, "at 20 minutes");

  const int64_t past = At(CurrentSession().LiveSessionInfo.ElapsedTime + 3600);
  BuildReplayState(CurrentSession(), past);
  for (int32_t c = 0; c < n; ++c)
    EXPECT_EQ(CurrentSession().ReplayState.Competitors[c].Laps, CurrentSession().LiveCompetitors[c].Laps)
        << CurrentSession().LiveCompetitors[c].Number.toStdString();
  EXPECT_EQ(SliderPositionForTarget(past, 364, CurrentSession().LiveSessionInfo), 364);
}

// Forwards, back, to the very ms a lap ended and one either side of it, before the start and past
// the end: the summaries give what the walk over every lap gives.
TEST_F(ReplayRemoteRace, SummedLapsGiveTheWalkForwardsAndBack) {
  const double end = CurrentSession().LiveSessionInfo.ElapsedTime;
  std::vector<int64_t> targets;
  for (const double seconds : {5.0, 600.0, 1200.0, 900.0, 300.0, 2000.0, end, end + 600.0, 1500.0, 0.0})
    targets.push_back(At(seconds));
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[3];
  ASSERT_GT(car.Laps, 12);
  for (const int32_t lap : {12, 4, 9}) {
    const int64_t finished = car.LapTimes[lap].ElapsedTime;
    for (const int64_t target : {finished, finished + 1, finished - 1}) targets.push_back(target);
  }
  ExpectSummariesGiveTheWalk(targets, "the whole race");
}

// A race followed as it comes, at TimeScale 3, the snapshot rebuilt between pieces of the feed: the
// summaries follow the laps written since the last rebuild, and still give the walk.
TEST(ReplayRemote, SummedLapsFollowTheFeedAtTimeScaleThree) {
  RaceOptions options;
  options.Cars = 14;
  options.Classes = 3;
  options.Hours = 0.6;
  options.Seed = 11;
  const QByteArray log = RaceLog(options);
  rmontest::DecoderFixture f;
  InputDrain& drain = f.Drain();
  constexpr int kPieces = 9;
  qsizetype start = 0;
  for (int piece = 1; piece <= kPieces; ++piece) {
    qsizetype end = piece == kPieces ? log.size() : log.indexOf('\n', log.size() * piece / kPieces) + 1;
    if (end <= 0) end = log.size();
    ReplayRawLog(log.mid(start, end - start), f.decoder, drain);
    start = end;
    // The results decoder starts every record at TimeScale 1: the rebuilds look back at 3.
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    const int64_t now = static_cast<int64_t>(CurrentSession().LiveSessionInfo.ElapsedTime * 3000.0);
    ExpectSummariesGiveTheWalk({now / 2, now - 90000, now + 15000, now * 9 / 10, 30000},
                               ("piece " + std::to_string(piece)).c_str());
    BuildReplayState(CurrentSession(), -1);
  }
  ResetModelGlobals();
}

// What the decoder and the replay moment keep between calls is the session's: a second session,
// decoded and shown beside the first, keeps its own best-lap keys and lap summaries, and a session
// reset forgets them.
TEST_F(ReplayRemoteRace, TheKeptLapFiguresAreTheSessions) {
  Session& first = CurrentSession();
  ASSERT_NE(first.Derived.BestLapKeys, nullptr);
  Session second;
  {
    TRMON decoder{second};
    decoder.CreateFilters();
    InputDrain drain(decoder);
    RaceOptions options;
    options.Cars = 4;
    options.Hours = 0.2;
    ReplayRawLog(RaceLog(options), decoder, drain);
    decoder.ReleaseFilters();
  }
  ASSERT_NE(second.Derived.BestLapKeys, nullptr);
  EXPECT_NE(second.Derived.BestLapKeys, first.Derived.BestLapKeys);
  EXPECT_EQ(first.Derived.ReplaySummaries, nullptr);
  BuildReplayState(first, At(600));
  EXPECT_NE(first.Derived.ReplaySummaries, nullptr);
  EXPECT_EQ(second.Derived.ReplaySummaries, nullptr);
  BuildReplayState(first, -1);
  ResetSession(second);
  EXPECT_EQ(second.Derived.BestLapKeys, nullptr);
}
