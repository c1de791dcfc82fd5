/*
 * Decides from a car's lap records and listed pit visits whether a lap ended in the pits, and
 * derives the lap's status letter from that.
 */
#include "model/PitLaps.h"

#include <utility>

namespace {

bool VisitListedOn(const TCompetitorInfo& car, int32_t lap) {
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap) return true;
  return false;
}

bool RecordSaysPit(const TCompetitorInfo& car, int32_t lap) {
  return car.LapTimes.InRange(lap) && std::as_const(car.LapTimes)[lap].LapStatus.startsWith(u'P');
}

}  // namespace

bool IsPitLap(const TCompetitorInfo& car, int32_t lap) {
  if (RecordSaysPit(car, lap)) return true;
  if (!VisitListedOn(car, lap)) return false;
  // With lap 5 recorded as "P" but listing no visit, a visit on lap 6 belongs to 5, so 6 is no pit
  // lap.
  return !(lap > 1 && RecordSaysPit(car, lap - 1) && !VisitListedOn(car, lap - 1));
}

QString LapStatusOfLap(const TCompetitorInfo& car, int32_t lap) {
  if (IsPitLap(car, lap)) return QStringLiteral("P");
  if (car.LapTimes.InRange(lap) && !std::as_const(car.LapTimes)[lap].LapStatus.isEmpty())
    return std::as_const(car.LapTimes)[lap].LapStatus;
  return car.LapStatus.startsWith(u'P') ? QStringLiteral("T") : car.LapStatus;
}
