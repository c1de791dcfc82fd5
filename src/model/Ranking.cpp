#include "model/Ranking.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/ClassRanks.h"
#include "model/DerivedOrders.h"
#include "model/DisplaySource.h"
#include "model/GapText.h"
#include "model/LapsDown.h"
#include "model/ModelSettings.h"
#include "model/OrderInsertion.h"
#include "model/Session.h"
#include "model/SortedOrders.h"
#include "model/StandingsRounds.h"
#include "model/UnsetValues.h"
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

// Whether a car takes part in the order (the others follow it in table order).
bool TakesPart(const TCompetitorInfo& car) {
  return !car.Number.isEmpty() && !(!IsTimed(car) && car.Status.startsWith(u'I')) && !car.RegNr.startsWith(u'P');
}

// A race field whose cars are all timed sorts by laps, then session time, then table order: one order
// whichever order the cars are walked in. Walked in the last ranking's order, where a lap moves one car,
// the insertion makes few exchanges where a walk in table order makes about n * n / 4. Writes the
// order's first entries and returns the cars ranked; -1, with nothing changed, for a field with an
// untimed car, which the race rule places by the walk.
int32_t RankTimedRaceField(Session& s) {
  const ArrayOfCompetitors& cars = s.DisplayCompetitors;
  const int32_t n = cars.Length();
  thread_local std::vector<uint8_t> taking;
  thread_local std::vector<int32_t> walk;
  taking.assign(size_t(n), 0);
  walk.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (!TakesPart(cars[i])) continue;
    if (!IsTimed(cars[i])) return -1;
    taking[size_t(i)] = 1;
  }
  // The last order first (each car once), then the cars it did not hold.
  for (int32_t k = 1; k < s.DisplayOrder.Length(); ++k) {
    const int32_t c = s.DisplayOrder[k].CompetitorIndex;
    if (c < 0 || c >= n || taking[size_t(c)] != 1) continue;
    taking[size_t(c)] = 2;
    walk.push_back(c);
  }
  for (int32_t i = 0; i < n; ++i)
    if (taking[size_t(i)] == 1) walk.push_back(i);
  const auto goesBefore = [&cars](int32_t a, int32_t b) {
    const TCompetitorInfo& x = cars[a];
    const TCompetitorInfo& y = cars[b];
    if (x.Laps != y.Laps) return x.Laps > y.Laps;
    if (x.ElapsedTime != y.ElapsedTime) return x.ElapsedTime < y.ElapsedTime;
    return a < b;
  };
  for (size_t i = 1; i < walk.size(); ++i)
    for (size_t j = i; j > 0 && goesBefore(walk[j], walk[j - 1]); --j) std::swap(walk[j], walk[j - 1]);
  s.DisplayOrder.SetLength(n + 1);
  for (size_t k = 0; k < walk.size(); ++k) s.DisplayOrder[int32_t(k) + 1] = TScoreboard{walk[k], 0};
  return int32_t(walk.size());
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
  // A best lap the feed took back (59:59.999) is no time: no gap is shown for it, nor to a car
  // without one. A best lap equal to the one ahead is a gap of 0, shown as such: a tie, not a gap unknown.
  const int32_t scale = session.DisplaySessionInfo.TimeScale;
  const auto gapText = [&](const TCompetitorInfo& ahead, int64_t gap) {
    return prev != nullptr && IsShownTime(car.FastTime, scale) && IsShownTime(ahead.FastTime, scale) && gap >= 0
               ? GapTimeText(session, gap)
               : QString();
  };
  car.BehindLeader = gapText(leader, car.TimeBehindLeader);
  car.BehindPrev = prev != nullptr ? gapText(*prev, car.TimeBehindPrev) : QString();
}

}  // namespace

QString GapTimeText(Session& session, int64_t gap) {
  const int32_t scale = TimeScaleOf(session.DisplaySessionInfo);
  const int decimals = std::clamp(session.DisplaySessionInfo.TimeDigits, 0, 9);
  const double seconds = static_cast<double>(gap) / 1000.0 / scale;
  if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, decimals, seconds);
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
    const bool raceRules = session.RunType.startsWith(u'R');
    int32_t ranked = raceRules ? RankTimedRaceField(s) : -1;
    if (ranked >= 0) {
      for (int32_t i = 0; i < n; ++i) cars[i].Rank = 0;
      for (int32_t k = 1; k <= ranked; ++k) cars[s.DisplayOrder[k].CompetitorIndex].Rank = k;
    } else {
      s.DisplayOrder.SetLength(n + 1);
      ranked = 0;
      for (int32_t i = 0; i < n; ++i) {
        TCompetitorInfo& car = cars[i];
        if (!TakesPart(car)) {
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

namespace {

bool HoldsEntry(const Session& s, int32_t c) {
  const int32_t rank = s.DisplayCompetitors[c].Rank;
  return rank >= 1 && rank < s.DisplayOrder.Length() && s.DisplayOrder[rank].CompetitorIndex == c;
}

// The cars `member` names in the order the feed's entries give them. Each listed once, at its first
// entry; when every listed car stands at the entry of its place the cars no entry holds (the
// standings never named them, or placed others at their place since) follow in table order. The
// feed writes the order one record at a time, so between two records a car that moved up may stand
// in two entries and the car it passed in none: then the cars go by the places their own records
// gave them, the one holding its entry first, and a car left out of every entry is put back at its
// place. Pit lane entries stand where the order has them and are not put back.
template <class Member>
std::vector<int32_t> EntriesOrder(Session& s, const Member& member) {
  const ArrayOfCompetitors& cars = s.DisplayCompetitors;
  const int32_t n = cars.Length();
  std::vector<int32_t> order;
  std::vector<char> seen(static_cast<size_t>(n), 0);
  bool consistent = true;
  for (int32_t k = 1; k < s.DisplayOrder.Length(); ++k) {
    const int32_t c = s.DisplayOrder[k].CompetitorIndex;
    if (!cars.InRange(c) || !member(c)) continue;
    if (seen[static_cast<size_t>(c)]) {
      consistent = false;
      continue;
    }
    seen[static_cast<size_t>(c)] = 1;
    if (cars[c].Rank != k && !IsPitLaneEntry(cars[c])) consistent = false;
    order.push_back(c);
  }
  if (!consistent) {
    for (int32_t c = 0; c < n; ++c)
      if (member(c) && !seen[static_cast<size_t>(c)] && !IsPitLaneEntry(cars[c]) && IsSetPosition(cars[c].Rank) &&
          cars[c].Rank < s.DisplayOrder.Length()) {
        seen[static_cast<size_t>(c)] = 1;
        order.push_back(c);
      }
    std::vector<std::tuple<int64_t, int, size_t, int32_t>> keys;
    keys.reserve(order.size());
    for (size_t at = 0; at < order.size(); ++at) {
      const int32_t c = order[at];
      const int64_t place = cars[c].Rank >= 1 ? cars[c].Rank : static_cast<int64_t>(at) + 1;
      keys.emplace_back(place, HoldsEntry(s, c) ? 0 : 1, at, c);
    }
    std::sort(keys.begin(), keys.end());
    order.clear();
    for (const auto& key : keys) order.push_back(std::get<3>(key));
  }
  for (int32_t c = 0; c < n; ++c)
    if (member(c) && !seen[static_cast<size_t>(c)] && !IsPitLaneEntry(cars[c])) order.push_back(c);
  return order;
}

// The cars of the display table in the order of the feed's standings (see RankByStandings).
std::vector<int32_t> StandingsOrder(Session& s) {
  const ArrayOfCompetitors& cars = s.DisplayCompetitors;
  const int32_t n = cars.Length();
  std::vector<int32_t> order;
  if (s.DisplaySessionInfo.RunType.startsWith(u'R')) {
    order = EntriesOrder(s, [](int32_t) { return true; });
    // Since a splice of two evenings, a car the feed has not scored again stands on a standing of
    // the evening before: once the round went a lap, it follows the cars scored since, in the order
    // it had. A clock corrected live leaves every car where the feed put it.
    if (StandingsOfBeforeStandBehind(s))
      std::stable_partition(order.begin(), order.end(),
                            [&s, &cars](int32_t c) { return ScoredSinceSplice(s, cars[c].RegNr); });
  } else {
    // The cars with a best lap by the feed's places (a place sent with no time is no place among
    // them; a car that holds its entry before one the feed has moved from it), then by best lap;
    // the others after them as the entries give them.
    const int32_t scale = TimeScaleOf(s.DisplaySessionInfo);
    const auto timed = [&cars, scale](int32_t c) {
      return !IsPitLaneEntry(cars[c]) && IsSetTime(cars[c].FastTime, scale);
    };
    for (int32_t c = 0; c < n; ++c)
      if (timed(c)) order.push_back(c);
    std::vector<std::tuple<bool, int32_t, bool, int64_t, int32_t>> keys(static_cast<size_t>(n));
    for (const int32_t c : order) {
      const bool placed = IsSetPosition(cars[c].Rank);
      keys[static_cast<size_t>(c)] = {!placed, placed ? cars[c].Rank : 0, placed && !HoldsEntry(s, c), cars[c].FastTime,
                                      c};
    }
    std::sort(order.begin(), order.end(),
              [&keys](int32_t a, int32_t b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
    const std::vector<int32_t> others = EntriesOrder(s, [&timed](int32_t c) { return !timed(c); });
    order.insert(order.end(), others.begin(), others.end());
  }
  // Pit lane entries no entry holds come last: they hold no rank of their own.
  std::vector<char> listed(static_cast<size_t>(n), 0);
  for (const int32_t c : order) listed[static_cast<size_t>(c)] = 1;
  for (int32_t c = 0; c < n; ++c)
    if (!listed[static_cast<size_t>(c)]) order.push_back(c);
  return order;
}

}  // namespace

void RankByStandings(Session& s) {
  if (s.DisplaySessionInfo.RunType.isEmpty()) s.DisplaySessionInfo.RunType = QStringLiteral("T");
  ArrayOfCompetitors& cars = s.DisplayCompetitors;
  const std::vector<int32_t> order = StandingsOrder(s);
  const auto length = static_cast<int32_t>(order.size()) + 1;
  bool same = s.DisplayOrder.Length() == length;
  for (int32_t k = 1; same && k < length; ++k) {
    const int32_t c = order[static_cast<size_t>(k - 1)];
    same = s.DisplayOrder[k].CompetitorIndex == c && cars[c].Rank == k;
  }
  if (!same) {
    TArrayOfScoreboard shown;
    shown.SetLength(length);
    for (int32_t k = 1; k < length; ++k) {
      const int32_t c = order[static_cast<size_t>(k - 1)];
      shown[k] = TScoreboard{c, cars[c].Laps};
      cars[c].Rank = k;
    }
    s.DisplayOrder = shown;
    // Places moved without a record naming the cars: what was kept of them is read again.
    ForgetTrackOrderCars(s);
    ForgetPreparedField(s);
  }
  if (!cars.IsEmpty()) FinishDisplayRanks(s);
  UpdateClassRank(s);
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
