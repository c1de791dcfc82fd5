/*
 * Maintains a running fuel total per lap record, where each count builds on the record before it
 * and a 0 at a stop's lap marks a refill. Two functions rewrite those totals forward from a lap;
 * the other two walk the stop list backwards, reading the zeros to find the refill that holds.
 */
#include "pits/core/PitFuelCount.h"

#include <algorithm>

void RecountFuel(TCompetitorInfo& car, int32_t from, double trackLength) {
  TLapTimesArray& laps = car.LapTimes;
  for (int32_t k = std::max(from, 1); k < laps.Length(); ++k) {
    // With neither economy usable the record keeps its old count, and the next lap builds on that.
    if (laps[k - 1].TrackStatus == u"G" && car.FuelEconomyG > 0)
      laps[k].FuelUsed = laps[k - 1].FuelUsed + trackLength / car.FuelEconomyG;
    else if (car.Laps > 0 && car.FuelEconomyY > 0)
      laps[k].FuelUsed = laps[k - 1].FuelUsed + trackLength / car.FuelEconomyY;
  }
}

bool RecalculateCurrentStint(TCompetitorInfo& car, double trackLength, int32_t paceLaps) {
  // The negated comparisons also reject a NaN economy.
  if (!(car.FuelEconomyG > 0) || !(car.FuelEconomyY > 0) || car.Laps < 0 || car.LastPitLap < 0 ||
      car.LastPitLap > car.Laps)
    return false;
  TLapTimesArray& laps = car.LapTimes;
  // Lap numbers index the records directly, so lap car.Laps needs Laps + 1 of them.
  if (laps.Length() < car.Laps + 1) laps.SetLength(car.Laps + 1);
  const auto start = static_cast<int32_t>(car.LastPitLap);
  laps[start].FuelUsed = start == 0 ? paceLaps * trackLength / car.FuelEconomyY : 0.0;
  for (int32_t k = start + 1; k <= car.Laps; ++k) {
    const QString& status = laps[k].TrackStatus;
    // A lap still without a status can count as green, but the lap before it must be explicitly
    // green.
    const bool green = (status.isEmpty() || status == u"G") && laps[k - 1].TrackStatus == u"G";
    laps[k].FuelUsed = laps[k - 1].FuelUsed + trackLength / (green ? car.FuelEconomyG : car.FuelEconomyY);
  }
  return true;
}

namespace {

// A stop's lap counts as a refill when its record holds 0; a lap without a record never does.
bool Refilled(const TCompetitorInfo& car, int32_t lap) {
  return car.LapTimes.InRange(lap) && car.LapTimes[lap].FuelUsed == 0;
}

}  // namespace

StopRef LastRefill(const TCompetitorInfo& car) {
  StopRef ref;
  const DynArray<TSectionTimes>& stops = car.PitStopTimes;
  if (stops.IsEmpty()) return ref;
  ref.index = stops.High();
  ref.lap = stops[ref.index].Lap;
  // The first stop, or one at lap 0, ends the walk without being a refill.
  while (ref.index > 0 && ref.lap > 0 && !Refilled(car, ref.lap)) {
    --ref.index;
    ref.lap = stops[ref.index].Lap;
  }
  return ref;
}

bool ApplyMinimumPitStopTime(TCompetitorInfo& car, int32_t minimumPitStopTime, double trackLength) {
  const DynArray<TSectionTimes>& stops = car.PitStopTimes;
  if (stops.IsEmpty()) return false;
  int32_t j = stops.High();
  int32_t lap = stops[j].Lap;
  while (j >= 1 && ((lap >= 1 && !Refilled(car, lap)) || stops[j].SectionTime < minimumPitStopTime)) {
    --j;
    lap = stops[j].Lap;
  }
  if (j >= stops.High()) return false;
  // With resets at laps 10, 20 and 30, lane times 60, 20 and 15 and a minimum of 30, j ends at 0
  // and the recount from lap 20 overwrites both later zeros.
  RecountFuel(car, stops[j + 1].Lap, trackLength);
  return true;
}
