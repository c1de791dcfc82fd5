// The analysis tables late in a 24-hour race of 60 cars (700 laps each, five sections, a speed
// trap): the refresh and fill of F1, F2 and F4 as each section change runs them, the averaged F1
// over the session database, and the database modes.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <functional>

#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/SplitAnalysis.h"
#include "analysis/core/TrapSpeeds.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/SectionTimes.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "store/SessionDatabase.h"
#include "widgets/CellTable.h"

namespace {
// Measures how long the analysis classes take to refresh a table when the session is large. One
// invented race is built at the first call of Race() and stays in CurrentSession() and the session
// database until the program ends, so the benchmarks share it and its building falls outside the
// timed loops. Each benchmark names an analysis type and, where needed, passes a function that
// sets options; RefreshLoop does one untimed refresh and then times the repeats. Code added here
// must leave the shared race unchanged, or later figures shift.
constexpr int kCars = 60;
constexpr int kLaps = 700;

// Counts 7 for each character, so a refresh needs no font and widths are the same on every
// machine: "S1" measures 14.
int Width(const QString& text) { return static_cast<int>(text.size()) * 7; }

// One loop fills both the model and the database, so they hold the same laps. The order of the
// steps matters: sections and class names come before the cars, which copy them, and the database
// is open before the first insert. Times are computed from car, lap and section numbers, so every
// run gets the same race.
struct DayOldRace {
  QTemporaryDir dir;

  DayOldRace() {
    ResetModelGlobals();
    ResetGridSettings();
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.ElapsedTime = 86000.0;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TrackLength = 3.7;
    // Copied after the live fields are set; a field set later would be missing from the display
    // side.
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    const char* names[] = {"S1", "S2", "S3", "SP1", "PIT"};
    const char* types[] = {"S", "S", "S", "T", "P"};
    CurrentSession().TrackData.Sections.SetLength(5);
    for (int i = 0; i < 5; ++i) {
      CurrentSession().TrackData.Sections[i].Name = QString::fromLatin1(names[i]);
      CurrentSession().TrackData.Sections[i].SectionType = QString::fromLatin1(types[i]);
      CurrentSession().TrackData.Sections[i].Length = i == 3 ? 0.1 : 1.0;
    }
    CurrentSession().TrackData.SpeedTraps.SetLength(1);
    // Copies the section of type T, so this has to follow the loop that fills the sections.
    CurrentSession().TrackData.SpeedTraps[0] = CurrentSession().TrackData.Sections[3];
    const char* classes[] = {"P2", "GTE", "GTD"};
    CurrentSession().ClassLeaders.SetLength(3);
    for (int k = 0; k < 3; ++k) CurrentSession().ClassLeaders[k].ClassName = QString::fromLatin1(classes[k]);

    SessionDatabaseSetup setup;
    setup.databaseFolder = dir.path() + u'/';
    setup.dataFolder = dir.path() + u'/';
    setup.programFileName = QStringLiteral("teskaro");
    setup.inMemory = true;
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("bench.abs"), true);
    // Holds 41,850 lap rows and 167,400 section rows in one transaction; otherwise SQLite would
    // commit each row by itself, which is far slower.
    SqliteTransaction transaction(*SessionDb().TnSDatabase);
    // Slot 0 is left blank, so the car with c = 0 lands at index 1 and the index equals its Rank.
    CurrentSession().DisplayOrder.SetLength(1);
    for (int c = 0; c < kCars; ++c) {
      TCompetitorInfo car;
      car.RegNr = car.Number = QString::number(c + 1);
      car.FirstName = QStringLiteral("First");
      car.LastName = QStringLiteral("Last %1").arg(c);
      car.ClassNr = c % 3;
      car.ClassName = CurrentSession().ClassLeaders[car.ClassNr].ClassName;
      car.Rank = c + 1;
      // The classes take turns, so c = 3 is the second car of class 0 and gets 3 / 3 + 1 = 2.
      car.ClassRank = c / 3 + 1;
      // Each further ten cars are one lap down: c = 0 to 9 have 700 laps, c = 50 to 59 have 695.
      car.Laps = kLaps - c / 10;
      car.Selected = true;
      car.LapTimes.SetLength(car.Laps + 1);
      car.BestSections.SectionTimes.SetLength(5);
      SessionDb().CompetitorsTable->Insert(
          {{"Number", car.RegNr}, {"Class", car.ClassName}, {"Engine", QStringLiteral("V8")}});
      for (int l = 1; l <= car.Laps; ++l) {
        TLapTimes& lap = car.LapTimes[l];
        lap.Lap = l;
        lap.Driver = QStringLiteral("Driver %1-%2").arg(c).arg(l / 100 % 3);
        lap.SectionTimes.SetLength(5);
        int64_t total = 0;
        for (int s = 0; s < 5; ++s) {
          TSectionTimes& st = lap.SectionTimes[s];
          // The remainder spreads the times over 0 to 1499 above a base. For c = 0, l = 1, S1 gets
          // 40000 + 7919 % 1500 = 40419 and SP1 gets 2000 + 8012 % 1500 = 2512. PIT gets 0, which
          // the tests below take as no time.
          st.SectionTime = s == 4 ? 0 : (s == 3 ? 2000 : 40000) + (l * 7919 + c * 104729 + s * 31) % 1500;
          st.Lap = l;
          st.ElapsedTime = l * 121000;
          st.TOD = 36000000 + st.ElapsedTime;
          // The trap and pit stay out of the lap: c = 0, l = 1 adds 40419 + 40450 + 40481 =
          // 121350.
          if (s < 3) total += st.SectionTime;
          TSectionTimes& best = car.BestSections.SectionTimes[s];
          // A best of 0 means none yet, and on a tie the earlier lap stays.
          if (st.SectionTime > 0 && (best.SectionTime <= 0 || st.SectionTime < best.SectionTime)) best = st;
          if (st.SectionTime > 0)
            SessionDb().SectionLogTable->Insert({{"SessionCode", QStringLiteral("R1")},
                                                 {"Number", car.RegNr},
                                                 {"Driver", lap.Driver},
                                                 {"Section", CurrentSession().TrackData.Sections[s].Name},
                                                 {"SectionTime", int64_t{st.SectionTime}},
                                                 {"Lap", int64_t{l}},
                                                 {"ElapsedTime", int64_t{st.ElapsedTime}},
                                                 {"TOD", st.TOD},
                                                 {"TrackStatus", QStringLiteral("G")}});
        }
        lap.LapTime = total;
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
                                             {"FastTime", total}});
      }
      car.BestLap = car.LapTimes[car.FastLap];
      car.NTFBestLap = car.BestLap;
      car.BestSections.LapTime = OptimalLapTime(CurrentSession(), car.BestSections.SectionTimes);
      CurrentSession().LiveCompetitors.Append(car);
      CurrentSession().DisplayOrder.Append(TScoreboard{c, car.Laps});
    }
    transaction.Commit();
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().RankOrder = CurrentSession().DisplayOrder;
    CurrentSession().BestLapOrder = CurrentSession().DisplayOrder;
  }
  // This body runs before dir is destroyed, so the database closes before its folder is removed.
  ~DayOldRace() { CloseSessionDatabase(CurrentSession()); }
};

// The library may call a benchmark function several times to settle its iteration count; the
// static keeps the race from being rebuilt each time.
DayOldRace& Race() {
  static DayOldRace race;
  return race;
}

// Times a refresh of an analysis over the whole race, all classes, after its first (defining) one;
// setUp chooses the options.
template <typename Analysis>
void RefreshLoop(benchmark::State& state, const std::function<void(Analysis&)>& setUp = {}) {
  Race();
  Analysis analysis(CurrentSession());
  analysis.options.excludeOtherClasses = false;
  // Runs after the default above, so a benchmark can override it, and before the first refresh,
  // which must already see the options.
  if (setUp) setUp(analysis);
  CellTable grid;
  analysis.Refresh(true, grid, Width);
  for (auto _ : state) analysis.Refresh(false, grid, Width);
}

void BM_SplitAnalysisRefresh(benchmark::State& state) { RefreshLoop<SplitAnalysis>(state); }
BENCHMARK(BM_SplitAnalysisRefresh)->Unit(benchmark::kMillisecond);

void BM_TrapSpeedRefresh(benchmark::State& state) { RefreshLoop<TrapSpeedAnalysis>(state); }
BENCHMARK(BM_TrapSpeedRefresh)->Unit(benchmark::kMillisecond);

void BM_BestLapRefresh(benchmark::State& state) { RefreshLoop<BestLapAnalysis>(state); }
BENCHMARK(BM_BestLapRefresh)->Unit(benchmark::kMillisecond);

// The race has three driver names per car, 180 in all.
void BM_SplitAnalysisByDrivers(benchmark::State& state) {
  RefreshLoop<SplitAnalysis>(state, [](SplitAnalysis& a) { a.options.byDrivers = true; });
}
BENCHMARK(BM_SplitAnalysisByDrivers)->Unit(benchmark::kMillisecond);

void BM_SplitAverageTimes(benchmark::State& state) {
  RefreshLoop<SplitAnalysis>(state, [](SplitAnalysis& a) {
    a.options.averageTimes = true;
    a.averageAmount = 5;
  });
}
BENCHMARK(BM_SplitAverageTimes)->Unit(benchmark::kMillisecond);

// The argument picks the grouping: 0 by car, 1 with byDrivers set.
void BM_SplitDatabaseMode(benchmark::State& state) {
  const bool byDrivers = state.range(0) != 0;
  RefreshLoop<SplitAnalysis>(state, [byDrivers](SplitAnalysis& a) {
    a.options.useDatabase = true;
    a.options.byDrivers = byDrivers;
  });
}
BENCHMARK(BM_SplitDatabaseMode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BestLapDatabaseMode(benchmark::State& state) {
  const bool byDrivers = state.range(0) != 0;
  RefreshLoop<BestLapAnalysis>(state, [byDrivers](BestLapAnalysis& a) {
    a.options.useDatabase = true;
    a.options.byDrivers = byDrivers;
  });
}
BENCHMARK(BM_BestLapDatabaseMode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
