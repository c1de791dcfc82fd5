// A day of sessions in one main window: the same generated race (60 cars, RACE_HOURS, 24 by
// default; 3 gives a club day's run) eleven times in one log, each time as a new run (its "$B"
// numbered anew), played at speed 99 with the session database on and the new-session question
// off, as a club circuit's eleven runs reach the window that runs all day. At each new session
// (and at the end) a display pass is made and the run's figures are taken: the main thread's CPU
// seconds for the run's drain and its pass, and the resident memory. Last, the window's close.
// A day that does not slow down takes the same time for every run; its memory comes back to the
// first run's after each new session.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../common/ProcessFigures.h"
#include "BenchRace.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RawFeedBuffer.h"
#include "model/Registry.h"
#include "shell/BasicResults.h"
#include "shell/GridWiring.h"
#include "shell/ShellUi.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"

namespace {

void BM_WindowDayOfElevenRuns(benchmark::State& state) {
  constexpr int kRuns = 11;
  RaceOptions options;
  options.Hours = RaceHours();
  options.Seed = 7;
  const QByteArray race = RaceLog(options);
  QByteArray day;
  for (int r = 0; r < kRuns; ++r) {
    QByteArray run = race;
    run.replace("$B,7,", "$B," + QByteArray::number(101 + r) + ',');
    day += run;
  }
  QTemporaryDir dir;
  const QString logFile = dir.path() + QStringLiteral("/day.log");
  {
    QFile file(logFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(day) != day.size()) {
      state.SkipWithError("cannot write the day's log");
      return;
    }
  }
  day.clear();
  ShellUi ui;
  std::vector<double> cpu, rss;
  double closeCpu = 0;
  for (auto _ : state) {
    ResetModelGlobals();
    ClearRawFeed();
    TfrmMain window(ui, OfflineStartIn(dir));
    InstallResultsGrids(window);
    InstallBasicGrids(window);
    window.show();
    window.DisplayTimer().stop();
    window.InputTimer().stop();
    window.StatusTimer().stop();
    window.Menus().SetChecked(QStringLiteral("mnuIgnoreNewSessionPrompt"), true);
    CurrentSettings().DatabaseEnabled = true;
    if (!window.Replay().OpenReplayFile(logFile)) {
      state.SkipWithError("cannot open the day's log");
      break;
    }
    window.Replay().PlaybackSpeed = 99;
    window.Replay().setPlaybackSpeed(nullptr);
    double mark = ThreadCpuSeconds();
    // The run that ended: a display pass, then its figures.
    const auto runEnded = [&] {
      window.triggerUpdateDisplays();
      const double now = ThreadCpuSeconds();
      cpu.push_back(now - mark);
      rss.push_back(ResidentMb());
      mark = ThreadCpuSeconds();
    };
    // Heard after the window's own question: the run ends as its session is cleared.
    DrainHooks newRun(window.Drain());
    newRun.OnConfirmNewSession = [&runEnded](bool) {
      runEnded();
      return true;
    };
    window.Replay().ClickPlay();
    runEnded();
    const double close = ThreadCpuSeconds();
    window.FormClose();
    closeCpu = ThreadCpuSeconds() - close;
    WaitForSessionSaves();
    CloseSessionDatabase(CurrentSession());
  }
  if (cpu.size() < static_cast<size_t>(kRuns)) {
    state.SkipWithError("fewer runs than the day's");
    return;
  }
  // The first figure of the first run holds the window's start: the day is read from the runs.
  for (size_t r = 0; r < cpu.size(); ++r)
    std::fprintf(stderr, "run %2zu: %6.2f s CPU, %6.0f MB resident\n", r + 1, cpu[r], rss[r]);
  state.counters["run1_cpu_s"] = cpu[0];
  state.counters["run6_cpu_s"] = cpu[5];
  state.counters["run11_cpu_s"] = cpu[kRuns - 1];
  state.counters["run11/run1"] = cpu[kRuns - 1] / cpu[0];
  state.counters["run1_RSS_MB"] = rss[0];
  state.counters["run11_RSS_MB"] = rss[kRuns - 1];
  state.counters["close_cpu_ms"] = closeCpu * 1000.0;
}

}  // namespace

BENCHMARK(BM_WindowDayOfElevenRuns)->Unit(benchmark::kSecond)->Iterations(1);
