// Lines per second through the feed buffer, the decoder and the drain for a long log: the real
// capture of a test session repeated, with and without the session database.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "DrainBenchSupport.h"

namespace {

QByteArray Capture() {
  // The capture lies in the source tree beside this folder.
  const QString source = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath();
  QFile file(source + QStringLiteral("/../../tests/data/rmon/2009_Sebring_ALMS_Session_4.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void RmonDrain(benchmark::State& state, bool database) {
  const QByteArray once = Capture();
  if (once.isEmpty()) {
    state.SkipWithError("capture missing");
    return;
  }
  QByteArray log;
  for (int i = 0; i < 10; ++i) log += once;  // ten sessions' worth, about 164,000 lines
  const int64_t lines = drainbench::ReplayDrains(state, log, QStringLiteral("bench"), database).Lines;
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_RmonDrainNoDatabase(benchmark::State& state) { RmonDrain(state, false); }
void BM_RmonDrainWithDatabase(benchmark::State& state) { RmonDrain(state, true); }

}  // namespace

BENCHMARK(BM_RmonDrainNoDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RmonDrainWithDatabase)->Unit(benchmark::kMillisecond);
