/*
 * Checks the seven-row grid of fastest splits that accompanies the live sections table: how one
 * column is written, how titles and row captions are laid out, how the rows are filled, and what a
 * double click does. LayoutFastestSplitsGrid has to run first, since it gives the grid the live
 * table's columns and titles; updateFastestSplits then fills the cells, and setMinimumSectionTime
 * acts on a column and row. The functions work on the global session and settings, which the tests
 * change between calls to move from one case to the next. Times are stored in milliseconds and
 * shown in seconds.
 */
#include <gtest/gtest.h>

#include "LiveSectionsFixture.h"
#include "grids/cells/GridOptions.h"
#include "grids/cells/FastestSplits.h"

using namespace testsupport;

namespace {
// Reads rows 1 to 7 and leaves out the title row, so the grid needs eight rows.
QStringList Column(const CellTable& grid, int col) {
  QStringList rows;
  for (int row = 1; row <= 7; ++row) rows << grid.Cell(col, row);
  return rows;
}
}  // namespace

TEST(FastestSplits, ColumnWriterForms) {
  FieldBuilder field;
  // Three digits are set for both the live sections and the session, matching the three decimals
  // in the expected texts.
  CurrentSettings().LiveSectionDigits = 3;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  field.ShareSession();
  CellTable grid(2, 8);
  LiveSectionsOptions o = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  FastestSplitValues v;
  v.a = 30000, v.b = 31000, v.m = 30500, v.l = 31000, v.h = 2, v.g = 1;
  o.HideDeltas = true;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, v, false, QStringLiteral("S1"), o);
  // Row 2 is the difference 30.500 - 30.000. Row 5 compares two values of 31000, and a difference
  // of zero is written as an empty cell, not as 0.000.
  EXPECT_EQ(Column(grid, 1), (QStringList{"30.000", "0.500", "2", "31.000", "", "1", ""})) << "row 5 equal: empty";
  // With HideDeltas cleared, row 2 holds the time itself, 30.500, in place of the 0.500 seen
  // above.
  o.HideDeltas = false;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, v, false, QStringLiteral("S1"), o);
  EXPECT_EQ(grid.Cell(1, 2), QStringLiteral("30.500"));
  // Loss shares: the team car 1 s slower overall, 0.35 s of it here.
  o.ShowLoss = true;
  // 30350 lies 350 ms above 30000, and 350 of a total of 1000 is 35 %, written with a minus sign
  // after the rank.
  v.m = 30350, v.f = 1000;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, v, false, QStringLiteral("S1"), o);
  EXPECT_EQ(grid.Cell(1, 3), QStringLiteral("2 (-35%)"));
  // With a total of 0 there is no share to compute, so the rank stands alone.
  v.f = 0;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, v, false, QStringLiteral("S1"), o);
  EXPECT_EQ(grid.Cell(1, 3), QStringLiteral("2")) << "a loss total of 0";
  // Halves go to the even share.
  v.m = 30025, v.f = 1000;  // -2.5%
  // The share is 25 / 1000 = 2.5 %, exactly halfway. Rounding away from zero would give -3 %.
  WriteFastestSplitColumn(CurrentSession(), grid, 1, v, false, QStringLiteral("S1"), o);
  EXPECT_EQ(grid.Cell(1, 3), QStringLiteral("2 (-2%)"));
  // Speeds: half a mile in 12 s.
  FastestSplitValues speed;
  speed.a = 12000, speed.x = 0.5;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, speed, true, QStringLiteral("SP1"), o);
  // 0.5 * 3600 / 12 s = 150 mph. The metric case below multiplies this by 1.609344, which gives
  // 241.402.
  EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("150.000"));
  CurrentSession().LiveSessionInfo.Metric = true;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, speed, true, QStringLiteral("SP1"), o);
  EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("241.402"));
  // The flag belongs to the shared session, so it is put back before the remaining calls.
  CurrentSession().LiveSessionInfo.Metric = false;
  // Row 7: the live value against the chosen reference, the lap columns plain.
  FastestSplitValues live = v;
  // Against the best splits, row 7 shows 30.200 - 30.000 = 0.200.
  live.c = 30200;
  o.Reference = DeltaReference::BestSplits;
  WriteFastestSplitColumn(CurrentSession(), grid, 1, live, false, QStringLiteral("S1"), o);
  EXPECT_EQ(grid.Cell(1, 7), QStringLiteral("0.200"));
  // Only the column title differs from the call before: under "Proj." the live value is written as
  // it is, without a reference subtracted.
  WriteFastestSplitColumn(CurrentSession(), grid, 1, live, false, QStringLiteral("Proj."), o);
  EXPECT_EQ(grid.Cell(1, 7), QStringLiteral("30.200"));
}

TEST(FastestSplits, LayoutTitles) {
  LiveFixture f;
  f.ThreeSections();
  LiveSectionsOptions o = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  struct Case {
    double threshold;
    const char* title;
  };
  // The title shows how the threshold is read: 0.05 as a percentage on top, 1.07 as a factor of
  // the lap, 5 as neither, and 0 as switched off.
  for (const Case& c : {Case{0.05, "5%"}, Case{1.07, "107%"}, Case{5, "Threshold"}, Case{0, "Gap"}}) {
    CurrentSettings().PaceThreshold = c.threshold;
    // The grid starts with one column, so the column count checked below can only come from the
    // layout.
    CellTable fastest(1, 8);
    LayoutFastestSplitsGrid(CurrentSession(), fastest, f.table, o);
    // The column is looked up in the live table and used in the fastest grid, which relies on both
    // having the same column order. Looking up "Gap" in the fastest grid would fail once the title
    // has changed.
    EXPECT_EQ(fastest.Cell(f.table.ColumnByTitle(QStringLiteral("Gap")), 0), QString::fromUtf8(c.title)) << c.threshold;
    EXPECT_EQ(fastest.ColCount(), f.table.ColCount());
    EXPECT_EQ(fastest.Cell(f.table.ColumnByTitle(QStringLiteral("\u00B1 P1")), 0), QStringLiteral("P1 Time"));
    // Only six rows are compared; row 7, the team car's, is left out.
    EXPECT_EQ(Column(fastest, f.table.ColumnByTitle(QStringLiteral("Name"))).mid(0, 6),
              (QStringList{"OPTIMAL LAP", "", "Rank", "BEST LAP", "", "Rank"}));
    EXPECT_EQ(fastest.Cell(0, 1), QStringLiteral("SPL"));
  }
}

TEST(FastestSplits, ReferencesAndTeamCar) {
  LiveFixture f(QStringLiteral("P"));
  f.ThreeSections();
  const int32_t fast = f.field.Add(QStringLiteral("1"), 5);
  const int32_t team = f.field.Add(QStringLiteral("7"), 5);
  f.field[fast].BestLap.LapTime = 100000;
  f.field[fast].FastTime = 100000;
  f.field[fast].FastLap = 4;
  f.field[fast].LastName = QStringLiteral("Quick");
  // A best time of 0 means that the car has no best lap yet, while its projected lap is already
  // known.
  f.field[team].FastTime = 0;
  f.field[team].PredictedLapTime = 102000;
  f.RankInOrder();
  // In a race the reference car is the fastest one, elsewhere the leader.
  CurrentSession().BestLapOrder[1].CompetitorIndex = team;
  // Entries count from 1. Car 7 is put first here although car 1 leads the ranking, so the two
  // orders name different reference cars and the race and practice checks can tell them apart.
  CurrentSession().BestLapOrder[2].CompetitorIndex = fast;
  // 99 s matches neither car, so a cell showing 99.000 can only come from the session's best lap.
  CurrentSession().SessionBestLap.LapTime = 99000;
  CurrentSession().SessionBestLap.SectionTimes.SetLength(3);
  LiveSectionsOptions o = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  CellTable fastest(1, 8);
  LayoutFastestSplitsGrid(CurrentSession(), fastest, f.table, o);
  // Titles can be looked up in this grid only after the layout above.
  const int nr = fastest.ColumnByTitle(QStringLiteral("Nr"));
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(nr, 4), QStringLiteral("1")) << "practice: the leader";
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(nr, 4), QStringLiteral("7")) << "race: the fastest car";
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");

  // Gap rows from the reference's best lap.
  const int gap = f.table.ColumnByTitle(QStringLiteral("Gap"));
  // Car 1's best lap of 100 s gives 100 * 1.07 = 107.000 in row 4 and the margin of 7.000 in row
  // 5.
  CurrentSettings().PaceThreshold = 1.07;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(gap, 4), QStringLiteral("107.000"));
  EXPECT_EQ(fastest.Cell(gap, 5), QStringLiteral("7.000"));
  CurrentSettings().PaceThreshold = 0.05;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_TRUE(fastest.Cell(gap, 4).isEmpty());

  // The team car: a projection but no best lap yet, FLT as a share, the fill goes on.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("7");
  // As a percentage the FLT cell needs the car's own best time as divisor. It stays empty while
  // that is 0, and the cells after it must still be filled: P1 shows 102 - 100 = 2.000.
  o.FLTAsPercentage = true;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  const int flt = f.table.ColumnByTitle(QStringLiteral("\u00B1 FLT"));
  EXPECT_TRUE(fastest.Cell(flt, 7).isEmpty());
  const int p1 = f.table.ColumnByTitle(QStringLiteral("\u00B1 P1"));
  EXPECT_EQ(fastest.Cell(p1, 7), QStringLiteral("2.000")) << "filled after the empty share";
  EXPECT_EQ(fastest.Cell(nr, 7), QStringLiteral("7"));
  // With a best lap of 100 s the projected 102 s is 2.00 % slower.
  CurrentSession().LiveCompetitors[team].FastTime = 100000;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(flt, 7), QStringLiteral("2.00%"));
  // A team car named by the settings before its record was resolved: the fill reads the car from
  // the live table and leaves the session's team car as the model has it.
  CurrentSession().TeamCarInfo = TCompetitorInfo();
  CurrentSession().TeamCarIndex = -1;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(nr, 7), QStringLiteral("7"));
  EXPECT_EQ(fastest.Cell(p1, 7), QStringLiteral("2.000"));
  EXPECT_EQ(CurrentSession().TeamCarIndex, -1);
  EXPECT_TRUE(CurrentSession().TeamCarInfo.RegNr.isEmpty());

  // vs P1 Optimal without a ranked car: the session's best lap on both rows.
  CurrentSession().RankOrder.SetLength(1);
  // RankOrder counts from 1, so its length of 1 leaves no ranked car. Row 4 then has no car number
  // either.
  o.VsP1Optimal = true;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(p1, 1), QStringLiteral("99.000"));
  EXPECT_EQ(fastest.Cell(p1, 4), QStringLiteral("99.000"));
  EXPECT_TRUE(fastest.Cell(nr, 4).isEmpty());
}

// Before the leader's first lap its best time is the feed's 59:59.999: no 105 % time, no lap.
TEST(FastestSplits, NoThresholdOrLapBeforeTheReferenceCarsFirstLap) {
  LiveFixture f(QStringLiteral("P"));
  f.ThreeSections();
  const int32_t leader = f.field.Add(QStringLiteral("1"), 0);
  f.field[leader].FastTime = 3599999;
  f.field[leader].BestLap.LapTime = 3599999;
  f.RankInOrder();
  CurrentSession().SessionBestLap.SectionTimes.SetLength(3);
  LiveSectionsOptions o = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  CellTable fastest(1, 8);
  LayoutFastestSplitsGrid(CurrentSession(), fastest, f.table, o);
  const int gap = f.table.ColumnByTitle(QStringLiteral("Gap"));
  const int lap = fastest.ColumnByTitle(QStringLiteral("Lap"));
  const int fl = fastest.ColumnByTitle(QStringLiteral("FL"));
  struct Case {
    double threshold;
    const char* fourth;
    const char* fifth;
  };
  // 1.05 is a factor and needs a reference lap, so both rows stay empty. 120 is a time in seconds
  // and is shown without one, but the difference in row 5 still has nothing to subtract.
  for (const Case& c : {Case{1.05, "", ""}, Case{120, "120.000", ""}}) {
    CurrentSettings().PaceThreshold = c.threshold;
    updateFastestSplits(CurrentSession(), fastest, f.table, o);
    EXPECT_EQ(fastest.Cell(gap, 4), QString::fromLatin1(c.fourth)) << c.threshold;
    EXPECT_EQ(fastest.Cell(gap, 5), QString::fromLatin1(c.fifth)) << c.threshold;
    for (const int col : {lap, fl}) {
      // The layout may lack either column, so a negative index is skipped.
      if (col >= 0) {
        EXPECT_EQ(fastest.Cell(col, 4), QString()) << c.threshold;
      }
    }
  }
  // Its first lap of 100 s gives the threshold.
  f.field[leader].FastTime = 100000;
  // The lap number is set together with the time, so the car now has a real first lap: 100 * 1.05
  // = 105.000, with a margin of 5.000.
  f.field[leader].FastLap = 1;
  CurrentSettings().PaceThreshold = 1.05;
  updateFastestSplits(CurrentSession(), fastest, f.table, o);
  EXPECT_EQ(fastest.Cell(gap, 4), QStringLiteral("105.000"));
  EXPECT_EQ(fastest.Cell(gap, 5), QStringLiteral("5.000"));
  // The settings are global, so the threshold is switched off again at the end of the test.
  CurrentSettings().PaceThreshold = 0;
}

TEST(FastestSplits, DoubleClickCommands) {
  LiveFixture f;
  f.ThreeSections();
  CurrentSession().MinimumSectionTimes.SetLength(3);
  CurrentSession().MinimumSectionTimes[1].Section = QStringLiteral("S2");
  CurrentSession().MinimumSectionTimes[1].SectionTime = 20000;
  CellTable fastest(1, 8);
  LayoutFastestSplitsGrid(CurrentSession(), fastest, f.table, LiveSectionsGridOptions(CurrentSettings().MainOptions));
  const int s2 = fastest.ColumnByTitle(QStringLiteral("S2"));
  QStringList asked;
  QStringList messages;
  int refreshed = 0, redrawn = 0;
  FastestSplitsCommands commands;
  // The box receives the present minimum as text in value and returns the new one through the same
  // reference; true means accepted. The typed "25.5" is in seconds and is stored as 25500 ms.
  commands.InputBox = [&asked](const QString& title, const QString& prompt, QString& value) {
    asked << title << prompt << value;
    value = QStringLiteral("25.5");
    return true;
  };
  commands.ShowMessage = [&messages](const QString& text) { messages << text; };
  commands.RefreshAfterMinimumTime = [&refreshed] { ++refreshed; };
  commands.RedrawTrackMap = [&redrawn] { ++redrawn; };
  // Row 2 of a section column asks for the minimum time, and the refresh callback runs once after
  // the new value is stored.
  EXPECT_TRUE(setMinimumSectionTime(CurrentSession(), fastest, s2, 2, commands));
  EXPECT_EQ(asked, (QStringList{"Set Section Minimum Time for:S2", "Minimum Section Time for S2", "20.000"}));
  EXPECT_EQ(CurrentSession().MinimumSectionTimes[1].SectionTime, 25500);
  EXPECT_EQ(refreshed, 1);
  // The title toggles the section's local yellow.
  EXPECT_TRUE(setMinimumSectionTime(CurrentSession(), fastest, s2, 0, commands));
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].SectionFlag, QStringLiteral("Y"));
  EXPECT_TRUE(setMinimumSectionTime(CurrentSession(), fastest, s2, 0, commands));
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].SectionFlag, QStringLiteral("G"));
  // One redraw of the track map for each of the two flag changes.
  EXPECT_EQ(redrawn, 2);
  // Outside the section columns, row 1 updates the optimal laps and reports it through
  // ShowMessage.
  EXPECT_TRUE(setMinimumSectionTime(CurrentSession(), fastest, 2, 1, commands));
  EXPECT_EQ(messages, QStringList{"Session and Class Optimal Lap updated."});
  EXPECT_FALSE(setMinimumSectionTime(CurrentSession(), fastest, 99, 1, commands)) << "outside the grid";
  // A cell inside the grid that has no command also returns false, just as a column outside it
  // does.
  EXPECT_FALSE(setMinimumSectionTime(CurrentSession(), fastest, 1, 3, commands));
}
