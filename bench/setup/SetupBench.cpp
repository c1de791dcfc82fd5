// The settings dialog's work at the end of a synthetic 24-hour race (RACE_HOURS in the environment
// shortens it): the track editor's Save (the typed grid read back, the layout rebuilt twice and
// every car's section times re-indexed), the dialog's refresh of every page (run at each option
// change) and one Apply.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "setup/TfrmSetup.h"
#include "setup/core/TrackEditor.h"
#include "utils/ProgramLocation.h"
#include "widgets/SetupPorts.h"
#include "widgets/WindowUi.h"

namespace {

// Keeps the duration of each pass, because the benchmark's own figure is a mean that hides a
// single slow pass. Start and Stop go in pairs around the measured call; Report comes once, after
// the loop.
class PassTimes {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() {
    samples_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count());
  }
  void Report(benchmark::State& state) {
    // Without samples, size() - 1 below would wrap round to a huge index.
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    const auto at = [this](double q) {
      // Picks a measured sample and does not interpolate: with 50 samples p50 is index 25 and p99
      // index 49, with 5 they are 2 and 4. At the iteration counts used here p99 is thus the
      // slowest pass.
      return samples_[std::min(samples_.size() - 1, size_t(q * double(samples_.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  std::vector<double> samples_;
};

double RaceHours() {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text ? std::atof(text) : 0.0;
  // Text that is no number reads as 0 and gives 24, and so does a value above 48, which is not cut
  // down to 48.
  return hours > 0 && hours <= 48 ? hours : 24.0;
}

// The race replayed once into the model, without a session database.
void LoadRace() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  // Static, because the global DataFolder goes on naming this folder after the function has
  // returned.
  static QTemporaryDir dir;
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("setup");
  ResetModelGlobals();
  RaceOptions options;
  options.Hours = RaceHours();
  const QByteArray log = RaceLog(options);
  static TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  // Set after the reset of the globals and before the replay, so that the replay runs with the
  // database off.
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(decoder);
  ReplayRawLog(log, decoder, drain);
}

void BM_TrackEditorSave(benchmark::State& state) {
  LoadRace();
  PassTimes times;
  TrackHeaderEdits header;
  // The header repeats the track's present values, so a save writes back what is there and later
  // passes work on the same layout.
  header.ControlLine = CurrentSession().TrackData.LapStartLine;
  header.PitControlLine = CurrentSession().TrackData.LapEndLine;
  header.StartLine = CurrentSession().TrackData.StartFinishLine;
  header.InLap = CurrentSession().TrackData.InLapSection;
  header.OutLap = CurrentSession().TrackData.OutLapSection;
  header.PitLane = CurrentSettings().PitLaneSection;
  header.Length = QString::number(CurrentSession().TrackData.TrackLength, 'f', 6);
  for (auto _ : state) {
    // The grid is built anew outside Start and Stop: its cost is in the benchmark's own time but
    // not in p50 and p99. Unit and locale are the same as in the save, so the text is read back as
    // it was written.
    std::vector<QStringList> grid{SectionHeader()};
    for (const QStringList& row : SectionRows(CurrentSession(), DistanceUnit::Inches, QLocale::c()))
      grid.push_back(row);
    times.Start();
    const TrackSaveResult result =
        SaveTrackEdits(CurrentSession(), grid, header, DistanceUnit::Inches, false, QLocale::c());
    times.Stop();
    benchmark::DoNotOptimize(result.Saved);
  }
  state.counters["cars"] = CurrentSession().LiveCompetitors.Length();
  state.counters["sections"] = CurrentSession().TrackData.Sections.Length();
  times.Report(state);
}

// Stands in for the main window: it has no menu items, grid or input thread to offer, and it
// ignores commands, so only the dialog's own work is measured.
class QuietMain : public SetupMainWindow {
 public:
  QAction* Item(const QString&) const override { return nullptr; }
  void OptionChanged(QAction*) override {}
  void Command(const QString&) override {}
  StringGrid* ResultsGrid() const override { return nullptr; }
  TColor Colour(const QString&) const override { return 0x404040; }
  QFont Font(const QString&) const override { return {}; }
  TInputThread* Input() const override { return nullptr; }
};

// The order of the members matters: context refers to the three above it and frame is built from
// context. Destruction runs in reverse, so the dialog goes first.
struct Dialog {
  WindowRegistry windows;
  WindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  TfrmSetup frame{context, std::make_unique<QuietMain>()};
};

void BM_SetupRefresh(benchmark::State& state) {
  LoadRace();
  Dialog dialog;
  dialog.frame.show();
  PassTimes times;
  for (auto _ : state) {
    times.Start();
    dialog.frame.RefreshSettings();
    times.Stop();
  }
  times.Report(state);
}

void BM_SetupApply(benchmark::State& state) {
  LoadRace();
  Dialog dialog;
  dialog.frame.show();
  // One refresh ahead of the loop, so the first Apply does not start from a dialog that was only
  // just built.
  dialog.frame.RefreshSettings();
  PassTimes times;
  for (auto _ : state) {
    times.Start();
    dialog.frame.ApplySettings();
    times.Stop();
  }
  times.Report(state);
}

}  // namespace

// Fixed counts settle how many samples the percentiles rest on. The save is registered first, so
// the two dialog benchmarks run on the track as it left it.
BENCHMARK(BM_TrackEditorSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SetupRefresh)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SetupApply)->Unit(benchmark::kMillisecond)->Iterations(20);
