#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Sqlite.h"
#include "platform/SqliteWriter.h"

namespace {

const std::vector<SqliteFieldDef> kFields = {
    {"IDX", SqliteFieldType::AutoInc, 0},       {"Number", SqliteFieldType::String, 8},
    {"Line", SqliteFieldType::String, 8},       {"ElapsedTime", SqliteFieldType::Int32, 0},
    {"SectionTime", SqliteFieldType::Int32, 0}, {"Status", SqliteFieldType::String, 1},
};
const std::vector<SqliteIndexDef> kIndexes = {{"Primary", {"IDX"}, {}, true}};

// A live feed's writes: a drain every `state.range(1)` ms of a few rows each (600 lines a second
// drained 20 times a second: 30 rows), 1 200 drains (a minute of the feed at 20 drains a second,
// paced faster). Range 0: the commit of ended batches held for 250 ms (1) or made at each batch's end
// (0). The figure is the CPU time of both threads; commits is the writer's.
void BM_LiveDrainCommits(benchmark::State& state) {
  constexpr int kDrains = 1200;
  constexpr int kRowsPerDrain = 30;
  const auto every = std::chrono::milliseconds(state.range(1));
  uint64_t commits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("live.abs"));
    {
      SqliteDatabase db(file);
      SqliteTable(db, QStringLiteral("Log")).Create(kFields, kIndexes);
    }
    SqliteDatabase db(file);
    SqliteTable table(db, QStringLiteral("Log"));
    auto writer = std::make_unique<SqliteWriter>(file);
    writer->SetCommitEvery(std::chrono::milliseconds(state.range(0) != 0 ? SqliteWriter::kCommitEveryMs : 0));
    db.SetWriter(writer.get());
    state.ResumeTiming();
    int32_t n = 0;
    for (int d = 0; d < kDrains; ++d) {
      {
        SqliteWriteBatch batch(db);
        for (int r = 0; r < kRowsPerDrain; ++r, ++n)
          table.Insert({{"Number", QString::number(n % 60)},
                        {"Line", QStringLiteral("T%1").arg(n % 15)},
                        {"ElapsedTime", n * 37},
                        {"SectionTime", 30000 + n % 1000},
                        {"Status", QStringLiteral("T")}});
      }
      std::this_thread::sleep_for(every);
    }
    writer->Flush();
    commits += writer->Commits();
    state.PauseTiming();
    db.SetWriter(nullptr);
    writer.reset();
    state.ResumeTiming();
  }
  state.counters["commits"] = double(commits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kDrains * kRowsPerDrain);
}
BENCHMARK(BM_LiveDrainCommits)
    ->Args({0, 5})
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();

}  // namespace
