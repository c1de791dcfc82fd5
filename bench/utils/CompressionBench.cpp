#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>
#include <random>
#include <zlib.h>

#include "utils/Compression.h"
#include "utils/ParallelDeflate.h"

namespace {

void AppendInt(QByteArray& out, int64_t value, int bytes) {
  char raw[8];
  qToLittleEndian(value, raw);
  out.append(raw, bytes);
}

void AppendText(QByteArray& out, const QString& text) {
  AppendInt(out, text.size(), 4);
  out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// About 64 MB laid out as a snapshot holds laps: fixed-width numbers that vary from lap to lap,
// UTF-16 names and statuses that repeat, fifteen sections a lap.
const QByteArray& SnapshotLikeData() {
  static const QByteArray data = [] {
    QByteArray out;
    out.reserve(65 * 1000 * 1000);
    std::mt19937 random(24);
    const QString green = "G", track = "T", driver = "Driver Name";
    for (int32_t lap = 1; out.size() < 64 * 1000 * 1000; ++lap) {
      for (int32_t car = 1; car <= 60; ++car) {
        const int64_t lapTime = 120000 + int64_t(random() % 5000), elapsed = int64_t(lap) * 122500 + car * 37;
        AppendInt(out, lap, 4);
        AppendInt(out, lapTime, 8);
        AppendInt(out, elapsed, 8);
        AppendInt(out, 43200000 + elapsed, 8);
        AppendText(out, track);
        AppendText(out, green);
        AppendText(out, driver);
        for (int32_t s = 0; s < 15; ++s) {
          AppendInt(out, lap, 4);
          AppendText(out, QStringLiteral("S%1").arg(s + 1));
          AppendInt(out, 8000 + int32_t(random() % 400), 4);
          AppendInt(out, elapsed - lapTime + s * 8200, 4);
          AppendText(out, green);
        }
      }
    }
    return out;
  }();
  return data;
}

// The single zlib stream the program wrote before blocks: the baseline for time and size.
void BM_CompressSnapshotLikeDataOneStream(benchmark::State& state) {
  const QByteArray& data = SnapshotLikeData();
  QByteArray out(qsizetype(compressBound(uLong(data.size()))), Qt::Uninitialized);
  uLongf packed = 0;
  for (auto _ : state) {
    packed = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &packed, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ratio%"] = 100.0 * double(packed) / double(data.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_CompressSnapshotLikeDataOneStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// CompressBytes as the program calls it; arg 0 = every hardware thread.
void BM_CompressSnapshotLikeData(benchmark::State& state) {
  const QByteArray& data = SnapshotLikeData();
  SetCompressionThreadCount(int(state.range(0)));
  qsizetype packed = 0;
  for (auto _ : state) {
    const QByteArray out = CompressBytes(data);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["threads"] = CompressionThreadCount();
  state.counters["ratio%"] = 100.0 * double(packed) / double(data.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
  SetCompressionThreadCount(0);
}
BENCHMARK(BM_CompressSnapshotLikeData)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Block size against speed and size on every thread: larger blocks lose less at the cuts, smaller
// ones keep the threads busier.
void BM_ParallelDeflateBlockSize(benchmark::State& state) {
  const QByteArray& data = SnapshotLikeData();
  qsizetype packed = 0;
  for (auto _ : state) {
    packed = 0;
    ParallelDeflate(
        BlocksOf(data, state.range(0) * 1024), [&](const QByteArray& piece) { packed += piece.size(); },
        CompressionThreadCount());
  }
  state.counters["ratio%"] = 100.0 * double(packed) / double(data.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_ParallelDeflateBlockSize)
    ->ArgName("KiB")
    ->Arg(128)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
