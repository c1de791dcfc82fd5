#pragma once

#include <cstdint>

#include <QString>

// A red flag as a lap, crossing or session holds it: the live feed keeps the flag word ("Red",
// "RED"), a session file the letter; the first character is the status code either way.
inline bool IsRedFlag(const QString& trackStatus) {
  return !trackStatus.isEmpty() && trackStatus.at(0).toUpper() == u'R';
}

// The flag a leader's completed lap `lap` counts under in the session's green and yellow laps: 'Y'
// when a yellow was out during it, else 'G'. Once the chequer is out (chequerLap, the lap the leader
// was on when the flag came out; -1 before it) the lap the leader takes the flag on was still run
// under the flag before and counts so; a lap after it counts under none (0).
inline char16_t LeaderLapFlag(bool yellowSeen, int32_t lap, int32_t chequerLap) {
  if (chequerLap >= 0 && lap > chequerLap) return 0;
  return yellowSeen ? u'Y' : u'G';
}

// The same rule over the leader's laps as the lap lists keep them, by the first letters of the flags
// a lap and the lap before ended under: a lap ended under yellow is yellow; the first lap ended under
// the chequer ('K') is the finish lap, counted under the flag before it; a later one, or one ended
// cold ('C'), counts under none; any other is green.
inline char16_t LeaderLapFlagOf(QChar atEnd, QChar before) {
  const QChar end = atEnd.toUpper(), previous = before.toUpper();
  if (end == u'K') return previous == u'K' || previous == u'C' ? 0 : previous == u'Y' ? u'Y' : u'G';
  if (end == u'C') return 0;
  return end == u'Y' ? u'Y' : u'G';
}
