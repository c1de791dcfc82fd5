#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "model/ModelSettings.h"
#include "../../tests/store/ReloadTestSupport.h"
#include "model/SessionReset.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"
#include "utils/ProgramLocation.h"

namespace {

// A 24-hour race recorded as the live program records it: 60 cars, 700 laps each, 15 sectors a lap
// with their crossings. Made once per run; the reload then starts from an empty field each time.
struct RecordedRace {
  QTemporaryDir dir;
  QString file;
  RecordedRace() {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = dir.path() + QLatin1Char('/');
    DataFolder = CurrentSettings().DatabaseFolder;
    file = dir.filePath(QStringLiteral("race24.abs"));
    OpenSessionDatabase(CurrentSession(), file, true);
    reloadtest::RaceShape shape;
    shape.cars = 60;
    shape.laps = 700;
    shape.sections = 15;
    reloadtest::RecordRace(shape);
    SessionDb().TnSDatabase->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // The files are closed (and their lock files gone) before their folder goes.
  ~RecordedRace() { CloseSessionDatabase(CurrentSession()); }
};

RecordedRace& Race() {
  static RecordedRace race;
  return race;
}

void BM_ReloadRace24h(benchmark::State& state) {
  const RecordedRace& race = Race();
  for (auto _ : state) {
    state.PauseTiming();
    ClearCompetitors(CurrentSession());
    state.ResumeTiming();
    LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0);
  }
  int64_t laps = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) laps += car.Laps;
  state.counters["laps"] = double(laps);
  state.counters["file_MB"] = double(QFileInfo(race.file).size()) / 1e6;
}
// Wall time is what the user waits; the CPU column counts the reading threads too.
BENCHMARK(BM_ReloadRace24h)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The same with a progress view that takes each text as a label would: what the reload spends on
// its progress, without the window's own drawing.
class CountingProgress : public ReloadProgress {
 public:
  Kind ProgressKind() const override { return Kind::Label; }
  void ShowText(const QString& text) override {
    ++shown;
    last = text;
  }
  int64_t shown = 0;
  QString last;
};

void BM_ReloadRace24hWithProgress(benchmark::State& state) {
  Race();
  int64_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearCompetitors(CurrentSession());
    CountingProgress progress;
    state.ResumeTiming();
    LoadSessionFromDatabase(CurrentSession(), progress, true, 0);
    shown = progress.shown;
  }
  state.counters["texts_shown"] = double(shown);
}
BENCHMARK(BM_ReloadRace24hWithProgress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
