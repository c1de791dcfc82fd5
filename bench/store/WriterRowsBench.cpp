#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <array>
#include <memory>

#include "feeds/RmonStandingRows.h"
#include "model/SectionLogRow.h"
#include "platform/Sqlite.h"
#include "platform/SqliteWriter.h"
#include "store/SessionSchema.h"

namespace {

// A session table made as a new session file makes it, in a temporary folder, its writes queued on
// a writer of its own.
struct QueuedTable {
  QueuedTable(const QString& name, SessionIndexes which) {
    const QString file = dir.filePath(QStringLiteral("rows.abs"));
    {
      SqliteDatabase made(file);
      SqliteTable table(made, name);
      CreateSessionTable(table, *FindSessionTableSchema(name), which);
    }
    db.Open(file);
    table = std::make_unique<SqliteTable>(db, name);
    writer = std::make_unique<SqliteWriter>(file);
    db.SetWriter(writer.get());
  }
  ~QueuedTable() {
    db.SetWriter(nullptr);
    writer.reset();
  }

  QTemporaryDir dir;
  SqliteDatabase db;
  std::unique_ptr<SqliteTable> table;
  std::unique_ptr<SqliteWriter> writer;
};

// What a row of the section log costs the drain and the writer together: a day's race of 60 cars
// writes about 230 000 of them, as fast as the log is read. The table is the session's own, made as
// a new session file makes it (without its closing indexes), and the rows go through the writer in
// drain-sized batches. The figure is the CPU time of both threads per row; range 0 the rows written.
void BM_SectionLogRows(benchmark::State& state) {
  const int rows = int(state.range(0));
  constexpr int kRowsPerBatch = 50;
  const QString driver = QStringLiteral("Driver of a car, Second");
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<QueuedTable>(QStringLiteral("SectionLog"), SessionIndexes::Live);
    SqliteTable& table = *queued->table;
    state.ResumeTiming();
    for (int n = 0; n < rows;) {
      SqliteWriteBatch batch(queued->db);
      for (int r = 0; r < kRowsPerBatch && n < rows; ++r, ++n) {
        const QString number = QString::number(n % 60 + 1);
        const QString section = QStringLiteral("S%1").arg(n % 12 + 1);
        const SectionLogRow row{.SessionCode = u"1",
                                .Number = number,
                                .Driver = driver,
                                .TransponderID = 1000 + n % 60,
                                .Section = section,
                                .ElapsedTime = int64_t(n) * 370,
                                .TOD = 36000000 + int64_t(n) * 370,
                                .SectionTime = 30000 + n % 997,
                                .Lap = n / 720,
                                .Status = u"",
                                .TrackStatus = u"G",
                                .GapOnTrack = n % 5000,
                                .PriorCar = u"12",
                                .LapStatus = u"T"};
        row.Write(table, nullptr);
      }
    }
    queued->writer->Flush();
    state.PauseTiming();
    queued.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}
BENCHMARK(BM_SectionLogRows)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// What a standing costs the drain and the writer together: a day's race of 60 cars rewrites a car's
// Session row about 40 000 times, each with its rank, laps and time. The rows go through the writer
// as the race records write them (KeyedRowWriter), in drain-sized batches. Range 0: the table made
// as a running session makes it (1) or with every index (0); the figure is the CPU time of both
// threads per standing.
void BM_StandingRows(benchmark::State& state) {
  constexpr int kCars = 60;
  constexpr int kStandings = 20000;
  constexpr int kRowsPerBatch = 20;
  const SessionIndexes which = state.range(0) != 0 ? SessionIndexes::Live : SessionIndexes::All;
  const QString code = QStringLiteral("1");
  const QString className = QStringLiteral("GTP");
  const QString active = QStringLiteral("Active");
  const QString green = QStringLiteral("G");
  std::vector<QString> numbers;
  for (int car = 1; car <= kCars; ++car) numbers.push_back(QString::number(car));
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<QueuedTable>(QStringLiteral("Session"), which);
    SqliteTable& table = *queued->table;
    KeyedRowWriter rows;
    state.ResumeTiming();
    for (int n = 0; n < kStandings;) {
      SqliteWriteBatch batch(queued->db);
      for (int r = 0; r < kRowsPerBatch && n < kStandings; ++r, ++n) {
        const int car = n % kCars;
        const int32_t lap = n / kCars;
        // The places turn over a little at every lap, as a race's do.
        const int32_t rank = (car + lap) % kCars + 1;
        const std::array<RowValue, 3> keys = {
            {{"SessionCode", code}, {"Number", numbers[size_t(car)]}, {"Class", className}}};
        const std::array<RowValue, 8> values = {{{"Rank", rank},
                                                 {"Laps", lap},
                                                 {"ElapsedTime", int64_t(lap) * 210000 + car * 500},
                                                 {"LapTime", 210000 + car * 7},
                                                 {"TimeBLeader", rank * 1100},
                                                 {"Status", active},
                                                 {"TrackStatus", green},
                                                 {"TimeStamp", 46000.5 + n * 1e-5}}};
        rows.Post(table, keys, values);
      }
    }
    queued->writer->Flush();
    state.PauseTiming();
    queued.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStandings);
}
BENCHMARK(BM_StandingRows)
    ->ArgName("live")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

}  // namespace
