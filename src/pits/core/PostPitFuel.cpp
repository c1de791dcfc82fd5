/*
 * Pure functions that tidy a team-car list, scale typed seconds and derive a car's fuel economy in
 * three forms. TeamCarsWith builds on NormalizedTeamCars. CompleteEconomy turns whichever form was
 * entered into miles per gallon and derives the others from that.
 */
#include "pits/core/PostPitFuel.h"

#include <QStringList>
#include <cmath>

#include "pits/core/FuelUnits.h"
#include "platform/Numbers.h"

QString NormalizedTeamCars(const QString& teamCars) {
  QStringList items;
  for (const QString& item : QString(teamCars).remove(u' ').split(u',', Qt::SkipEmptyParts)) items << item;
  return items.join(u',');
}

QString TeamCarsWith(const QString& teamCars, const QString& number) {
  // A blank number adds nothing and leaves just the tidied list.
  const QString n = number.trimmed();
  QStringList items = NormalizedTeamCars(teamCars).split(u',', Qt::SkipEmptyParts);
  const qsizetype at = items.indexOf(n);
  if (at >= 0) items.removeAt(at);
  if (!n.isEmpty()) items.prepend(n);
  return items.join(u',');
}

int32_t SecondsToScaledTime(double seconds, int32_t timeScale) {
  const double scaled = seconds * 1000.0 * (timeScale > 0 ? timeScale : 1);
  // Typed decimals are not exact in binary: 32.3 x 10000 is 322999.99999...
  return CheckedInt32(Trunc(scaled + (scaled >= 0 ? 1e-6 : -1e-6)));
}

std::optional<EconomyTriple> CompleteEconomy(EconomyEntry entered, double value, double L, double capacityShown,
                                             bool metric) {
  const double K = metric ? LitresToGallons(capacityShown) : capacityShown;
  double mpg = 0;
  // At 2.5 miles a lap, 0.5 gallons per lap gives 5 mpg, and a 20-gallon tank then lasts 40 laps.
  switch (entered) {
    case EconomyEntry::Economy: mpg = metric && value > 0 ? EconomyFlip(value) : value; break;
    case EconomyEntry::PerLap: {
      const double gallons = metric ? LitresToGallons(value) : value;
      mpg = gallons > 0 ? L / gallons : 0;
      break;
    }
    case EconomyEntry::PerTank: mpg = K > 0 ? L * value / K : 0; break;
  }
  // The negated test refuses NaN as well, before mpg is divided by below.
  if (!(mpg > 0) || !std::isfinite(mpg) || !(L > 0)) return std::nullopt;
  EconomyTriple t;
  t.economy = metric ? EconomyFlip(mpg) : mpg;
  const double perLap = L / mpg;
  t.perLap = metric ? GallonsToLitres(perLap) : perLap;
  t.perTank = K / perLap;
  // The entered figure goes back as typed, since the trip through US units can change its last
  // digits.
  if (entered == EconomyEntry::Economy) t.economy = value;
  if (entered == EconomyEntry::PerLap) t.perLap = value;
  if (entered == EconomyEntry::PerTank) t.perTank = value;
  return t;
}
