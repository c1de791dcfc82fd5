/*
 * Numbers the rounds and keeps lap times by car twice: as the current round began, and a copy of
 * that once the round is marked spliced. The queries compare laps with the copy and rounds by
 * number, where 0 means none. A round must begin before it can be marked.
 */
#include "model/StandingsRounds.h"

#include <utility>

#include "model/FlagStatus.h"

void BeginStandingsRound(Session& s) {
  ++s.StandingsRound;
  s.StandingRoundLaps.clear();
  s.StandingsRoundLapped = false;
  s.RoundStartLaps.clear();
  for (const TCompetitorInfo& car : std::as_const(s.LiveCompetitors)) {
    std::vector<int64_t> times(static_cast<size_t>(car.LapTimes.Length()), 0);
    for (int32_t i = 0; i < car.LapTimes.Length(); ++i) {
      if (!car.LapTimes.IsStored(i)) continue;
      const TLapTimes& lap = car.LapTimes[i];
      // Entries without a lap number stay 0, which IsLapOfEveningBefore cannot match: it refuses
      // times of 0 or less.
      if (lap.Lap >= 1) times[static_cast<size_t>(i)] = lap.ElapsedTime;
    }
    s.RoundStartLaps.insert(car.RegNr, std::move(times));
  }
}

void MarkStandingsRoundSpliced(Session& s) {
  if (s.StandingsRound == 0 || s.SplicedRound == s.StandingsRound) return;
  s.SplicedRound = s.StandingsRound;
  s.EveningBeforeLaps = s.RoundStartLaps;
}

bool IsStandingsRoundSpliced(const Session& s) { return s.SplicedRound > 0 && s.SplicedRound == s.StandingsRound; }

bool StandingsOfBeforeStandBehind(const Session& s) {
  // Spliced in round 2: false during round 2 until StandingsRoundLapped is set, true from round 3.
  return s.SplicedRound > 0 && (s.SplicedRound < s.StandingsRound || s.StandingsRoundLapped);
}

bool ScoredSinceSplice(const Session& s, const QString& car) {
  // A car without an entry counts as round 0, so it passes only while no splice is marked.
  return s.StandingRounds.value(car, 0) >= s.SplicedRound;
}

bool IsLapOfEveningBefore(const Session& s, const QString& car, int32_t lap, int64_t elapsed) {
  if (s.SplicedRound == 0 || lap < 0 || elapsed <= 0) return false;
  const auto found = s.EveningBeforeLaps.constFind(car);
  if (found == s.EveningBeforeLaps.cend() || static_cast<size_t>(lap) >= found->size()) return false;
  return (*found)[static_cast<size_t>(lap)] == elapsed;
}

bool LapEndedBeforeSplicedFeed(const Session& s, int64_t elapsed) {
  return s.SplicedFeedBegan > 0 && elapsed > 0 && elapsed < s.SplicedFeedBegan;
}

char16_t LeaderLapFlagOfEntry(const Session& s, const TLapInfo& leader, QChar& before) {
  const bool seen = leader.ElapsedTime > 0 || !leader.TrackStatus.isEmpty();
  // Leaves before untouched, so the next seen lap still gets the last seen state.
  if (!seen) return 0;
  const QChar state = leader.TrackStatus.isEmpty() ? QChar() : leader.TrackStatus.front();
  const char16_t flag = LapEndedBeforeSplicedFeed(s, leader.ElapsedTime) ? char16_t{0} : LeaderLapFlagOf(state, before);
  before = state;
  return flag;
}
