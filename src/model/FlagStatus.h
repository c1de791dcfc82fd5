#pragma once

#include <QString>

// A red flag as a lap, crossing or session holds it: the live feed keeps the flag word ("Red",
// "RED"), a session file the letter; the first character is the status code either way.
inline bool IsRedFlag(const QString& trackStatus) {
  return !trackStatus.isEmpty() && trackStatus.at(0).toUpper() == u'R';
}
