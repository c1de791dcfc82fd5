// The pit stop analysis at the end of a 24-hour race: 60 cars of about 700 laps with two sections
// and a stop every 30 laps, rebuilt from nothing (as the window's show does) and refreshed in place
// (as the settings dialog's export does); and the cell style over a page of 600 rows x 40 columns.

#include <benchmark/benchmark.h>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "pits/core/PitStopAnalysis.h"
#include "pits/core/PitStopCells.h"

namespace {
constexpr int kCars = 60;
constexpr int kLaps = 700;

void BuildRace() {
  // The cars are appended below, so the table has to be empty first, or a second benchmark would
  // add its field to the first one's.
  ResetModelGlobals();
  ResetGridSettings();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  CurrentSession().TrackData.LapStartLine = CurrentSession().TrackData.LapEndLine = QStringLiteral("SF");
  // These section indexes, 1 and 2, are the two slots filled in each lap record below; slot 0 is
  // left at its default.
  CurrentSession().TrackData.InLapSectionIndex = 1;
  CurrentSession().TrackData.OutLapSectionIndex = 2;
  CurrentSession().PitInLineIndex = 2;
  CurrentSession().PitOutLineIndex = 1;
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.LastName = QStringLiteral("Driver %1").arg(i);
    car.ClassName = QStringLiteral("Class %1").arg(i % 4);
    // One lap fewer for each six cars, from 700 down to 691.
    car.Laps = kLaps - i / 6;
    car.ElapsedTime = int64_t(car.Laps) * 123000;
    car.TrackStatus = QStringLiteral("K");
    car.FuelEconomyG = 4.2;
    car.FuelEconomyY = 8.0;
    car.LapTimes.SetLength(car.Laps + 1);
    for (int lap = 0; lap <= car.Laps; ++lap) {
      TLapTimes& record = car.LapTimes[lap];
      // Lap times vary from 120000 to 124999, but the elapsed time advances by a flat 123000 per
      // lap, so the two do not add up to each other.
      record.LapTime = 120000 + (lap * 37 + i * 11) % 5000;
      record.ElapsedTime = int64_t(lap) * 123000;
      record.TOD = 36000000 + record.ElapsedTime;
      // Ranks rotate by one each lap, and no two cars share one on the same lap. The class rank is
      // unique as well: a class takes every fourth car, and its 15 cars give 15 different
      // remainders.
      record.Rank = 1 + (i + lap) % kCars;
      record.ClassRank = 1 + (i + lap) % 15;
      // The first three laps of each 40 are yellow: 0 to 2, 40 to 42 and so on.
      record.TrackStatus = lap % 40 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
      // The driver changes every 90 laps and the three take turns, so Driver 0 is back at lap 270.
      record.Driver = QStringLiteral("Driver %1").arg((lap / 90) % 3);
      record.SectionTimes.SetLength(3);
      record.SectionTimes[1].SectionTime = 30000;
      record.SectionTimes[2].SectionTime = 40000;
    }
    // The start is staggered over five laps, and the last lap is never a stop. Car 0 stops on laps
    // 30, 60 and so on up to 690, 23 times in all.
    for (int lap = 30 + i % 5; lap < car.Laps; lap += 30) {
      TSectionTimes stop;
      stop.Lap = lap;
      stop.SectionTime = 62000 + lap % 900;
      // A stop ends its own length after the lap's elapsed time: lap 30 gives 3,690,000 + 62,030 =
      // 3,752,030.
      stop.ElapsedTime = int32_t(int64_t(lap) * 123000 + stop.SectionTime);
      stop.TrackStatus = QStringLiteral("G");
      car.PitStopTimes.Append(stop);
    }
    CurrentSession().LiveCompetitors.Append(car);
  }
  // Called once, after the whole field has been appended.
  CompetitorTableChanged(CurrentSession());
}

void BM_AnalysisRebuild(benchmark::State& state) {
  BuildRace();
  PitStopAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  for (auto _ : state) {
    // Without the drop, the second and later iterations would measure a refresh in place.
    analysis.Drop();
    analysis.RefreshPitStops();
  }
  state.counters["rows"] = double(analysis.Table()->RecordCount());
}
BENCHMARK(BM_AnalysisRebuild)->Unit(benchmark::kMillisecond);

void BM_AnalysisRefreshInPlace(benchmark::State& state) {
  BuildRace();
  PitStopAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  // The first refresh is left out of the timing, so that the loop starts with a table already
  // filled.
  analysis.RefreshPitStops();
  for (auto _ : state) analysis.RefreshPitStops();
  state.counters["rows"] = double(analysis.Table()->RecordCount());
}
BENCHMARK(BM_AnalysisRefreshInPlace)->Unit(benchmark::kMillisecond);

void BM_FormatCellPage(benchmark::State& state) {
  PitCellSettings settings;
  settings.minimumRequiredPitTime = 60000;
  settings.pitBoxToPitOutTime = 15000;
  settings.shadeColor = 0xE0E0E0;
  PitCellCar car;
  car.found = true;
  car.classColor = 0x80FF80;
  const QStringList& fields = PitStopAnalysisFields();
  std::vector<PitCellInput> row;
  for (int c = 0; c < 40; ++c) {
    // The field names repeat if there are fewer than 40, so the row is always 40 cells wide. The
    // branches below give each cell a value of a type to go with its field.
    const QString field = fields[c % fields.size()];
    PitCellInput cell;
    cell.field = field;
    if (field == u"Flag") {
      cell.type = SqliteFieldType::String;
      cell.value = QStringLiteral("G");
    } else if (field == u"Car" || field == u"Driver" || field == u"Class") {
      cell.type = SqliteFieldType::String;
      cell.value = QStringLiteral("Car %1").arg(c);
    } else if (field == u"Lap" || field == u"Stop" || field == u"LSP") {
      cell.type = SqliteFieldType::Int32;
      cell.value = int32_t(c);
    } else {
      cell.type = SqliteFieldType::Float;
      cell.value = 55.0 + c * 31.7;
    }
    row.push_back(cell);
  }
  size_t chars = 0;
  for (auto _ : state) {
    for (int r = 0; r < 600; ++r)
      for (PitCellInput& cell : row) {
        // The same 40 cells serve all 600 rows; only the record number changes. Adding up the text
        // sizes gives the results a use, so the formatting cannot be dropped as dead code.
        cell.record = r;
        chars += size_t(FormatCell(cell, car, settings).text.size());
      }
  }
  benchmark::DoNotOptimize(chars);
  // 24,000 cells per iteration, reported as cells per second.
  state.counters["cells"] = benchmark::Counter(600.0 * 40, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FormatCellPage)->Unit(benchmark::kMillisecond);

}  // namespace
