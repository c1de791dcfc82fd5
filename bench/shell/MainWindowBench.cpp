// The main window late in a 24-hour race of 60 cars with the application's grids: one display pass
// (caption, session status, results, live sections and fastest splits), an option click, and the
// window's steps after one drained packet. RACE_HOURS in
// the environment shortens the race (default 24).

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "BenchRace.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "model/SessionChanges.h"
#include "shell/BasicResults.h"
#include "shell/GridWiring.h"
#include "shell/TfrmMain.h"
#include "trackmap/TfrmCarTracker.h"
#include "utils/ProgramLocation.h"

void ReleaseEveryWindowRace();

namespace {

// One window with the whole race decoded through its own drain, made once for the program.
struct LateRace {
  QTemporaryDir dir;
  ShellUi ui;
  std::unique_ptr<TfrmMain> window;
  int64_t lines = 0;

  LateRace() {
    const MainStart start = OfflineStartIn(dir);
    window = std::make_unique<TfrmMain>(ui, start);
    // The grids as the application wires them; the plain results take only the hooks left.
    InstallResultsGrids(*window);
    InstallBasicGrids(*window);
    window->show();
    window->DisplayTimer().stop();
    window->InputTimer().stop();
    window->StatusTimer().stop();
    RaceOptions options;
    options.Cars = 60;
    options.Hours = RaceHours();
    CurrentSettings().DatabaseEnabled = false;
    lines = ReplayRawLog(RaceLog(options), window->Decoder(), window->Drain()).Lines;
    window->Decoder().StatsMessage.clear();
  }
};

std::unique_ptr<LateRace>& RaceHolder() {
  static std::unique_ptr<LateRace> race;
  return race;
}

LateRace& Race() {
  if (!RaceHolder()) {
    // One main window at a time: the session is the program's.
    ReleaseEveryWindowRace();
    RaceHolder() = std::make_unique<LateRace>();
  }
  return *RaceHolder();
}

void BM_DisplayPass(benchmark::State& state) {
  LateRace& race = Race();
  for (auto _ : state) {
    race.window->triggerUpdateDisplays();
    race.window->DisplayTimer().stop();
  }
  state.counters["cars"] = static_cast<double>(CurrentSession().LiveCompetitors.Length());
  state.counters["laps_leader"] = static_cast<double>(CurrentSession().LiveSessionInfo.LeaderLap);
}

// A display pass after a car's crossing was announced: the grids are filled and compared with
// what they show (a pass with nothing new, as above, leaves them alone).
void BM_DisplayPassAfterACrossing(benchmark::State& state) {
  LateRace& race = Race();
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  int32_t k = 0;
  for (auto _ : state) {
    Changes(CurrentSession()).CarChanged(k++ % cars, ModelChange::Crossing);
    race.window->triggerUpdateDisplays();
    race.window->DisplayTimer().stop();
  }
  state.counters["cars"] = static_cast<double>(cars);
}

// A pass after a crossing with the paint it asks for: which widgets repaint, and how often per pass.
class PaintCounter : public QObject {
 public:
  std::map<QString, int64_t> counts;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++counts[QString::fromLatin1(watched->metaObject()->className()) + u' ' + watched->objectName()];
    return false;
  }
};

void BM_DisplayPassAfterACrossingPainted(benchmark::State& state) {
  LateRace& race = Race();
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  PaintCounter counter;
  for (QWidget* widget : race.window->findChildren<QWidget*>()) widget->installEventFilter(&counter);
  race.window->installEventFilter(&counter);
  QCoreApplication::processEvents();
  counter.counts.clear();
  int32_t k = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    Changes(CurrentSession()).CarChanged(k++ % cars, ModelChange::Crossing);
    race.window->triggerUpdateDisplays();
    race.window->DisplayTimer().stop();
    // Paint is asked for through the window's update timer: let it come due.
    state.PauseTiming();
    QThread::msleep(20);
    state.ResumeTiming();
    QCoreApplication::processEvents();
    ++passes;
  }
  int64_t painted = 0;
  for (const auto& [name, count] : counter.counts) painted += count;
  state.counters["paints/pass"] = passes ? double(painted) / double(passes) : 0.0;
  if (std::getenv("PAINT_COUNTS"))
    for (const auto& [name, count] : counter.counts)
      std::fprintf(stderr, "%8.2f  %s\n", double(count) / double(passes), qPrintable(name));
}

// A new frame of the main window's map, as a tick of its display timer sets it: covered (Arg 1),
// the label alone repaints; left to show what lies beneath (Arg 0), the panels and the page under
// it repaint too.
void BM_MapFrameRepaint(benchmark::State& state) {
  LateRace& race = Race();
  QLabel* label = race.window->MainMapImage();
  QImage frame(label->size(), QImage::Format_ARGB32_Premultiplied);
  int64_t k = 0;
  for (auto _ : state) {
    frame.fill(QColor(0xC0, 0xC0, static_cast<int>(k++ % 2) * 0x40));
    label->setPixmap(QPixmap::fromImage(frame));
    if (state.range(0) == 1)
      TfrmCarTracker::CoverLabel(*label);
    else
      label->setAttribute(Qt::WA_OpaquePaintEvent, false);
    label->repaint();
  }
  state.counters["pixels"] = static_cast<double>(label->width()) * label->height();
  state.counters["opaque"] = label->testAttribute(Qt::WA_OpaquePaintEvent);
}

// The packet codes of a running race in about the share they come: heartbeats and records that
// change nothing, line crossings, completed laps and changed orders.
void BM_DrainWindowStepsPerPacket(benchmark::State& state) {
  LateRace& race = Race();
  race.window->Drainer().DrainStarted();
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  int32_t k = 0;
  for (auto _ : state) {
    const int32_t car = k % cars;
    RmonResult record{RmonEvent::Entry};
    switch (k % 8) {
      case 0: record = {RmonEvent::Nothing}; break;
      case 1:
      case 2:
      case 3: record = RmonCarResult(RmonEvent::Crossing, car, 0); break;
      case 4: record = RmonCarResult(RmonEvent::Standing, car); break;
      case 5: record = {RmonEvent::Ranks}; break;
      default: break;
    }
    race.window->Drainer().AfterPacket(record);
    ++k;
  }
  race.window->Popups().ForgetNewLaps();
  state.counters["cars"] = static_cast<double>(cars);
}

// One click of an option item: flags copied, team car resolved, best laps and section ranks
// recalculated, the refreshes and a display pass.
void BM_ToggleMenuItem(benchmark::State& state) {
  LateRace& race = Race();
  QAction* item = race.window->Item(QStringLiteral("mnuTowFilter"));
  for (auto _ : state) {
    item->setChecked(!item->isChecked());
    race.window->toggleMenuItem(item);
    race.window->DisplayTimer().stop();
  }
  state.counters["cars"] = static_cast<double>(CurrentSession().LiveCompetitors.Length());
}

// One display pass with n windows connected to the notifier that do nothing with what they hear
// (the pass's Changed, when flags are set, and DisplayPass): the cost of the road itself.
void BM_DisplayPassWithConnectedWindows(benchmark::State& state) {
  LateRace& race = Race();
  std::vector<std::unique_ptr<QObject>> windows;
  int64_t heard = 0;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto window = std::make_unique<QObject>();
    QObject::connect(&race.window->Notifier(), &ModelNotifier::Changed, window.get(),
                     [&heard](const ModelChanges& changes) { heard += changes.Flags != 0; });
    QObject::connect(&race.window->Notifier(), &ModelNotifier::DisplayPass, window.get(), [&heard] { ++heard; });
    windows.push_back(std::move(window));
  }
  for (auto _ : state) {
    race.window->triggerUpdateDisplays();
    race.window->DisplayTimer().stop();
  }
  state.counters["windows"] = static_cast<double>(windows.size());
  state.counters["heard"] = benchmark::Counter(static_cast<double>(heard), benchmark::Counter::kAvgIterations);
}

// The notifier alone: one pass's Changed with the cars of a lap, heard by n do-nothing windows.
void BM_NotifierChangedToWindows(benchmark::State& state) {
  ModelNotifier notifier;
  std::vector<std::unique_ptr<QObject>> windows;
  int64_t heard = 0;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto window = std::make_unique<QObject>();
    QObject::connect(&notifier, &ModelNotifier::Changed, window.get(),
                     [&heard](const ModelChanges& changes) { heard += changes.Cars.size(); });
    windows.push_back(std::move(window));
  }
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts | ModelChange::Splits;
  for (int32_t car = 0; car < 60; ++car) changes.Cars << car;
  for (auto _ : state) emit notifier.Changed(changes);
  benchmark::DoNotOptimize(heard);
}

}  // namespace

void ReleaseLateRace() { RaceHolder().reset(); }

// The windows go before the application object does.
void ReleaseBenchWindows() {
  ReleaseLateRace();
  ReleaseEveryWindowRace();
}

BENCHMARK(BM_ToggleMenuItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPassAfterACrossing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPassAfterACrossingPainted)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_DrainWindowStepsPerPacket)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MapFrameRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPassWithConnectedWindows)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotifierChangedToWindows)->Arg(0)->Arg(10)->Unit(benchmark::kNanosecond);
