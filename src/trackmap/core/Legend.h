#pragma once

// The legend of the track map: its car symbols with a sample number each and the four track-line
// colours, laid out in as many columns as the height needs, drawn into an image.

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "trackmap/core/MapState.h"

struct LegendItem {
  enum class Shape { Diamond, Circle, Square, Bar };
  Shape Kind = Shape::Circle;
  QString Label;
  QString Number;      // the sample car number; empty when there is none
  TPoint Centre;       // of the symbol, or of the bar's left end + r
  int32_t Radius = 0;  // half-size of the symbol
  TColor Fill = clBlack;
  TColor NumberColour = clWhite;  // white or black by the fill's luminance
  QRect Bar;                      // flag bars
  TPoint LabelAt;                 // top left of the label
  TColor LabelColour = clBlack;
};

// The rows of the legend for the main map's colours and options and the field's order, in a client
// area of that size.
std::vector<LegendItem> LayoutLegend(const TrackMapState& map, QSize client);

// Draws the rows into the image (cleared to the map's background first), antialiased.
void PaintLegend(QImage& image, const TrackMapState& map, const std::vector<LegendItem>& items);

// White or black for a number on this fill: (61 R + 174 G + 21 B) div 256 below 150 is dark.
TColor LegendNumberColour(TColor fill);

// The polygons of the symbols, in whole pixels.
std::vector<QPoint> LegendCircle(int32_t cx, int32_t cy, int32_t r);
std::vector<QPoint> LegendDiamond(int32_t cx, int32_t cy, int32_t r);
std::vector<QPoint> LegendSquare(int32_t cx, int32_t cy, int32_t r);
