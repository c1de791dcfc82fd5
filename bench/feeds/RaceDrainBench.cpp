// Lines per second of synthetic endurance races through the feed buffer, the decoder and the drain,
// with the session database on disk and without it; the peak resident memory of the program after
// the run. Races of 3, 24 and 48 hours of 60 cars (a flat drain gives the same lines/s for every
// length) and of 6 hours of 60, 120 and 250 cars (a drain flat in the field gives the same lines/s
// for every field). lines/s is per second of the drain's thread's own CPU time (the benchmark
// library's CPU clock is the thread's), without the database's opening and closing. With the
// database the rows go to the session file's writer thread; the "Time" column is the drain's wall
// time, waits for room in the writer's queue included, and wallLines/s counts the wall time until
// the last row is on disk (the close waits for the writer). "WithDatabaseInline" writes them on
// the drain's thread. procCpuUs/line is the whole process's CPU time (user and system, every
// thread: the drain and the writer, page faults included) per line, from the first line to the
// last row on disk. recounts/line: the laps whose kinds the section averages counted again (one
// per lap and section) per line. RACE_HOURS (and RACE_CARS) in the environment run one race only
// (for profiling).

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <map>

#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelTuning.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"
#include "utils/TextRoutines.h"

namespace {

// Generated once per program and length: both runs replay the same bytes (a day's log is some
// 30 MB).
const QByteArray& Race(int hours, int cars) {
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

void RaceDrain(benchmark::State& state, bool database, bool backgroundWrites = true) {
  const QByteArray& log = Race(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Tuning().AverageLapRecounts = 0;
  const drainbench::DrainTotals totals =
      drainbench::ReplayDrains(state, log, QStringLiteral("race"), database, backgroundWrites);
  const auto lines = static_cast<double>(totals.Lines);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  state.counters["wallLines/s"] = totals.WallSeconds > 0 ? lines / totals.WallSeconds : 0;
  state.counters["procCpuUs/line"] = lines > 0 ? totals.ProcessCpuSeconds * 1e6 / lines : 0;
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  state.counters["errors"] = benchmark::Counter(static_cast<double>(totals.Errors), benchmark::Counter::kAvgIterations);
  state.counters["peakRSS_MB"] = drainbench::PeakResidentKb() / 1024.0;
  // Laps the section averages counted again (per lap and section), against the lines.
  state.counters["recounts/line"] = lines > 0 ? static_cast<double>(Tuning().AverageLapRecounts) / lines : 0;
}

void BM_RaceDrainNoDatabase(benchmark::State& state) { RaceDrain(state, false); }
void BM_RaceDrainWithDatabase(benchmark::State& state) { RaceDrain(state, true); }
void BM_RaceDrainWithDatabaseInline(benchmark::State& state) { RaceDrain(state, true, false); }

// What the results feed's own format costs before any model work: each line of the same races is
// framed, trimmed, decoded from Windows-1252 and cut into fields, and every field is read as a
// number or a feed time, as the decoder reads them. The drain can come no closer to this than the
// model work each record asks for.
void BM_RaceFormatFloor(benchmark::State& state) {
  const QByteArray& log = Race(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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

// Hours and cars: 3, 24 and 48 hours of 60 cars, 6 hours of 60, 120 and 250 cars; or RACE_HOURS
// (with RACE_CARS, default 60) alone.
void RaceLengths(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"hours", "cars"});
  const char* text = std::getenv("RACE_HOURS");
  const char* carsText = std::getenv("RACE_CARS");
  const int hours = text ? std::atoi(text) : 0;
  const int cars = carsText ? std::atoi(carsText) : 60;
  if (hours > 0 && hours <= 48 && cars > 0 && cars <= 500) {
    bench->Args({hours, cars});
    return;
  }
  for (const int h : {3, 24, 48}) bench->Args({h, 60});
  for (const int c : {60, 120, 250}) bench->Args({6, c});
}

}  // namespace

BENCHMARK(BM_RaceDrainNoDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabase)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceDrainWithDatabaseInline)->Apply(RaceLengths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RaceFormatFloor)
    ->ArgNames({"hours", "cars"})
    ->Args({24, 60})
    ->Args({6, 60})
    ->Args({6, 250})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
