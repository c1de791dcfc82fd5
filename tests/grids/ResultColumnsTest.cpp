#include <gtest/gtest.h>

#include <functional>

#include "grids/cells/ResultCells.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

// Gap2Us in its three modes, and the texts without a team car.
TEST(TeamCarGaps, Gap2UsModes) {
  ResultsFixture f;
  const int team = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int car = f.field.Add(QStringLiteral("2"), 8, 1010000);
  f.field[team].LapTime = 100000;
  f.RankInOrder();
  QString text = QStringLiteral("old");
  FormatGapToTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QString()) << "no team car";
  CurrentSession().TeamCarIndex = team;
  CurrentSettings().MainOptions.Gap2UsLaps = true;
  FormatGapToTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QStringLiteral("3 L"));
  CurrentSettings().MainOptions.Gap2UsCompareElapsedTime = true;
  FormatGapToTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QStringLiteral("-?-"));
  CurrentSettings().MainOptions.Gap2UsCompareElapsedTime = CurrentSettings().MainOptions.Gap2UsLaps = false;
  FormatGapToTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QStringLiteral("210.000"));  // 2 laps of 100 s plus 10 s behind on the road
  FormatGapToTeamCar(CurrentSession(), f.field[team], text);
  EXPECT_EQ(text, QStringLiteral("0.000"));
  FormatTrackGapToTeamCar(CurrentSession(), f.field[team], true, text);
  EXPECT_EQ(text, QStringLiteral("-"));
  f.field[car].Status = QStringLiteral("In Pit");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  FormatAheadOfTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QStringLiteral("-"));
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  f.field[car].FastTime = 0;
  FormatGapToTeamCar(CurrentSession(), f.field[car], text);
  EXPECT_EQ(text, QStringLiteral("-.---"));
}

TEST(TeamCarGaps, BlueFlagWrapsAndThreshold) {
  ResultsFixture f;
  const int a = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int b = f.field.Add(QStringLiteral("2"), 8, 1000000);
  f.RankInOrder();
  CurrentSession().OnTrackOrder.SetLength(3);
  CurrentSession().OnTrackOrder[1].CompetitorIndex = a;
  CurrentSession().OnTrackOrder[2].CompetitorIndex = b;
  f.field[a].TrackAndPitPosition = 1;
  f.field[b].TrackAndPitPosition = 2;
  f.field[b].LapsBehindLeader = 2;            // the last car on track is lapped ...
  f.field[a].PriorCar = QStringLiteral("2");  // ... and the first car on track is right behind it
  f.field[a].CurrentLap = f.field[b].CurrentLap;
  struct Case {
    int gap;
    bool tow;
  };
  const Case cases[] = {{200, true}, {249, true}, {250, false}, {400, false}};
  for (const Case& c : cases) {
    f.field[a].GapOnTrack = c.gap;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    EXPECT_EQ(CarGivesTow(CurrentSession(), f.field[b]), c.tow) << c.gap;
  }
}

TEST(ResultColumns, TimesAndMarks) {
  ResultsFixture f(QStringLiteral("P"));
  const int leader = f.field.Add(QStringLiteral("1"), 5, 500000);
  const int car = f.field.Add(QStringLiteral("2"), 5, 520000);
  f.field[leader].FastTime = 100000;
  f.field[car].FastTime = 108000;
  f.RankInOrder();
  struct Case {
    double threshold;
    int64_t fast;
    const char* want;
  };
  const Case cases[] = {{1.07, 108000, "*108.000"}, {1.07, 106000, "106.000"}, {110, 111000, "*111.000"},
                        {110, 109000, "109.000"},   {0, 120000, "120.000"},    {1.07, 0, ""},
                        {1.07, 3599999, ""},        {1.07, 3600000, ""}};
  for (const Case& c : cases) {
    CurrentSettings().PaceThreshold = c.threshold;
    f.field[car].FastTime = c.fast;
    EXPECT_EQ(f.Render(QStringLiteral("FastTime"), car), QString::fromUtf8(c.want)) << c.threshold << " " << c.fast;
  }
  CurrentSession().RankOrder.SetLength(1);
  EXPECT_EQ(f.Render(QStringLiteral("Pace"), car), QStringLiteral("-.---"));
}

// Pace compares two last laps: without one of them (no lap yet, the feed's 59:59.999) the cell is
// empty, never the other car's whole lap.
TEST(ResultColumns, PaceNeedsALapOfBothCars) {
  ResultsFixture f(QStringLiteral("R"));
  const int leader = f.field.Add(QStringLiteral("1"), 5, 500000);
  const int car = f.field.Add(QStringLiteral("2"), 5, 520000);
  f.RankInOrder();
  CurrentSettings().PaceThreshold = 0;
  struct Case {
    int32_t carLaps;
    int64_t carLap;
    int32_t leaderLaps;
    int64_t leaderLap;
    const char* want;
  };
  const Case cases[] = {{5, 103000, 5, 100000, "3.000"}, {5, 373885, 0, 0, ""},      {5, 103000, 5, 0, ""},
                        {5, 103000, 5, 3599999, ""},     {0, 103000, 5, 100000, ""}, {5, 0, 5, 100000, ""}};
  for (const Case& c : cases) {
    f.field[car].Laps = c.carLaps;
    f.field[car].LapTime = c.carLap;
    f.field[leader].Laps = c.leaderLaps;
    f.field[leader].LapTime = c.leaderLap;
    EXPECT_EQ(f.Render(QStringLiteral("Pace"), car), QString::fromLatin1(c.want)) << c.carLap << " " << c.leaderLap;
  }
  // A pit lap (8:01 for the leader's 1:47) gives no pace, the car's own or the leader's; a lap
  // before it does not matter.
  f.field[car].Laps = 5;
  f.field[leader].Laps = 5;
  f.field[leader].LapTime = 107115;
  for (const int pitting : {car, leader}) {
    f.field[car].LapTime = pitting == car ? 481000 : 110000;
    f.field.Lap(pitting, 5).LapStatus = QStringLiteral("P");
    EXPECT_EQ(f.Render(QStringLiteral("Pace"), car), QString()) << pitting;
    f.field.Lap(pitting, 5).LapStatus = QStringLiteral("T");
  }
  f.field.Lap(car, 4).LapStatus = QStringLiteral("P");
  EXPECT_EQ(f.Render(QStringLiteral("Pace"), car), QStringLiteral("2.885"));
}

// Before a car's first lap the feeds give no best lap as 59:59.999 and no last lap as 0: both read
// as empty cells, at any time scale (ten-thousandths here). So do the other times a car has not set
// yet (its overall and previous best, its rolling average, optimal and best rolling lap), never
// "0.000" nor "59:59.999"; nor do the differences formed from them and the speeds of no lap.
TEST(ResultColumns, NoLapYetReadsEmpty) {
  ResultsFixture f(QStringLiteral("R"));
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  f.field.ShareSession();
  const int car = f.field.Add(QStringLiteral("66"), 0, -1);
  f.RankInOrder();
  struct Case {
    int64_t fast, last;
    const char* wantFast;
    const char* wantLast;
  };
  const Case cases[] = {{35999990, 0, "", ""}, {0, 0, "", ""}, {1048110, 1050000, "104.811", "105.000"}};
  for (const Case& c : cases) {
    f.field[car].FastTime = c.fast;
    f.field[car].LapTime = c.last;
    EXPECT_EQ(f.Render(QStringLiteral("FastTime"), car), QString::fromUtf8(c.wantFast)) << c.fast;
    EXPECT_EQ(f.Render(QStringLiteral("LapTime"), car), QString::fromUtf8(c.wantLast)) << c.last;
  }
  struct Unset {
    const char* title;
    std::function<void(TCompetitorInfo&, int64_t)> set;
    int64_t time;  // a time the car has set (x 10)
    const char* want;
  };
  const Unset unset[] = {
      {"BestTime", [](TCompetitorInfo& car, int64_t t) { car.OverallBestTime = t; }, 1049870, "104.987"},
      {"PTime", [](TCompetitorInfo& car, int64_t t) { car.PrevBestTime = t; }, 1061230, "106.123"},
      {"RollAvg", [](TCompetitorInfo& car, int64_t t) { car.RollingAverage = static_cast<int32_t>(t); }, 1073450,
       "107.345"},
      {"Optimal", [](TCompetitorInfo& car, int64_t t) { car.BestSections.LapTime = t; }, 1038760, "103.876"},
      {"BRollLap", [](TCompetitorInfo& car, int64_t t) { car.BestLineLap.LapTime = t; }, 1042220, "104.222"},
  };
  for (const Unset& u : unset) {
    for (const int64_t none : {int64_t{0}, int64_t{35999990}}) {
      u.set(f.field[car], none);
      EXPECT_EQ(f.Render(QString::fromUtf8(u.title), car), QString()) << u.title << " " << none;
    }
    u.set(f.field[car], u.time);
    EXPECT_EQ(f.Render(QString::fromUtf8(u.title), car), QString::fromUtf8(u.want)) << u.title;
  }
  // A difference needs both of its times: never the last lap less nothing, nor less 59:59.999.
  struct Delta {
    int64_t last, fast, prev;
    const char* wantFlt;
    const char* wantPt;
  };
  const Delta deltas[] = {{1050000, 1048110, 1061230, "0.189", "-1.123"},
                          {1050000, 0, 0, "", ""},
                          {1050000, 35999990, 35999990, "", ""},
                          {0, 1048110, 1061230, "", ""},
                          {35999990, 1048110, 1061230, "", ""}};
  for (const Delta& d : deltas) {
    f.field[car].LapTime = d.last;
    f.field[car].FastTime = d.fast;
    f.field[car].PrevBestTime = d.prev;
    EXPECT_EQ(f.Render(QStringLiteral("\u00B1 FLT"), car), QString::fromUtf8(d.wantFlt)) << d.last << " " << d.fast;
    EXPECT_EQ(f.Render(QStringLiteral("\u00B1 PT"), car), QString::fromUtf8(d.wantPt)) << d.last << " " << d.prev;
  }
  // Nor is the speed of a lap not driven "0.000"; the car leads, so Pace as a speed is its last lap's.
  f.grid.Options.ShowAsSpeed = true;
  struct Speeds {
    double best, last;
    const char* wantBest;
    const char* wantLast;
  };
  const Speeds speeds[] = {{0.0, 0.0, "", ""}, {108.304, 107.291, "108.304", "107.291"}};
  for (const Speeds& v : speeds) {
    f.field[car].BestSpeed = v.best;
    f.field[car].LastSpeed = v.last;
    EXPECT_EQ(f.Render(QStringLiteral("BestSpeed"), car), QString::fromUtf8(v.wantBest)) << v.best;
    EXPECT_EQ(f.Render(QStringLiteral("LastSpeed"), car), QString::fromUtf8(v.wantLast)) << v.last;
    EXPECT_EQ(f.Render(QStringLiteral("Pace"), car), QString::fromUtf8(v.wantLast)) << v.last;
  }
}

TEST(ResultColumns, RetiredPitAndLapRemaining) {
  ResultsFixture f(QStringLiteral("R"));
  const int leader = f.field.Add(QStringLiteral("1"), 5, 500000);
  const int car = f.field.Add(QStringLiteral("2"), 5, 520000);
  f.RankInOrder();
  f.field[car].Status = QStringLiteral("Retired");
  f.field[car].BehindLeader = QStringLiteral("20.000");
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
  EXPECT_EQ(f.Render(QStringLiteral("Diff"), car), QStringLiteral("Retired"));
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("Finished");
  EXPECT_EQ(f.Render(QStringLiteral("Diff"), car), QStringLiteral("20.000"));
  EXPECT_EQ(f.Render(QStringLiteral("CLSDiff"), car), QStringLiteral("Retired"));
  EXPECT_EQ(f.Render(QStringLiteral("Diff SPD"), car), QString());

  // ThisPit: none, a finished stop below the 30 s minimum, and the last stop's time.
  CurrentSettings().MinimumPitStopTime = 30000;
  EXPECT_EQ(f.Render(QStringLiteral("ThisPit"), leader), QStringLiteral("-.---"));
  f.field[leader].PitStopTimes.SetLength(1);
  f.field[leader].PitStopTimes[0].SectionTime = 25500;
  EXPECT_EQ(f.Render(QStringLiteral("ThisPit"), leader), QStringLiteral("-25.500-"));
  EXPECT_EQ(f.Render(QStringLiteral("LastPit"), leader), QStringLiteral("-.---"));

  // LTR: 12 s past the base lap, and in the pit lane.
  f.field[leader].RollingAverage = 100000;
  CurrentSession().LiveSessionInfo.ElapsedTime = 612.0;
  EXPECT_EQ(f.Render(QStringLiteral("LTR"), leader), QStringLiteral("**-12"));
  f.field[leader].Status = QStringLiteral("In Pit");
  CurrentSession().LiveSessionInfo.ElapsedTime = 550.0;
  EXPECT_EQ(f.Render(QStringLiteral("LTR"), leader), QStringLiteral("50P"));
}

TEST(ResultColumns, StintMarksInMilliseconds) {
  ResultsFixture f(QStringLiteral("R"));
  const int car = f.field.Add(QStringLiteral("1"), 100, 0);
  f.field[car].LapTime = 120000;
  struct Case {
    double sessionSeconds;
    const char* want;
  };
  // Crossed the line 30 s ago; the stint began at 0.
  const Case cases[] = {{2 * 3600 + 52 * 60, "/2:52:00"}, {3 * 3600 + 60, "*3:01:00"}, {3600, "1:00:00"}};
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.ElapsedTime = c.sessionSeconds;
    f.field[car].ElapsedTime = static_cast<int64_t>((c.sessionSeconds - 30) * 1000);
    EXPECT_EQ(f.Render(QStringLiteral("STINT"), car), QString::fromUtf8(c.want)) << c.sessionSeconds;
  }
}

// A car that stopped running: its stint ends with its last lap, whatever the session's clock says.
TEST(ResultColumns, StintOfARetiredCarEndsWithItsLastLap) {
  ResultsFixture f(QStringLiteral("R"));
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  const int retired = f.field.Add(QStringLiteral("8"), 5, 0);
  const int running = f.field.Add(QStringLiteral("7"), 30, 0);
  for (const int car : {retired, running}) {
    f.field[car].LapTime = 2 * 120000;
    f.field[car].StintStartTime = 2 * 600000;  // the stint began at 0:10:00
  }
  f.field[retired].ElapsedTime = 2 * int64_t(52 * 60 + 28) * 1000;  // last lap at 0:52:28
  f.field[retired].Status = QStringLiteral("Retired");
  f.field[running].ElapsedTime = 2 * int64_t(6 * 3600 + 3 * 60) * 1000;
  f.field[running].Status = QStringLiteral("Active");
  CurrentSession().LiveSessionInfo.ElapsedTime = 6 * 3600 + 3 * 60 + 18;
  EXPECT_EQ(f.Render(QStringLiteral("STINT"), retired), QStringLiteral("42:28"));
  EXPECT_EQ(f.Render(QStringLiteral("STINT"), running), QStringLiteral("*5:53:18"));
}

TEST(ResultColumns, PositionsLapsAndPoints) {
  ResultsFixture f(QStringLiteral("R"));
  const int a = f.field.Add(QStringLiteral("7"), 10, 1000000);
  const int b = f.field.Add(QStringLiteral("8"), 10, 1001000);
  f.RankInOrder();
  f.field[a].LapTime = f.field[b].LapTime = 100000;
  f.field[a].Rank = 3;
  f.field[a].LapRank = 5;
  f.field[b].Rank = 4;
  f.field[b].LapRank = 2;
  CurrentSession().LiveSessionInfo.ElapsedTime = 1050;
  EXPECT_EQ(f.Render(QStringLiteral("P"), a), QStringLiteral("*3"));
  EXPECT_EQ(f.Render(QStringLiteral("P"), b), QStringLiteral("-4"));
  CurrentSession().LiveSessionInfo.ElapsedTime = 1200;
  EXPECT_EQ(f.Render(QStringLiteral("P"), a), QStringLiteral("3"));

  f.field[a].TrackStatus = QStringLiteral("K");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  EXPECT_EQ(f.Render(QStringLiteral("Nr"), a), QStringLiteral("K7"));

  f.field[a].LastPitLap = -2;
  f.field[a].Laps = 12;
  f.field[a].LastPitLap = 0;
  EXPECT_EQ(f.Render(QStringLiteral("Outing Laps"), a), QStringLiteral("||"));
  f.field[a].LastPitLap = 14;
  EXPECT_EQ(f.Render(QStringLiteral("LSP"), a), QStringLiteral("0"));

  // Before anyone has led a lap, nobody gets the most-laps-led points.
  CurrentSettings().MostLedPoints = 3;
  CurrentSettings().LapLedPoints = 1;
  CurrentSettings().PointsTable.SetLength(5);
  CurrentSettings().PointsTable[3] = 20;
  f.field[a].LapsLed = 0;
  EXPECT_EQ(f.Render(QStringLiteral("PTS"), a), QStringLiteral("20"));
  CurrentSession().MostLapsLed = 4;
  f.field[a].LapsLed = 4;
  EXPECT_EQ(f.Render(QStringLiteral("PTS"), a), QStringLiteral("24"));
  f.field[a].Rank = 9;  // beyond the table
  EXPECT_EQ(f.Render(QStringLiteral("PTS"), a), QStringLiteral("4"));
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  EXPECT_EQ(f.Render(QStringLiteral("LapsDown"), a), QStringLiteral("---"));
}

// A car without a class has no place in one: its PIC cell is empty, a classed car's shows its place.
TEST(ResultColumns, ClassPlaceOfACarWithoutAClassIsEmpty) {
  ResultsFixture f(QStringLiteral("R"));
  const int classed = f.field.Add(QStringLiteral("7"), 10, 1000000);
  const int loose = f.field.Add(QStringLiteral("8"), 10, 1001000);
  f.RankInOrder();
  f.field[classed].ClassRank = 2;
  f.field[loose].ClassRank = 0;
  EXPECT_EQ(f.Render(QStringLiteral("PIC"), classed), QStringLiteral("2"));
  EXPECT_EQ(f.Render(QStringLiteral("PIC"), loose), QString());
}

TEST(ResultColumns, LongestAndLastStintInLaps) {
  ResultsFixture f(QStringLiteral("R"));
  const int car = f.field.Add(QStringLiteral("7"), 60, 0);
  f.field[car].LastPitLap = 51;
  EXPECT_TRUE(f.Render(QStringLiteral("LSP_MAX"), car).isEmpty()) << "no stint yet";
  // Stints of 20, 31 and an open one; the running stint is 9 laps.
  f.field[car].Stints.SetLength(3);
  f.field[car].Stints[0].StartLap = 1, f.field[car].Stints[0].EndLap = 20;
  f.field[car].Stints[1].StartLap = 21, f.field[car].Stints[1].EndLap = 51;
  f.field[car].Stints[2].StartLap = 52, f.field[car].Stints[2].EndLap = 0;
  EXPECT_EQ(f.Render(QStringLiteral("LSP_MAX"), car), QStringLiteral("31"));
  EXPECT_EQ(f.Render(QStringLiteral("LSP_LAST"), car), QStringLiteral("31"));
  EXPECT_EQ(f.Render(QStringLiteral("LSP"), car), QStringLiteral("9"));
  // A running stint longer than every closed one is the longest.
  f.field[car].Laps = 90;
  EXPECT_EQ(f.Render(QStringLiteral("LSP_MAX"), car), QStringLiteral("39"));
  // A stint removed (an edit): the longest falls back to what is left.
  f.field[car].Stints.SetLength(1);
  f.field[car].LastPitLap = 85;
  EXPECT_EQ(f.Render(QStringLiteral("LSP_MAX"), car), QStringLiteral("20"));
  EXPECT_EQ(f.Render(QStringLiteral("LSP_LAST"), car), QStringLiteral("20"));
}

// A car parked in the pit lane reads its status in Diff while the race runs; once the chequered flag
// is out, whatever the session's status says, it reads the laps it finished down.
TEST(ResultColumns, DiffOfAParkedCarAfterTheChequer) {
  ResultsFixture f(QStringLiteral("R"));
  f.field.Add(QStringLiteral("1"), 265, 28000000);
  const int car = f.field.Add(QStringLiteral("2"), 237, 27000000);
  f.RankInOrder();
  f.field[car].Status = QStringLiteral("IN PIT");
  f.field[car].BehindLeader = QStringLiteral("28L");
  struct Case {
    const char* flag;
    const char* status;
    const char* want;
  };
  const Case cases[] = {
      {"G", "In Progress", "IN PIT"}, {"K", "In Progress", "28L"}, {"C", "Finished", "28L"}, {"U", "Finished", "28L"}};
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    CurrentSession().LiveSessionInfo.SessionStatus = QString::fromLatin1(c.status);
    EXPECT_EQ(f.Render(QStringLiteral("Diff"), car), QString::fromLatin1(c.want)) << c.flag << " " << c.status;
  }
}

// LD counts the laps behind the class leader while other classes are left out (the default), the
// laps behind the overall leader otherwise. Class B's leader runs two laps down overall.
TEST(ResultColumns, LapsDownToTheClassOrTheField) {
  ResultsFixture f(QStringLiteral("R"));
  const int a1 = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int a2 = f.field.Add(QStringLiteral("2"), 9, 1005000);
  const int b1 = f.field.Add(QStringLiteral("3"), 8, 1010000);
  const int b2 = f.field.Add(QStringLiteral("4"), 5, 1020000);
  f.field.SetClass(a1, 1, QStringLiteral("A"));
  f.field.SetClass(a2, 1, QStringLiteral("A"));
  f.field.SetClass(b1, 2, QStringLiteral("B"));
  f.field.SetClass(b2, 2, QStringLiteral("B"));
  f.RankInOrder();
  RankByStandings(CurrentSession());
  CurrentSession().LiveCompetitors = CurrentSession().DisplayCompetitors;
  struct Case {
    bool exclude;
    int car;
    const char* want;
  };
  const Case cases[] = {{true, a1, "0"},  {true, a2, "1"},  {true, b1, "0"},  {true, b2, "3"},
                        {false, a1, "0"}, {false, a2, "1"}, {false, b1, "2"}, {false, b2, "5"}};
  for (const Case& c : cases) {
    CurrentSettings().MainOptions.ExcludeOtherClasses = c.exclude;
    EXPECT_EQ(f.Render(QStringLiteral("LD"), c.car), QString::fromLatin1(c.want)) << c.exclude << " car " << c.car;
  }
}
