#pragma once

// The one transform between map and screen of a map window, its fit to an image or a printed
// page, and the screen outlines every drawing reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "trackmap/core/TrackPoints.h"
#include "utils/Geometry.h"

// Degrees to radians as the map has always turned: a fixed factor, not pi / 180.
inline constexpr double kMapDegree = 0.0174532;

struct MapGeometry {
  double Angle = 0.0;  // degrees, clockwise on the screen
  double Scale = 1.0;  // pixels per map unit
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  int32_t PrintTop = 0;  // above 0 while a printed page is laid out
  bool AutoResize = true;
  bool CircleTrack = false;
  bool CounterClockwise = false;
  std::vector<TPoint> TrackScreenPoints;
  std::vector<TPoint> PitScreenPoints;
  // The map's outlines (a copy of the geometry draws the same ones).
  std::shared_ptr<TrackOutlines> Outlines = std::make_shared<TrackOutlines>();

  const TrackPointList& TrackOutline() const {
    return CircleTrack ? Outlines->CircleTrackPoints : Outlines->TrackPoints;
  }
  const TrackPointList& PitOutline() const { return CircleTrack ? Outlines->CirclePitPoints : Outlines->PitPoints; }
  // The rotation centre: the first outline point, rounded.
  TPoint Centre() const;

  TPoint TrackPointToScreen(const TTrackArray& point) const;
  TPoint MapPointToScreen(TPoint point) const;
  // The inverse of MapPointToScreen up to rounding; the map point (0, 0) turned back while the
  // scale is 0 or not a number.
  TPoint ScreenToMapPoint(TPoint screen) const;

  // Fits the outline into W x H (on a page: textHeight is the height of "X" on the printer) and
  // rebuilds both screen outlines. A size of 50 or less on screen, or an outline without span, keeps
  // the transform of the last fit. Returns whether the transform changed.
  bool FitTrackToWindow(int32_t w, int32_t h, int32_t textHeight = 0);
  // Both screen outlines from the transform as it stands.
  void BuildScreenPoints();
};
