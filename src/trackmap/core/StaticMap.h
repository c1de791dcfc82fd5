#pragma once

// The screen map's static layer: everything that does not move with the cars (pit lane, the track
// in the colouring of its map kind, timing-line ticks and names, track temperatures, the
// start/finish mark, custom labels), drawn once into a cached picture and copied into every frame.

#include <QFont>
#include <QImage>
#include <cstdint>
#include <vector>

#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapState.h"

// Every step-th point from index 0, then the last point appended (the screen's polylines).
std::vector<TPoint> ScreenPolyline(const std::vector<TPoint>& points, int32_t step);

// Draws the static layer onto the canvas with the offsets added; width and height clip the
// start/finish mark. strokeWidth: the track's line width on this target. customLabels: false when
// the caller puts the custom labels on itself (they are drawn last). Returns false when there is
// no outline. The canvas is not cleared here.
bool DrawStaticMap(TrackMapState& map, MapCanvas& canvas, int32_t xOffset, int32_t yOffset, int32_t width,
                   int32_t height, int32_t strokeWidth, bool customLabels = true);

// The custom labels of a map, drawn once into a transparent picture of their own and copied onto
// every rebuild of the static layer while they, their places on the screen and the picture's size
// stay the same: a caption at a large size is filled glyph outline by glyph outline, which costs
// far too much to repeat at every redraw of the track.
class CustomLabelLayer {
 public:
  // Puts the map's custom labels (when shown) onto the painter at the given offsets, drawing them
  // first when anything about them changed.
  void Paint(QPainter& painter, const TrackMapState& map, QSize size, int32_t xOffset, int32_t yOffset);
  int32_t Draws = 0;

 private:
  struct Drawn {
    TPoint Centre;
    QString Caption;
    QFont Font;
    TColor Color = clBlack;
    bool Opaque = false;
    TColor Box = clWhite;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn_;
  QImage image_;
};

// The default map (track in the flag colour, local yellows, section and trap names, caption).
void DrawDefaultMap(TrackMapState& map, MapCanvas& canvas, int32_t xOffset, int32_t yOffset, int32_t strokeWidth);

// The text of a track temperature in the display session's units ("28.5°C", "83.3°F").
QString TrackTemperatureText(double celsius, bool metric);

// The format of a map's layer and frames: always opaque (the background colour first).
inline constexpr QImage::Format kMapLayerFormat = QImage::Format_RGB32;

// The cached static layer of a map window: rebuilt only when asked to, otherwise copied.
class StaticMapCache {
 public:
  // The layer for this size; rebuilt when Redraw was set, the size changed or there is none.
  // background: a picture drawn centred under the map, or null.
  const QImage& Layer(TrackMapState& map, QSize size, const QImage* background);
  bool Redraw = true;
  int32_t Rebuilds = 0;
  bool Drawing = false;
  CustomLabelLayer Labels;

 private:
  QImage layer_;
};
