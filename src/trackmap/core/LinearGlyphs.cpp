// The car glyphs of the linear gap map: colours, pit row, slow-car highlights and shapes.

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <optional>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/Legend.h"
#include "trackmap/core/LinearMap.h"
#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapOptions.h"

namespace {

// Either sign is enough: a last timing line whose name begins with P, or the status IN PIT in any
// letter case.
bool IsPitCar(const TCompetitorInfo& car) {
  return car.Telemetry.LineName.startsWith(u'P') || car.Status.toUpper() == u"IN PIT";
}

// The telemetry says the engine stopped recently (its samples are younger than three laps, at least
// three minutes).
bool EngineStopped(const Session& session, const CarMapViewList& views, const TCompetitorInfo& car, int32_t index,
                   double now) {
  const CarMapView* view = views.Find(index);
  if (!view || !view->HasSample) return false;
  // TDateTime counts days, so the difference times 86400 gives seconds.
  const double ageSeconds = (now - view->SampleTime) * 86400.0;
  const double t = TimeScaleOf(session.DisplaySessionInfo);
  // LapTime is in milliseconds. At a time scale of 1, a 90 s lap allows samples up to 270 s old,
  // while a 50 s lap falls back to the 180 s minimum.
  return ageSeconds < std::max(180.0, 3.0 * static_cast<double>(car.LapTime) / 1000.0 / t) && car.Telemetry.RPM == 0;
}

bool SlowByLaps(const Session& session, const TCompetitorInfo& car, const LinearMapOptions& options) {
  if (!options.HighlightSlowCars) return false;
  const QString& type = session.DisplaySessionInfo.RunType;
  // In a race the car must be laps down overall and, unless IgnoreClass is set, within its class
  // as well.
  if (type == u"R") return car.LapsBehindLeader > 0 && (options.IgnoreClass || car.ClassLapsBehindLeader > 0);
  // Outside a race the test marks a car that has not completed more than its last pit lap
  // requires: Laps 10 with LastPitLap 11 is slow, 11 with 11 is not. A car without a lap always
  // counts.
  if (type == u"P" || (type == u"Q" && !session.TrackData.IsOval)) return car.Laps < car.LastPitLap || car.Laps == 0;
  return false;
}

}  // namespace

// Builds the glyph of one car and appends it to pass.Items. Colours are settled first, then the
// pit position, then the shape, since later steps test the fill chosen earlier. The order of calls
// matters: each pit car moves pass.PitCounter on, and the edge left in pass.Edge feeds the colour
// choice of a following team or highlighted car. A car that returns early without a glyph leaves
// rect untouched.
void CheckSlowCarInSection(const TCompetitorInfo& car, int32_t index, int32_t x, int32_t y, ZoneRect& rect,
                           LinearGlyphPass& pass) {
  const LinearMapOptions& options = *pass.Options;
  Session& session = *pass.TheSession;
  // Metrics are built here only when the pass brings none, which spares that work for each car.
  const std::optional<QFontMetrics> own = pass.Metrics ? std::nullopt : std::optional<QFontMetrics>(pass.Font);
  const QFontMetrics& metrics = pass.Metrics ? *pass.Metrics : *own;
  const QString label = car.RegNr;
  const auto size = static_cast<int32_t>(Round(0.75 * metrics.height()));
  const int32_t ms = pass.Clock.Millisecond;
  // At least 1, since the next line divides by it.
  const int32_t flashRate = std::max(1, options.FlashRate);
  // With a rate of 250, milliseconds 0 to 499 give phase 0 and 500 to 999 give phase 1. With 100
  // the phase runs from 0 to 4, so phase 0 lasts only the first 200 ms.
  const int32_t phase = (ms / flashRate) / 2;

  // Colours.
  const bool teamCar = !session.TeamCarInfo.RegNr.isEmpty() && car.RegNr == session.TeamCarInfo.RegNr;
  TColor fill = 0, edge = 0;
  // The first match wins: team car, listed car, class colour, then the car's own colour. The class
  // colour applies only to a car still in the default colour, so one coloured individually keeps
  // it.
  if (teamCar) {
    fill = CurrentSettings().TeamCarColor;
    edge = ContrastColor(fill, pass.Edge);
  } else if (options.HighlightTeamCars && CurrentSettings().MainOptions.Listed(car.RegNr)) {
    fill = CurrentSettings().HighlightColor;
    edge = ContrastColor(fill, pass.Edge);
  } else if (session.ClassLeaders.Length() > 1 && car.CarColor == CurrentSettings().DefaultCarColor) {
    edge = car.PenColor;
    fill = LoadClassColors(session, car.ClassName);
  } else {
    edge = car.PenColor;
    fill = car.CarColor;
  }
  // The leader colour replaces even the team colour, but the pit colour below replaces it again
  // unless this is the team car.
  if (car.Rank == 1) fill = options.Leader;
  const bool pitCar = IsPitCar(car);
  bool passAround = false;  // the model carries no pass-around eligibility yet
  // Pit cars leave the gap scale and line up in a row of their own. Each takes the next slot of
  // width W, towards the left on a horizontal map and downwards on a vertical one.
  if (pitCar) {
    if (!teamCar) fill = CurrentSettings().PitCarColor;
    passAround = false;
    if (pass.Horizontal) {
      x = pass.PitCounter;
      y = pass.Q;
      pass.PitCounter -= pass.W;
    } else {
      x = pass.P;
      y = pass.PitCounter;
      pass.PitCounter += pass.W;
    }
    // The pit colour has hidden the leader's fill, so in a race the edge still shows who leads.
    if (car.Rank == 1 && session.LiveSessionInfo.RunType == u"R") edge = options.Leader;
  }
  edge = ContrastColor(fill, edge);

  LinearItem item;
  item.What = LinearItem::Kind::Glyph;
  item.Car = index;
  LinearGlyph& glyph = item.Glyph;
  glyph.X = x;
  glyph.Y = y;
  glyph.Alpha = std::clamp(options.CarAlpha, 0, 255);

  // Pace cars.
  if (IsSafetyCar(car) || IsSafetyCarNumber(car.Number)) {
    // Under a flag text beginning with G the pace car is not drawn at all.
    if (session.DisplaySessionInfo.FlagStatus.startsWith(u'G')) return;
    glyph.Kind = LinearGlyph::Shape::Circle;
    // Half the size of a normal car circle; the return below also skips the slow-car rules and the
    // label.
    glyph.Half = size / 2;
    glyph.Fill = clRed;
    glyph.Edge = clYellow;
    rect = {x - size / 2, y - size / 2, x + size / 2, y + size / 2};
    pass.Fill = glyph.Fill;
    pass.Edge = glyph.Edge;
    pass.Items->push_back(std::move(item));
    return;
  }
  if (car.RegNr.startsWith(u'E') || car.Number.startsWith(u'E')) return;

  // Slow in its section: flashes, in red when the engine has stopped.
  if (options.HighlightSlowCarsInSection && SlowInSection(session, car, options.SlowThreshold)) {
    const bool stopped = EngineStopped(session, *pass.CarViews, car, index, pass.Clock.Now);
    // The two phases swap roles: the slow colour is the fill in phase 0 and the edge in later
    // ones. A stopped engine puts red in the other place, so red shows in both.
    if (phase == 0) {
      fill = options.SlowCar;
      if (stopped) edge = clRed;
    } else {
      fill = stopped ? clRed : clWhite;
      edge = options.SlowCar;
    }
  }

  const bool slow = SlowByLaps(session, car, options);
  const bool race = session.DisplaySessionInfo.RunType == u"R";
  // Leading a class is enough, so a race can show several diamonds.
  const bool leader = race && (car.TrackPosition == 1 || car.TrackClassPosition == 1);
  const bool passAroundOutline = session.LiveSessionInfo.RunType == u"R" &&
                                 session.LiveSessionInfo.FlagStatus == u"Y" && options.PassAround && passAround;
  // Shared by the square and plain circle branches; leaders set ExtraOutline from TireType alone.
  const auto outlineRule = [&] {
    if (passAroundOutline) {
      edge = CurrentSettings().PassAroundColor;
      glyph.ExtraOutline = true;
    } else {
      glyph.ExtraOutline = options.TireType;
    }
  };
  // Tested before slow, so a class leader who is laps down keeps the diamond.
  if (leader) {
    // The edge takes the leader colour only when the fill doesn't already show it, as with a class
    // leader or a flashing car.
    if (fill != options.Leader) edge = options.Leader;
    glyph.ExtraOutline = options.TireType;
    if (options.FlashLeaderUnderCaution && session.DisplaySessionInfo.FlagStatus.startsWith(u'Y') && phase == 0) {
      fill = clRed;
      edge = clYellow;
      glyph.Blink = true;
    }
    glyph.Kind = LinearGlyph::Shape::Diamond;
    glyph.Half = size;
    rect = {x - size, y - size, x + size, y + size};
  } else if (slow) {
    // Recolours only a fill that is still the default, so class, highlight and flash colours
    // survive. In a race the square alone marks the car.
    if (car.Status.trimmed().toUpper() != u"IN PIT" && !teamCar && fill == CurrentSettings().DefaultCarColor && !race) {
      fill = options.SlowCar;
      edge = clBlack;
    }
    outlineRule();
    glyph.Kind = LinearGlyph::Shape::Square;
    glyph.Half = size;
    rect = {x - size, y - size, x + size, y + size};
  } else {
    if (car.Rank == 1) {
      if (fill != options.Leader) edge = options.Leader;
      glyph.ExtraOutline = options.TireType;
    } else {
      outlineRule();
    }
    glyph.Kind = LinearGlyph::Shape::Circle;
    glyph.Half = size;
    rect = {x - size / 2, y - size / 2, x + size / 2, y + size / 2};
  }
  glyph.Fill = fill;
  glyph.Edge = edge;
  // A glyph centred on or beyond the window's border is still appended, but without its label.
  if (x > 0 && x < pass.Size.width() && y > 0 && y < pass.Size.height()) {
    glyph.Label = label;
    glyph.LabelColour = ContrastColor(fill, car.PenColor);
    glyph.LabelAt = QPoint(x - metrics.horizontalAdvance(label) / 2, y - metrics.height() / 2);
  }
  pass.Fill = fill;
  pass.Edge = edge;
  pass.Items->push_back(std::move(item));
}

// Paints one glyph from its finished colours and geometry; ms drives the blinking and is compared
// with half and quarter seconds. Fill, outlines and label go on in that order, so the number stays
// on top.
void PaintLinearGlyph(QPainter& painter, const LinearGlyph& glyph, int32_t edgeWidth, int32_t ms) {
  if (glyph.Kind == LinearGlyph::Shape::None) return;
  const auto colour = [&glyph](TColor c) {
    QColor q = ToQColor(c);
    q.setAlpha(glyph.Alpha);
    return q;
  };
  const int32_t x = glyph.X, y = glyph.Y;
  int32_t half = glyph.Half;
  // The blink colour must stand out from the fill, so a red glyph blinks yellow.
  const TColor warn = glyph.Fill == clRed ? clYellow : clRed;
  std::vector<QPoint> points;
  bool outline = true, extra = false;
  TColor edge = glyph.Edge;
  switch (glyph.Kind) {
    case LinearGlyph::Shape::Circle: {
      // True for 0 to 249 and 500 to 749 ms, so a blinking circle pulses twice a second.
      const bool even = (ms / 250) % 2 == 0;
      if (glyph.Blink && even) half += 2;
      points = LegendCircle(x, y, half);
      // Unlike the other shapes, a circle has no edge unless one of these flags asks for it.
      outline = glyph.ExtraOutline || (glyph.PhaseOutline && even);
      break;
    }
    case LinearGlyph::Shape::Diamond:
      // The diamond stays enlarged while it blinks; only its edge colour changes, during the first
      // half second.
      if (glyph.Blink) half += 2;
      points = LegendDiamond(x, y, half);
      if (glyph.Blink && ms < 500) edge = warn;
      extra = glyph.ExtraOutline || (glyph.PhaseOutline && ms < 500);
      break;
    case LinearGlyph::Shape::Square:
      if (glyph.Blink && ms < 500) half += 1;
      points = LegendSquare(x, y, half);
      if (glyph.Blink) edge = warn;
      extra = glyph.ExtraOutline || (glyph.PhaseOutline && ms < 500);
      break;
    case LinearGlyph::Shape::None: return;
  }
  const QPolygon polygon(QList<QPoint>(points.begin(), points.end()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(glyph.Fill));
  painter.drawPolygon(polygon);
  if (glyph.Kind == LinearGlyph::Shape::Circle && glyph.Blink) {
    painter.setBrush(colour(warn));
    // Drawn over the normal fill, which shows through when Alpha is below 255.
    painter.drawPolygon(polygon);
  }
  painter.setBrush(Qt::NoBrush);
  const auto stroke = [&](TColor c, int32_t width) {
    QPen pen(colour(c), width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPolygon(polygon);
  };
  if (outline) stroke(edge, edgeWidth);
  // Twice as wide on the same path, so at full alpha it covers the first stroke, including a
  // blinking edge.
  if (extra) stroke(glyph.Edge, 2 * edgeWidth);
  // Restoring here drops the glyph's brush, pen and antialiasing hint before the text is drawn.
  painter.restore();
  if (glyph.Label.isEmpty()) return;
  const QFontMetrics metrics(painter.font());
  // The label colour doesn't take glyph.Alpha, so the number stays readable on a faint car.
  painter.setPen(ToQColor(glyph.LabelColour));
  painter.drawText(QPoint(glyph.LabelAt.x(), glyph.LabelAt.y() + metrics.ascent()), glyph.Label);
}
