#include "model/SortedOrders.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "model/ModelSettings.h"
#include "model/OrderInsertion.h"

namespace {

bool DisplayIsRace() { return CurrentSession().DisplaySessionInfo.RunType == QLatin1String("R"); }

bool IsTimed(const TCompetitorInfo& car) { return car.ElapsedTime >= 0; }

// Builds `order` from the display table: every car that `takeIn` accepts is inserted by `rule`;
// the order is cut to the cars taken in. Returns their count. `rule` compares what `keyOf` takes of
// each car: a few fields gathered once, so the insertion walk does not load whole records.
template <class TakeIn, class KeyOf, class Rule>
int32_t BuildOrder(TArrayOfScoreboard& order, TakeIn&& takeIn, KeyOf&& keyOf, Rule&& rule) {
  using Key = std::decay_t<std::invoke_result_t<KeyOf&, const TCompetitorInfo&>>;
  static std::vector<Key> keys;
  const ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  const int32_t n = cars.Length();
  keys.resize(static_cast<size_t>(n));
  order.SetLength(n + 1);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (cars[i].Number.isEmpty() || !takeIn(cars[i])) continue;
    keys[static_cast<size_t>(i)] = keyOf(cars[i]);
    ++count;
    InsertIntoOrderWith(
        order, count, i, [](int32_t c) -> const Key& { return keys[static_cast<size_t>(c)]; }, rule);
  }
  order.SetLength(count + 1);
  return count;
}

// A rule over whole records keeps them as its keys.
template <class TakeIn, class Rule>
int32_t BuildOrderOver(const ArrayOfCompetitors& cars, TArrayOfScoreboard& order, TakeIn&& takeIn, Rule&& rule) {
  const int32_t n = cars.Length();
  order.SetLength(n + 1);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (cars[i].Number.isEmpty() || !takeIn(cars[i])) continue;
    ++count;
    InsertIntoOrder(order, count, i, cars, rule);
  }
  order.SetLength(count + 1);
  return count;
}

template <class TakeIn, class Rule>
int32_t BuildOrder(TArrayOfScoreboard& order, TakeIn&& takeIn, Rule&& rule) {
  return BuildOrderOver(CurrentSession().DisplayCompetitors, order, std::forward<TakeIn>(takeIn),
                        std::forward<Rule>(rule));
}

// The cars of an order sorted by `less`, a strict total order over car indexes (its last word is
// the table index), starting from the order the last call left in `last`: the sort then costs a
// pass over a field that barely moved instead of an insertion walk over the whole field. The
// insertion walk in table order gives exactly this order whenever the rule it walks with is a
// strict weak order and `less` is that rule with the table index as its last word.
template <class Less>
void SortFromLastOrder(std::vector<int32_t>& last, const std::vector<int32_t>& members, int32_t carCount, Less&& less) {
  static std::vector<uint8_t> state;  // 0 not a member, 1 member to place, 2 placed
  state.assign(static_cast<size_t>(carCount), 0);
  for (const int32_t c : members) state[static_cast<size_t>(c)] = 1;
  static std::vector<int32_t> work;
  work.clear();
  for (const int32_t c : last)
    if (c >= 0 && c < carCount && state[static_cast<size_t>(c)] == 1) {
      work.push_back(c);
      state[static_cast<size_t>(c)] = 2;
    }
  for (const int32_t c : members)
    if (state[static_cast<size_t>(c)] == 1) work.push_back(c);
  for (size_t k = 1; k < work.size(); ++k) {
    const int32_t moving = work[k];
    size_t j = k;
    while (j > 0 && less(moving, work[j - 1])) {
      work[j] = work[j - 1];
      --j;
    }
    work[j] = moving;
  }
  last.assign(work.begin(), work.end());
}

// Writes `sorted` into entries 1.. of `order` (Laps word 0, as the insertion walk leaves them).
void WriteOrder(TArrayOfScoreboard& order, const std::vector<int32_t>& sorted) {
  for (size_t k = 0; k < sorted.size(); ++k) order[static_cast<int32_t>(k) + 1] = TScoreboard{sorted[k], 0};
}

// Counts the cars of each class in entry order. A car whose class is not in ClassLeaders gets no
// class place (0).
class ClassPlaces {
 public:
  ClassPlaces() : counters_(static_cast<size_t>(CurrentSession().ClassLeaders.Length()), 0) {}
  int32_t Next(const TCompetitorInfo& car) {
    if (car.ClassNr < 0 || car.ClassNr >= static_cast<int32_t>(counters_.size())) return 0;
    return ++counters_[static_cast<size_t>(car.ClassNr)];
  }

 private:
  std::vector<int32_t> counters_;
};

// "Goes before" of the orders by a best time: cars with a time first, by time; then cars without
// one by laps (more first) and elapsed time.
template <class Time>
bool GoesBeforeByBestTime(Time a, Time b, const TCompetitorInfo& ca, const TCompetitorInfo& cb) {
  if (a > 0) return b <= 0 || a < b;
  if (b > 0) return false;
  return ca.Laps > cb.Laps || (ca.Laps == cb.Laps && ca.ElapsedTime < cb.ElapsedTime);
}

// A car's lap count for the race track-position order. At "VIR" a car standing at the pit-out or
// lap end line counts one lap back. A line index outside 0..255 (-1 for a track without that line)
// names no line here, so it never matches.
int32_t TrackLap(const TCompetitorInfo& car, bool vir) {
  if (!vir) return car.CurrentLap;
  const int32_t line = car.Telemetry.LineIndex;
  auto atLine = [line](int32_t member) { return member >= 0 && member <= 255 && line == member; };
  return atLine(CurrentSession().PitOutLineIndex) || atLine(CurrentSession().TrackData.LapEndLineIndex)
             ? car.CurrentLap - 1
             : car.CurrentLap;
}

// Status "In Pit" in any case. The two statuses the feed sends nearly always are answered without
// building an upper-case copy (this runs for every car at every crossing).
bool StatusIsInPit(const QString& status) {
  // UTF-16 against UTF-16: a length check and a compare, without widening Latin-1 letter by letter.
  if (QStringView(status) == QStringView(u"In Pit")) return true;
  if (QStringView(status) == QStringView(u"Active")) return false;
  // An ASCII status upper-cases letter by letter, to as many letters; any other goes the long way.
  static constexpr char16_t kInPit[] = u"IN PIT";
  bool ascii = true;
  bool same = status.size() == 6;
  for (qsizetype k = 0; k < status.size() && ascii; ++k) {
    const char16_t c = status.at(k).unicode();
    ascii = c < 128;
    const char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    same = same && upper == kInPit[k];
  }
  if (ascii) return same;
  return status.toUpper() == QLatin1String("IN PIT");
}

// Pit-in time of the car's last pit stop; 0 when it has none.
int32_t LastPitInTime(const TCompetitorInfo& car) {
  return car.PitStopTimes.IsEmpty() ? 0 : car.PitStopTimes[car.PitStopTimes.High()].StartTOD;
}

}  // namespace

bool TrackOrdersFromLastOrder = true;

void BuildTimeLimitOrder() {
  ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  // Wide arithmetic: a runaway lap time must not overflow the "two laps ago" test.
  const double now =
      CurrentSession().DisplaySessionInfo.ElapsedTime * 1000.0 * CurrentSession().DisplaySessionInfo.TimeScale;
  auto twoLapsOn = [](const TCompetitorInfo& c) {
    return static_cast<double>(static_cast<__int128>(c.ElapsedTime) + 2 * static_cast<__int128>(c.LapTime));
  };
  auto active = [](const TCompetitorInfo& c) { return c.Status == QLatin1String("Active"); };
  auto rule = [&](const TCompetitorInfo& a, const TCompetitorInfo& b) {
    if (static_cast<double>(a.LapTime) > 1073741823.5) return InsertStep::Skip;
    const bool running = a.LapTime > 0 && active(a) && twoLapsOn(a) > now;
    if (running) {
      const bool passes = b.LapTime == 0 || !active(b) || twoLapsOn(b) < now || a.LapTime < b.LapTime;
      return passes ? InsertStep::Exchange : InsertStep::Stop;
    }
    if (active(a) && twoLapsOn(a) >= now) return InsertStep::Stop;
    return a.Rank < b.Rank ? InsertStep::Exchange : InsertStep::Stop;
  };
  const int32_t count = BuildOrder(
      CurrentSession().TimeLimitOrder, [](const TCompetitorInfo&) { return true; }, rule);
  ClassPlaces classes;
  for (int32_t k = 1; k <= count; ++k) {
    TCompetitorInfo& car = cars[CurrentSession().TimeLimitOrder[k].CompetitorIndex];
    car.LastLapRank = k;
    car.LastLapClassRank = classes.Next(car);
  }
}

void BuildTrackPositionOrder() {
  const QString& flag = CurrentSession().DisplaySessionInfo.FlagStatus;
  if (flag.isEmpty() || flag.startsWith(u'C') || flag.startsWith(u'U')) return;
  ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  const bool race = DisplayIsRace();
  const bool vir = CurrentSession().DisplaySessionInfo.TrackName == QLatin1String("VIR");
  auto takeAll = [](const TCompetitorInfo&) { return true; };
  int32_t count;
  if (race) {
    struct Key {
      int32_t lap, line;
      int64_t crossing, tod;
    };
    auto keyOf = [vir](const TCompetitorInfo& c) {
      return Key{TrackLap(c, vir), c.Telemetry.LineIndex, c.CrossingElapsedTime, c.TOD};
    };
    // With every line index 0+ the rule is lap, line, crossing time and time of day in turn.
    static std::vector<Key> keys;
    static std::vector<int32_t> members, last;
    const int32_t n = cars.Length();
    keys.resize(static_cast<size_t>(n));
    members.clear();
    bool linesKnown = true;
    for (int32_t i = 0; i < n; ++i) {
      if (cars[i].Number.isEmpty()) continue;
      keys[static_cast<size_t>(i)] = keyOf(cars[i]);
      members.push_back(i);
      linesKnown = linesKnown && keys[static_cast<size_t>(i)].line >= 0;
    }
    if (linesKnown && TrackOrdersFromLastOrder) {
      SortFromLastOrder(last, members, n, [](int32_t x, int32_t y) {
        const Key& a = keys[static_cast<size_t>(x)];
        const Key& b = keys[static_cast<size_t>(y)];
        if (a.lap != b.lap) return a.lap > b.lap;
        if (a.line != b.line) return a.line > b.line;
        if (a.crossing != b.crossing) return a.crossing < b.crossing;
        if (a.tod != b.tod) return a.tod < b.tod;
        return x < y;
      });
      count = static_cast<int32_t>(last.size());
      CurrentSession().TrackPositionOrder.SetLength(count + 1);
      WriteOrder(CurrentSession().TrackPositionOrder, last);
    } else {
      count = BuildOrder(CurrentSession().TrackPositionOrder, takeAll, keyOf, [](const Key& a, const Key& b) {
        if (a.lap != b.lap) return a.lap > b.lap;
        if (a.line != b.line) return a.line >= 0 && b.line >= 0 && a.line > b.line;
        if (a.crossing != b.crossing) return a.crossing < b.crossing;
        return a.tod < b.tod;
      });
    }
  } else {
    auto keyOf = [](const TCompetitorInfo& c) { return c.ProvisionalBestTime; };
    count = BuildOrder(CurrentSession().TrackPositionOrder, takeAll, keyOf, [](int32_t a, int32_t b) {
      if (a <= 0) return false;
      return b <= 0 || a < b;
    });
  }
  ClassPlaces classes;
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t index = CurrentSession().TrackPositionOrder[k].CompetitorIndex;
    TCompetitorInfo& car = cars[index];
    car.TrackPosition = k;
    // Outside races the live position is the predicted place, kept by the crossing processing.
    if (race) car.LivePosition = k;
    car.TrackClassPosition = classes.Next(car);
    if (car.TrackClassPosition != 1) continue;
    if (car.ClassNr >= CurrentSession().TrackClassLeaders.Length()) {
      CurrentSession().TrackClassLeaders.SetLength(car.ClassNr + 1);
      CurrentSession().TrackClassLeaders[car.ClassNr].ClassName = car.ClassName;
    }
    CurrentSession().TrackClassLeaders[car.ClassNr].LeaderIndex = index;
    CurrentSession().TrackClassLeaders[car.ClassNr].LeaderLaps = car.Laps;
  }
}

void BuildValidLapOrder() {
  ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  const int32_t count = BuildOrder(
      CurrentSession().ValidLapOrder, [](const TCompetitorInfo& c) { return c.NTFTime > 0 || IsTimed(c); },
      [](const TCompetitorInfo& a, const TCompetitorInfo& b) {
        return GoesBeforeByBestTime(a.NTFTime, b.NTFTime, a, b);
      });
  for (int32_t k = 1; k <= count; ++k) cars[CurrentSession().ValidLapOrder[k].CompetitorIndex].NTR = k;
}

void BuildBestLapOrder() { BuildBestLapOrder(CurrentSession().DisplayCompetitors); }

void BuildBestLapOrder(ArrayOfCompetitors& cars) {
  const int32_t count = BuildOrderOver(
      cars, CurrentSession().BestLapOrder, [](const TCompetitorInfo& c) { return c.OverallBestTime > 0 || IsTimed(c); },
      [](const TCompetitorInfo& a, const TCompetitorInfo& b) {
        return GoesBeforeByBestTime(a.OverallBestTime, b.OverallBestTime, a, b);
      });
  for (int32_t k = 1; k <= count; ++k) {
    TCompetitorInfo& car = cars[CurrentSession().BestLapOrder[k].CompetitorIndex];
    car.OverallRank = k;
    CurrentSession().BestLapOrder[k].Laps = car.Laps;
  }
}

void BuildTrackOrders(bool MergePitLane) {
  ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  const int32_t n = cars.Length();
  if (n == 0) return;

  // 1. Deal the cars out to the track and the pit lane.
  CurrentSession().OnTrackOrder.SetLength(n + 1);
  CurrentSession().PitLaneOrder.SetLength(n + 1);
  int32_t onCount = 0;
  int32_t pitCount = 0;
  int32_t highestLap = 0;
  // What the three rules compare, gathered once per car (the walks then stay in the cache).
  struct Key {
    int32_t line;  // Telemetry.TrackLineIndex
    int32_t rank;
    double pass;    // Telemetry.PassingTime
    int32_t pitIn;  // LastPitInTime
  };
  static std::vector<Key> keys;
  keys.resize(static_cast<size_t>(n));
  auto at = [](int32_t c) -> const Key& { return keys[static_cast<size_t>(c)]; };
  auto onTrackRule = [](const Key& a, const Key& b) {
    if (a.line != b.line) return a.line > b.line;
    if (a.pass < b.pass) return true;
    return a.pass <= 0 && b.pass <= 0 && a.rank < b.rank;
  };
  auto mergedPitRule = [](const Key& a, const Key& b) { return a.pitIn > 0 && (b.pitIn <= 0 || a.pitIn < b.pitIn); };
  auto pitRule = [](const Key& a, const Key& b) {
    const bool pastA = a.line >= CurrentSession().PitInLineIndex;
    const bool pastB = b.line >= CurrentSession().PitInLineIndex;
    if (pastA != pastB) return pastA;
    return a.line > b.line || (a.line == b.line && a.pass < b.pass);
  };
  static std::vector<int32_t> onMembers, lastOnTrack;
  onMembers.clear();
  bool passesKnown = true;  // every car on track has a passing time of 0 or more
  for (int32_t i = 0; i < n; ++i) {
    TCompetitorInfo& car = cars[i];
    car.TrackAndPitPosition = 0;
    if (car.Number.isEmpty()) continue;
    const bool inPit = StatusIsInPit(car.Status);
    // A car rejoining from the pit lane is back on the track once it has passed the blend line.
    const bool onTrack = QStringView(car.Status) == QStringView(u"Active") ||
                         (inPit && !car.Telemetry.LineName.isEmpty() && car.Telemetry.LineName == BlendLine);
    if (!onTrack && !(inPit && QStringView(car.RegNr) != QStringView(u"PPS"))) continue;
    keys[static_cast<size_t>(i)] = Key{car.Telemetry.TrackLineIndex, car.Rank, car.Telemetry.PassingTime,
                                       onTrack || !MergePitLane ? 0 : LastPitInTime(car)};
    if (onTrack) {
      if (onCount == 0 || car.CurrentLap > highestLap) highestLap = car.CurrentLap;
      ++onCount;
      onMembers.push_back(i);
      passesKnown = passesKnown && car.Telemetry.PassingTime >= 0;
    } else if (MergePitLane) {
      InsertIntoOrderWith(CurrentSession().PitLaneOrder, ++pitCount, i, at, mergedPitRule);
    } else {
      InsertIntoOrderWith(CurrentSession().PitLaneOrder, ++pitCount, i, at, pitRule);
    }
  }

  // The on-track order. With every passing time 0+ its rule is line, then passing time, then (both
  // at 0) rank in turn; otherwise the insertion walk in table order decides.
  if (passesKnown && TrackOrdersFromLastOrder) {
    SortFromLastOrder(lastOnTrack, onMembers, n, [](int32_t x, int32_t y) {
      const Key& a = keys[static_cast<size_t>(x)];
      const Key& b = keys[static_cast<size_t>(y)];
      if (a.line != b.line) return a.line > b.line;
      if (a.pass != b.pass) return a.pass < b.pass;
      if (a.pass == 0 && a.rank != b.rank) return a.rank < b.rank;
      return x < y;
    });
    WriteOrder(CurrentSession().OnTrackOrder, lastOnTrack);
  } else {
    for (int32_t k = 0; k < onCount; ++k)
      InsertIntoOrderWith(CurrentSession().OnTrackOrder, k + 1, onMembers[static_cast<size_t>(k)], at, onTrackRule);
  }

  // 2. Cut the orders to their cars.
  CurrentSession().OnTrackOrder.SetLength(onCount + 1);
  CurrentSession().PitLaneOrder.SetLength(pitCount + 1);
  CurrentSession().TrackAndPitOrder.SetLength(onCount + pitCount + 1);

  // 3. A car on track without a completed lap is on lap 1 once it has been timed or seen after the start.
  const double startDateTime = CurrentSession().LiveSessionInfo.StartDateTime;
  for (int32_t p = 1; p <= onCount; ++p) {
    TCompetitorInfo& car = cars[CurrentSession().OnTrackOrder[p].CompetitorIndex];
    if (car.Laps < 1) {
      const bool started = car.ElapsedTime > 0 || (startDateTime > 0 && car.Telemetry.PassingTime > startDateTime);
      car.CurrentLap = started ? 1 : 0;
    }
    CurrentSession().OnTrackOrder[p].Laps = car.CurrentLap;
  }

  // 4. In a race the combined order runs round the track from the track leader.
  int32_t leaderPos = 0;  // place of the leader in OnTrackOrder, 0 = none
  if (DisplayIsRace() && CurrentSession().DisplayOrder.Length() > 1 &&
      cars.InRange(CurrentSession().DisplayOrder[1].CompetitorIndex)) {
    const QString& flag = CurrentSession().DisplaySessionInfo.FlagStatus;
    const bool byRank = flag == QLatin1String("U") || CurrentSession().DisplayOrder[1].Laps < 1;
    const bool yellow = flag == QLatin1String("Y");
    for (int32_t p = 1; p <= onCount && leaderPos == 0; ++p) {
      const TCompetitorInfo& car = cars[CurrentSession().OnTrackOrder[p].CompetitorIndex];
      const bool leads =
          byRank ? car.Rank == 1 : car.CurrentLap >= highestLap || (yellow && car.RegNr.startsWith(u"SC"));
      if (leads) leaderPos = p;
    }
  }
  int32_t k = 0;
  const int32_t firstPos = leaderPos > 0 ? leaderPos : 1;
  for (int32_t p = firstPos; p <= onCount; ++p)
    CurrentSession().TrackAndPitOrder[++k] = CurrentSession().OnTrackOrder[p];
  for (int32_t p = 1; p < firstPos; ++p) CurrentSession().TrackAndPitOrder[++k] = CurrentSession().OnTrackOrder[p];

  // 5. Lapped cars behind the first car on the road are a full lap difference down.
  if (onCount > 0) {
    const TCompetitorInfo& first = cars[CurrentSession().TrackAndPitOrder[1].CompetitorIndex];
    const int32_t firstLaps = first.Laps;
    const int32_t firstLine = first.Telemetry.LineIndex;
    const int64_t firstCrossing = first.CrossingElapsedTime;
    for (int32_t p = firstPos + 1; p <= onCount; ++p) {
      TCompetitorInfo& car = cars[CurrentSession().OnTrackOrder[p].CompetitorIndex];
      const bool behind = car.Telemetry.LineIndex < firstLine ||
                          (car.Telemetry.LineIndex == firstLine && car.CrossingElapsedTime > firstCrossing);
      if (car.Laps < firstLaps && behind) car.LapsBehindLeader = firstLaps - car.Laps;
    }
  }

  // 6. The pit lane follows.
  for (int32_t p = 1; p <= pitCount; ++p) {
    CurrentSession().PitLaneOrder[p].Laps = cars[CurrentSession().PitLaneOrder[p].CompetitorIndex].CurrentLap;
    CurrentSession().TrackAndPitOrder[++k] = CurrentSession().PitLaneOrder[p];
  }

  // 7. Places.
  for (int32_t e = 1; e <= k; ++e) cars[CurrentSession().TrackAndPitOrder[e].CompetitorIndex].TrackAndPitPosition = e;
  if (cars.InRange(CurrentSession().TeamCarIndex)) CurrentSession().TeamCarInfo = cars[CurrentSession().TeamCarIndex];
}

TArrayOfScoreboard PitEntryOrder(const TArrayOfScoreboard& pitLane) {
  TArrayOfScoreboard order = pitLane.Copy();
  if (order.Length() < 3) return order;
  const auto pitIn = [](const TScoreboard& entry) {
    const int32_t k = entry.CompetitorIndex;
    const int32_t t =
        CurrentSession().DisplayCompetitors.InRange(k) ? LastPitInTime(CurrentSession().DisplayCompetitors[k]) : 0;
    return t > 0 ? int64_t(t) : std::numeric_limits<int64_t>::max();
  };
  std::stable_sort(order.begin() + 1, order.end(),
                   [&pitIn](const TScoreboard& a, const TScoreboard& b) { return pitIn(a) < pitIn(b); });
  return order;
}
