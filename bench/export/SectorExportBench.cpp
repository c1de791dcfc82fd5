// The sector exports late in a 24-hour race (60 cars, 700 laps, three sectors and a speed trap):
// the rankings over the live model into a saved workbook, and the sector log and averages over a
// session database of every pass.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "export/core/ReportExport.h"
#include "export/core/XlsxWorkbook.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "store/SessionDatabase.h"

namespace {

// Times the report exports against a generated field. BuildField puts the cars, their best
// sections and best laps into CurrentSession(); the ranking benchmarks need no more than that and
// share RankingAtHour24. The log, query and average benchmarks also create a RaceDatabase, which
// writes each lap and pass to the session database. Both sources take their section times from
// SectionTime, so figures repeat from run to run. BuildField has to come first, because it resets
// the model in which the database is then opened.
constexpr int kCars = 60;
constexpr int kLaps = 700;
const char* const kSections[] = {"S1", "S2", "S3", "T1"};
constexpr int kSectionCount = 4;

// Adds a remainder of 0 to 899 to the section's base time. Car and section count from 0, laps from
// 1: car 0, lap 3, section 0 gives 38000 + 111 % 900 = 38111. The section must be below
// kSectionCount, as it indexes base directly.
int32_t SectionTime(int car, int lap, int section) {
  const int32_t base[] = {38000, 45000, 37000, 1400};
  return base[section] + (lap * 37 + car * 11 + section * 5) % 900;
}

// Runs anew on each call of a benchmark function. The sections and cars are appended, so it relies
// on the reset at the top to start from empty lists; otherwise a second call would double the
// field.
void BuildField() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TrackLength = 3.74;
  CurrentSettings().ReportDigits = 3;
  for (int s = 0; s < kSectionCount; ++s) {
    TSectionData section;
    section.Name = QString::fromLatin1(kSections[s]);
    section.SectionType = s == 3 ? QStringLiteral("T") : QStringLiteral("S");
    section.Length = s == 3 ? 0.05 : 1.2;
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.TrackLength = 3.74;
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.LastName = QStringLiteral("Driver %1").arg(i + 1);
    car.Laps = kLaps;
    // Laps count from 1, hence the extra slot. The records carry only a driver name, changing
    // every hundred laps from D0 to D7.
    car.LapTimes.SetLength(kLaps + 1);
    for (TLapTimes* record : {&car.BestLap, &car.BestSections}) record->SectionTimes.SetLength(kSectionCount);
    for (int lap = 1; lap <= kLaps; ++lap) car.LapTimes[lap].Driver = QStringLiteral("D%1").arg(lap / 100);
    int64_t optimal = 0;
    for (int s = 0; s < kSectionCount; ++s) {
      TSectionTimes& best = car.BestSections.SectionTimes[s];
      // Lap 3 supplies the best sections and lap 5 the best lap by fixed choice; nothing here
      // searches for the quickest.
      best.SectionTime = SectionTime(i, 3, s);
      best.Lap = 3;
      best.ElapsedTime = 3600000;
      car.BestLap.SectionTimes[s].SectionTime = SectionTime(i, 5, s);
      // The speed trap is not part of the lap. For car 0 the sum is 38111 + 45116 + 37121 =
      // 120348.
      if (s < 3) optimal += best.SectionTime;
    }
    car.BestSections.LapTime = optimal;
    // Derived from the optimal time, not added up from the sections of lap 5, so it is always
    // slower than the optimal: car 0 gets 120648. NTFTime below works the same way and gives car 0
    // 120848.
    car.BestLap.LapTime = optimal + 300 + i;
    car.BestLap.Lap = 5;
    car.NTFTime = int32_t(optimal + 500 + i * 3);
    car.NTR = i + 1;
    CurrentSession().LiveCompetitors.Append(car);
  }
  CompetitorTableChanged(CurrentSession());
  // Comes after the last car is appended, since the ranking needs every car's best sections in
  // place.
  RankSectionTimes(CurrentSession());
}

// The common starting options. A benchmark that needs others changes its own copy, as
// SectorAveragesAtHour24 does.
ReportExport AllSections() {
  ReportExport report{CurrentSession()};
  report.options.sections = SectionChoice{true, false, true, false, false};
  report.options.clearCells = true;
  report.options.speed = true;
  report.options.engine = true;
  report.options.includeTOD = true;
  return report;
}

// One ranking export into a workbook of its own sheet, saved at the end of its batch.
template <typename Export>
void RankingAtHour24(benchmark::State& state, Export run) {
  // The field, workbook and options are made before the loop, so only the export is timed. Every
  // iteration writes to the same target in the same workbook.
  BuildField();
  QTemporaryDir dir;
  auto book = XlsxWorkbook::Create(dir.filePath(QStringLiteral("report.xlsx")));
  ReportExport report = AllSections();
  for (auto _ : state)
    if (!run(report, book.get())) state.SkipWithError("the export failed");
  ResetModelGlobals();
}

const ReportTarget kTarget{QStringLiteral("Sheet1"), QStringLiteral("B2")};

void TheoreticalAtHour24(benchmark::State& state) {
  RankingAtHour24(state, [](ReportExport& r, Workbook* b) { return r.Theoretical(b, kTarget); });
}
BENCHMARK(TheoreticalAtHour24)->Unit(benchmark::kMillisecond);

void TowReportAtHour24(benchmark::State& state) {
  RankingAtHour24(state, [](ReportExport& r, Workbook* b) { return r.TowReport(b, kTarget); });
}
BENCHMARK(TowReportAtHour24)->Unit(benchmark::kMillisecond);

void BestSectorsAtHour24(benchmark::State& state) {
  RankingAtHour24(state, [](ReportExport& r, Workbook* b) { return r.BestSectors(b, kTarget); });
}
BENCHMARK(BestSectorsAtHour24)->Unit(benchmark::kMillisecond);

void BestLapSectorsAtHour24(benchmark::State& state) {
  RankingAtHour24(state, [](ReportExport& r, Workbook* b) { return r.BestLapSectors(b, kTarget); });
}
BENCHMARK(BestLapSectorsAtHour24)->Unit(benchmark::kMillisecond);

// A session database with every lap and every pass of the field: 42 000 laps, 168 000 passes.
struct RaceDatabase {
  QTemporaryDir dir;
  bool open = false;
  // Leaves open false and inserts nothing if the database can't be opened, so a benchmark has to
  // test open before it uses the data.
  RaceDatabase() {
    SessionDatabaseSetup setup;
    setup.databaseFolder = setup.dataFolder = dir.path() + QLatin1Char('/');
    setup.programFileName = QStringLiteral("teskaro");
    setup.inMemory = true;
    open = OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("bench.abs"), true);
    if (!open) return;
    SqliteDatabase& db = *SessionDb().TnSDatabase;
    // One transaction covers the 210,060 inserts, sparing SQLite a commit for each row.
    SqliteTransaction transaction(db);
    // The three statements are prepared once and reused for every row; the numbers in BindText and
    // BindInt32 below match ?1 onwards, so a changed column list means changed binds.
    SqliteStatement competitor(db, QStringLiteral("INSERT INTO Competitors (SessionCode, Number, Class, Engine) "
                                                  "VALUES ('R1', ?1, 'GT', 'V8')"));
    SqliteStatement lap(db, QStringLiteral("INSERT INTO SessionLog (SessionCode, Number, Class, Driver, Laps, LapTime, "
                                           "MinGapOnStraights) VALUES ('R1', ?1, 'GT', ?2, ?3, ?4, ?5)"));
    SqliteStatement pass(db,
                         QStringLiteral("INSERT INTO SectionLog (SessionCode, Number, Driver, Section, SectionTime, "
                                        "Lap, TrackStatus, GapOnTrack, ElapsedTime) "
                                        "VALUES ('R1', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    for (int i = 0; i < kCars; ++i) {
      const QString number = QString::number(i + 1);
      competitor.Reset();
      competitor.BindText(1, number);
      competitor.Execute();
      for (int l = 1; l <= kLaps; ++l) {
        // Drivers change at laps 240 and 480, so each car has D0, D1 and D2 with 239, 240 and 221
        // laps. The model's records change drivers at other laps.
        const QString driver = QStringLiteral("D%1").arg(l / 240);
        int64_t lapTime = 0;
        for (int s = 0; s < kSectionCount; ++s) {
          const int32_t time = SectionTime(i, l, s);
          if (s < 3) lapTime += time;
          // Reset comes before the binds, because SQLite refuses new values on a statement that
          // has run and not been reset.
          pass.Reset();
          pass.BindText(1, number);
          pass.BindText(2, driver);
          pass.BindText(3, QString::fromLatin1(kSections[s]));
          pass.BindInt32(4, time);
          pass.BindInt32(5, l);
          pass.BindText(6, l % 9 == 0 ? QStringLiteral("Y") : QStringLiteral("G"));
          pass.BindInt32(7, (l * 13 + i) % 4000);
          // Passes of one lap lie 30000 apart, the last at 90000, which is less than the 121000
          // between laps, so a car's elapsed times always rise. The cast keeps the sum in 64 bits.
          pass.BindInt64(8, int64_t(l) * 121000 + i * 700 + s * 30000);
          pass.Execute();
        }
        // Written after the section loop, which has by then summed lapTime.
        lap.Reset();
        lap.BindText(1, number);
        lap.BindText(2, driver);
        lap.BindInt32(3, l);
        lap.BindInt64(4, lapTime);
        lap.BindInt32(5, (l * 7 + i) % 3000);
        lap.Execute();
      }
    }
    transaction.Commit();
  }
  ~RaceDatabase() { CloseSessionDatabase(CurrentSession()); }
};

void SectorTimesLogAtHour24(benchmark::State& state) {
  BuildField();
  RaceDatabase race;
  if (!race.open) return state.SkipWithError("no session database");
  QTemporaryDir dir;
  auto book = XlsxWorkbook::Create(dir.filePath(QStringLiteral("log.xlsx")));
  ReportExport report = AllSections();
  for (auto _ : state)
    if (!report.SectorTimesLog(book.get(), QStringLiteral("A1"), SessionDb().TnSDatabase))
      state.SkipWithError("the log failed");
  // Calculated from the constants, 60 * 700 * 4 = 168,000, not counted from the export.
  state.counters["rows"] = double(kCars) * kLaps * kSectionCount;
  ResetModelGlobals();
}
BENCHMARK(SectorTimesLogAtHour24)->Unit(benchmark::kMillisecond)->Iterations(3);

// The log's own query alone, every section's passes read: what the log costs before any cell.
void SectorLogQueryAtHour24(benchmark::State& state) {
  BuildField();
  RaceDatabase race;
  if (!race.open) return state.SkipWithError("no session database");
  // CROSS JOIN makes SQLite keep the written join order, starting from SectionLog, and the plus
  // sign in +S1.Lap keeps that condition from using an index. Each pass matches one lap and one
  // competitor, so a section gives 42,000 rows. Declared after race, the statement is destroyed
  // before the database closes.
  SqliteStatement passes(
      *SessionDb().TnSDatabase,
      QStringLiteral("SELECT S1.Number, S1.Lap, S1.Driver, S2.LapTime, S2.MinGapOnStraights, "
                     "S1.SectionTime, S1.GapOnTrack, C1.Engine FROM SectionLog S1 "
                     "CROSS JOIN SessionLog S2 ON S2.Number = S1.Number AND S2.Laps = S1.Lap "
                     "AND S2.SessionCode = S1.SessionCode CROSS JOIN Competitors C1 ON "
                     "C1.Number = S2.Number AND C1.Class = S2.Class AND C1.SessionCode = S2.SessionCode "
                     "WHERE S1.Section = ?1 AND S1.SectionTime > 0 AND S1.Lap IS NOT NULL "
                     "AND +S1.Lap > 0 ORDER BY S1.SectionTime ASC, S1.ElapsedTime ASC"));
  for (auto _ : state) {
    int64_t rows = 0;
    for (const char* section : kSections) {
      // Rewinds the statement the previous section ran to its end, so that the next name can be
      // bound.
      passes.Reset();
      passes.BindText(1, QString::fromLatin1(section));
      while (passes.Step()) rows += passes.Text(0).size();
    }
    // Uses the sum of the Number lengths, so the compiler can't drop the reading as unused.
    benchmark::DoNotOptimize(rows);
  }
  ResetModelGlobals();
}
BENCHMARK(SectorLogQueryAtHour24)->Unit(benchmark::kMillisecond)->Iterations(3);

void SectorAveragesAtHour24(benchmark::State& state) {
  BuildField();
  RaceDatabase race;
  if (!race.open) return state.SkipWithError("no session database");
  QTemporaryDir dir;
  auto book = XlsxWorkbook::Create(dir.filePath(QStringLiteral("averages.xlsx")));
  ReportExport report = AllSections();
  // The argument sets byDriver: 0 leaves each car's laps together, 1 splits them among its three
  // drivers.
  report.options.byDriver = state.range(0) != 0;
  report.options.lapsToAverage = QStringLiteral("20%");
  for (auto _ : state)
    if (!report.SectorAverages(book.get(), kTarget, SessionDb().TnSDatabase))
      state.SkipWithError("the averages failed");
  ResetModelGlobals();
}
BENCHMARK(SectorAveragesAtHour24)->Arg(0)->Arg(1)->ArgName("byDriver")->Unit(benchmark::kMillisecond);

}  // namespace
