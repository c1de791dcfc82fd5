#pragma once

// Where a map's labels stand: section and speed-trap labels half way along their section (or where
// the user left them), custom labels centred on their map point.

#include <QFont>
#include <QSize>
#include <functional>

#include "trackmap/core/MapState.h"

// Measures a text in the map's font.
using TextMeasure = std::function<QSize(const QString& text)>;

// The outline index half way through section `index`, and its screen anchor: the outline point
// there, or the last outline point when the index is 0 or beyond the outline.
struct SectionAnchor {
  int64_t Begin = 0;
  int64_t End = 0;
  int64_t Middle = 0;
  TPoint Anchor;
};
SectionAnchor SectionLabelAnchor(const TrackMapState& window, int32_t index);

// Fits the map to W x H and places its labels: on a map other than the main map, one label per
// selected section and listed speed trap (positions stored in the sections the first time); the
// custom labels of the main map centred on their points. Nothing without an outline.
void LayoutTrackLabels(TrackMapState& window, int32_t w, int32_t h, const TextMeasure& measure, int32_t textHeight = 0);

// The font a custom label is drawn in: its own (set with "Font" or read from the track file), else
// the map's custom label font.
const MapFont& CustomLabelFont(const TrackMapState& window, const TLabelLocations& label);
// Top left of each custom label, centred on its map point.
TPoint CustomLabelTopLeft(const TrackMapState& window, const TLabelLocations& label, QSize size);
