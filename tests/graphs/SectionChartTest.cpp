/*
 * Charts one track section's times per lap, with the section picked from a submenu built from the
 * track's section aliases. The test goes from no choice, through each of two sections, to laps
 * whose stored value means there was no time. Laps are edited first, then DisplayCompetitors is
 * assigned from LiveCompetitors, and only then is the chart refreshed.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(SectionChart, ChosenSectionFromMemory) {
  ChartFixture f;
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S2");
  CurrentSession().TrackData.Sections[1].Alias = QStringLiteral("Back & Straight");
  const int32_t car = f.AddCar(QStringLiteral("5"), {100000, 101000, 102000});
  for (int lap = 1; lap <= 3; ++lap) {
    // Lap 2 gets a single entry, so reading the second section there must not run past its array.
    f.field.Lap(car, lap).SectionTimes.SetLength(lap == 2 ? 1 : 2);
    f.field.Lap(car, lap).SectionTimes[0].SectionTime = 40000 + lap;
    if (lap != 2) f.field.Lap(car, lap).SectionTimes[1].SectionTime = lap == 3 ? 0 : 60000;
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({QStringLiteral("5")});
  // Two leftover series, so that the empty list expected below shows the refresh cleared them.
  f.graph.Chart.Series.resize(2);
  f.graph.ClickItem(QStringLiteral("mnuSectionAnalysis"));
  // No section chosen: only the title.
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Section Analysis - please select section"));
  EXPECT_TRUE(f.graph.Chart.Series.empty());
  EXPECT_EQ(f.graph.Caption, QStringLiteral("Section Time Chart"));
  ASSERT_TRUE(f.graph.Menu.Visible(QStringLiteral("mnuSelectSection")));
  const auto items = f.graph.Menu.Children(QStringLiteral("mnuSelectSection"));
  ASSERT_EQ(items.size(), 2u);
  // The item's name is built from the alias without its spaces, not from the section's name "S2".
  EXPECT_EQ(items[1]->Name, QStringLiteral("mnuBack&Straight"));
  // A caption's "&" is the menu's accelerator mark: the section text drops it.
  f.graph.Menu.SetCaption(items[1]->Name, QStringLiteral("Back && Straight"));
  f.graph.ClickItem(items[1]->Name);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Back & Straight Section Times (s)"));
  EXPECT_EQ(f.graph.SectionIndex, 1);
  EXPECT_EQ(f.Points(0), (QStringList{"1:60.000"}));  // lap 2 has no time there, lap 3 has 0
  f.graph.ClickItem(items[0]->Name);
  EXPECT_EQ(f.Points(0), (QStringList{"1:40.001", "2:40.002", "3:40.003"}));
  // The feed's "no time" markers (an hour, or a millisecond short of it) are no section times.
  f.field.Lap(car, 2).SectionTimes[0].SectionTime = 3600000;
  // One millisecond below the hour, so a test for exactly 3600000 would let it through as a lap of
  // nearly an hour.
  f.field.Lap(car, 3).SectionTimes[0].SectionTime = 3599999;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"1:40.001"}));
}
