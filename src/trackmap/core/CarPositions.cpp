#include "trackmap/core/CarPositions.h"

#include <algorithm>
#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"

std::vector<CarMapView> CarMapViews;

CarMapView& CarViewOf(int32_t car) {
  if (car < 0) throw ERangeError(QStringLiteral("Range check error"));
  if (CarMapViews.size() <= size_t(car)) CarMapViews.resize(size_t(car) + 1);
  return CarMapViews[size_t(car)];
}

void ResetCarMapViews() { CarMapViews.clear(); }

namespace {

constexpr double kMsPerDay = 86400000.0;

int32_t Scale() { return TimeScaleOf(CurrentSession().DisplaySessionInfo); }
double LapMetres() { return CurrentSession().TrackData.TrackLength * kMetresPerMile; }

bool GreenRunning(const TCompetitorInfo& car) {
  const QString& flag = CurrentSession().DisplaySessionInfo.FlagStatus;
  if (flag.isEmpty() || car.Status != u"Active") return false;
  const QChar f = flag.front();
  const QString& last = CurrentSession().DisplaySessionInfo.LastFlagStatus;
  if (f == u'G') return true;
  if ((f == u'C' || f == u'K' || f == u'W') && (last == u"G" || last.isEmpty() || last == u"U")) return true;
  return CurrentSession().TrackData.IsOval && CurrentSession().DisplaySessionInfo.RunType == u"Q";
}

int32_t SectionTimeOf(const TLapTimes& lap, int32_t s) {
  return lap.SectionTimes.InRange(s) ? lap.SectionTimes[s].SectionTime : 0;
}

bool HasE(const TCompetitorInfo& car) { return car.RegNr.contains(u'E'); }

bool InPitLane(const TCompetitorInfo& car) { return car.Status.trimmed().toUpper() == u"IN PIT"; }

// A car has not crossed the next track line after its last one yet, so it is not past it: a sector
// that holds intermediate lines would otherwise let an estimate run ahead of a line, and the car
// be drawn back to it at the crossing (with the cars behind it).
double NextLineBefore(int32_t lineIndex, double end) {
  if (!CurrentSession().TrackData.TimeLines.InRange(lineIndex) ||
      CurrentSession().TrackData.TimeLines[lineIndex].IsPitLine)
    return end;
  const double at = CurrentSession().TrackData.TimeLines[lineIndex].Position;
  for (const TTimeLine& line : CurrentSession().TrackData.TimeLines)
    if (line.Active && !line.IsPitLine && line.Position > at + 0.5 && line.Position < end) end = line.Position;
  return end;
}

}  // namespace

int32_t MapSectionIndex(const TCompetitorInfo& car) {
  const TTelemetryData& t = car.Telemetry;
  const int32_t s = t.SectionIndex;
  if (!CurrentSession().TrackData.Sections.InRange(s) || !CurrentSession().TrackData.TimeLines.InRange(t.LineIndex) ||
      InPitLane(car))
    return s;
  const TTimeLine& line = CurrentSession().TrackData.TimeLines[t.LineIndex];
  if (line.IsPitLine) return s;
  const double at = line.Position;
  const double lap = LapMetres();
  const auto holds = [at, lap](const TSectionData& section) {
    const double end = Trunc(section.EndPosition) == 0 ? lap : section.EndPosition;
    return end > section.StartPosition && at >= std::trunc(section.StartPosition) && at < end;
  };
  if (holds(CurrentSession().TrackData.Sections[s])) return s;
  for (int32_t i = 0; i < CurrentSession().TrackData.Sections.Length(); ++i)
    if (CurrentSession().TrackData.Sections[i].SectionType.contains(u'S') &&
        holds(CurrentSession().TrackData.Sections[i]))
      return i;
  return s;
}

double MapCarSpeed(const TCompetitorInfo& car, const CarPositionContext& context) {
  const int32_t s = MapSectionIndex(car);
  const bool green = GreenRunning(car);
  const double caution = MphToMetresPerMs(context.CautionSpeed > 0 ? context.CautionSpeed : 50.0);
  const double length = CurrentSession().TrackData.Sections.InRange(s)
                            ? CurrentSession().TrackData.Sections[s].Length * kMetresPerMile
                            : 0.0;
  const double scale = Scale();
  double speed = caution;
  if (green && SectionTimeOf(CurrentSession().DefaultLap, s) > 0 && s >= 0)
    speed = length / (SectionTimeOf(CurrentSession().DefaultLap, s) / scale);
  else if (CurrentSession().TrackData.Sections.InRange(s) && SectionTimeOf(CurrentSession().YellowLap, s) > 0)
    speed = length / (SectionTimeOf(CurrentSession().YellowLap, s) / scale);
  if (green && s >= 0 && SectionTimeOf(car.AverageSections, s) > 0) {
    speed = std::max(length / (SectionTimeOf(car.AverageSections, s) / scale), caution);
  } else if (green && s <= 0 && car.FastTime > 0) {
    if (car.LapTime > 1.1 * car.FastTime)
      speed = LapMetres() / (car.FastTime / scale);
    else if (car.LapTime > 0)
      speed = LapMetres() / (car.LapTime / scale);
  } else if (green && s <= 0 && car.LineLapTime > 0) {
    speed = LapMetres() / (car.LineLapTime / scale);
  }
  if (!(speed <= kMaxMapSpeed)) speed = kMaxMapSpeed;  // a NaN caps too
  if (car.Status != u"Active") speed = std::min(speed, caution);
  return speed;
}

double EstimateLapDistance(TCompetitorInfo& car, int32_t index, double limit, const CarPositionContext& context) {
  TTelemetryData& t = car.Telemetry;
  double& d = TelemetryTrackDistance(t);
  double& advanced = TelemetryClockTime(t);
  CarMapView& view = CarViewOf(index);
  const int32_t scale = Scale();

  if (CurrentSession().ReplayState.Active) {
    const int32_t s = t.SectionIndex;
    if (!CurrentSession().TrackData.Sections.InRange(s) || !car.LapTimes.InRange(car.CurrentLap)) return 0.0;
    const TLapTimes& lap = car.LapTimes[car.CurrentLap];
    if (!lap.SectionTimes.InRange(s) || lap.SectionTimes[s].SectionTime <= 0) return 0.0;
    const double elapsed =
        CurrentSession().DisplaySessionInfo.ElapsedTime * 1000.0 * scale - static_cast<double>(car.CrossingElapsedTime);
    const TSectionData& section = CurrentSession().TrackData.Sections[s];
    d = section.Length * kMetresPerMile * elapsed / lap.SectionTimes[s].SectionTime + section.StartPosition;
    advanced = context.Now;
    view.DisplayDistance = d;
    view.HasDisplay = true;
    return d;
  }

  const int32_t s = MapSectionIndex(car);
  const double entry = d;
  double speed = MapCarSpeed(car, context);
  if (view.HasSample) {
    const double age = (context.Now - view.SampleTime) * 86400.0;
    const double horizon = std::max(180.0, 3.0 * static_cast<double>(car.LapTime) / 1000.0 / scale);
    if (age < horizon && t.Speed > -1 && (context.TelemetryCarSpeed || t.Speed < context.GPSSpeedThreshold))
      speed = MphToMetresPerMs(t.Speed);
  }
  const double dt = advanced > 0 ? (context.Now - advanced) * kMsPerDay : 0.0;
  // Shown on track last time and not seeded by a crossing since: the marker goes on from there.
  const bool goesOn =
      view.HasDisplay && view.ShownOnTrack && view.ShownAt == advanced && view.LeftDistance == d && advanced > 0;
  const double shownBefore = view.DisplayDistance;
  advanced = context.Now;
  view.ShownAt = context.Now;
  if (dt > 0) d += speed * dt * context.TimeFactor;
  const int32_t i = t.LineIndex;
  if (d < entry && entry < LapMetres() && i > 0 && i < CurrentSession().TrackData.TimeLines.High()) d = entry;

  if (car.Status == u"In Pit" && CurrentSession().TrackData.TimeLines.InRange(CurrentSession().PitInLineIndex) &&
      CurrentSession().TrackData.TimeLines.InRange(CurrentSession().PitOutLineIndex)) {
    const double p = CurrentSession().TrackData.TimeLines[CurrentSession().PitOutLineIndex].Position;
    const double q = CurrentSession().TrackData.TimeLines[CurrentSession().PitInLineIndex].Position;
    if (Round(q) == Round(p)) {
      d = p;
    } else if (q >= p) {
      if (p < d && d < q && (i < CurrentSession().PitOutLineIndex || i > CurrentSession().PitInLineIndex)) d = p;
    } else if (CurrentSession().PitOutLineIndex < i && i < CurrentSession().PitInLineIndex && d > p) {
      d = p;
    }
  }
  const int32_t n = context.TrackScreenPoints;
  if (d < 0) d += n - 1;

  int64_t start = 0, end = 0;
  if (CurrentSession().TrackData.Sections.InRange(s)) {
    start = Trunc(CurrentSession().TrackData.Sections[s].StartPosition);
    end = Trunc(CurrentSession().TrackData.Sections[s].EndPosition);
    if (end == 0) end = Trunc(LapMetres());
  }

  if (car.Status.trimmed().toUpper() == u"IN PIT" && context.PitScreenPoints > 0) {
    if (context.HidePitCars) return entry;
    if (car.Status == u"IN PIT" && i != CurrentSession().PitInLineIndex) {
      t.LineIndex = CurrentSession().PitInLineIndex;
      t.LineName = CurrentSettings().PitInLine;
    }
    if (context.PitEntryOrder && CurrentSession().TrackData.Sections.InRange(CurrentSession().PitSectionIndex)) {
      start = Trunc(CurrentSession().TrackData.Sections[CurrentSession().PitSectionIndex].StartPosition);
      end = Trunc(CurrentSession().TrackData.Sections[CurrentSession().PitSectionIndex].EndPosition);
    }
    if (d > 0 && Round(d) < context.PitScreenPoints && s < CurrentSession().TrackData.Sections.Length()) {
      if (CurrentSession().TrackData.PitLaneSpansStart) {
        if (start <= 0 || (end < d && d < start)) d = static_cast<double>(end);
      } else if (d < start || d > end) {
        d = static_cast<double>(end);
      }
    } else {
      d = static_cast<double>(end);
    }
    view.DisplayDistance = limit > 0 && d > limit ? limit : d;
    view.HasDisplay = true;
    view.ShownOnTrack = false;
    return HasE(car) ? limit : std::trunc(view.DisplayDistance);
  }

  const int32_t lastShape = std::max(context.TrackShapePoints - 1, 0);
  if (Trunc(d) > lastShape) d = lastShape;
  double from = static_cast<double>(start), to = static_cast<double>(end);
  if (i == CurrentSession().PitOutLineIndex && i >= 0) {
    if (CurrentSession().TrackData.Sections.InRange(s)) {
      const TSectionData& section = CurrentSession().TrackData.Sections[s];
      from = section.StartPosition;
      to = section.EndPosition;
      // A section from a line round to the same line (the feed's accel section from the pit exit)
      // spans a lap, not nothing: the car runs on from the exit instead of waiting there a lap.
      if (to == from && section.Length > 0) to = std::min(from + section.Length * kMetresPerMile, LapMetres());
    } else {
      const double pitOut = CurrentSession().TrackData.TimeLines.InRange(CurrentSession().PitOutLineIndex)
                                ? CurrentSession().TrackData.TimeLines[CurrentSession().PitOutLineIndex].Position
                                : 0.0;
      to = std::trunc(CurrentSession().TrackData.TrackLength);
      for (const TTimeLine& line : CurrentSession().TrackData.TimeLines)
        if (line.Position > pitOut) {
          to = std::trunc(line.Position);
          break;
        }
    }
  }
  if (to <= 0) to = std::trunc(LapMetres());
  if (i != CurrentSession().PitOutLineIndex) to = NextLineBefore(i, to);
  if (d < from && s >= 0) d = from;
  if (d > to) d = to;
  if (d < 0 && s >= 0) d = 0;
  if (d > lastShape) d = lastShape;
  view.DisplayDistance = d;
  view.HasDisplay = true;
  view.ShownOnTrack = true;
  view.LeftDistance = d;
  const bool limited = !context.FreeFlow || CurrentSession().DisplaySessionInfo.FlagStatus.startsWith(u'Y');
  if (limit > 0 && d > limit && limited) view.DisplayDistance = limit;
  // A marker held behind the car ahead catches up with its estimate when let go no faster than a
  // car can go, instead of leaping there in one refresh.
  if (goesOn && dt > 0)
    view.DisplayDistance =
        std::min(view.DisplayDistance, std::max(shownBefore + kMaxMapSpeed * dt * context.TimeFactor, 0.0));
  return HasE(car) ? limit : view.DisplayDistance;
}

void UpdateCarPositions(const TArrayOfScoreboard& order, const CarPositionContext& context) {
  const double last = context.TrackScreenPoints - 1;
  double trackLimit = last, pitLimit = last;
  double pitSpacing = 0.0;
  int32_t pit = FindSection(CurrentSettings().PitLaneSection);
  if (CurrentSession().TrackData.Sections.InRange(pit) && !CurrentSession().PitLaneOrder.IsEmpty() &&
      context.MapScale > 0)
    pitSpacing =
        std::min(context.WidthXXX / context.MapScale, CurrentSession().TrackData.Sections[pit].Length * kMetresPerMile /
                                                          CurrentSession().PitLaneOrder.Length());
  double trackSpacing = 0.0;
  if (context.Spacing)
    trackSpacing = context.MinSpacing > 5 ? context.MinSpacing
                                          : (context.MapScale > 0 ? context.WidthXX / context.MapScale : 0.0) /
                                                (context.SideBySide ? 3.0 : 1.0);
  const auto wrap = [last](double limit) {
    if (limit < 0) limit += last;
    return limit < 0 ? 0.0 : limit;
  };
  const bool green = CurrentSession().DisplaySessionInfo.FlagStatus.startsWith(u'G');
  const bool limited = !context.FreeFlow || CurrentSession().DisplaySessionInfo.FlagStatus.startsWith(u'Y');
  const double halfLap = LapMetres() / 2;
  bool wrapped = false;  // the car ahead is less than a spacing past the lap line
  for (int32_t e = 1; e < order.Length(); ++e) {
    const int32_t k = order[e].CompetitorIndex;
    if (!CurrentSession().DisplayCompetitors.InRange(k)) continue;
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[k];
    if (green && (car.RegNr.startsWith(QStringLiteral("SC")) || car.RegNr.startsWith(u'E'))) continue;
    try {
      if (car.Status.toUpper() == u"IN PIT") {
        pitLimit = wrap(EstimateLapDistance(car, k, pitLimit, context) - pitSpacing);
      } else if (CurrentSession().PitOutLineIndex >= 0 && car.Telemetry.LineIndex == CurrentSession().PitOutLineIndex) {
        EstimateLapDistance(car, k, -1.0, context);
      } else {
        double r = EstimateLapDistance(car, k, trackLimit, context);
        // The limit wrapped to the end of the lap holds back a car still before the line; a car
        // past the line as well would pass the car ahead with it: it waits at the line.
        CarMapView& view = CarViewOf(k);
        if (wrapped && limited && !HasE(car) && view.DisplayDistance < halfLap && view.DisplayDistance > 0) {
          view.DisplayDistance = 0;
          r = 0;
        }
        // A vehicle with an "E" holds nobody back: the limit and the car ahead stay as they were.
        if (!HasE(car)) {
          wrapped = context.Spacing && r - trackSpacing < 0;
          trackLimit = context.Spacing ? wrap(r - trackSpacing) : r;
        }
      }
    } catch (const std::exception&) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error EstimateLapDistance ") + car.RegNr);
      if (car.Status.toUpper() != u"IN PIT") {
        trackLimit = wrap(-trackSpacing);
        wrapped = context.Spacing;
      }
    }
  }
}

bool SlowInSection(const TCompetitorInfo& car, double factor) {
  const int32_t s = car.Telemetry.SectionIndex;
  const double t0 = car.Telemetry.ElapsedTime;
  if (s < 0 || t0 <= 0) return false;
  const double scale = Scale();
  const double d = CurrentSession().DisplaySessionInfo.ElapsedTime * 1000.0 * scale - t0;
  const QString& flagText = CurrentSession().DisplaySessionInfo.FlagStatus;
  const QChar flag = flagText.isEmpty() ? QChar() : flagText.front();
  const double reference = SectionTimeOf(CurrentSession().DefaultLap, s);
  const double yellow = SectionTimeOf(CurrentSession().YellowLap, s);
  if (flag == u'G' && reference > 0 && d - factor * reference > 1000.0 * scale) return true;
  if (flag == u'C' || flag == u'U') return false;
  if (yellow > 0 && d - factor * yellow > 1000.0 * scale) return true;
  return reference > 0 && d - 2.0 * factor * reference > 1000.0 * scale;
}
