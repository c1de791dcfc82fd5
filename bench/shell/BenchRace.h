#pragma once

// What the shell's benchmarks share of their race.

#include <cstdlib>

// The race's length in hours: RACE_HOURS in the environment (above 0, at most 48), else 24.
inline double RaceHours() {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text ? std::atof(text) : 0.0;
  return hours > 0 && hours <= 48 ? hours : 24.0;
}
