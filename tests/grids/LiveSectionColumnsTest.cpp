/*
 * Checks the header row of the live sections grid: the titles SetupLiveSectionColumns writes and
 * the widths SizeLiveSectionColumns gives them. Each test builds a field in the shared
 * CurrentSession(), takes options from CurrentSettings(), then runs setup before sizing, because
 * the widths belong to the titled columns. Hidden columns stay in the table with width 0, so the
 * tests compare titles and widths separately.
 */
#include <gtest/gtest.h>

#include "LiveSectionsFixture.h"
#include "grids/cells/GridOptions.h"

using namespace testsupport;

namespace {
QStringList Visible(const CellTable& grid) {
  QStringList titles;
  for (int col = 0; col < grid.ColCount(); ++col)
    if (grid.ColWidth(col) > 0) titles << grid.Cell(col, 0);
  return titles;
}
// Titles that come first in every session kind, in grid order. They are compared through row 0, so
// a hidden column still has to be in its place.
const QStringList kFixed = {"P",   "Nr", "Name",     "Time", "Proj.",     "P+",  "\u00B1 FLT",
                            "Gap", "FL", "FastTime", "Lap",  "\u00B1 P1", "Pace"};
}  // namespace

TEST(LiveSectionColumns, RebuildAndSizingBySessionKind) {
  struct Case {
    const char* runType;
    bool oval;
    QStringList tail;
  };
  const Case cases[] = {
      {"R", false, {"Rolling"}},               // no sections: Rolling right after Pace
      {"Q", true, {"QTotal+", "Rolling"}},     // oval qualifying: the empty title between removed
      {"Q", false, {"\u00B1 P6", "Rolling"}},  // road qualifying
  };
  for (const Case& c : cases) {
    FieldBuilder field(QString::fromUtf8(c.runType));
    // Set after the field is built and before setup: the two "Q" cases differ in nothing but this
    // flag.
    CurrentSession().TrackData.IsOval = c.oval;
    CellTable grid(20, 1);
    LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
    SetupLiveSectionColumns(CurrentSession(), grid, options, true);
    SizeLiveSectionColumns(CurrentSession(), grid, options, ColumnSender::Application, CharWidth, 16);
    // The lists must agree in length too, so the 20 columns the table starts with come down to 14
    // for the race: 13 fixed titles and Rolling.
    EXPECT_EQ(Titles(grid), kFixed + c.tail) << c.runType << c.oval;
  }
}

TEST(LiveSectionColumns, SectionPairsWidthsAndSpeedForm) {
  FieldBuilder field;
  // SP1 and STOP are both 0.1 long, yet only STOP is expected to lose its width; LAP runs from T1
  // back to T1 and is hidden as well.
  SetTrack({{"LAP", "S", "T1", "T1", 3.0},
            {"S1", "S", "T1", "I1", 1.0},
            {"SP1", "T", "I1", "I2", 0.1},
            {"STOP", "S", "I2", "I3", 0.1},
            {"PIT", "P", "P1", "P2", 0.3}});
  CellTable grid(20, 1);
  LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  options.HideDeltas = false;
  options.SpeedSections = true;
  // With the basic fields alone the Lap column would have width 0, and the check on it below would
  // fail.
  options.BasicFieldsOnly = false;
  SetupLiveSectionColumns(CurrentSession(), grid, options, true);
  SizeLiveSectionColumns(CurrentSession(), grid, options, ColumnSender::Application, CharWidth, 16);
  const auto width = [&grid](const char* title) { return grid.ColWidth(grid.ColumnByTitle(QString::fromUtf8(title))); };
  const int w = LiveSectionTimeWidth(CharWidth) + 5;
  EXPECT_EQ(width("LAP"), 0);
  EXPECT_EQ(width("STOP"), 0);
  EXPECT_EQ(width("S1"), w);
  EXPECT_EQ(width("SP1"), w);
  EXPECT_EQ(width("PIT"), 0) << "pit sections are off";
  EXPECT_EQ(width("DPIT"), 0);
  EXPECT_EQ(width("DS1"), w);
  EXPECT_GT(width("Lap"), 0) << "the fixed Lap column is never a section";
  // The last column is then PIT's delta, DPIT: each section is followed by its own "D" column.
  EXPECT_EQ(grid.Cell(grid.ColCount() - 2, 0), QStringLiteral("PIT")) << "section pairs end the grid in track order";

  // Show as Speed: applying it twice is once; the time form gives the titles back.
  const QStringList before = Titles(grid);
  options.AllAsSpeed = true;
  SetupLiveSectionColumns(CurrentSession(), grid, options, false);
  const QStringList speed = Titles(grid);
  EXPECT_TRUE(speed.contains(QStringLiteral("LapSpeed")));
  EXPECT_TRUE(speed.contains(QStringLiteral("FastSpeed")));
  EXPECT_TRUE(speed.contains(QStringLiteral("S1*")));
  EXPECT_TRUE(speed.contains(QStringLiteral("SP1"))) << "a speed trap is a speed already";
  EXPECT_TRUE(speed.contains(QStringLiteral("Pace")));
  // A second pass over titles already in the speed form must leave them alone; marking again would
  // turn "S1*" into "S1**".
  SetupLiveSectionColumns(CurrentSession(), grid, options, false);
  EXPECT_EQ(Titles(grid), speed);
  options.AllAsSpeed = false;
  SetupLiveSectionColumns(CurrentSession(), grid, options, false);
  EXPECT_EQ(Titles(grid), before);
}

TEST(LiveSectionColumns, BasicFieldsOnlyHidesAndGivesBack) {
  FieldBuilder field;
  CellTable grid(20, 1);
  LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  SetupLiveSectionColumns(CurrentSession(), grid, options, true);
  SizeLiveSectionColumns(CurrentSession(), grid, options, ColumnSender::Application, CharWidth, 16);
  for (const char* title : {"FL", "Lap", "Time", "FastTime"})
    EXPECT_EQ(grid.ColWidth(grid.ColumnByTitle(QString::fromUtf8(title))), 0) << title;
  EXPECT_FALSE(Visible(grid).contains(QStringLiteral("Time")));
  options.BasicFieldsOnly = false;
  // Sizing runs alone here, without a new setup: the hidden columns kept their titles, so giving
  // them a width is enough to bring them back.
  SizeLiveSectionColumns(CurrentSession(), grid, options, ColumnSender::BasicFieldsOnly, CharWidth, 16);
  EXPECT_EQ(grid.ColWidth(grid.ColumnByTitle(QStringLiteral("Time"))), LiveSectionTimeWidth(CharWidth));
  // CharWidth counts 7 for each character, so FL is 3 * 7 + 10 = 31 wide and P+ below is 2 * 7 +
  // 10 = 24.
  EXPECT_EQ(grid.ColWidth(grid.ColumnByTitle(QStringLiteral("FL"))), CharWidth(QStringLiteral("000")) + 10);
  EXPECT_EQ(grid.ColWidth(grid.ColumnByTitle(QStringLiteral("P+"))), CharWidth(QStringLiteral("00")) + 10) << "a race";
}
