#pragma once

// The timed loop the drain benchmarks share: each iteration replays a log through a fresh decoder
// and drain, from a reset model, with the session database on disk or without it.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <ctime>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace drainbench {

// Peak resident set of this process in kB (VmHWM), 0 when unknown.
inline double PeakResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
  return 0;
}

struct DrainTotals {
  int64_t Lines = 0;
  int64_t Errors = 0;
  // Wall time from the first line to the last row on disk: the replay and the close that waits for
  // the writer's backlog (the timed part leaves the close out).
  double WallSeconds = 0;
  // CPU time of the whole process over the same span: the drain and the session file's writer (the
  // close's index building included), as the program's user and system time counts them.
  double ProcessCpuSeconds = 0;
};

// CPU seconds the whole process has used so far.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// `name` names the program and its session files in a temporary data folder. backgroundWrites:
// the session file's writer thread takes the rows (the program's default); false writes them on
// the drain's thread.
inline DrainTotals ReplayDrains(benchmark::State& state, const QByteArray& log, const QString& name, bool database,
                                bool backgroundWrites = true) {
  QTemporaryDir dir;
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + name;
  // No application object here: name the program so that nothing asks Qt for it.
  ProgramIdentity identity;
  identity.ProgramFile = DataFileBase;
  SetProgramIdentity(identity);
  DrainTotals totals;
  for (auto _ : state) {
    state.PauseTiming();
    ResetModelGlobals();
    TRMON decoder{CurrentSession()};
    decoder.CreateFilters();
    CurrentSettings().DatabaseEnabled = database;
    if (database) {
      SessionDatabaseSetup setup;
      setup.databaseFolder = DataFolder;
      setup.dataFolder = DataFolder;
      setup.programFileName = name;
      setup.backgroundWrites = backgroundWrites;
      OpenSessionDatabase(CurrentSession(), setup, name + QStringLiteral(".abs"), true);
    }
    InputDrain drain(decoder);
    QElapsedTimer wall;
    state.ResumeTiming();
    const double cpuAtStart = ProcessCpuSeconds();
    wall.start();
    const LogReplayStats stats = ReplayRawLog(log, decoder, drain);
    totals.Lines += stats.Lines;
    totals.Errors += stats.ErrorLogEntries;
    state.PauseTiming();
    // The writer's backlog is committed outside the timing: its thread is not the drain's.
    CloseSessionDatabase(CurrentSession());
    totals.WallSeconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
    totals.ProcessCpuSeconds += ProcessCpuSeconds() - cpuAtStart;
    decoder.ReleaseFilters();
    state.ResumeTiming();
  }
  return totals;
}

}  // namespace drainbench
