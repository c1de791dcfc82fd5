#pragma once

// The arithmetic of the post pit car window: the team-car list with a car moved to its head, typed
// seconds as stored times, and a car's economy in its three forms (economy, fuel per lap, laps per
// tank), in the units the window shows.

#include <QString>
#include <cstdint>
#include <optional>

// The list with `number` first, taken out of where it stood (12,5,7 with 7 gives 7,12,5).
QString TeamCarsWith(const QString& teamCars, const QString& number);
// Blanks and empty items dropped: "7, ,12,,5" gives "7,12,5".
QString NormalizedTeamCars(const QString& teamCars);

// Seconds as ms x scale, truncated: a typed 32.3 at scale 10 is 323000, not 322999.
int32_t SecondsToScaledTime(double seconds, int32_t timeScale);

// A car's economy three ways. Under metric units: L/100Km, litres per lap and laps per tank.
struct EconomyTriple {
  double economy = 0.0;
  double perLap = 0.0;
  double perTank = 0.0;
};
enum class EconomyEntry { Economy, PerLap, PerTank };
// The two other forms from the one entered, with the track length in miles and the tank in the shown
// unit. Metric entries are taken to US units, worked out there and brought back. Nothing for an entry
// that gives no economy (0 or below).
std::optional<EconomyTriple> CompleteEconomy(EconomyEntry entered, double value, double trackLengthMiles,
                                             double capacityShown, bool metric);
