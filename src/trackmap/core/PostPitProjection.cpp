/*
 * Projects a car's place on the track after a time loss, and turns the result into outline points,
 * a screen area and a painted stroke. ProjectPostPit chooses a reference lap, then walks section
 * by section from the car until the loss is used up; a second walk gives the other end of the
 * range. TrackStretchIndices turns the stretch into points for both the painter and its cover
 * area, so the two agree. The projection reads the display session's cars, while the GPS list
 * reads the live ones.
 */
#include "trackmap/core/PostPitProjection.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/Legend.h"
#include "trackmap/core/MapCanvas.h"

namespace {

// Section lengths are kept in miles but start positions and car distances in metres, so each
// length is converted before the two are combined.
constexpr double kMetresPerMile = 1609.344;

// 0 stands for "no time", also for a section index outside the lap's list, so callers test the
// result and not the index.
int32_t RefOf(const TLapTimes& lap, int32_t s) {
  return lap.SectionTimes.InRange(s) ? lap.SectionTimes[s].SectionTime : 0;
}

int32_t DisplayIndexOf(const Session& session, const QString& number) {
  if (number.isEmpty()) return -1;
  for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i)
    if (session.DisplayCompetitors[i].RegNr == number) return i;
  return -1;
}

// Whether a walk may step onto section j. Requiring at least 1 ms means that each such step brings
// the remaining time closer to zero.
bool Link(const Session& session, int32_t j, const TLapTimes& ref) {
  const TSectionData& s = session.TrackData.Sections[j];
  return s.Active && s.SectionType.contains(u'S') && RefOf(ref, j) >= 1;
}

// Walks back from section s (the car at d metres) by `amount` ms; the distance reached.
std::optional<double> WalkBack(const Session& session, int32_t s, double d, int64_t amount, const TLapTimes& ref,
                               const QString& lastLine) {
  const TSectionData* section = &session.TrackData.Sections[s];
  double length = section->Length * kMetresPerMile;
  // t is the time from the section's start to the projected place; below zero, that place lies in
  // an earlier section. Halfway through a 20000 ms section with 25000 ms to lose, t is 10000 -
  // 25000 = -15000; a previous section of 30000 ms brings it to 15000, which is halfway through
  // that one.
  int64_t t =
      length > 0 ? Round((d - section->StartPosition) / length * RefOf(ref, s) - static_cast<double>(amount)) : 0;
  if (length <= 0) t -= amount;
  // The first step back looks for the section ending at the line the car passed last, not at its
  // own section's start line; later steps follow each section's start line.
  QString line = lastLine;
  int32_t current = s;
  // Each step adds one section's time; a loss of under a lap needs fewer steps than two laps.
  for (int32_t guard = 0; t < 0; ++guard) {
    if (guard > 2 * session.TrackData.Sections.Length() + 2) return std::nullopt;
    int32_t next = -1;
    // Sections are chained by line name, and the nearest earlier match in the list wins.
    for (int32_t j = current - 1; j >= 0 && next < 0; --j)
      if (Link(session, j, ref) && session.TrackData.Sections[j].EndLine == line) next = j;
    // No earlier section matches, so the search starts again from the end of the list, which takes
    // the walk back across the lap line.
    for (int32_t j = session.TrackData.Sections.High(); j >= 0 && next < 0; --j)
      if (Link(session, j, ref) && session.TrackData.Sections[j].EndLine == line) next = j;
    if (next < 0) return std::nullopt;
    current = next;
    section = &session.TrackData.Sections[current];
    line = section->StartLine;
    t += RefOf(ref, current);
  }
  length = section->Length * kMetresPerMile;
  const int32_t r = std::max(RefOf(ref, current), 1);
  return section->StartPosition + static_cast<double>(t) / r * length;
}

// Walks ahead from section s by `amount` ms; the distance reached.
std::optional<double> WalkAhead(const Session& session, int32_t s, double d, int64_t amount, const TLapTimes& ref) {
  const TSectionData* section = &session.TrackData.Sections[s];
  double length = section->Length * kMetresPerMile;
  // Mirror of the walk back: t is the time from the projected place to the section's end. Halfway
  // through a 20000 ms section with 25000 ms to go, t is -15000, and a next section of 30000 ms
  // leaves 15000 before its end.
  int64_t t =
      length > 0 ? Round((length - (d - section->StartPosition)) / length * RefOf(ref, s) - static_cast<double>(amount))
                 : -amount;
  int32_t current = s;
  const int32_t lastButOne = session.TrackData.Sections.High() - 1;
  for (int32_t guard = 0; t < 0; ++guard) {
    if (guard > 2 * session.TrackData.Sections.Length() + 2) return std::nullopt;
    const QString& line = session.TrackData.Sections[current].EndLine;
    int32_t next = -1;
    for (int32_t j = current + 1; j <= lastButOne && next < 0; ++j)
      if (Link(session, j, ref) && session.TrackData.Sections[j].StartLine == line) next = j;
    for (int32_t j = 0; j <= lastButOne && next < 0; ++j)
      if (Link(session, j, ref) && session.TrackData.Sections[j].StartLine == line) next = j;
    // The last section is left out of both searches and taken only when no other one starts at
    // this line.
    if (next < 0) next = session.TrackData.Sections.High();
    current = next;
    section = &session.TrackData.Sections[current];
    t += RefOf(ref, current);
    // The last section is taken without the Link test, so it may have no time; the walk then gives
    // up instead of circling on.
    if (RefOf(ref, current) < 1 && t < 0) return std::nullopt;
  }
  length = section->Length * kMetresPerMile;
  const int32_t r = std::max(RefOf(ref, current), 1);
  return section->StartPosition + length - static_cast<double>(t) / r * length;
}

// A negative loss moves the car ahead, and its size is passed on as a positive amount. Only the
// walk back needs the last line passed.
std::optional<double> Walk(const Session& session, int32_t s, double d, int64_t loss, const TLapTimes& ref,
                           const QString& lastLine) {
  return loss >= 0 ? WalkBack(session, s, d, loss, ref, lastLine) : WalkAhead(session, s, d, -loss, ref);
}

}  // namespace

std::optional<TrackStretch> ProjectPostPit(const TrackMapState& map, const QString& carNumber, int32_t pitLoss,
                                           int32_t range, TColor colour) {
  Session& session = map.BoundSession();
  const QString& flag = session.DisplaySessionInfo.FlagStatus;
  if (!(flag.startsWith(u'G') || flag.startsWith(u'K') || flag.startsWith(u'Y'))) return std::nullopt;
  if (!map.Options.DisplayPostPitCar) return std::nullopt;
  const int32_t index = DisplayIndexOf(session, carNumber.isEmpty() ? session.TeamCarInfo.RegNr : carNumber);
  if (index < 0) return std::nullopt;
  TCompetitorInfo& car = session.DisplayCompetitors[index];
  if (car.Status != u"Active") return std::nullopt;
  int64_t loss = pitLoss == -1 ? CurrentSettings().PitStopTime : pitLoss;
  const int64_t spread = range == -1 ? CurrentSettings().PitStopRange : range;
  TrackStretch stretch;
  // With a lap of 90000 ms, a loss of 200000 comes down to 20000. Fuel time is added later and is
  // not reduced this way.
  stretch.Colour = colour == -1 ? map.PostPitCarColor : colour;
  // A loss longer than a lap comes back round to the same lap.
  if (car.LapTime > 0)
    while (loss > car.LapTime) loss -= car.LapTime;
  const int32_t s = car.Telemetry.SectionIndex;
  if (!session.TrackData.Sections.InRange(s)) return std::nullopt;
  // The reference is chosen by the car's current section alone, and the walks then use that same
  // lap for every section they cross. Under green the car's own averages come before the default
  // lap.
  const TLapTimes* ref = nullptr;
  if (flag.startsWith(u'G'))
    ref = RefOf(car.AverageSections, s) > 0  ? &car.AverageSections
          : RefOf(session.DefaultLap, s) > 0 ? &session.DefaultLap
                                             : nullptr;
  else if (flag.startsWith(u'Y'))
    ref = RefOf(session.YellowLap, s) > 0 ? &session.YellowLap : &session.DefaultLap;
  if (!ref || RefOf(*ref, s) <= 0) return std::nullopt;
  const double d = car.Telemetry.TrackDistance;
  const QString& lastLine = car.Telemetry.LineName;
  // Filling is limited by the car's capacity and adds to the loss: 40 units at a flow rate of 2
  // make 20000 ms, times the session's time scale. A car without a view adds nothing.
  if (loss >= 0 && CurrentSettings().FuelFlowRate > 0) {
    const CarMapView* view = map.CarViews.Find(index);
    const double toFill = view ? view->FuelToFill : 0.0;
    loss += static_cast<int64_t>(std::min(car.FuelCapacity, toFill) / CurrentSettings().FuelFlowRate * 1000.0 *
                                 TimeScaleOf(session.LiveSessionInfo));
  }
  const std::optional<double> p1 = Walk(session, s, d, loss, *ref, lastLine);
  if (!p1) return std::nullopt;
  if (spread == 0) {
    stretch.Start = *p1;
    return stretch;
  }
  const std::optional<double> p2 = loss >= 0 ? Walk(session, s, d, loss + spread, *ref, lastLine)
                                             : Walk(session, s, d, -(-loss - spread), *ref, lastLine);
  if (!p2) return std::nullopt;
  // A positive range puts the second place behind the first, so the stretch starts there. When the
  // two lie on either side of the lap line the length comes out negative, which
  // TrackStretchIndices takes as a crossing.
  if (spread < 0) {
    stretch.Start = *p1;
    stretch.Length = *p2 - *p1;
  } else {
    stretch.Start = *p2;
    stretch.Length = *p1 - *p2;
  }
  return stretch;
}

QString PostPitCarNumber(const Session& session, const QString& field) {
  const QString text = field.trimmed();
  int32_t index = -1;
  if (text == u"P1") {
    // Places count from 1 in RankOrder, so the leader needs a list of at least two entries.
    if (session.RankOrder.Length() > 1) index = session.RankOrder[1].CompetitorIndex;
  } else if (text == u"CP1") {
    if (session.ClassLeaders.InRange(session.TeamCarInfo.ClassNr))
      index = session.ClassLeaders[session.TeamCarInfo.ClassNr].LeaderIndex;
  } else {
    return text;
  }
  // An index still at -1 is out of range and gives the empty number.
  return session.DisplayCompetitors.InRange(index) ? session.DisplayCompetitors[index].RegNr : QString();
}

StretchPath TrackStretchIndices(int32_t n, double start, double length, int32_t smooth) {
  StretchPath path;
  if (n < 2) return path;
  // A step below 1 would stall the loops or divide by zero.
  smooth = std::max(smooth, 1);
  const int32_t last = n - 1;
  // Point `last` is kept as the lap end and only indexes past it wrap: with last = 5000, 5005
  // becomes 5 but 5000 stays. Negative indexes become 0.
  const auto wrap = [last](int64_t i) { return static_cast<int32_t>(i > last ? i % last : std::max<int64_t>(i, 0)); };
  if (length >= 0 && length <= smooth) {
    path.Disc = true;
    path.DiscIndex = start < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(Trunc(start), last));
    return path;
  }
  if (length < 0) {
    // On 5001 points, start 4900 and length -4800 become a length of 200. The end, 5100, is past
    // 5000, so one piece runs from 4900 to 5000 and the other from 0 to 100.
    length += last;
    if (start + length > last) {
      // Across the lap line: to the lap end, then from the lap start.
      std::vector<int32_t> first, second;
      for (int64_t i = Round(start); i < last; i += smooth) first.push_back(wrap(i));
      first.push_back(last);
      const int64_t end = Round(start + length - last);
      for (int64_t i = 0; i < end; i += smooth) second.push_back(wrap(i));
      second.push_back(wrap(end));
      path.Pieces = {first, second};
      return path;
    }
  }
  std::vector<int32_t> piece;
  const int64_t from = Round(start);
  const int64_t steps = Round(length) / smooth;
  for (int64_t k = 0; k < steps; ++k) piece.push_back(wrap(from + k * smooth));
  // The exact end is added after the whole steps: start 100, length 35 and a step of 10 give 100,
  // 110, 120 and 135.
  piece.push_back(wrap(Round(start + length)));
  path.Pieces.push_back(piece);
  return path;
}

QRect TrackStretchCover(const std::vector<TPoint>& track, const TrackStretch& stretch, int32_t width, int32_t smooth) {
  const StretchPath path =
      TrackStretchIndices(static_cast<int32_t>(track.size()), stretch.Start, stretch.Length, smooth);
  // A width of 5 gives a reach of 8 and a box of 17 pixels around each point. The united boxes
  // also contain the straight lines between the points.
  const int32_t reach = std::abs(width) + 3;
  QRect area;
  const auto add = [&](int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(track.size())) return;
    const TPoint p = track[size_t(i)];
    area |= QRect(p.X - reach, p.Y - reach, 2 * reach + 1, 2 * reach + 1);
  };
  if (path.Disc) {
    add(path.DiscIndex);
    return area;
  }
  for (const std::vector<int32_t>& piece : path.Pieces)
    for (const int32_t i : piece) add(i);
  return area;
}

void PaintTrackStretch(QPainter& painter, const std::vector<TPoint>& track, const TrackStretch& stretch, int32_t width,
                       int32_t smooth) {
  const StretchPath path =
      TrackStretchIndices(static_cast<int32_t>(track.size()), stretch.Start, stretch.Length, smooth);
  if (path.Disc) {
    if (path.DiscIndex < 0 || path.DiscIndex >= static_cast<int32_t>(track.size())) return;
    const TPoint c = track[size_t(path.DiscIndex)];
    const std::vector<QPoint> points = LegendCircle(c.X, c.Y, width);
    const QPolygon polygon(QList<QPoint>(points.begin(), points.end()));
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ToQColor(stretch.Colour));
    painter.drawPolygon(polygon);
    painter.restore();
    return;
  }
  QColor colour = ToQColor(stretch.Colour);
  colour.setAlpha(191);
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Each piece is one polyline, since separately drawn segments would overlap at their round caps
  // and show darker at this opacity.
  for (const std::vector<int32_t>& piece : path.Pieces) {
    QPolygon line;
    for (const int32_t i : piece)
      if (i >= 0 && i < static_cast<int32_t>(track.size())) line << QPoint(track[size_t(i)].X, track[size_t(i)].Y);
    if (line.size() >= 2) painter.drawPolyline(line);
  }
  painter.restore();
}

std::vector<int32_t> GpsCarsToDraw(const TrackMapState& map) {
  Session& session = map.BoundSession();
  std::vector<int32_t> cars;
  const QString& flag = session.LiveSessionInfo.FlagStatus;
  const bool cold = flag == u"C" || flag == u"COLD";
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = session.LiveCompetitors[i];
    // The speed limit applies only to cars with a transponder on a track that is not cold, and GPS
    // All Cars switches it off.
    if (!map.Options.GPSAllCars && !cold && car.TransponderID >= 0 && car.Telemetry.Speed > map.GPSSpeedThreshold)
      continue;
    // Only both coordinates at zero count as no fix; one of them may be zero at a real place.
    if (car.Telemetry.Latitude != 0 || car.Telemetry.Longitude != 0) cars.push_back(i);
  }
  return cars;
}
