#include "model/Lookups.h"

#include <gtest/gtest.h>

#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "model/SessionChanges.h"

namespace {

class Lookups : public ::testing::Test {
 protected:
  void SetUp() override { ResetModelGlobals(); }
  void TearDown() override { ResetModelGlobals(); }

  static void AddSection(const char* name, const char* alias) {
    TSectionData section;
    section.Name = QString::fromLatin1(name);
    section.Alias = QString::fromLatin1(alias);
    CurrentSession().TrackData.Sections.Append(section);
  }

  // A car with RegNr/Number set, appended to the live table; returns its index.
  static int32_t AddCar(const char* number) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::fromLatin1(number);
    CurrentSession().LiveCompetitors.Append(car);
    return CurrentSession().LiveCompetitors.High();
  }

  static void SetOrder(TArrayOfScoreboard& order, std::initializer_list<int32_t> indexes) {
    order.SetLength(1);
    for (int32_t index : indexes) order.Append(TScoreboard{index, 0});
  }
};

}  // namespace

TEST_F(Lookups, FindSectionNameAnyCaseAliasExact) {
  EXPECT_EQ(FindSection(CurrentSession(), QStringLiteral("S1")), -1);  // no sections at all
  AddSection("S1", "Sector1");
  AddSection("PIT", "PitLane");
  AddSection("s3", "S1");
  struct Case {
    const char* name;
    int32_t want;
  };
  const Case cases[] = {{"S1", 0},       {"s1", 0},      {"pit", 1},      {"PitLane", 1},
                        {"pitlane", -1}, {"Sector1", 0}, {"SECTOR1", -1}, {"S3", 2}};
  for (const Case& c : cases) EXPECT_EQ(FindSection(CurrentSession(), QString::fromLatin1(c.name)), c.want) << c.name;
  EXPECT_EQ(FindSectionByAlias(CurrentSession(), QStringLiteral("PitLane")), 1);
  EXPECT_EQ(FindSectionByAlias(CurrentSession(), QStringLiteral("PIT")), -1);
}

TEST_F(Lookups, TimeLineFlAndT1AreOneLine) {
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QString(), true), -1);
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("FL"), false), -1);
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("FL"), true), 0);
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 1);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Name, QStringLiteral("T1"));
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Alias, QStringLiteral("FL"));
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Position, -1.0);
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("T1"), true), 0);
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("FL"), false), 0);

  // The other way round: "T1" first.
  CurrentSession().TrackData.TimeLines.Clear();
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("T1"), true), 0);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Alias, QStringLiteral("FL"));
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("FL"), true), 0);

  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("SF"), true), 1);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[1].Alias, QStringLiteral("SF"));
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), QStringLiteral("sf"), false), -1);  // exact names only
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 2);
}

TEST_F(Lookups, CrossingCarsAroundATime) {
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  GetTimeLineIndex(CurrentSession(), QStringLiteral("SF"), true);
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  const int32_t car7 = AddCar("7");
  const int32_t car9 = AddCar("9");
  TLineCrossingList line;
  line.TimeLine = QStringLiteral("SF");
  for (auto [number, ms] : {std::pair{"7", 10000}, {"9", 20000}, {"7", 30000}}) {
    TCrossingInfo crossing;
    crossing.Number = QString::fromLatin1(number);
    crossing.ElapsedTime = ms;
    line.Crossings.Insert(crossing);
  }
  CurrentSession().LineCrossings.Append(line);

  struct Case {
    double seconds;
    int32_t last, next;
  };
  const Case cases[] = {{5.0, -1, car7},    {10.0, -1, car7},   {15.0, car7, car9},
                        {20.0, car7, car9}, {25.0, car9, car7}, {31.0, car7, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindLastCrossingCar(CurrentSession(), QString(), c.seconds), c.last) << c.seconds;
    EXPECT_EQ(FindNextCrossingCar(CurrentSession(), QStringLiteral("SF"), c.seconds), c.next) << c.seconds;
  }
  EXPECT_EQ(FindLastCrossingCar(CurrentSession(), QStringLiteral("NOPE"), 15.0), -1);
  // The time scale multiplies the session time.
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  EXPECT_EQ(FindLastCrossingCar(CurrentSession(), QString(), 7.5), car7);
  // A line without a crossing list.
  GetTimeLineIndex(CurrentSession(), QStringLiteral("P1"), true);
  EXPECT_EQ(FindNextCrossingCar(CurrentSession(), QStringLiteral("P1"), 1.0), -1);
}

TEST_F(Lookups, LastRunningCar) {
  auto running = [](int32_t index, int32_t livePosition) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
    car.Status = QStringLiteral("Active");
    car.Telemetry.LineName = QStringLiteral("T3");
    car.TrackStatus = QStringLiteral("G");
    car.LivePosition = livePosition;
  };
  for (const char* number : {"1", "2", "3", "4"}) AddCar(number);
  for (int32_t i = 0; i < 4; ++i) running(i, i + 1);

  // Other sessions: the last running car of the order; pits, checkered, safety cars do not count.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  SetOrder(CurrentSession().OnTrackOrder, {1, 0, 3, 2});
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 2);
  CurrentSession().LiveCompetitors[2].Telemetry.LineName = QStringLiteral("P1");
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 3);
  CurrentSession().LiveCompetitors[3].TrackStatus = QStringLiteral("K");
  CurrentSession().LiveCompetitors[0].ClassName = QStringLiteral("Safety");
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 1);
  CurrentSession().LiveCompetitors[1].Status = QStringLiteral("In Pit");
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), -1);  // entry 0 holds no car: car 0 is not found through it

  // Race: the running car just ahead of the track-position leader (car 0, place 2).
  for (int32_t i = 0; i < 4; ++i) running(i, i + 1);
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 1);
  CurrentSession().LiveCompetitors[1].Status = QStringLiteral("In Pit");
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 2);     // nothing ahead of the leader: again from the last entry
  SetOrder(CurrentSession().OnTrackOrder, {0, 1, 3, 2});  // leader at place 1: from the last entry
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), 2);
  CurrentSession().LiveCompetitors[0].LivePosition = 5;
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), -1);  // no leader on track
  SetOrder(CurrentSession().OnTrackOrder, {1, 99, 0});  // a walk ends at an entry naming no car
  EXPECT_EQ(FindLastRunningCar(CurrentSession()), -1);
}

namespace {

class GapTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSettings().ResultsDigits = 3;
  }
  void TearDown() override { ResetModelGlobals(); }

  static int32_t AddCar(int32_t classNr, int32_t rank, int32_t classRank, int32_t laps, int64_t elapsed,
                        int64_t fast = 0, int64_t lapTime = 0) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(CurrentSession().LiveCompetitors.Length() + 1);
    car.ClassNr = classNr;
    car.Rank = rank;
    car.ClassRank = classRank;
    car.Laps = laps;
    car.ElapsedTime = elapsed;
    car.FastTime = fast;
    car.LapTime = lapTime;
    CurrentSession().LiveCompetitors.Append(car);
    return CurrentSession().LiveCompetitors.High();
  }
  static void Rank(std::initializer_list<int32_t> indexes) {
    CurrentSession().RankOrder.SetLength(1);
    for (int32_t index : indexes) CurrentSession().RankOrder.Append(TScoreboard{index, 0});
  }
  static QString ToLeader(int32_t index) {
    QString text;
    ClassGapToLeader(CurrentSession(), CurrentSession().LiveCompetitors[index], text);
    return text;
  }
  static QString ToPrev(int32_t index) {
    QString text;
    ClassGapToPrev(CurrentSession(), CurrentSession().LiveCompetitors[index], text);
    return text;
  }
};

}  // namespace

TEST_F(GapTexts, ClassLeaderTexts) {
  ScopedDecimalSeparator dot(u'.');
  const int32_t leader = AddCar(0, 1, 1, 12, 900000, 83456);
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveCompetitors[leader].ClassTimeBehindLeader = 5;
  EXPECT_EQ(ToLeader(leader), QStringLiteral("<12>"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[leader].ClassTimeBehindLeader, 0);
  EXPECT_EQ(ToPrev(leader), QStringLiteral("<12>"));

  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  CurrentSettings().MainOptions.ShowMinutes = false;
  EXPECT_EQ(ToLeader(leader), QStringLiteral("83.456"));
  CurrentSettings().MainOptions.ShowMinutes = true;
  EXPECT_EQ(ToLeader(leader), QStringLiteral("1:23.456"));
  CurrentSession().LiveCompetitors[leader].FastTime = 0;
  EXPECT_EQ(ToLeader(leader), QStringLiteral("-"));
  CurrentSession().LiveCompetitors[leader].FastTime = 3600000;
  EXPECT_EQ(ToLeader(leader), QStringLiteral("-"));
}

TEST_F(GapTexts, QualifyingGaps) {
  ScopedDecimalSeparator comma(u',');
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  CurrentSession().LiveSessionInfo.TimeDigits = 2;  // the smaller of the two digit settings counts
  const int32_t a = AddCar(0, 1, 1, 5, 0, 83000);
  const int32_t other = AddCar(1, 2, 1, 5, 0, 83500);
  const int32_t b = AddCar(0, 3, 2, 5, 0, 84250);
  Rank({a, other, b});
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[0].LeaderIndex = a;
  EXPECT_EQ(ToLeader(b), QStringLiteral("+1,25"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[b].ClassTimeBehindLeader, 1250);
  EXPECT_EQ(ToPrev(b), QStringLiteral("+1,25"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[b].ClassTimeBehindPrev, 1250);
  // Faster than the recorded leader: the leader's time is shown.
  CurrentSession().LiveCompetitors[b].FastTime = 82000;
  EXPECT_EQ(ToLeader(b), QStringLiteral("1:23,00"));
}

TEST_F(GapTexts, RaceGapsInTimeAndLaps) {
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  // Leader crossed its line at 600 s after 10 laps of 60 s.
  const int32_t leader = AddCar(0, 1, 1, 10, 600000, 0, 60000);
  const int32_t same = AddCar(0, 2, 2, 10, 605500);
  const int32_t lapped = AddCar(0, 3, 3, 8, 590000);
  Rank({leader, same, lapped});
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].LeaderIndex = leader;

  EXPECT_EQ(ToLeader(same), QStringLiteral("+5.500"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[same].ClassTimeBehindLeader, 5500);
  // Two laps down but its elapsed time is earlier than the leader's.
  EXPECT_EQ(ToLeader(lapped), QStringLiteral("2L"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[lapped].ClassTimeBehindLeader, 590000 + 60000 - 600000);

  // To the car ahead: the car ahead crossed before it, two laps down; a lap count is never signed.
  CurrentSession().LiveCompetitors[lapped].ElapsedTime = 610000;
  EXPECT_EQ(ToPrev(lapped), QStringLiteral("2L"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[lapped].ClassLapsBehindPrev, 2);
  EXPECT_EQ(ToLeader(lapped), QStringLiteral("2L"));
  EXPECT_EQ(ToPrev(same), QStringLiteral("+5.500"));
  CurrentSettings().MainOptions.ShowMinutes = true;
  EXPECT_EQ(ToPrev(same), QStringLiteral("+5.500"));
  CurrentSession().LiveCompetitors[same].ElapsedTime = 600000 + 65000;
  EXPECT_EQ(ToPrev(same), QStringLiteral("+1:05.000"));
}

// Class gaps read on real feeds, where records come in any order: a time behind a car on the same
// lap on the road, the laps down otherwise, and never a sign. The leader ran 10 laps of 60 s to 600 s.
TEST_F(GapTexts, AClassGapIsNeverNegativeAndAnotherLapReadsAsLaps) {
  ScopedDecimalSeparator dot(u'.');
  struct Case {
    const char* what;
    int32_t laps;
    int64_t elapsed;   // seconds
    const char* want;  // to the class leader, which is also the car ahead
  };
  const Case cases[] = {
      {"same lap, behind", 10, 605, "+5.000"},
      {"same lap, recorded ahead", 10, 595, " - "},
      {"a lap fewer, on the leader's lap on the road", 9, 580, "+40.000"},
      {"a lap fewer, more than a lap behind on the road", 9, 530, "1L"},
      {"a lap fewer, crossed after the leader", 9, 610, "1L"},
      {"more laps than the leader's record", 11, 610, " - "},
  };
  for (const Case& c : cases) {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    const int32_t leader = AddCar(0, 1, 1, 10, 6000000, 0, 600000);
    const int32_t car = AddCar(0, 2, 2, c.laps, c.elapsed * 10000);
    Rank({leader, car});
    CurrentSession().ClassLeaders.SetLength(1);
    CurrentSession().ClassLeaders[0].LeaderIndex = leader;
    EXPECT_EQ(ToLeader(car), QLatin1String(c.want)) << c.what;
    EXPECT_EQ(ToPrev(car), QLatin1String(c.want)) << c.what;
    EXPECT_GE(CurrentSession().LiveCompetitors[car].ClassLapsBehindPrev, 0) << c.what;
  }
}

// One lap down on the car ahead, having crossed before it: during the race that car's lap is still
// being run (a time on the road); under the chequered flag it is a lap, in both class gaps.
TEST_F(GapTexts, OneLapDownInTheClassReadsALapAtTheFinish) {
  ScopedDecimalSeparator dot(u'.');
  struct Case {
    const char* flag;
    const char* toLeader;
    const char* toPrev;
    int32_t lapsBehindPrev;
  };
  const Case cases[] = {{"G", "+2.746", "+2.746", 0}, {"K", "1L", "1L", 1}, {"C", "1L", "1L", 1}};
  for (const Case& c : cases) {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    const int32_t leader = AddCar(0, 1, 1, 59, 71800000, 0, 1000000);
    const int32_t car = AddCar(0, 2, 2, 58, 70827460);
    Rank({leader, car});
    CurrentSession().ClassLeaders.SetLength(1);
    CurrentSession().ClassLeaders[0].LeaderIndex = leader;
    EXPECT_EQ(ToLeader(car), QLatin1String(c.toLeader)) << c.flag;
    EXPECT_EQ(ToPrev(car), QLatin1String(c.toPrev)) << c.flag;
    EXPECT_EQ(CurrentSession().LiveCompetitors[car].ClassLapsBehindPrev, c.lapsBehindPrev) << c.flag;
  }
}

// In practice the gap to the car ahead needs that car's best lap: behind an untimed car the car's
// own best lap is shown, never a gap as large as the lap itself.
TEST_F(GapTexts, PracticeGapBehindAnUntimedCarIsTheCarsOwnBestLap) {
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  const int32_t untimed = AddCar(0, 1, 1, 2, 0, 0);
  const int32_t timed = AddCar(0, 2, 2, 3, 0, 84250);
  Rank({untimed, timed});
  EXPECT_EQ(ToPrev(timed), QStringLiteral("1:24.250"));
  CurrentSession().LiveCompetitors[untimed].FastTime = 83000;
  EXPECT_EQ(ToPrev(timed), QStringLiteral("+1.250"));
}

// Laps down to the class leader are the lap-count difference wherever the car stands within its
// lap: two cars on the same count read the same, a line behind the leader's or past it.
TEST_F(GapTexts, LapsDownToTheLeaderAreTheLapCountWhateverTheTimingLine) {
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  struct Case {
    int32_t line;
    int64_t crossing;
    int32_t lapsDown;
    const char* text;
  };
  const Case cases[] = {
      {1, 595000, 2, "2L"},  // a line behind the leader's
      {3, 595000, 2, "2L"},  // a line past it
      {2, 599000, 2, "2L"},  // the leader's line, before the leader crossed it
      {2, 600000, 2, "2L"},  // the leader's line, when the leader crossed it
  };
  for (const Case& c : cases) {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    const int32_t leader = AddCar(0, 1, 1, 10, 600000, 0, 60000);
    CurrentSession().LiveCompetitors[leader].Telemetry.LineIndex = 2;
    CurrentSession().LiveCompetitors[leader].CrossingElapsedTime = 600000;
    const int32_t car = AddCar(0, 2, 2, 8, 590000);
    CurrentSession().LiveCompetitors[car].Telemetry.LineIndex = c.line;
    CurrentSession().LiveCompetitors[car].CrossingElapsedTime = c.crossing;
    Rank({leader, car});
    CurrentSession().ClassLeaders.SetLength(1);
    CurrentSession().ClassLeaders[0].LeaderIndex = leader;
    EXPECT_EQ(ToLeader(car), QLatin1String(c.text)) << "line " << c.line << " at " << c.crossing;
    EXPECT_EQ(CurrentSession().LiveCompetitors[car].ClassLapsBehindLeader, c.lapsDown)
        << "line " << c.line << " at " << c.crossing;
  }
}

TEST_F(GapTexts, ClassNumbersOutsideTheTable) {
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().TrackData.Sections.SetLength(3);
  const int32_t leader = AddCar(2, 1, 1, 10, 600000, 0, 60000);
  const int32_t car = AddCar(2, 2, 2, 10, 601000);
  Rank({leader, car});
  // Class 2 is missing: nameless classes fill the table and the leader is found by rank.
  EXPECT_EQ(ToLeader(car), QStringLiteral("+1.000"));
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 3);
  EXPECT_EQ(CurrentSession().ClassLeaders[2].LeaderIndex, leader);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].LeaderIndex, -1);
  EXPECT_EQ(CurrentSession().ClassLeaders[1].BestLap.SectionTimes.Length(), 3);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));

  // Class -1 never indexes the table; a wild class number does not grow it.
  for (int32_t index : {leader, car}) CurrentSession().LiveCompetitors[index].ClassNr = -1;
  EXPECT_EQ(ToLeader(car), QStringLiteral("+1.000"));
  for (int32_t index : {leader, car}) CurrentSession().LiveCompetitors[index].ClassNr = 1 << 30;
  EXPECT_EQ(ToLeader(car), QStringLiteral("+1.000"));
  EXPECT_EQ(CurrentSession().ClassLeaders.Length(), 3);
}

TEST_F(GapTexts, GapBeyond32BitsRaises) {
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  const int32_t leader = AddCar(0, 1, 1, 5, 0, 1000);
  const int32_t car = AddCar(0, 2, 2, 5, 0, int64_t{1} << 40);
  Rank({leader, car});
  QString text;
  EXPECT_THROW(ClassGapToLeader(CurrentSession(), CurrentSession().LiveCompetitors[car], text), ERangeError);
  CurrentSession().LiveCompetitors[car].ClassTimeBehindPrev = 77;
  EXPECT_NO_THROW(ClassGapToPrev(CurrentSession(), CurrentSession().LiveCompetitors[car], text));
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].ClassTimeBehindPrev, 77);
}
