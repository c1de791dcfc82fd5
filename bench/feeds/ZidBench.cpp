/*
 * Times two parts of the ZID path on a made-up stream: the client's line cutting and dispatch, and
 * the relay's fan-out to stations. ZidStream builds the bytes, and both benchmarks feed them in
 * chunks of 16,384 bytes that pay no heed to line ends. The client is driven by hand, one timer
 * call after each chunk, and its line count is checked at the end. The relay works on the
 * benchmark's thread against CountingStations on another, whose byte counts pace the sending and
 * show whether the whole stream arrived.
 */
#include "feeds/ZidClient.h"
#include "feeds/ZidRelay.h"

#include "BenchApp.h"
#include "CountingStations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <vector>

#include "model/Session.h"
#include "store/SessionUi.h"

namespace {

// A stream as the provider sends it: standings of 40 cars, laps, live events, weather, answers.
QByteArray ZidStream(int32_t lines) {
  QByteArray stream;
  for (int32_t n = 0; n < lines; ++n) {
    const QByteArray car = QByteArray::number(n % 40 + 1);
    switch (n % 5) {
      case 0:
        stream += "JSON:" + QByteArray::number(n) +
                  ":timing.session.standings:{\"timing\":{\"session\":{\"standings\":[{"
                  "\"participantNumber\":\"" +
                  car + "\",\"position\":" + QByteArray::number(n % 40 + 1) +
                  ",\"laps\":" + QByteArray::number(n / 40) +
                  ",\"gapFirst\":12345,\"gapPrevious\":678,"
                  "\"lastLapTime\":101234,\"bestLapTime\":99876,\"inPit\":false,\"lastPassing\":1700000000123}]}}}\r\n";
        break;
      case 1:
        stream += "JSON:" + QByteArray::number(n) +
                  ":timing.analysis:{\"timing\":{\"analysis\":{\"laps\":[{"
                  "\"participantNumber\":\"" +
                  car + "\",\"lap\":" + QByteArray::number(n / 40) +
                  ",\"time\":101234,\"sectors\":[33000,34000,34234],\"timestamp\":1700000000123}]}}}\r\n";
        break;
      case 2:
        stream += "JSON:" + QByteArray::number(n) +
                  ":timing.liveEvents:{\"timing\":{\"liveEvents\":{\"events\":[{"
                  "\"participantNumber\":\"" +
                  car + "\",\"loop\":\"T2\",\"timestamp\":1700000000123}]}}}\r\n";
        break;
      case 3:
        stream += "JSON:" + QByteArray::number(n) +
                  ":weather:{\"weather\":{\"airTemp\":21.5,\"trackTemp\":30.25,"
                  "\"humidity\":40,\"windSpeed\":3.5,\"timestamp\":1700000000123}}\r\n";
        break;
      default: stream += "ACK:" + QByteArray::number(n) + "::\r\n";
    }
  }
  return stream;
}

// The cutter and the dispatcher (fields, answers, parsing, routing) with decoders that do nothing,
// the stream arriving in 16 KB chunks.
void BM_ZidCutAndDispatch(benchmark::State& state) {
  EnsureBenchApp();
  const int32_t lines = static_cast<int32_t>(state.range(0));
  const QByteArray stream = ZidStream(lines);
  ZidClient client(CurrentSession(), HeadlessSessionUi());
  // The loop below calls tmrProcessZIDTimer itself after each chunk, so processing happens at
  // fixed points in the stream.
  client.ManualTimers = true;
  for (const char* name : {"ProcessSession", "ProcessAnalysis", "ProcessLiveEvents", "ProcessWeather",
                           "ProcessRaceControl", "ProcessGps", "ProcessRGps"})
    client.Decoders().Set(QLatin1String(name), [](ZidClient&, const TJson&) {});
  for (auto _ : state) {
    for (qsizetype at = 0; at < stream.size(); at += 16384) {
      client.ReceiveChunk(stream.mid(at, 16384));
      client.tmrProcessZIDTimer();
    }
  }
  // One client serves all iterations, so proccount is compared with the sum: 3 iterations of
  // 100,000 lines must give 300,000. The stream ends on a line end, so no piece of a line is
  // carried into the next iteration.
  if (client.proccount != int64_t(lines) * state.iterations()) state.SkipWithError("lines lost");
  state.counters["lines/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(double(stream.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZidCutAndDispatch)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ZID relay's share: each received chunk goes to every station.
void BM_ZidRelayFanOut(benchmark::State& state) {
  EnsureBenchApp();
  const int stationCount = static_cast<int>(state.range(1));
  const QByteArray stream = ZidStream(static_cast<int32_t>(state.range(0)));
  const qint64 banner = qint64(qstrlen(kZidRelayBanner)) + 2;
  for (auto _ : state) {
    state.PauseTiming();
    ZidRelayServer relay;
    relay.Listen(0, QStringLiteral("127.0.0.1"));
    QThread thread;
    auto* stations = new CountingStations(stationCount);
    stations->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(stations, [stations, port = relay.Port()] { stations->Connect(port); });
    QDeadlineTimer ready(10000);
    while ((relay.ClientCount() < stationCount || stations->Least() < banner) && !ready.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.ResumeTiming();

    // The provider's stream arrives no faster than the stations take it: keep at most 4 MB in flight,
    // well under the bound past which a station counts as stalled.
    QDeadlineTimer done(60000);
    for (qsizetype at = 0; at < stream.size() && !done.hasExpired(); at += 16384) {
      relay.Broadcast(stream.mid(at, 16384));
      QCoreApplication::processEvents();
      // Here at is the start of the chunk just sent, so the bound leaves that chunk out: if a
      // station has only its banner, the first wait comes at offset 4,210,688, one chunk past
      // 4,194,304.
      while (banner + at - stations->Least() > (qint64(4) << 20) && !done.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    while (stations->Least() < banner + stream.size() && !done.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    state.PauseTiming();
    // Taken before the relay closes and the stations are deleted, as both values come from the
    // live objects.
    const bool whole = stations->Least() >= banner + stream.size() && relay.ClientCount() == stationCount;
    relay.Close();
    QMetaObject::invokeMethod(
        stations, [stations] { delete stations; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    if (!whole) {
      state.SkipWithError("a station lost bytes or was dropped");
      // Leaves only after the thread has ended and the stations are gone, so a failed round leaves
      // nothing running behind it.
      break;
    }
    state.ResumeTiming();
  }
  state.counters["MB/s per station"] =
      benchmark::Counter(double(stream.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["lines/s"] =
      benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time is used because much of the work runs on the stations' thread, which this thread's CPU
// time would not show.
BENCHMARK(BM_ZidRelayFanOut)->Args({200000, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
