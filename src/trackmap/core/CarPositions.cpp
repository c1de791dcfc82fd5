/*
 * Estimates where each car is along the lap between line crossings, and decides how far along it
 * may be shown. UpdateCarPositions walks the sorted order from the front, and each car's result,
 * less a spacing, becomes the limit for the next one, with separate limits for track and pit lane.
 * EstimateLapDistance advances the distance and clock kept in the car's telemetry by a speed from
 * MapCarSpeed, then clamps it to the section that MapSectionIndex picks. The estimate stays in the
 * telemetry while the possibly held-back distance goes to the car's CarMapView, so holding a
 * marker does not slow its estimate. SlowInSection stands apart and only compares elapsed time
 * with reference times.
 */
#include "trackmap/core/CarPositions.h"

#include <algorithm>
#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "model/SafetyCar.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/MapLookups.h"

// Creates views on demand up to the index asked for. Growing the list can move existing views, so
// do not keep a reference across a later call with a higher index.
CarMapView& CarMapViewList::Of(int32_t car) {
  if (car < 0) throw ERangeError(QStringLiteral("Range check error"));
  if (views_.size() <= size_t(car)) views_.resize(size_t(car) + 1);
  return views_[size_t(car)];
}

// Does not grow the list, so callers must handle null for a car that has no view yet.
const CarMapView* CarMapViewList::Find(int32_t car) const {
  return car >= 0 && size_t(car) < views_.size() ? &views_[size_t(car)] : nullptr;
}

namespace {

constexpr double kMsPerDay = 86400000.0;

int32_t Scale(const Session& session) { return TimeScaleOf(session.DisplaySessionInfo); }
double LapMetres(const Session& session) { return session.TrackData.TrackLength * kMetresPerMile; }

// Decides whether green-flag section times apply. Besides G, the flags C, K and W count if the
// flag before was G, U or empty; in oval qualifying any non-empty flag does. The car's status must
// be exactly "Active".
bool GreenRunning(const Session& session, const TCompetitorInfo& car) {
  const QString& flag = session.DisplaySessionInfo.FlagStatus;
  if (flag.isEmpty() || car.Status != u"Active") return false;
  const QChar f = flag.front();
  const QString& last = session.DisplaySessionInfo.LastFlagStatus;
  if (f == u'G') return true;
  if ((f == u'C' || f == u'K' || f == u'W') && (last == u"G" || last.isEmpty() || last == u"U")) return true;
  return session.TrackData.IsOval && session.DisplaySessionInfo.RunType == u"Q";
}

// Returns 0 both for a section outside the list and for one without a time, so callers test for >
// 0 before dividing.
int32_t SectionTimeOf(const TLapTimes& lap, int32_t s) {
  return lap.SectionTimes.InRange(s) ? lap.SectionTimes[s].SectionTime : 0;
}

bool HasE(const TCompetitorInfo& car) { return car.RegNr.contains(u'E'); }

bool InPitLane(const TCompetitorInfo& car) { return car.Status.trimmed().toUpper() == u"IN PIT"; }

// A car has not crossed the next track line after its last one yet, so it is not past it: a sector
// that holds intermediate lines would otherwise let an estimate run ahead of a line, and the car
// be drawn back to it at the crossing (with the cars behind it).
double NextLineBefore(const Session& session, int32_t lineIndex, double end) {
  if (!session.TrackData.TimeLines.InRange(lineIndex) || session.TrackData.TimeLines[lineIndex].IsPitLine) return end;
  const double at = session.TrackData.TimeLines[lineIndex].Position;
  for (const TTimeLine& line : session.TrackData.TimeLines)
    if (line.Active && !line.IsPitLine && line.Position > at + 0.5 && line.Position < end) end = line.Position;
  return end;
}

}  // namespace

// Corrects a section index that does not contain the last line crossed. It keeps the telemetry's
// index when that section holds the line, else takes the first S section that does, and falls back
// to the original index, which may be out of range.
int32_t MapSectionIndex(const Session& session, const TCompetitorInfo& car) {
  const TTelemetryData& t = car.Telemetry;
  const int32_t s = t.SectionIndex;
  if (!session.TrackData.Sections.InRange(s) || !session.TrackData.TimeLines.InRange(t.LineIndex) || InPitLane(car))
    return s;
  const TTimeLine& line = session.TrackData.TimeLines[t.LineIndex];
  if (line.IsPitLine) return s;
  const double at = line.Position;
  const double lap = LapMetres(session);
  const auto holds = [at, lap](const TSectionData& section) {
    // An end position of 0 stands for the end of the lap. The range is half open, so a line
    // exactly on a boundary belongs to the section that starts there.
    const double end = Trunc(section.EndPosition) == 0 ? lap : section.EndPosition;
    return end > section.StartPosition && at >= std::trunc(section.StartPosition) && at < end;
  };
  if (holds(session.TrackData.Sections[s])) return s;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i)
    if (session.TrackData.Sections[i].SectionType.contains(u'S') && holds(session.TrackData.Sections[i])) return i;
  return s;
}

// Returns metres per millisecond. The later choices override the earlier ones: caution speed, then
// a reference lap's section time, then under green the car's own average for the section or, with
// no section above 0, its lap times.
double MapCarSpeed(const Session& session, const TCompetitorInfo& car, const CarPositionContext& context) {
  const int32_t s = MapSectionIndex(session, car);
  const bool green = GreenRunning(session, car);
  const double caution = MphToMetresPerMs(context.CautionSpeed > 0 ? context.CautionSpeed : 50.0);
  const double length =
      session.TrackData.Sections.InRange(s) ? session.TrackData.Sections[s].Length * kMetresPerMile : 0.0;
  // Stored times count 1/scale milliseconds, so each is divided by the scale before it is used.
  const double scale = Scale(session);
  double speed = caution;
  if (green && SectionTimeOf(session.DefaultLap, s) > 0 && s >= 0)
    speed = length / (SectionTimeOf(session.DefaultLap, s) / scale);
  else if (session.TrackData.Sections.InRange(s) && SectionTimeOf(session.YellowLap, s) > 0)
    speed = length / (SectionTimeOf(session.YellowLap, s) / scale);
  if (green && s >= 0 && SectionTimeOf(car.AverageSections, s) > 0) {
    // The caution speed is the floor here, so one very slow average cannot make the marker crawl.
    speed = std::max(length / (SectionTimeOf(car.AverageSections, s) / scale), caution);
  } else if (green && s <= 0 && car.FastTime > 0) {
    // A last lap more than 10% over the fastest is not taken as typical. At scale 1 with a fast
    // time of 60000, a lap of 70000 exceeds 66000 and the fast time is used, while a lap of 64000
    // is used itself.
    if (car.LapTime > 1.1 * car.FastTime)
      speed = LapMetres(session) / (car.FastTime / scale);
    else if (car.LapTime > 0)
      speed = LapMetres(session) / (car.LapTime / scale);
  } else if (green && s <= 0 && car.LineLapTime > 0) {
    speed = LapMetres(session) / (car.LineLapTime / scale);
  }
  if (!(speed <= kMaxMapSpeed)) speed = kMaxMapSpeed;  // a NaN caps too
  if (car.Status != u"Active") speed = std::min(speed, caution);
  return speed;
}

// Updates the telemetry through the references d and advanced, so a call moves the car's state and
// must not be repeated just to read it. The result is what the next car's limit is based on; a
// limit of 0 or less holds nothing back.
double EstimateLapDistance(Session& session, CarMapViewList& views, TCompetitorInfo& car, int32_t index, double limit,
                           const CarPositionContext& context) {
  TTelemetryData& t = car.Telemetry;
  double& d = t.TrackDistance;
  double& advanced = t.CrossingClockTime;
  CarMapView& view = views.Of(index);
  const int32_t scale = Scale(session);

  if (session.ReplayState.Active) {
    const int32_t s = t.SectionIndex;
    if (!session.TrackData.Sections.InRange(s) || !car.LapTimes.InRange(car.CurrentLap)) return 0.0;
    const TLapTimes& lap = car.LapTimes[car.CurrentLap];
    if (!lap.SectionTimes.InRange(s) || lap.SectionTimes[s].SectionTime <= 0) return 0.0;
    // Replay places the car by its share of the recorded section time instead of a speed. At scale
    // 1, 5000 elapsed of 20000 in an 800 m section gives 200 m past the section start.
    const double elapsed =
        session.DisplaySessionInfo.ElapsedTime * 1000.0 * scale - static_cast<double>(car.CrossingElapsedTime);
    const TSectionData& section = session.TrackData.Sections[s];
    d = section.Length * kMetresPerMile * elapsed / lap.SectionTimes[s].SectionTime + section.StartPosition;
    advanced = context.Now;
    view.DisplayDistance = d;
    view.HasDisplay = true;
    return d;
  }

  const int32_t s = MapSectionIndex(session, car);
  const double entry = d;
  double speed = MapCarSpeed(session, car, context);
  if (view.HasSample) {
    const double age = (context.Now - view.SampleTime) * 86400.0;
    // A telemetry speed is used for three minutes or three laps, whichever is longer: a 90 second
    // lap gives 270 seconds.
    const double horizon = std::max(180.0, 3.0 * static_cast<double>(car.LapTime) / 1000.0 / scale);
    if (age < horizon && t.Speed > -1 && (context.TelemetryCarSpeed || t.Speed < context.GPSSpeedThreshold))
      speed = MphToMetresPerMs(t.Speed);
  }
  // A car without a clock time gets no movement on this call; it only starts its clock.
  const double dt = advanced > 0 ? (context.Now - advanced) * kMsPerDay : 0.0;
  // Shown on track last time and not seeded by a crossing since: the marker goes on from there.
  const bool goesOn =
      view.HasDisplay && view.ShownOnTrack && view.ShownAt == advanced && view.LeftDistance == d && advanced > 0;
  const double shownBefore = view.DisplayDistance;
  advanced = context.Now;
  view.ShownAt = context.Now;
  if (dt > 0) d += speed * dt * context.TimeFactor;
  const int32_t i = t.LineIndex;
  if (d < entry && entry < LapMetres(session) && i > 0 && i < session.TrackData.TimeLines.High()) d = entry;

  if (car.Status == u"In Pit" && session.TrackData.TimeLines.InRange(session.PitInLineIndex) &&
      session.TrackData.TimeLines.InRange(session.PitOutLineIndex)) {
    const double p = session.TrackData.TimeLines[session.PitOutLineIndex].Position;
    const double q = session.TrackData.TimeLines[session.PitInLineIndex].Position;
    // With pit entry and exit at the same spot, the car is pinned there. Otherwise the two cases
    // keep it from running on past the exit while it is still "In Pit": with the exit at 300 and
    // the entry at 4800, an estimate of 350 goes back to 300 if the last line lies outside those
    // two.
    if (Round(q) == Round(p)) {
      d = p;
    } else if (q >= p) {
      if (p < d && d < q && (i < session.PitOutLineIndex || i > session.PitInLineIndex)) d = p;
    } else if (session.PitOutLineIndex < i && i < session.PitInLineIndex && d > p) {
      d = p;
    }
  }
  const int32_t n = context.TrackScreenPoints;
  if (d < 0) d += n - 1;

  int64_t start = 0, end = 0;
  if (session.TrackData.Sections.InRange(s)) {
    start = Trunc(session.TrackData.Sections[s].StartPosition);
    end = Trunc(session.TrackData.Sections[s].EndPosition);
    if (end == 0) end = Trunc(LapMetres(session));
  }

  if (car.Status.trimmed().toUpper() == u"IN PIT" && context.PitScreenPoints > 0) {
    // The distance and clock have already advanced by now, but the view keeps its last display
    // distance.
    if (context.HidePitCars) return entry;
    if (car.Status == u"IN PIT" && i != session.PitInLineIndex) {
      t.LineIndex = session.PitInLineIndex;
      t.LineName = CurrentSettings().PitInLine;
    }
    if (context.PitEntryOrder && session.TrackData.Sections.InRange(session.PitSectionIndex)) {
      start = Trunc(session.TrackData.Sections[session.PitSectionIndex].StartPosition);
      end = Trunc(session.TrackData.Sections[session.PitSectionIndex].EndPosition);
    }
    if (d > 0 && Round(d) < context.PitScreenPoints && s < session.TrackData.Sections.Length()) {
      // When the lane crosses the lap line, its start is greater than its end, so outside means
      // between them. With start 4800 and end 300, 4900 and 200 are kept, while 350 is parked at
      // 300.
      if (session.TrackData.PitLaneSpansStart) {
        if (start <= 0 || (end < d && d < start)) d = static_cast<double>(end);
      } else if (d < start || d > end) {
        d = static_cast<double>(end);
      }
    } else {
      d = static_cast<double>(end);
    }
    view.DisplayDistance = limit > 0 && d > limit ? limit : d;
    view.HasDisplay = true;
    // Clears the flag so that the first position back on track is not treated as a continuation
    // and slowed by the catch-up rule.
    view.ShownOnTrack = false;
    return HasE(car) ? limit : std::trunc(view.DisplayDistance);
  }

  const int32_t lastShape = std::max(context.TrackShapePoints - 1, 0);
  if (Trunc(d) > lastShape) d = lastShape;
  double from = static_cast<double>(start), to = static_cast<double>(end);
  if (i == session.PitOutLineIndex && i >= 0) {
    if (session.TrackData.Sections.InRange(s)) {
      const TSectionData& section = session.TrackData.Sections[s];
      from = section.StartPosition;
      to = section.EndPosition;
      // A section from a line round to the same line (the feed's accel section from the pit exit)
      // spans a lap, not nothing: the car runs on from the exit instead of waiting there a lap.
      if (to == from && section.Length > 0) to = std::min(from + section.Length * kMetresPerMile, LapMetres(session));
    } else {
      const double pitOut = session.TrackData.TimeLines.InRange(session.PitOutLineIndex)
                                ? session.TrackData.TimeLines[session.PitOutLineIndex].Position
                                : 0.0;
      to = std::trunc(session.TrackData.TrackLength);
      for (const TTimeLine& line : session.TrackData.TimeLines)
        if (line.Position > pitOut) {
          // Stopping at the first line beyond the exit gives the nearest one only if the lines are
          // sorted by position.
          to = std::trunc(line.Position);
          break;
        }
    }
  }
  if (to <= 0) to = std::trunc(LapMetres(session));
  if (i != session.PitOutLineIndex) to = NextLineBefore(session, i, to);
  // The upper clamp comes after the lower one, so the end wins if the two conflict. In a section
  // from 1200 to 1800, an estimate of 1900 waits at 1800 until a crossing moves the car on.
  if (d < from && s >= 0) d = from;
  if (d > to) d = to;
  if (d < 0 && s >= 0) d = 0;
  if (d > lastShape) d = lastShape;
  view.DisplayDistance = d;
  view.HasDisplay = true;
  view.ShownOnTrack = true;
  // Stored after all the clamps, because the next call compares it with the telemetry distance,
  // which d refers to.
  view.LeftDistance = d;
  const bool limited = !context.FreeFlow || session.DisplaySessionInfo.FlagStatus.startsWith(u'Y');
  // Only the display is held back; d keeps the free estimate, from which the marker catches up
  // once released.
  if (limit > 0 && d > limit && limited) view.DisplayDistance = limit;
  // A marker held behind the car ahead catches up with its estimate when let go no faster than a
  // car can go, instead of leaping there in one refresh.
  if (goesOn && dt > 0)
    view.DisplayDistance =
        std::min(view.DisplayDistance, std::max(shownBefore + kMaxMapSpeed * dt * context.TimeFactor, 0.0));
  return HasE(car) ? limit : view.DisplayDistance;
}

// Needs the order sorted with the front car first, since each car is limited by those handled
// before it. Entry 0 is skipped.
void UpdateCarPositions(Session& session, CarMapViewList& views, const TArrayOfScoreboard& order,
                        const CarPositionContext& context) {
  const double last = context.TrackScreenPoints - 1;
  double trackLimit = last, pitLimit = last;
  double pitSpacing = 0.0;
  int32_t pit = MapSectionNamed(session, CurrentSettings().PitLaneSection);
  // Spacing in the pits is a marker width in metres, but no more than an equal share of the lane:
  // 40 cars in 800 m get at most 20 m each.
  if (session.TrackData.Sections.InRange(pit) && !session.PitLaneOrder.IsEmpty() && context.MapScale > 0)
    pitSpacing = std::min(context.WidthXXX / context.MapScale,
                          session.TrackData.Sections[pit].Length * kMetresPerMile / session.PitLaneOrder.Length());
  double trackSpacing = 0.0;
  if (context.Spacing)
    trackSpacing = context.MinSpacing > 5 ? context.MinSpacing
                                          : (context.MapScale > 0 ? context.WidthXX / context.MapScale : 0.0) /
                                                (context.SideBySide ? 3.0 : 1.0);
  // Carries a limit that falls before the lap line round to the end of the lap: with last at 5000,
  // 30 less a spacing of 50 becomes 4980.
  const auto wrap = [last](double limit) {
    if (limit < 0) limit += last;
    return limit < 0 ? 0.0 : limit;
  };
  const bool green = session.DisplaySessionInfo.FlagStatus.startsWith(u'G');
  const bool limited = !context.FreeFlow || session.DisplaySessionInfo.FlagStatus.startsWith(u'Y');
  const double halfLap = LapMetres(session) / 2;
  bool wrapped = false;  // the car ahead is less than a spacing past the lap line
  for (int32_t e = 1; e < order.Length(); ++e) {
    const int32_t k = order[e].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(k)) continue;
    TCompetitorInfo& car = session.DisplayCompetitors[k];
    if (green && (IsSafetyCar(car) || car.RegNr.startsWith(u'E'))) continue;
    try {
      if (car.Status.toUpper() == u"IN PIT") {
        pitLimit = wrap(EstimateLapDistance(session, views, car, k, pitLimit, context) - pitSpacing);
      } else if (session.PitOutLineIndex >= 0 && car.Telemetry.LineIndex == session.PitOutLineIndex) {
        // A car whose last line is the pit exit runs without a limit, and its result is dropped,
        // so it does not hold back the cars after it.
        EstimateLapDistance(session, views, car, k, -1.0, context);
      } else {
        double r = EstimateLapDistance(session, views, car, k, trackLimit, context);
        // The limit wrapped to the end of the lap holds back a car still before the line; a car
        // past the line as well would pass the car ahead with it: it waits at the line.
        CarMapView& view = views.Of(k);
        if (wrapped && limited && !HasE(car) && view.DisplayDistance < halfLap && view.DisplayDistance > 0) {
          view.DisplayDistance = 0;
          // With r at 0, the wrapped flag below stays set for any positive spacing, so the
          // following cars also wait at the line.
          r = 0;
        }
        // A vehicle with an "E" holds nobody back: the limit and the car ahead stay as they were.
        if (!HasE(car)) {
          wrapped = context.Spacing && r - trackSpacing < 0;
          trackLimit = context.Spacing ? wrap(r - trackSpacing) : r;
        }
      }
    } catch (const std::exception&) {
      // One failing car does not stop the pass. For a car on track, the chain restarts as if that
      // car stood on the lap line.
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error EstimateLapDistance ") + car.RegNr);
      if (car.Status.toUpper() != u"IN PIT") {
        trackLimit = wrap(-trackSpacing);
        wrapped = context.Spacing;
      }
    }
  }
}

// Tells whether the car has been in its section for more than factor times a reference time plus
// one second. At scale 1 with factor 1.5 and a default time of 20000, that is beyond 31000 under
// green.
bool SlowInSection(const Session& session, const TCompetitorInfo& car, double factor) {
  const int32_t s = car.Telemetry.SectionIndex;
  const double t0 = car.Telemetry.ElapsedTime;
  if (s < 0 || t0 <= 0) return false;
  const double scale = Scale(session);
  const double d = session.DisplaySessionInfo.ElapsedTime * 1000.0 * scale - t0;
  const QString& flagText = session.DisplaySessionInfo.FlagStatus;
  const QChar flag = flagText.isEmpty() ? QChar() : flagText.front();
  const double reference = SectionTimeOf(session.DefaultLap, s);
  const double yellow = SectionTimeOf(session.YellowLap, s);
  if (flag == u'G' && reference > 0 && d - factor * reference > 1000.0 * scale) return true;
  // No car counts as slow under C or U. Under other flags the yellow lap's time is the reference,
  // or twice the allowance on the default lap, which in the example above means beyond 61000.
  if (flag == u'C' || flag == u'U') return false;
  if (yellow > 0 && d - factor * yellow > 1000.0 * scale) return true;
  return reference > 0 && d - 2.0 * factor * reference > 1000.0 * scale;
}
