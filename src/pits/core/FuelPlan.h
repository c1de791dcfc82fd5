#pragma once

// A car's fuel plan: the laps of its remaining fuel stops (FuelWindowLaps, one whole tank apart,
// counting back from the final lap) and the fuel it used lap by lap since its last refill
// (TLapTimes::FuelUsed; lap 0 carries the pace laps, a refill shows as a lap of 0).

#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"

class IniFile;
struct TSessionInfo;

// The fuel-stop laps for a tank of `capacity` gallons at `economy` mpg on a `trackLength`-mile lap,
// `totalLaps` laps plus `paceLaps`. Empty when the tank, the economy or the length is not above 0, or
// when a tank does not last one whole lap (the stops would never advance).
DynArray<int32_t> FuelWindowsFor(double capacity, double economy, double trackLength, int32_t totalLaps,
                                 int32_t paceLaps);

// How the lap fuel is brought up to date: after a save of the fuel list (Save), or for the stop plan
// (Plan), which keeps the count of a car that pitted on its current lap and gives a car without a
// completed lap two entries.
enum class LapFuelVariant { Save, Plan };

// Brings the car's lap fuel up to date: recounted from its last stop when the count of its current
// lap is missing or above its tank, else only clamped. A lap is green when it and the lap before it
// were both green. Cars without economies are left alone.
void UpdateLapFuel(TCompetitorInfo& car, LapFuelVariant variant, double trackLength, int32_t paceLaps);

// The defaults a car falls back to when the file has no section for it.
struct FuelDefaults {
  double green = 3.25;
  double yellow = 7.0;
  double capacity = 0.0;
};
FuelDefaults ReadFuelDefaults(const IniFile& fuelList, double globalCapacity);

// The stop plan of one car: a copy whose economies and tank come from the fuel list ("Car_<number>",
// else the list's defaults, else 3.25 / 7.0 mpg and the global tank), with its fuel windows and lap
// fuel. Without a track length the copy is returned as it came. Like any copy of a car, its lap list
// is shared with the original until it grows.
TCompetitorInfo GetFuelEconomy(const TCompetitorInfo& car, const IniFile& fuelList, const TSessionInfo& session,
                               double globalCapacity);
