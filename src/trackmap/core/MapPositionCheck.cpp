/*
 * Replays a raw log and counts the moments when a car is drawn where it can't be. The replay loop
 * reads each line's time ahead of the decoder, drains the lines before it and runs the checker at
 * every tick up to that time, so each tick sees the state the log had then. The checker places the
 * cars with the map's settings in its own views, then compares each car with its last position,
 * its sector and the car ahead. Its counts and a few example texts are returned at the end.
 */
#include "trackmap/core/MapPositionCheck.h"

#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <utility>

#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/ReplayLogs.h"
#include "feeds/SessionHost.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "model/SafetyCar.h"
#include "model/SortedOrders.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapRefresh.h"

namespace {

// Times are fractions of a day, so a span multiplied by this gives milliseconds.
constexpr double kMsPerDay = 86400000.0;

// The sector a car is in: the one that holds the track line it crossed last.
const TSectionData* SectorOfLine(const Session& session, int32_t lineIndex) {
  // An unknown line or a pit line has no sector; the null makes the caller skip the sector check.
  if (!session.TrackData.TimeLines.InRange(lineIndex) || session.TrackData.TimeLines[lineIndex].IsPitLine)
    return nullptr;
  const double at = session.TrackData.TimeLines[lineIndex].Position;
  for (const TSectionData& section : session.TrackData.Sections) {
    // An end whose whole part is 0 marks the sector that closes the lap, so it counts as the full
    // track length: about 4023 m on a 2.5 mile track.
    const double end =
        Trunc(section.EndPosition) == 0 ? session.TrackData.TrackLength * kMetresPerMile : section.EndPosition;
    // The start is cut to whole metres, so a line at 500 still belongs to a sector starting at
    // 500.4. The end is excluded, so a line exactly on it isn't counted to the sector that
    // finishes there. The first match wins.
    if (section.SectionType == u"S" && at >= std::trunc(section.StartPosition) && at < end) return &section;
  }
  return nullptr;
}

// Holds references to the map and the options, so both must outlive it. What it remembers of each
// car carries over from tick to tick.
class Checker {
 public:
  Checker(const TrackMapState& map, const MapPositionCheckOptions& options)
      : map_(map), session_(map.BoundSession()), options_(options) {}

  void Tick(double now) {
    // Until the log has brought both cars and a track layout there is nothing to place, and the
    // tick isn't counted.
    if (session_.LiveCompetitors.IsEmpty() || !session_.TrackData.Sections.InRange(0)) return;
    PointDisplayAtLive(session_);
    CarPositionContext context;
    FillPositionContext(map_, context);
    context.Now = now;
    // The pit lane goes first and the track second, the same sequence as in PlanMapFrame. A length
    // of 1 is an empty order, as entries count from 1.
    if (session_.PitLaneOrder.Length() > 1)
      UpdateCarPositions(session_, views_,
                         context.PitEntryOrder ? PitEntryOrder(session_, session_.PitLaneOrder) : session_.PitLaneOrder,
                         context);
    UpdateCarPositions(session_, views_, session_.OnTrackOrder, context);
    ++found_.Ticks;
    Check(now);
  }
  const MapPositionFindings& Found() const { return found_; }

 private:
  struct Last {
    bool Seen = false;
    double Distance = 0;
    double Time = 0;
    std::pair<double, int32_t> Crossing;
  };

  // The count goes up every time, while the text is kept only up to the limit, so the totals stay
  // complete when the examples run out.
  void Note(int64_t& count, const QString& what) {
    ++count;
    if (found_.First.size() < options_.Examples) found_.First << what;
  }

  void Check(double now) {
    const double lap = session_.TrackData.TrackLength * kMetresPerMile;
    const bool green = session_.DisplaySessionInfo.FlagStatus.startsWith(u'G');
    const auto at = [](double t) { return FormatDateTime(u"h:nn:ss.zzz", t); };
    const auto metres = [](double d) { return QString::number(d, 'f', 1); };
    // -1 means that no car has been accepted as the one ahead yet, so the first one has nothing to
    // be compared with.
    double ahead = -1;
    QString aheadCar;
    for (int32_t e = 1; e < session_.OnTrackOrder.Length(); ++e) {
      const int32_t k = session_.OnTrackOrder[e].CompetitorIndex;
      if (!session_.DisplayCompetitors.InRange(k)) continue;
      TCompetitorInfo& car = session_.DisplayCompetitors[k];
      const CarMapView& view = views_.Of(k);
      // A car skipped here isn't counted as placed, has no step recorded and doesn't become the
      // car ahead.
      if (!view.HasDisplay || car.Status.toUpper() == u"IN PIT") continue;
      if (green && (IsSafetyCar(car) || car.RegNr.startsWith(u'E'))) continue;
      const double d = view.DisplayDistance;
      TTelemetryData& t = car.Telemetry;
      ++found_.Placed;
      // The crossing a car was last seeded at: a new one restarts its steps.
      const std::pair<double, int32_t> crossing{t.CrossingTimeOfDay, t.LineIndex};
      Last& last = last_[k];
      if (last.Seen && last.Crossing == crossing) {
        double step = d - last.Distance;
        // Takes the shorter way round the lap. On a 4000 m lap a car going from 3990 to 10 gives
        // -3980, which becomes a step of 20.
        if (step < -lap / 2) step += lap;
        if (step > lap / 2) step -= lap;
        // The speed is in metres per millisecond here. At 300 mph a tick of 100 ms allows about
        // 13.4 m, and the extra centimetre absorbs rounding. A step backwards is held to the same
        // limit.
        const double allowed = kMaxMapSpeed * (now - last.Time) * kMsPerDay + 0.01;
        if (std::fabs(step) > allowed)
          Note(found_.TooFast, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" stepped ") +
                                   metres(step) + QStringLiteral(" m from line ") + t.LineName +
                                   QStringLiteral(", behind ") + aheadCar);
      }
      // Recorded before the exclusions below, so the step check keeps its history for cars that
      // aren't held to a sector.
      last = Last{true, d, now, crossing};
      const bool pitExit = t.LineIndex == session_.PitOutLineIndex && session_.PitOutLineIndex >= 0;
      if (pitExit || car.RegNr.contains(u'E')) continue;
      if (const TSectionData* section = SectorOfLine(session_, t.LineIndex)) {
        const double end = Trunc(section->EndPosition) == 0 ? lap : section->EndPosition;
        if (d < std::trunc(section->StartPosition) - 0.01 || d > end + 0.01)
          Note(found_.OutsideSection, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" at ") +
                                          metres(d) + QStringLiteral(" m, sector ") + section->Name + u' ' +
                                          metres(section->StartPosition) + QStringLiteral("..") + metres(end) +
                                          QStringLiteral(", behind ") + aheadCar);
      }
      if (ahead >= 0 && d > ahead + 0.01)
        Note(found_.PastCarAhead, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" at ") + metres(d) +
                                      QStringLiteral(" m past ") + aheadCar + QStringLiteral(" at ") + metres(ahead));
      // Only a car that passed the exclusions becomes the one ahead; a car just out of the pits is
      // never the measure for the next.
      ahead = d;
      aheadCar = car.RegNr;
    }
  }

  const TrackMapState& map_;
  Session& session_;
  // The check places the cars itself, apart from any map's own.
  CarMapViewList views_;
  const MapPositionCheckOptions& options_;
  MapPositionFindings found_;
  std::map<int32_t, Last> last_;
};

}  // namespace

MapPositionFindings CheckMapPositions(SessionHost& host, const QString& logFile, const TrackMapState& map,
                                      const MapPositionCheckOptions& options) {
  Checker checker(map, options);
  InputDrain& drain = host.Drain();
  DrainHooks hooks(drain);
  hooks.OnNewSession = [&options] {
    if (options.OnNewSession) options.OnNewSession();
  };
  // A TickMs of 0 or less would keep the tick loop below from advancing, so it falls back to 100
  // ms.
  const double tick = (options.TickMs > 0 ? options.TickMs : 100.0) / kMsPerDay;
  ClearRawFeed();
  // The host's reader cuts and checks the lines as every replay has them, and its clock follows the
  // log's. An archive's log is unpacked into a folder of its own for the check's time.
  QTemporaryDir unpack;
  ReplayLog log = OpenReplayLog(logFile, unpack.isValid() ? unpack.path() : QString());
  host.OpenReplay(std::move(log.device), logFile);
  LogFeeder& feeder = host.Feeder();
  // Declared after the unpack folder and so destroyed before it: the reader is closed before the
  // folder is deleted, also when an exception ends the replay.
  struct Closing {
    SessionHost& host;
    ~Closing() {
      host.StopReplayClock();
      host.Feeder().Close();
    }
  } closing{host};
  // Each line's time read ahead of the decoder: before a line later than the next tick, what came
  // before it is drained and the ticks up to it are placed and looked at.
  LogClock lineTimes;
  double nextTick = 0;
  QByteArray line;
  while (feeder.NextLine(line)) {
    // These lines reach neither the clock nor the decoder.
    if (line.startsWith("***")) continue;
    lineTimes.Take(line);
    if (lineTimes.Known()) {
      const double t = lineTimes.Time();
      // 0 stands for "not started": the first known time sets the first tick.
      if (nextTick == 0) nextTick = t;
      if (t > nextTick) {
        // The current line isn't in the feed yet, so the ticks below see only what came before it.
        drain.DrainRawFeed();
        // A log that jumps hours ahead is not ticked through: its gap starts the ticks afresh.
        if (t - nextTick > 3600000.0 / kMsPerDay) nextTick = t - tick;
        while (nextTick < t) {
          checker.Tick(nextTick);
          nextTick += tick;
        }
      }
    }
    AppendRawFeed(line);
  }
  // Hands the last lines to the decoder; no tick follows them.
  drain.DrainRawFeed();
  return checker.Found();
}

QString MapPositionSummary(const MapPositionFindings& f) {
  return QStringLiteral("ticks=%1 placed=%2 outside=%3 past=%4 too-fast=%5")
      .arg(f.Ticks)
      .arg(f.Placed)
      .arg(f.OutsideSection)
      .arg(f.PastCarAhead)
      .arg(f.TooFast);
}
