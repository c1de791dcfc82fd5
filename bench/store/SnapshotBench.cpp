#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "../common/ProcessFigures.h"

#include "model/ModelSettings.h"
#include "store/BlockCodec.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

namespace {

// A 24-hour race as the live model holds it at the flag: 60 cars, 700 laps each, 15 sections a
// lap; with crossings, 16 timing-line crossings a lap as well.
void BuildRace(bool withCrossings) {
  ResetModelGlobals();
  std::mt19937 random(24);
  CurrentSession().TrackData.Venue = "SEB";
  CurrentSession().TrackData.TrackName = "Sebring International Raceway";
  CurrentSession().TrackData.Sections.SetLength(15);
  for (int32_t s = 0; s < 15; ++s) CurrentSession().TrackData.Sections[s].Name = QStringLiteral("S%1").arg(s + 1);
  CurrentSession().TrackData.TimeLines.SetLength(16);
  for (int32_t l = 0; l < 16; ++l) CurrentSession().TrackData.TimeLines[l].Name = QStringLiteral("T%1").arg(l + 1);
  CurrentSession().LiveSessionInfo.EventName = "Twelve Hours";
  CurrentSession().LiveSessionInfo.RunName = "Race";
  CurrentSession().LiveSessionInfo.SessionCode = "R";
  CurrentSession().LiveSessionInfo.TimeScale = 1;

  const QString green = "G", track = "T", driver = "Driver Name";
  CurrentSession().LiveCompetitors.SetLength(60);
  for (int32_t c = 0; c < 60; ++c) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
    car.RegNr = car.Number = QString::number(c + 1);
    car.ClassName = "GTD";
    car.TeamName = "Team " + car.Number;
    car.Drivers.SetLength(3);
    car.LapTimes.SetLength(701);
    int64_t elapsed = 0;
    for (int32_t k = 1; k <= 700; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      lap.LapTime = 120000 + int64_t(random() % 5000);
      elapsed += lap.LapTime;
      lap.ElapsedTime = elapsed;
      lap.TOD = 43200000 + elapsed;
      lap.LapStatus = track;
      lap.TrackStatus = green;
      lap.Driver = driver;
      lap.SectionTimes.SetLength(15);
      int32_t sectionEnd = int32_t(elapsed - lap.LapTime);
      for (int32_t s = 0; s < 15; ++s) {
        TSectionTimes& section = lap.SectionTimes[s];
        section.Lap = k;
        section.Section = CurrentSession().TrackData.Sections[s].Name;
        section.SectionTime = 8000 + int32_t(random() % 400);
        sectionEnd += section.SectionTime;
        section.ElapsedTime = sectionEnd;
        section.TrackStatus = green;
      }
      if (withCrossings) {
        lap.Crossings.SetLength(16);
        for (int32_t l = 0; l < 16; ++l) {
          TCrossingInfo& crossing = lap.Crossings[l];
          crossing.Number = car.Number;
          crossing.ElapsedTime = elapsed - lap.LapTime + l * 7500;
          crossing.TOD = 43200000 + crossing.ElapsedTime;
          crossing.Lap = k;
          crossing.TrackStatus = green;
          crossing.TimeLine = CurrentSession().TrackData.TimeLines[l].Name;
        }
      }
    }
    car.Laps = 700;
    car.BestLaps = car.LapTimes.Copy();
  }
  CurrentSession().FlagPeriods.SetLength(12);
}

void BM_WriteSessionSnapshot(benchmark::State& state) {
  BuildRace(state.range(0) != 0);
  qint64 size = 0;
  for (auto _ : state) {
    QByteArray bytes;
    WriteSessionSnapshot(CurrentSession(), bytes);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["MB"] = double(size) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_WriteSessionSnapshot)->ArgName("crossings")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The cars' block alone, encoded on 1 or 8 threads into a fresh buffer each time (as the close does).
void BM_EncodeCars(benchmark::State& state) {
  BuildRace(true);
  const int threads = int(state.range(0));
  for (auto _ : state) {
    QByteArray bytes;
    {
      ByteWriter writer(bytes);
      writer.Reserve(BlockSizeOf(CurrentSession().LiveCompetitors));
      WriteBlockInParallelOf(writer, CurrentSession().LiveCompetitors, threads);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeCars)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What saving a ".bin" file and the relay's session transfer do: the snapshot, then zlib at
// kSnapshotDeflateLevel (level 9 before); the closing window's save deflates at kQuickDeflateLevel.
void BM_WriteAndCompressSessionSnapshot(benchmark::State& state) {
  BuildRace(state.range(0) != 0);
  const int level = int(state.range(1));
  qint64 size = 0, compressedSize = 0;
  for (auto _ : state) {
    QByteArray bytes;
    WriteSessionSnapshot(CurrentSession(), bytes);
    const QByteArray compressed = CompressBytes(bytes, level);
    size = bytes.size();
    compressedSize = compressed.size();
    benchmark::DoNotOptimize(compressed.data());
  }
  state.counters["MB"] = double(size) / 1e6;
  state.counters["zMB"] = double(compressedSize) / 1e6;
}
BENCHMARK(BM_WriteAndCompressSessionSnapshot)
    ->ArgNames({"crossings", "level"})
    ->ArgsProduct({{0, 1}, {9, kSnapshotDeflateLevel, kQuickDeflateLevel}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader's decoding of the same race (no rebuild).
void BM_DecodeSessionSnapshot(benchmark::State& state) {
  BuildRace(state.range(0) != 0);
  QByteArray bytes;
  WriteSessionSnapshot(CurrentSession(), bytes);
  for (auto _ : state) {
    SessionSnapshot snapshot;
    qsizetype position = 0;
    benchmark::DoNotOptimize(DecodeSessionSnapshot(bytes, position, snapshot));
  }
}
BENCHMARK(BM_DecodeSessionSnapshot)->ArgName("crossings")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The closing window's save of the race: the time until the model is free again (modelFree_ms, what
// the close waits for), the whole save to its file (the benchmark's time), and the memory the save
// held only while it ran (transient_MB: the process's peak above what it holds before and after).
void BM_SaveSessionInBackground(benchmark::State& state) {
  BuildRace(true);
  QTemporaryDir folder;
  CurrentSettings().DatabaseFolder = folder.path() + QLatin1Char('/');
  double modelFreeMs = 0, peakAddedMb = 0;
  qint64 fileSize = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentMb();
    const bool reset = ResetPeakResident();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    SaveSessionStreamInBackground(CurrentSession(), HeadlessSessionUi());
    WaitForSessionSnapshots();
    modelFreeMs = double(timer.nsecsElapsed()) / 1e6;
    const QStringList failures = WaitForSessionSaves();
    if (!failures.isEmpty()) {
      state.SkipWithError(qPrintable(failures.join(QLatin1Char(' '))));
      break;
    }
    state.PauseTiming();
    peakAddedMb = reset ? PeakResidentMb() - std::max(before, ResidentMb()) : 0;
    fileSize = QFileInfo(AutomaticSessionFileName(CurrentSession())).size();
    state.ResumeTiming();
  }
  state.counters["modelFree_ms"] = modelFreeMs;
  state.counters["transient_MB"] = peakAddedMb;
  state.counters["file_MB"] = double(fileSize) / 1e6;
}
BENCHMARK(BM_SaveSessionInBackground)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Sessions that end faster than they are saved (a feed looped at full speed): each ended session is
// saved in the background while the next one fills the model. peakAbove_MB: the process's peak above
// one live session, against the number of sessions; it stays at one session and one save.
void BM_SessionsEndingFasterThanSaved(benchmark::State& state) {
  QTemporaryDir folder;
  CurrentSettings().DatabaseFolder = folder.path() + QLatin1Char('/');
  double peakAboveMb = 0;
  for (auto _ : state) {
    BuildRace(false);
    const double oneSession = ResidentMb();
    const bool reset = ResetPeakResident();
    for (int64_t s = 0; s < state.range(0); ++s) {
      SaveSessionStreamInBackground(CurrentSession(), HeadlessSessionUi());
      WaitForSessionSnapshots();
      BuildRace(false);
    }
    const QStringList failures = WaitForSessionSaves();
    if (!failures.isEmpty()) {
      state.SkipWithError(qPrintable(failures.join(QLatin1Char(' '))));
      break;
    }
    peakAboveMb = reset ? PeakResidentMb() - oneSession : 0;
  }
  state.counters["sessions"] = double(state.range(0));
  state.counters["peakAbove_MB"] = peakAboveMb;
}
BENCHMARK(BM_SessionsEndingFasterThanSaved)
    ->ArgName("sessions")
    ->Arg(1)
    ->Arg(3)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Loading the race's ".bin" file (level 9) into an empty model, rebuild and session database
// included; transient_MB: the peak above what the loaded session holds. Without crossings: with them the stream passes
// the load's limit.
void BM_LoadSessionFile(benchmark::State& state) {
  BuildRace(false);
  QTemporaryDir folder;
  CurrentSettings().DatabaseFolder = folder.path() + QLatin1Char('/');
  const QString file = folder.filePath(QStringLiteral("race.bin"));
  WriteFileAtomically(file, [](QIODevice& out) { out.write(CompressedSessionSnapshot(CurrentSession())); });
  double peakAddedMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CloseSessionDatabase(CurrentSession());
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folder.path() + QLatin1Char('/');
    const bool reset = ResetPeakResident();
    state.ResumeTiming();
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    QString error;
    if (!LoadCompressedSessionSnapshot(CurrentSession(), in, HeadlessSessionUi(), &error)) {
      state.SkipWithError(qPrintable(error));
      break;
    }
    state.PauseTiming();
    peakAddedMb = reset ? PeakResidentMb() - ResidentMb() : 0;
    state.ResumeTiming();
  }
  CloseSessionDatabase(CurrentSession());
  state.counters["transient_MB"] = peakAddedMb;
  state.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_LoadSessionFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
