/*
 * Checks the text that grid columns show for qualifying runs, tow gaps, projected laps and places,
 * gaps on track and lap limits. Each test adds cars to the fixture's field, fills in their times
 * and the session data, calls RankInOrder, and then compares cells by column title. The cars, the
 * grid options and the objects behind CurrentSession() and CurrentSettings() are changed step by
 * step within a test, so a later expectation depends on the switches and values set before it.
 */
#include <gtest/gtest.h>

#include "model/GridSettings.h"
#include "ResultsFixture.h"

using testsupport::ExpectCells;
using testsupport::ResultsFixture;

// A complete run takes its laps from the run, a car without one from its raw laps; a lap of 0 is
// "-" inside the run and "N/A" outside it.
TEST(QualifyingColumns, RunLapsAndRawLaps) {
  ResultsFixture f(QStringLiteral("Q"));
  CurrentSession().LiveSessionInfo.RunLaps = 2;
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  const int run = f.field.Add(QStringLiteral("1"), 5, 500000);
  const int raw = f.field.Add(QStringLiteral("2"), 5, 500000);
  // Entry 0 feeds QWU and entries 1 and 2 feed QL1 and QL2. With two run laps, QL3 and QL4 fall
  // outside the run and read "N/A".
  f.field[run].QualifyingLaps.SetLength(3);
  f.field[run].QualifyingLaps[0].LapTime = 45000;
  f.field[run].QualifyingLaps[1].LapTime = 40000;
  f.field[run].QualifyingLaps[2].LapTime = 0;
  // Times that differ by a millisecond tell which raw lap a cell took: lap 0 gives 41.000 in QWU,
  // lap 4 gives 41.004 in QL4.
  for (int lap = 0; lap <= 4; ++lap) f.field.Lap(raw, lap).LapTime = 41000 + lap;
  f.field.Lap(raw, 2).LapTime = 0;
  f.RankInOrder();
  ExpectCells(f, run, {{"QWU", "45.000"}, {"QL1", "40.000"}, {"QL2", "-"}, {"QL3", "N/A"}, {"QL4", "N/A"}}, "run");
  ExpectCells(f, raw, {{"QWU", "41.000"}, {"QL1", "41.001"}, {"QL2", "N/A"}, {"QL4", "41.004"}}, "raw");
  // 2.5 miles in 40 s is 2.5 * 3600 / 40 = 225. The lap without a time keeps its dash instead of
  // turning into a speed.
  f.grid.Options.ShowAsSpeed = true;
  ExpectCells(f, run, {{"QL1", "225.000"}, {"QL2", "-"}}, "as speed");
}

TEST(QualifyingColumns, RunTotalsAndTarget) {
  ResultsFixture f(QStringLiteral("Q"));
  CurrentSession().LiveSessionInfo.RunLaps = 4;
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  const int done = f.field.Add(QStringLiteral("1"), 5, 500000);
  const int running = f.field.Add(QStringLiteral("2"), 3, 300000);
  f.field[done].QLaps = 4;
  // 160 s over 4 laps gives the 40.000 average in QLTime, and 225.000 in QSpeed on the 2.5 mile
  // track.
  f.field[done].BestRunTime = 160000;
  f.field[done].QStatus = QStringLiteral("Calc.");
  // This prediction must not show: the run already has its 4 laps, so QTotal+ is expected empty.
  // Only the car still on its run shows one.
  f.field[done].PredictedRunTime = 161000;
  f.field[running].QLaps = 2;
  // 81 s over the 2 laps done so far gives a QLTime of 40.500; the average is over laps driven,
  // not over the 4 of the run.
  f.field[running].BestRunTime = 81000;
  f.field[running].PredictedRunTime = 161500;
  // A car with more laps than the run holds, 6 against 4, must still read as a plain placeholder
  // in QTarget.
  const int longer = f.field.Add(QStringLiteral("3"), 6, 600000);
  f.field[longer].QLaps = 6;
  f.field[longer].BestRunTime = 240000;
  f.RankInOrder();
  ExpectCells(f, longer, {{"QTarget", "-.----"}}, "no car named as the qualifier yet");
  CurrentSettings().MainOptions.ShowMinutes = true;
  ExpectCells(f, done,
              {{"QTotal", "2:40.000"},
               {"QLTime", "40.000"},
               {"QSpeed", "225.000"},
               {"QStatus", "Calc."},
               {"QLaps", "4"},
               {"QTotal+", ""},
               {"QTarget", "-.----"}},
              "complete run");
  // QTotal+ stays in plain seconds, 161.500, although ShowMinutes is on and QTotal reads 2:40.000
  // for the other car.
  ExpectCells(f, running, {{"QTotal+", "161.500"}, {"QLTime", "40.500"}}, "run in progress");
  // From here QTarget has a car to work with: it is the average the qualifier needs on its
  // remaining laps to equal the total of the car in the row.
  CurrentSettings().CurrentQualifierIndex = running;
  ExpectCells(f, done, {{"QTarget", "39.500"}}, "target for the car on its run");  // (160 - 81) / 2
  ExpectCells(f, running, {{"QTarget", "-.----"}}, "the qualifier itself");
  f.grid.Options.ShowAsSpeed = true;
  // The target lap of 39.5 s becomes 9000 / 39.5 = 227.848, and the total is shown as the speed of
  // its average lap, not as a time.
  ExpectCells(f, done, {{"QTarget", "227.848"}, {"QTotal", "225.000"}}, "as speed");
  // An index beyond the field must be tolerated. The placeholder here, with speeds still on, has
  // one dash fewer than in the cases above.
  CurrentSettings().CurrentQualifierIndex = 99;
  ExpectCells(f, done, {{"QTarget", "-.---"}}, "no such qualifier");
}

// The tow figures: Tow FL in the m:ss form, Tow LL always plain seconds, the tow car when asked.
TEST(QualifyingColumns, TowGaps) {
  ResultsFixture f(QStringLiteral("Q"));
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  const int fresh = f.field.Add(QStringLiteral("2"), 0, -1);
  // Tow FL reads the lap named by FastLap, lap 2, while Tow LL reads the last completed lap, lap
  // 3. Different gaps on the two laps keep the columns apart.
  f.field[car].FastLap = 2;
  f.field.Lap(car, 2).MinimumGap = 61500;
  f.field.Lap(car, 2).TowCar = QStringLiteral("7");
  // No tow car is set on this lap, which is why Tow LL ends in empty brackets once the tow car is
  // asked for.
  f.field.Lap(car, 3).MinimumGap = 65250;
  f.RankInOrder();
  CurrentSettings().MainOptions.ShowMinutes = true;
  ExpectCells(f, car, {{"Tow FL", "1:01.500"}, {"Tow LL", "65.250"}}, "minutes shown");
  ExpectCells(f, fresh, {{"Tow FL", "N/A"}, {"Tow LL", "N/A"}}, "no laps");
  f.grid.Options.IncludeTowCar = true;
  ExpectCells(f, car, {{"Tow FL", "1:01.500 [7]"}, {"Tow LL", "65.250 []"}}, "with the tow car");
}

// The projection: the lap just completed during the hold, then the projection with its marks.
TEST(QualifyingColumns, ProjectionHoldAndMarks) {
  ResultsFixture f(QStringLiteral("Q"));
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  f.field.SetClass(car, 0, QStringLiteral("GT"));
  f.field[car].LapTime = 99000;
  f.field[car].FastTime = 98000;
  f.field[car].BestLap.LapTime = 98000;
  // The class best is below the car's own best of 98000, so one projection can beat the first mark
  // only (97000) and another can beat both (95000).
  CurrentSession().ClassLeaders[0].ClassBestTime = 96000;
  f.field[car].PredictedLapTime = 97000;
  f.RankInOrder();
  // The car last crossed the line at 300 s, so a hold of 5000 ms ends at 305 s: 302 lies inside it
  // and 306 after it.
  CurrentSettings().HoldTime = 5000;
  struct Case {
    double sessionSeconds;
    int32_t projected;
    const char* want;
  };
  const Case cases[] = {{302.0, 97000, "99.000"},    // in the hold: the lap just done, no mark
                        {306.0, 97000, "*97.000"},   // beats its own best
                        {306.0, 95000, "**95.000"},  // beats the class best
                        {306.0, 99000, "99.000"},    // no better
                        {306.0, 0, ""},              // nothing projected
                        {306.0, 3600000, ""}};       // an hour or more
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.ElapsedTime = c.sessionSeconds;
    f.field[car].PredictedLapTime = c.projected;
    EXPECT_EQ(f.Render(QStringLiteral("Proj."), car), QString::fromUtf8(c.want))
        << c.sessionSeconds << " " << c.projected;
  }
  // At 306 s a projection of 97000 gave "*97.000" above, so the empty cell comes from the pit
  // status alone.
  f.field[car].Status = QStringLiteral("In Pit");
  f.field[car].PredictedLapTime = 97000;
  EXPECT_EQ(f.Render(QStringLiteral("Proj."), car), QString());
}

TEST(QualifyingColumns, ProjectedAndTrackPlaces) {
  ResultsFixture f(QStringLiteral("R"));
  const int a = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int b = f.field.Add(QStringLiteral("2"), 10, 1001000);
  const int c = f.field.Add(QStringLiteral("3"), 10, 1002000);
  f.RankInOrder();
  // Both places are compared with the rank of 2 from RankInOrder: a projected 1st gets the star, a
  // 3rd on track gets the minus.
  f.field[b].LivePosition = 1;
  f.field[b].TrackPosition = 3;
  f.field[c].LivePosition = 3;
  f.field[c].TrackPosition = 1;
  // Set after RankInOrder so that the car is compared as 2nd. Its projected 3rd place shows in P+
  // without a minus, unlike a lower place in LP+.
  f.field[c].Rank = 2;  // the second car that leads on the road
  ExpectCells(f, b, {{"P+", "*1"}, {"LP+", "-3"}}, "ranked 2nd, 3rd on track");
  ExpectCells(f, c, {{"P+", "3"}, {"LP+", "*1"}}, "ranked 2nd, first on track");
  ExpectCells(f, a, {{"P+", ""}, {"LP+", ""}, {"LLR", "-"}}, "nothing projected");
  f.field[b].Status = QStringLiteral("In Pit");
  ExpectCells(f, b, {{"P+", "*1"}}, "in the pits it keeps its place");
  f.field[b].Status = QStringLiteral("Retired");
  ExpectCells(f, b, {{"P+", ""}}, "retired");
  // PIC+ compares the place within the class on track, 1, with ClassRank, 2, and not with the
  // overall rank.
  f.field[b].TrackClassPosition = 1;
  f.field[b].ClassRank = 2;
  f.field[b].Status = QStringLiteral("Active");
  ExpectCells(f, b, {{"PIC+", "*1"}}, "class place");
  // With this run type and venue P+ takes LinePosition. LivePosition is still 1, so the "4" shows
  // that the source has changed; a LinePosition of 0 reads as a dash.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  CurrentSession().TrackData.Venue = QStringLiteral("O");
  f.field[b].LinePosition = 4;
  ExpectCells(f, b, {{"P+", "4"}}, "oval qualifying");
  f.field[b].LinePosition = 0;
  ExpectCells(f, b, {{"P+", "-"}}, "oval qualifying, not crossed yet");
}

// GapToNext wraps from the last car on track to the first; a car behind that is not running hands
// over to the first too.
TEST(QualifyingColumns, GapToNextWraps) {
  ResultsFixture f(QStringLiteral("R"));
  const int a = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int b = f.field.Add(QStringLiteral("2"), 10, 1001000);
  const int c = f.field.Add(QStringLiteral("3"), 10, 1002000);
  // Slots count from 1 and slot 0 holds no car, so three cars need a length of 4 and a length of 1
  // is an empty order.
  CurrentSession().TrackAndPitOrder.SetLength(4);
  const int order[] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    CurrentSession().TrackAndPitOrder[k + 1].CompetitorIndex = order[k];
    f.field[order[k]].TrackAndPitPosition = k + 1;
  }
  // GapToNext shows the GapOnTrack of the following car: the first car reads 2.500 from the
  // second, and the last reads 1.500 from the first. Three different values show whose gap was
  // used.
  f.field[a].GapOnTrack = 1500;
  f.field[b].GapOnTrack = 2500;
  f.field[c].GapOnTrack = 3500;
  f.RankInOrder();
  ExpectCells(f, a, {{"GapToNext", "2.500"}, {"GapOnTrack", "1.500"}}, "first");
  ExpectCells(f, c, {{"GapToNext", "1.500"}}, "last to first");
  // The second car would read 3.500 from this one; as it is no longer running, the gap of the
  // first car, 1.500, is used.
  f.field[c].Status = QStringLiteral("In Pit");
  ExpectCells(f, b, {{"GapToNext", "1.500"}}, "next in the pits");
  ExpectCells(f, c, {{"GapToNext", "In Pit"}, {"GapOnTrack", "In Pit"}}, "itself in the pits");
  // The first car still has TrackAndPitPosition 1, which now points past the end of the order; the
  // cell must give a dash.
  CurrentSession().TrackAndPitOrder.SetLength(1);
  ExpectCells(f, a, {{"GapToNext", "-"}}, "empty order");
}

TEST(QualifyingColumns, LapsToPassTheTeamCar) {
  ResultsFixture f(QStringLiteral("R"));
  const int team = f.field.Add(QStringLiteral("1"), 10, 1000000);
  const int faster = f.field.Add(QStringLiteral("2"), 10, 1010000);
  f.field[team].RollingAverage = 100000;
  f.field[team].LapTime = 100000;
  f.field[faster].RollingAverage = 99000;
  f.RankInOrder();
  ExpectCells(f, faster, {{"L2Pass", "-"}}, "no team car");
  CurrentSession().TeamCarIndex = team;
  // The team car is given both as an index and as a record, and the record is assigned once its
  // lap times and rank are in place.
  CurrentSession().TeamCarInfo = f.field[team];
  ExpectCells(f, team, {{"L2Pass", "-"}}, "the team car itself");
  // 10 s behind on the road at 1 s a lap faster: 10 laps to catch it.
  ExpectCells(f, faster, {{"L2Pass", "-10.000"}}, "faster car behind");
}

TEST(QualifyingColumns, PlainNumbersAndLimits) {
  ResultsFixture f(QStringLiteral("R"));
  CurrentSession().LiveSessionInfo.TotalLaps = 50;
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  const int car = f.field.Add(QStringLiteral("1"), 45, 1000000);
  // 45 laps done plus 8 to go makes 53. In the race MaxL is held to the 50 of TotalLaps; after the
  // switch to "P" below it reads 53.
  f.field[car].LapsToGo = 8;
  f.field[car].LastLapRank = 4;
  f.field[car].QualifyingLaps.SetLength(3);
  // Only lap 2 has a rank. QRank_1 has none, QRank_9 is past the three entries and QRank_x has no
  // number, and all three must read empty.
  f.field[car].QualifyingLaps[2].Rank = 6;
  f.RankInOrder();
  ExpectCells(f, car,
              {{"MaxL", "50"},
               {"L2G", "8"},
               {"LLR", "4"},
               {"NTFLap", "-"},
               {"NTR", "-"},
               {"NTFSpeed", "---.---"},
               {"QRank_2", "6"},
               {"QRank_1", ""},
               {"QRank_9", ""},
               {"QRank_x", ""}},
              "race of 50 laps");
  // The same cells read dashes until these fields are set. 2 miles in 72 s then gives 2 * 3600 /
  // 72 = 100.
  f.field[car].NTFLap = 3;
  f.field[car].NTFTime = 72000;
  f.field[car].NTR = 2;
  ExpectCells(f, car, {{"NTFLap", "3"}, {"NTR", "2"}, {"NTFTime", "72.000"}, {"NTFSpeed", "100.000"}}, "non-tow lap");
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  ExpectCells(f, car, {{"MaxL", "53"}}, "no limit outside a race");
}
