/*
 * Converts between map and screen by turning about the first outline point, scaling, shifting and
 * flipping the vertical axis. FitTrackToWindow picks scale and offsets from the turned outlines,
 * then BuildScreenPoints runs them through the same transform into the screen lists. Code that
 * changes the transform directly must rebuild those lists itself.
 */
#include "trackmap/core/MapGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/Numbers.h"

namespace {

TPoint Rounded(const TTrackArray& p) {
  return TPoint{static_cast<int32_t>(Round(p.X)), static_cast<int32_t>(Round(p.Y))};
}

}  // namespace

TPoint MapGeometry::Centre() const {
  const TrackPointList& outline = TrackOutline();
  return outline.empty() ? TPoint{} : Rounded(outline.front());
}

// With Angle 0, Scale 2, OffsetX 10 and OffsetY -300, the map point (100, 50) lands on (210, 200).
TPoint MapGeometry::MapPointToScreen(TPoint point) const {
  const TPoint c = Centre();
  const TPoint r = RotateXY(point.X, point.Y, Angle * kMapDegree, c.X, c.Y);
  return TPoint{static_cast<int32_t>(Round(r.X * Scale) + OffsetX),
                static_cast<int32_t>(-(Round(r.Y * Scale) + OffsetY))};
}

TPoint MapGeometry::TrackPointToScreen(const TTrackArray& point) const { return MapPointToScreen(Rounded(point)); }

TPoint MapGeometry::ScreenToMapPoint(TPoint screen) const {
  // Written as a negated comparison so that a scale that is not a number also ends here, before
  // the divisions.
  if (!(std::abs(Scale) > 1e-12) || !std::isfinite(Scale)) return RotatePoint(TPoint{}, Centre(), -Angle * kMapDegree);
  // A place far off a huge map is taken at the map's bound: turned back it stays within 32 bits.
  const auto bounded = [](double v) {
    return static_cast<int32_t>(std::clamp(v, -kMaxShapeCoordinate, kMaxShapeCoordinate));
  };
  const int32_t x1 = bounded((static_cast<double>(screen.X) - OffsetX) / Scale);
  const int32_t y1 = bounded(-(static_cast<double>(OffsetY) + screen.Y) / Scale);
  const TPoint c = Centre();
  return RotateXY(x1, y1, -Angle * kMapDegree, c.X, c.Y);
}

void MapGeometry::BuildScreenPoints() {
  const auto fill = [this](const TrackPointList& points, std::vector<TPoint>& screen) {
    const size_t n = points.size();
    screen.resize(n);
    const bool reverse = CircleTrack && CounterClockwise;
    for (size_t k = 0; k < n; ++k) screen[k] = TrackPointToScreen(points[reverse ? n - 1 - k : k]);
  };
  fill(TrackOutline(), TrackScreenPoints);
  fill(PitOutline(), PitScreenPoints);
}

bool MapGeometry::FitTrackToWindow(int32_t w, int32_t h, int32_t textHeight) {
  bool changed = false;
  const bool page = PrintTop > 0;
  // A window this small would give a negative scale: a mirrored map.
  const bool roomy = page ? (w > 0 && h - 2 * textHeight > 0) : (w > 50 && h > 50);
  if (AutoResize && roomy) {
    // Starting inside out, empty outlines leave a negative span, which the test below rejects.
    double minX = 2147483647.0, minY = 2147483647.0, maxX = -2147483647.0, maxY = -2147483647.0;
    const TPoint c = Centre();
    const double a = Angle * kMapDegree;
    for (const TrackPointList* list : {&TrackOutline(), &PitOutline()}) {
      for (const TTrackArray& p : *list) {
        // Rounded and turned as MapPointToScreen does it, so the box measured is the box drawn.
        const TPoint q = Rounded(p);
        const TPoint r = RotateXY(q.X, q.Y, a, c.X, c.Y);
        minX = std::min(minX, double(r.X));
        maxX = std::max(maxX, double(r.X));
        minY = std::min(minY, double(r.Y));
        maxY = std::max(maxY, double(r.Y));
      }
    }
    const double spanX = maxX - minX;
    const double spanY = maxY - minY;
    if (spanX > 0.0 && spanY > 0.0) {
      const double sx = page ? 0.9 * w / spanX : 0.9 * (w - 50) / spanX;
      const double sy = page ? 0.9 * (h - 2 * textHeight) / spanY : 0.85 * (h - 50) / spanY;
      // The smaller factor fits both ways: 850 x 650 on screen with spans 1000 and 500 gives 0.72
      // and 1.02, so 0.72.
      Scale = std::min(sx, sy);
      // Centres the outline, then shifts it 2.5 percent to the left: in that example with minX 0,
      // 65 - 21 = 44.
      OffsetX = static_cast<int32_t>(-Round(minX * Scale) + Round(w - spanX * Scale) / 2 - Trunc(0.025 * w));
      OffsetY = static_cast<int32_t>(-Round(maxY * Scale) - Round(h - spanY * Scale) / 2 - Trunc(0.025 * h));
      changed = true;
    }
  }
  // Also needed without a new fit, since the angle or offsets may have changed since the last
  // build.
  BuildScreenPoints();
  return changed;
}
