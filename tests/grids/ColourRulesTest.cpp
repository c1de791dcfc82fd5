/*
 * Checks which text, background and font the colour rules give a results grid cell. Paint wraps
 * one cell of the fixture's table in a request and returns the answer of ColorizeGridCell. The
 * rules also read the global session and settings, so a test sets thresholds, colours, clock and
 * car data there before it paints. Most checks are tables of cases placed just below and above a
 * limit, so a moved limit shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include "grids/cells/ColourRules.h"
#include "model/GridSettings.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

namespace {
// TColor keeps red in the lowest byte, so this is red FF, green A5, blue 00.
constexpr TColor kOrange = 0x00A5FF;

// The rules' answer for one cell of the results grid.
CellPaint Paint(const CellTable& table, int col, int row, ColourOptions options = MainColourOptions()) {
  // The request only points at the table, which has to stay alive until the call below returns.
  CellRequest request;
  request.Grid = &table;
  request.GridName = QStringLiteral("sgdSessionResults");
  request.ACol = col;
  request.ARow = row;
  // Rows are 20 high and x stays 0 whatever the column, so row 1 spans y 20 to 40. The error text
  // checked in OverdueHoldAndFuel contains this rectangle.
  request.Rect = QRect(0, 20 * row, 60, 20);
  request.GridColor = clWhite;
  request.GridFontColor = clBlack;
  request.Options = options;
  return ColorizeGridCell(CurrentSession(), request);
}
}  // namespace

TEST(ColourRules, MarkersInPositionAndNumberColumns) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Nr"});
  // Row 0 holds the titles, so two rows leave one data row.
  f.table.SetRowCount(2);
  struct Case {
    const char* title;
    const char* text;
    const char* shown;
    TColor background;
    TColor font;
  };
  // The marker in front of the number picks the colours and is cut from the shown text: "-3" is
  // drawn as "3" on red.
  const Case cases[] = {
      {"P", "-3", "3", clRed, clWhite},    {"P", "*5", "5", clLime, clBlack},  {"P", "+2", "2", clYellow, clBlack},
      {"Nr", "K7", "7", clBlack, clWhite}, {"Nr", "C7", "7", clBlack, clAqua},
  };
  for (const Case& c : cases) {
    const int col = f.table.ColumnByTitle(QString::fromUtf8(c.title));
    f.table.SetCell(col, 1, QString::fromUtf8(c.text));
    const CellPaint p = Paint(f.table, col, 1);
    EXPECT_EQ(p.Text, QString::fromUtf8(c.shown)) << c.text;
    EXPECT_EQ(p.Background, c.background) << c.text;
    // The rule's font colour is passed through ContrastColor with the background, so the expected
    // value takes the same step instead of naming a fixed colour.
    EXPECT_EQ(p.FontColor, ContrastColor(c.background, c.font)) << c.text;
  }
  // "K" on a number whose car colour is already black: black on white.
  const int car = f.field.Add(QStringLiteral("7"), 1, 1000);
  f.field[car].CarColor = clBlack;
  f.field[car].PenColor = clWhite;
  CurrentSettings().DefaultCarColor = 0x123456;
  f.RankInOrder();
  f.table.SetCell(1, 1, QStringLiteral("K7"));
  const CellPaint p = Paint(f.table, 1, 1);
  EXPECT_EQ(p.Background, clWhite);
  EXPECT_EQ(p.FontColor, clBlack);
}

// The laps since the last stop against the thresholds a fresh session holds, as headless starts and
// a reset leaves it: the window, which reads them from its settings, starts from the same.
TEST(ColourRules, PitThresholdsOfAFreshSession) {
  ResultsFixture f(QStringLiteral("R"), {"Nr", "LST"});
  f.table.SetRowCount(2);
  CurrentSettings().PitWarnColor = 0x00FFFF;
  CurrentSettings().PitAlertColor = 0x0000FF;
  const int col = f.table.ColumnByTitle(QStringLiteral("LST"));
  f.table.SetCell(col, 1, QString());
  // The colour of an empty cell serves as the reference for "no warning", so the test does not
  // depend on which colour that is.
  const TColor plain = Paint(f.table, col, 1).Background;
  struct Case {
    const char* text;
    TColor background;
  };
  // The warning colour starts at 32 laps and the alert at 34, with 31 and 33 as the last values
  // before each change. Parentheses around the count do not alter it: "(33)" is treated as 33.
  const Case cases[] = {{"(3)", plain},     {"31", plain},    {"32", 0x00FFFF},
                        {"(33)", 0x00FFFF}, {"34", 0x0000FF}, {"(41)", 0x0000FF}};
  for (const Case& c : cases) {
    f.table.SetCell(col, 1, QString::fromUtf8(c.text));
    EXPECT_EQ(Paint(f.table, col, 1).Background, c.background) << c.text;
  }
}

TEST(ColourRules, RowBandsAndTeamCars) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Nr", "Laps"});
  f.table.SetRowCount(7);
  // Entry 0 stands for the title row and is not written.
  const char* numbers[] = {"", "12", "112", "5", "9", "1", "2"};
  for (int row = 1; row < 7; ++row) f.table.SetCell(1, row, QString::fromUtf8(numbers[row]));
  // The first number in the list gets the team colour and the next one the highlight colour: 112
  // is in row 2 and 5 in row 3.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("112,5");
  // Bands of two rows alternate, so rows 3 and 4 form the shaded one. Row 3 shows its highlight
  // instead, which leaves row 4 as the only row with the shade colour.
  CurrentSettings().RowsToShade = 2;
  ColourOptions shade = MainColourOptions();
  shade.ShadeRows = true;
  // Rows 1-2 plain, 3-4 shaded (but 3 and 4 are the team and a follow car), 5-6 plain.
  const TColor want[] = {
      0,       clWhite, CurrentSettings().TeamCarColor, CurrentSettings().HighlightColor, CurrentSettings().ShadeColor,
      clWhite, clWhite};
  for (int row = 1; row < 7; ++row) EXPECT_EQ(Paint(f.table, 2, row, shade).Background, want[row]) << row;
  // Row 1 guards against matching by substring: "12" is contained in "112" but must not take the
  // team colour.
  EXPECT_EQ(Paint(f.table, 2, 1, shade).Background, clWhite) << "12 is not 112";
}

TEST(ColourRules, OverdueHoldAndFuel) {
  ResultsFixture f(QStringLiteral("R"), {"Nr", "ElapsedTime", "Name", "FuelUsed", "Imp"});
  // The last crossing is at 1000000 ms, which is 1000 s or 16:40.000 on the session clock.
  const int car = f.field.Add(QStringLiteral("7"), 5, 1000000);
  f.field[car].LapTime = 100000;
  f.RankInOrder();
  f.table.SetRowCount(2);
  f.table.SetCell(0, 1, QStringLiteral("7"));
  f.table.SetCell(1, 1, QStringLiteral("16:40.000"));
  struct Overdue {
    double laps;
    TColor background;
  };
  for (const Overdue& c : {Overdue{0.9, clWhite}, Overdue{1.1, clYellow}, Overdue{1.6, kOrange}, Overdue{2.1, clRed}}) {
    // The session clock is in seconds and the lap time in milliseconds. For 1.1 laps the clock
    // reads 1110 s, 110 s after the crossing and so more than one lap of 100 s.
    CurrentSession().DisplaySessionInfo.ElapsedTime = 1000 + 100 * c.laps;
    EXPECT_EQ(Paint(f.table, 1, 1).Background, c.background) << c.laps;
  }

  // Hold: 5000 ms after the crossing, half a lap, or nothing.
  CurrentSession().DefaultLap.LapTime = 80000;
  struct Hold {
    double hold;
    double after;
    bool lit;
  };
  // A hold of 5000 is taken as milliseconds and 0.5 as a share of a lap. That share is of the
  // car's own 100 s, giving 50 s: with the default lap of 80 s the limit would be 40 s and the
  // case at 45 s would be dark.
  const Hold holds[] = {{5000, 4.0, true}, {5000, 6.0, false}, {0.5, 45.0, true}, {0.5, 55.0, false}, {0, 1.0, false}};
  for (const Hold& h : holds) {
    CurrentSettings().HoldTime = h.hold;
    CurrentSession().DisplaySessionInfo.ElapsedTime = 1000 + h.after;
    EXPECT_EQ(Paint(f.table, 2, 1).Background == clBlack, h.lit) << h.hold << " " << h.after;
  }

  // Fuel used against a tank of 18.5 gallons, written in gallons or in litres.
  CurrentSettings().FuelCapacity = 18.5;
  struct Fuel {
    bool metric;
    const char* text;
    TColor background;
  };
  // The same shares are tested in both units. 17.6 of 18.5 gallons is about 95 %, as is 66.6 of
  // the roughly 70 litres the tank holds. "68,5" also shows that a decimal comma is read.
  const Fuel fuels[] = {{false, "16.6", clWhite}, {false, "17.6", kOrange}, {false, "18.1", clRed},
                        {true, "62.8", clWhite},  {true, "66.6", kOrange},  {true, "68,5", clRed}};
  for (const Fuel& c : fuels) {
    CurrentSession().LiveSessionInfo.Metric = c.metric;
    f.table.SetCell(3, 1, QString::fromUtf8(c.text));
    EXPECT_EQ(Paint(f.table, 3, 1).Background, c.background) << c.text;
  }

  // Improvement with fewer than four entries: the smallest bounds the yellow band.
  CurrentSettings().PositionsGained = {1, 3};
  struct Imp {
    const char* text;
    TColor background;
  };
  for (const Imp& c : {Imp{"3", clLime}, Imp{"1", clYellow}, Imp{"0", clWhite}}) {
    f.table.SetCell(4, 1, QString::fromUtf8(c.text));
    EXPECT_EQ(Paint(f.table, 4, 1).Background, c.background) << c.text;
  }
  // Text that is not a number is reported through the Error field, naming the grid, the column and
  // row, and the rectangle.
  f.table.SetCell(4, 1, QStringLiteral("x"));
  EXPECT_EQ(Paint(f.table, 4, 1).Error, QStringLiteral("DrawCell error: sgdSessionResults [4,1 RECT(0,20,60,40)"));
}

TEST(ColourRules, HeatMapAndTitles) {
  ResultsFixture f(QStringLiteral("R"), {"Nr", "BL_S1", "S1"});
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("Turn 1");
  CurrentSession().TrackData.Sections[0].SectionFlag = QStringLiteral("Y");
  CurrentSession().HeatMap.SetLength(14);
  for (int i = 0; i < 14; ++i) {
    // Thresholds run from -6.5 to 6.5 in steps of 1. The cell equals the car's best section of
    // 30.000, so the difference is 0, which lies between entry 6 (-0.5) and entry 7 (0.5) and
    // takes entry 6's colour.
    CurrentSession().HeatMap[i].Threshold = i - 6.5;
    CurrentSession().HeatMap[i].Color = i == 6 ? 0x800080 : 0x010101 * i;
  }
  const int car = f.field.Add(QStringLiteral("7"), 5, 1000000);
  f.field[car].BestLap.SectionTimes.SetLength(1);
  f.field[car].BestLap.SectionTimes[0].SectionTime = 30000;
  f.RankInOrder();
  f.table.SetRowCount(2);
  f.table.SetCell(0, 1, QStringLiteral("7"));
  f.table.SetCell(1, 1, QStringLiteral("30.000"));
  ColourOptions heat = MainColourOptions();
  heat.HeatMap = true;
  EXPECT_EQ(Paint(f.table, 1, 1, heat).Background, 0x800080);
  // The "**" mark takes precedence over the heat map, which is still switched on.
  f.table.SetCell(1, 1, QStringLiteral("**30.000"));
  EXPECT_EQ(Paint(f.table, 1, 1, heat).Background, CurrentSettings().SessionBestColor);

  CurrentSettings().MainOptions.UseAlternateSectionNames = true;
  // Row 0 is the title row: the section's alias replaces its name, and its "Y" flag turns the
  // title yellow.
  const CellPaint title = Paint(f.table, 2, 0);
  EXPECT_EQ(title.Text, QStringLiteral("Turn 1"));
  EXPECT_EQ(title.Background, clYellow);
  EXPECT_EQ(Paint(f.table, 0, 0).Background, CurrentSettings().TitleColor);
  f.table.SetCell(2, 1, QStringLiteral("*Y31.000"));
  const CellPaint section = Paint(f.table, 2, 1);
  EXPECT_EQ(section.Text, QStringLiteral("31.000"));
  EXPECT_EQ(section.Background, clYellow);
}
