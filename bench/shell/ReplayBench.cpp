// The replay remote and Recalculate Passes on a generated 24-hour race of 60 cars, played into the
// model with the session database on (the passes are counted from its crossing log): one snapshot
// rebuild at hour 23 (and at hour 12 for comparison), and one whole recalculation. RACE_HOURS in
// the environment shortens the race for profiling; the rebuild is then made an hour before its end.
// Last, the same race played afresh (database on) by the Play loop's pacing at speed 99 with its
// bursts, beside the headless replay of the same bytes; the loop's window messages are left out.
// And the whole road: the main window loads the race's log file and plays it at speed 99 with the
// session database on, as "Load File" and "Play" do.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchRace.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "shell/RecalculatePasses.h"
#include "feeds/ReplayStopPoints.h"
#include "views/core/ReplayPacer.h"
#include "views/core/ReplayStateBuilder.h"
#include "shell/ShellUi.h"
#include "shell/TfrmMain.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"

namespace {

// The race in the model and its database, made once for the whole program.
class LoadedRace {
 public:
  static LoadedRace& Get() {
    static LoadedRace race;
    return race;
  }
  double hours() const { return hours_; }

 private:
  LoadedRace() : hours_(RaceHours()) {
    DataFolder = dir_.path() + u'/';
    CurrentSettings().DatabaseFolder = DataFolder;
    DataFileBase = DataFolder + QStringLiteral("race");
    ProgramIdentity identity;
    identity.ProgramFile = DataFileBase;
    SetProgramIdentity(identity);
    ResetModelGlobals();
    decoder_.CreateFilters();
    CurrentSettings().DatabaseEnabled = true;
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("race");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("race.abs"), true);

    RaceOptions options;
    options.Hours = hours_;
    QElapsedTimer timer;
    timer.start();
    const QByteArray log = RaceLog(options);
    InputDrain drain(decoder_);
    const LogReplayStats stats = ReplayRawLog(log, decoder_, drain);
    std::fprintf(stderr, "race: %lld lines, %d cars, %.1f s session time, loaded in %.1f s\n",
                 static_cast<long long>(stats.Lines), CurrentSession().LiveCompetitors.Length(),
                 CurrentSession().LiveSessionInfo.ElapsedTime, static_cast<double>(timer.elapsed()) / 1000.0);
  }

  ~LoadedRace() {
    CloseSessionDatabase(CurrentSession());
    decoder_.ReleaseFilters();
  }

  QTemporaryDir dir_;
  double hours_;
  TRMON decoder_{CurrentSession()};
};

void RebuildAt(benchmark::State& state, double hoursBeforeEnd) {
  LoadedRace& race = LoadedRace::Get();
  const double seconds = std::max(0.0, (race.hours() - hoursBeforeEnd) * 3600.0);
  const int64_t target = static_cast<int64_t>(seconds * 1000.0 * TimeScaleOf(CurrentSession().LiveSessionInfo));
  for (auto _ : state) benchmark::DoNotOptimize(BuildReplayState(CurrentSession(), target));
  state.counters["cars"] = CurrentSession().ReplayState.Competitors.Length();
  ReturnReplayToLive(CurrentSession());
  PointDisplayArrays(CurrentSession());
}

void BM_BuildReplayStateHour23(benchmark::State& state) { RebuildAt(state, 1.0); }
void BM_BuildReplayStateHour12(benchmark::State& state) { RebuildAt(state, 12.0); }

void BM_RecalculatePasses(benchmark::State& state) {
  LoadedRace::Get();
  int32_t iterations = 0;
  int32_t captions = 0;
  RecalculatePassesHooks hooks;
  hooks.caption = [&](const QString&) { ++captions; };
  for (auto _ : state) iterations = RecalculatePassesWithProgress(CurrentSession(), hooks).iterations;
  state.counters["iterations"] = iterations;
  state.counters["captions"] = captions;
}

// A fresh model and session database for one play of the race.
class FreshSession {
 public:
  FreshSession() {
    ResetModelGlobals();
    decoder.CreateFilters();
    CurrentSettings().DatabaseEnabled = true;
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("race");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("play.abs"), true);
  }
  ~FreshSession() {
    CloseSessionDatabase(CurrentSession());
    decoder.ReleaseFilters();
  }
  TRMON decoder{CurrentSession()};
};

const QByteArray& RaceBytes() {
  static const QByteArray log = [] {
    RaceOptions options;
    options.Hours = RaceHours();
    return RaceLog(options);
  }();
  return log;
}

void BM_HeadlessReplay(benchmark::State& state) {
  LoadedRace::Get();
  for (auto _ : state) {
    state.PauseTiming();
    {
      FreshSession session;
      InputDrain drain(session.decoder);
      state.ResumeTiming();
      ReplayRawLog(RaceBytes(), session.decoder, drain);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

// Line by line as the Play loop reads them: each line appended, paced at 99, and drained when the
// burst ends.
void BM_PlayLoopSpeed99(benchmark::State& state) {
  LoadedRace::Get();
  const QByteArray& log = RaceBytes();
  int64_t drains = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      FreshSession session;
      InputDrain drain(session.decoder);
      ReplayPacer pacer(ReplayPacer::Hooks{});
      ClearRawFeed();
      state.ResumeTiming();
      int32_t burst = 0;
      qsizetype start = 0;
      while (start < log.size()) {
        qsizetype end = log.indexOf('\n', start);
        if (end < 0) end = log.size() - 1;
        const QByteArray line = log.mid(start, end + 1 - start);
        start = end + 1;
        AppendRawFeed(line);
        ++burst;
        if (ContinueReplayBurst(99, line, burst)) continue;
        drain.DrainRawFeed();
        ++drains;
        burst = 0;
        pacer.AfterLine(99, line, 0, start, log.size());
      }
      drain.DrainRawFeed();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["drains"] = static_cast<double>(drains);
}

// The race's log written into the data folder under `name`; empty, the benchmark told, when it
// cannot be written.
QString WrittenRaceLog(benchmark::State& state, const QString& name) {
  const QString logFile = DataFolder + name;
  QFile file(logFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(RaceBytes()) != RaceBytes().size()) {
    state.SkipWithError("cannot write the race log");
    return {};
  }
  return logFile;
}

// A fresh main window with the log loaded for play at speed 99, its timers stopped and the database
// on; null, the benchmark told, when the log does not open.
std::unique_ptr<TfrmMain> WindowAtSpeed99(benchmark::State& state, ShellUi& ui, const QString& logFile) {
  ResetModelGlobals();
  ClearRawFeed();
  MainStart start;
  start.Arguments = {QStringLiteral("teskaro"), QStringLiteral("-offline")};
  auto window = std::make_unique<TfrmMain>(ui, start);
  window->show();
  window->DisplayTimer().stop();
  window->InputTimer().stop();
  window->StatusTimer().stop();
  CurrentSettings().DatabaseEnabled = true;
  if (!window->Replay().OpenReplayFile(logFile)) {
    state.SkipWithError("cannot open the race log");
    return nullptr;
  }
  window->Replay().PlaybackSpeed = 99;
  window->Replay().setPlaybackSpeed(nullptr);
  return window;
}

// The main window's Play loop over the race's log file: pacing, bursts, the drain with the window's
// steps and one transaction between pumps, database on.
void BM_WindowPlaySpeed99(benchmark::State& state) {
  LoadedRace::Get();
  const QString logFile = WrittenRaceLog(state, QStringLiteral("race.log"));
  if (logFile.isEmpty()) return;
  ShellUi ui;
  int64_t cars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      const std::unique_ptr<TfrmMain> opened = WindowAtSpeed99(state, ui, logFile);
      if (!opened) break;
      TfrmMain& window = *opened;
      state.ResumeTiming();
      window.Replay().ClickPlay();
      state.PauseTiming();
      cars = CurrentSession().LiveCompetitors.Length();
      window.FormClose();
    }
    CloseSessionDatabase(CurrentSession());
    state.ResumeTiming();
  }
  state.counters["cars"] = static_cast<double>(cars);
}

// Play Until an hour before the race's end, through the main window's loop as the last one: the
// stop point armed must cost no more than the play it cuts short (compare BM_WindowPlaySpeed99 with
// a race an hour shorter).
void BM_WindowPlayUntilHourBeforeEnd(benchmark::State& state) {
  LoadedRace::Get();
  const QString logFile = WrittenRaceLog(state, QStringLiteral("until.log"));
  if (logFile.isEmpty()) return;
  const int32_t stopSeconds = static_cast<int32_t>(std::max(0.0, RaceHours() - 1.0) * 3600.0);
  ShellUi ui;
  double reached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      const std::unique_ptr<TfrmMain> opened = WindowAtSpeed99(state, ui, logFile);
      if (!opened) break;
      TfrmMain& window = *opened;
      SetStopPointFromText(window.Replay().ReplayStop, SecondsToTimeText(true, 0, stopSeconds));
      state.ResumeTiming();
      window.Replay().ClickPlay();
      state.PauseTiming();
      reached = CurrentSession().LiveSessionInfo.ElapsedTime;
      window.FormClose();
    }
    CloseSessionDatabase(CurrentSession());
    state.ResumeTiming();
  }
  state.counters["stop_s"] = stopSeconds;
  state.counters["reached_s"] = reached;
}

// The close after the race was played through the main window (speed 99, database on): the time
// until the window is closed (FormClose: its session saved in the background, the database
// closed), and the time the process then waits for the save to be on disk.
void BM_WindowCloseAfterReplay(benchmark::State& state) {
  LoadedRace::Get();
  const QString logFile = WrittenRaceLog(state, QStringLiteral("close.log"));
  if (logFile.isEmpty()) return;
  ShellUi ui;
  double behindMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      const std::unique_ptr<TfrmMain> opened = WindowAtSpeed99(state, ui, logFile);
      if (!opened) break;
      TfrmMain& window = *opened;
      window.Replay().ClickPlay();
      state.ResumeTiming();
      window.FormClose();
      state.PauseTiming();
      QElapsedTimer behind;
      behind.start();
      for (const QString& failure : WaitForSessionSaves()) std::fprintf(stderr, "%s\n", qPrintable(failure));
      behindMs = static_cast<double>(behind.nsecsElapsed()) / 1e6;
    }
    CloseSessionDatabase(CurrentSession());
    state.ResumeTiming();
  }
  state.counters["saveBehind_ms"] = behindMs;
}

}  // namespace

BENCHMARK(BM_BuildReplayStateHour23)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildReplayStateHour12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculatePasses)->Unit(benchmark::kMillisecond)->Iterations(1);
// These two replace the model: they run last.
BENCHMARK(BM_HeadlessReplay)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayLoopSpeed99)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowPlaySpeed99)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowPlayUntilHourBeforeEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowCloseAfterReplay)->Unit(benchmark::kMillisecond)->Iterations(1);
