#pragma once

// What changed in the model, told to whoever listens: the main window emits it once after each
// drain of the feed, on every display pass, when a session was cleared and when settings were
// applied. Windows connect to it when they are made; the headless tool and tests may drive it.
// The model's five change flags (the session's) stay between the drain and its owner: TakeModelChanges
// turns them into bits and clears them.

#include <QList>
#include <QObject>
#include <cstdint>

// The bits of ModelChanges::Flags.
namespace ModelChange {
enum : uint32_t {
  Splits = 1u << 0,         // best sections or the optimal lap changed (split windows, split maps)
  LapCharts = 1u << 1,      // a lap was completed (lap charts, graphs, lap times, reports)
  BestLaps = 1u << 2,       // a best lap changed (best-lap windows and maps)
  TeamCarNewLap = 1u << 3,  // the team car or the car ahead in its class completed a lap (spreadsheets)
  Classes = 1u << 4,        // the list of classes changed (class menus)
  All = Splits | LapCharts | BestLaps | TeamCarNewLap | Classes,
};
}  // namespace ModelChange

struct ModelChanges {
  enum class Source {
    Drain,        // after a drain of the feed
    DisplayPass,  // flags found by a display pass (set outside a drain, or left for the pass)
    Request,      // a command asked for the windows to be refreshed (options, replay remote)
  };
  Source From = Source::Drain;
  uint32_t Flags = 0;
  // Indexes into LiveCompetitors of the cars that completed a lap or crossed a line, each once,
  // in the order first seen; empty for a pass or a request.
  QList<int32_t> Cars;

  bool Has(uint32_t bits) const { return (Flags & bits) != 0; }
};

// The five change flags as bits, cleared; the flags in leave are neither reported nor cleared (left
// for a later pass).
ModelChanges TakeModelChanges(ModelChanges::Source from, uint32_t leave = 0);

class ModelNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // After each drain (always, Flags may be 0), on a display pass that found flags, on a request.
  void Changed(const ModelChanges& changes);
  // Every display pass, after the results and live sections grids were drawn.
  void DisplayPass();
  // The session was cleared (a new session, File > New): drop tables and cached rows.
  void SessionCleared();
  // Settings were loaded or applied (Load Settings, a template, the settings dialog).
  void SettingsApplied();
  // A car crossed a timing line (-1: a lap or a request), after the line chart's own running order
  // was refreshed; windows that follow every crossing refresh here.
  void Crossing(int32_t line);
  // The track definition was replaced (a $T line, Custom $T, the track editor).
  void TrackDefinitionChanged();
};
