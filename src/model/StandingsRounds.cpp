#include "model/StandingsRounds.h"

#include <utility>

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
      if (lap.Lap >= 1) times[static_cast<size_t>(i)] = lap.ElapsedTime;
    }
    s.RoundStartLaps.insert(car.RegNr, std::move(times));
  }
}

void MarkStandingsRoundSpliced(Session& s) {
  if (s.StandingsRound == 0 || s.SplicedRound == s.StandingsRound) return;
  s.SplicedRound = s.StandingsRound;
  for (TCompetitorInfo& car : s.LiveCompetitors) {
    car.UnscoredSinceSplice = s.StandingRounds.value(car.RegNr, 0) < s.SplicedRound ? 1 : 0;
    const auto found = s.RoundStartLaps.constFind(car.RegNr);
    for (int32_t i = 0; i < car.LapTimes.Length(); ++i) {
      if (!car.LapTimes.IsStored(i)) continue;
      const bool known = found != s.RoundStartLaps.cend() && static_cast<size_t>(i) < found->size();
      const int64_t elapsed = known ? (*found)[static_cast<size_t>(i)] : 0;
      if (std::as_const(car.LapTimes)[i].EveningBeforeElapsed != elapsed)
        car.LapTimes[i].EveningBeforeElapsed = elapsed;
    }
  }
}

bool IsStandingsRoundSpliced(const Session& s) { return s.SplicedRound > 0 && s.SplicedRound == s.StandingsRound; }

bool StandingsOfBeforeStandBehind(const Session& s) {
  return s.SplicedRound > 0 && (s.SplicedRound < s.StandingsRound || s.StandingsRoundLapped);
}

bool ScoredSinceSplice(const Session& s, const TCompetitorInfo& car) {
  // A session loaded from a file knows no rounds: the car's record tells.
  if (s.SplicedRound == 0) return car.UnscoredSinceSplice == 0;
  return s.StandingRounds.value(car.RegNr, 0) >= s.SplicedRound;
}

void NoteScoredSinceSplice(TCompetitorInfo& car) { car.UnscoredSinceSplice = 0; }

bool IsLapOfEveningBefore(const TCompetitorInfo& car, int32_t lap, int64_t elapsed) {
  if (elapsed <= 0 || !car.LapTimes.InRange(lap) || !car.LapTimes.IsStored(lap)) return false;
  return car.LapTimes[lap].EveningBeforeElapsed == elapsed;
}
