/*
 * Tests a claimed lap against a cheap bound first and walks the whole field only when that bound
 * would refuse it; the refusal text is built separately.
 */
#include "model/LapClaims.h"

#include <algorithm>

#include "model/Session.h"

namespace {

int64_t LapsWithin(Session& session, int64_t ms) {
  const int64_t perLap = kMinLapMs * TimeScaleOf(session.LiveSessionInfo);
  return ms > 0 ? ms / perLap : 0;
}

}  // namespace

bool LapClaimPlausible(Session& session, const TCompetitorInfo& car, int64_t lap, int64_t recordMs) {
  const double clockMs = session.LiveSessionInfo.ElapsedTime * 1000.0 * TimeScaleOf(session.LiveSessionInfo);
  // A NaN, negative or oversized clock counts as 0, since converting a double outside int64_t's
  // range is undefined.
  const int64_t sessionMs = clockMs > 0 && clockMs < 9e18 ? static_cast<int64_t>(clockMs) : 0;
  // At scale 1, 600,000 ms allow 120 laps, so a claim up to 140 passes here.
  int64_t reach = std::max({int64_t{car.Laps}, int64_t{session.LiveSessionInfo.LeaderLap},
                            LapsWithin(session, std::max(sessionMs, recordMs))});
  if (lap <= reach + kMaxLapLead) return true;
  // The session's leader field may lag a moment behind the cars: the field decides.
  for (const TCompetitorInfo& other : session.LiveCompetitors) reach = std::max<int64_t>(reach, other.Laps);
  return lap <= reach + kMaxLapLead;
}

QString LapClaimRefusal(const TCompetitorInfo& car, int64_t lap) {
  return QStringLiteral("car %1 claims lap %2, more than %3 laps past the field and the session time")
      .arg(car.Number.isEmpty() ? car.RegNr : car.Number)
      .arg(lap)
      .arg(kMaxLapLead);
}
