// The lap chart graph's refresh late in a 24-hour race: 60 cars of 700 laps each in a session log of
// 42 000 rows indexed as the session database indexes it (car, lap), places moving a little a lap. One refresh reads
// every series again; the first fill adds the 60 series; one paint of the chart at 1600 x 900.

#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>
#include <vector>

#include "graphs/chart/ChartView.h"
#include "graphs/chart/LapChartGraph.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"

namespace {

constexpr int kCars = 60;
constexpr int kLaps = 700;

struct PositionLog {
  SqliteDatabase db{QStringLiteral(":memory:")};
  std::unique_ptr<SqliteTable> table;
};

PositionLog& DayLongPositions() {
  static PositionLog* log = [] {
    auto* l = new PositionLog;
    l->db.Exec(
        QStringLiteral("CREATE TABLE SessionLog (IDX INTEGER PRIMARY KEY, Number TEXT, Rank INTEGER, "
                       "ClassRank INTEGER, Laps INTEGER)"));
    l->db.Exec(QStringLiteral("CREATE INDEX CarLap ON SessionLog (Number, Laps)"));
    l->db.Exec(QStringLiteral("BEGIN"));
    SqliteStatement q(l->db,
                      QStringLiteral("INSERT INTO SessionLog (Number, Rank, ClassRank, Laps) VALUES (?1, ?2, ?3, ?4)"));
    // The field in place order; every lap two pairs of neighbours swap, as a race's places move.
    std::vector<int> order(kCars);
    for (int c = 0; c < kCars; ++c) order[size_t(c)] = c;
    std::vector<int> rankOf(kCars);
    for (int lap = 1; lap <= kLaps; ++lap) {
      std::swap(order[size_t(lap * 7 % (kCars - 1))], order[size_t(lap * 7 % (kCars - 1) + 1)]);
      std::swap(order[size_t(lap * 13 % (kCars - 1))], order[size_t(lap * 13 % (kCars - 1) + 1)]);
      for (int k = 0; k < kCars; ++k) rankOf[size_t(order[size_t(k)])] = k + 1;
      for (int c = 0; c < kCars; ++c) {
        // Each class holds 15 cars.
        const int rank = rankOf[size_t(c)];
        q.BindText(1, QString::number(c + 1));
        q.BindInt32(2, lap % 50 == 0 && c == 3 ? 0 : rank);
        q.BindInt32(3, (rank - 1) % 15 + 1);
        q.BindInt32(4, lap);
        q.Execute();
      }
    }
    l->db.Exec(QStringLiteral("COMMIT"));
    l->table = std::make_unique<SqliteTable>(l->db, QStringLiteral("SessionLog"));
    return l;
  }();
  return *log;
}

// Points SessionDb().SessionLogTable at the position log for the benchmark's life.
struct UsePositions {
  UsePositions() : saved(SessionDb().SessionLogTable) { SessionDb().SessionLogTable = DayLongPositions().table.get(); }
  ~UsePositions() { SessionDb().SessionLogTable = saved; }
  SqliteTable* saved;
};

void AddEveryCar(chart::LapChartGraph& g) {
  for (int c = 1; c <= kCars; ++c) g.AddToLapChart(QString::number(c));
}

void BM_LapChartGraphRefresh(benchmark::State& state) {
  UsePositions use;
  chart::LapChartGraph g{CurrentSession()};
  g.ExcludeOtherClasses = state.range(0) != 0;
  AddEveryCar(g);
  for (auto _ : state) {
    g.RefreshChart();
    benchmark::DoNotOptimize(g.Chart.Series.back().Points.size());
  }
  state.counters["points"] = double(g.Chart.Series.size() * g.Chart.Series.front().Points.size());
}

void BM_LapChartGraphAddAllCars(benchmark::State& state) {
  UsePositions use;
  for (auto _ : state) {
    chart::LapChartGraph g{CurrentSession()};
    AddEveryCar(g);
    benchmark::DoNotOptimize(g.Chart.Series.size());
  }
}

void BM_LapChartGraphRender(benchmark::State& state) {
  UsePositions use;
  chart::LapChartGraph g{CurrentSession()};
  AddEveryCar(g);
  const chart::ChartFonts fonts = chart::DefaultChartFonts();
  for (auto _ : state) {
    QImage image = chart::RenderChartImage(g.Chart, QSize(1600, 900), fonts);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_LapChartGraphClipboard(benchmark::State& state) {
  UsePositions use;
  chart::LapChartGraph g{CurrentSession()};
  AddEveryCar(g);
  for (auto _ : state) benchmark::DoNotOptimize(g.ClipboardText(3).size());
}

}  // namespace

BENCHMARK(BM_LapChartGraphRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapChartGraphAddAllCars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapChartGraphRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapChartGraphClipboard)->Unit(benchmark::kMillisecond);
