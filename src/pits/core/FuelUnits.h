#pragma once

// Fuel units: in memory and in files economy is miles per US gallon, fuel and capacity US gallons,
// flow gallons per second and lengths miles. A metric session shows litres, kilometres, litres per
// second and litres per 100 km; these routines convert at that edge.

#include <QChar>
#include <QString>

#include "platform/FormatSettings.h"

inline constexpr double kLitresPerGallon = 3.7854118;
inline constexpr double kKmPerMile = 1.609344;
// 100 x litres per gallon / km per mile; the same constant converts both ways.
inline constexpr long double kMpgLitresPer100Km = 235.21458432752723L;

inline double GallonsToLitres(double gallons) { return gallons * kLitresPerGallon; }
inline double LitresToGallons(double litres) { return litres / kLitresPerGallon; }
inline double MilesToKm(double miles) { return miles * kKmPerMile; }
inline double KmToMiles(double km) { return km / kKmPerMile; }
// mpg <-> L/100Km (the conversion is its own inverse).
inline double EconomyFlip(double value) { return static_cast<double>(kMpgLitresPer100Km / value); }

// Fixed notation rounded once to at most `precision` significant digits and `decimals` places, shown
// with exactly `decimals` places (12.345, 3, 4 gives "12.3000"); a value with more than `precision`
// digits before the point is written in exponent form ("1.235E5").
QString FixedText(double value, int precision, int decimals, QChar separator = DecimalSeparator());

// A number typed into an edit (the user's decimal separator; blanks round it ignored); false when none.
bool ReadEditNumber(const QString& text, double& value);
// A whole number typed into an edit; false when none.
bool ReadEditInteger(const QString& text, int32_t& value);
