/*
 * Turns a car's state, the map options and the clock into a CarMarker, and puts that marker on the
 * canvas. DecideCarMarker does all the choosing (filters, position, colours, shape, label) and
 * touches no painter; CarMarkerCover and PaintCarMarker read only the finished marker, so one
 * decision serves both the covered area and the drawing. The counter behind SideBySideCount is
 * carried from one decided car to the next, which makes the order of the calls matter. Blinking
 * comes from the millisecond of the second that is passed in, not from a timer kept here.
 */
#include "trackmap/core/CarMarkers.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/SafetyCar.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/Legend.h"
#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/TrackDefinition.h"

namespace {

// Numbers accepted here skip the whole filter block of DecideCarMarker, including the test on the
// car's status. An S number counts only while the GPS option is on.
bool ServiceVehicle(const QString& number, bool gpsCars) {
  return number.startsWith(u'M') || number.startsWith(u'P') || (gpsCars && number.startsWith(u'S'));
}

// Either sign is enough: a timing line whose name starts with P, or the status in any letter case.
// The result selects the pit points instead of the track points as the path.
bool InPitLane(const TCompetitorInfo& car) {
  return car.Telemetry.LineName.startsWith(u'P') || car.Status.toUpper() == u"IN PIT";
}

// Offsets from the start/finish coordinates are scaled to pixels, cut to whole pixels and added to
// the start/finish screen point. A longitude difference of 0.002 with LongitudeScale 100000 and
// Scale 0.503 gives 100.6, so 100 pixels. ok is false, and the point unusable, when a scale is
// zero or the start/finish index lies outside the track points.
TPoint GpsPoint(const TrackMapState& map, const TCompetitorInfo& car, bool& ok) {
  const std::vector<TPoint>& p = map.Geometry.TrackScreenPoints;
  const GpsCalibration& gps = map.BoundSession().Gps;
  ok = gps.LongitudeScale != 0 && gps.LatitudeScale != 0 && gps.SFPointIndex >= 0 &&
       gps.SFPointIndex < static_cast<int32_t>(p.size());
  if (!ok) return {};
  const TPoint s = p[size_t(gps.SFPointIndex)];
  const double scale = map.Geometry.Scale;
  const auto x =
      static_cast<int32_t>(Trunc((car.Telemetry.Longitude - gps.SFLongitude) * gps.LongitudeScale * scale)) + s.X;
  // Latitude is subtracted the other way round because screen Y grows downwards while latitude
  // grows northwards.
  const auto y =
      static_cast<int32_t>(Trunc((gps.SFLatitude - car.Telemetry.Latitude) * gps.LatitudeScale * scale)) + s.Y;
  // Turning about the start/finish point leaves that point fixed. Angle is in degrees and is
  // converted here; RotationAdjustment goes in as it is.
  return RotateXY(x, y, gps.RotationAdjustment - map.Geometry.Angle * M_PI / 180.0, s.X, s.Y);
}

}  // namespace

// Drawn is set only after the filters, the position and the colours, so an early return before
// that leaves it untouched. An index out of range returns before even Number is filled in.
CarMarker DecideCarMarker(const TrackMapState& map, int32_t index, bool blueFlag, bool gps,
                          const MarkerContext& context) {
  const Session& session = map.BoundSession();
  CarMarker marker;
  if (!session.DisplayCompetitors.InRange(index)) return marker;
  const TCompetitorInfo& car = session.DisplayCompetitors[index];
  const QString& number = car.RegNr;
  marker.Number = number;
  const QString flag = session.DisplaySessionInfo.FlagStatus;
  const QString status = car.Status.toUpper();
  const std::vector<TPoint>& track = map.Geometry.TrackScreenPoints;
  const std::vector<TPoint>& pit = map.Geometry.PitScreenPoints;
  const bool gpsCars = map.Options.GPS;

  // A. Filters.
  if (!ServiceVehicle(number, gpsCars)) {
    if (!gps && !map.Options.DisplayWhenTrackCOLD && flag.startsWith(u'C')) return marker;
    // The pit status is compared in upper case, but "Active" must match exactly.
    if (status != u"IN PIT" && car.Status != u"Active") return marker;
    if (!gps && (track.empty() || session.TrackData.TimeLines.IsEmpty() || session.TrackData.Sections.IsEmpty()))
      return marker;
    if (!gps && number == u"PPS") return marker;
    if (!gps && status == u"IN PIT" && map.Options.HidePitCars) return marker;
    // Waits until the leader is past lap 1, so cars without an elapsed time yet are not hidden at
    // the start.
    if (!gps && map.Options.HideInactive && car.CrossingElapsedTime <= 0 && session.DisplaySessionInfo.LeaderLap > 1)
      return marker;
    if (gps && car.Telemetry.Latitude == 0 && car.Telemetry.Longitude == 0) return marker;
  }

  // B. Size.
  const auto r = static_cast<int32_t>(Round(0.75 * context.TextHeight));
  const CarMapView* view = map.CarViews.Find(index);
  const double lapDistance = car.Telemetry.TrackDistance;
  // Without a display distance in the car's view, the telemetry distance stands in for it.
  const double display = view && view->HasDisplay ? view->DisplayDistance : lapDistance;

  // C. Position.
  const bool pitLane = InPitLane(car);
  bool useGps = false;
  if (!pitLane) {
    useGps =
        gpsCars && (car.Telemetry.Latitude != 0 || car.Telemetry.Longitude != 0) &&
        (gps || number.contains(u'S') || number.startsWith(u'M') || number.startsWith(u'P') || number.startsWith(u'X'));
    if (!track.empty() && lapDistance >= 0) {
      // The spaced distance is left out while SideBySide is on, because the fan-out below compares
      // raw track distances.
      const double d = map.Options.Spacing && !map.Options.SideBySide ? display : lapDistance;
      // The distance is itself the index into the screen points. It is clamped, so 1234.7 on a
      // track of 1000 points lands on point 999.
      marker.Centre = track[size_t(std::clamp<int64_t>(Trunc(d), 0, static_cast<int64_t>(track.size()) - 1))];
    } else if (!track.empty()) {
      marker.Centre = track.front();
    }
    // Side by side: a pack fans out to both sides of the line in turn.
    int32_t* count = context.SideBySideCount;
    // The neighbour is the entry just before the car's own in TrackAndPitOrder. Position 0 has
    // none and gets -1, which leads to the branch that resets the counter.
    const int32_t ahead =
        car.TrackAndPitPosition >= 1 && car.TrackAndPitPosition + 1 < session.TrackAndPitOrder.Length()
            ? session.TrackAndPitOrder[car.TrackAndPitPosition - 1].CompetitorIndex
            : -1;
    if (!gps && count && map.Options.SideBySide && !IsSafetyCarNumber(number) && !number.startsWith(u'E') &&
        !number.startsWith(QStringLiteral("PC")) && session.DisplayCompetitors.InRange(ahead) && !track.empty()) {
      // The smallest gap in track units: a width of 12 pixels at 0.5 pixels per unit is 24 units,
      // raised to MinSpacing if that is larger. The test on Scale avoids a division by zero.
      const double s = std::max(map.Geometry.Scale > 0 ? context.WidthXX / map.Geometry.Scale : 0.0, map.MinSpacing);
      const double aheadDistance = session.DisplayCompetitors[ahead].Telemetry.TrackDistance;
      if (std::abs(aheadDistance - lapDistance) >= s) {
        *count = 0;
      } else {
        const auto last = static_cast<int64_t>(track.size()) - 1;
        TPoint p, c;
        // The turn needs two points s apart along the track. Closer than s to the start there is
        // no point that far back, so the pair is taken forwards and the marker moves to the
        // forward point.
        if (lapDistance >= s) {
          p = track[size_t(std::clamp<int64_t>(Trunc(lapDistance - s), 0, last))];
          c = marker.Centre;
        } else {
          p = marker.Centre;
          c = track[size_t(std::clamp<int64_t>(Trunc(lapDistance + s), 1, std::max<int64_t>(last, 1)))];
          marker.Centre = c;
        }
        *count += 1;
        // In a pack the first car has count 0 and stays on the line, the next (1) turns one way,
        // the next (2) the other, and count 3 is on the line again. This works only if the cars
        // are decided in track order.
        if (*count % 3 == 1)
          marker.Centre = RotatePoint(p, c, kSideBySideTurn);
        else if (*count % 3 == 2)
          marker.Centre = RotatePoint(p, c, -kSideBySideTurn);
      }
    } else if (count) {
      *count = 0;
    }
  } else {
    // A car in the pit lane needs a pit path even when it has a GPS position; without one it is
    // not drawn.
    if (pit.empty()) return marker;
    useGps = gpsCars && (car.Telemetry.Latitude != 0 || car.Telemetry.Longitude != 0) &&
             (gps || number.startsWith(u'S') || number.startsWith(u'M') || number.startsWith(u'P') ||
              number.startsWith(u'X'));
    const auto last = static_cast<int64_t>(pit.size()) - 1;
    // The pit lane uses the display distance whether or not Spacing is on.
    marker.Centre = display < 0 ? pit.front() : pit[size_t(std::clamp<int64_t>(Trunc(display), 0, last))];
  }
  // The path position is already set, so it remains as the fallback when GpsPoint cannot convert.
  if (useGps) {
    bool ok = false;
    const TPoint at = GpsPoint(map, car, ok);
    if (ok) {
      marker.Centre = at;
      marker.Gps = true;
    }
  }

  // D. Colours.
  const bool teamCar = !session.TeamCarInfo.RegNr.isEmpty() && number == session.TeamCarInfo.RegNr;
  // From here on later assignments win: the team, list and custom colours, then the leader's fill,
  // then the pit colours, then the M, P, S and X numbers.
  TColor fill = CurrentSettings().DefaultCarColor, edge = clWhite;
  if (map.Options.HighlightTeamCar && teamCar) {
    fill = map.TeamCarColor;
    edge = ContrastColor(fill, clBlack);
  } else if (map.Options.HighlightTeamCars && CurrentSettings().MainOptions.Listed(number)) {
    fill = CurrentSettings().HighlightColor;
    edge = ContrastColor(fill, clBlack);
  } else if (map.Options.UseCustomColors && car.CarColor != CurrentSettings().DefaultCarColor) {
    fill = car.CarColor;
    edge = car.PenColor;
  }
  // Replaces the fill only; the edge chosen above stays.
  if (car.Rank == 1) fill = map.LeaderColor;
  const bool race = session.DisplaySessionInfo.RunType == u"R";
  // The team car is exempt from the status test but not from the line name test, so it still takes
  // the pit colour on a pit line other than PitOutLine.
  if ((car.Telemetry.LineName.startsWith(u'P') && car.Telemetry.LineName != CurrentSettings().PitOutLine) ||
      (status == u"IN PIT" && !teamCar)) {
    fill = CurrentSettings().PitCarColor;
    if (race && car.Rank == 1) edge = ContrastColor(map.BGColor, clBlack);
    const QString entry = car.PitInCommitStatus;
    if (race && map.Options.HighlightYellowPitStop && entry.startsWith(u'Y') && entry != u"YO") {
      fill = clYellow;
      edge = clRed;
    }
  }
  if (number.startsWith(u'S') || number.startsWith(u'M') || number.startsWith(u'P') || number.startsWith(u'X')) {
    if (car.CarColor != CurrentSettings().DefaultCarColor) {
      fill = car.CarColor;
      edge = car.PenColor;
    } else {
      fill = clRed;
      edge = clWhite;
    }
  }

  // D5. Telemetry display: speed as hue, brake and throttle on the edge, the chosen value as label.
  const bool telemetry = map.Options.DisplayTypeTelemetry;
  QString telemetryLabel;
  TColor telemetryFont = clWhite;
  if (telemetry) {
    if (map.Options.TrackDataPoints && !teamCar) return marker;
    const TTelemetryData& t = car.Telemetry;
    // The speed is used directly as the hue in degrees: 120 gives hue 120, and 400 is held at 360.
    fill = HSVToColor(std::clamp(t.Speed, 0.0, 360.0), 1.0, 100.0);
    const double rpm = Round(t.RPM);
    // The value is rounded first, so 2000.4 is still white; 2001 to 5000 takes the second colour
    // and anything above the third.
    telemetryFont = rpm < 2001 ? clWhite : rpm <= 5000 ? TColor(0xFF0000) : TColor(0x008000);
    const double brakeScale = view ? view->BrakeScale : 0.0;
    // Without a positive brake scale the division is skipped and the edge is black. The throttle
    // test comes afterwards, so it wins when both apply.
    edge = brakeScale > 0 && t.Brake / brakeScale > 0.5 ? clRed : clBlack;
    if (t.Throttle > CurrentSettings().ThrottleThreshold) edge = clGreen;
    const auto whole = [](double v) { return QString::number(static_cast<int64_t>(Round(v))); };
    if (map.Options.TelemetryGear)
      telemetryLabel = whole(t.Gear);
    else if (map.Options.TelemetrySpeed)
      telemetryLabel = whole(t.Speed);
    else if (map.Options.TelemetryThrottle)
      telemetryLabel = whole(t.Throttle);
    else if (map.Options.TelemetryBrake)
      telemetryLabel = whole(t.Brake);
    else
      telemetryLabel = car.Number;
  }

  // E. Pace cars.
  marker.Drawn = true;
  marker.Alpha = std::clamp(map.CarAlpha, 0, 255);
  if (IsSafetyCarNumber(number) || number.startsWith(QStringLiteral("PC"))) {
    // Under a green flag the marker has Drawn set but no shape, which is why the cover and paint
    // functions test Kind as well.
    if (flag.startsWith(u'G')) {
      marker.Kind = CarMarker::Shape::None;
      return marker;
    }
    marker.Kind = CarMarker::Shape::Circle;
    marker.Radius = r / 2;
    marker.Fill = clRed;
    marker.Edge = clRed;
    return marker;
  }

  // F. Slow in its section: blinks in the slow colour.
  const int32_t ms = context.MillisecondOfSecond;
  if (map.Options.HighlightSlowCarsinSection && car.Status == u"Active" && car.Telemetry.SectionIndex >= 0 &&
      session.DisplaySessionInfo.StartTime > 0) {
    // A fresh sample is one younger than three of the car's laps, and never less than 180 s.
    const double horizon = std::max(
        180.0, 3.0 * static_cast<double>(car.LapTime) / 1000.0 / std::max(1, TimeScaleOf(session.DisplaySessionInfo)));
    // Now and SampleTime are in days, hence the factor 86400. With a time scale of 1, a lap of
    // 90000 gives a horizon of 270 s, while 50000 would give 150 s and is raised to 180 s.
    const bool fresh = view && view->HasSample && (context.Now - view->SampleTime) * 86400.0 < horizon;
    // Old samples are ignored, so a leftover speed of zero does not make a car look stopped.
    const bool stopped = fresh && car.Telemetry.Speed < 5.0;
    if (SlowInSection(session, car, map.SlowThreshold) || stopped) {
      const bool engineOff = fresh && car.Telemetry.RPM == 0.0;
      // With the engine off, fill and edge swap the slow colour and red every half second;
      // otherwise the fill alternates between the slow colour and white.
      if (engineOff) {
        fill = ms < 500 ? map.SlowColor : clRed;
        edge = ms < 500 ? clRed : map.SlowColor;
      } else if (ms < 500) {
        fill = map.SlowColor;
      } else {
        fill = clWhite;
        edge = map.SlowColor;
      }
    }
  }

  // G, H. Shape by the predicates.
  const bool flash = map.Options.FlashTeamCar && teamCar;
  const bool tire = map.Options.TireType;
  const bool finished = car.TrackStatus == u"K";
  bool lapped = false;
  // In a race, a car with LapsBehindLeader 2 and ClassLapsBehindLeader 0 counts as lapped only
  // when SlowCarIgnoreClass is on. Outside a race it is a car without a lap, and only where the
  // lap starts and ends on different lines.
  if (map.Options.HighlightSlowCars) {
    if (race)
      lapped = car.LapsBehindLeader > 0 && (map.Options.SlowCarIgnoreClass || car.ClassLapsBehindLeader > 0);
    else
      lapped = car.Laps == 0 && session.TrackData.LapStartLine != session.TrackData.LapEndLine;
  }
  // The conditional covers both whole expressions: with LeaderOnTrack on, only the race car in
  // track position 1 qualifies, and outside a race nobody does. That is how a car with Rank 1 can
  // still reach case 4.
  const bool leader = map.Options.LeaderOnTrack ? race && car.TrackPosition == 1 : car.Rank == 1 || car.ClassRank == 1;
  // The two phases split each second in halves; both are false without a yellow flag or with the
  // option off.
  const bool phaseA = map.Options.FlashLeaderUnderCaution && flag.startsWith(u'Y') && ms < 500;
  const bool phaseB = map.Options.FlashLeaderUnderCaution && flag.startsWith(u'Y') && ms >= 500;
  const auto leaderEdge = [&] {
    if (fill != map.LeaderColor && !tire) edge = ContrastColor(map.BGColor, clBlack);
  };
  // Called after leaderEdge, so the edge of a finished car replaces the leader's edge.
  const auto finishedEdge = [&] {
    if (finished) edge = map.BGColor == clBlack || map.BGColor == clBackground ? clWhite : clBlack;
  };
  const auto blue = [&] {
    if (blueFlag) fill = kBlueFlagColor;
  };
  const bool highlightLeaders = map.Options.HighlightLeaders;
  // The first matching case wins, so the order matters: a lapped leader must be caught before the
  // plain lapped and leader cases.
  if (lapped && leader) {
    marker.Case = 1;
    leaderEdge();
    finishedEdge();
    if (phaseA) {
      fill = clRed;
      edge = clYellow;
    }
    marker.Kind = CarMarker::Shape::Diamond;
    marker.Radius = r;
    marker.Blink = !phaseA && flash;
    marker.Outline = phaseB ? tire : tire || finished;
    marker.Flash = phaseB ? false : highlightLeaders;
  } else if (lapped) {
    marker.Case = 2;
    // The slow colour is applied only to a fill that is still the default, so team, custom and
    // leader colours survive. The blue flag comes after it and overrides it.
    if (status.trimmed() != u"IN PIT" && !teamCar && fill == CurrentSettings().DefaultCarColor && !race) {
      fill = map.SlowColor;
      if (!tire) edge = clBlack;
    }
    blue();
    finishedEdge();
    marker.Kind = CarMarker::Shape::Square;
    marker.Radius = r;
    marker.Outline = tire;
  } else if (leader) {
    marker.Case = 3;
    leaderEdge();
    finishedEdge();
    if (phaseA) {
      fill = clRed;
      if (!tire) edge = clYellow;
      blue();
    } else if (phaseB) {
      blue();
    }
    marker.Kind = CarMarker::Shape::Diamond;
    marker.Radius = r + 1;
    marker.Blink = phaseA || flash;
    marker.Outline = phaseA ? tire : tire || finished;
    marker.Flash = phaseA ? false : highlightLeaders;
  } else if (car.Rank == 1) {
    marker.Case = 4;
    leaderEdge();
    blue();
    const bool diamond = !race && map.Options.HighlightLeaderinPQ;
    if (!diamond) finishedEdge();
    marker.Kind = diamond ? CarMarker::Shape::Diamond : CarMarker::Shape::Circle;
    marker.Radius = diamond ? r + 1 : r;
    marker.Outline = tire || finished;
    marker.Flash = diamond ? false : highlightLeaders;
  } else {
    marker.Case = 5;
    blue();
    finishedEdge();
    marker.Kind = CarMarker::Shape::Circle;
    marker.Radius = r;
    marker.Blink = flash;
    marker.Outline = tire || finished;
  }
  // Replaces the radius of every case above; pace cars have already returned and keep their own.
  if (marker.Gps) marker.Radius = map.GPSSize;
  marker.Fill = fill;
  marker.Edge = edge;

  // I. Label, only for a marker inside the bitmap.
  const TPoint c = marker.Centre;
  // Outside the bitmap the label stays as it was, and an empty label makes PaintCarMarker stop
  // after the shape.
  if (c.X >= 1 && c.X < context.Bitmap.width() && c.Y >= 1 && c.Y < context.Bitmap.height()) {
    const QString text = telemetry ? telemetryLabel : number;
    marker.Label = marker.Gps ? text + u'*' : text;
    marker.LabelColour = telemetry ? telemetryFont : ContrastColor(fill, car.PenColor);
  }
  return marker;
}

// Must stay in step with PaintCarMarker: any larger blink, wider pen or moved label there has to
// be allowed for here. The metrics must belong to the font the painter uses, or the label area
// will not fit. An undrawn marker gives an empty rectangle.
QRect CarMarkerCover(const CarMarker& marker, int32_t edgeWidth, const QFontMetrics& metrics) {
  if (!marker.Drawn || marker.Kind == CarMarker::Shape::None) return {};
  constexpr int32_t kMargin = 3;
  const int32_t cx = marker.Centre.X, cy = marker.Centre.Y;
  // A diamond or square reaches its radius on each axis, a blink two pixels more, the outline its pen.
  const int32_t reach = std::abs(marker.Radius) + 2 + 2 * std::abs(edgeWidth) + kMargin;
  // Radius 10 with edge width 1 reaches 10 + 2 + 2 + 3 = 17 pixels, a square of 35 pixels around
  // the centre.
  QRect area(cx - reach, cy - reach, 2 * reach + 1, 2 * reach + 1);
  if (!marker.Label.isEmpty()) {
    const QString centred = marker.Gps ? marker.Label.chopped(1) : marker.Label;
    const QPoint at(cx - metrics.horizontalAdvance(centred) / 2, cy - metrics.height() / 2 + metrics.ascent());
    const QRect text = metrics.boundingRect(marker.Label).translated(at);
    // Glyphs can stick out of their advance width, and the advance can exceed the inked area, so
    // both rectangles are united.
    const QRect line(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(marker.Label), metrics.height());
    area |= (text | line).adjusted(-kMargin, -kMargin, kMargin, kMargin);
  }
  return area;
}

// The caller's pen is replaced when there is a label and is not restored.
void PaintCarMarker(QPainter& painter, const CarMarker& marker, int32_t edgeWidth, int32_t ms) {
  if (!marker.Drawn || marker.Kind == CarMarker::Shape::None) return;
  const int32_t cx = marker.Centre.X, cy = marker.Centre.Y;
  int32_t r = marker.Radius;
  // The marker grows in alternate quarters of the second: at 0 to 249 ms and 500 to 749 ms.
  if (marker.Blink && (ms / 250) % 2 == 0) r += 2;
  std::vector<QPoint> points = marker.Kind == CarMarker::Shape::Circle    ? LegendCircle(cx, cy, r)
                               : marker.Kind == CarMarker::Shape::Diamond ? LegendDiamond(cx, cy, r)
                                                                          : LegendSquare(cx, cy, r);
  QPainterPath path;
  path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(points.begin(), points.end()))));
  path.closeSubpath();
  QColor fill = ToQColor(marker.Fill);
  fill.setAlpha(marker.Alpha);
  painter.fillPath(path, fill);
  // Yellow replaces red on a red fill, where a red line would not show. This stroke is opaque,
  // unlike the fill and the edge.
  if (marker.Blink && marker.Kind != CarMarker::Shape::Circle && ms < 500)
    painter.strokePath(path, QPen(ToQColor(marker.Fill == clRed ? clYellow : clRed), edgeWidth));
  // Circles flash by quarter seconds, the other shapes by half seconds.
  const bool flashOn = marker.Flash && (marker.Kind == CarMarker::Shape::Circle ? (ms / 250) % 2 == 0 : ms < 500);
  if (marker.Outline || flashOn) {
    QColor edge = ToQColor(marker.Edge);
    edge.setAlpha(marker.Alpha);
    painter.strokePath(path, QPen(edge, marker.Kind == CarMarker::Shape::Circle ? edgeWidth : 2 * edgeWidth));
  }
  if (marker.Label.isEmpty()) return;
  const QFontMetrics metrics(painter.font());
  // The trailing star of a GPS marker is left out of the centring, so the text keeps its place and
  // the star hangs to its right.
  const QString centred = marker.Gps ? marker.Label.chopped(1) : marker.Label;
  painter.setPen(ToQColor(marker.LabelColour));
  // drawText takes the baseline: with height 16 and ascent 12 it lies 4 pixels below the centre.
  painter.drawText(QPoint(cx - metrics.horizontalAdvance(centred) / 2, cy - metrics.height() / 2 + metrics.ascent()),
                   marker.Label);
}
