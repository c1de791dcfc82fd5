#pragma once

// A shape file loaded and fitted to a window size without any window: what the headless tool's
// --map-fit prints, and what tests and benchmarks use to set a map up.

#include <QString>
#include <QStringList>

#include "trackmap/core/MapState.h"

struct MapFitResult {
  bool Loaded = false;
  QStringList Messages;  // what the loader said
  int32_t Points = 0;
  int32_t PitPoints = 0;
};

// Loads the shape file as the main map does (its folder is the map folder), then the track
// definition beside it, and fits the map to w x h.
MapFitResult LoadAndFitMap(TrackMapState& map, const QString& fileName, int32_t w, int32_t h);

// "points=N pit=M scale=S offsetX=X offsetY=Y", the scale with 6 significant digits.
QString MapFitLine(const TrackMapState& map, const MapFitResult& result);
