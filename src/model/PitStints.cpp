#include "model/PitStints.h"

#include <limits>

#include "model/Crossings.h"
#include "model/Stints.h"

namespace {

bool IsSafetyCar(const TCompetitorInfo& car) { return car.RegNr.startsWith(QLatin1String("SC")); }

}  // namespace

int32_t PitStopOfLap(TCompetitorInfo& car, int32_t lap) {
  DynArray<TSectionTimes>& stops = car.PitStopTimes;
  int32_t index = -1;
  for (int32_t k = 0; k < stops.Length() && index < 0; ++k)
    if (stops[k].Lap == lap) index = k;
  if (index < 0) {
    stops.Append(TSectionTimes{});
    index = stops.High();
    stops[index].Lap = lap;
  }
  car.PitStops = CountPitStops(stops);
  return index;
}

void StintAtFinish(Session& session, TCompetitorInfo& car) {
  const int64_t finish = car.ElapsedTime;
  if (car.Stints.IsEmpty() || car.Laps < 1 || finish <= 0 || finish > std::numeric_limits<int32_t>::max()) return;
  const TStint& stint = car.Stints.Last();
  if (stint.StartTime <= finish && (stint.EndTime == 0 || stint.EndTime > finish))
    UpdateStint(session, car, int32_t(finish), car.Laps, -1.0, -1, -1);
}

void StintAtPitEntry(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus) {
  if (IsSafetyCar(car)) return;
  if (trackStatus.startsWith(u'K')) {
    StintAtFinish(session, car);
    return;
  }
  // A car first seen at its pit entry drove its first stint there, with its driver.
  if (car.Stints.IsEmpty()) SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
  UpdateStint(session, car, time, lap, -1.0, -1, -1);
}

void StintAtPitExit(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus,
                    double timeOfDay) {
  if (IsSafetyCar(car) || trackStatus == QLatin1String("K")) return;
  if (car.Stints.IsEmpty() || car.Stints.Last().EndTime > 0 || car.Status != QLatin1String("Active")) {
    StartNewStint(session, car, time, lap, -1.0, -1);
  } else if (car.Stints.Last().StartLap == lap) {
    TStint& stint = car.Stints.Last();
    stint.StartTime = time;
    stint.StartLap = lap;
    if (timeOfDay >= 0) stint.StartTOD = timeOfDay;
    SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
  }
}

void StintAtLapLine(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car)) return;
  SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
}

void StintAtGreenFlag(Session& session, TCompetitorInfo& car) { StartNewStint(session, car, 0, 0, -1.0, -1); }

StintIntoStop StintBeforeStop(const TCompetitorInfo& car, int32_t index) {
  StintIntoStop stint;
  if (!car.PitStopTimes.InRange(index)) return stint;
  const TSectionTimes& stop = car.PitStopTimes[index];
  int64_t previousExit = 0;
  for (int32_t k = index - 1; k >= 0; --k) {
    const TSectionTimes& before = car.PitStopTimes[k];
    if (!IsUncountedPitVisit(before) && before.Lap >= 1) {
      previousExit = before.ElapsedTime;
      break;
    }
  }
  if (stop.ElapsedTime > 0) {
    const int64_t driven = int64_t(stop.ElapsedTime) - stop.SectionTime - previousExit;
    if (driven >= 0) stint.driven = driven;
    return stint;
  }
  const bool afterFlag = stop.TrackStatus.startsWith(u'K');
  for (const TStint& s : car.Stints) {
    if ((s.EndLap == stop.Lap || (afterFlag && s.EndLap == stop.Lap - 1)) && s.EndTime > 0 &&
        s.EndTime > previousExit) {
      stint.driven = int64_t(s.EndTime) - previousExit;
      stint.entry = s.EndTime;
      break;
    }
  }
  return stint;
}
