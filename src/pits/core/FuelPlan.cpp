/*
 * Plans a car's fuel: the laps on which it should refill and the gallons it has burned since its
 * last stop. GetFuelEconomy drives the rest: it copies the car, overlays the economies and tank
 * from the fuel list, then derives the fuel windows and lap fuel from them, so the overlay has to
 * come first. Inputs that would make a division meaningless give no windows or leave the car
 * untouched.
 */
#include "pits/core/FuelPlan.h"

#include <cmath>

#include "model/SessionRecords.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"

namespace {

// More stops than this only come from nonsense race lengths.
constexpr double kMaxStops = 100000;

bool Positive(double value) { return value > 0 && std::isfinite(value); }

}  // namespace

DynArray<int32_t> FuelWindowsFor(double capacity, double economy, double trackLength, int32_t totalLaps,
                                 int32_t paceLaps) {
  DynArray<int32_t> windows;
  if (!Positive(capacity) || !Positive(economy) || !Positive(trackLength)) return windows;
  const double lapsPerTank = capacity / (trackLength / economy);
  // Whole laps per tank space the stops, while the unrounded figure sets their number. With 18
  // gallons, 4 mpg and a 2-mile lap both are 36; 100 laps plus 2 pace laps give 102 / 36 = 2.83,
  // so two stops, filled from the back as lap 64 and then lap 28.
  const double step = std::trunc(capacity * economy / trackLength);
  if (step < 1) return windows;
  const double count = std::trunc((static_cast<double>(totalLaps) + paceLaps) / lapsPerTank);
  if (count < 1) return windows;
  if (count > kMaxStops) throw ERangeError(QStringLiteral("Range check error"));
  const int32_t n = static_cast<int32_t>(count);
  windows.SetLength(n);
  int64_t lap = static_cast<int64_t>(totalLaps) - static_cast<int64_t>(step);
  for (int32_t k = n - 1; k >= 0; --k) {
    windows[k] = CheckedInt32(lap);
    lap -= static_cast<int64_t>(step);
  }
  return windows;
}

void UpdateLapFuel(TCompetitorInfo& car, LapFuelVariant variant, double trackLength, int32_t paceLaps) {
  const double L = trackLength;
  const double K = car.FuelCapacity;
  const double G = car.FuelEconomyG;
  const double Y = car.FuelEconomyY;
  if (!Positive(G) || !Positive(Y)) return;
  const double paceFuel = L / Y * paceLaps;
  TLapTimesArray& laps = car.LapTimes;
  const int32_t n = car.Laps;
  const int64_t start = car.LastPitLap;
  if (n > 0 && laps.Length() > n) {
    const double current = laps[n].FuelUsed;
    const bool keep = variant == LapFuelVariant::Plan && n == start;
    // A missing or impossible count is rebuilt from the last stop: with LastPitLap 0 it starts
    // from the pace fuel, after a refill from 0. On a 2-mile track at 4 mpg green and 8 mpg
    // yellow, a green lap adds 0.5 gallons and any other adds 0.25.
    if (!keep && (current > K || current == 0)) {
      if (start == 0)
        laps[0].FuelUsed = paceFuel;
      else if (start > 0 && start < laps.Length())
        laps[static_cast<int32_t>(start)].FuelUsed = 0;
      for (int64_t j = std::max<int64_t>(start + 1, 1); j <= n; ++j) {
        const auto k = static_cast<int32_t>(j);
        const bool green = laps[k].TrackStatus == u"G" && laps[k - 1].TrackStatus == u"G";
        laps[k].FuelUsed = laps[k - 1].FuelUsed + L / (green ? G : Y);
      }
      return;
    }
    // Only a count kept by the Plan exception can still exceed the tank here, because the branch
    // above has recounted the others.
    if (laps[n].FuelUsed > K) laps[n].FuelUsed = 0;
  }
  if (n <= 0) {
    if (variant == LapFuelVariant::Save) {
      if (laps.IsEmpty()) laps.SetLength(1);
      laps[0].FuelUsed = paceFuel;
    } else {
      if (laps.Length() < 2) laps.SetLength(2);
      laps[0].FuelUsed = paceFuel;
      laps[1].FuelUsed = paceFuel;
    }
  }
}

FuelDefaults ReadFuelDefaults(const IniFile& fuelList, double globalCapacity) {
  const QString section = QStringLiteral("FuelEconomy");
  FuelDefaults defaults;
  defaults.green = fuelList.ReadFloat(section, QStringLiteral("Green"), 3.25);
  defaults.yellow = fuelList.ReadFloat(section, QStringLiteral("Yellow"), 7.0);
  defaults.capacity = fuelList.ReadFloat(section, QStringLiteral("Capacity"), globalCapacity);
  return defaults;
}

TCompetitorInfo GetFuelEconomy(const TCompetitorInfo& car, const IniFile& fuelList, const TSessionInfo& session,
                               double globalCapacity) {
  TCompetitorInfo copy = car;
  // The negated test also turns away a NaN length.
  if (!(session.TrackLength > 0)) return copy;
  const FuelDefaults defaults = ReadFuelDefaults(fuelList, globalCapacity);
  const QString section = QStringLiteral("Car_") + copy.RegNr;
  copy.FuelEconomyG = fuelList.ReadFloat(section, QStringLiteral("Green"), defaults.green);
  copy.FuelEconomyY = fuelList.ReadFloat(section, QStringLiteral("Yellow"), defaults.yellow);
  copy.FuelCapacity = fuelList.ReadFloat(section, QStringLiteral("Capacity"), defaults.capacity);
  copy.FuelWindowLaps =
      FuelWindowsFor(copy.FuelCapacity, copy.FuelEconomyG, session.TrackLength, session.TotalLaps, session.PaceLaps);
  UpdateLapFuel(copy, LapFuelVariant::Plan, session.TrackLength, session.PaceLaps);
  return copy;
}
