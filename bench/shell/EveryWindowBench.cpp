// Every window the registry knows, opened late in a race of 60 cars (hour 23 of 24): its first fill
// (shown, then one display pass and the work it left for the event loop) and its refresh (the display pass after one
// car's lap was read from the race's log, as the program reads it), each less the same step with no window open, in the
// main thread's CPU time. The list
// is printed; a window registered later is measured without a change here. RACE_HOURS in the
// environment shortens the race (the windows open an hour before its end); REFRESH_STEPS sets the
// laps a window's refresh is the median of (default 9); WINDOWS ("TF3,TF4") measures only those.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "BenchRace.h"
#include "WindowLibraries.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "shell/BasicResults.h"
#include "shell/GridWiring.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

void ReleaseLateRace();

namespace {

double ThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int RefreshSteps() {
  const char* text = std::getenv("REFRESH_STEPS");
  const int steps = text ? std::atoi(text) : 0;
  return steps > 0 && steps <= 200 ? steps : 9;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The main window with every registered window made and the race read up to an hour before its end;
// the rest of the log is read a lap at a time.
struct WindowRace {
  QTemporaryDir dir;
  ShellUi ui;
  std::unique_ptr<TfrmMain> window;
  QByteArray log;
  qsizetype next = 0;

  WindowRace() {
    // One main window at a time: the session is the program's.
    ReleaseLateRace();
    const MainStart start = OfflineStartIn(dir);
    static const bool registered = [] {
      RegisterWindowLibraries();
      return true;
    }();
    (void)registered;
    window = std::make_unique<TfrmMain>(ui, start);
    CreateWindows(*window);
    InstallResultsGrids(*window);
    InstallBasicGrids(*window);
    window->show();
    StopMainTimers();
    HideWindows();
    RaceOptions options;
    options.Cars = 60;
    options.Hours = RaceHours();
    CurrentSettings().DatabaseEnabled = false;
    log = RaceLog(options);
    // The line an hour before the end, by the share of the log's bytes.
    const double share = std::max(0.0, (options.Hours - 1.0) / options.Hours);
    qsizetype cut = static_cast<qsizetype>(static_cast<double>(log.size()) * share);
    cut = log.indexOf('\n', cut);
    next = cut < 0 ? log.size() : cut + 1;
    ReplayRawLog(log.left(next), window->Decoder(), window->Drain());
    window->Decoder().StatsMessage.clear();
    Pass();
  }

  void StopMainTimers() {
    window->DisplayTimer().stop();
    window->InputTimer().stop();
    window->StatusTimer().stop();
  }

  // Every tool window out of sight (some open others).
  void HideWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget != window.get() && widget->isVisible()) widget->hide();
    QCoreApplication::processEvents();
  }

  // Reads the log up to and with the next completed lap ("$J"); false at its end.
  bool NextLap() {
    if (next >= log.size()) return false;
    qsizetype lap = log.indexOf("\n$J", next - 1);
    qsizetype end = lap < 0 ? log.size() : log.indexOf('\n', lap + 1);
    end = end < 0 ? log.size() : end + 1;
    ReplayRawLog(log.mid(next, end - next), window->Decoder(), window->Drain());
    next = end;
    return true;
  }

  // One display pass with the paints and deferred work it leaves; the main thread's CPU time in ms
  // (the machine may be shared).
  double Pass() {
    const double start = ThreadMs();
    window->triggerUpdateDisplays();
    StopMainTimers();
    QCoreApplication::processEvents();
    return ThreadMs() - start;
  }

  // The median pass after one lap read, over the steps.
  double RefreshMedian(int steps) {
    std::vector<double> times;
    for (int i = 0; i < steps && NextLap(); ++i) times.push_back(Pass());
    return Median(times);
  }
};

std::unique_ptr<WindowRace>& RaceHolder() {
  static std::unique_ptr<WindowRace> race;
  return race;
}

WindowRace& Race() {
  if (!RaceHolder()) RaceHolder() = std::make_unique<WindowRace>();
  return *RaceHolder();
}

// Every name the registry can open: the single windows, then one of each numbered kind.
QStringList RegisteredViews() {
  QStringList names;
  for (const auto& [name, factory] : WindowFactories()) names << name;
  for (const QString& kind : NumberedWindowKinds()) {
    if (!NumberedWindowMakers().count(kind)) continue;
    if (kind == u"TimeCard") {
      const auto& cars = CurrentSession().LiveCompetitors;
      names << QStringLiteral("TimeCard/") + (cars.Length() > 1 ? cars[1].RegNr : QStringLiteral("1"));
    } else {
      names << kind + QStringLiteral("_0");
    }
  }
  return names;
}

// A registered window that is no tool window (the window manager): the widget of that class.
QWidget* WidgetOfClass(const QString& name) {
  for (QWidget* widget : QApplication::allWidgets())
    if (QString::fromLatin1(widget->metaObject()->className()) == name) return widget;
  return nullptr;
}

// The work a window left for the event loop after its first pass (a build in slices between
// passes, as the lap chart's): run until a turn of the loop does next to nothing; its CPU time in ms.
double Settle() {
  double spent = 0;
  for (int turn = 0; turn < 1000; ++turn) {
    const double start = ThreadMs();
    QCoreApplication::processEvents();
    const double step = ThreadMs() - start;
    spent += step;
    if (step < 0.5) break;
  }
  return spent;
}

struct WindowFigures {
  QString Name;
  double FirstFill = -1;
  double Refresh = -1;
};

void BM_EveryWindowFirstFillAndRefresh(benchmark::State& state) {
  WindowRace& race = Race();
  const int steps = RefreshSteps();
  std::vector<WindowFigures> figures;
  double emptyPass = 0;
  double baseRefresh = 0;
  for (auto _ : state) {
    figures.clear();
    race.HideWindows();
    std::vector<double> empty;
    for (int i = 0; i < steps; ++i) empty.push_back(race.Pass());
    emptyPass = Median(empty);
    baseRefresh = race.RefreshMedian(steps);
    const QString only = qEnvironmentVariable("WINDOWS");
    for (const QString& name : RegisteredViews()) {
      if (!only.isEmpty() && !only.split(u',').contains(name)) continue;
      WindowFigures row;
      row.Name = name;
      ToolWindow* tool = OpenView(race.window->Context(), name);
      QWidget* view = tool ? tool : WidgetOfClass(name);
      if (view) {
        const double start = ThreadMs();
        if (tool && tool->Docked()) tool->UnDock();
        view->show();
        if (tool) tool->FormShow();
        QCoreApplication::processEvents();
        const double shown = ThreadMs() - start;
        const double pass = race.Pass();
        row.FirstFill = std::max(0.0, shown + pass + Settle() - emptyPass);
        const double open = race.RefreshMedian(steps);
        race.HideWindows();
        // The same laps' passes without it, measured beside it: the race grows as it goes.
        baseRefresh = race.RefreshMedian(steps);
        row.Refresh = std::max(0.0, open - baseRefresh);
      }
      race.HideWindows();
      figures.push_back(row);
    }
  }
  std::printf("\n%-28s %12s %12s   (ms; %d cars, hour %.1f; pass without windows %.3f ms, after a lap %.3f ms)\n",
              "window", "first fill", "refresh", CurrentSession().LiveCompetitors.Length(),
              CurrentSession().LiveSessionInfo.ElapsedTime / 3600.0, emptyPass, baseRefresh);
  for (const WindowFigures& row : figures) {
    if (row.FirstFill < 0)
      std::printf("%-28s %12s %12s\n", qPrintable(row.Name), "-", "-");
    else
      std::printf("%-28s %12.3f %12.3f\n", qPrintable(row.Name), row.FirstFill, row.Refresh);
  }
  std::fflush(stdout);
  double slowest = 0;
  for (const WindowFigures& row : figures) slowest = std::max(slowest, row.Refresh);
  state.counters["windows"] = static_cast<double>(figures.size());
  state.counters["slowest_refresh_ms"] = slowest;
}

}  // namespace

void ReleaseEveryWindowRace() { RaceHolder().reset(); }

BENCHMARK(BM_EveryWindowFirstFillAndRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);
