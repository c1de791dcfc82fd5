#include "model/RaceProjection.h"

#include "model/DisplaySource.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/ModelSettings.h"
#include "platform/Numbers.h"

namespace {

constexpr int32_t kNotLapLimited = 99999;  // the feed's laps to go of a timed session
constexpr double kShortSession = 60.0;     // seconds; shorter planned lengths are not projected

// Laps that can still be started: the whole laps of the quotient (cut towards zero) plus the one
// under way, held within 32 bits.
int32_t LapsToStart(double quotient) {
  if (std::isnan(quotient)) return 1;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max() - 1;
  return static_cast<int32_t>(std::trunc(std::clamp(quotient, lo, hi))) + 1;
}

// A session record that never got a scale counts plain milliseconds.
double ScaleOf(const TSessionInfo& session) { return TimeScaleOf(session); }

bool IsCheckeredOrUnset(const QString& trackStatus) { return trackStatus.isEmpty() || trackStatus.startsWith(u'K'); }

bool IsTeamCar(Session& session, const TCompetitorInfo& competitor) {
  return !session.TeamCarInfo.RegNr.isEmpty() && competitor.RegNr == session.TeamCarInfo.RegNr &&
         competitor.OverrideAverageLapTime > 0;
}

// Lap k counts towards the rolling average when it and the lap before it were run on track under green.
bool IsCleanGreenLap(const TCompetitorInfo& competitor, int32_t k) {
  auto clean = [&](int32_t lap) {
    const TLapTimes& record = competitor.LapTimes[lap];
    return record.TrackStatus.startsWith(u'G') && record.LapStatus == u"T";
  };
  return clean(k) && clean(k - 1);
}

int32_t RollingAverageOf(const TCompetitorInfo& competitor) {
  int64_t sum = 0;
  int32_t taken = 0;
  for (int32_t k = competitor.Laps; k >= 1 && taken < CurrentSettings().LapsToAverage; --k) {
    if (!IsCleanGreenLap(competitor, k)) continue;
    sum += competitor.LapTimes[k].LapTime;
    ++taken;
  }
  return taken > 0 ? CheckedInt32(Round(static_cast<double>(sum) / taken)) : 0;
}

// Laps the car can still start with the given base lap time (above 0).
int32_t ProjectedLapsToGo(const TCompetitorInfo& competitor, const TSessionInfo& session, double baseLapTime) {
  const double scale = ScaleOf(session);
  const bool early = competitor.ElapsedTime / 1000.0 / scale < session.ElapsedTime + 2.0;
  const double remaining =
      early ? session.SessionDuration * 1000 * scale - competitor.ElapsedTime : session.TimeToGo * 1000 * scale;
  const int32_t laps = LapsToStart(remaining / baseLapTime);
  return session.LapsToGo == 0 ? laps : std::min(session.LapsToGo, laps);
}

int32_t LapsToGoOf(const TCompetitorInfo& competitor, const TSessionInfo& session) {
  if (session.SessionDuration > kShortSession) {
    if (competitor.RollingAverage > 0)
      return IsCheckeredOrUnset(competitor.TrackStatus)
                 ? 0
                 : ProjectedLapsToGo(competitor, session, competitor.RollingAverage);
    if (competitor.FastTime > 0)
      return ProjectedLapsToGo(competitor, session, static_cast<double>(competitor.FastTime));
    if (competitor.LapTime > 0) return ProjectedLapsToGo(competitor, session, static_cast<double>(competitor.LapTime));
  }
  if (session.LapsToGo >= kNotLapLimited) return 0;
  if (session.TotalLaps > 0)
    return std::min(session.LapsToGo, ClampToInt32(int64_t{session.TotalLaps} - competitor.Laps));
  return session.LapsToGo;
}

// The team car's laps to go from its own average lap time. The scheduled laps cap it only in a
// lap-limited session: in a timed one TotalLaps is 0 and would make every answer negative.
int32_t TeamCarLapsToGo(const TCompetitorInfo& competitor, const TSessionInfo& session) {
  const double scale = ScaleOf(session);
  int32_t laps = session.LapsToGo;
  if (session.SessionDuration > kShortSession)
    laps = LapsToStart((session.SessionDuration * 1000 * scale - competitor.ElapsedTime) /
                       competitor.OverrideAverageLapTime);
  else if (session.TotalLaps <= 0 && session.LapsToGo >= kNotLapLimited)
    laps = 0;  // the feed's "not lap-limited" value, as for any other car
  if (session.TotalLaps > 0) laps = std::min(laps, ClampToInt32(int64_t{session.TotalLaps} - competitor.Laps));
  return laps;
}

// Laps a car can start before the projected finish, from the session time `from` on.
int32_t LapsBeforeFinish(const TSessionInfo& session, double from, double averageLapTime) {
  const double finish = session.ProjectedFinishTime * 1000 * ScaleOf(session);
  return std::min(session.LapsToGo, LapsToStart((finish - from) / averageLapTime));
}

void ProjectLeader(Session& s, TCompetitorInfo& leader, TSessionInfo& session) {
  s.LeaderReferenceLapTime = leader.RollingAverage > 0 ? leader.RollingAverage : ClampToInt32(leader.LapTime);

  // The estimate follows the leader under green, red, unflagged and yellow; frozen otherwise.
  const QString& flag = session.FlagStatus;
  if (flag.startsWith(u'G') || flag.startsWith(u'R') || flag.startsWith(u'U') || flag.startsWith(u'Y')) {
    session.EstimatedLapsToGo = session.TotalLaps > 0 && leader.Laps < session.TotalLaps
                                    ? std::min(session.TotalLaps - leader.Laps, leader.LapsToGo)
                                    : leader.LapsToGo;
  }

  const double scale = ScaleOf(session);
  if (scale * 3600000.0 > s.LeaderReferenceLapTime) {
    const double finish =
        (static_cast<double>(session.EstimatedLapsToGo) * s.LeaderReferenceLapTime + leader.ElapsedTime) / 1000 / scale;
    session.ProjectedFinishTime = std::isfinite(finish) ? finish : 0.0;
  }

  if (session.LapsToGo <= 0 || session.ProjectedFinishTime <= 0) return;
  for (int32_t slot = 2; slot < s.DisplayOrder.Length(); ++slot) {
    const int32_t index = s.DisplayOrder[slot].CompetitorIndex;
    if (!s.DisplayCompetitors.InRange(index)) continue;
    TCompetitorInfo& other = s.DisplayCompetitors[index];
    if (IsTeamCar(s, other)) {
      other.LapsToGo = LapsBeforeFinish(session, static_cast<double>(other.ElapsedTime), other.OverrideAverageLapTime);
    } else if (other.RollingAverage > 0) {
      // A car whose last lap ended more than a leader lap ago is projected from the leader's time.
      const int64_t from =
          leader.ElapsedTime - other.ElapsedTime < leader.LapTime ? other.ElapsedTime : leader.ElapsedTime;
      other.LapsToGo = LapsBeforeFinish(session, static_cast<double>(from), other.RollingAverage);
    }
  }
}

void ProjectFollower(Session& s, TCompetitorInfo& competitor, const TSessionInfo& session) {
  if (session.LapsToGo <= 0 || session.ProjectedFinishTime <= 0 || IsCheckeredOrUnset(competitor.TrackStatus)) return;
  const double from = static_cast<double>(competitor.ElapsedTime);
  if (IsTeamCar(s, competitor))
    competitor.LapsToGo = LapsBeforeFinish(session, from, competitor.OverrideAverageLapTime);
  else if (competitor.RollingAverage > 0)
    competitor.LapsToGo = LapsBeforeFinish(session, from, competitor.RollingAverage);
}

}  // namespace

void UpdateRaceProjection(Session& s, TCompetitorInfo& competitor) {
  SelectDisplaySource(s);
  TSessionInfo& session = s.DisplaySessionInfo;

  if (competitor.Laps >= 1 && competitor.LapTimes.InRange(competitor.Laps)) {
    competitor.RollingAverage = RollingAverageOf(competitor);
    competitor.LapsToGo = LapsToGoOf(competitor, session);
    if (IsTeamCar(s, competitor) && !IsCheckeredOrUnset(competitor.TrackStatus))
      competitor.LapsToGo = TeamCarLapsToGo(competitor, session);
    if (competitor.Rank == 1 && competitor.LapsToGo > 0)
      ProjectLeader(s, competitor, session);
    else
      ProjectFollower(s, competitor, session);
  }

  if (s.ReplayState.Active)
    s.ReplayState.SessionInfo = s.DisplaySessionInfo;
  else
    s.LiveSessionInfo = s.DisplaySessionInfo;
}
