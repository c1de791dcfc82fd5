// The pit windows' refresh late in a 24-hour race: 60 cars, each with its lap records, six or more
// stops and its fuel windows; the table pass with the chart elements, and the chart's render into a
// 1920 x 1080 image.

#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "pits/core/PitChartPainter.h"
#include "pits/core/PitTable.h"
#include "widgets/CellTable.h"

namespace {
constexpr int kCars = 60;

void BuildField(int laps) {
  // Cars and scoreboard entries are appended below, so the build must start from an empty model.
  ResetModelGlobals();
  ResetGridSettings();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TrackLength = 8.5;
  CurrentSession().LiveSessionInfo.LeaderLap = laps;
  CurrentSession().LiveSessionInfo.EstimatedLapsToGo = 12;
  CurrentSession().LiveSessionInfo.PaceLaps = 2;
  CurrentSettings().PitStopDigits = 3;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  // 300 laps give 6 stops, 700 give 14. `laps` must be at least 50, because LastPitLap is read
  // from the last stop of the list.
  const int stops = laps / 50;
  // Slot 0 is a placeholder, so that car i lands in slot i + 1, the same as its rank.
  CurrentSession().DisplayOrder.SetLength(1);
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.FirstName = QStringLiteral("First");
    car.LastName = QStringLiteral("Last %1").arg(i);
    car.Status = QStringLiteral("Active");
    car.Laps = laps - i / 10;
    car.CurrentLap = car.Laps + 1;
    car.LapsToGo = 12;
    car.Rank = i + 1;
    car.FuelCapacity = 18.5;
    car.FuelEconomyG = 4.5 + (i % 5) * 0.1;
    car.FuelEconomyY = 9.0;
    car.LapTimes.SetLength(car.Laps + 1);
    for (int s = 0; s < stops; ++s) {
      TSectionTimes stop;
      // The stops are staggered over seven laps by car: car 0 stops on laps 40, 90, 140, car 1 on
      // 41, 91, 141.
      stop.Lap = 40 + s * 50 + i % 7;
      stop.SectionTime = 62000 + s * 100;
      stop.ElapsedTime = stop.Lap * 210000;
      car.PitStopTimes.Append(stop);
    }
    car.LastPitLap = car.PitStopTimes.Last().Lap;
    for (int lap = 0; lap <= car.Laps; ++lap) {
      car.LapTimes[lap].TrackStatus = QStringLiteral("G");
      // Fuel used since the last refill, which falls on laps 40, 90 and so on for each car. The
      // added 50 is needed because % keeps the sign of a negative number: lap 0 gives -40, then 10
      // laps of fuel. For car 0, lap 50 gives 10 x 8.5 / 4.5, about 18.9.
      car.LapTimes[lap].FuelUsed = ((lap - 40) % 50 + 50) % 50 * 8.5 / car.FuelEconomyG;
    }
    // Two windows already passed and one still ahead: 200, 250 and 310 for 300 laps.
    car.FuelWindowLaps = {laps - 100, laps - 50, laps + 10};
    CurrentSession().LiveCompetitors.Append(car);
    CurrentSession().DisplayOrder.Append(TScoreboard{i, car.Laps});
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  // Index 6 is the car with number 7, the first of the TeamCars.
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[6];
}

void BM_PitTablePass(benchmark::State& state) {
  BuildField(static_cast<int>(state.range(0)));
  CellTable table(8, 21);
  PitTableEngine engine(CurrentSession(), table);
  const QFontMetrics metrics(QGuiApplication::font());
  // Both lambdas hold `metrics` by reference, so it has to live as long as the engine may call
  // them. The height ignores the text, as it depends on the font alone.
  engine.TextWidth = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
  engine.TextHeight = [&metrics](const QString&) { return metrics.height(); };
  engine.DrawPitStopTitles();
  size_t elements = 0;
  for (auto _ : state) {
    engine.UpdatePitStops();
    // Set back on each pass, so the counter shows the elements of one pass and not a running
    // total.
    elements = 0;
    for (const PitTableRow& row : engine.Rows()) elements += row.elements.size();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["rows"] = static_cast<double>(engine.Rows().size());
  state.counters["elements"] = static_cast<double>(elements);
  ResetModelGlobals();
}
BENCHMARK(BM_PitTablePass)->Arg(300)->Arg(700)->Unit(benchmark::kMicrosecond);

void BM_PitChartRender(benchmark::State& state) {
  BuildField(static_cast<int>(state.range(0)));
  CellTable table(8, 21);
  PitTableEngine engine(CurrentSession(), table);
  engine.DrawPitStopTitles();
  // The table pass runs once, ahead of the loop, so only the painting is timed.
  engine.UpdatePitStops();
  QImage image(1920, 1080, QImage::Format_RGB32);
  PitChartStyle style;
  style.font = QGuiApplication::font();
  style.rowHeight = 16;
  std::vector<PitChartBand> bands;
  // Row 1 covers pixels 16 to 31 and row 60 pixels 960 to 975, inside the image height. The 16
  // must agree with style.rowHeight and with the position and height given to DrawElement.
  for (int row = 1; row <= kCars; ++row) bands.push_back({row, 16 * row, 16 * row + 15});
  const auto lookup = [](const QString& number) -> const TCompetitorInfo* {
    // Cars are numbered from 1 in table order, so number 7 is index 6. Text that is not a number
    // converts to 0, becomes index -1 and yields null.
    const int index = number.toInt() - 1;
    return CurrentSession().DisplayCompetitors.InRange(index) ? &CurrentSession().DisplayCompetitors[index] : nullptr;
  };
  for (auto _ : state) {
    // A new painter per iteration, so its construction is part of the measured time. The
    // background goes first because it would cover the elements.
    PitChartPainter painter(CurrentSession(), image, style, engine.Session(), engine.Options.chart, lookup);
    painter.DrawBackground(bands, [](int32_t lap) { return LeaderLapYellow(CurrentSession(), lap); });
    for (const PitTableRow& row : engine.Rows())
      for (const PitElement& element : row.elements) painter.DrawElement(16 * row.row, 16, element);
    benchmark::DoNotOptimize(image.constBits());
  }
  ResetModelGlobals();
}
BENCHMARK(BM_PitChartRender)->Arg(300)->Arg(700)->Unit(benchmark::kMicrosecond);

}  // namespace
