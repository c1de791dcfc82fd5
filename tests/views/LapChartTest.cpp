/*
 * Builds the lap chart of a small three-car race and checks the text written into the CellTable,
 * then the style read back out of that text. ThreeLaps fills the session that CurrentSession
 * returns, so the ViewField comes first and the engine is made on that same session afterwards.
 * After the class checks change, BuildLapChart runs again, because the grid takes them over in a
 * build. In practice the build returns false, leaves the cells as they were and puts the reason
 * into Caption.
 */
#include <gtest/gtest.h>

#include "model/GridSettings.h"
#include "views/ViewsFixture.h"
#include "views/core/LapChartEngine.h"
#include "widgets/CellTable.h"

using testsupport::ViewField;

namespace {

// Reads from row 1 to the last and writes an empty cell as "_", so a comparison also pins the
// number of rows: "12 7 3 _ _" means five rows below the header.
QString Column(const CellTable& grid, int col) {
  QStringList out;
  for (int r = 1; r < grid.RowCount(); ++r)
    out << (grid.Cell(col, r).isEmpty() ? QStringLiteral("_") : grid.Cell(col, r));
  return out.join(u' ');
}

// Laps 0..2 of cars 7 (GT), 12 and 3 (LMP): 12 leads; car 3 pits under yellow on lap 2 and is a lap
// down on its class leader there.
void ThreeLaps(ViewField& field) {
  const int32_t c7 = field.Car(QStringLiteral("7"), QStringLiteral("GT"));
  const int32_t c12 = field.Car(QStringLiteral("12"), QStringLiteral("LMP"));
  const int32_t c3 = field.Car(QStringLiteral("3"), QStringLiteral("LMP"));
  CurrentSession().LapPositionLists.SetLength(3);
  const auto list = [](int lap, std::initializer_list<const char*> numbers, const char* flag) {
    auto& l = CurrentSession().LapPositionLists[lap];
    // Entry 0 stays blank, so the index in the list is the place and the leader sits at 1.
    l.SetLength(1);
    for (const char* nr : numbers) {
      TLapInfo info;
      info.Number = QString::fromLatin1(nr);
      info.TrackStatus = QString::fromLatin1(flag);
      l.Append(info);
    }
  };
  list(0, {"12", "7", "3"}, "G");
  list(1, {"12", "3", "7"}, "G");
  list(2, {"12", "7", "3"}, "Y");
  for (int32_t car : {c7, c12, c3})
    for (int lap = 0; lap <= 2; ++lap) field.Lap(car, lap).LapStatus = QStringLiteral("T");
  field.Lap(c3, 2).LapStatus = QStringLiteral("P");
  field.Lap(c3, 2).ClassLeaderLap = 3;
  field[c12].Laps = 2;
  field.Track({"12", "7", "3"});
}

}  // namespace

TEST(LapChart, BuildsOneColumnPerLapWithItsLetters) {
  ViewField field;
  ThreeLaps(field);
  LapChartEngine chart{CurrentSession()};
  CellTable grid(2, 2);
  ASSERT_TRUE(chart.BuildLapChart(grid));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeaderLap, 3);
  // Lap n is in column n + 1. The leader has done two laps, which makes lap 3 the current one: it
  // gets a column, still without cars.
  EXPECT_EQ(grid.Row(0).mid(0, 5).join(u','), u"P,0,1,2,3");
  EXPECT_EQ(Column(grid, 1), u"12 7 3 _ _");
  EXPECT_EQ(Column(grid, 2), u"12 3 7 _ _");
  EXPECT_EQ(Column(grid, 3), u"12Y 7Y 3YP- _ _");
  EXPECT_EQ(Column(grid, 4), u"_ _ _ _ _");
  EXPECT_EQ(grid.Cell(0, 3), u"3");

  // Car 3's pit lap under yellow: yellow with the pit frame and the lap-down line.
  CurrentSettings().PitCarColor = 0x00FF00;
  const LapChartCellStyle s = chart.CellStyle(grid, 3, 3);
  EXPECT_EQ(s.Text, u"3");
  EXPECT_EQ(s.Brush, 0x00FFFF);
  EXPECT_TRUE(s.PitFrame);
  EXPECT_TRUE(s.TopLine);

  // Exclude Other Classes packs the team car's class from row 1.
  field.TeamCar(QStringLiteral("3"));
  chart.Checks.ExcludeOtherClasses = true;
  chart.BuildLapChart(grid);
  EXPECT_EQ(Column(grid, 1), u"12 3 _ _ _");
  EXPECT_EQ(Column(grid, 3), u"12Y 3YP- _ _ _");
  // An unchecked class leaves the chart on the next build.
  chart.Checks.ExcludeOtherClasses = false;
  chart.Checks.ClassesShown = true;
  chart.Checks.Classes = {{QStringLiteral("GT"), true}, {QStringLiteral("LMP"), false}};
  chart.BuildLapChart(grid);
  EXPECT_EQ(Column(grid, 2), u"7 _ _ _ _");
}

TEST(LapChart, PracticeLeavesTheGridAndSaysWhy) {
  ViewField field(QStringLiteral("P"));
  ThreeLaps(field);
  LapChartEngine chart{CurrentSession()};
  CellTable grid(2, 2);
  grid.SetCell(1, 1, QStringLiteral("old"));
  EXPECT_FALSE(chart.BuildLapChart(grid));
  EXPECT_EQ(chart.Caption, u"Lap Chart only valid for Race Sessions");
  EXPECT_EQ(grid.Cell(1, 1), u"old");
  EXPECT_EQ(LapChartEngine::CarOfCell(QStringLiteral("3YP-")), u"3");
}
