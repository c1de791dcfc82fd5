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
  CurrentSession().TrackData.TimeLines.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.TimeLines[i].Name = QStringLiteral("L%1").arg(i);
    CurrentSession().TrackData.TimeLines[i].Position = 1609.344 * i;
  }
  CurrentSession().TrackData.Sections.SetLength(3);
  const char* names[] = {"S1", "SP1", "S2"};
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.Sections[i].Name = CurrentSession().TrackData.Sections[i].Alias =
        QLatin1String(names[i]);
    CurrentSession().TrackData.Sections[i].EndPosition = 1609.344 * (i + 1);
    CurrentSession().TrackData.Sections[i].Length = 1;
  }
  CurrentSession().LiveSessionInfo.TrackLength = 3;
  const int32_t a = f.AddCar(QStringLiteral("5"), {90000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {92000});
  f.field[a].BestLap = Lap(90000, 1000000, {30000, 60000}, {30000, 5000, 30000});
  f.field[b].BestLap = Lap(92000, 2000000, {31000, 62000}, {31000, 5000, 31000});
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(3);
  CurrentSession().DisplayOrder[1].CompetitorIndex = a;
  CurrentSession().DisplayOrder[2].CompetitorIndex = b;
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
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  // No compare lap item.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapZero"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCompareBestLap"), false);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("Compare Lap not selected."));
}

namespace {

TLapTimes Sections(int64_t lapTime, std::vector<int32_t> times) {
  TLapTimes t;
  t.LapTime = lapTime;
  t.SectionTimes.SetLength(int32_t(times.size()));
  for (size_t i = 0; i < times.size(); ++i) t.SectionTimes[int32_t(i)].SectionTime = times[i];
  return t;
}

}  // namespace

// The optimal lap (the best of every section) and the best rolling lap have no crossings of a lap
// run in one go: the chart lays their section times along the chain of sections from the lap start.
TEST(LapAnalysis, OptimalAndRollingLapsAlongTheSections) {
  ChartFixture f(QStringLiteral("P"));
  CurrentSession().TrackData.TimeLines.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.TimeLines[i].Name = CurrentSession().TrackData.TimeLines[i].TrackLine =
        QStringLiteral("L%1").arg(i);
    CurrentSession().TrackData.TimeLines[i].Position = 1609.344 * i;
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("L0");
  // Listed out of track order, with a speed trap inside the second section.
  struct Sec {
    const char *name, *from, *to;
    double end;
  };
  const Sec secs[] = {{"S3", "L2", "L0", 3}, {"S1", "L0", "L1", 1}, {"SP1", "L1", "L1", 1.5}, {"S2", "L1", "L2", 2}};
  CurrentSession().TrackData.Sections.SetLength(4);
  for (int i = 0; i < 4; ++i) {
    TSectionData& s = CurrentSession().TrackData.Sections[i];
    s.Name = s.Alias = QLatin1String(secs[i].name);
    s.StartLine = QLatin1String(secs[i].from);
    s.EndLine = QLatin1String(secs[i].to);
    s.EndPosition = 1609.344 * secs[i].end;
    s.Length = 1;
  }
  CurrentSession().LiveSessionInfo.TrackLength = 3;
  const int32_t a = f.AddCar(QStringLiteral("5"), {95000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {96000});
  // Section times by section index: S3, S1, SP1, S2.
  f.field[a].BestSections = Sections(90000, {30000, 30000, 5000, 30000});
  f.field[b].BestSections = Sections(92000, {32000, 31000, 5000, 29000});
  f.field[a].BestLineLap = Sections(91000, {29000, 30500, 5000, 31500});
  f.field[b].BestLineLap = Sections(93000, {33000, 30000, 5000, 30000});
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(3);
  CurrentSession().DisplayOrder[1].CompetitorIndex = a;
  CurrentSession().DisplayOrder[2].CompetitorIndex = b;
  f.Custom({"5", "7"});
  struct Case {
    const char *mode, *base, *compare, *subTitle;
    QStringList car5, car7;
  };
  const Case cases[] = {
      {"mnuLapDiffAnalysis",
       "mnuBaseLapZero",
       "mnuCompareOptimalLap",
       " Optimal Lap",
       {"0:0.000", "1:30.000", "2:60.000", "3:90.000"},
       {"0:0.000", "1:31.000", "2:60.000", "3:92.000"}},
      {"mnuLapDiffAnalysis",
       "mnuBaseLapOptimalLap",
       "mnuCompareOptimalLap",
       "P1 Optimal Lap vs.  Optimal Lap",
       {"0:0.000", "1:0.000", "2:0.000", "3:0.000"},
       {"0:0.000", "1:1.000", "2:0.000", "3:2.000"}},
      {"mnuLapDiffAnalysis",
       "mnuBaseLapRollingLap",
       "mnuCompareOptimalLap",
       "P1 Best Rolling Lap vs.  Optimal Lap",
       {"0:0.000", "1:-0.500", "2:-2.000", "3:-1.000"},
       {"0:0.000", "1:0.500", "2:-2.000", "3:1.000"}},
      {"mnuLapAnalysis",
       "mnuBaseLapZero",
       "mnuCompareRollingLap",
       " Best Rolling Lap",
       {"3:29.000", "1:30.500", "2:31.500"},
       {"3:33.000", "1:30.000", "2:30.000"}},  // in section order
      {"mnuLapAnalysis",
       "mnuBaseLapOptimalLap",
       "mnuCompareRollingLap",
       "P1 Optimal Lap vs.  Best Rolling Lap",
       {"3:-1.000", "1:0.500", "2:1.500"},
       {"3:3.000", "1:0.000", "2:0.000"}},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"mnuLapDiffAnalysis", "mnuLapAnalysis"})
      f.graph.Menu.SetChecked(QLatin1String(mode), false);
    f.graph.Menu.SetChecked(QLatin1String(c.mode), true);
    f.graph.Menu.SetChecked(QLatin1String(c.base), true);
    f.graph.Menu.SetChecked(QLatin1String(c.compare), true);
    f.graph.RefreshChart(sender::Timer);
    EXPECT_EQ(f.graph.Chart.SubTitle, QLatin1String(c.subTitle)) << c.mode << ' ' << c.base;
    ASSERT_EQ(f.graph.Chart.Series.size(), 2u) << c.mode << ' ' << c.base;
    EXPECT_EQ(f.Points(0), c.car5) << c.mode << ' ' << c.base << ' ' << c.compare;
    EXPECT_EQ(f.Points(1), c.car7) << c.mode << ' ' << c.base << ' ' << c.compare;
  }
  // The team car's optimal lap as the base.
  CurrentSession().TeamCarInfo = CurrentSession().DisplayCompetitors[b];
  CurrentSession().TeamCarIndex = b;
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapTeamOptimalLap"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCompareOptimalLap"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"3:-2.000", "1:-1.000", "2:1.000"}));
  CurrentSession().TeamCarInfo = TCompetitorInfo{};
  CurrentSession().TeamCarIndex = -1;
}
