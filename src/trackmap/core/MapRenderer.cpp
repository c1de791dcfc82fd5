/*
 * Draws the still layer of a track map onto a canvas: pit lane, track outline or one of the
 * analysis maps, then time line ticks, the start/finish mark and custom labels. DrawMapOnCanvas
 * runs the steps in that order, so later ones lie on top, and passes a MapCanvasContext carrying
 * the canvas, offset, pen widths and a path buffer that is refilled before each curve. Screen
 * points are indexed by metres along the lap, which is why section and time line positions serve
 * directly as indexes. The window's Resizing flag marks a drawing in progress and makes a nested
 * call return without drawing.
 */
#include "trackmap/core/MapRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SectionTimes.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/MapLookups.h"

namespace {

constexpr double kHalfTurn = std::numbers::pi;
constexpr TColor kTrapColor = clPurple;

// Releases the window's drawing flag and puts its track colour back on every exit.
class DrawingGuard {
 public:
  // Copies the track colour on construction, so the guard must exist before DrawMapOnCanvas swaps
  // the colour for white paper.
  explicit DrawingGuard(TrackMapState& window) : window_(window), trackColor_(window.TrackColor) {
    window_.Resizing = true;
  }
  ~DrawingGuard() {
    window_.TrackColor = trackColor_;
    window_.Resizing = false;
  }

 private:
  TrackMapState& window_;
  TColor trackColor_;
};

TPoint Moved(TPoint p, const MapCanvasContext& context) { return TPoint{p.X + context.Left, p.Y + context.Top}; }

// The flagged points of an outline, closed on its first point, when its first point is flagged.
bool FlaggedPath(const MapGeometry& geometry, const TrackPointList& points, std::vector<TPoint>& path) {
  // On false the path is left as it was, and callers fill it from the thinned screen points
  // instead.
  if (points.empty() || !points.front().Flagged) return false;
  path.clear();
  path.reserve(100);
  for (const TTrackArray& p : points)
    if (p.Flagged) path.push_back(geometry.TrackPointToScreen(p));
  path.push_back(geometry.TrackPointToScreen(points.front()));
  return true;
}

// The lap length in whole metres, the fraction cut off: 3.7 miles gives 5954.
int64_t LapEnd(const Session& session) {
  return static_cast<int64_t>(Trunc(kMetresPerMile * session.TrackData.TrackLength));
}

void DrawSectionLabels(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  MapCanvas& canvas = context.Canvas;
  const std::vector<TPoint>& p = window.Geometry.TrackScreenPoints;
  const auto n = static_cast<int64_t>(p.size());
  const auto label = [&](const TSectionData& section, bool trap, const QString& name) {
    // Labels the middle of a section. An end of 1200 with a length of 0.25 miles (about 402 m)
    // begins at 797, so the label goes to point 998.
    int64_t e = Trunc(section.EndPosition);
    // An end at the start line is stored as 0 and means the end of the lap; for traps any end
    // below 1 counts as that.
    if (trap ? e < 1 : e == 0) e = LapEnd(session);
    const int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * section.Length);
    const int64_t m = b + (e - b) / 2;
    // A middle before the start line or past the outline has no screen point, so no label is
    // written.
    if (m < 0 || m >= n) return;
    const QString text = SectionLabelText(section, name);
    const QSize nameSize = canvas.TextExtent(name);
    const int32_t x = p[size_t(m)].X - nameSize.width() / 2 + context.Left;
    const int32_t y = p[size_t(m)].Y + context.Top - (trap ? nameSize.height() : canvas.TextExtent(text).height());
    if (trap) {
      canvas.SetBrush(kTrapColor);
      canvas.SetFontColor(clWhite);
    } else {
      canvas.SetBrush(window.LabelColor);
      canvas.SetFontColor(ContrastColor(window.LabelColor, canvas.FontColor()));
    }
    canvas.TextOut(x, y, text);
  };
  if (!window.Options.HideSpeedTraps) {
    for (int32_t i = 0; i < session.TrackData.SpeedTraps.Length(); ++i) {
      const QString name = session.TrackData.SpeedTraps[i].Name;
      // Traps whose name starts with P get no label, but a name of just "P" passes this test.
      if (name.size() >= 2 && name.startsWith(u'P')) continue;
      const int32_t r = MapSectionNamed(session, name);
      // The lookup result is checked before it is used as an index, so a trap without a matching
      // section is passed over.
      if (!session.TrackData.Sections.InRange(r)) continue;
      label(session.TrackData.Sections[r], true, name);
    }
  }
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    if (!window.SectionSelected(s.SectionType)) continue;
    const int32_t r = MapSectionNamed(session, s.Name);
    if (!session.TrackData.Sections.InRange(r)) continue;
    label(session.TrackData.Sections[r], false, s.Name);
  }
}

}  // namespace

// Finds a free spot for a name by moving its box in one direction, and records the final box in
// placed so that later names avoid it. After four moves the box is taken even if it still
// overlaps, which bounds the shift: a name 12 high moves 13 at a time, 52 at most. The extra pixel
// leaves a gap between stacked names.
TPoint SeparatedLabel(TPoint at, QSize extent, TPoint anchor, std::vector<QRect>& placed) {
  const auto overlaps = [&placed](const QRect& r) {
    return std::any_of(placed.begin(), placed.end(), [&r](const QRect& q) { return q.intersects(r); });
  };
  QRect box(at.X, at.Y, extent.width(), extent.height());
  // Away from the line's point: down when the name stands below it, else up; a few steps at most.
  const int32_t step = (box.center().y() >= anchor.Y ? 1 : -1) * (extent.height() + 1);
  for (int32_t tries = 0; tries < 4 && overlaps(box); ++tries) box.translate(0, step);
  placed.push_back(box);
  return TPoint{box.left(), box.top()};
}

namespace {

void DrawTimeLineTicks(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  MapCanvas& canvas = context.Canvas;
  std::vector<QRect> placed;  // names already written: lines close together (T1 and P1) stay apart
  canvas.SetFont(window.Font.Font, ContrastColor(window.BGColor, window.Font.Color));
  for (int32_t i = 0; i < session.TrackData.TimeLines.Length(); ++i) {
    const TTimeLine& line = session.TrackData.TimeLines[i];
    if (!line.Active) continue;
    const double d = line.Position;
    // Written as a negated comparison so that NaN is rejected too; the upper limit keeps the
    // conversion to an integer in range.
    if (!(d >= 0.0) || d > 1.0e9) continue;
    // A line that names itself as its TrackLine is measured along the track outline, any other
    // along the pit outline.
    const bool onTrack = line.TrackLine == line.Name;
    const std::vector<TPoint>& p = onTrack ? window.Geometry.TrackScreenPoints : window.Geometry.PitScreenPoints;
    const int64_t at = Trunc(d);
    // The tick needs the point 25 further on, and Round(d) may be one above the truncated index.
    // The signed size makes an empty outline fail here instead of wrapping round.
    if (!(at + 25 < static_cast<int64_t>(p.size()) - 1)) continue;
    // A quarter turn of the point 25 ahead gives one end of a tick square to the outline; the half
    // turn below gives the opposite end.
    TPoint a = RotatePoint(p[size_t(at + 25)], p[size_t(at)], kHalfTurn / 2);
    TPoint b = RotatePoint(a, p[size_t(Round(d))], kHalfTurn);
    canvas.SetBrush(window.LabelColor);
    canvas.SetPen(window.LabelColor, context.LabelPen);
    a = Moved(a, context);
    b = Moved(b, context);
    canvas.Polyline({a, b});
    if (!window.Options.TimeLineLabels) continue;
    const QSize extent = canvas.TextExtent(line.Name);
    // Shifts the label corners so that text lies outside the tick, which is already drawn by now.
    // Text is placed by its top left corner, so only the end with the smaller coordinate moves
    // back by the text size: with ends at 100 and 60 and a height of 12, the 60 becomes 48. Ends
    // within 5 pixels of each other are both centred instead.
    const auto lift = [](int32_t& from, int32_t& to, int32_t size) {
      if (to - from < -5)
        to -= size;
      else if (to - from > 5)
        from -= size;
      else {
        from -= size / 2;
        to -= size / 2;
      }
    };
    lift(a.Y, b.Y, extent.height());
    lift(a.X, b.X, extent.width());
    const bool flip = window.Options.FlipTimelineLabels;
    // Without the flip, track lines are named at b and pit lines at a, which puts them at opposite
    // tick ends; the flip swaps both.
    const TPoint at2 = (onTrack == flip) ? a : b;
    const TPoint moved = SeparatedLabel(at2, extent, p[size_t(Round(d))], placed);
    canvas.TextOut(moved.X, moved.Y, line.Name);
  }
}

void DrawStartFinishMark(MapCanvasContext& context) {
  const std::vector<TPoint>& p = context.Window.Geometry.TrackScreenPoints;
  const size_t n = p.size();
  if (n == 0) return;
  TPoint a = p[0];
  if (n >= 4) {
    // Looks further ahead on denser outlines, so that the direction and the mark's length do not
    // hang on two nearly equal points. Each choice stays below n: 1 from 4 points, 5 from 101, 50
    // from 501.
    const size_t k = n <= 100 ? 1 : n <= 500 ? 5 : 50;
    a = RotatePoint(p[k], p[0], kHalfTurn / 2);
  }
  TPoint b = RotatePoint(a, p[0], kHalfTurn);
  context.Canvas.SetBrush(context.Window.LabelColor);
  context.Canvas.SetPen(clRed, context.LabelPen);
  a = Moved(a, context);
  b = Moved(b, context);
  context.Canvas.Polyline(
      {TPoint{a.X - 5, a.Y - 5}, TPoint{a.X + 5, a.Y + 5}, TPoint{b.X + 5, b.Y + 5}, TPoint{b.X - 5, b.Y - 5}});
}

// Label positions are stored in map coordinates and name the centre of the text, so they go
// through the geometry before the canvas offset is added.
void DrawCustomLabels(MapCanvasContext& context) {
  TrackMapState& window = context.Window;
  MapCanvas& canvas = context.Canvas;
  for (const TLabelLocations& label : window.LabelLocations) {
    const MapFont& font = CustomLabelFont(window, label);
    const TPoint centre = window.Geometry.MapPointToScreen(TPoint{label.X, label.Y});
    WriteCustomLabel(canvas, label, font, window.BGColor, TPoint{centre.X + context.Left, centre.Y + context.Top});
  }
}

}  // namespace

void WriteCustomLabel(MapCanvas& canvas, const TLabelLocations& label, const MapFont& font, TColor background,
                      TPoint centre) {
  // The font must be set before the caption is measured, because the centring and the box both
  // come from that size.
  canvas.SetFont(font.Font, label.Opaque ? ContrastColor(label.BoxColor, font.Color) : font.Color);
  const QSize size = canvas.TextExtent(label.Caption);
  const int32_t x = centre.X - size.width() / 2, y = centre.Y - size.height() / 2;
  if (label.Opaque) {
    canvas.SetBrush(label.BoxColor);
    canvas.FillRect(x - 2, y - 1, x + size.width() + 2, y + size.height() + 1);
  } else {
    canvas.SetBrush(background, true);
  }
  canvas.TextOut(x, y, label.Caption);
}

// The alias is used only when the setting asks for it and the section has one; otherwise the given
// name stays.
QString SectionLabelText(const TSectionData& section, const QString& name) {
  return CurrentSettings().MainOptions.UseAlternateSectionNames && !section.Alias.isEmpty() ? section.Alias : name;
}

// Keeps every step-th point of outlines above 1000 points; shorter ones come back whole.
std::vector<TPoint> ThinnedOutline(const std::vector<TPoint>& points, int32_t step) {
  if (step <= 1 || points.size() <= 1000) return points;
  std::vector<TPoint> path;
  const size_t n = points.size();
  path.reserve((n - 1) / size_t(step) + 1);
  for (size_t i = 0; i <= n - 1; i += size_t(step)) path.push_back(points[i]);
  // The last kept point is replaced by the true end, so the outline does not stop short: 5955
  // points at step 10 keep indexes 0 to 5950, and 5950 then becomes 5954.
  path.back() = points.back();
  return path;
}

// Picks the outline points from one metre position to another, clamping indexes to the outline. It
// walks upward from the first position, so to must not lie before from; the pieces made by
// SectionStretches keep to that.
std::vector<TPoint> StretchPath(const std::vector<TPoint>& outline, int64_t from, int64_t to, int32_t step) {
  std::vector<TPoint> path;
  if (outline.empty()) return path;
  step = std::max(step, 1);
  const auto last = static_cast<int64_t>(outline.size()) - 1;
  const auto pick = [&](int64_t index) { return outline[size_t(std::clamp<int64_t>(index, 0, last))]; };
  const int64_t count = std::llabs(to - from) / step + 1;
  // Checked before the reserve, so an absurd length does not allocate memory.
  if (count > last + 2) return path;  // a stretch longer than the lap is a bad layout, not a path
  path.reserve(size_t(count));
  for (int64_t k = 0; k < count; ++k) path.push_back(pick(from + k * step));
  // The end is exact whatever the step: 100 to 205 at step 10 gives 100, 110 and so on, with the
  // final 200 replaced by 205.
  path.back() = pick(to);
  return path;
}

// Splits a section at the start line when its end is below its begin: 5800 to 200 on a lap of 5954
// gives 5800 to 5954 and 0 to 200. The max calls keep each piece from running backwards.
std::vector<LapStretch> SectionStretches(int64_t begin, int64_t end, int64_t lapEnd) {
  if (end >= begin) return {LapStretch{begin, end}};
  // Across the start line: to the end of the lap, then from its start.
  return {LapStretch{begin, std::max(begin, lapEnd)}, LapStretch{0, std::max<int64_t>(end, 0)}};
}

// Only the first letter of the status counts. Y and R colour the track regardless of the TrackFlag
// option, while G and C do so only with it; an empty or unknown status gives the window's own
// track colour.
TColor FlagTrackColor(const TrackMapState& window, const QString& flagStatus, const QString& lastFlagStatus) {
  const QChar letter = flagStatus.isEmpty() ? QChar() : flagStatus.front();
  const bool byFlag = window.Options.TrackFlag;
  // Dark backgrounds, with a lightness below 50, get the brighter lime so the track stands out.
  if (letter == u'G') return byFlag ? (ColorLightness(window.BGColor) < 50 ? clLime : clGreen) : window.TrackColor;
  if (letter == u'Y') return window.CautionColor;
  if (letter == u'R') return clRed;
  if (letter == u'C') return byFlag ? clBlue : window.TrackColor;
  // These two keep the caution colour if the flag before them was a yellow, and otherwise look
  // like no flag.
  if (letter == u'K' || letter == u'W')
    return lastFlagStatus.startsWith(u'Y') ? window.CautionColor : window.TrackColor;
  return window.TrackColor;
}

TColor PitLaneColor(const TrackMapState& window, uint16_t pitStatus) {
  if (pitStatus == u'C') return clRed;
  if (pitStatus == u'M' || pitStatus == u'P') return window.CautionColor;
  return CurrentSettings().PitCarColor;
}

// The telemetry options are tested in a fixed order, so if several are set the first one names the
// map.
QString DefaultMapCaption(const TrackMapState& window) {
  if (window.DisplayType() != mnu::DisplayTypeTelemetry) return QStringLiteral("Track Map");
  if (window.Options.TelemetryCarSpeed) return QStringLiteral("Telemetry - Car Speed");
  if (window.Options.TelemetryGear) return QStringLiteral("Telemetry - Gear");
  if (window.Options.TelemetryThrottle) return QStringLiteral("Telemetry - Throttle");
  if (window.Options.TelemetryBrake) return QStringLiteral("Telemetry - Braking");
  return QStringLiteral("Telemetry");
}

// Draws context.Path as joined Bezier curves. The path is padded and shifted in place, so it must
// be filled anew before every call, or the offset would be added twice.
void DrawPolyBezierPath(MapCanvasContext& context) {
  std::vector<TPoint>& path = context.Path;
  if (path.empty()) return;
  const size_t n = path.size();
  // Joined Bezier curves need a start point plus three points per curve. The last point is
  // repeated up to the next such count: 5 points grow to 8 and are cut to 7, while 7 stay as they
  // are.
  if ((n - 1) % 3 != 0) {
    path.insert(path.end(), 3, path.back());
    path.resize((n + 2) / 3 * 3 + 1);
  }
  if (context.Left > 0 || context.Top > 0)
    for (TPoint& p : path) p = Moved(p, context);
  context.Canvas.PolyBezier(path);
}

// Leaves the brush in the track colour, which DrawMapOnCanvas reads back for the next pen; without
// pit points it returns before touching the canvas.
void DrawPitLanePath(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  const MapGeometry& geometry = window.Geometry;
  if (geometry.PitScreenPoints.empty()) return;
  if (!FlaggedPath(geometry, geometry.PitOutline(), context.Path))
    context.Path = ThinnedOutline(geometry.PitScreenPoints, window.SmoothFactor);
  context.Canvas.SetBrush(window.TrackColor);
  // Half the track width, but at least 3, so that a narrow track still has a visible pit lane.
  context.Canvas.SetPen(PitLaneColor(window, session.DisplaySessionInfo.PitStatus), std::max(window.TrackWidth / 2, 3));
  DrawPolyBezierPath(context);
}

void DrawDefaultTrack(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  const MapGeometry& geometry = window.Geometry;
  MapCanvas& canvas = context.Canvas;
  if (!FlaggedPath(geometry, geometry.TrackOutline(), context.Path))
    context.Path = ThinnedOutline(geometry.TrackScreenPoints, window.SmoothFactor);
  const TColor colour =
      FlagTrackColor(window, session.DisplaySessionInfo.FlagStatus, session.DisplaySessionInfo.LastFlagStatus);
  canvas.SetBrush(colour);
  canvas.SetPen(colour, context.TrackPen);
  DrawPolyBezierPath(context);

  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    // Sections under a yellow of their own are painted over the finished track, so they show
    // whatever the overall flag colour is.
    if (s.SectionFlag != u"Y") continue;
    canvas.SetBrush(window.CautionColor);
    canvas.SetPen(window.CautionColor, context.TrackPen);
    const int64_t e = Trunc(s.EndPosition);
    int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * s.Length);
    // A section that starts before the start line gets its begin counted from the lap's end. With
    // an end of 200, a length of 0.25 miles and a lap of 3.7 miles, -202 becomes 5752, and
    // SectionStretches then splits it at the line.
    if (b < 0) b = Trunc(static_cast<double>(b) + kMetresPerMile * session.TrackData.TrackLength);
    for (const LapStretch& piece : SectionStretches(b, e, LapEnd(session))) {
      context.Path = StretchPath(geometry.TrackScreenPoints, piece.Begin, piece.End, window.SmoothFactor);
      DrawPolyBezierPath(context);
    }
  }
  if (window.Options.SectionLabels) DrawSectionLabels(context);
  window.Caption = DefaultMapCaption(window);
}

// Section times are ranked just before the summary and best-time maps are drawn. Any other
// non-empty type falls to the caller's default drawing, and an empty type draws nothing here.
void DrawMapKind(MapCanvasContext& context, const std::function<void()>& drawDefault) {
  const QString type = context.Window.DisplayType();
  if (type == mnu::Compare2Laps) {
    DrawCompareTwoLapsMap(context);
  } else if (type == mnu::DisplayTypeSummary) {
    RankSectionTimes(context.Window.BoundSession());
    DrawSummaryMap(context);
  } else if (type == mnu::DisplayTypeVsBestLap) {
    RankSectionTimes(context.Window.BoundSession());
    DrawBestLapMap(context);
  } else if (type == mnu::DisplayTypeVsBestSplits) {
    RankSectionTimes(context.Window.BoundSession());
    DrawBestSplitsMap(context);
  } else if (type == mnu::DisplayTypeVsBestRollingLap) {
    RankSectionTimes(context.Window.BoundSession());
    DrawBestRollingLapMap(context);
  } else if (!type.isEmpty()) {
    drawDefault();
  }
}

// Returns false, with the canvas untouched, when there is no outline or a drawing is already in
// progress; true means all steps ran.
bool DrawMapOnCanvas(TrackMapState& window, MapCanvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                     int32_t screenTextHeight) {
  if (window.Geometry.TrackScreenPoints.empty() || window.Resizing) return false;
  DrawingGuard guard(window);
  MapCanvasContext context{window, canvas, left, top, width, height, {}, 1, 1, -1};
  // Measured in the font the canvas arrives with, since the window's font is set only further
  // down.
  const int32_t h1 = canvas.TextExtent(QStringLiteral("X")).height();
  const int32_t trackWidth = std::max(window.TrackWidth, 1);
  // Scales the pen by the ratio of text heights, so the track keeps its proportion on a finer
  // canvas: a width of 8 with text 60 high against 15 on screen gives 32, and the label pen
  // becomes 4. Without a screen height the width is used as it is.
  context.TrackPen =
      screenTextHeight > 0 ? static_cast<int32_t>(Round(double(h1) * trackWidth / screenTextHeight)) : trackWidth;
  context.LabelPen = context.TrackPen / trackWidth;
  canvas.SetBrush(clWhite);
  canvas.SetPen(clWhite, 1);
  // Changes the window's own colour, because the drawing steps read it from there; the guard
  // restores it on return.
  if (window.TrackColor == clWhite) window.TrackColor = clBlack;  // white paper
  canvas.SetFont(window.Font.Font, window.Font.Color);
  DrawPitLanePath(context);
  canvas.SetPen(canvas.BrushColor(), context.TrackPen);

  DrawMapKind(context, [&context] { DrawDefaultTrack(context); });

  DrawTimeLineTicks(context);
  DrawStartFinishMark(context);
  if (window.Options.ShowCustomLabels) DrawCustomLabels(context);
  // Cleared only after every step has run, so an exception on the way leaves the change still
  // marked.
  window.TrackChanged = false;
  return true;
}
