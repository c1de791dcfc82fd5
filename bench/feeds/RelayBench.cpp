/*
 * Measures how fast a RelayServer passes lines on to many stations over local TCP. The relay runs
 * on the benchmark's thread, while the CountingStations object lives on a thread of its own and
 * counts the bytes that arrive. Broadcast hands over ready-made batches, and processEvents lets
 * the relay's sockets work in between. A round ends when Least(), polled from this thread, reaches
 * the banner plus the bytes sent.
 */
#include "feeds/RelayServer.h"

#include "CountingStations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// QCoreApplication keeps references to argc and argv, so they are static like the application
// itself, which the first call creates.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "bench_feeds";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The relay's share of a feed: lines arrive in batches as the input thread reads them, and each
// batch goes to every station.
void BM_RelayFanOut(benchmark::State& state) {
  App();
  const int32_t totalLines = static_cast<int32_t>(state.range(0));
  const int stationCount = static_cast<int>(state.range(1));
  constexpr int32_t kLinesPerBatch = 64;
  constexpr qint64 kBanner = 23;  // "Dravolin Relay Server" CR LF
  std::vector<QByteArray> batches;
  for (int32_t i = 0; i < 256; ++i) {
    QByteArray batch;
    for (int32_t j = 0; j < kLinesPerBatch; ++j) {
      const int32_t n = i * kLinesPerBatch + j;
      batch += "$G," + QByteArray::number(n % 40 + 1) + ",\"" + QByteArray::number(n % 99 + 1) +
               "\",123,\"01:23:45.678\"\r\n";
    }
    batches.push_back(batch);
  }
  // Walks the batches exactly as the timed loop does, so the byte target matches what is sent:
  // 1,000,000 lines are 15,625 batches of 64, taken in turn from the 256 prepared ones.
  qint64 bytesPerRound = 0;
  for (int32_t sent = 0, b = 0; sent < totalLines; sent += kLinesPerBatch, b = (b + 1) % 256)
    bytesPerRound += batches[b].size();

  for (auto _ : state) {
    state.PauseTiming();
    RelayServer relay;
    relay.Listen(QStringLiteral("127.0.0.1"), 0);
    // The burst runs far ahead of the stations; the drop policy is not what is measured here.
    relay.SetDropThreshold(qint64(1) << 30);
    relay.SetSendBudget(qint64(16) << 30);
    QThread thread;
    auto* stations = new CountingStations(stationCount);
    stations->moveToThread(&thread);
    thread.start();
    // Runs Connect on the stations' thread, where they were moved; the port is read here, at
    // capture, since the relay belongs to this thread.
    QMetaObject::invokeMethod(stations, [stations, port = relay.Port()] { stations->Connect(port); });
    QDeadlineTimer ready(10000);
    while (relay.ClientCount() < stationCount && !ready.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QDeadlineTimer bannered(10000);
    while (stations->Least() < kBanner && !bannered.hasExpired()) QCoreApplication::processEvents();
    state.ResumeTiming();

    for (int32_t sent = 0, b = 0; sent < totalLines; sent += kLinesPerBatch, b = (b + 1) % 256) {
      relay.Broadcast(batches[b]);
      QCoreApplication::processEvents();
    }
    QDeadlineTimer done(60000);
    while (stations->Least() < kBanner + bytesPerRound && !done.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    state.PauseTiming();
    if (stations->Least() < kBanner + bytesPerRound || relay.ClientCount() != stationCount)
      state.SkipWithError("a station lost lines or was dropped");
    relay.Close();
    // The stations are deleted on their own thread, and the blocking call waits for that, so it
    // must come before quit() ends the event loop that serves it.
    QMetaObject::invokeMethod(
        stations, [stations] { delete stations; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    state.ResumeTiming();
  }
  state.counters["lines/s"] = benchmark::Counter(double(totalLines) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB/s per station"] =
      benchmark::Counter(double(bytesPerRound) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayFanOut)->Args({1000000, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
