/*
 * Drives a chart the way a user does: a test clicks menu items by name and reads back the marks,
 * captions, visible items and chart fields. Prompts are scripted through the fixture's ui, which
 * takes its replies from answers and records the questions, offered defaults and messages. Some
 * tests also set values in CurrentSession(), which the chart works with.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(ChartOptions, AnalysisChoiceOffersItsOptions) {
  {
    // The block ends this fixture before the race fixture below is built.
    ChartFixture f(QStringLiteral("P"));
    f.graph.ClickItem(QStringLiteral("mnuGapAnalysis"));  // not a race: the lap time chart
    EXPECT_TRUE(f.graph.Menu.Checked(QStringLiteral("mnuLapTimeAnalysis")));
    EXPECT_EQ(f.graph.Caption, QStringLiteral("Laptime Chart"));
    EXPECT_TRUE(f.graph.Menu.Visible(QStringLiteral("mnuByDriver")));
    EXPECT_FALSE(f.graph.Menu.Visible(QStringLiteral("mnuLeaderOnTop")));
  }
  ChartFixture f;
  f.graph.ClickItem(QStringLiteral("mnuLapAnalysis"));
  EXPECT_EQ(f.graph.Caption, QStringLiteral("Lap Analysis"));
  EXPECT_TRUE(f.graph.Menu.Checked(QStringLiteral("mnuvsLapDistance")));
  for (const char* hidden : {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime", "mnuvsLSP", "mnuExcludeTow"})
    EXPECT_FALSE(f.graph.Menu.Visible(QLatin1String(hidden))) << hidden;
  EXPECT_TRUE(f.graph.Menu.Visible(QStringLiteral("mnuSelectBaseLap")));
  f.graph.ClickItem(QStringLiteral("mnuGapAnalysis"));
  EXPECT_EQ(f.graph.Caption, QStringLiteral("Gap Analysis"));
  EXPECT_TRUE(f.graph.Menu.Visible(QStringLiteral("mnuvsAverageLap")));
  // The caution offset belongs to the average lap axis: it is still hidden here and appears once
  // mnuvsAverageLap has been clicked, as the prompt test below checks.
  EXPECT_FALSE(f.graph.Menu.Visible(QStringLiteral("mnuCautionOffset")));
  // Sorting hides the time axes of the lap time chart.
  f.graph.ClickItem(QStringLiteral("mnuLapTimeAnalysis"));
  f.graph.ClickItem(QStringLiteral("mnuSortByLapTimes"));
  EXPECT_TRUE(f.graph.Menu.Checked(QStringLiteral("mnuSortByLapTimes")));
  EXPECT_FALSE(f.graph.Menu.Visible(QStringLiteral("mnuvsTimeOfDay")));
  EXPECT_FALSE(f.graph.Menu.Visible(QStringLiteral("mnuLapStatus")));
}

TEST(ChartOptions, VirtualCarsAndLapBehindLeader) {
  ChartFixture f;
  f.graph.ClickItem(QStringLiteral("mnuGapAnalysis"));
  // One click asks two questions, first the car and then its offset, so the answers must be queued
  // in that order.
  f.ui.answers = {"7", "2.5"};
  f.graph.ClickItem(QStringLiteral("mnuAddVirtualCar"));
  f.ui.answers = {"7", "L"};
  f.graph.ClickItem(QStringLiteral("mnuAddVirtualCar"));
  f.ui.answers = {"12", "L"};
  f.graph.ClickItem(QStringLiteral("mnuAddVirtualCar"));
  f.graph.ClickItem(QStringLiteral("mnuLapBehindLeader"));
  // A number is stored after a G and an L directly after the car, while the bare L comes from the
  // lap behind leader item. The list is in text order, not in the order of the clicks, so 12L
  // comes first.
  EXPECT_EQ(f.graph.VirtualCars, (QStringList{"12L", "7G2.5", "7L", "L"}));
  EXPECT_EQ(f.ui.asked.at(1), QStringLiteral("Virtual Car Offset to #7"));
  f.ui.answers = {"7", "0"};
  f.graph.ClickItem(QStringLiteral("mnuAddVirtualCar"));
  f.graph.ClickItem(QStringLiteral("mnuLapBehindLeader"));
  // An offset of 0 removes both entries of car 7, and the second click on the leader item takes
  // the bare L away.
  EXPECT_EQ(f.graph.VirtualCars, QStringList{"12L"});
  f.ui.answers = {"9", "abc"};
  f.graph.ClickItem(QStringLiteral("mnuAddVirtualCar"));
  EXPECT_EQ(f.graph.VirtualCars, QStringList{"12L"});
}

TEST(ChartOptions, PromptsKeepTheirFieldOnBadAnswers) {
  ChartFixture f;
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  f.graph.MaxLapsToGraph = 7;
  f.ui.answers = {"x12"};
  // An empty series stands in as a marker: it is still there afterwards only if the chart was not
  // rebuilt.
  f.graph.Chart.Series.resize(1);
  f.graph.ClickItem(QStringLiteral("mnuMaxLaps"));
  EXPECT_EQ(f.graph.MaxLapsToGraph, 7);
  EXPECT_EQ(f.graph.Menu.Find(QStringLiteral("mnuMaxLaps"))->Caption, QStringLiteral("Max Laps [7]"));
  EXPECT_EQ(f.ui.messages, QStringList{"'x12' is not a valid integer value"});
  EXPECT_EQ(f.graph.Chart.Series.size(), 1u);  // no refresh
  f.ui.answers = {"20"};
  // The bad answer left the item checked, so this click only clears it. The 20 stays queued for
  // the next click, which checks the item again and asks.
  f.graph.ClickItem(QStringLiteral("mnuMaxLaps"));  // unchecks: no prompt
  f.graph.ClickItem(QStringLiteral("mnuMaxLaps"));
  EXPECT_EQ(f.graph.MaxLapsToGraph, 20);
  // The average lap, at a time scale of 10.
  f.graph.ClickItem(QStringLiteral("mnuGapAnalysis"));
  f.ui.answers = {"95.5"};
  f.graph.ClickItem(QStringLiteral("mnuvsAverageLap"));
  // 95.5 s is 95500 ms, times the scale of 10. The title prompt further down turns it back into
  // 95.500.
  EXPECT_EQ(f.graph.AverageLapTime, 955000);
  EXPECT_TRUE(f.graph.Menu.Visible(QStringLiteral("mnuCautionOffset")));
  // The title click takes a number and ignores anything else.
  f.ui.answers = {"abc"};
  f.graph.dbcLapTimesClickTitle();
  EXPECT_EQ(f.graph.AverageLapTime, 955000);
  EXPECT_EQ(f.ui.defaults.back(), QStringLiteral("95.500"));
  // Time range as times of day.
  f.ui.answers = {"14:00:00", "15:30:00"};
  f.graph.ClickItem(QStringLiteral("mnuTimeRange"));
  // Times of day are held as seconds since midnight, so 14:00:00 is 50400.
  EXPECT_DOUBLE_EQ(f.graph.TimeRangeMin, 14 * 3600);
  EXPECT_DOUBLE_EQ(f.graph.TimeRangeMax, 15.5 * 3600);
}

TEST(ChartOptions, ClearAllCarsClearsMarksOfKnownCarsOnly) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), {100000});
  f.AddCar(QStringLiteral("7"), {100000});
  f.field[0].Selected = true;
  f.field[1].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // Car 7 is marked but not in this list, and 99 is in the list but unknown. Only car 5 may lose
  // its mark, and 99 must not be added as a competitor.
  f.Custom({QStringLiteral("5"), QStringLiteral("99")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuSelectAllCars"), true);
  f.graph.ClearAllCars();
  EXPECT_FALSE(CurrentSession().DisplayCompetitors[0].Selected);
  EXPECT_TRUE(CurrentSession().DisplayCompetitors[1].Selected);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_FALSE(f.graph.Menu.Checked(QStringLiteral("mnuSelectAllCars")));
  EXPECT_EQ(f.graph.CarList, QStringList{"7"});  // the pass fell back to the selected cars
}

TEST(ChartOptions, TelemetryPromptsOnlyInARunThatFoundTheHiddenAnalysisChecked) {
  ChartFixture f;
  // One run of the prompt: the fields before it, the answer given, and the default and fields
  // expected. Each item changes only its own field, so the other must keep its value.
  struct Case {
    const char* item;
    double duration;  // DisplayDuration before
    int32_t laps;     // TelemLaps before
    const char* answer;
    const char* wantDefault;
    int32_t wantLaps;
    double wantDuration;
  };
  const Case cases[] = {
      {"mnuvsLapDistance", 300000, 0, "4", "1", 4, 300000},  // below 1 offered as 1
      {"mnuvsLapDistance", 300000, 3, "x", "3", 1, 300000},  // no number: 1
      {"mnuvsTimeOfDay", 0, 2, "2:30", "5:00", 2, 150000},   // below 1 ms offered as 5 minutes
      {"mnuvsTimeOfDay", 90000, 2, "soon", "1:30", 2, 300000},
  };
  for (const Case& c : cases) {
    f.graph.DisplayDuration = c.duration;
    f.graph.TelemLaps = c.laps;
    // The mark has to be set again for each case, because the run clears it.
    f.graph.Menu.SetChecked(QStringLiteral("mnuTelemetry"), true);  // as a settings file may leave it
    f.ui.asked.clear();
    f.ui.defaults.clear();
    f.ui.answers = {QLatin1String(c.answer)};
    f.graph.toggleChartMenuItem(QLatin1String(c.item));
    ASSERT_EQ(f.ui.asked.size(), 1) << c.item;
    EXPECT_EQ(f.ui.defaults.at(0), QLatin1String(c.wantDefault)) << c.item;
    EXPECT_EQ(f.graph.TelemLaps, c.wantLaps) << c.item;
    EXPECT_EQ(f.graph.DisplayDuration, c.wantDuration) << c.item;
    EXPECT_FALSE(f.graph.Menu.Checked(QStringLiteral("mnuTelemetry")));
  }
  EXPECT_EQ(f.ui.asked.at(0), QStringLiteral("Telemetry Time to display"));
  // The run after: the analysis is unchecked, so the same click asks nothing.
  f.ui.asked.clear();
  f.graph.toggleChartMenuItem(QStringLiteral("mnuvsLapDistance"));
  EXPECT_TRUE(f.ui.asked.isEmpty());
  // Still the 2 set by the last case, since no prompt ran.
  EXPECT_EQ(f.graph.TelemLaps, 2);
}
