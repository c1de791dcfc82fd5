/*
 * Checks how UpdateRaceProjection estimates the laps a car still has to run and, for the car
 * ranked first, the finish time its followers are projected against. Helpers fill lap records, a
 * session clock and a rank order in the shared CurrentSession(); a test then calls the update and
 * reads the results back from the car and the session. Session times are in seconds and car times
 * in milliseconds, so 1000 and 1000000 are the same moment. Uncapped counts are the remaining time
 * divided by a lap time, plus 1, with the fraction dropped.
 */
#include "model/RaceProjection.h"

#include <gtest/gtest.h>

#include "FieldBuilder.h"

using testsupport::FieldBuilder;

namespace {

// Laps 0..laps, each run on track under `trackStatus` in `lapTime`; the lap in progress after them.
void Laps(FieldBuilder& field, int32_t car, int32_t laps, int64_t lapTime, const char* trackStatus = "G") {
  for (int32_t k = 0; k <= laps; ++k) {
    TLapTimes& lap = field.Lap(car, k);
    lap.LapTime = lapTime;
    lap.LapStatus = QStringLiteral("T");
    lap.TrackStatus = QString::fromLatin1(trackStatus);
  }
  // Touching the next lap gives the lap in progress a record, but no time or status is set for it
  // here.
  field.Lap(car, laps + 1);
  field[car].Laps = laps;
  field[car].LapTime = lapTime;
  // The car's current status is G even when its recorded laps are not, so a caller can remove the
  // clean laps without changing the flag the car is under.
  field[car].TrackStatus = QStringLiteral("G");
}

// A one-hour session 1000 s in; the car's last lap ended at 1000 s.
void HourSession(FieldBuilder& field) {
  CurrentSession().LiveSessionInfo.SessionDuration = 3600;
  CurrentSession().LiveSessionInfo.ElapsedTime = 1000;
  // Deliberately not 3600 - 1000 = 2600, so a result shows its source: with 100 s laps the planned
  // length gives 27 laps and the time to go gives 21.
  CurrentSession().LiveSessionInfo.TimeToGo = 2000;
  field.ShareSession();
}

void Order(std::initializer_list<int32_t> cars) {
  // Slot 0 is a placeholder; cars start at slot 1, so a slot number equals a position.
  CurrentSession().RankOrder.SetLength(1);
  for (int32_t car : cars) CurrentSession().RankOrder.Append(TScoreboard{car, 0});
}

}  // namespace

TEST(RaceProjection, CarWithoutUsableLapsOnlyMovesTheDisplay) {
  FieldBuilder field;
  HourSession(field);
  const int32_t none = field.Add("1", 0, 1000000);
  const int32_t beyond = field.Add("2", 5, 1000000);
  // The car claims 5 laps, but only lap 3 is asked for here.
  field.Lap(beyond, 3);
  for (int32_t car : {none, beyond}) {
    // Nonzero seeds make an untouched value distinguishable from one reset to 0.
    field[car].RollingAverage = 5;
    field[car].LapsToGo = 7;
  }
  Order({none, beyond});
  // Cleared so that the sharing checked below has to come from the update.
  CurrentSession().DisplayCompetitors.Clear();
  for (int32_t car : {none, beyond}) {
    UpdateRaceProjection(CurrentSession(), field[car]);
    EXPECT_EQ(field[car].RollingAverage, 5);
    EXPECT_EQ(field[car].LapsToGo, 7);
  }
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().LiveCompetitors));
  EXPECT_TRUE(CurrentSession().DisplayOrder.SharesWith(CurrentSession().RankOrder));
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.SessionDuration, 3600);
}

TEST(RaceProjection, RollingAverageTakesRecentCleanGreenLaps) {
  FieldBuilder field;
  HourSession(field);
  const int32_t car = field.Add("7", 0, 999000);
  // Rank 1 would take the leader's path, which also sets the session's finish time.
  field[car].Rank = 2;
  Laps(field, car, 8, 90000);
  struct LapSetup {
    int32_t lap;
    int64_t time;
    const char* trackStatus;
    const char* lapStatus;
  };
  // Clean: 8 (98 s), 3 (92 s), 2 (90 s). Lap 7 follows a pit lap, 5 a yellow one.
  const LapSetup laps[] = {{2, 90000, "G", "T"}, {3, 92000, "G", "T"}, {4, 80000, "Y", "T"}, {5, 95000, "G", "T"},
                           {6, 96000, "G", "P"}, {7, 97000, "G", "T"}, {8, 98000, "G", "T"}};
  for (const LapSetup& l : laps) {
    field.Lap(car, l.lap).LapTime = l.time;
    field.Lap(car, l.lap).TrackStatus = QString::fromLatin1(l.trackStatus);
    field.Lap(car, l.lap).LapStatus = QString::fromLatin1(l.lapStatus);
  }
  UpdateRaceProjection(CurrentSession(), field[car]);
  // (98000 + 92000 + 90000) / 3, fraction dropped. Lap 1 is also green and on track but does not
  // count: with it the average would be 92500.
  EXPECT_EQ(field[car].RollingAverage, 93333);
  // Early (last lap ended before the clock + 2 s): from the planned length, (3600 - 999) / 93.333 + 1.
  EXPECT_EQ(field[car].LapsToGo, 28);

  // Later: from the time to go, 2000 / 93.333 + 1.
  CurrentSession().LiveSessionInfo.ElapsedTime = 990;
  // The last lap ended at 999 s, now past 990 + 2, so the source switches. The planned length
  // would still give 28.
  UpdateRaceProjection(CurrentSession(), field[car]);
  EXPECT_EQ(field[car].LapsToGo, 22);
}

TEST(RaceProjection, LapsToGoRules) {
  struct Case {
    const char* name;
    double duration;
    int32_t feedLapsToGo, totalLaps;
    bool cleanLaps;
    const char* trackStatus;
    int64_t fastTime, lapTime;
    int32_t want;
  };
  // With 1000 s gone, 2600 s remain: 27 laps at the 100 s average, 21 at the 130 s fast lap, 14 at
  // the 200 s last lap. The checkered flag zeroes only the estimate from the rolling average. A
  // feed count of 0 caps nothing. In the 60 s session the feed's count is used instead, limited to
  // 35 scheduled - 10 done = 25.
  const Case cases[] = {
      {"rolling average", 3600, 0, 0, true, "G", 0, 100000, 27},
      {"checkered, rolling average", 3600, 0, 0, true, "K", 0, 100000, 0},
      {"no status, rolling average", 3600, 0, 0, true, "", 0, 100000, 0},
      {"capped by the feed", 3600, 5, 0, true, "G", 0, 100000, 5},
      {"checkered, fast lap", 3600, 0, 0, false, "K", 130000, 100000, 21},
      {"last lap", 3600, 0, 0, false, "G", 0, 200000, 14},
      {"short session, not lap-limited", 60, 99999, 0, true, "G", 0, 100000, 0},
      {"short session, capped by scheduled laps", 60, 30, 35, true, "G", 0, 100000, 25},
      {"short session, timed", 60, 30, 0, true, "G", 0, 100000, 30},
  };
  for (const Case& c : cases) {
    FieldBuilder field;
    CurrentSession().LiveSessionInfo.SessionDuration = c.duration;
    CurrentSession().LiveSessionInfo.ElapsedTime = 1000;
    CurrentSession().LiveSessionInfo.LapsToGo = c.feedLapsToGo;
    CurrentSession().LiveSessionInfo.TotalLaps = c.totalLaps;
    const int32_t car = field.Add("7", 0, 1000000);
    // Yellow laps leave no rolling average, which forces the fallback to the fast lap or the last
    // lap.
    Laps(field, car, 10, 100000, c.cleanLaps ? "G" : "Y");
    field[car].Rank = 2;
    // These overrides must follow Laps, which writes the car's TrackStatus and LapTime itself.
    field[car].TrackStatus = QString::fromLatin1(c.trackStatus);
    field[car].FastTime = c.fastTime;
    field[car].LapTime = c.lapTime;
    UpdateRaceProjection(CurrentSession(), field[car]);
    EXPECT_EQ(field[car].LapsToGo, c.want) << c.name;
  }
}

TEST(RaceProjection, TeamCarOverride) {
  struct Case {
    const char* name;
    double duration;
    int32_t feedLapsToGo, totalLaps;
    const char* trackStatus;
    int32_t want;
  };
  // The recorded 100 s laps would give 27, so 53 proves the override is used. Scheduled laps limit
  // the result to 40 - 10 done = 30.
  const Case cases[] = {
      // A timed session (TotalLaps 0) caps nothing: 2600 s / 50 s + 1.
      {"timed session", 3600, 0, 0, "G", 53},
      {"scheduled laps cap it", 3600, 0, 40, "G", 30},
      {"short timed session: the feed's laps", 60, 12, 0, "G", 12},
      {"short session: scheduled laps cap the feed's", 60, 45, 40, "G", 30},
      {"checkered: the override is off", 3600, 0, 0, "K", 0},
  };
  for (const Case& c : cases) {
    FieldBuilder field;
    CurrentSession().LiveSessionInfo.SessionDuration = c.duration;
    CurrentSession().LiveSessionInfo.ElapsedTime = 1000;
    CurrentSession().LiveSessionInfo.LapsToGo = c.feedLapsToGo;
    CurrentSession().LiveSessionInfo.TotalLaps = c.totalLaps;
    const int32_t car = field.Add("7", 0, 1000000);
    Laps(field, car, 10, 100000);
    field[car].Rank = 2;
    field[car].TrackStatus = QString::fromLatin1(c.trackStatus);
    field[car].OverrideAverageLapTime = 50000;
    // Assigned last so that it carries the override and laps set above.
    CurrentSession().TeamCarInfo = field[car];
    UpdateRaceProjection(CurrentSession(), field[car]);
    EXPECT_EQ(field[car].LapsToGo, c.want) << c.name;
  }
}

TEST(RaceProjection, LeaderProjectsTheField) {
  FieldBuilder field;
  HourSession(field);
  CurrentSession().LiveSessionInfo.LapsToGo = 50;
  const int32_t leader = field.Add("L", 0, 1000000);
  const int32_t close = field.Add("B", 0, 950000);
  const int32_t lapped = field.Add("C", 0, 850000);
  const int32_t team = field.Add("T", 0, 900000);
  const int32_t noAverage = field.Add("D", 0, 800000);
  Laps(field, leader, 10, 100000);
  field[leader].Rank = 1;
  Laps(field, close, 10, 110000);
  field[close].Rank = 2;
  field[close].RollingAverage = 110000;
  field[lapped].RollingAverage = 120000;
  field[team].OverrideAverageLapTime = 90000;
  CurrentSession().TeamCarInfo = field[team];
  field[noAverage].LapsToGo = 4;
  Order({leader, close, lapped, team, noAverage});

  UpdateRaceProjection(CurrentSession(), field[leader]);
  EXPECT_EQ(field[leader].LapsToGo, 27);
  EXPECT_EQ(CurrentSession().LeaderReferenceLapTime, 100000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EstimatedLapsToGo, 27);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ProjectedFinishTime, 3700.0);  // 27 x 100 s + 1000 s
  EXPECT_EQ(field[close].LapsToGo, 26);                                            // (3700 - 950) / 110 + 1
  // C is 150 s behind, more than one 100 s leader lap. Counting from its own 850 s would give 24.
  EXPECT_EQ(field[lapped].LapsToGo, 23);    // a leader lap down: from the leader's 1000 s, 2700 / 120 + 1
  // T is exactly one leader lap behind and is still counted from its own time; from the leader's
  // 1000 s it would be 31.
  EXPECT_EQ(field[team].LapsToGo, 32);      // (3700 - 900) / 90 + 1
  EXPECT_EQ(field[noAverage].LapsToGo, 4);  // nothing to project from

  // A follower's own call projects it against the leader's finish.
  field[close].LapsToGo = 0;
  // The count was zeroed, so 26 has to come from this call. The 3600 s session length would give
  // only 25, the leader's 3700 s finish gives 26.
  UpdateRaceProjection(CurrentSession(), field[close]);
  EXPECT_EQ(field[close].LapsToGo, 26);

  // Under a flag other than G, R, U or Y the estimate is frozen, the finish time follows the leader.
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  field[leader].ElapsedTime = 1100000;
  UpdateRaceProjection(CurrentSession(), field[leader]);
  EXPECT_EQ(field[leader].LapsToGo, 21);  // past the clock: from the time to go, 2000 / 100 + 1
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EstimatedLapsToGo, 27);
  // Uses the frozen estimate, not the leader's new 21 laps: 27 x 100 s + 1100 s.
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ProjectedFinishTime, 3800.0);

  // A leader reference lap of an hour or more leaves the finish time alone.
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  // With no clean lap and no fast lap, the reference falls back to the last lap, here exactly at
  // the one-hour limit.
  Laps(field, leader, 10, 3600000, "Y");
  UpdateRaceProjection(CurrentSession(), field[leader]);
  EXPECT_EQ(CurrentSession().LeaderReferenceLapTime, 3600000);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ProjectedFinishTime, 3800.0);
}

TEST(RaceProjection, ReplayStateWhileAReplayIsShown) {
  FieldBuilder field;
  HourSession(field);
  const int32_t leader = field.Add("L", 0, 1000000);
  Laps(field, leader, 10, 100000);
  field[leader].Rank = 1;
  CurrentSession().ReplayState.Active = true;
  // A separate copy, so results written to the replay cars cannot show up in the live ones.
  CurrentSession().ReplayState.Competitors = CurrentSession().LiveCompetitors.Copy();
  CurrentSession().ReplayState.Orders[0] = {TScoreboard{}, TScoreboard{0, 10}};
  CurrentSession().ReplayState.SessionInfo = CurrentSession().LiveSessionInfo;
  // Must follow the line above: the replay keeps 3600 s while the live session has no length, so
  // the 27 laps below can only come from the replay's session info.
  CurrentSession().LiveSessionInfo.SessionDuration = 0;

  UpdateRaceProjection(CurrentSession(), CurrentSession().ReplayState.Competitors[0]);
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().ReplayState.Competitors));
  EXPECT_TRUE(CurrentSession().DisplayOrder.SharesWith(CurrentSession().ReplayState.Orders[0]));
  EXPECT_EQ(CurrentSession().ReplayState.Competitors[0].LapsToGo, 27);
  EXPECT_DOUBLE_EQ(CurrentSession().ReplayState.SessionInfo.ProjectedFinishTime, 3700.0);
  // The live finish time and the live leader's count stay at 0, since the projection writes only
  // to the replay state.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.ProjectedFinishTime, 0.0);
  EXPECT_EQ(field[leader].LapsToGo, 0);
}
