// One lap's update through a running LibreOffice Calc at 60 cars: the tick after the followed car's
// lap (the four summary cells, the lap row with its gaps and colours, the previous row's "Ahead"),
// and the same tick with every car of the field in the Lap Times list. The program starts its
// own headless Calc for it (soffice and python3-uno installed), on a free port and profile.

#include <benchmark/benchmark.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include "export/core/CalcBridge.h"
#include "export/core/CalcWorkbook.h"
#include "export/core/LiveExport.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace {

constexpr int kCars = 60;
constexpr int kLaps = 40;

// The field at the end of lap kLaps: car i runs in place i + 1, two classes taking turns.
void BuildField() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("15:40:00");
  CurrentSession().LapPositionLists.SetLength(kLaps + 1);
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.ClassName = i % 2 ? QStringLiteral("GT") : QStringLiteral("P2");
    car.Laps = kLaps;
    car.RollingAverage = 120300;
    car.LapTimes.SetLength(kLaps + 1);
    for (int lap = 1; lap <= kLaps; ++lap) {
      TLapTimes& record = car.LapTimes[lap];
      record.Lap = lap;
      record.LapTime = 120000 + (lap * 37 + i) % 900;
      record.ElapsedTime = int64_t(lap) * 120500 + i * 700;
      record.TOD = (15 * 3600 + lap * 120) * 1000LL;
      record.Rank = i + 1;
      record.ClassRank = i / 2 + 1;
      record.ClassLeaderLap = lap;
      record.TrackStatus = lap % 7 ? QStringLiteral("G") : QStringLiteral("Y");
      record.LapStatus = QStringLiteral("T");
      record.Driver = QStringLiteral("Driver %1").arg(lap / 10);
      record.BehindLeader = QStringLiteral("1L");
      record.BehindPrev = QStringLiteral("3.456");
    }
    CurrentSession().LiveCompetitors.Append(car);
  }
  for (int lap = 1; lap <= kLaps; ++lap) {
    LapPositionList& list = CurrentSession().LapPositionLists[lap];
    list.SetLength(kCars + 1);
    for (int p = 1; p <= kCars; ++p) {
      list[p].Number = QString::number(p);
      list[p].ElapsedTime = int32_t(int64_t(lap) * 120500 + (p - 1) * 700);
    }
  }
  CurrentSession().RankOrder.SetLength(kCars + 1);
  for (int p = 1; p <= kCars; ++p) CurrentSession().RankOrder[p].CompetitorIndex = p - 1;
  CompetitorTableChanged(CurrentSession());
}

// A headless Calc of the benchmark's own, ended when it is done.
struct OwnCalc {
  OwnCalc() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    CalcLinkOptions options;
    options.accept = QStringLiteral("socket,host=127.0.0.1,port=%1;urp;").arg(probe.serverPort());
    probe.close();
    options.profile = QStringLiteral("file://") + dir.filePath(QStringLiteral("profile"));
    options.headless = true;
    bridge = std::make_shared<CalcBridge>(options);
    bridge->Connect(240);
  }
  ~OwnCalc() {
    try {
      bridge->StopStartedOffice();
    } catch (const std::exception&) {}
  }
  QTemporaryDir dir;
  std::shared_ptr<CalcBridge> bridge;
};

void LapThroughCalc(benchmark::State& state, bool everyCar) {
  BuildField();
  try {
    OwnCalc calc;
    auto book = CalcWorkbook::Open(calc.bridge, calc.dir.filePath(QStringLiteral("team.ods")), true, false);
    book->AddSheet(QStringLiteral("Laps"));
    book->AddSheet(QStringLiteral("Cars"));
    LiveExport live{CurrentSession()};
    live.liveUpdate = true;
    live.options.carNumber = QStringLiteral("31");
    for (LiveCell& cell : live.options.fields) cell.sheet = QStringLiteral("Laps");
    const QString summary[] = {QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3"), QStringLiteral("V4")};
    int s = 0;
    for (LiveCell* cell :
         {&live.options.teamAverage, &live.options.teamLaps, &live.options.p1Average, &live.options.p1Laps})
      *cell = LiveCell{true, summary[s++], QStringLiteral("Laps")};
    if (everyCar)
      for (int i = 0; i < kCars; ++i) {
        LapTimeRow row;
        row.enabled = true;
        row.car = QString::number(i + 1);
        row.sheet = QStringLiteral("Cars");
        const QString column = QString(QChar(u'A' + i % 26));
        for (QString* cell : {&row.carNrCell, &row.lapCell, &row.flagCell, &row.crossingCell, &row.driverCell,
                              &row.elapsedTimeCell, &row.diffCell, &row.gapCell, &row.rankCell})
          cell->clear();
        row.lapTimeCell = column + QString::number(1 + (i / 26) * (kLaps + 2));
        live.rows.push_back(row);
      }
    live.updateNewLaps = true;
    live.Tick(book.get());  // every lap so far
    for (auto _ : state) {
      live.LastLapUpdated = kLaps - 1;
      for (LapTimeRow& row : live.rows) row.lastLapUpdated = kLaps - 1;
      live.updateNewLaps = true;
      live.Tick(book.get());
      if (live.LastLapUpdated != kLaps) state.SkipWithError(live.caption.toStdString().c_str());
    }
    state.counters["carRows"] = double(live.rows.size());
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
  ResetModelGlobals();
}

void CalcLapUpdateAtSixtyCars(benchmark::State& state) { LapThroughCalc(state, false); }
BENCHMARK(CalcLapUpdateAtSixtyCars)->Unit(benchmark::kMillisecond)->UseRealTime();

// The car rows rewrite the last lap and write the new one: two laps for each of the 60 cars.
void CalcLapUpdateWithSixtyCarRows(benchmark::State& state) { LapThroughCalc(state, true); }
BENCHMARK(CalcLapUpdateWithSixtyCarRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
