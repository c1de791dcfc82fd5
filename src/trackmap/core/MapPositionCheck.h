#pragma once

// The map's placement checked over a replayed raw log with the log's own clock: every tick of log
// time the field is placed as the refresh places it (pit lane, then track), and every car on track
// must stand inside the sector that holds the line it crossed last, not past the car ahead in the
// track order (E cars, a car out of the pits and pit cars aside), and within 300 mph of where it
// stood a tick before unless a crossing moved it. The tests and teskaro-headless --map-check run it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "trackmap/core/MapState.h"

class SessionHost;

struct MapPositionFindings {
  int64_t Ticks = 0;
  int64_t Placed = 0;  // car positions looked at
  int64_t OutsideSection = 0;
  int64_t PastCarAhead = 0;
  int64_t TooFast = 0;
  QStringList First;  // the first few, as text
  bool Clean() const { return OutsideSection == 0 && PastCarAhead == 0 && TooFast == 0; }
};

struct MapPositionCheckOptions {
  double TickMs = 100.0;  // of log time
  int32_t Examples = 12;  // findings kept as text
  // A new session emptied the layout: the map loads its file again, as the main window has it do.
  std::function<void()> OnNewSession;
};

// Replays the raw log `logFile` line by line through the host's reader and drain (its decoder
// started), the feed clock following the log meanwhile; map gives the placement's settings and sizes.
MapPositionFindings CheckMapPositions(SessionHost& host, const QString& logFile, const TrackMapState& map,
                                      const MapPositionCheckOptions& options = {});
// "ticks=N placed=N outside=N past=N too-fast=N".
QString MapPositionSummary(const MapPositionFindings& findings);
