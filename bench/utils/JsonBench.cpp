/*
 * Times the JSON classes in both directions on one synthetic message: bytes to tree, then tree to
 * bytes. The message is built through the same object and array setters and serialized before the
 * timed loops start, so its construction stays out of the figures. Both benchmarks report
 * throughput against the UTF-8 size of that message, which keeps their rates comparable.
 */
#include <benchmark/benchmark.h>

#include "utils/JsonParser.h"
#include "utils/JsonValue.h"

namespace {

// A live-timing message of about 1 MB: cars with laps, sectors, texts with escapes and nulls.
QByteArray LiveTimingMessage() {
  TJsonObject root;
  TJsonObject* timing = root.SetObject(QStringLiteral("timing"));
  timing->SetString(QStringLiteral("session"), QStringLiteral("Race 1"));
  TJsonArray* events = timing->SetArray(QStringLiteral("liveEvents"));
  int i = 0;
  // The size is known only by serializing the whole tree, so cars go in by the hundred between
  // checks. The result therefore passes 1,000,000 bytes by less than one batch.
  while (root.ToUtf8().size() < 1000000) {
    for (int k = 0; k < 100; ++k, ++i) {
      TJsonObject* car = events->AppendObject();
      car->SetString(QStringLiteral("carNumber"), QString::number(i % 60 + 1));
      car->SetString(QStringLiteral("driver"), QStringLiteral("J\u00FCrgen \"Jay\" M\u00FCller"));
      car->SetString(QStringLiteral("class"), i % 3 ? QStringLiteral("GTP") : QStringLiteral("GTD PRO"));
      // With 60 car numbers, i = 60 is car 1 again, now on lap 2.
      car->SetNumber(QStringLiteral("lap"), i / 60 + 1);
      car->SetNumber(QStringLiteral("lapTime"), 83.456 + (i % 97) * 0.013);
      car->SetNumber(QStringLiteral("speed"), 245.7 - (i % 13) * 1.25e-1);
      car->SetString(QStringLiteral("timestamp"), QStringLiteral("2024-05-01T12:30:00.250-05:00"));
      car->SetFalse(QStringLiteral("inPit"));
      car->SetNull(QStringLiteral("penalty"));
      TJsonArray* sectors = car->SetArray(QStringLiteral("sectors"));
      for (int s = 0; s < 3; ++s) {
        TJsonObject* sector = sectors->AppendObject();
        sector->SetNumber(QStringLiteral("id"), s + 1);
        sector->SetNumber(QStringLiteral("time"), 27.812 + s * 0.5 + (i % 7) * 0.001);
        sector->SetString(QStringLiteral("flag"), QStringLiteral("G"));
      }
    }
  }
  return root.ToUtf8();
}

void BM_JsonParseLiveTimingMessage(benchmark::State& state) {
  const QByteArray message = LiveTimingMessage();
  // One parser serves all iterations, so its construction is not timed.
  TJsonParser parser;
  for (auto _ : state) {
    JsonPtr tree = parser.ParseUtf8(message);
    benchmark::DoNotOptimize(tree.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_JsonParseLiveTimingMessage)->Unit(benchmark::kMillisecond);

void BM_JsonWriteLiveTimingMessage(benchmark::State& state) {
  const QByteArray message = LiveTimingMessage();
  TJsonParser parser;
  // Parsed once outside the loop, leaving just the serialization to be measured.
  const JsonPtr tree = parser.ParseUtf8(message);
  for (auto _ : state) {
    QByteArray text = tree->ToUtf8();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
BENCHMARK(BM_JsonWriteLiveTimingMessage)->Unit(benchmark::kMillisecond);

}  // namespace
