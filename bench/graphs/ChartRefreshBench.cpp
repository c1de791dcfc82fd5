// The graph windows' refresh late in a 24-hour race: 60 cars of 700 laps each. One pass of the lap
// time chart from memory and from a 42 000-row session log, and one paint of the 60 x 700 points at
// 1600 x 900.

#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <QPainter>
#include <memory>

#include "graphs/chart/ChartView.h"
#include "graphs/chart/GraphAnalysis.h"
#include "model/ColorPalette.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"

namespace {

// Times RefreshChart and PaintChart against one synthetic race that is built on first use and kept
// for the life of the process. DayLongRace fills the global session in memory, writes the same
// laps as SessionLog rows and points SessionDb() at that table. Every benchmark calls it before
// constructing its own GraphAnalysis on CurrentSession(). Menu checks choose what a refresh
// builds, and they are set outside the timed loop so that only the refresh or the paint is
// measured.
constexpr int kCars = 60;
constexpr int kLaps = 700;

// The table works on db, so db is declared first: it is constructed before log and would be
// destroyed after it.
struct Race {
  SqliteDatabase db{QStringLiteral(":memory:")};
  std::unique_ptr<SqliteTable> log;
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so the costly fill sits in a static initialiser that runs once, and later calls only
// return the reference. The Race is never deleted, which keeps the raw table pointer given to
// SessionDb() valid.
Race& DayLongRace() {
  static Race* race = [] {
    auto* r = new Race;
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    BuildColorPalette(kCars, 0.0f, 0.5f, 0.8f);
    r->db.Exec(
        QStringLiteral("CREATE TABLE SessionLog (Number TEXT, Driver TEXT, Laps INTEGER, LapTime INTEGER, "
                       "ElapsedTime INTEGER, TOD INTEGER, TrackStatus TEXT, LapStatus TEXT, GapOnTrack INTEGER)"));
    r->db.Exec(QStringLiteral("CREATE INDEX SessionLogCar ON SessionLog (Number, Driver, Laps)"));
    r->log = std::make_unique<SqliteTable>(r->db, QStringLiteral("SessionLog"));
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    // One transaction spans all the inserts; without it SQLite would commit each row by itself.
    r->db.Exec(QStringLiteral("BEGIN"));
    for (int c = 0; c < kCars; ++c) {
      TCompetitorInfo car;
      car.RegNr = car.Number = QString::number(c + 1);
      car.LastName = QStringLiteral("Driver%1").arg(c);
      car.Status = QStringLiteral("Active");
      car.GraphColor = car.GraphShape = car.GraphSize = car.GraphWidth = -1;
      car.TransponderID = c;
      car.Selected = true;
      car.Laps = kLaps;
      // One slot more than there are laps, so lap n sits at index n and index 0 stays unused.
      car.LapTimes.SetLength(kLaps + 1);
      int64_t elapsed = 0;
      for (int lap = 1; lap <= kLaps; ++lap) {
        TLapTimes& t = car.LapTimes[lap];
        // The remainder spreads laps over 120000 to 128999 in a fixed pattern that repeats on
        // every run, and every 40th lap, marked P below, takes 60000 more. Car index 0 gets 127919
        // on lap 1 and 120000 + 1760 + 60000 = 181760 on lap 40.
        t.LapTime = 120000 + (lap * 7919 + c * 104729) % 9000 + (lap % 40 == 0 ? 60000 : 0);
        elapsed += t.LapTime;
        t.ElapsedTime = elapsed;
        t.TOD = 36000000 + elapsed;
        t.LapStatus = lap % 40 == 0 ? QStringLiteral("P") : QStringLiteral("T");
        // Depends on the lap number alone, so all cars share the Y laps: 1 and 2, then 97 to 99,
        // 194 to 196 and so on.
        t.TrackStatus = lap % 97 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
        t.GapOnTrack = 3000;
        // The rows split each car between two drivers, A for laps 1 to 349 and B from 350 on.
        r->log->Insert({{QStringLiteral("Number"), car.RegNr},
                        {QStringLiteral("Driver"), lap < 350 ? QStringLiteral("A") : QStringLiteral("B")},
                        {QStringLiteral("Laps"), lap},
                        {QStringLiteral("LapTime"), t.LapTime},
                        {QStringLiteral("ElapsedTime"), t.ElapsedTime},
                        {QStringLiteral("TOD"), t.TOD},
                        {QStringLiteral("TrackStatus"), t.TrackStatus},
                        {QStringLiteral("LapStatus"), t.LapStatus},
                        {QStringLiteral("GapOnTrack"), t.GapOnTrack}});
      }
      CurrentSession().LiveCompetitors.Append(car);
    }
    r->db.Exec(QStringLiteral("COMMIT"));
    // Position lists per lap by session time; four timing lines with a gap on track each.
    CurrentSession().TrackData.TimeLines.SetLength(4);
    for (int k = 0; k < 4; ++k) CurrentSession().TrackData.TimeLines[k].Name = QStringLiteral("T%1").arg(k);
    CurrentSession().LapPositionLists.SetLength(kLaps + 1);
    for (int lap = 1; lap <= kLaps; ++lap) {
      std::vector<int> order(kCars);
      for (int c = 0; c < kCars; ++c) order[size_t(c)] = c;
      // Ranks car indices by elapsed time at the end of this lap, which needs every car's laps
      // filled by the loop above. After lap 1, index 1 (124648) stands ahead of index 0 (127919).
      std::sort(order.begin(), order.end(), [lap](int x, int y) {
        return CurrentSession().LiveCompetitors[x].LapTimes[lap].ElapsedTime <
               CurrentSession().LiveCompetitors[y].LapTimes[lap].ElapsedTime;
      });
      CurrentSession().LapPositionLists[lap].SetLength(kCars + 1);
      for (int p = 0; p < kCars; ++p) {
        // Places count from 1, so sorted slot p goes to entry p + 1 and entry 0 stays unused.
        CurrentSession().LapPositionLists[lap][p + 1].Number = CurrentSession().LiveCompetitors[order[size_t(p)]].RegNr;
        CurrentSession().LapPositionLists[lap][p + 1].TrackStatus =
            CurrentSession().LiveCompetitors[order[size_t(p)]].LapTimes[lap].TrackStatus;
      }
    }
    CurrentSession().DisplayOrder.SetLength(kCars + 1);
    for (int c = 0; c < kCars; ++c) {
      TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
      car.RollingAverage = 124000;
      car.LapTime = car.LapTimes[kLaps].LapTime;
      car.ElapsedTime = car.LapTimes[kLaps].ElapsedTime;
      CurrentSession().DisplayOrder[c + 1].CompetitorIndex = c;
      for (int lap = 1; lap <= kLaps; ++lap) {
        TLapTimes& t = car.LapTimes[lap];
        t.LeaderLap = t.ClassLeaderLap = lap;
        t.Crossings.SetLength(4);
        // One gap for each of the four TimeLines, differing by line and car: k = 3 for car index 2
        // gives 1000 + 750 + 2 = 1752.
        for (int k = 0; k < 4; ++k) t.Crossings[k].GapOnTrack = 1000 + k * 250 + c;
      }
    }
    // Assigned only once laps, averages and crossings are filled in, so the display side starts
    // from the finished field.
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    SessionDb().SessionLogTable = r->log.get();
    return r;
  }();
  return *race;
}

// Shared by the three lap time benchmarks, which differ only in the by-driver and time-of-day
// checks; yellow laps and pit stops are on for all of them.
void Pass(benchmark::State& state, bool byDriver, bool timeOfDay) {
  DayLongRace();
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuByDriver"), byDriver);
  graph.Menu.SetChecked(QStringLiteral("mnuYellowLaps"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuPitStops"), true);
  if (timeOfDay) graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), true);
  for (auto _ : state) {
    graph.RefreshChart(chart::sender::Timer);
    benchmark::DoNotOptimize(graph.Chart.Series.data());
  }
  state.counters["series"] = double(graph.Chart.Series.size());
}

void BM_LapTimePassFromMemory(benchmark::State& state) { Pass(state, false, false); }
void BM_LapTimePassFromMemoryTimeOfDay(benchmark::State& state) { Pass(state, false, true); }
void BM_LapTimePassFromSessionLog(benchmark::State& state) { Pass(state, true, false); }

void BM_GapAnalysisPass(benchmark::State& state) {
  DayLongRace();
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  // Argument 0 checks mnuvsLapLeader and any other value mnuvsAverageLap; the registration below
  // runs both.
  graph.Menu.SetChecked(state.range(0) ? QStringLiteral("mnuvsAverageLap") : QStringLiteral("mnuvsLapLeader"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuCautionOffset"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuExtrapolateLaps"), true);
  graph.ExtrapolateLaps = 5;
  graph.VirtualCars = {QStringLiteral("1G30"), QStringLiteral("2L")};
  for (auto _ : state) graph.RefreshChart(chart::sender::Timer);
  state.counters["series"] = double(graph.Chart.Series.size());
}

void BM_GapOnTrackAtEachLine(benchmark::State& state) {
  DayLongRace();
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuGapOnTrackAnalysis"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuGapAtEachLine"), true);
  for (auto _ : state) graph.RefreshChart(chart::sender::Timer);
  // Takes the first series' length for all of them, and needs the refresh to have produced at
  // least one series.
  state.counters["points"] = double(graph.Chart.Series.size() * graph.Chart.Series.front().Points.size());
}

void BM_RenderChart(benchmark::State& state) {
  DayLongRace();
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuYellowLaps"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), state.range(0) != 0);
  // The chart is filled once ahead of the loop, so the iterations time painting alone.
  graph.RefreshChart(chart::sender::Timer);
  QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
  const chart::ChartFonts fonts = chart::DefaultChartFonts();
  for (auto _ : state) {
    // Scoped to the iteration, so each paint is finished at the closing brace and no painter is
    // active when the image is saved.
    QPainter painter(&image);
    chart::PaintChart(painter, graph.Chart, QRectF(0, 0, 1600, 900), fonts);
  }
  // Written after the timed loop; the two names keep the runs for arguments 0 and 1 from
  // overwriting each other.
  image.save(state.range(0) ? QStringLiteral("chart-render-tod.png") : QStringLiteral("chart-render-laps.png"));
}

}  // namespace

BENCHMARK(BM_LapTimePassFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapTimePassFromMemoryTimeOfDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapTimePassFromSessionLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GapAnalysisPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GapOnTrackAtEachLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
