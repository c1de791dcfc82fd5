#include "model/LapPositionLists.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/FieldBuilder.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/Errors.h"

using testsupport::FieldBuilder;

namespace {

// The numbers at entries 1.. of a lap's list, "-" for an empty place.
QString ListNumbers(int32_t lap) {
  QStringList numbers;
  const LapPositionList& list = CurrentSession().LapPositionLists.at(lap);
  for (int32_t k = 1; k < list.Length(); ++k)
    numbers << (list[k].Number.isEmpty() ? QStringLiteral("-") : list[k].Number);
  return numbers.join(u' ');
}

}  // namespace

TEST(LapPositionLists, OneLapBySessionTime) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  const int32_t c = field.Add("C", 1, 1);  // no record for lap 2
  const int32_t d = field.Add("D", 2, 1);
  const int32_t e = field.Add("E", 2, 1);
  field.Lap(a, 2).ElapsedTime = 200000;
  field.Lap(b, 2).ElapsedTime = 199000;
  field.Lap(d, 2).ElapsedTime = 0;  // no time for the lap
  field.Lap(d, 2).Rank = 9;
  TLapTimes& last = field.Lap(e, 2);
  last.ElapsedTime = (int64_t{1} << 32) + 7;
  last.TrackStatus = "Y";
  last.LapStatus = "P";
  last.LapDateTime = 45000.5;
  CurrentSession().LapPositionLists.SetLength(3);
  CurrentSession().LapPositionLists[2].SetLength(7);
  CurrentSession().LapPositionLists[2][4].Number = "old";

  BuildLapPositionList(CurrentSession(), 2);
  EXPECT_EQ(ListNumbers(2), "B A E - - -");
  EXPECT_EQ(field[b].LapTimes[2].Rank, 1);
  EXPECT_EQ(field[e].LapTimes[2].Rank, 3);
  EXPECT_EQ(field[d].LapTimes[2].Rank, 9);
  EXPECT_EQ(field[c].LapTimes.Length(), 0);
  const TLapInfo& entry = CurrentSession().LapPositionLists[2][3];
  EXPECT_EQ(entry.ElapsedTime, 7) << "low 32 bits of the session time";
  EXPECT_EQ(entry.TrackStatus, "Y");
  EXPECT_EQ(entry.LapStatus, "P");
  EXPECT_EQ(entry.LapDateTime, 45000.5);

  BuildLapPositionList(CurrentSession(), 5);
  EXPECT_EQ(CurrentSession().LapPositionLists.Length(), 6);
  EXPECT_EQ(ListNumbers(5), "- - - - -");
  EXPECT_THROW(BuildLapPositionList(CurrentSession(), 1 << 30), ERangeError);
}

TEST(LapPositionLists, RebuildOnlyInRaces) {
  FieldBuilder field("Q");
  field.Add("A", 3, 1);
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{0, 3};
  CurrentSession().LiveSessionInfo.TotalLaps = 3;
  RebuildLapPositionLists(CurrentSession(), true);
  RebuildLapPositionLists(CurrentSession(), false);
  EXPECT_EQ(CurrentSession().LapPositionLists.Length(), 0);
}

TEST(LapPositionLists, RebuildBySessionTime) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  field.Lap(a, 1).ElapsedTime = 100000;
  field.Lap(b, 1).ElapsedTime = 99000;
  field.Lap(a, 2).ElapsedTime = 198000;
  field.Lap(b, 2).ElapsedTime = 199000;
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 2};
  RebuildLapPositionLists(CurrentSession(), true);
  ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 3);
  EXPECT_EQ(ListNumbers(1), "B A");
  EXPECT_EQ(ListNumbers(2), "A B");
  EXPECT_EQ(field[a].LapTimes[2].Rank, 1);
}

TEST(LapPositionLists, RebuildFromStoredPositions) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 3, 1);
  const int32_t b = field.Add("B", 3, 1);
  const int32_t c = field.Add("C", 2, 1);
  field.SetClass(a, 0, "GT");
  field.SetClass(b, 0, "GT");
  field.SetClass(c, 1, "GTA");
  struct Row {
    int32_t car, lap, rank;
  };
  const Row rows[] = {{c, 1, 1}, {a, 1, 2}, {b, 1, 3}, {b, 2, 1}, {a, 2, 2}, {c, 2, 0}, {a, 3, 1}, {b, 3, 2}};
  for (const Row& r : rows) {
    TLapTimes& lap = field.Lap(r.car, r.lap);
    lap.Rank = r.rank;
    lap.LapTime = 90000 + r.lap;
    lap.ClassRank = 7;
  }
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 3};
  CurrentSession().LiveSessionInfo.TotalLaps = 3;
  CurrentSession().LeaderLaps.SetLength(3);
  CurrentSession().LeaderLaps[2].LapTime = 5;  // written by the feed: kept

  RebuildLapPositionLists(CurrentSession(), false);
  ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 4);
  EXPECT_EQ(ListNumbers(1), "C A B");
  EXPECT_EQ(ListNumbers(2), "B A -");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][0].Number, "C") << "a lap without a position goes to entry 0";
  EXPECT_EQ(ListNumbers(3), "A B -");

  // Every lap without a leader's record takes the leader of that lap.
  ASSERT_EQ(CurrentSession().LeaderLaps.Length(), 4);
  EXPECT_EQ(CurrentSession().LeaderLaps[1].LapTime, 90001);
  EXPECT_EQ(CurrentSession().LeaderLaps[2].LapTime, 5);
  EXPECT_EQ(CurrentSession().LeaderLaps[3].LapTime, 90003);

  // Class positions per lap; "GT" places count the "GTA" car ahead.
  EXPECT_EQ(field[c].LapTimes[1].ClassRank, 1);
  EXPECT_EQ(field[a].LapTimes[1].ClassRank, 2);
  EXPECT_EQ(field[b].LapTimes[1].ClassRank, 3);
  EXPECT_EQ(field[b].LapTimes[2].ClassRank, 1);
  EXPECT_EQ(field[c].LapTimes[2].ClassRank, 0);
}

// The lists are refilled after every drain over entries that mostly hold the same texts: a second
// rebuild shows every text and place that changed in between (a lap's status letters, a car's
// number, two cars swapping places), and nothing of what left.
TEST(LapPositionLists, RebuildAgainShowsWhatChanged) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 2, 1);
  const int32_t b = field.Add("B", 2, 1);
  for (const int32_t car : {a, b})
    for (int32_t lap = 1; lap <= 2; ++lap) {
      TLapTimes& record = field.Lap(car, lap);
      record.Rank = car == a ? 1 : 2;
      record.TrackStatus = "G";
      record.LapStatus = "T";
      record.ElapsedTime = 90000 * lap + (car == a ? 0 : 500);
    }
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1] = TScoreboard{a, 2};
  CurrentSession().LiveSessionInfo.TotalLaps = 2;
  RebuildLapPositionLists(CurrentSession(), false);
  EXPECT_EQ(ListNumbers(2), "A B");

  field.Lap(b, 2).Rank = 1;
  field.Lap(a, 2).Rank = 2;
  field.Lap(b, 2).TrackStatus = "Y";
  field.Lap(a, 1).LapStatus = QStringLiteral("P");
  field.Lap(b, 1).Rank = 0;  // its place in lap 1 is no longer known
  field[b].RegNr = QStringLiteral("B2");
  RebuildLapPositionLists(CurrentSession(), false);
  EXPECT_EQ(ListNumbers(1), "A -");
  EXPECT_EQ(ListNumbers(2), "B2 A");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][1].TrackStatus, "Y");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][2].TrackStatus, "G");
  EXPECT_EQ(CurrentSession().LapPositionLists[1][1].LapStatus, "P");
  EXPECT_EQ(CurrentSession().LapPositionLists[2][1].ElapsedTime, 180500);
}

// Three cars of two laps and one whose record claims lap 9,999: every lap up to it has its list of
// a slot per car, but storage only for the laps someone completed (was a slot per car and lap).
TEST(LapPositionLists, ALapClaimFarAheadCostsTheLapsCarsRan) {
  for (const bool byElapsedTime : {true, false}) {
    FieldBuilder field("R");
    const int32_t a = field.Add("A", 2, 1);
    const int32_t b = field.Add("B", 2, 1);
    const int32_t c = field.Add("C", 2, 1);
    const int32_t far = field.Add("99", 9999, 1);
    struct Row {
      int32_t car, lap, rank;
      int64_t elapsed;
    };
    const Row rows[] = {{b, 1, 1, 61000},  {a, 1, 2, 61500},  {c, 1, 3, 62000},        {c, 2, 1, 121000},
                        {a, 2, 2, 121800}, {b, 2, 3, 122400}, {far, 9999, 1, 86399000}};
    for (const Row& r : rows) {
      TLapTimes& lap = field.Lap(r.car, r.lap);
      lap.Rank = r.rank;
      lap.ElapsedTime = r.elapsed;
    }
    CurrentSession().RankOrder.SetLength(2);
    CurrentSession().RankOrder[1] = TScoreboard{far, 9999};
    CurrentSession().LiveSessionInfo.TotalLaps = 10;

    RebuildLapPositionLists(CurrentSession(), byElapsedTime);
    ASSERT_EQ(CurrentSession().LapPositionLists.Length(), 10000) << byElapsedTime;
    EXPECT_EQ(ListNumbers(1), "B A C -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(2), "C A B -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(9999), "99 - - -") << byElapsedTime;
    EXPECT_EQ(ListNumbers(500), "- - - -") << byElapsedTime;
    int64_t stored = 0;
    for (const LapPositionList& list : CurrentSession().LapPositionLists) stored += list.StoredCount();
    // At most a block of slots for each lap some car has a record block of: laps 0 to 2 and
    // 9,984 to 9,999 (a slot per car and lap were 50,000).
    EXPECT_LE(stored, 19 * 16) << byElapsedTime;
  }
}

namespace {

// One drain's worth of changes, done alike to the followed session and to the one rebuilt whole.
using RaceStep = std::function<void()>;

void AddRaceCar(const QString& number, int32_t classNr, const QString& className) {
  TCompetitorInfo car;
  car.Number = number;
  car.RegNr = number;
  car.Status = QStringLiteral("Active");
  car.ClassNr = classNr;
  car.ClassName = className;
  CurrentSession().LiveCompetitors.Append(car);
  CompetitorTableChanged(CurrentSession());
}

// Car `car` ends lap `lap` at `seconds` of the race (TimeScale 3), placed `rank`.
void EndLap(int32_t car, int32_t lap, int32_t rank, int64_t seconds, const char* trackStatus = "G") {
  TLapTimesArray& laps = CurrentSession().LiveCompetitors.at(car).LapTimes;
  if (laps.Length() < lap + 1) laps.SetLength(lap + 1);
  TLapTimes& record = laps[lap];
  record.Lap = lap;
  record.Rank = rank;
  record.ElapsedTime = seconds * 1000 * 3;
  record.LapTime = lap == 1 ? record.ElapsedTime : record.ElapsedTime - std::as_const(laps)[lap - 1].ElapsedTime;
  record.TrackStatus = QString::fromLatin1(trackStatus);
  record.LapStatus = QStringLiteral("T");
  record.LapDateTime = 46000.0 + static_cast<double>(seconds) / 86400.0;
  CurrentSession().LiveCompetitors.at(car).Laps = std::max(CurrentSession().LiveCompetitors.at(car).Laps, lap);
  int32_t leaderLaps = 0;
  for (const TCompetitorInfo& each : std::as_const(CurrentSession().LiveCompetitors))
    leaderLaps = std::max(leaderLaps, each.Laps);
  CurrentSession().RankOrder[1].Laps = leaderLaps;
}

// Everything a window or the export reads of the lists, the leader's laps and the lap records'
// places, one line per lap.
std::string ListsAsText() {
  QStringList lines;
  const Session& session = CurrentSession();
  for (int32_t lap = 0; lap < session.LapPositionLists.Length(); ++lap) {
    QString line = QStringLiteral("%1:").arg(lap);
    const LapPositionList& list = session.LapPositionLists[lap];
    for (int32_t k = 0; k < list.Length(); ++k) {
      const TLapInfo& e = list[k];
      line += QStringLiteral(" [%1 %2 %3 %4 %5]")
                  .arg(e.Number, e.TrackStatus, e.LapStatus)
                  .arg(e.ElapsedTime)
                  .arg(e.LapDateTime, 0, 'f', 6);
    }
    if (session.LeaderLaps.InRange(lap))
      line += QStringLiteral(" leader %1/%2").arg(session.LeaderLaps[lap].LapTime).arg(session.LeaderLaps[lap].Rank);
    for (const TCompetitorInfo& car : session.LiveCompetitors)
      if (car.LapTimes.InRange(lap))
        line += QStringLiteral(" %1=%2/%3").arg(car.RegNr).arg(car.LapTimes[lap].Rank).arg(car.LapTimes[lap].ClassRank);
    lines << line;
  }
  lines << QStringLiteral("leader laps %1").arg(session.LeaderLaps.Length());
  return lines.join(u'\n').toStdString();
}

}  // namespace

// The lists kept after every drain by redoing the laps written since match a whole rebuild after
// every drain, through a race that grows, is corrected in an old lap, fails a build, loses laps and
// is cleared; and a drain that only adds a lap's records, or the list the feed made for it (with
// the lap's records or after them), places that lap, not the race.
TEST(LapPositionLists, FollowerMatchesAWholeRebuildAfterEveryDrain) {
  Session whole;
  Session followed;
  for (Session* session : {&whole, &followed}) {
    const SessionScope use(*session);
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    CurrentSession().LiveSessionInfo.TotalLaps = 0;
    CurrentSession().ClassLeaders.SetLength(2);
    CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT");
    CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GTA");
    // Overall leader 3 (GTA); the GT leader 7 is second, the GTA car 12 between the GT cars.
    AddRaceCar(QStringLiteral("7"), 0, QStringLiteral("GT"));
    AddRaceCar(QStringLiteral("3"), 1, QStringLiteral("GTA"));
    AddRaceCar(QStringLiteral("12"), 1, QStringLiteral("GTA"));
    AddRaceCar(QStringLiteral("44"), 0, QStringLiteral("GT"));
    CurrentSession().RankOrder.SetLength(2);
    CurrentSession().RankOrder[1] = TScoreboard{1, 0};
  }
  enum { k7, k3, k12, k44 };

  // Lap n of each car, in the order they cross; 44 is lapped from lap 4 on.
  std::vector<RaceStep> steps;
  for (int32_t lap = 1; lap <= 6; ++lap) {
    const int64_t t = 100 * lap;
    steps.push_back([=] { EndLap(k3, lap, 1, t); });
    steps.push_back([=] {
      EndLap(k7, lap, 2, t + 2);
      EndLap(k12, lap, 3, t + 5);
    });
    if (lap < 4) steps.push_back([=] { EndLap(k44, lap, 4, t + 9); });
    if (lap >= 4) steps.push_back([=] { EndLap(k44, lap - 1, 4, t + 60); });
  }
  // Corrections to old laps: 12 was ahead of 7 in lap 2, lap 1 was run under yellow for 44, and the
  // feed's own slot of a lap's list holds the car's status word until the list is placed again.
  steps.push_back([] {
    CurrentSession().LiveCompetitors[k12].LapTimes[2].Rank = 2;
    CurrentSession().LiveCompetitors[k7].LapTimes[2].Rank = 3;
  });
  steps.push_back([] { CurrentSession().LiveCompetitors[k44].LapTimes[1].TrackStatus = QStringLiteral("Y"); });
  steps.push_back([] { CurrentSession().LapPositionLists[6][2].LapStatus = QStringLiteral("Active"); });
  // A leader's lap the feed wrote without a time, and a lap the feed's leader lap holds.
  steps.push_back([] { CurrentSession().LeaderLaps[3] = TLapTimes{}; });
  steps.push_back([] { EndLap(k3, 7, 1, 700); });
  // A place left without a car, then the race grows over it.
  steps.push_back([] { CurrentSession().LiveCompetitors[k12].LapTimes[5].Rank = 0; });
  // A damaged leader's lap count fails the build, with an old lap changed in the same drain.
  steps.push_back([] {
    CurrentSession().LiveCompetitors[k44].LapTimes[2].TrackStatus = QStringLiteral("R");
    CurrentSession().RankOrder[1].Laps = 200000;
  });
  steps.push_back([] { CurrentSession().RankOrder[1].Laps = 7; });
  steps.push_back([] { EndLap(k7, 7, 2, 702); });
  steps.push_back([] { EndLap(k3, 8, 1, 800); });
  // The feed makes the list of the lap its leader ended, its own slot holding the car's status word.
  steps.push_back([] {
    EndLap(k3, 9, 1, 903);
    CurrentSession().LapPositionLists.SetLength(10);
    CurrentSession().LapPositionLists[9].SetLength(2);
    CurrentSession().LapPositionLists[9][1].Number = QStringLiteral("3");
    CurrentSession().LapPositionLists[9][1].LapStatus = QStringLiteral("Active");
  });
  const size_t feedMadeALapsList = steps.size();
  // The leader's lap 10 comes before the feed's leader count moves; a later drain brings only the
  // list the feed made for it.
  steps.push_back([] {
    EndLap(k3, 10, 1, 1004);
    CurrentSession().RankOrder[1].Laps = 9;
  });
  steps.push_back([] {
    CurrentSession().LapPositionLists.SetLength(11);
    CurrentSession().LapPositionLists[10].SetLength(2);
    CurrentSession().LapPositionLists[10][1].Number = QStringLiteral("3");
    CurrentSession().LapPositionLists[10][1].LapStatus = QStringLiteral("Active");
  });
  const size_t feedMadeAnEarlierLapsList = steps.size();
  // Shrinking: laps of 3 removed (the leader back to lap 6), a car renumbered, then a cleared race.
  steps.push_back([] {
    CurrentSession().LiveCompetitors[k3].LapTimes.SetLength(7);
    CurrentSession().LiveCompetitors[k3].Laps = 6;
    CurrentSession().RankOrder[1].Laps = 7;
  });
  steps.push_back([] { CurrentSession().LiveCompetitors[k12].LapTimes.Clear(); });
  steps.push_back([] { CurrentSession().LiveCompetitors[k44].RegNr = QStringLiteral("144"); });
  steps.push_back([] { CurrentSession().LiveCompetitors[k7].ClassNr = 1; });
  steps.push_back([] {
    CurrentSession().LapPositionLists.Clear();
    CurrentSession().LeaderLaps.Clear();
    for (TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
      car.LapTimes.Clear();
      car.Laps = 0;
    }
    CurrentSession().RankOrder[1].Laps = 0;
  });
  steps.push_back([] { EndLap(k12, 1, 1, 101); });
  steps.push_back([] { EndLap(k3, 1, 2, 103); });

  LapListsFollower follower;
  int32_t step = 0;
  int32_t placedInOneLapDrain = -1;
  int32_t placedForTheFeedsList = -1;
  int32_t placedForTheLaterList = -1;
  for (const RaceStep& change : steps) {
    ++step;
    bool wholeFailed = false;
    {
      const SessionScope use(whole);
      change();
      try {
        RebuildLapPositionLists(whole, false);
      } catch (const ERangeError&) {
        wholeFailed = true;
      }
    }
    const SessionScope use(followed);
    change();
    bool followedFailed = false;
    try {
      follower.Extend(CurrentSession());
    } catch (const ERangeError&) {
      followedFailed = true;
    }
    ASSERT_EQ(followedFailed, wholeFailed) << "step " << step;
    const std::string want = [&] {
      const SessionScope again(whole);
      return ListsAsText();
    }();
    ASSERT_EQ(ListsAsText(), want) << "after step " << step;
    if (step == 8) placedInOneLapDrain = follower.LapsPlaced();  // 7 and 12 end lap 3
    if (static_cast<size_t>(step) == feedMadeALapsList) placedForTheFeedsList = follower.LapsPlaced();
    if (static_cast<size_t>(step) == feedMadeAnEarlierLapsList) placedForTheLaterList = follower.LapsPlaced();
  }
  EXPECT_EQ(placedInOneLapDrain, 1);
  EXPECT_EQ(placedForTheFeedsList, 1) << "the lists the feed made placed the race again";
  EXPECT_EQ(placedForTheLaterList, 1) << "the list the feed made after its lap's records";
}
