#pragma once

// One printed page of a map: the map laid out for the page below a caption line, drawn by the
// canvas renderer, then the screen layout is the caller's to restore.

#include <QRect>
#include <QString>

#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapState.h"

// Lays the map out for `page` (device pixels) less two text lines, draws it one text line below the
// page top and writes the caption above it. screenTextHeight: "X" on the screen map (pen scaling).
// PrintTop is set while the page is laid out and 0 afterwards.
bool ComposeMapPage(TrackMapState& map, MapCanvas& canvas, QRect page, int32_t screenTextHeight);
