#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "model/SectionLogRow.h"
#include "platform/Sqlite.h"
#include "platform/SqliteWriter.h"
#include "store/SessionSchema.h"

namespace {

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
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rows.abs"));
    {
      SqliteDatabase db(file);
      SqliteTable table(db, QStringLiteral("SectionLog"));
      CreateSessionTable(table, *FindSessionTableSchema(QStringLiteral("SectionLog")), SessionIndexes::Live);
    }
    SqliteDatabase db(file);
    SqliteTable table(db, QStringLiteral("SectionLog"));
    auto writer = std::make_unique<SqliteWriter>(file);
    db.SetWriter(writer.get());
    state.ResumeTiming();
    for (int n = 0; n < rows;) {
      SqliteWriteBatch batch(db);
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
    writer->Flush();
    state.PauseTiming();
    db.SetWriter(nullptr);
    writer.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}
BENCHMARK(BM_SectionLogRows)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace
