/*
 * Lays out the field on a one-dimensional strip, paints the result, finds what changed between two
 * layouts and maps a click back to a car. LayoutLinearMap picks the followed car, lets
 * ComputeTimeGaps fill the gaps and the half range, derives the scale in pixels per time unit, and
 * appends items in the order they are painted. PaintLinearMap and LinearMapChanges read only the
 * finished pictures, so neither needs the session. The zones vector is the state shared between
 * the steps: gaps are written there first, then the rectangles that HitCarAt searches.
 */
#include "trackmap/core/LinearMap.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <unordered_map>
#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/Numbers.h"
#include "trackmap/core/MapCanvas.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"

namespace {

// Ignores case but needs the exact text, so a status with extra words does not count as in the
// pit.
bool InPit(const TCompetitorInfo& car) { return car.Status.toUpper() == u"IN PIT"; }

// A line index outside the time lines counts as off track. The range test has to come first
// because the index is used straight after it.
bool OnTrack(const Session& session, const TCompetitorInfo& car) {
  const int32_t line = car.Telemetry.LineIndex;
  return session.TrackData.TimeLines.InRange(line) && !session.TrackData.TimeLines[line].IsPitLine;
}

// A time moved by whole strips into [-h, h].
double WrapIntoRange(double v, double h) {
  // Shifts once in each direction at most, so only values within three half ranges end up inside.
  // With h = 30000, 50000 becomes -10000, while 100000 becomes 40000 and stays outside.
  if (v < -h) v += 2 * h;
  if (v > h) v -= 2 * h;
  return v;
}

// Places far off the strip (a gap of days) are held a long way off it, never past int32_t.
constexpr double kFarPx = 1 << 30;
// The clamp comes before the cast because converting a double beyond int32_t is undefined. The
// limit of 2^30 also leaves room to add or subtract a strip position afterwards without overflow.
int32_t RoundPx(double v) { return static_cast<int32_t>(Round(std::clamp(v, -kFarPx, kFarPx))); }
int32_t TruncPx(double v) { return static_cast<int32_t>(Trunc(std::clamp(v, -kFarPx, kFarPx))); }

// Builds the items of one pass; the axis helpers turn "along / across" into x and y.
struct Builder {
  // Held by reference: items go straight into the picture being laid out, so the picture and the
  // metrics must outlive the builder.
  LinearMapPicture& pic;
  bool horizontal;
  const QFontMetrics& metrics;

  QPoint At(int32_t along, int32_t across) const { return horizontal ? QPoint(along, across) : QPoint(across, along); }
  void Line(QPoint from, QPoint to, TColor color, int32_t alpha = 255, int32_t car = -1) {
    LinearItem item;
    item.What = LinearItem::Kind::Line;
    // QRect keeps the two corners as given, even when the end lies above or left of the start. The
    // painter reads both corners back as the line's ends, so the box must not be normalized here.
    item.Box = QRect(from, to);
    item.Color = color;
    item.Alpha = alpha;
    item.Car = car;
    pic.Items.push_back(std::move(item));
  }
  // A line across the axis at `along`, from across a to across b.
  void Across(int32_t along, int32_t a, int32_t b, TColor color, int32_t alpha = 255, int32_t car = -1) {
    Line(At(along, a), At(along, b), color, alpha, car);
  }
  void Text(const QString& text, int32_t left, int32_t top, TColor color, int32_t car = -1) {
    LinearItem item;
    item.What = LinearItem::Kind::Text;
    // The box is measured with the builder's metrics. The painter and ItemBounds rely on it, so
    // those metrics must belong to the font stored in the picture.
    item.Box = QRect(left, top, metrics.horizontalAdvance(text), metrics.height());
    item.Color = color;
    item.Text = text;
    item.Car = car;
    pic.Items.push_back(std::move(item));
  }
  // A band of the car area between two places along the axis.
  void Band(int32_t a, int32_t b, TColor color, int32_t alpha) {
    // Callers may pass the ends in either order; a reversed pair would give a rectangle of
    // negative size. The band covers the side of the baseline where cars stack: above it when
    // horizontal, right of it when vertical.
    if (a > b) std::swap(a, b);
    LinearItem item;
    item.What = LinearItem::Kind::Band;
    item.Box =
        horizontal ? QRect(QPoint(a, 0), QPoint(b, pic.B)) : QRect(QPoint(pic.B, a), QPoint(pic.Size.width(), b));
    item.Color = color;
    item.Alpha = alpha;
    pic.Items.push_back(std::move(item));
  }
};

int32_t TextWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

// The pit-stop time of a car's ghost: the stop itself (refuelling is not in the model: no term).
double PitStopGhostTime() { return CurrentSettings().PitStopTime; }

}  // namespace

// The result points into the session, either at an element of DisplayCompetitors or at
// TeamCarInfo, so it must not be kept beyond changes to them.
const TCompetitorInfo* ChooseFollowedCar(Session& session, bool leaderOnTop) {
  // More than one entry is needed because the leader is at index 1; index 0 is not a car.
  const bool leaderKnown =
      session.DisplayOrder.Length() > 1 && session.DisplayCompetitors.InRange(session.DisplayOrder[1].CompetitorIndex);
  if (leaderOnTop && session.LiveSessionInfo.RunType == u"R" && leaderKnown)
    return &session.DisplayCompetitors[session.DisplayOrder[1].CompetitorIndex];
  if (!session.TeamCarInfo.RegNr.isEmpty()) return &session.TeamCarInfo;
  if (leaderKnown) return &session.DisplayCompetitors[session.DisplayOrder[1].CompetitorIndex];
  return nullptr;
}

// Keeps a running sum of GapOnTrack while going once round the order, starting just behind the
// followed car. With the followed car second of four and 5000 on each car, the third, fourth and
// first get 5000, 10000 and 15000. If the followed car has no valid place in the order, zones and
// h are left as they were.
void ComputeTimeGaps(Session& session, const TCompetitorInfo& followed, const TArrayOfScoreboard& order,
                     LinearScale scale, std::vector<THitZone>& zones, double& h) {
  const int32_t l = followed.TrackAndPitPosition;
  // Entry 0 of an order holds no car.
  if (l < 1 || l >= order.Length() || !session.DisplayCompetitors.InRange(order[l].CompetitorIndex)) return;
  const double t = session.LiveSessionInfo.TimeScale;
  double s = 0.0;
  const auto visit = [&](int32_t entry, double window) {
    const int32_t c = order[entry].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(c)) return;
    TCompetitorInfo& car = session.DisplayCompetitors[c];
    if (static_cast<size_t>(c) >= zones.size()) zones.resize(static_cast<size_t>(c) + 1);
    // A car in the pit lane or without a valid line gets gap 0 and adds nothing, so the cars after
    // it continue from the same sum.
    if (!OnTrack(session, car)) {
      zones[size_t(c)].Gap2Us = 0;
      car.TrackGap = 0;
      return;
    }
    // A car whose last crossing is older than the window does not add its gap, which would be out
    // of date, but it still takes the sum reached so far.
    if (car.CrossingElapsedTime > followed.CrossingElapsedTime - window) s += car.GapOnTrack;
    zones[size_t(c)].Gap2Us = s;
    car.TrackGap = static_cast<int32_t>(Round(s));
  };
  // The windows are one lap of the followed car with a lower limit, so a lap time of zero still
  // leaves a usable window. Behind, the limit is one minute in scaled milliseconds.
  const double behind = std::max<double>(static_cast<double>(followed.LapTime), 60000.0 * t);
  const double ahead = std::max<double>(static_cast<double>(followed.LapTime), 10.0);
  // Cars behind come first, then the order continues from its front up to the car just ahead.
  // Swapping the loops would give the cars ahead the small gaps.
  for (int32_t k = l + 1; k < order.Length(); ++k) visit(k, behind);
  for (int32_t k = 1; k < l; ++k) visit(k, ahead);
  if (OnTrack(session, followed) && followed.CrossingElapsedTime > followed.CrossingElapsedTime - ahead)
    s += followed.GapOnTrack;
  // The followed car may be the separate TeamCarInfo record, so its entry in DisplayCompetitors is
  // found through the order and zeroed there.
  const int32_t self = order[l].CompetitorIndex;
  if (static_cast<size_t>(self) >= zones.size()) zones.resize(static_cast<size_t>(self) + 1);
  zones[size_t(self)].Gap2Us = 0;
  session.DisplayCompetitors[self].TrackGap = 0;
  // The sum is now about a full lap. One-lap scale uses all of it, the others half: a sum of 90000
  // gives 90000 or 45000. h only grows, so the caller's starting value is a minimum.
  if (scale == LinearScale::OneLap) {
    if (s > h) h = s;
  } else if (h < s / 2) {
    h = s / 2;
  }
}

// Besides returning the picture, a pass writes to the session (TrackGap, and a zero display time
// scale) and to zones. Gaps must be computed before the scale, and the scale before anything is
// placed.
LinearMapPicture LayoutLinearMap(Session& session, const CarMapViewList& views, const LinearMapOptions& options,
                                 QSize client, const QFont& font, std::vector<THitZone>& zones,
                                 const LinearClock& clock) {
  LinearMapPicture pic;
  pic.Size = client;
  pic.Background = options.Background;
  pic.Font = font;
  pic.EdgeWidth = options.EdgeWidth;
  pic.Millisecond = clock.Millisecond;
  const double t = session.LiveSessionInfo.TimeScale;
  // Returns before zones are resized, with Drawn still false. The test for a zero time scale also
  // protects the divisions by t further down.
  if (session.LiveCompetitors.IsEmpty() || t == 0 || client.isEmpty()) return pic;
  if (session.DisplaySessionInfo.TimeScale == 0) session.DisplaySessionInfo.TimeScale = 1;
  pic.Drawn = true;
  zones.resize(static_cast<size_t>(session.DisplayCompetitors.Length()));

  const TCompetitorInfo* found = ChooseFollowedCar(session, options.LeaderOnTop);
  // Copied so that the code below can read the followed car without testing for null; with no car
  // found it is a default record.
  const TCompetitorInfo followed = found ? *found : TCompetitorInfo{};
  pic.HasFollowed = found != nullptr;
  pic.Followed = followed.RegNr;
  pic.Caption = QStringLiteral("Linear Map - Car ") + pic.Followed;

  // Geometry.
  const bool horizontal = options.Horizontal;
  const int32_t cw = client.width(), ch = client.height();
  // The width of three letters serves as the unit for stacking rows, tick lengths, edge margins
  // and the distance at which two cars count as close.
  const int32_t w = TextWidth(font, QStringLiteral("XXX"));
  pic.W = w;
  if (horizontal) {
    pic.A1 = 10;
    pic.A2 = cw - 10;
    pic.Z = options.LeaderOnTop ? cw - 10 : cw / 2;
    pic.B = ch - 2 * w;
    pic.P = 10;
    pic.Q = ch - w;
  } else {
    // Vertically the first end is at the bottom and the second at the top, so A2 - A1 is negative.
    // That makes the scale negative too, and puts cars behind the followed car lower down.
    pic.A1 = ch - 10;
    pic.A2 = 10;
    pic.Z = options.LeaderOnTop ? 10 : ch / 2;
    pic.B = 2 * w;
    pic.P = w;
    pic.Q = cw - w;
  }
  const int32_t length = horizontal ? cw : ch;

  // Half range and gaps.
  if (options.DistanceGap) {
    const bool lap = options.Scale == LinearScale::OneLap;
    pic.H = lap ? session.TrackData.TrackLength : session.TrackData.TrackLength / 2;
    pic.RangeText = lap ? QStringLiteral("1 Lap") : QStringLiteral("\u00BD Lap");
    return pic;
  }
  // Starts at one second so that the half range is not zero when no gaps can be computed.
  pic.H = 1000.0 * t;
  if (found) ComputeTimeGaps(session, followed, session.TrackAndPitOrder.Copy(), options.Scale, zones, pic.H);
  const double h = pic.H;

  // Scale, ticks and range.
  const double span = pic.A2 - pic.A1;
  double e = 0.0;
  // The custom scale sets only the pixels per unit. The half range h still governs wrapping, so a
  // car outside the custom range gets a place beyond the strip and is skipped later.
  if (options.Scale == LinearScale::Custom && options.CustomScale > 0)
    e = span / 2 / (options.CustomScale * 1000 * t);
  else if (h > 0)
    e = options.LeaderOnTop ? span / h : span / 2 / h;
  // Must be decided before Reverse flips the sign, as the horizontal test expects a positive
  // scale. Above 0.01 pixels per unit, ten pixels a second at time scale 1, ticks come each
  // second, otherwise every five.
  pic.TickStep = (horizontal ? e > 0.01 : std::abs(e) > 0.01) ? 1 : 5;
  if (options.Reverse) e = -e;
  pic.E = e;
  // Turns the scale back into seconds for the label. A horizontal strip 800 wide has a span of
  // 780; with h = 30000 and time scale 1 the scale is 0.013, and 390 / 0.013 / 1000 gives 30. A
  // zero scale is caught before the division.
  const double r = e == 0 ? 0.0 : std::abs(span / 2 / e / 1000 / t);
  pic.RangeText = SecondsToTimeText(true, 0, r) + u's';
  // A strip with no length has nothing to place cars on.
  if (length <= 20) return pic;

  const QFontMetrics metrics(font);
  Builder b{pic, horizontal, metrics};
  const int32_t z = pic.Z;
  // Baseline, zero mark, end marks and their labels.
  b.Line(b.At(pic.A1, pic.B), b.At(pic.A2, pic.B), options.Foreground);
  // Three neighbouring lines make the zero mark three pixels thick.
  for (int32_t d = -1; d <= 1; ++d) b.Across(z + d, 0, horizontal ? ch : cw, CurrentSettings().TeamCarColor);
  b.Across(pic.A1, pic.P, pic.Q, options.Foreground);
  b.Across(pic.A2, pic.P, pic.Q, options.Foreground);
  const QString minus = u'-' + pic.RangeText, plus = u'+' + pic.RangeText;
  const QString plusOrZero = options.LeaderOnTop ? QStringLiteral("0") : plus;
  QString label1, label2;
  // Places are z minus gap times scale, so a positive scale puts cars behind at smaller positions.
  // The minus label goes to that end, and the plus or "0" label to the other.
  if (e > 0) {
    label1 = horizontal ? minus : plusOrZero;
    label2 = horizontal ? plusOrZero : minus;
  } else {
    label1 = horizontal ? plus : minus;
    label2 = horizontal ? minus : plusOrZero;
  }
  if (horizontal) {
    b.Text(label1, pic.A1, pic.Q, options.Foreground);
    // The "0" stands where "+" and the range would start.
    b.Text(label2, pic.A2 - metrics.horizontalAdvance(label2 == u"0" ? plus : label2), pic.Q, options.Foreground);
  } else {
    b.Text(label1, 5, pic.A1 - metrics.height(), options.Foreground);
    b.Text(label2, 5, pic.A2, options.Foreground);
  }

  // Ticks.
  if (options.Ticks) {
    const double unit = pic.TickStep * 1000.0 * t;
    int64_t n = static_cast<int64_t>(Trunc(h) / static_cast<int64_t>(unit));
    // Only ticks that land on the strip, at most one per two pixels: a half range of days (a clock
    // that jumped) must not become millions of items.
    const double reach = std::max(z, length - z);
    const double step = unit * std::abs(e);
    // A zero step would divide by zero, so it gives no ticks. In the 800 wide example the step is
    // 13 pixels and the reach 400, so the limits are 30, 30 and 200.
    n = step > 0 ? std::min<int64_t>({n, static_cast<int64_t>(reach / step), static_cast<int64_t>(reach / 2)}) : 0;
    for (int64_t k = 1; k <= n; ++k) {
      const int32_t d = TruncPx(k * unit * e);
      const int64_t seconds = k * pic.TickStep;
      // Full-length ticks fall on multiples of ten seconds when the step is five, and on multiples
      // of five when it is one; the rest are half as long.
      const int32_t half = seconds % (pic.TickStep == 5 ? 10 : 5) == 0 ? w : RoundPx(w / 2.0);
      b.Across(z - d, pic.B - half, pic.B + half, options.Foreground);
      b.Across(z + d, pic.B - half, pic.B + half, options.Foreground);
    }
  }

  // Custom time ranges.
  const TColor fontColour = ContrastColor(options.Background, options.Foreground);
  for (const TTimeRange& range : options.Ranges) {
    // Range times are wrapped and scaled exactly as car gaps are, so a band lines up with the cars
    // whose gaps it covers.
    const int32_t s = z - RoundPx(WrapIntoRange(range.StartTime, h) * e);
    const int32_t en = z - RoundPx(WrapIntoRange(range.EndTime, h) * e);
    const auto inside = [length](int32_t v) { return v > 0 && v < length; };
    const TColor c = range.Color;
    // Larger times lie towards smaller positions along a horizontal strip, larger ones vertically.
    const bool larger = horizontal ? (options.Reverse ? en > s : en < s) : (options.Reverse ? en < s : en > s);
    // The open cases with the inside end first: a piece up to it, and the rest of the range from
    // the other side of the strip.
    const auto open = [&](int32_t in, int32_t out, int32_t firstAlpha, int32_t restAlpha) {
      // On a strip of 800, an inside end at 100 and an outside end at -50 give one piece from 0 to
      // 100 and another from 750 to 800.
      if (out < 0) {
        b.Band(0, in, c, firstAlpha);
        if (inside(out + length)) b.Band(out + length, length, c, restAlpha);
      } else {
        b.Band(in, length, c, firstAlpha);
        if (inside(out - length)) b.Band(0, out - length, c, restAlpha);
      }
    };
    if (inside(s) && inside(en)) {
      if (s == en) {
      } else if (larger) {
        b.Band(s, en, c, 64);
      } else {
        b.Band(0, std::min(s, en), c, 64);
        b.Band(std::max(s, en), length, c, 64);
      }
    } else if (inside(s)) {
      if (horizontal)
        open(s, en, 128, 128);
      else if (en < 0)
        open(s, en, 128, 64);
      else
        open(s, en, 64, 64);
    } else if (inside(en)) {
      if (!horizontal)
        open(en, s, 128, 128);
      else if (s < 0)
        open(en, s, 128, 64);
      else {
        b.Band(0, en, c, 64);
        if (inside(s - length)) b.Band(s - length, length, c, 64);
      }
    }
    const TColor textColour = ContrastColor(c, fontColour);
    if (horizontal) {
      b.Text(range.Description, std::clamp(std::min(s, en), 0, length) + 2, 2, textColour);
    } else {
      b.Text(range.Description, pic.Q - metrics.horizontalAdvance(range.Description), s, textColour);
    }
  }

  // Cars.
  LinearGlyphPass pass;
  pass.Options = &options;
  pass.Font = font;
  pass.Metrics = &metrics;
  pass.Size = client;
  pass.Horizontal = horizontal;
  pass.W = w;
  pass.P = pic.P;
  pass.Q = pic.Q;
  pass.PitCounter = z;
  pass.Clock = clock;
  // Glyphs are appended to the same list as lines and texts, so a car's ghost is painted over its
  // glyph, and later cars over earlier ones.
  pass.Items = &pic.Items;
  pass.TheSession = &session;
  pass.CarViews = &views;
  const bool oneLap = options.Scale == LinearScale::OneLap;
  const TArrayOfScoreboard order = session.TrackAndPitOrder.Copy();
  double previous = h;
  int32_t row = pic.B;
  const bool teamSet = !session.TeamCarInfo.RegNr.isEmpty();
  for (int32_t k = 1; k < order.Length(); ++k) {
    const int32_t c = order[k].CompetitorIndex;
    if (c < 0 || static_cast<size_t>(c) >= zones.size() || !session.DisplayCompetitors.InRange(c)) break;
    const TCompetitorInfo& car = session.DisplayCompetitors[c];
    THitZone& zone = zones[size_t(c)];
    double g = zone.Gap2Us;
    // A car more than half a lap behind is shown as ahead: a gap of 50000 with h = 30000 becomes
    // -10000, which at scale 0.013 and z = 400 gives 530. On the one-lap scale gaps stay
    // unwrapped.
    if (!oneLap) g = WrapIntoRange(g, h);
    int32_t p = 0;
    try {
      p = z - RoundPx(g * e);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("placing a car on the linear map"));
      continue;
    }
    // The order brings cars in growing gap, so the previous car is expected on the side of smaller
    // gaps, and only a distance of less than w on that side counts as close.
    const bool close = e > 0 ? previous >= p && previous - p < w : previous <= p && p - previous < w;
    if (close) {
      // Close cars stack away from the baseline and start again there when the rows run out. With
      // a height of 200 and w = 24 the rows are 152, 128, 104, 80, 56 and 32; the next, 8, is past
      // the limit of 10.
      if (horizontal) {
        row -= w;
        if (row < pic.P) row = pic.B;
      } else {
        row += w;
        if (row > pic.Q) row = pic.B;
      }
      if (car.TrackClassPosition == 1) row = pic.B;
    } else {
      row = pic.B;
    }
    // Updated before the visibility test, so a car left out at the margin still counts as the
    // neighbour of the next one.
    previous = p;
    if (!oneLap && (p < 10 || p > length - 10)) {
      // Emptied so that a click cannot hit the place where the car stood in an earlier pass.
      // Leaving here also skips the car's ghost.
      zone.Zone = {};
      continue;
    }
    const auto place = [&](int32_t along) {
      ZoneRect rect;
      const QPoint at = b.At(along, row);
      try {
        CheckSlowCarInSection(car, c, at.x(), at.y(), rect, pass);
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("a car's zone on the linear map"));
        return;
      }
      // The rectangle starts empty and stays so for a car that is not drawn, which HitCarAt then
      // passes over. A car has a single zone, so a second placement replaces the first.
      zone.Zone = rect;
      zone.Nr = car.Number;
    };
    place(p);
    const bool second = car.RegNr == pic.Followed || (options.LeaderOnTop && options.Reverse);
    if (oneLap && second && !InPit(car)) {
      // The end of the strip on the side of cars ahead, where gaps are negative; it depends on
      // both the orientation and the sign of the scale.
      const int32_t ahead = horizontal ? (e > 0 ? pic.A2 : pic.A1) : (e < 0 ? pic.A2 : pic.A1);
      try {
        int32_t p2 = 0;
        if (g > 0)
          p2 = ahead - RoundPx(g * e);
        else if (horizontal ? options.LeaderOnTop : car.RegNr == pic.Followed)
          p2 = z + RoundPx((g + h) * e);
        else
          p2 = z + RoundPx((g + 2 * h) * e);
        place(p2);
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("a car's second place on the linear map"));
      }
    }
    const bool ghost = (options.PostPitForMyClass && teamSet && car.ClassName == session.TeamCarInfo.ClassName) ||
                       (options.PostPitForSelected && car.Selected);
    if (ghost && !InPit(car)) {
      try {
        // The stop time is added to the gap and wrapped again: 20000 plus a stop of 25000 is
        // 45000, which becomes -15000 with h = 30000, so the ghost appears ahead.
        const double time = WrapIntoRange(g + PitStopGhostTime(), h);
        const int32_t at = z - TruncPx(time * e);
        // Takes the fill colour that drawing this car left in the pass, so the ghost has to come
        // after place(p).
        b.Across(at, 0, horizontal ? ch : cw, pass.Fill, 128, c);
        const QString text = QStringLiteral("(#") + car.RegNr + u')';
        if (horizontal)
          b.Text(text, at - metrics.horizontalAdvance(text) / 2, pic.P + w, pass.Fill, c);
        else
          b.Text(text, pic.Q - metrics.horizontalAdvance(text), at, pass.Fill, c);
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("a car's pit-stop ghost on the linear map"));
      }
    }
  }

  // Where the followed car would rejoin after a stop now.
  if (teamSet && !InPit(session.TeamCarInfo)) {
    const double time = WrapIntoRange(PitStopGhostTime(), h);
    const int32_t at = z - TruncPx(time * e);
    const QString text = QStringLiteral("PostPit (#") + session.TeamCarInfo.RegNr + u')';
    const int32_t across = horizontal ? ch : cw;
    const auto ghostText = [&](int32_t along) {
      if (horizontal)
        b.Text(text, along - metrics.horizontalAdvance(text) / 2, pic.P, CurrentSettings().TeamCarColor);
      else
        b.Text(text, pic.Q - metrics.horizontalAdvance(text), along, CurrentSettings().TeamCarColor);
    };
    b.Across(at, 0, across, CurrentSettings().TeamCarColor);
    ghostText(at);
    if (oneLap) {
      const int32_t d = RoundPx(time * e);
      const int32_t p2 = horizontal ? (e > 0 ? pic.A2 - d : pic.A1 - d) : (e > 0 ? pic.A2 - d : pic.A1 + d);
      b.Across(p2, 0, across, CurrentSettings().TeamCarColor);
      ghostText(p2);
    }
  }
  return pic;
}

namespace {

bool Blinks(const LinearItem& item) {
  return item.What == LinearItem::Kind::Glyph && (item.Glyph.Blink || item.Glyph.PhaseOutline);
}

// The pixels an item may touch, with room for antialiasing, a blinking glyph's growth and its
// outlines.
QRect ItemBounds(const LinearItem& item, const QFontMetrics& metrics, int32_t edgeWidth) {
  // These bounds decide what is repainted, so they must cover everything the painter draws for the
  // item; if drawing grows without them, old pixels stay behind.
  switch (item.What) {
    case LinearItem::Kind::Line:
      return QRect(item.Box.topLeft(), item.Box.bottomRight()).normalized().adjusted(-1, -1, 1, 1);
    case LinearItem::Kind::Band: return item.Box.normalized().adjusted(0, 0, 1, 1);
    case LinearItem::Kind::Text: return item.Box.adjusted(-2, -1, 2, 1);
    case LinearItem::Kind::Glyph: break;
  }
  const LinearGlyph& g = item.Glyph;
  // Half 10 with an outline width of 2 gives r = 17, a square of 35 pixels. The label can lie
  // outside that square, so its box is joined to it.
  const int32_t r = g.Half + 3 + 2 * std::max(edgeWidth, 1);
  QRect bounds(g.X - r, g.Y - r, 2 * r + 1, 2 * r + 1);
  if (!g.Label.isEmpty())
    bounds |= QRect(g.LabelAt, QSize(metrics.horizontalAdvance(g.Label), metrics.height())).adjusted(-2, -1, 2, 1);
  return bounds;
}

// Leaves out some glyph fields, which costs only extra collisions, as the full comparison decides.
// What matters is that equal items give equal keys, so only fields covered by the equality may be
// added.
size_t ItemKey(const LinearItem& item) {
  const LinearGlyph& g = item.Glyph;
  return qHashMulti(0, static_cast<int>(item.What), item.Box.left(), item.Box.top(), item.Box.right(),
                    item.Box.bottom(), item.Color, item.Alpha, item.Text, item.Car, g.X, g.Y, g.Half, g.Fill, g.Edge,
                    g.Label);
}

}  // namespace

void PaintLinearMap(QImage& image, const LinearMapPicture& picture) {
  PaintLinearMap(image, picture, QRegion(QRect(QPoint(0, 0), picture.Size.expandedTo(QSize(1, 1)))));
}

void PaintLinearMap(QImage& image, const LinearMapPicture& picture, const QRegion& region) {
  // At least one pixel each way, so an empty client still gives an image that can be painted on.
  const QRect whole(QPoint(0, 0), picture.Size.expandedTo(QSize(1, 1)));
  const bool all =
      image.size() != whole.size() || image.format() != QImage::Format_ARGB32_Premultiplied || region.contains(whole);
  if (!all && region.isEmpty()) return;
  // A new image has undefined contents. The same conditions set all, so the whole area is filled
  // and painted, whatever region was asked for.
  if (image.size() != whole.size() || image.format() != QImage::Format_ARGB32_Premultiplied)
    image = QImage(whole.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  const QFontMetrics metrics(picture.Font);
  const QRect area = all ? whole : region.boundingRect();
  // The clip keeps the rest of the old image intact. Inside it the background is filled again
  // before the items, so translucent bands are blended once and do not darken with each repaint.
  if (!all) painter.setClipRegion(region);
  painter.fillRect(area, ToQColor(picture.Background));
  painter.setFont(picture.Font);
  const auto colour = [](TColor c, int32_t alpha) {
    QColor q = ToQColor(c);
    q.setAlpha(std::clamp(alpha, 0, 255));
    return q;
  };
  for (const LinearItem& item : picture.Items) {
    // Tested against the region's bounding rectangle, which is quick but lets some extra items
    // through; the clip cuts those off.
    if (!all && !ItemBounds(item, metrics, picture.EdgeWidth).intersects(area)) continue;
    switch (item.What) {
      case LinearItem::Kind::Line:
        painter.setPen(QPen(colour(item.Color, item.Alpha), 1));
        painter.drawLine(item.Box.topLeft(), item.Box.bottomRight());
        break;
      case LinearItem::Kind::Band: painter.fillRect(item.Box, colour(item.Color, item.Alpha)); break;
      case LinearItem::Kind::Text:
        painter.setPen(ToQColor(item.Color));
        // drawText takes the baseline, while the box holds the top, hence the added ascent.
        painter.drawText(QPoint(item.Box.left(), item.Box.top() + metrics.ascent()), item.Text);
        break;
      case LinearItem::Kind::Glyph:
        PaintLinearGlyph(painter, item.Glyph, picture.EdgeWidth, picture.Millisecond);
        break;
    }
  }
}

QRegion LinearMapChanges(const LinearMapPicture& before, const LinearMapPicture& after) {
  const QRect whole(QPoint(0, 0), after.Size.expandedTo(QSize(1, 1)));
  if (!before.Drawn || !after.Drawn || before.Size != after.Size || before.Background != after.Background ||
      before.Font != after.Font || before.EdgeWidth != after.EdgeWidth)
    return whole;
  const QFontMetrics metrics(after.Font);
  QRegion changed;
  // Each item of the picture before is matched once by an equal one after; what is left over moved,
  // appeared or went.
  std::unordered_multimap<size_t, size_t> unmatched;
  // Holds the indexes of the old items by key. Several equal items stay separate entries, so if
  // two were drawn before and one now, one is left over and its place is repainted.
  unmatched.reserve(before.Items.size());
  for (size_t i = 0; i < before.Items.size(); ++i) unmatched.emplace(ItemKey(before.Items[i]), i);
  for (const LinearItem& item : after.Items) {
    bool found = false;
    auto [from, to] = unmatched.equal_range(ItemKey(item));
    for (auto it = from; it != to; ++it) {
      if (before.Items[it->second] == item) {
        unmatched.erase(it);
        found = true;
        break;
      }
    }
    // A blinking glyph is added even when its item is unchanged, since its look depends on the
    // millisecond, which is not part of the item.
    if (!found || Blinks(item)) changed += ItemBounds(item, metrics, after.EdgeWidth);
  }
  for (const auto& [key, index] : unmatched) changed += ItemBounds(before.Items[index], metrics, before.EdgeWidth);
  for (const LinearItem& item : before.Items)
    if (Blinks(item)) changed += ItemBounds(item, metrics, before.EdgeWidth);
  // Bounds include margins and may cover places off the strip, so the result is cut to the image.
  return changed & whole;
}

bool LinearMapAnimated(const LinearMapPicture& picture) {
  return std::any_of(picture.Items.begin(), picture.Items.end(), Blinks);
}

int32_t HitCarAt(const std::vector<THitZone>& zones, int32_t x, int32_t y, QSize client, bool horizontal) {
  const auto probe = [&zones](int32_t px, int32_t py) -> int32_t {
    // Where zones overlap, the car with the lowest competitor index is returned, whatever was
    // painted on top.
    for (size_t i = 0; i < zones.size(); ++i)
      // A car that is not on the strip has no zone to hit.
      if (!zones[i].Zone.IsEmpty() && zones[i].Zone.Contains(px, py)) return static_cast<int32_t>(i);
    return -1;
  };
  if (const int32_t hit = probe(x, y); hit >= 0) return hit;
  const int32_t cw = client.width(), ch = client.height();
  // A car drawn twice has only its last place recorded, so a click on the other one is shifted. On
  // a horizontal strip 800 wide, 790 is tried again at 400, the distance between the right end
  // mark and the centre.
  if (x < cw / 2) return probe(x + cw / 2 - 10, y);
  return horizontal ? probe(x - cw / 2 + 10, y) : probe(x, y + ch / 2 + 10);
}
