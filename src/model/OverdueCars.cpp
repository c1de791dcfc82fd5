#include "model/OverdueCars.h"

#include "model/ModelSettings.h"
#include "model/PitStints.h"
#include "platform/Numbers.h"

namespace {

// The race leader's last lap time; 0 when the rank order names no car.
int64_t LeaderLapTime(Session& session) {
  if (session.RankOrder.Length() < 2) return 0;
  const int32_t leader = session.RankOrder[1].CompetitorIndex;
  return session.LiveCompetitors.InRange(leader) ? session.LiveCompetitors[leader].LapTime : 0;
}

bool IsOverdue(Session& session, const TCompetitorInfo& car, double now, int64_t leaderLapTime) {
  const double sinceLap = now - static_cast<double>(car.ElapsedTime);
  const double sinceLine = now - car.Telemetry.ElapsedTime;
  const bool onTrack = car.LastPitLap < car.Laps;
  if (onTrack) {
    if (car.LapTime > 0 && sinceLap > 3.0 * car.LapTime) return true;
    // Few timing lines leave long stretches unseen: a shorter bound on those tracks.
    if (session.TrackData.TimeLines.Length() < 3 && sinceLap > 1.5 * car.LapTime) return true;
    if (car.FastTime > 0 && sinceLap > 3.0 * car.FastTime) return true;
  }
  // In or just out of the pits, or without a lap time of its own: the leader's lap is the bound.
  if ((!onTrack || car.LapTime <= 0) && leaderLapTime > 0 && sinceLine > leaderLapTime) return true;
  return false;
}

}  // namespace

void CheckOverdueCars(Session& session) {
  if (!CurrentSettings().MainOptions.HideInactive) return;
  const double scale = TimeScaleOf(session.LiveSessionInfo);
  const double now = session.LiveSessionInfo.ElapsedTime * 1000 * scale;
  const int64_t leaderLapTime = LeaderLapTime(session);
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    // A car that took the chequered flag has finished, not stopped reporting.
    if (car.Status != u"Active" || car.TrackStatus.startsWith(u'K') || !IsOverdue(session, car, now, leaderLapTime))
      continue;
    car.Status = QStringLiteral("(Active)");
    StintAtLastSeen(session, car);
  }
}
