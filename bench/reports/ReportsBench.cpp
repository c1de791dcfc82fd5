// The reports late in a 24-hour race of 60 cars (700 laps each, four sections, 25 stints a car):
// the all-cars time card's first fill and a pass without new laps, one card over the session
// database, the lap times table, the drive times refresh, driver performance, the stint report of
// every car and the rewrite of the session's stints.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "analysis/core/LapTimesTable.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/LapDetails.h"
#include "model/Stints.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/core/DriveTimes.h"
#include "reports/core/DriverPerformance.h"
#include "reports/core/StintReport.h"
#include "reports/core/TimeCardTable.h"
#include "store/SessionDatabase.h"
#include "model/ModelNotifier.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmDriverPerformance.h"
#include "reports/TfrmStintReport.h"
#include "widgets/CellTable.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {
// Both loops that move on by 7 cars a pass rely on 7 and kCars sharing no factor: the index runs
// 0, 7, ... 56, 3, 10 and meets each of the 60 cars once before it is 0 again. A count divisible
// by 7 would leave most cars out.
constexpr int kCars = 60;
constexpr int kLaps = 700;
constexpr int kStints = 25;

// Fills the program's global session and its session database with the same race, so a report
// reads matching figures from either. All values come from the car, lap and section indices, with
// no random source, so two runs measure the same data.
struct DayOldRace {
  QTemporaryDir dir;
  QStringList cars;

  DayOldRace() {
    ResetModelGlobals();
    ResetGridSettings();
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    // In seconds, while the stints and laps below are in milliseconds: 86000.0 here is the
    // 86000000 that the stints divide, and 400 seconds are left of the race.
    CurrentSession().LiveSessionInfo.ElapsedTime = 86000.0;
    CurrentSession().LiveSessionInfo.SessionDuration = 86400.0;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TrackLength = 3.7;
    CurrentSession().LiveSessionInfo.LeaderLap = kLaps;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    const char* names[] = {"S1", "S2", "S3", "SP1"};
    const char* types[] = {"S", "S", "S", "T"};
    CurrentSession().TrackData.Sections.SetLength(4);
    for (int i = 0; i < 4; ++i) {
      CurrentSession().TrackData.Sections[i].Name = QString::fromLatin1(names[i]);
      CurrentSession().TrackData.Sections[i].SectionType = QString::fromLatin1(types[i]);
      // Three sections of 1.2 and one of 0.1 add up to the TrackLength of 3.7 set above.
      CurrentSession().TrackData.Sections[i].Length = i == 3 ? 0.1 : 1.2;
    }
    CurrentSession().ClassLeaders.SetLength(3);
    const char* classes[] = {"P2", "GTE", "GTD"};
    for (int k = 0; k < 3; ++k) {
      CurrentSession().ClassLeaders[k].ClassName = QString::fromLatin1(classes[k]);
      CurrentSession().ClassLeaders[k].MaximumDriveTime = 14 * 3600000;
    }
    SessionDatabaseSetup setup;
    setup.databaseFolder = dir.path() + u'/';
    setup.dataFolder = dir.path() + u'/';
    setup.programFileName = QStringLiteral("teskaro");
    setup.inMemory = true;
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("bench.abs"), true);
    // One transaction holds all the inserts below, about 169000 rows; SQLite would otherwise
    // commit each insert on its own. It needs the open database, so it follows
    // OpenSessionDatabase.
    SqliteTransaction transaction(*SessionDb().TnSDatabase);
    // Entry 0 is a filler: the cars are appended after it, so the car of index c lands at place c
    // + 1, which is also its Rank.
    CurrentSession().DisplayOrder.SetLength(1);
    CurrentSettings().MaxLapTime = 200000;
    for (int c = 0; c < kCars; ++c) {
      TCompetitorInfo car;
      // Numbers start at 1 while indices start at 0. The window benchmarks depend on this when
      // they turn an index back into a number for their UPDATE.
      car.RegNr = car.Number = QString::number(c + 1);
      cars << car.RegNr;
      car.ClassNr = c % 3;
      car.ClassName = CurrentSession().ClassLeaders[car.ClassNr].ClassName;
      car.Rank = c + 1;
      // Integer division takes one lap off for each ten cars: indices 0 to 9 have 700 laps, 10 to
      // 19 have 699, and 50 to 59 have 695.
      car.Laps = kLaps - c / 10;
      // One entry more than the laps, as lap l is stored at index l and index 0 stays unused.
      car.LapTimes.SetLength(car.Laps + 1);
      int64_t elapsed = 0;
      for (int l = 1; l <= car.Laps; ++l) {
        TLapTimes& lap = car.LapTimes[l];
        lap.Lap = l;
        // Evaluated from left to right, so the product comes before the division; kStints / kLaps
        // alone would be 0. Laps 1 to 27 give driver 0, lap 28 gives 700 / 700 = 1, lap 56 gives 2
        // and lap 84 gives 0 again.
        lap.Driver = QStringLiteral("Driver %1-%2").arg(c).arg(l * kStints / kLaps % 3);
        lap.TrackStatus = l % 40 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
        // 28 is kLaps / kStints, so a full-length car has one such lap for each of its 25 stints.
        lap.LapStatus = l % 28 == 0 ? QStringLiteral("P") : QStringLiteral("T");
        lap.SectionTimes.SetLength(4);
        int64_t total = 0;
        for (int s = 0; s < 4; ++s) {
          TSectionTimes& st = lap.SectionTimes[s];
          // The remainder spreads the times over 0 to 1499 ms. Car 0 on lap 1 gets 40419, 40450
          // and 40481 for the first three sections and 2512 for the fourth, and its lap time is
          // the sum of the first three, 121350.
          st.SectionTime = (s == 3 ? 2000 : 40000) + (l * 7919 + c * 104729 + s * 31) % 1500;
          // The fourth section has a time of its own but is no part of the lap, so its ElapsedTime
          // equals that of the third.
          if (s < 3) total += st.SectionTime;
          st.ElapsedTime = int32_t(elapsed + total);
          st.TrackStatus = lap.TrackStatus;
          if (s < 3)
            SessionDb().SectionLogTable->Insert({{"SessionCode", QStringLiteral("R1")},
                                                 {"Number", car.RegNr},
                                                 {"Section", CurrentSession().TrackData.Sections[s].Name},
                                                 {"SectionTime", int64_t{st.SectionTime}},
                                                 {"Lap", int64_t{l}},
                                                 {"ElapsedTime", int64_t{st.ElapsedTime}},
                                                 {"TrackStatus", lap.TrackStatus}});
        }
        lap.LapTime = total;
        // Moved on only after the sections have used it as the lap's start; from here it is the
        // time at the lap's end, which the lap and its database row both take.
        elapsed += total;
        lap.ElapsedTime = elapsed;
        lap.TOD = 36000000 + elapsed;
        // A FastTime of 0 means no lap yet. The strict comparison keeps the earlier lap when two
        // are equally fast.
        if (car.FastTime == 0 || total < car.FastTime) {
          car.FastTime = total;
          car.FastLap = l;
        }
        SessionDb().SessionLogTable->Insert({{"SessionCode", QStringLiteral("R1")},
                                             {"Number", car.RegNr},
                                             {"Class", car.ClassName},
                                             {"Driver", lap.Driver},
                                             {"Laps", int64_t{l}},
                                             {"LapTime", total},
                                             {"ElapsedTime", elapsed},
                                             {"TOD", lap.TOD},
                                             {"TrackStatus", lap.TrackStatus}});
      }
      car.BestLap = car.LapTimes[car.FastLap];
      car.BestLaps = car.LapTimes;
      car.BestLaps.SetLength(car.BestLaps.Length());
      SortLapsByTime(car.BestLaps);
      car.Stints.SetLength(kStints);
      for (int s = 0; s < kStints; ++s) {
        // Stints start 3440000 ms apart. Stint 1 runs from 3440000 to 6820000, which leaves 60000
        // ms before stint 2 starts at 6880000.
        const int64_t from = int64_t(s) * 86000000 / kStints;
        const bool last = s == kStints - 1;
        TStint& stint = car.Stints[s];
        stint.SessionCode = QStringLiteral("R1");
        stint.Number = car.RegNr;
        stint.DriverName = QStringLiteral("Driver %1-%2").arg(c).arg(s % 3);
        stint.StartTime = int32_t(from);
        // Start and end laps use the same division, so stints join without gap or overlap: with
        // 700 laps stint 0 ends at lap 28 and stint 1 starts at 29; with 695 laps these are 27 and
        // 28.
        stint.StartLap = s * car.Laps / kStints + 1;
        stint.StartRank = c + 1;
        // The last stint stays open: no end values in the model, no EndTime in its row and the
        // status RUNNING, by which the window benchmarks find it. Each car has exactly one such
        // row.
        if (!last) {
          stint.EndTime = int32_t(from + 86000000 / kStints - 60000);
          stint.EndLap = (s + 1) * car.Laps / kStints;
          stint.EndRank = c + 1;
        }
        SqliteRow row = {{"SessionCode", QStringLiteral("R1")},
                         {"Number", car.RegNr},
                         {"DriverName", QStringLiteral("Driver %1-%2").arg(c).arg(s % 3)},
                         {"StartTime", from},
                         {"Status", last ? QStringLiteral("RUNNING") : QStringLiteral("COMPLETED")}};
        if (!last) row.push_back({"EndTime", from + 86000000 / kStints - 60000});
        SessionDb().StintsTable->Insert(row);
      }
      CurrentSession().LiveCompetitors.Append(car);
      CurrentSession().DisplayOrder.Append(TScoreboard{c, car.Laps});
    }
    transaction.Commit();
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().RankOrder = CurrentSession().DisplayOrder;
    // Faster than any generated lap: three sections of at least 40000 ms, whose offsets differ and
    // so are never all 0.
    CurrentSession().SessionBestLap.LapTime = 120000;
  }
  // The body runs before the members are destroyed, so the database is closed while its temporary
  // folder still exists.
  ~DayOldRace() { CloseSessionDatabase(CurrentSession()); }
};

// Built at the first call and kept until the program ends. Each benchmark calls it ahead of its
// loop, so the building is not timed. They all share the one race, and what a benchmark changes in
// it is seen by those that run later.
DayOldRace& Race() {
  static DayOldRace race;
  return race;
}

void BM_TimeCardAllCarsFirstFill(benchmark::State& state) {
  Race();
  TimeCardOptions options;
  options.ShowAllCars = true;
  for (auto _ : state) {
    // A new table at each iteration, as a kept one would already hold the laps and measure the
    // pass below instead.
    TimeCardTable card{CurrentSession()};
    card.Ensure(1);
    card.Refresh(QString(), options, nullptr);
    benchmark::DoNotOptimize(card.Work().RecordCount());
  }
}
BENCHMARK(BM_TimeCardAllCarsFirstFill)->Unit(benchmark::kMillisecond);

void BM_TimeCardAllCarsPassWithoutNewLaps(benchmark::State& state) {
  Race();
  TimeCardOptions options;
  options.ShowAllCars = true;
  TimeCardTable card{CurrentSession()};
  card.Ensure(2);
  // The first fill happens here, outside the timing; the loop then repeats the same call on a
  // model that has not changed.
  card.Refresh(QString(), options, nullptr);
  for (auto _ : state) card.Refresh(QString(), options, nullptr);
}
BENCHMARK(BM_TimeCardAllCarsPassWithoutNewLaps)->Unit(benchmark::kMillisecond);

void BM_TimeCardDatabaseMode(benchmark::State& state) {
  Race();
  TimeCardOptions options;
  options.IncludeInvalidatedLaps = true;
  for (auto _ : state) {
    TimeCardTable card{CurrentSession()};
    card.Ensure(3);
    // One car instead of all, and with the database handed over where the two benchmarks above
    // pass nullptr.
    card.Refresh(QStringLiteral("7"), options, SessionDb().TnSDatabase);
    benchmark::DoNotOptimize(card.Work().RecordCount());
  }
}
BENCHMARK(BM_TimeCardDatabaseMode)->Unit(benchmark::kMillisecond);

void BM_LapTimesTable(benchmark::State& state) {
  Race();
  LapTimesTable table{CurrentSession()};
  CellTable grid(1, 1);
  LapTimesOptions options;
  for (auto _ : state) table.Build(grid, options);
}
BENCHMARK(BM_LapTimesTable)->Unit(benchmark::kMillisecond);

// The table kept between passes after one car's lap: that car's column built again, the others reused.
void BM_LapTimesTableAfterALap(benchmark::State& state) {
  Race();
  LapTimesTable table{CurrentSession()};
  CellTable grid(1, 1);
  LapTimesOptions options;
  table.Build(grid, options);
  int32_t car = 0;
  for (auto _ : state) {
    // The car has to be marked before Update, which is told nothing else about what changed. The
    // model itself gets no new lap here.
    table.CarsChanged({car});
    car = (car + 7) % kCars;
    table.Update(grid, options);
  }
}
BENCHMARK(BM_LapTimesTableAfterALap)->Unit(benchmark::kMicrosecond);

// Hour 24 of a day's race: a window of 6 hours with at most 4 driven in it.
DriveTimeParams DayOldParams() {
  DriveTimeParams params;
  params.E = 86000000;
  params.D = 86400000;
  params.W = 6 * 3600000;
  params.M = 4 * 3600000;
  return params;
}

void BM_DriveTimesRefresh(benchmark::State& state) {
  DayOldRace& race = Race();
  DriveTimesTable table(CurrentSession(), 1);
  DriveTimeParams params = DayOldParams();
  // The benchmark is registered with the arguments 0 and 1, so it is measured once without and
  // once with this option.
  params.project = state.range(0) != 0;
  // An untimed refresh, so that each timed one works on a table that is already filled.
  table.Refresh(race.cars, {}, params, *SessionDb().TnSDatabase);
  for (auto _ : state) table.Refresh(race.cars, {}, params, *SessionDb().TnSDatabase);
}
BENCHMARK(BM_DriveTimesRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The pass after one car's stint changed: that car's drivers read again, every other row kept.
void BM_DriveTimesOneCarChanged(benchmark::State& state) {
  DayOldRace& race = Race();
  DriveTimesTable table(CurrentSession(), 4);
  const DriveTimeParams params = DayOldParams();
  table.Refresh(race.cars, {}, params, *SessionDb().TnSDatabase);
  int car = 0;
  for (auto _ : state) {
    // Takes the changed car first and the full list after it; both are needed, as the rows of the
    // other cars stay in the table.
    table.RefreshChanged({race.cars[car]}, race.cars, {}, params, *SessionDb().TnSDatabase);
    car = (car + 7) % static_cast<int>(race.cars.size());
  }
}
BENCHMARK(BM_DriveTimesOneCarChanged)->Unit(benchmark::kMicrosecond);

void BM_DriverPerformance(benchmark::State& state) {
  DayOldRace& race = Race();
  DriverPerformanceTable table(CurrentSession(), 1);
  table.Refresh(race.cars, 3, 10, *SessionDb().TnSDatabase);
  for (auto _ : state) table.Refresh(race.cars, 3, 10, *SessionDb().TnSDatabase);
}
BENCHMARK(BM_DriverPerformance)->Unit(benchmark::kMillisecond);

void BM_StintReportAllCars(benchmark::State& state) {
  Race();
  // The list of cars is made once, outside the timing, so only the refresh of the rows is
  // measured.
  const QStringList cars = StintReportCars(CurrentSession(), QString(), false, true);
  StintReportTable table(CurrentSession(), 1);
  for (auto _ : state) {
    table.Refresh(cars, 6 * 3600000);
    benchmark::DoNotOptimize(table.Work().RecordCount());
  }
  state.counters["rows"] = double(table.Work().RecordCount());
}
BENCHMARK(BM_StintReportAllCars)->Unit(benchmark::kMillisecond);

void BM_SaveAllStints(benchmark::State& state) {
  Race();
  for (auto _ : state) SaveAllStints(CurrentSession(), true);
}
BENCHMARK(BM_SaveAllStints)->Unit(benchmark::kMillisecond);

// A report window open on every car, told by a display pass of one car's new lap (the next car at
// each pass): the car's best lap and running stint move by a millisecond, so its rows are written
// again; the window's own share of the pass, its grid's repaint included.
template <typename Window>
void ReportWindowOneLap(benchmark::State& state, const char* formName, const char* allCarsItem) {
  Race();
  WindowRegistry windows;
  WindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  // The factories belong to the whole program. Emptying them makes CreateWindows build the report
  // windows alone, and the same is done at the end so that the next benchmark starts from nothing.
  WindowFactories().clear();
  NumberedWindowMakers().clear();
  RegisterReportsWindows();
  CreateWindows(context);
  // The cast is unchecked: formName has to be the name under which a window of the type Window is
  // registered. An unknown name gives null, and the benchmark is skipped.
  auto* window = static_cast<Window*>(windows.Form(QString::fromLatin1(formName)));
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  if (QAction* item = window->Item(QString::fromLatin1(allCarsItem))) item->setChecked(true);
  window->resize(900, 600);
  window->show();
  window->FormShow();
  // The first fill and its paints are worked off here, so they do not count in the first timed
  // pass.
  QCoreApplication::processEvents();
  int32_t car = 0;
  int64_t step = 1;
  for (auto _ : state) {
    state.PauseTiming();
    // Live and display cars get the same change, and the UPDATE below brings the database row in
    // step, so the window finds one state wherever it reads. All this is done with the timing
    // paused.
    for (ArrayOfCompetitors* cars : {&CurrentSession().LiveCompetitors, &CurrentSession().DisplayCompetitors}) {
      TCompetitorInfo& competitor = (*cars)[car];
      competitor.BestLaps[0].LapTime += step;
      competitor.Stints[competitor.Stints.High()].StartTime += int32_t(step);
    }
    SqliteStatement stint(*SessionDb().TnSDatabase,
                          QStringLiteral("UPDATE Stints SET StartTime = StartTime + ?1 WHERE Number = ?2 "
                                         "AND Status = 'RUNNING'"));
    stint.BindInt64(1, step);
    stint.BindText(2, QString::number(car + 1));
    stint.Execute();
    state.ResumeTiming();
    ModelChanges changes;
    changes.From = ModelChanges::Source::DisplayPass;
    changes.Flags = ModelChange::LapCharts | ModelChange::Order | ModelChange::Crossing;
    changes.Cars = {car};
    changes.CarFields = {CarChange{car, ModelChange::LapCharts | ModelChange::Crossing}};
    emit notifier.Changed(changes);
    // Inside the timing on purpose: the repaint that the change left in the event queue runs here.
    QCoreApplication::processEvents();
    car = (car + 7) % kCars;
    // The index is 0 again after 60 passes. The next round then takes back the millisecond that
    // this one added, so the times never drift more than 1 ms from the race as built, however many
    // iterations run.
    if (car == 0) step = -step;
  }
  state.counters["rows"] = window->dbgResults->RecordCount();
  // All three windows were made, whichever was measured. They are deleted by hand while the
  // registry, the ui and the notifier, locals that their context refers to, are still alive.
  for (QWidget* made : {static_cast<QWidget*>(windows.Form(QStringLiteral("TfrmDriveTimesReport"))),
                        static_cast<QWidget*>(windows.Form(QStringLiteral("TfrmDriverPerformance"))),
                        static_cast<QWidget*>(windows.Form(QStringLiteral("TfrmStintReport")))})
    delete made;
  WindowFactories().clear();
  NumberedWindowMakers().clear();
}

void BM_DriverPerformanceWindowOneLap(benchmark::State& state) {
  ReportWindowOneLap<TfrmDriverPerformance>(state, "TfrmDriverPerformance", "mnuShowAll");
}
BENCHMARK(BM_DriverPerformanceWindowOneLap)->Unit(benchmark::kMicrosecond);

void BM_StintReportWindowOneLap(benchmark::State& state) {
  ReportWindowOneLap<TfrmStintReport>(state, "TfrmStintReport", "mnuIncludeAllCars");
}
BENCHMARK(BM_StintReportWindowOneLap)->Unit(benchmark::kMicrosecond);

void BM_DriveTimesWindowOneLap(benchmark::State& state) {
  ReportWindowOneLap<TfrmDriveTimesReport>(state, "TfrmDriveTimesReport", "mnuShowAll");
}
BENCHMARK(BM_DriveTimesWindowOneLap)->Unit(benchmark::kMicrosecond);

}  // namespace
