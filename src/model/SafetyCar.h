#pragma once

// The safety car is a car of the feed whose number starts "SC" (SC, SC1, SC2 ...): it runs laps and
// crossings like any car, but takes no place, stint or stop, and the maps draw it as the safety car.

#include <QStringView>

struct TCompetitorInfo;

// A car number (RegNr, or the number a view shows) that names the safety car.
bool IsSafetyCarNumber(QStringView number);
// The car is the safety car (by its RegNr).
bool IsSafetyCar(const TCompetitorInfo& car);
