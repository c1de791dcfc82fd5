#pragma once

// What changed in the model, told to whoever listens: the main window's display pass takes what
// the decoders, the model and the drain announced (SessionChanges) once and emits it here; the
// drain hands each lap and crossing record to what must happen at it, and the shell tells a cleared
// session and applied settings as they happen. Windows connect to it when they are made, mark
// themselves for the next pass and draw there; the headless tool and tests may drive it.

#include <QObject>
#include <QString>
#include <cstdint>

#include "model/SessionChanges.h"

class ModelNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // What changed since the last pass, on a display pass that found changes, or on a request.
  void Changed(const ModelChanges& changes);
  // Every display pass, after the results and live sections grids were drawn.
  void DisplayPass();
  // The session was cleared (a new session, File > New): drop tables and cached rows.
  void SessionCleared();
  // Settings were loaded or applied (Load Settings, a template, the settings dialog).
  void SettingsApplied();
  // The drain's follow-up of one lap record (car -1) or one line crossing of a car, after the
  // orders were rebuilt: only what must keep an order as that crossing left it (the running
  // order's freeze at pit entry) does it here and draws in the display pass. The crossing itself
  // is told once, in Changed (ModelChange::Crossing, ModelChanges::Crossings): the maps and the
  // crossing windows follow it there. line: -1 unknown.
  void CarCrossed(int32_t car, int32_t line);
  // The track definition was replaced (a $T line, Custom $T, the track editor): the main map
  // re-lays, the scoreboards repaint, an open track editor shows it.
  void TrackDefinitionChanged();
  // An announcement of the feed was listed and shown in the banner: the main map shows it too.
  void FeedAnnounced(const QString& text);
  // A caution began, told by the drain's follow-up of the packet that brought it, with the orders
  // as that packet left them: the running order freezes its field and opens, as its options say.
  void CautionBegan();
  // The user's Refresh (File > Refresh, Refresh All), after the orders and ranks were rebuilt and
  // the results drawn: the scoreboards lay out again, the track map recomputes its size.
  void RefreshRequested();
};
