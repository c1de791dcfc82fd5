// Workbook writing late in a 24-hour race: the save of a book of 20 full sheets, and one live tick
// that writes the new laps of 20 Lap Times cars (each on its own sheet of 700 laps) and saves.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "export/core/LiveExport.h"
#include "export/core/Workbook.h"
#include "export/core/XlsxWorkbook.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace {

constexpr int kSheets = 20;
constexpr int kRows = 500;
constexpr int kColumns = 15;
constexpr int kCars = 60;
constexpr int kLaps = 700;

std::unique_ptr<XlsxWorkbook> FullBook(const QString& path) {
  auto book = XlsxWorkbook::Create(path);
  for (int s = 1; s < kSheets; ++s) book->AddSheet(QStringLiteral("Car %1").arg(s));
  for (int s = 0; s < kSheets; ++s)
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        book->SetCell(s, r, c,
                      c % 3 == 0   ? QStringLiteral("'0%1").arg(r)
                      : c % 3 == 1 ? QString::number(r * 0.125 + c)
                                   : QStringLiteral("00:01:%1.345").arg(10 + r % 50));
  book->SaveChanges();
  return book;
}

// Every sheet written (one cell each), then saved: every sheet's part is written anew.
void XlsxSaveTwentyFullSheets(benchmark::State& state) {
  QTemporaryDir dir;
  auto book = FullBook(dir.filePath(QStringLiteral("full.xlsx")));
  int n = 0;
  for (auto _ : state) {
    for (int s = 0; s < kSheets; ++s) book->SetNumber(s, kRows, 1, ++n);
    book->SaveChanges();
  }
  state.counters["cells"] = double(kSheets) * kRows * kColumns;
}
BENCHMARK(XlsxSaveTwentyFullSheets)->Unit(benchmark::kMillisecond);

void BuildRace() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.ClassName = i % 2 ? QStringLiteral("GT") : QStringLiteral("P2");
    car.Laps = kLaps;
    car.LapTimes.SetLength(kLaps + 1);
    for (int lap = 1; lap <= kLaps; ++lap) {
      TLapTimes& record = car.LapTimes[lap];
      record.Lap = lap;
      record.LapTime = 120000 + (lap * 37 + i) % 900;
      record.ElapsedTime = int64_t(lap) * 120500 + i * 700;
      record.Rank = i + 1;
      record.TrackStatus = QStringLiteral("G");
      record.LapStatus = QStringLiteral("T");
      record.Driver = QStringLiteral("Driver %1").arg(lap / 100);
      record.BehindLeader = QStringLiteral("1L");
      record.BehindPrev = QStringLiteral("3.456");
    }
    CurrentSession().LiveCompetitors.Append(car);
  }
  CompetitorTableChanged(CurrentSession());
}

// The tick after a lap of each of the 20 cars: two laps a car (the last one again and the new one).
void LiveTickTwentyCarRowsAtHour24(benchmark::State& state) {
  BuildRace();
  QTemporaryDir dir;
  auto book = XlsxWorkbook::Create(dir.filePath(QStringLiteral("live.xlsx")));
  LiveExport live{CurrentSession()};
  for (int r = 0; r < 20; ++r) {
    LapTimeRow row;
    row.enabled = true;
    row.car = QString::number(r + 1);
    row.sheet = QStringLiteral("Car %1").arg(r + 1);
    book->AddSheet(row.sheet);
    live.rows.push_back(row);
  }
  live.Tick(book.get());  // every lap so far
  for (auto _ : state) {
    for (LapTimeRow& row : live.rows) row.lastLapUpdated = kLaps - 1;
    live.Tick(book.get());
  }
  state.counters["rows"] = 20;
  ResetModelGlobals();
}
BENCHMARK(LiveTickTwentyCarRowsAtHour24)->Unit(benchmark::kMillisecond);

}  // namespace
