#include "model/LapsDown.h"

#include <QString>

LapsDownCar LapsDownOf(const TCompetitorInfo& car) {
  LapsDownCar c;
  c.laps = car.Laps;
  c.elapsedTime = car.ElapsedTime;
  c.lapTime = car.LapTime;
  // The word a pit-in crossing writes. A car the feed has not yet shown on track reads "IN PIT"
  // (feeds without line crossings never change it): that is no stop.
  // Asked for every pair of cars a gap is worked out for: "Active", of the same length, is told by
  // its first letter without a comparison.
  c.inPit = car.Status.size() == 6 && car.Status.at(0) == u'I' && car.Status == QLatin1String("In Pit");
  return c;
}

bool OnLapOnTheRoad(const LapsDownCar& car, const LapsDownCar& ref, bool finish) {
  if (finish || car.inPit) return false;
  if (static_cast<int64_t>(ref.laps) != static_cast<int64_t>(car.laps) + 1) return false;
  if (car.elapsedTime >= ref.elapsedTime) return false;
  // Times from a feed: a sum past 64 bits is no crossing on the road.
  int64_t behind = 0;
  int64_t gap = 0;
  if (__builtin_sub_overflow(car.elapsedTime, ref.elapsedTime, &behind) ||
      __builtin_add_overflow(behind, ref.lapTime, &gap))
    return false;
  return gap >= 0;
}

int32_t LapsDown(const LapsDownCar& car, const LapsDownCar& ref, bool finish) {
  const int64_t difference = static_cast<int64_t>(ref.laps) - car.laps;
  if (difference <= 0 || OnLapOnTheRoad(car, ref, finish)) return 0;
  return static_cast<int32_t>(difference);
}
