#include "model/Ranking.h"

#include <algorithm>
#include <vector>

#include "model/GapText.h"
#include "model/LapsDown.h"
#include "model/ModelSettings.h"
#include "model/OrderInsertion.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

int64_t Sub(int64_t a, int64_t b) {
  int64_t result;
  if (__builtin_sub_overflow(a, b, &result)) throw EIntOverflow(QStringLiteral("Integer overflow"));
  return result;
}

int64_t Add(int64_t a, int64_t b) {
  int64_t result;
  if (__builtin_add_overflow(a, b, &result)) throw EIntOverflow(QStringLiteral("Integer overflow"));
  return result;
}

bool IsTimed(const TCompetitorInfo& car) { return car.ElapsedTime >= 0; }

// Pre-start grid: each car at the entry of its start position. Cars whose start position is taken by
// a later car, or lies past the field, fill the free entries in table order, so every car is listed
// once and no entry is left pointing at a car by accident.
void BuildStartingGrid(Session& session) {
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  const int32_t n = cars.Length();
  session.DisplayOrder.SetLength(n + 1);
  for (int32_t k = 1; k <= n; ++k) session.DisplayOrder[k].CompetitorIndex = -1;
  std::vector<int32_t> unplaced;
  for (int32_t i = 0; i < n; ++i) {
    TCompetitorInfo& car = cars[i];
    if (car.StartPosition <= 0) car.StartPosition = i + 1;
    car.Rank = CheckedInt32(car.StartPosition);
    if (car.Rank > n) {
      unplaced.push_back(i);
      continue;
    }
    // The later car holds a shared start position.
    const int32_t previous = session.DisplayOrder[car.Rank].CompetitorIndex;
    if (previous >= 0) unplaced.push_back(previous);
    session.DisplayOrder[car.Rank].CompetitorIndex = i;
  }
  std::sort(unplaced.begin(), unplaced.end());
  auto next = unplaced.begin();
  for (int32_t k = 1; k <= n && next != unplaced.end(); ++k) {
    if (session.DisplayOrder[k].CompetitorIndex >= 0) continue;
    session.DisplayOrder[k].CompetitorIndex = *next;
    cars[*next].Rank = k;
    ++next;
  }
}

bool GoesBeforeInRace(const TCompetitorInfo& a, const TCompetitorInfo& b) {
  return b.Laps < a.Laps || !IsTimed(b) || (IsTimed(a) && a.Laps == b.Laps && a.ElapsedTime < b.ElapsedTime);
}

bool GoesBeforeByBestLap(const TCompetitorInfo& a, const TCompetitorInfo& b) {
  if (a.FastTime > 0)
    return b.FastTime <= 0 || a.FastTime < b.FastTime ||
           (a.FastTime == b.FastTime && a.SecondBestTime > 0 && a.SecondBestTime < b.SecondBestTime);
  if (b.FastTime > 0) return false;
  if (b.Laps != a.Laps) return b.Laps < a.Laps;
  return !IsTimed(b) || (IsTimed(a) && a.ElapsedTime < b.ElapsedTime);
}

QString LapsText(int32_t laps) { return QString::number(laps) + u'L'; }

// One race gap, never signed: a time behind a car on the same lap on the road, the laps (at least one)
// behind a car on another, and no gap behind a car the records place behind this one (sent in another
// order, or before a gap in the feed).
struct RaceGap {
  int32_t laps = 0;
  int64_t time = 0;
  QString text;
};

RaceGap RaceGapBehind(Session& session, const TCompetitorInfo& car, const TCompetitorInfo& ref, int64_t earlierTime) {
  static const QString noGap = QStringLiteral(" - ");
  RaceGap gap;
  if (car.Laps == ref.Laps) {
    gap.time = Sub(car.ElapsedTime, ref.ElapsedTime);
    gap.text = gap.time >= 0 ? GapTimeText(session, gap.time) : noGap;
  } else if (car.Laps > ref.Laps) {
    gap.time = Sub(car.ElapsedTime, ref.ElapsedTime);
    gap.text = noGap;
  } else if (OnLapOnTheRoad(LapsDownOf(car), LapsDownOf(ref), FinishFlagShown(session.DisplaySessionInfo))) {
    gap.time = Add(Sub(car.ElapsedTime, ref.ElapsedTime), ref.LapTime);
    gap.text = GapTimeText(session, gap.time);
  } else {
    gap.laps = std::max(LapsDown(LapsDownOf(car), LapsDownOf(ref), FinishFlagShown(session.DisplaySessionInfo)), 1);
    gap.time = car.ElapsedTime < ref.ElapsedTime ? earlierTime : Sub(car.ElapsedTime, ref.ElapsedTime);
    gap.text = LapsText(gap.laps);
  }
  return gap;
}

void SetRaceGaps(Session& session, TCompetitorInfo& car, const TCompetitorInfo& leader, const TCompetitorInfo* prev) {
  const RaceGap toLeader =
      RaceGapBehind(session, car, leader, Sub(Sub(car.ElapsedTime, leader.ElapsedTime), leader.LapTime));
  car.LapsBehindLeader = toLeader.laps;
  car.TimeBehindLeader = toLeader.time;
  car.BehindLeader = toLeader.text;

  if (prev == nullptr) {
    car.LapsBehindPrev = 0;
    car.TimeBehindPrev = 0;
    car.BehindPrev = QStringLiteral("---");
    return;
  }
  const RaceGap toPrev =
      RaceGapBehind(session, car, *prev, Sub(Add(car.ElapsedTime, car.LapTime), Add(prev->ElapsedTime, prev->LapTime)));
  car.LapsBehindPrev = toPrev.laps;
  car.TimeBehindPrev = toPrev.time;
  car.BehindPrev = toPrev.text;
}

void SetBestLapGaps(Session& session, TCompetitorInfo& car, const TCompetitorInfo& leader,
                    const TCompetitorInfo* prev) {
  car.LapsBehindLeader = 0;
  car.LapsBehindPrev = 0;
  car.TimeBehindLeader = prev == nullptr ? 0 : Sub(car.FastTime, leader.FastTime);
  car.TimeBehindPrev = prev == nullptr ? 0 : Sub(car.FastTime, prev->FastTime);
  // A best lap the feed took back (59:59.999) is no time: no gap is shown for it.
  const bool timed = IsShownTime(car.FastTime, session.DisplaySessionInfo.TimeScale);
  car.BehindLeader = timed && car.TimeBehindLeader > 0 ? GapTimeText(session, car.TimeBehindLeader) : QString();
  car.BehindPrev = timed && car.TimeBehindPrev > 0 ? GapTimeText(session, car.TimeBehindPrev) : QString();
}

}  // namespace

QString GapTimeText(Session& session, int64_t gap) {
  const int32_t scale = TimeScaleOf(session.DisplaySessionInfo);
  const int decimals = std::clamp(session.DisplaySessionInfo.TimeDigits, 0, 9);
  const double seconds = static_cast<double>(gap) / 1000.0 / scale;
  if (CurrentSettings().ShowMinutes) return SecondsToTimeText(true, decimals, seconds);
  return FixedGapText(seconds, decimals);
}

DisplayRanking RankDisplayCompetitors(Session& s) {
  ArrayOfCompetitors& cars = s.DisplayCompetitors;
  TSessionInfo& session = s.DisplaySessionInfo;
  const int32_t n = cars.Length();

  // Before a race starts the order is the starting grid.
  if (session.RunType.trimmed().toUpper() == u"R" && session.FlagStatus.startsWith(u'U') &&
      session.SessionStatus.startsWith(u'W')) {
    BuildStartingGrid(s);
    return DisplayRanking::Grid;
  }

  if (session.RunType.isEmpty()) session.RunType = QStringLiteral("T");
  const bool race = session.RunType == u"R";

  // In a race the order stands until the leading car has completed a lap.
  if (race && s.DisplayOrder.Length() > 1 && cars.InRange(s.DisplayOrder[1].CompetitorIndex) &&
      cars[s.DisplayOrder[1].CompetitorIndex].Laps < 1)
    return DisplayRanking::Stands;

  if (n > 0) {
    // And 5. Rank the cars that take part.
    s.DisplayOrder.SetLength(n + 1);
    const bool raceRules = session.RunType.startsWith(u'R');
    int32_t ranked = 0;
    for (int32_t i = 0; i < n; ++i) {
      TCompetitorInfo& car = cars[i];
      const bool takenIn = !car.Number.isEmpty() && !(!IsTimed(car) && car.Status.startsWith(u'I'));
      if (!takenIn || car.RegNr.startsWith(u'P')) {
        car.Rank = 0;
        continue;
      }
      ++ranked;
      car.Rank = ranked;
      if (raceRules)
        InsertIntoOrder(s.DisplayOrder, ranked, i, cars, GoesBeforeInRace);
      else
        InsertIntoOrder(s.DisplayOrder, ranked, i, cars, GoesBeforeByBestLap);
    }

    // The unranked cars follow in table order.
    int32_t last = ranked;
    for (int32_t i = 0; i < n; ++i)
      if (cars[i].Rank == 0) s.DisplayOrder[++last] = TScoreboard{i, 0};
    s.DisplayOrder.SetLength(last + 1);
    for (int32_t k = 1; k <= last; ++k) cars[s.DisplayOrder[k].CompetitorIndex].Rank = k;
  }
  return DisplayRanking::Ranked;
}

void FinishDisplayRanks(Session& s) {
  ArrayOfCompetitors& cars = s.DisplayCompetitors;
  TSessionInfo& session = s.DisplaySessionInfo;
  const bool race = session.RunType == u"R";

  if (cars.Length() > 0) {
    // To 9. Positions and gaps.
    const int32_t last = s.DisplayOrder.Length() - 1;
    const TCompetitorInfo* leader = nullptr;
    const TCompetitorInfo* prev = nullptr;
    for (int32_t k = 1; k <= last; ++k) {
      TCompetitorInfo& car = cars[s.DisplayOrder[k].CompetitorIndex];
      if (k == 1) leader = &car;
      car.Rank = k;
      if (race)
        SetRaceGaps(s, car, *leader, prev);
      else
        SetBestLapGaps(s, car, *leader, prev);
      s.DisplayOrder[k].Laps = car.Laps;
      prev = &car;
    }

    // Leader fields.
    if (leader != nullptr) {
      session.Leader = leader->RegNr;
      s.LiveSessionInfo.Leader = leader->RegNr;
      if (race) {
        session.LeaderLap = leader->CurrentLap;
        s.LiveSessionInfo.LeaderLap = leader->CurrentLap;
      } else {
        session.TotalLaps = s.DisplayOrder[last].Laps;
      }
    }
  }

  // Hand-over.
  if (s.ReplayState.Active)
    s.ReplayState.Orders[0] = s.DisplayOrder;
  else
    s.RankOrder = s.DisplayOrder;
}

void ComputeDisplayRanks(Session& session) {
  if (RankDisplayCompetitors(session) == DisplayRanking::Ranked) FinishDisplayRanks(session);
}

int32_t FindBiggestGainer(Session& session) {
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  int32_t best = -1;
  int64_t bestGain = 0;
  for (int32_t i = 0; i < cars.Length(); ++i) {
    const int64_t gain = Sub(cars[i].StartPosition, cars[i].Rank);
    if (best < 0 || gain > bestGain || (gain == bestGain && cars[i].Rank < cars[best].Rank)) {
      best = i;
      bestGain = gain;
    }
  }
  return best;
}
