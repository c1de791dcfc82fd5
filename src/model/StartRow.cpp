/*
 * Tries the kept entry, then the total, then lap 1.
 */
#include "model/StartRow.h"

#include "model/CompetitorRecords.h"

int64_t StartRowTime(const TCompetitorInfo& car) {
  const TLapTimesArray& laps = car.LapTimes;
  if (laps.InRange(0) && laps.IsStored(0) && laps[0].ElapsedTime != 0) return laps[0].ElapsedTime;
  if (car.Laps == 0) return car.ElapsedTime;
  // Ended at 95000 after a lap of 90000: started at 5000.
  if (laps.InRange(1) && laps.IsStored(1) && laps[1].LapTime > 0 && laps[1].ElapsedTime >= laps[1].LapTime)
    return laps[1].ElapsedTime - laps[1].LapTime;
  return 0;
}
