#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

namespace {

// Three timing lines at 0, 1609.344 and 3218.688 m; sections S1, SP1 and S2.
TLapTimes Lap(int64_t lapTime, int64_t start, std::vector<int64_t> atLines, std::vector<int32_t> sections) {
  TLapTimes t;
  t.LapTime = lapTime;
  t.Crossings.SetLength(3);
  t.Crossings[0].ElapsedTime = start;
  for (size_t i = 0; i < atLines.size(); ++i) t.Crossings[int32_t(i) + 1].ElapsedTime = start + atLines[i];
  t.SectionTimes.SetLength(3);
  for (size_t i = 0; i < sections.size(); ++i) t.SectionTimes[int32_t(i)].SectionTime = sections[i];
  return t;
}

}  // namespace

TEST(LapAnalysis, AccumulativeAndSectionPoints) {
  ChartFixture f(QStringLiteral("P"));
  TrackData.TimeLines.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    TrackData.TimeLines[i].Name = QStringLiteral("L%1").arg(i);
    TrackData.TimeLines[i].Position = 1609.344 * i;
  }
  TrackData.Sections.SetLength(3);
  const char* names[] = {"S1", "SP1", "S2"};
  for (int i = 0; i < 3; ++i) {
    TrackData.Sections[i].Name = TrackData.Sections[i].Alias = QLatin1String(names[i]);
    TrackData.Sections[i].EndPosition = 1609.344 * (i + 1);
    TrackData.Sections[i].Length = 1;
  }
  LiveSessionInfo.TrackLength = 3;
  const int32_t a = f.AddCar(QStringLiteral("5"), {90000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {92000});
  f.field[a].BestLap = Lap(90000, 1000000, {30000, 60000}, {30000, 5000, 30000});
  f.field[b].BestLap = Lap(92000, 2000000, {31000, 62000}, {31000, 5000, 31000});
  DisplayCompetitors = LiveCompetitors;
  DisplayOrder.SetLength(3);
  DisplayOrder[1].CompetitorIndex = a;
  DisplayOrder[2].CompetitorIndex = b;
  f.Custom({"5", "7"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapDiffAnalysis"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapBestLap"), true);  // P1 from the display order outside a race
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("P1 Best Lap vs.  Best Lap"));
  EXPECT_EQ(f.graph.Chart.Left.Title, QStringLiteral("Delta Time to timeline (s)"));
  // Line 0 at (0, 0); then the differences to each line; the full lap last.
  EXPECT_EQ(f.Points(1), (QStringList{"0:0.000", "1:3.000", "2:4.000", "3:2.000"}));
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapDiffAnalysis"), false);
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapAnalysis"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(1), (QStringList{"1:1.000", "3:1.000"}));  // SP1 is left out
  // Zero base: the compare laps themselves.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapZero"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"1:30.000", "3:30.000"}));
  // A base lap that cannot be taken.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapSpecificLap"), true);
  f.graph.BaseLapCar = QStringLiteral("99");
  f.graph.BaseLapNumber = 1;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Analysis - Base Lap invalid."));
  EXPECT_TRUE(f.graph.Chart.Series.empty());
  EXPECT_EQ(LiveCompetitors.Length(), 2);
  // No compare lap item.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapZero"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCompareBestLap"), false);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("Compare Lap not selected."));
}
