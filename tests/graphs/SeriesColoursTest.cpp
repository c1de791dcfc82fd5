// The colours the graphs give the cars: the program's palette at full saturation, one colour per
// car of a generated race, told apart from each other and readable on the chart's background.

#include <QSet>
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "graphs/chart/LapChartGraph.h"
#include "model/ColorPalette.h"

using namespace chart;

namespace {

// A 20-car race of two classes (and its safety car) replayed into the model.
struct TwentyCars {
  TwentyCars() {
    RaceOptions options;
    options.Cars = 20;
    options.Classes = 2;
    options.Hours = 0.5;
    options.Seed = 7;
    InputDrain drain(f.decoder);
    ReplayRawLog(RaceLog(options), f.decoder, drain);
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  }
  rmontest::DecoderFixture f;
};

double Distance(TColor a, TColor b) {
  const double r = RedOf(a) - RedOf(b), g = GreenOf(a) - GreenOf(b), bl = BlueOf(a) - BlueOf(b);
  return std::sqrt(r * r + g * g + bl * bl);
}

// The pens of the chart's series: every one distinct from every other by a visible step.
void ExpectDistinctPens(const ChartModel& chart, size_t count) {
  ASSERT_EQ(chart.Series.size(), count);
  QSet<TColor> pens;
  for (const ChartSeries& s : chart.Series) pens.insert(PenColorOf(chart, s));
  EXPECT_EQ(pens.size(), qsizetype(count));
  double closest = 1e9;
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      closest = std::min(closest, Distance(PenColorOf(chart, chart.Series[i]), PenColorOf(chart, chart.Series[j])));
  EXPECT_GE(closest, 24.0) << "two cars almost alike";
  for (const ChartSeries& s : chart.Series) {
    const TColor pen = PenColorOf(chart, s);
    EXPECT_FALSE(RedOf(pen) == GreenOf(pen) && GreenOf(pen) == BlueOf(pen)) << s.Title.toStdString() << " is grey";
  }
}

}  // namespace

TEST(SeriesColours, GapChartOfTwentyCarsShowsTwentyDistinctReadableColours) {
  TwentyCars race;
  BuildProgramPalette(false);
  testsupport::ScriptedChartUi ui;
  GraphAnalysis graph(CurrentSession(), &ui);
  graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuSelectAllCars"), true);
  graph.RefreshChart(sender::Timer);
  ExpectDistinctPens(graph.Chart, 20);
  // Readable on the white chart and on the black one: a pen needs no further change.
  const auto readable = [&graph] {
    for (const ChartSeries& s : graph.Chart.Series) {
      const TColor pen = PenColorOf(graph.Chart, s);
      EXPECT_EQ(ReadableOn(pen, graph.Chart.Look.Background), pen) << s.Title.toStdString();
    }
  };
  readable();
  graph.Chart.Look = LookFor(true);
  ExpectDistinctPens(graph.Chart, 20);
  readable();
  // A colour the user gave a car is drawn as given.
  ChartSeries own = graph.Chart.Series[0];
  own.OwnColor = true;
  own.Color = 0x202020;
  EXPECT_EQ(PenColorOf(graph.Chart, own), 0x202020);

  // The lap chart graph gives each car the same colour as the gap chart.
  LapChartGraph laps{CurrentSession()};
  laps.AddAllCars({});
  ASSERT_GE(laps.Chart.Series.size(), 20u);
  for (const ChartSeries& s : laps.Chart.Series) {
    const int32_t i = graph.Chart.SeriesIndex(s.Title.mid(4));
    if (i >= 0) {
      EXPECT_EQ(s.Color, graph.Chart.Series[size_t(i)].Color) << s.Title.toStdString();
    }
  }
  ExpectDistinctPens(laps.Chart, laps.Chart.Series.size());
}

TEST(SeriesColours, ReadableOnMovesOnlyColoursTooCloseToTheBackground) {
  struct Case {
    TColor color, background;
    bool kept;
  };
  const Case cases[] = {
      {0x990000, clWhite, true},   // dark blue on white
      {0x990000, clBlack, false},  // dark blue on black
      {0x99FFFF, clWhite, false},  // pale yellow on white
      {0x99FFFF, clBlack, true},  {0x00A000, clWhite, true},
  };
  for (const Case& c : cases) {
    const TColor drawn = ReadableOn(c.color, c.background);
    EXPECT_EQ(drawn == c.color, c.kept) << std::hex << c.color << " on " << c.background;
    // A moved colour goes toward the opposite of the background.
    const int before = RedOf(c.color) + GreenOf(c.color) + BlueOf(c.color);
    const int after = RedOf(drawn) + GreenOf(drawn) + BlueOf(drawn);
    if (!c.kept) {
      EXPECT_EQ(after > before, c.background == clBlack) << std::hex << c.color;
    }
  }
}
