/*
 * Drives the chart through its menu items and checks the series drawn for tow gaps, push-to-pass
 * and passes. A test fills a car's lap records through the fixture, assigns the live competitors
 * to the display ones, picks cars with Custom, checks a menu item and calls RefreshChart. Edits to
 * laps, menu or axes are made before that call, because the assertions read the chart it leaves
 * behind. Points are compared as x:y text.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(TowChart, GreenTowLapsWholeLapOrSection) {
  ChartFixture f;
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections[0].Name = CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[0].Length = 0.5;
  const int32_t a = f.AddCar(QStringLiteral("5"), {100000, 101000, 102000});
  f.AddCar(QStringLiteral("7"), {100000});
  for (int lap = 1; lap <= 3; ++lap) {
    TLapTimes& t = f.field.Lap(a, lap);
    // Lap 2 is under yellow and is the lap missing from the expected points, although it has a gap
    // and a time like the others.
    t.TrackStatus = lap == 2 ? QStringLiteral("Y") : QStringLiteral("G");
    t.LapStatus = QStringLiteral("T");
    // Gaps are stored in milliseconds and plotted in seconds: 456 becomes 0.456 and 12345 becomes
    // 12.345.
    t.MinimumGap = lap == 1 ? 456 : 12345;
    t.SectionTimes.SetLength(1);
    t.SectionTimes[0].SectionTime = lap == 3 ? 0 : 20000;
    t.SectionTimes[0].GapOnTrack = 800;
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"5", "7"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuTowAnalysis"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Tow Analysis -  Lap Time vs. Minimum Gap"));
  EXPECT_EQ(f.Titles(), (QStringList{"5", "7"}));  // car 7 has no green tow lap: an empty series
  EXPECT_EQ(f.Points(0), (QStringList{"0.456:100.000", "12.345:102.000"}));
  EXPECT_EQ(f.graph.Chart.Series[0].Points[0].Label, QStringLiteral("0.46"));
  // The label is not simply x at two decimals: 12.345 is written as 12.30, while 0.456 is written
  // as 0.46.
  EXPECT_EQ(f.graph.Chart.Series[0].Points[1].Label, QStringLiteral("12.30"));
  EXPECT_FALSE(f.graph.Chart.Series[0].LineVisible);
  EXPECT_TRUE(f.graph.Chart.Series[1].Points.empty());
  // Speed without a track length: times under "Speed".
  f.graph.Menu.SetChecked(QStringLiteral("mnuGraphAsSpeed"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Left.Title, QStringLiteral("Speed"));
  EXPECT_EQ(f.Points(0).at(0), QStringLiteral("0.456:100.000"));
  // A section: the gap at its entry; a lap without its time gives no point.
  f.graph.ppmChartPopup();
  f.graph.Menu.SetChecked(QStringLiteral("mnuS1"), true);
  CurrentSession().LiveSessionInfo.TrackLength = 2;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Tow Analysis -  Section Speed vs. Gap"));
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("(S1)"));
  // Only lap 1 remains, as lap 2 is yellow and lap 3 has a section time of 0. Its x is the 800 ms
  // GapOnTrack instead of MinimumGap. Its y is 0.5 * 3600 / 20 s = 90, so the section's Length
  // counts as a distance, not as a share of the track length.
  EXPECT_EQ(f.Points(0), (QStringList{"0.8:90.000"}));
}

TEST(PassesCharts, PushToPassAndPasses) {
  ChartFixture f;
  CurrentSession().TrackData.Sections.SetLength(3);
  const char* types[] = {"S", "T", "S"};
  for (int j = 0; j < 3; ++j) {
    CurrentSession().TrackData.Sections[j].Name = QStringLiteral("Sec%1").arg(j);
    CurrentSession().TrackData.Sections[j].SectionType = QLatin1String(types[j]);
  }
  const int32_t a = f.AddCar(QStringLiteral("5"), {100000, 100000, 100000, 100000});
  // Indexed by lap number, so entry 0 is a filler.
  const int remaining[] = {0, 100, 80, 0, 10};
  for (int lap = 1; lap <= 4; ++lap) {
    TLapTimes& t = f.field.Lap(a, lap);
    t.PushToPass = remaining[lap];
    t.Passes = lap;
    t.SectionTimes.SetLength(3);
    for (int j = 0; j < 3; ++j) t.SectionTimes[j].Passes = j;
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Custom({"5"});
  struct Case {
    const char* item;
    SeriesKind kind;
    const char* points;
  };
  // Used seconds are the drop from the lap before: 100 to 80 gives 20, 80 to 0 gives 80, and lap 1
  // has no predecessor. Section passes are summed over the four laps: 4 * 0, 4 * 1, 4 * 2.
  const Case cases[] = {
      {"mnuP2PRemaining", SeriesKind::Line, "1:100.000,2:80.000,4:10.000"},
      {"mnuP2PUsed", SeriesKind::Bar, "2:20.000,3:80.000"},  // after 0 left: no point
      {"mnuPassesPerLap", SeriesKind::Bar, "1:1.000,2:2.000,3:3.000,4:4.000"},
      {"mnuPassesPerSection", SeriesKind::Bar, "1:0.000,2:4.000,3:8.000"},
      {"mnuP2PUsedPerSection", SeriesKind::Bar, "1:0.000,2:0.000"},
  };
  for (const Case& c : cases) {
    // The previous item is not unchecked here, so the single series expected below also shows that
    // a newly checked analysis replaces the last one.
    f.graph.Menu.SetChecked(QLatin1String(c.item), true);
    f.graph.RefreshChart(sender::Timer);
    ASSERT_EQ(f.graph.Chart.Series.size(), 1u) << c.item;
    EXPECT_EQ(f.graph.Chart.Series[0].Kind, c.kind) << c.item;
    EXPECT_EQ(f.Points(0).join(','), QLatin1String(c.points)) << c.item;
  }
  // A rise of the remaining seconds is a negative bar; a fixed left axis filters, but keeps x.
  f.field.Lap(a, 4).PushToPass = 0;
  // Remaining now reads 100, 80, 5, 9 over the laps, which gives 20, 75 and -4 used.
  f.field.Lap(a, 3).PushToPass = 5;
  f.field.Lap(a, 4).PushToPass = 9;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.Menu.SetChecked(QStringLiteral("mnuP2PUsed"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0).join(','), QStringLiteral("2:20.000,3:75.000,4:-4.000"));
  // The range 0 to 50 keeps the bar of 20 and drops 75 and -4.
  f.graph.Chart.Left.SetMinMax(0, 50);
  f.graph.Menu.SetChecked(QStringLiteral("mnuLockScale"), true);
  f.graph.Chart.Bottom.SetMinMax(1, 9);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0).join(','), QStringLiteral("2:20.000"));
  EXPECT_DOUBLE_EQ(f.graph.Chart.Bottom.Maximum, 9);
}
