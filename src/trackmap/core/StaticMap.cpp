/*
 * Paints the unmoving part of the track map and keeps it as a picture until something asks for a
 * rebuild. StaticMapCache::Layer makes that decision, fills the background, calls DrawStaticMap
 * and has CustomLabelLayer put its separately cached labels on top. Painting order matters, as
 * later parts cover earlier ones: pit lane, track, timing lines, start/finish mark, labels. Screen
 * points are indexed by metres along the lap, so a distance doubles as an index. Drawing also
 * writes state: temperature and trap positions in the session, the caption and the TrackChanged
 * flag.
 */
#include "trackmap/core/StaticMap.h"

#include <QPainter>
#include <numbers>

#include "model/GridSettings.h"
#include "model/Session.h"
#include "model/Lookups.h"
#include "model/SectionTimes.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/MapLookups.h"
#include "trackmap/core/MapRenderer.h"
#include "model/DebugLog.h"

namespace {

constexpr double kHalfTurn = std::numbers::pi;

TPoint Offset(TPoint p, int32_t x, int32_t y) { return TPoint{p.X + x, p.Y + y}; }

// Takes the points by value, so the caller's path stays unmoved and can be drawn again. With zero
// offsets, as the cached layer uses, the loop is skipped.
std::vector<TPoint> Moved(std::vector<TPoint> points, int32_t x, int32_t y) {
  if (x > 0 || y > 0)
    for (TPoint& p : points) p = Offset(p, x, y);
  return points;
}

// The lap length is held in miles and comes back in whole metres, cut off: 2.5 miles give 4023.
int64_t LapEnd(const Session& session) { return Trunc(kMetresPerMile * session.TrackData.TrackLength); }

// The flagged points of an outline closed on the first one, when its first point is flagged.
bool FlaggedOutline(const MapGeometry& geometry, const TrackPointList& points, std::vector<TPoint>& path) {
  // The first point decides for the whole outline; on false the path is left alone and the caller
  // picks another one.
  if (points.empty() || !points.front().Flagged) return false;
  path.clear();
  for (const TTrackArray& p : points)
    if (p.Flagged) path.push_back(geometry.TrackPointToScreen(p));
  path.push_back(path.front());
  return true;
}

void Segment(MapCanvas& canvas, const std::vector<TPoint>& path, TColor colour, int32_t width, int32_t x, int32_t y) {
  canvas.SetPen(colour, width);
  canvas.Polyline(Moved(path, x, y));
}

void DrawTimeLines(TrackMapState& map, MapCanvas& canvas, int32_t xo, int32_t yo) {
  Session& session = map.BoundSession();
  const double lap = session.TrackData.TrackLength * kMetresPerMile;
  std::vector<QRect> placed;  // names already written: T1 and P1 beside the start line stay apart
  for (int32_t l = 0; l < session.TrackData.TimeLines.Length(); ++l) {
    TTimeLine& line = session.TrackData.TimeLines[l];
    TPoint e1, e2;
    try {
      double d = line.Position;
      // A position of two laps or more is drawn at the start: with a 4000 m lap, 8000 becomes 0,
      // while 5000 stays and must pass the index test below.
      if (d >= 2 * lap) d = 0;
      // Written as a negation so that NaN is skipped along with negative positions. The upper
      // bound keeps the conversion to an integer in range.
      if (!(d >= 0) || d > 1e9) continue;
      // A line whose TrackLine is its own name lies on the track; any other is drawn on the pit
      // lane outline.
      const bool onTrack = line.TrackLine == line.Name;
      const std::vector<TPoint>& p = onTrack ? map.Geometry.TrackScreenPoints : map.Geometry.PitScreenPoints;
      const int64_t i = onTrack ? Round(d) : Trunc(d);
      // The tick needs a point 25 places further on to take its direction from. With 4024 points
      // the last usable index is 3997. The signed cast matters for an empty outline, where size
      // minus one would otherwise wrap to a huge number.
      if (!(i + 25 < static_cast<int64_t>(p.size()) - 1)) continue;
      // Turning the point 25 places ahead by a quarter turn about the line's own point gives one
      // end of a tick square to the track; a further half turn gives the opposite end.
      e1 = RotatePoint(p[size_t(i + 25)], p[size_t(i)], kHalfTurn / 2);
      e2 = RotatePoint(e1, p[size_t(i)], kHalfTurn);
      // Added only after both turns, because the centre of rotation carries no offsets.
      e1 = Offset(e1, xo, yo);
      e2 = Offset(e2, xo, yo);
      if (line.Active) {
        canvas.SetPen(map.LabelColor, 1);
        canvas.Polyline({e1, e2});
      }
      if (map.Options.TimeLineLabels && line.Active) {
        canvas.SetFont(map.Font.Font, ContrastColor(map.BGColor, map.Font.Color));
        canvas.SetBrush(map.BGColor, true);
        const QSize size = canvas.TextExtent(line.Name);
        // Copies, because the temperature below still needs the true tick end in e1.
        TPoint a = e1, b = e2;
        const int32_t dy = b.Y - a.Y, dx = b.X - a.X;
        // Text is placed by its top left corner, so the upper end must move up by the text height
        // to keep the name clear of the tick. With dy 20 and height 12, a goes up 12 and b stays.
        // Ends within 5 pixels of each other count as level, and the name is centred on them.
        if (dy >= -5 && dy <= 5) {
          a.Y -= size.height() / 2;
          b.Y -= size.height() / 2;
        } else if (dy >= 6) {
          a.Y -= size.height();
        } else {
          b.Y -= size.height();
        }
        // The same rule sideways: the left end moves left by the text width, the right end stays,
        // and a nearly upright tick gets its name centred.
        if (dx >= -5 && dx <= 5) {
          a.X -= size.width() / 2;
          b.X -= size.width() / 2;
        } else if (dx >= 6) {
          a.X -= size.width();
        } else {
          b.X -= size.width();
        }
        const TPoint at =
            SeparatedLabel(map.Options.FlipTimelineLabels ? a : b, size, Offset(p[size_t(i)], xo, yo), placed);
        canvas.TextOut(at.X, at.Y, line.Name);
      }
      // Unlike the tick and the name, a temperature does not need the line to be active.
      if (map.Options.TrackTemperatures && line.TempStamp > 0) {
        canvas.SetFont(map.TemperatureFont.Font, map.TemperatureFont.Color);
        canvas.SetBrush(map.BGColor, true);
        // Stored positions are free of the drawing offsets, so these are taken off here and added
        // again when the text is written.
        TPoint anchor = Offset(e1, -xo, -yo);
        // 0/0 means no place yet: the tick end is then stored in map coordinates, and later
        // redraws reuse it through the current geometry.
        if (line.TempLocationX == 0 && line.TempLocationY == 0) {
          const TPoint stored = map.Geometry.ScreenToMapPoint(anchor);
          line.TempLocationX = stored.X;
          line.TempLocationY = stored.Y;
        } else {
          anchor = map.Geometry.MapPointToScreen(TPoint{line.TempLocationX, line.TempLocationY});
        }
        const int32_t hx = canvas.TextExtent(QStringLiteral("X")).height();
        canvas.TextOut(anchor.X + xo, anchor.Y - hx / 2 + yo,
                       TrackTemperatureText(line.Temperature, session.DisplaySessionInfo.Metric));
      }
    } catch (const std::exception&) {
      // Caught inside the loop, so one faulty line does not keep the following ones from being
      // drawn.
      map.Caption =
          QStringLiteral("Error drawing %1 (%2,%3)-(%4,%5)").arg(line.Name).arg(e1.X).arg(e1.Y).arg(e2.X).arg(e2.Y);
    }
  }
}

// The start/finish mark; returns its end E1 (without offsets).
TPoint DrawStartFinish(TrackMapState& map, MapCanvas& canvas, int32_t xo, int32_t yo, int32_t width, int32_t height) {
  const std::vector<TPoint>& p = map.Geometry.TrackScreenPoints;
  const size_t n = p.size();
  if (n == 0) return {};
  TPoint e1 = p[0];
  // The direction comes from a point further ahead the more points there are: index 1 up to 100
  // points, 5 up to 500, otherwise 50, each within the list. Below 4 points the mark shrinks to
  // the first point.
  if (n >= 4) e1 = RotatePoint(p[n <= 100 ? 1 : n <= 500 ? 5 : 50], p[0], kHalfTurn / 2);
  // Kept before clamping, since DrawStaticMap converts it to map coordinates, where the picture's
  // edges have no meaning.
  const TPoint raw = e1;
  TPoint e2 = RotatePoint(e1, p[0], kHalfTurn);
  const auto clamp = [width, height, xo, yo](TPoint q) {
    // The inner max keeps the upper limit from falling below 0 for an empty size; std::clamp is
    // undefined when its limits are reversed.
    return TPoint{std::clamp(q.X + xo, 0, std::max(width - 1, 0)), std::clamp(q.Y + yo, 0, std::max(height - 1, 0))};
  };
  e1 = clamp(e1);
  e2 = clamp(e2);
  canvas.SetPen(clRed, 1);
  canvas.Polyline({e1, e2});
  const bool upright = std::abs(e1.X - e2.X) <= 4;
  // Two more copies, one pixel to either side, make the mark three pixels thick. A nearly upright
  // mark is shifted sideways, any other up and down.
  for (int32_t step : {-1, 1}) {
    const TPoint shift = upright ? TPoint{step, 0} : TPoint{0, step};
    canvas.Polyline({TPoint{e1.X + shift.X, e1.Y + shift.Y}, TPoint{e2.X + shift.X, e2.Y + shift.Y}});
  }
  return raw;
}

const MapFont& LabelFont(const TrackMapState& map, const TLabelLocations& label) {
  return label.HasFont ? label.Font : map.CustomFont;
}

TPoint LabelCentre(const TrackMapState& map, const TLabelLocations& label, int32_t xo, int32_t yo) {
  const TPoint centre = map.Geometry.MapPointToScreen(TPoint{label.X, label.Y});
  return TPoint{centre.X + xo, centre.Y + yo};
}

void DrawCustomLabels(const TrackMapState& map, MapCanvas& canvas, int32_t xo, int32_t yo) {
  for (const TLabelLocations& label : map.LabelLocations)
    WriteCustomLabel(canvas, label, LabelFont(map, label), map.BGColor, LabelCentre(map, label, xo, yo));
}

}  // namespace

std::vector<TPoint> ScreenPolyline(const std::vector<TPoint>& points, int32_t step) {
  std::vector<TPoint> path;
  if (points.empty()) return path;
  // A step of 0 would divide by zero below.
  step = std::max(step, 1);
  const size_t n = points.size();
  // Ten points with step 4 give indices 0, 4 and 8, then the last point 9. When the step meets the
  // last point exactly, that point appears twice.
  for (size_t i = 0; i <= (n - 1) / size_t(step) * size_t(step); i += size_t(step)) path.push_back(points[i]);
  path.push_back(points.back());
  return path;
}

QString TrackTemperatureText(double celsius, bool metric) {
  const double value = metric ? celsius : celsius * 9.0 / 5.0 + 32.0;
  return QString::number(value, 'f', 1) + (metric ? QStringLiteral("°C") : QStringLiteral("°F"));
}

void DrawDefaultMap(TrackMapState& map, MapCanvas& canvas, int32_t xo, int32_t yo, int32_t strokeWidth) {
  Session& session = map.BoundSession();
  const MapGeometry& g = map.Geometry;
  const std::vector<TPoint>& p = g.TrackScreenPoints;
  std::vector<TPoint> path;
  // The circle map ignores flagged points, as they belong to the real outline. Thinning applies
  // only above 1000 points, so short outlines keep their shape.
  if (map.Options.CircleTrack || !FlaggedOutline(g, g.Outlines->TrackPoints, path))
    path = map.SmoothFactor > 1 && p.size() > 1000 ? ScreenPolyline(p, map.SmoothFactor) : p;
  Segment(canvas, path,
          FlagTrackColor(map, session.DisplaySessionInfo.FlagStatus, session.DisplaySessionInfo.LastFlagStatus),
          strokeWidth, xo, yo);

  const int64_t lap = LapEnd(session);
  for (const TSectionData& s : session.TrackData.Sections) {
    if (s.SectionFlag != u"Y") continue;
    int64_t e = Trunc(s.EndPosition);
    // The last section of the lap ends at the lap end.
    if (e == 0) e = lap;
    // The start is worked out back from the end. With a 4000 m lap, an end of 200 and a length of
    // 0.25 miles, it is -202, which becomes 3798 after adding the lap. It then lies beyond the
    // end, so SectionStretches is given the lap length too.
    int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * s.Length);
    if (b < 0) b += lap;
    for (const LapStretch& piece : SectionStretches(b, e, lap))
      Segment(canvas, StretchPath(p, piece.Begin, piece.End, map.SmoothFactor), map.CautionColor, 5, xo, yo);
  }

  if (map.Options.SectionLabels) {
    const auto label = [&](const TSectionData& section, const QString& name, bool trap) {
      int64_t e = Trunc(section.EndPosition);
      if (e == 0) e = lap;
      int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * section.Length);
      if (b < 0) b += lap;
      // A trap whose start wrapped round the lap is labelled at that start.
      if (trap && e < b) e = b;
      const int64_t m = b + (e - b) / 2;
      // Positions outside the outline get no label; an empty outline has an upper limit of -1 and
      // rejects them all.
      if (m < 0 || m > static_cast<int64_t>(p.size()) - 1) return;
      canvas.SetFont(map.Font.Font, ContrastColor(map.LabelColor, map.Font.Color));
      canvas.SetBrush(map.LabelColor);
      const QString text = SectionLabelText(section, name);
      const QSize size = canvas.TextExtent(text);
      const int32_t x = p[size_t(m)].X - size.width() / 2 + xo;
      const int32_t y = p[size_t(m)].Y - size.height() + yo;
      canvas.TextOut(x, y, text);
    };
    if (!map.Options.HideSpeedTraps)
      for (const TSectionData& trap : session.TrackData.SpeedTraps) {
        if (trap.Name.size() > 1 && trap.Name.startsWith(u'P')) continue;
        // The trap supplies only the name; the place comes from the section found under it, and
        // without one nothing is written.
        const int32_t r = MapSectionNamed(session, trap.Name);
        if (session.TrackData.Sections.InRange(r)) label(session.TrackData.Sections[r], trap.Name, true);
      }
    for (const TSectionData& s : session.TrackData.Sections) {
      if (!map.SectionSelected(s.SectionType)) continue;
      const int32_t r = MapSectionNamed(session, s.Name);
      if (session.TrackData.Sections.InRange(r)) label(session.TrackData.Sections[r], s.Name, false);
    }
  }
  const QString type = map.DisplayType();
  // This function is also handed to DrawMapKind as a callback, so the caption is set only for the
  // two kinds it belongs to.
  if (type == mnu::DisplayTypeDefault || type == mnu::DisplayTypeTelemetry) map.Caption = DefaultMapCaption(map);
}

bool DrawStaticMap(TrackMapState& map, MapCanvas& canvas, int32_t xo, int32_t yo, int32_t width, int32_t height,
                   int32_t strokeWidth, bool customLabels) {
  Session& session = map.BoundSession();
  const MapGeometry& g = map.Geometry;
  if (g.TrackScreenPoints.empty()) return false;
  if (session.DisplaySessionInfo.TimeScale < 1) session.DisplaySessionInfo.TimeScale = 1;
  canvas.SetFont(map.Font.Font, map.Font.Color);

  // Drawn first and at half the track width, so that the track covers it where they meet.
  if (!g.PitScreenPoints.empty()) {
    std::vector<TPoint> path;
    if (!FlaggedOutline(g, g.PitOutline(), path)) path = ScreenPolyline(g.PitScreenPoints, map.SmoothFactor);
    Segment(canvas, path, PitLaneColor(map, session.DisplaySessionInfo.PitStatus), map.TrackWidth / 2, xo, yo);
  }

  const QString type = map.DisplayType();
  // The analysis maps draw as on paper: their section paths and label boxes.
  MapCanvasContext context{map, canvas, xo, yo, width, height, {}, strokeWidth, 1, -1};
  // A failing map kind only changes the caption; timing lines, mark and labels are still drawn.
  try {
    DrawMapKind(context, [&] { DrawDefaultMap(map, canvas, xo, yo, strokeWidth); });
  } catch (const std::exception&) {
    map.Caption = type == mnu::DisplayTypeSummary            ? QStringLiteral("Error drawing Summary lap")
                  : type == mnu::DisplayTypeVsBestLap        ? QStringLiteral("Error drawing Best lap")
                  : type == mnu::DisplayTypeVsBestSplits     ? QStringLiteral("Error drawing Best Splits map")
                  : type == mnu::DisplayTypeVsBestRollingLap ? QStringLiteral("Error drawing Best Rolling Lap map")
                                                             : QStringLiteral("Error default map");
  }

  // Map kinds set fonts of their own, so the map's font is put back.
  canvas.SetFont(map.Font.Font, map.Font.Color);
  DrawTimeLines(map, canvas, xo, yo);
  TPoint e1;
  try {
    e1 = DrawStartFinish(map, canvas, xo, yo, width, height);
  } catch (const std::exception&) {
    // The mark is left out.
    LogCaughtFault(QStringLiteral("drawing the start/finish mark"));
  }
  if (customLabels && map.Options.ShowCustomLabels) DrawCustomLabels(map, canvas, xo, yo);
  // Trap sections without a place start out at the end of the start/finish mark. A place already
  // stored is kept.
  if (map.Options.TrapSpeeds)
    for (TSectionData& s : session.TrackData.Sections)
      if (s.SectionType.contains(u'T') && s.X == 0 && s.Y == 0) {
        const TPoint stored = g.ScreenToMapPoint(e1);
        s.X = stored.X;
        s.Y = stored.Y;
      }
  map.TrackChanged = false;
  return true;
}

const QImage& StaticMapCache::Layer(TrackMapState& map, QSize size, const QImage* background) {
  // A call that arrives while a rebuild is under way gets the previous picture instead of starting
  // another.
  if (Drawing) return layer_;
  const bool rebuild = Redraw || map.TrackChanged || layer_.isNull() || layer_.size() != size;
  // An empty size leaves Redraw set, so the rebuild happens once there is a usable size.
  if (!rebuild || size.isEmpty()) return layer_;
  // Resets the flag on every way out, exceptions included; left on, it would block all later
  // rebuilds.
  struct Flag {
    bool& on;
    explicit Flag(bool& f) : on(f) { on = true; }
    ~Flag() { on = false; }
  } drawing(Drawing);
  // Opaque, as the screen's pictures are: a frame of this layer shown on screen keeps its format,
  // where one with an alpha channel was scanned and converted at every tick.
  QImage layer(size, kMapLayerFormat);
  layer.fill(ToQColor(map.BGColor));
  QPainter painter(&layer);
  painter.setRenderHint(QPainter::Antialiasing);
  // A background larger than the layer is cropped evenly: 1000 pixels on a width of 800 start at
  // -100.
  if (background && !background->isNull())
    painter.drawImage((size.width() - background->width()) / 2, (size.height() - background->height()) / 2,
                      *background);
  PainterCanvas canvas(painter);
  // Without an outline the layer is the background alone, and stays so until a change of the track
  // asks again: the map would otherwise rebuild and repaint it at every tick.
  if (DrawStaticMap(map, canvas, 0, 0, size.width(), size.height(), map.TrackWidth, false))
    Labels.Paint(painter, map, size, 0, 0);
  map.TrackChanged = false;
  // The painter must let go of the picture before it is moved into the cache.
  painter.end();
  layer_ = std::move(layer);
  // Reached only with a finished picture; an exception before this leaves the old layer and this
  // flag as they were.
  Redraw = false;
  ++Rebuilds;
  return layer_;
}

void CustomLabelLayer::Paint(QPainter& painter, const TrackMapState& map, QSize size, int32_t xo, int32_t yo) {
  std::vector<Drawn> drawn;
  if (map.Options.ShowCustomLabels) {
    drawn.reserve(map.LabelLocations.size());
    for (const TLabelLocations& label : map.LabelLocations) {
      const MapFont& font = LabelFont(map, label);
      // The box colour counts only for opaque labels; otherwise a fixed white stands in, so
      // changing an unseen colour causes no redraw. The centre includes the offsets, so a shift
      // does.
      drawn.push_back(Drawn{LabelCentre(map, label, xo, yo), label.Caption, font.Font, font.Color, label.Opaque,
                            label.Opaque ? label.BoxColor : clWhite});
    }
  }
  // The cached picture is kept, so labels hidden and shown again unchanged need no new drawing.
  if (drawn.empty()) return;
  if (drawn != drawn_ || image_.size() != size) {
    // Text drawn on a clear picture and copied over the map gives the same pixels as drawn on it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter labels(&image);
    // The caller's hints are taken over so that the text is smoothed as it would be on the map
    // itself.
    labels.setRenderHints(painter.renderHints());
    PainterCanvas canvas(labels);
    DrawCustomLabels(map, canvas, xo, yo);
    labels.end();
    image_ = std::move(image);
    // Stored together with the finished picture, so that the list describes what the picture
    // shows.
    drawn_ = std::move(drawn);
    ++Draws;
  }
  painter.drawImage(0, 0, image_);
}
