#include <gtest/gtest.h>

#include "model/Crossings.h"
#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "model/Session.h"
#include "pits/PitsFixture.h"
#include "pits/core/PitStopAnalysis.h"
#include "pits/core/PitStopCells.h"
#include "platform/FormatSettings.h"

namespace {

// A race at time scale 10: laps of 100 s (two sections: in-lap section 1 of 30 s, out-lap
// section 2 of 40 s), stored in ms x 10.
struct AnalysisRace : testsupport::FieldBuilder {
  PitStopAnalysis analysis{CurrentSession(), 3};
  ScopedDecimalSeparator dot{u'.'};

  explicit AnalysisRace(bool twoLines = false) : FieldBuilder(QStringLiteral("R")) {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
    CurrentSession().TrackData.LapEndLine = twoLines ? QStringLiteral("SFP") : QStringLiteral("SF");
    CurrentSession().TrackData.InLapSectionIndex = 1;
    CurrentSession().TrackData.OutLapSectionIndex = 2;
    // One line: pit in after pit out on the lap; two lines: pit out first.
    CurrentSession().PitInLineIndex = twoLines ? 3 : 2;
    CurrentSession().PitOutLineIndex = twoLines ? 1 : 1;
    analysis.options.showAll = true;
    ShareSession();
  }
  static int64_t S(double seconds) { return int64_t(seconds * 1000 * 10); }
  // A car with laps 0..laps, lap k of 100 + k seconds, section 1 of 30 s and section 2 of 40 s.
  int32_t Car(const QString& number, int32_t laps) {
    const int32_t a = Add(number, laps, S(101.0 * laps));
    for (int32_t k = 0; k <= laps; ++k) {
      TLapTimes& lap = Lap(a, k);
      lap.LapTime = S(100 + k);
      lap.ElapsedTime = S(101.0 * k);
      lap.TOD = S(36000 + 101.0 * k);
      lap.Rank = 10 + k;
      lap.ClassRank = 20 + k;
      lap.TrackStatus = QStringLiteral("G");
      lap.Driver = k < 6 ? QStringLiteral("Early") : QStringLiteral("Late");
      lap.SectionTimes.SetLength(3);
      lap.SectionTimes[1].SectionTime = int32_t(S(30));
      lap.SectionTimes[2].SectionTime = int32_t(S(40));
    }
    return a;
  }
  void Stop(int32_t a, int32_t lap, double pitSeconds, const QString& flag = QStringLiteral("G")) {
    TSectionTimes stop;
    stop.Lap = lap;
    stop.SectionTime = int32_t(S(pitSeconds));
    stop.ElapsedTime = int32_t(S(101.0 * lap + pitSeconds));
    stop.TrackStatus = flag;
    (*this)[a].PitStopTimes.Append(stop);
  }
  SqliteValue Value(const QString& car, int lap, const QString& field) {
    SqliteStatement st(analysis.Table()->Database(), QStringLiteral("SELECT \"") + field + QStringLiteral("\" FROM ") +
                                                         analysis.Table()->QualifiedName() +
                                                         QStringLiteral(" WHERE Car=? AND Lap=?"));
    st.BindText(1, car);
    st.BindInt32(2, lap);
    return st.Step() ? st.Value(0) : SqliteValue();
  }
  double Number(const QString& car, int lap, const QString& field) { return ValueAsNumber(Value(car, lap, field)); }
  static double ValueAsNumber(const SqliteValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* l = std::get_if<int64_t>(&v)) return double(*l);
    return -999;
  }
  // Car and lap of every row in the table's order.
  QStringList Rows() {
    QStringList rows;
    SqliteStatement st = analysis.Table()->Select({QStringLiteral("Car"), QStringLiteral("Lap")});
    while (st.Step()) rows << st.Text(0) + u'/' + QString::number(st.Int32(1));
    return rows;
  }
};

TEST(PitStopAnalysis, TotalsFollowTheLineGeometry) {
  struct Case {
    bool twoLines;
    double inLap, outLap, total, average, timeLost;
  };
  // Stop at lap 4 with 62.5 s in the pit lane; base lap = lap 3 = 103 s.
  const Case cases[] = {
      {false, 30, 40, 132.5, 132.5, 132.5 - 103},
      {true, 30, 40, 132.5, 66.25, 132.5 - 2 * 103},
  };
  for (const Case& c : cases) {
    AnalysisRace race(c.twoLines);
    const int32_t a = race.Car(QStringLiteral("7"), 8);
    race.Stop(a, 4, 62.5);
    race.analysis.RefreshPitStops();
    const QString seven = QStringLiteral("7");
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "InLap"), c.inLap) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "OutLap"), c.outLap) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "BaseLap"), 103) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Total"), c.total) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Average"), c.average) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "TimeLost"), c.timeLost) << c.twoLines;
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "PitLane"), 62.5);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "InRank"), 13);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "ClsOutRank"), 25);
  }
}

// On a track whose lap starts and ends on one line, a lap that ends in the pit lane (the timing
// feed's laps end at the lane's loop beside the line) makes each stop two laps long: its out lap is
// the next lap, and where no section timed them the in-lap runs from the lap before's end to the pit
// entry and the out lap from the pit exit to the next lap's end. A stop whose in-lap no section timed
// and no lap end gives has an empty cell, never 0.
TEST(PitStopAnalysis, ALapEndingInThePitLaneMakesTheStopTwoLapsLong) {
  // The pit entry line before the exit line, as the timing feed's loops stand; no section timed.
  const auto untimedRace = [](AnalysisRace& race) {
    CurrentSession().PitInLineIndex = 0;
    const int32_t a = race.Car(QStringLiteral("7"), 10);
    for (TLapTimes& lap : race[a].LapTimes) lap.SectionTimes[1].SectionTime = lap.SectionTimes[2].SectionTime = 0;
    return a;
  };
  const QString seven = QStringLiteral("7");
  {
    AnalysisRace race;
    const int32_t a = untimedRace(race);
    // In at 340 s, lap 4 ends in the lane at 404 s, out at 430 s, lap 5 ends at 565 s.
    TSectionTimes stop;
    stop.Lap = 4;
    stop.SectionTime = int32_t(AnalysisRace::S(90));
    stop.ElapsedTime = int32_t(AnalysisRace::S(430));
    stop.TrackStatus = QStringLiteral("G");
    race[a].PitStopTimes.Append(stop);
    race[a].LapTimes[5].ElapsedTime = AnalysisRace::S(565);
    race.analysis.RefreshPitStops();
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "InLap"), 340 - 303);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "PitLane"), 90);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "OutLap"), 565 - 430);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Total"), 565 - 303);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Average"), (565 - 303) / 2.0);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "TimeLost"), 565 - 303 - 2 * 103);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Pit-1"), 103);
    EXPECT_DOUBLE_EQ(race.Number(seven, 4, "Pit+1"), 106) << "the lap after the out lap";
  }
  {
    // The lap ends at the pit entry: the lane holds no lap end, and the stop is one lap long.
    AnalysisRace race;
    const int32_t a = untimedRace(race);
    race.Stop(a, 6, 45);
    race.analysis.RefreshPitStops();
    for (const char* field : {"InLap", "OutLap", "Total", "Average", "TimeLost"})
      EXPECT_TRUE(race.Value(seven, 6, QString::fromLatin1(field)).IsNull()) << field;
    EXPECT_DOUBLE_EQ(race.Number(seven, 6, "Pit+1"), 107);
  }
}

TEST(PitStopAnalysis, StintsAndMissingPartsOfAStop) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 50);
  race.Stop(a, 9, 0);                                   // a drive-through the feed timed as nothing
  race[a].LapTimes[3].SectionTimes[2].SectionTime = 0;  // no out lap at the first stop
  race.analysis.RefreshPitStops();
  const QString seven = QStringLiteral("7");
  // First stop: the stint runs from the start to the pit entry; LSP is its lap.
  EXPECT_DOUBLE_EQ(race.Number(seven, 3, "StintTime"), 101.0 * 3);
  EXPECT_DOUBLE_EQ(race.Number(seven, 3, "LSP"), 3);
  EXPECT_TRUE(race.Value(seven, 3, "Total").IsNull());
  EXPECT_TRUE(race.Value(seven, 3, "TimeLost").IsNull());
  EXPECT_TRUE(race.Value(seven, 3, "OutLap").IsNull());  // unknown, not 0
  // Second stop: from the first stop's exit to this entry, six laps.
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "StintTime"), 101.0 * 9 - (101.0 * 3 + 50));
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "LSP"), 6);
  EXPECT_DOUBLE_EQ(race.Number(seven, 3, "Stop"), 0) << "stops count from 0";
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "Stop"), 1);
  EXPECT_TRUE(race.Value(seven, 9, "Total").IsNull());
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "OutElapsedTime"), 101.0 * 9);
  // Pit-n and Pit+n around the stop lap; the drivers before and after.
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "Pit-4"), 105);
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "Pit+3"), 112);
  EXPECT_EQ(std::get<QString>(race.Value(seven, 3, "InDriver")), "Early");
  EXPECT_EQ(std::get<QString>(race.Value(seven, 9, "Driver")), "Late");

  // Removing the empty stop takes it out of the model and, after a rebuild, the table.
  EXPECT_EQ(race.analysis.DeleteEmptyPitStops(), 1);
  EXPECT_EQ(race[a].PitStopTimes.Length(), 1);
  race.analysis.Drop();
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows(), QStringList{"7/3"});
}

TEST(PitStopAnalysis, AStopWithoutAnExitHasNoLaneTimeAndNoStint) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 50);
  // The car retired in its box at lap 9: the pit entry is all the stop has.
  TSectionTimes stop;
  stop.Lap = 9;
  stop.StartTOD = int32_t(AnalysisRace::S(101.0 * 9 - 20));
  stop.TrackStatus = QStringLiteral("G");
  race[a].PitStopTimes.Append(stop);
  race.analysis.RefreshPitStops();
  const QString seven = QStringLiteral("7");
  EXPECT_DOUBLE_EQ(race.Number(seven, 3, "PitLane"), 50);
  for (const char* field : {"PitLane", "StintTime", "OutElapsedTime"})
    EXPECT_TRUE(race.Value(seven, 9, QString::fromLatin1(field)).IsNull()) << field;
  EXPECT_DOUBLE_EQ(race.Number(seven, 9, "LSP"), 6);
}

TEST(PitStopAnalysis, GreenAndYellowLapsGiveTheFuelOfTheStint) {
  AnalysisRace race;
  CurrentSession().LiveSessionInfo.Metric = true;
  const int32_t a = race.Car(QStringLiteral("7"), 8);
  race[a].FuelEconomyG = 4.0;
  race[a].FuelEconomyY = 8.0;
  race.Lap(a, 2).TrackStatus = QStringLiteral("Y");
  race.Lap(a, 3).TrackStatus = QStringLiteral("Y");
  race.Stop(a, 5, 40);
  const int32_t b = race.Car(QStringLiteral("8"), 8);
  race.Stop(b, 5, 40);  // economy 0: no fuel
  race.analysis.RefreshPitStops();
  EXPECT_DOUBLE_EQ(race.Number("7", 5, "GL"), 3);
  EXPECT_DOUBLE_EQ(race.Number("7", 5, "YL"), 2);
  EXPECT_NEAR(race.Number("7", 5, "FuelUsed"), (3 * 2.0 / 4.0 + 2 * 2.0 / 8.0) * 3.7854118, 1e-9);
  EXPECT_TRUE(race.Value("8", 5, "FuelUsed").IsNull());
}

TEST(PitStopAnalysis, LeaderBaseLapAndALeaderStillOnTheLap) {
  AnalysisRace race;
  race.analysis.options.timeLostVsLeader = true;
  const int32_t leader = race.Car(QStringLiteral("1"), 10);
  const int32_t slow = race.Car(QStringLiteral("2"), 8);
  // The slow car's laps end later than the leader's of the same number.
  for (int k = 0; k <= 8; ++k) race.Lap(slow, k).ElapsedTime = AnalysisRace::S(110.0 * k);
  race.Lap(leader, 5).LapStatus = QStringLiteral("T");
  CurrentSession().LapPositionLists.SetLength(11);
  for (int k = 0; k <= 10; ++k) {
    CurrentSession().LapPositionLists[k].SetLength(3);
    CurrentSession().LapPositionLists[k][1].Number = QStringLiteral("1");
    CurrentSession().LapPositionLists[k][2].Number = QStringLiteral("2");
  }
  race.Stop(slow, 5, 40);
  // A leader whose own lap 3 ended after the car's lap 3 gives -1 and no time lost.
  const int32_t quick = race.Car(QStringLiteral("3"), 8);
  for (int k = 0; k <= 8; ++k) race.Lap(quick, k).ElapsedTime = AnalysisRace::S(90.0 * k);
  race.Stop(quick, 3, 40);
  race.analysis.RefreshPitStops();
  // The car's lap 5 ended at 550 s; the leader's laps ended every 101 s: the last one before is
  // lap 5 (505 s), a "T" lap, so its own time counts.
  EXPECT_DOUBLE_EQ(race.Number("2", 5, "BaseLap"), 105);
  EXPECT_DOUBLE_EQ(race.Number("3", 3, "BaseLap"), -1);
  EXPECT_TRUE(race.Value("3", 3, "TimeLost").IsNull());
}

// The stint to the flag of a car still on track after the chequer, in a race and in a test session:
// numbered after the car's stops without a gap, flagged "K" and timed by the car's last passing.
TEST(PitStopAnalysis, EndOfSessionRowLeavesTheCarAlone) {
  for (const char* runType : {"R", "T"}) {
    AnalysisRace race;
    CurrentSession().LiveSessionInfo.RunType = QString::fromLatin1(runType);
    const int32_t a = race.Car(QStringLiteral("7"), 8);
    race.Stop(a, 3, 50);
    race[a].TrackStatus = QStringLiteral("K");
    race[a].Rank = 4;
    race[a].ClassRank = 2;
    race[a].TOD = int32_t(AnalysisRace::S(36000 + 101.0 * 8));
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
    for (int pass = 0; pass < 2; ++pass) {
      race.analysis.RefreshPitStops();
      EXPECT_EQ(race.Rows(), (QStringList{"7/3", "7/8"})) << runType << pass;
      EXPECT_DOUBLE_EQ(race.Number("7", 8, "Stop"), 1) << runType << pass;
      EXPECT_EQ(std::get<QString>(race.Value("7", 8, "Flag")), "K") << runType << pass;
      EXPECT_DOUBLE_EQ(race.Number("7", 8, "TOD"), 36000 + 101.0 * 8) << runType << pass;
      EXPECT_DOUBLE_EQ(race.Number("7", 8, "LSP"), 5) << runType << pass;
      EXPECT_DOUBLE_EQ(race.Number("7", 8, "StintTime"), 101.0 * 8 - (101.0 * 3 + 50)) << runType << pass;
      EXPECT_EQ(race[a].PitStopTimes.Length(), 1) << runType << pass;
    }
    EXPECT_DOUBLE_EQ(race.Number("7", 8, "ClsInRank"), std::string(runType) == "R" ? 2 : -999) << runType;
    // Switched off, there is no such row.
    race.analysis.Drop();
    race.analysis.options.addAtChecker = false;
    race.analysis.RefreshPitStops();
    EXPECT_EQ(race.Rows(), QStringList{"7/3"}) << runType;
  }
}

// Laps the feed never ranked (rank 0) give empty places, never a "0", in the stop row and in the
// end-of-session row of a car the results no longer place.
TEST(PitStopAnalysis, UnrankedLapsLeaveThePlacesEmpty) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 8);
  for (int32_t k : {3, 4, 5}) race[a].LapTimes[k].Rank = race[a].LapTimes[k].ClassRank = 0;
  race.Stop(a, 4, 62.5);
  race[a].TrackStatus = QStringLiteral("K");
  race[a].Rank = 0;
  race[a].ClassRank = 0;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows(), (QStringList{"7/4", "7/8"}));
  for (int lap : {4, 8})
    for (const char* field : {"P", "InRank", "OutRank", "ClsInRank", "ClsOutRank"})
      EXPECT_TRUE(race.Value("7", lap, field).IsNull()) << lap << field;
  // A ranked lap still shows its place.
  race[a].LapTimes[4].Rank = 6;
  race.analysis.Drop();
  race.analysis.RefreshPitStops();
  EXPECT_EQ(std::get<QString>(race.Value("7", 4, "P")), "6");
}

// A pit-lane visit under a red flag is listed, marked by its flag and numbered by its place in the
// car's list; the stints run on through it.
TEST(PitStopAnalysis, RedFlagVisitsAreListedButNotCounted) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 50);
  race.Stop(a, 5, 300, QStringLiteral("Red"));
  race.Stop(a, 9, 45);
  race[a].TrackStatus = QStringLiteral("K");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows(), (QStringList{"7/3", "7/5", "7/9", "7/12"}));
  EXPECT_DOUBLE_EQ(race.Number("7", 3, "Stop"), 0);
  EXPECT_DOUBLE_EQ(race.Number("7", 5, "Stop"), 1);
  EXPECT_EQ(std::get<QString>(race.Value("7", 5, "Flag")), "R");
  EXPECT_DOUBLE_EQ(race.Number("7", 9, "Stop"), 2);
  EXPECT_DOUBLE_EQ(race.Number("7", 9, "LSP"), 6);
  EXPECT_DOUBLE_EQ(race.Number("7", 9, "StintTime"), 101.0 * 9 - (101.0 * 3 + 50));
  EXPECT_DOUBLE_EQ(race.Number("7", 12, "Stop"), 3);
  EXPECT_DOUBLE_EQ(race.Number("7", 12, "LSP"), 3);
  EXPECT_EQ(CountPitStops(race[a].PitStopTimes), 2);
}

// The stint to the flag is the flag row, "K" whatever flag a car that retired before it last ran
// under and whichever feed's word the car took the flag with: a filter on the flag counts no stop in
// it.
TEST(PitStopAnalysis, TheFlagRowIsFlaggedKWhateverTheCarLastRanUnder) {
  AnalysisRace race;
  const int32_t retired = race.Car(QStringLiteral("7"), 6);
  race.Stop(retired, 3, 50);
  race[retired].Status = QStringLiteral("Retired");
  race[retired].TrackStatus = QStringLiteral("Y");
  const int32_t finished = race.Car(QStringLiteral("9"), 8);
  race[finished].TrackStatus = QStringLiteral("CHECKERED");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  race.analysis.RefreshPitStops();
  EXPECT_EQ(std::get<QString>(race.Value("7", 3, "Flag")), "G");
  EXPECT_EQ(std::get<QString>(race.Value("7", 6, "Flag")), "K");
  EXPECT_EQ(std::get<QString>(race.Value("9", 8, "Flag")), "K");
}

// A stop no pit line timed (an overlong lap, its passing at 404 s) ends where the stint after it
// starts, the exit its lap times gave: the pit stop analysis and the stint report read one exit.
TEST(PitStopAnalysis, AStopNoPitLineTimedEndsWhereTheNextStintStarts) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 8);
  TSectionTimes stop;
  stop.Lap = 4;
  stop.ElapsedTime = int32_t(race.S(404));
  stop.TrackStatus = QStringLiteral("G");
  race[a].PitStopTimes.Append(stop);
  TStint first;
  first.EndLap = 4;
  first.EndTime = int32_t(race.S(404));
  TStint second;
  second.StartLap = 5;
  second.StartTime = int32_t(race.S(461.25));
  race[a].Stints.Append(first);
  race[a].Stints.Append(second);
  race.analysis.RefreshPitStops();
  EXPECT_DOUBLE_EQ(race.Number("7", 4, "ElapsedTime"), 461.25);
  EXPECT_DOUBLE_EQ(race.Number("7", 4, "OutElapsedTime"), 461.25);
  EXPECT_DOUBLE_EQ(race.Number("7", 4, "PitLane"), 57.25);
  EXPECT_DOUBLE_EQ(race.Number("7", 4, "StintTime"), 404);
}

TEST(PitStopAnalysis, ARefreshNeitherDuplicatesNorLosesRows) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 50);
  race.analysis.RefreshPitStops();
  race.Stop(a, 7, 55);
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows(), (QStringList{"7/3", "7/7"}));
  EXPECT_DOUBLE_EQ(race.Number("7", 7, "Stop"), 1);
}

TEST(PitStopAnalysis, CarsListedAndABrokenCarSkipped) {
  AnalysisRace race;
  race.analysis.options.showAll = false;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("1234,9");
  const int32_t team = race.Car(QStringLiteral("1234"), 6);
  race.Stop(team, 2, 40);
  const int32_t other = race.Car(QStringLiteral("12"), 6);
  race.Stop(other, 2, 40);
  const int32_t selected = race.Car(QStringLiteral("9"), 6);
  race.Stop(selected, 2, 40);
  // A stop past the car's lap records still gives its row with what is known.
  race[selected].LapTimes.SetLength(0);
  race[selected].PitStopTimes[0].Lap = 5;
  race.analysis.RefreshPitStops();
  EXPECT_TRUE(race.Rows().contains("1234/2"));
  EXPECT_TRUE(race.Rows().contains("9/5"));
  EXPECT_FALSE(race.Rows().contains("12/2"));
  EXPECT_DOUBLE_EQ(race.Number("9", 5, "PitLane"), 40);
  EXPECT_TRUE(race.Value("9", 5, "P").IsNull());
  EXPECT_TRUE(race.analysis.FailedCars().isEmpty());
  EXPECT_EQ(race.analysis.Caption(), "Pit Stops 1234 9 ");

  // With all cars: pace car and "E" cars still stay out.
  race.Car(QStringLiteral("SC1"), 4);
  race.Stop(race.Car(QStringLiteral("E5"), 4), 2, 40);
  race.analysis.options.showAll = true;
  race.analysis.Drop();
  race.analysis.RefreshPitStops();
  EXPECT_TRUE(race.Rows().contains("12/2"));
  EXPECT_FALSE(race.Rows().contains("E5/2"));
  EXPECT_EQ(race.analysis.Caption(), "Pit Stops ");
}

TEST(PitStopAnalysis, BaseLaptimeTypedInEitherLocale) {
  for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
    AnalysisRace race;
    ScopedDecimalSeparator locale{separator};
    const int32_t a = race.Car(QStringLiteral("7"), 8);
    const int32_t b = race.Car(QStringLiteral("8"), 8);
    race.Stop(a, 4, 62.5);
    race.Stop(b, 4, 50);
    race.Stop(b, 6, 50);
    race.analysis.RefreshPitStops();
    for (const char* answer : {"1:45.5", "1:45,5", "105,5", "105.5"}) {
      ASSERT_TRUE(race.analysis.SetBaseLaptime(4, QString::fromLatin1(answer))) << answer;
      EXPECT_DOUBLE_EQ(race.Number("7", 4, "BaseLap"), 105.5) << answer;
      EXPECT_DOUBLE_EQ(race.Number("8", 4, "BaseLap"), 105.5) << answer;
      // One line: one base lap, as the refresh counts it.
      EXPECT_DOUBLE_EQ(race.Number("7", 4, "TimeLost"), 132.5 - 105.5) << answer;
    }
    EXPECT_DOUBLE_EQ(race.Number("8", 6, "BaseLap"), 105);
    for (const char* bad : {"fast", "1:x", "", "1e999"})
      EXPECT_FALSE(race.analysis.SetBaseLaptime(4, QString::fromLatin1(bad))) << bad;
    EXPECT_DOUBLE_EQ(race.Number("7", 4, "BaseLap"), 105.5);
  }
  EXPECT_EQ(PitStopAnalysis::BaseLapDefault(SqliteValue()), "");
  EXPECT_EQ(PitStopAnalysis::BaseLapDefault(SqliteValue(98.5)), "98.5");
}

TEST(PitStopAnalysis, FiltersAndSorting) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 80);
  race.Stop(a, 9, 40, QStringLiteral("Y"));
  const int32_t b = race.Car(QStringLiteral("8"), 12);
  race.Stop(b, 3, 90);
  race.Stop(b, 5, 60);
  race.analysis.RefreshPitStops();
  // Rows in order of their session time.
  EXPECT_EQ(race.Rows(), (QStringList{"7/3", "8/3", "8/5", "7/9"}));

  // Title clicks: TimeLost ascending, then descending, then Lap with TimeLost descending second.
  ASSERT_TRUE(race.analysis.SelectIndex("TimeLost"));
  EXPECT_EQ(race.Rows(), (QStringList{"7/9", "8/5", "7/3", "8/3"}));
  race.analysis.SelectIndex("TimeLost");
  EXPECT_EQ(race.Rows(), (QStringList{"8/3", "7/3", "8/5", "7/9"}));
  race.analysis.SelectIndex("Lap");
  EXPECT_EQ(race.analysis.SortField, "Lap");
  EXPECT_EQ(race.analysis.PreviousSortField, "TimeLost DESC");
  EXPECT_EQ(race.Rows(), (QStringList{"8/3", "7/3", "8/5", "7/9"}));
  EXPECT_FALSE(race.analysis.SelectIndex("NoSuchField"));

  race.analysis.options.excludeNonGreen = true;
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows().size(), 3);

  race.analysis.options.excludeNonGreen = false;
  race.analysis.options.customFilterOn = true;
  race.analysis.options.customFilter = QStringLiteral("TimeLost>50");
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.Rows(), QStringList{"8/3"});
  EXPECT_TRUE(race.analysis.FilterError().isEmpty());

  // Not one expression: refused with the reason, and the table stays whole.
  for (const char* bad : {"1) OR (1", "Lap>1; DROP TABLE x", "NoField>3", "Lap>?", "(Lap>1"}) {
    race.analysis.options.customFilter = QString::fromLatin1(bad);
    race.analysis.RefreshPitStops();
    EXPECT_FALSE(race.analysis.FilterError().isEmpty()) << bad;
    EXPECT_EQ(race.Rows().size(), 4) << bad;
  }
}

TEST(PitStopAnalysis, CsvHoldsEveryFieldAndTheTimeOfDay) {
  AnalysisRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 8);
  race.Stop(a, 4, 62.5);
  race[a].PitStopTimes[0].TOD = AnalysisRace::S(36000 + 404.25);
  race.analysis.RefreshPitStops();
  const QStringList lines = QString::fromLatin1(race.analysis.Csv()).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], PitStopAnalysisFields().join(u',') + u',');
  EXPECT_EQ(PitStopAnalysisFields().size(), 38);
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",10:06:44.250,"))) << lines[1].toStdString();
  // The car's first stop: its place in the car's list of stops, from 0.
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("14,7,,Early,0,4,103,30,62.5,40,132.5,"))) << lines[1].toStdString();
  EXPECT_EQ(race.analysis.TableName(), WorkTableProcessId() + "_PitStop_3");
}

// ---- The cells ----

struct CellCase {
  const char* field;
  SqliteFieldType type;
  SqliteValue value;
  const char* text;
  TColor background;
  TColor font;
};

TEST(PitStopCells, TextsColoursAndContrast) {
  ScopedDecimalSeparator dot{u'.'};
  PitCellSettings s;
  s.windowColor = clWhite;
  s.shadeColor = 0xE0E0E0;
  s.minimumRequiredPitTime = 600000;  // 60 s at scale 10
  s.pitBoxToPitOutTime = 100000;      // 10 s at scale 10
  s.timeScale = 10;
  s.timeDigits = 3;
  PitCellCar car;
  car.found = true;
  car.classColor = 0x800000;  // navy: white text on it
  using T = SqliteFieldType;
  const CellCase cases[] = {
      {"BaseLap", T::Float, 98.5, "98.500", clWhite, clBlack},
      {"ElapsedTime", T::Float, 3725.5, "1:02:05.500", clWhite, clBlack},
      {"FuelUsed", T::Float, 12.346, "12.35", clWhite, clBlack},
      {"TimeLost", T::Float, 0.0, "", clWhite, clBlack},
      {"PitLane", T::Float, 45.0, "45.000", clRed, clWhite},
      {"PitLane", T::Float, 55.0, "55.000", clYellow, clBlack},
      {"PitLane", T::Float, 60.0, "60.000", clWhite, clBlack},
      {"Flag", T::String, "G", "G", clLime, clBlack},
      {"Flag", T::String, "Y", "Y", clYellow, clBlack},
      {"Flag", T::String, "R", "R", clRed, clWhite},
      {"Flag", T::String, "K", "K", clBlack, clWhite},
      {"Engine", T::String, SqliteValue(), " ", clWhite, clBlack},
      {"Car", T::String, "7", "7", 0x800000, clWhite},
      {"Stop", T::Int32, int32_t(2), "2", clWhite, clBlack},
  };
  for (const CellCase& c : cases) {
    const CellLook look = FormatCell({QString::fromLatin1(c.field), c.type, c.value, 0}, car, s);
    EXPECT_EQ(look.text, QString::fromUtf8(c.text)) << c.field << " " << c.text;
    EXPECT_EQ(look.background, c.background) << c.field << " " << c.text;
    EXPECT_EQ(look.fontColor, c.font) << c.field << " " << c.text;
  }
  // Every second row is shaded; floats sit right, the rest centred.
  EXPECT_EQ(FormatCell({"BaseLap", T::Float, 98.5, 1}, car, s).background, s.shadeColor);
  EXPECT_EQ(FormatCell({"BaseLap", T::Float, 98.5, 1}, car, s).alignment, Qt::AlignRight | Qt::AlignVCenter);
  // Minutes on: every time as time text.
  s.showMinutes = true;
  EXPECT_EQ(FormatCell({"BaseLap", T::Float, 98.5, 0}, car, s).text, "1:38.500");
  // No minimum stop time: no pit-lane colour; car colours then apply.
  s.minimumRequiredPitTime = 0;
  s.carColorRows = true;
  car.carColor = 0x004000;
  car.penColor = 0x00FFFF;
  const CellLook coloured = FormatCell({"PitLane", T::Float, 45.0, 0}, car, s);
  EXPECT_EQ(coloured.background, 0x004000);
  EXPECT_EQ(coloured.fontColor, 0x00FFFF);
}

TEST(PitStopCells, LookUpsNeverMakeACar) {
  testsupport::FieldBuilder field;
  field.Add(QStringLiteral("7"));
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,7");
  EXPECT_FALSE(PitCellCarOf(CurrentSession(), QStringLiteral("99")).found);
  EXPECT_FALSE(PitCellCarOf(CurrentSession(), QStringLiteral("  ")).found);
  const PitCellCar seven = PitCellCarOf(CurrentSession(), QStringLiteral(" 7 "));
  EXPECT_TRUE(seven.found);
  EXPECT_TRUE(seven.otherTeamCar);
  EXPECT_FALSE(seven.firstTeamCar);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
}

TEST(PitStopCells, SectionTypeRule) {
  struct Case {
    const char* type;
    PitSectionOptions options;
    bool hidden;
  };
  const Case cases[] = {
      {"SP", {true, false, false, false}, true}, {"SP", {true, true, false, false}, false},
      {"T", {false, false, false, false}, true}, {"TP", {true, false, false, false}, false},
      {"I", {false, false, true, false}, false}, {"C", {false, false, false, false}, true},
      {"", {false, false, false, false}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SectionTypeHidden(QString::fromLatin1(c.type), c.options), c.hidden) << std::string(c.type);
}

}  // namespace

// Without pit lines a stop is only a long lap: the caption says the stops are estimates, and says
// nothing while no car has a stop or the track has its pit lines.
TEST(PitStopAnalysis, StopsWithoutPitLinesAreCalledEstimates) {
  AnalysisRace race;
  race.analysis.options.showAll = false;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("31");
  const int32_t car = race.Car(QStringLiteral("31"), 6);
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.analysis.Caption(), "Pit Stops 31 ");

  race.Stop(car, 3, 40);
  CurrentSession().PitInLineIndex = -1;
  CurrentSession().PitOutLineIndex = -1;
  CurrentSession().TrackData.SectionCount = 1;
  CurrentSession().TrackData.TimeLines.SetLength(0);
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.analysis.Caption(), "Pit Stops 31 - stops estimated from long laps, no pit lines ");

  CurrentSession().PitInLineIndex = 2;
  race.analysis.RefreshPitStops();
  EXPECT_EQ(race.analysis.Caption(), "Pit Stops 31 ");
}

// Every column of a stop's row reads its own field: the second stop of car 7 (two pit lines, so the
// average is half the total) has a value in each that no other column has, its class places apart
// from the overall ones, the driver after the stop apart from the one before, its session time and
// time of day apart. BaseLap and Pit-1 time the same lap, as ElapsedTime and OutElapsedTime read the
// same exit: car 8's stop without an exit gives ElapsedTime alone (its pit entry), and the leader's
// base lap test gives BaseLap alone.
TEST(PitStopAnalysis, EveryColumnReadsItsOwnField) {
  AnalysisRace race(true);
  const int32_t a = race.Car(QStringLiteral("7"), 14);
  race[a].ClassName = QStringLiteral("GTD");
  race[a].Engine = QStringLiteral("V8T");
  race[a].FuelEconomyG = 4.0;
  race[a].FuelEconomyY = 8.0;
  race.Lap(a, 6).TrackStatus = QStringLiteral("Y");
  for (int32_t k = 10; k <= 14; ++k) race.Lap(a, k).Driver = QStringLiteral("Relief");
  race.Stop(a, 3, 50);
  race.Stop(a, 9, 62.5, QStringLiteral("Y"));
  race[a].PitStopTimes[1].TOD = AnalysisRace::S(36000 + 971.25);
  race[a].PitStopTimes[1].GapOnTrack = int32_t(AnalysisRace::S(7.75));
  CurrentSession().LiveSessionInfo.StartDateTime = 46000.5;
  const int32_t b = race.Car(QStringLiteral("8"), 6);
  TSectionTimes open;
  open.Lap = 5;
  open.StartDateTime = 46000.5 + 517.5 / 86400.0;
  open.StartTOD = int32_t(AnalysisRace::S(517.5));
  open.TrackStatus = QStringLiteral("G");
  race[b].PitStopTimes.Append(open);
  race.analysis.RefreshPitStops();

  const QStringList lines = QString::fromLatin1(race.analysis.Csv()).split(QStringLiteral("\r\n"));
  const QStringList titles = lines.value(0).split(u',');
  const auto row = [&](const QString& car, const QString& lap) {
    for (const QString& line : lines) {
      const QStringList values = line.split(u',');
      if (values.value(titles.indexOf(QStringLiteral("Car"))) == car &&
          values.value(titles.indexOf(QStringLiteral("Lap"))) == lap)
        return values;
    }
    return QStringList();
  };
  const QStringList second = row(QStringLiteral("7"), QStringLiteral("9"));
  ASSERT_FALSE(second.isEmpty());
  const struct {
    const char* title;
    const char* want;
  } cells[] = {{"P", "19"},
               {"Car", "7"},
               {"Class", "GTD"},
               {"Driver", "Late"},
               {"Stop", "1"},  // the second in the car's list, counted from 0
               {"Lap", "9"},
               {"BaseLap", "108"},
               {"InLap", "30"},
               {"PitLane", "62.5"},
               {"OutLap", "40"},
               {"Total", "132.5"},
               {"Average", "66.25"},
               {"TimeLost", "-83.5"},
               {"Pit-4", "105"},
               {"Pit-3", "106"},
               {"Pit-2", "107"},
               {"Pit-1", "108"},
               {"Pit+1", "111"},
               {"Pit+2", "112"},
               {"Pit+3", "113"},
               {"Pit+4", "114"},
               {"Flag", "Y"},
               {"InRank", "18"},
               {"OutRank", "20"},
               {"ElapsedTime", "971.5"},
               {"StintTime", "556"},
               {"ClsInRank", "28"},
               {"ClsOutRank", "30"},
               {"InDriver", "Relief"},
               {"OutElapsedTime", "971.5"},
               {"GapOnTrack", "7.75"},
               {"LSP", "6"},
               {"GL", "5"},
               {"YL", "1"},
               {"FuelUsed", "2.75"},
               {"TOD", "10:16:11.250"},
               {"Engine", "V8T"}};
  for (const auto& c : cells)
    EXPECT_EQ(second.value(titles.indexOf(QLatin1String(c.title))), QLatin1String(c.want)) << c.title;

  const QStringList open8 = row(QStringLiteral("8"), QStringLiteral("5"));
  ASSERT_FALSE(open8.isEmpty());
  EXPECT_EQ(open8.value(titles.indexOf(QStringLiteral("ElapsedTime"))), u"517.5");
  EXPECT_EQ(open8.value(titles.indexOf(QStringLiteral("OutElapsedTime"))), u"");
  EXPECT_EQ(open8.value(titles.indexOf(QStringLiteral("TOD"))), u"10:08:25.000");
}
