#pragma once

// How one car is drawn on the track map: whether at all, where (its place on the track or in the
// pit lane, fanned out beside overlapping cars, or its GPS position), in which shape and colours,
// blinking or not, and with which label; and the painter of the markers.

#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

#include "trackmap/core/MapState.h"

class QPainter;
struct TCompetitorInfo;

inline constexpr TColor kBlueFlagColor = 0xFF0000;
// The side-by-side turn: a sixth of a turn as the map has always computed it.
inline constexpr double kSideBySideTurn = 1.047192;

struct CarMarker {
  enum class Shape { None, Circle, Diamond, Square };
  QString Number;      // the car's number
  bool Drawn = false;  // a filter did not reject it
  Shape Kind = Shape::None;
  TPoint Centre;
  int32_t Radius = 0;
  TColor Fill = clBlack;
  TColor Edge = clWhite;
  int32_t Alpha = 191;
  bool Blink = false;
  bool Outline = false;
  bool Flash = false;
  bool Gps = false;
  QString Label;  // empty: none
  TColor LabelColour = clBlack;
  int32_t Case = 0;  // the row of the shape table (1 .. 5), 0 for pace cars and rejected cars
  bool operator==(const CarMarker&) const = default;
};

// What the decision reads besides the car and the map state.
struct MarkerContext {
  int32_t TextHeight = 13;          // of a car number in the car font
  int32_t WidthXX = 20;             // "XX" in the car font
  QSize Bitmap;                     // the frame
  int32_t MillisecondOfSecond = 0;  // wall clock
  double SessionSeconds = 0;        // the display session's clock
  double Now = 0;                   // wall clock, TDateTime (days): the age of telemetry samples
  int32_t* SideBySideCount = nullptr;
};

// The marker of one car of DisplayCompetitors (index `car`); blueFlag: eligible for the blue flag.
CarMarker DecideCarMarker(const TrackMapState& map, int32_t car, bool blueFlag, bool gps, const MarkerContext& context);

// Paints a marker (polygons filled with the car opacity, outline, blink, label).
void PaintCarMarker(QPainter& painter, const CarMarker& marker, int32_t edgeWidth, int32_t millisecondOfSecond);
// The area PaintCarMarker may paint for a marker in a painter with this font (its shape blinking
// larger and outlined, its label), with a margin for antialiased edges; empty when it paints none.
QRect CarMarkerCover(const CarMarker& marker, int32_t edgeWidth, const QFontMetrics& metrics);
