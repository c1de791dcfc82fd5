// What the results feed's own format costs before any model work: each line of a generated race is
// framed, trimmed, decoded from Windows-1252 and cut into fields, and every field is read as a
// number or a feed time, as the decoder reads them. The drain's lines/s can come no closer to this
// than the model work each record asks for (BM_RaceDrain* run the same races).

#include <benchmark/benchmark.h>

#include <map>

#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"
#include "utils/TextRoutines.h"

namespace {

const QByteArray& FloorRace(int hours, int cars) {
  static std::map<std::pair<int, int>, QByteArray> logs;
  QByteArray& log = logs[{hours, cars}];
  if (log.isEmpty()) {
    RaceOptions options;
    options.Hours = hours;
    options.Cars = cars;
    log = RaceLog(options);
  }
  return log;
}

void BM_RaceFormatFloor(benchmark::State& state) {
  const QByteArray& log = FloorRace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const QString delim = QStringLiteral(",");
  int64_t lines = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    qsizetype start = 0;
    const char* data = log.constData();
    while (start < log.size()) {
      qsizetype end = log.indexOf('\n', start);
      if (end < 0) end = log.size();
      qsizetype from = start;
      qsizetype to = end;
      while (from < to && static_cast<unsigned char>(data[from]) <= 32) ++from;
      while (to > from && static_cast<unsigned char>(data[to - 1]) <= 32) --to;
      start = end + 1;
      if (to - from < 2 || data[from] != '$') continue;
      const QString line = DecodeWindows1252(QByteArray::fromRawData(data + from, to - from));
      QStringView rest(line);
      while (!rest.isEmpty()) {
        QStringView field = TrimView(NextFieldView(delim, rest));
        if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"') field = field.mid(1, field.size() - 2);
        int32_t number = 0;
        if (TryTextToInt(field, number))
          sum += number;
        else if (field.contains(u':'))
          sum += FeedTimeToMSecs(field.toString());
        else
          sum += field.size();
      }
      ++lines;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RaceFormatFloor)
    ->ArgNames({"hours", "cars"})
    ->Args({24, 60})
    ->Args({6, 60})
    ->Args({6, 250})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
