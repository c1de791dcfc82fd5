#pragma once

// The printed map: the same map as the screen's, drawn with plain canvas calls into a rectangle of
// a printer page, a PDF or an image. No cars, no flag picture, no background picture.

#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapState.h"

struct TSectionData;

struct MapCanvasContext {
  TrackMapState& Window;
  MapCanvas& Canvas;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TPoint> Path;
  int32_t TrackPen = 1;
  int32_t LabelPen = 1;
  int32_t Section = -1;
};

// Draws the map into (left, top, width, height) of the canvas. The screen outlines must already
// hold page positions relative to (left, top). screenTextHeight is the height of "X" on the screen
// map, against which the track pen is scaled. Returns false when nothing could be drawn (no outline,
// or a drawing of this window already running); Resizing is released on every exit.
bool DrawMapOnCanvas(TrackMapState& window, MapCanvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t screenTextHeight);

// Pads Path to 3k + 1 points, moves it by the page offset and draws it as Bezier segments.
void DrawPolyBezierPath(MapCanvasContext& context);
void DrawPitLanePath(MapCanvasContext& context);
void DrawDefaultTrack(MapCanvasContext& context);
// The map of the checked display type: an analysis map, or drawDefault for Default and Telemetry;
// nothing when no type is checked.
void DrawMapKind(MapCanvasContext& context, const std::function<void()>& drawDefault);

// Every step-th point of an outline of more than 1000 points, ending on its last point.
std::vector<TPoint> ThinnedOutline(const std::vector<TPoint>& points, int32_t step);
// The screen points of a stretch of the lap from metre `from` to `to` (to >= from), every step-th
// point and then point `to`; indexes beyond the outline take its last point.
std::vector<TPoint> StretchPath(const std::vector<TPoint>& outline, int64_t from, int64_t to, int32_t step);
// A section's stretch of the lap, in one piece, or in two (to the lap end and from the lap start)
// when it runs across the start line.
struct LapStretch {
  int64_t Begin = 0;
  int64_t End = 0;
};
std::vector<LapStretch> SectionStretches(int64_t begin, int64_t end, int64_t lapEnd);

// The track colour for the flag status of the display session.
TColor FlagTrackColor(const TrackMapState& window, const QString& flagStatus, const QString& lastFlagStatus);
// The pit lane colour for the display session's pit status.
TColor PitLaneColor(const TrackMapState& window, uint16_t pitStatus);
// The caption of the default and telemetry maps.
QString DefaultMapCaption(const TrackMapState& window);
// Name of a section as labels show it (its alias when alternate names are chosen and it has one).
QString SectionLabelText(const TSectionData& section, const QString& name);

// Where a timing line's name goes when it would cover a name already written (T1 and P1 beside the
// start line): moved away from the line's point, a text height at a time, at most four times; the
// box taken is added to placed.
TPoint SeparatedLabel(TPoint at, QSize extent, TPoint anchor, std::vector<QRect>& placed);

// One custom label centred on a screen point: over the map (background shows through), or on its
// own opaque box with a font colour that reads on it.
void WriteCustomLabel(MapCanvas& canvas, const TLabelLocations& label, const MapFont& font, TColor background,
                      TPoint centre);
