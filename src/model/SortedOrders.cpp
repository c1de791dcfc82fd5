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
  int32_t Next(const TCompetitorInfo& car) { return Next(car.ClassNr); }
  int32_t Next(int32_t classNr) {
    if (classNr < 0 || classNr >= static_cast<int32_t>(counters_.size())) return 0;
    return ++counters_[static_cast<size_t>(classNr)];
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

// What the track orders read of a car, copied from its record, and the places they wrote into it.
// In a drain only the cars its records named are read again (NoteTrackOrderCar); the orders then
// walk this compact table instead of loading every record of the field at every crossing.
struct TrackCar {
  enum Where : uint8_t { kElsewhere, kOnTrack, kInPitLane };
  bool listed = false;  // has a number
  Where where = kElsewhere;
  bool safetyCar = false;  // RegNr starts with "SC"
  int32_t trackLine = 0, lineIndex = 0, rank = 0, pitIn = 0, currentLap = 0, laps = 0, classNr = 0;
  double pass = 0;
  int64_t elapsed = 0, crossing = 0, tod = 0;
  int32_t trackAndPitPosition = 0, trackPosition = 0, livePosition = 0, trackClassPosition = 0;

  bool operator==(const TrackCar&) const = default;
};

TrackCar ReadTrackCar(const TCompetitorInfo& car) {
  TrackCar c;
  c.listed = !car.Number.isEmpty();
  const bool inPit = StatusIsInPit(car.Status);
  // A car rejoining from the pit lane is back on the track once it has passed the blend line.
  const bool onTrack = QStringView(car.Status) == QStringView(u"Active") ||
                       (inPit && !car.Telemetry.LineName.isEmpty() && car.Telemetry.LineName == BlendLine);
  if (onTrack)
    c.where = TrackCar::kOnTrack;
  else if (inPit && QStringView(car.RegNr) != QStringView(u"PPS"))
    c.where = TrackCar::kInPitLane;
  c.safetyCar = car.RegNr.startsWith(u"SC");
  c.trackLine = car.Telemetry.TrackLineIndex;
  c.lineIndex = car.Telemetry.LineIndex;
  c.rank = car.Rank;
  c.pitIn = LastPitInTime(car);
  c.currentLap = car.CurrentLap;
  c.laps = car.Laps;
  c.classNr = car.ClassNr;
  c.pass = car.Telemetry.PassingTime;
  c.elapsed = car.ElapsedTime;
  c.crossing = car.CrossingElapsedTime;
  c.tod = car.TOD;
  c.trackAndPitPosition = car.TrackAndPitPosition;
  c.trackPosition = car.TrackPosition;
  c.livePosition = car.LivePosition;
  c.trackClassPosition = car.TrackClassPosition;
  return c;
}

struct TrackCarTable {
  std::vector<TrackCar> cars;
  // The table the copy was taken of; a copy taken outside a drain is never kept.
  const Session* session = nullptr;
  const TCompetitorInfo* records = nullptr;
  int32_t count = -1;
  QString blendLine;
  bool valid = false;
  std::vector<int32_t> touched;
  std::vector<uint8_t> marked;  // by index: in `touched`
  int following = 0;            // drains under way
};

TrackCarTable& TrackCars() {
  static TrackCarTable table;
  return table;
}

void ForgetTouchedCars(TrackCarTable& t) {
  for (const int32_t c : t.touched)
    if (c >= 0 && c < static_cast<int32_t>(t.marked.size())) t.marked[static_cast<size_t>(c)] = 0;
  t.touched.clear();
}

bool InStep(const TrackCarTable& t, const ArrayOfCompetitors& cars) {
  return t.valid && t.following > 0 && FollowTrackOrderCars && t.session == &CurrentSession() &&
         t.records == cars.begin() && t.count == cars.Length() && cars.SharesWith(CurrentSession().LiveCompetitors) &&
         t.blendLine == BlendLine;
}

// The copy of `cars` as they are now: the cars named since the last call read again, or every car
// when the copy is not known to be in step (outside a drain, another table or session, a change
// nobody named).
std::vector<TrackCar>& SyncTrackCars(const ArrayOfCompetitors& cars) {
  TrackCarTable& t = TrackCars();
  const int32_t n = cars.Length();
  const bool inStep = InStep(t, cars);
  if (inStep) {
    for (const int32_t c : t.touched)
      if (c >= 0 && c < n) t.cars[static_cast<size_t>(c)] = ReadTrackCar(cars[c]);
  } else {
    t.cars.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) t.cars[static_cast<size_t>(i)] = ReadTrackCar(cars[i]);
  }
  t.valid = t.following > 0 && cars.SharesWith(CurrentSession().LiveCompetitors);
  t.session = &CurrentSession();
  t.records = cars.begin();
  t.count = n;
  t.blendLine = BlendLine;
  if (inStep && VerifyTrackOrderCars)
    for (int32_t i = 0; i < n; ++i)
      if (!(t.cars[static_cast<size_t>(i)] == ReadTrackCar(cars[i]))) ++TrackOrderCarMisses;
  return t.cars;
}

// Writes a place into the car's record and its copy, only when it changes.
void SetTracked(ArrayOfCompetitors& cars, int32_t index, int32_t TCompetitorInfo::*word, int32_t& copy, int32_t value) {
  if (copy == value) return;
  copy = value;
  cars[index].*word = value;
}

// A car's lap count for the race track-position order. At "VIR" a car standing at the pit-out or
// lap end line counts one lap back. A line index outside 0..255 (-1 for a track without that line)
// names no line here, so it never matches.
int32_t TrackLap(const TrackCar& car, bool vir) {
  if (!vir) return car.currentLap;
  const int32_t line = car.lineIndex;
  auto atLine = [line](int32_t member) { return member >= 0 && member <= 255 && line == member; };
  return atLine(CurrentSession().PitOutLineIndex) || atLine(CurrentSession().TrackData.LapEndLineIndex)
             ? car.currentLap - 1
             : car.currentLap;
}

}  // namespace

bool TrackOrdersFromLastOrder = true;
bool FollowTrackOrderCars = true;
bool VerifyTrackOrderCars = false;
int64_t TrackOrderCarMisses = 0;

void NoteTrackOrderCar(int32_t index) {
  TrackCarTable& t = TrackCars();
  if (index < 0 || t.following == 0) return;
  if (t.marked.size() <= static_cast<size_t>(index)) t.marked.resize(static_cast<size_t>(index) + 1, 0);
  if (t.marked[static_cast<size_t>(index)]) return;
  t.marked[static_cast<size_t>(index)] = 1;
  t.touched.push_back(index);
}

void NextTrackOrderPacket() {
  TrackCarTable& t = TrackCars();
  const ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  if (InStep(t, cars)) {
    // What the last packet changed of its car after its last build.
    for (const int32_t c : t.touched)
      if (c >= 0 && c < cars.Length()) t.cars[static_cast<size_t>(c)] = ReadTrackCar(cars[c]);
  } else {
    t.valid = false;
  }
  ForgetTouchedCars(t);
}

void ForgetTrackOrderCars() { TrackCars().valid = false; }

TrackOrderFollowing::TrackOrderFollowing() {
  ++TrackCars().following;
  ForgetTrackOrderCars();
  ForgetTouchedCars(TrackCars());
}

TrackOrderFollowing::~TrackOrderFollowing() {
  --TrackCars().following;
  ForgetTrackOrderCars();
  ForgetTouchedCars(TrackCars());
}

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
  std::vector<TrackCar>& field = SyncTrackCars(cars);
  const bool race = DisplayIsRace();
  const bool vir = CurrentSession().DisplaySessionInfo.TrackName == QLatin1String("VIR");
  const int32_t n = cars.Length();
  int32_t count = 0;
  if (race) {
    struct Key {
      int32_t lap, line;
      int64_t crossing, tod;
    };
    // With every line index 0+ the rule is lap, line, crossing time and time of day in turn.
    static std::vector<Key> keys;
    static std::vector<int32_t> members, last;
    keys.resize(static_cast<size_t>(n));
    members.clear();
    bool linesKnown = true;
    for (int32_t i = 0; i < n; ++i) {
      const TrackCar& c = field[static_cast<size_t>(i)];
      if (!c.listed) continue;
      keys[static_cast<size_t>(i)] = Key{TrackLap(c, vir), c.lineIndex, c.crossing, c.tod};
      members.push_back(i);
      linesKnown = linesKnown && c.lineIndex >= 0;
    }
    TArrayOfScoreboard& order = CurrentSession().TrackPositionOrder;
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
      order.SetLength(count + 1);
      WriteOrder(order, last);
    } else {
      order.SetLength(n + 1);
      for (const int32_t i : members)
        InsertIntoOrderWith(
            order, ++count, i, [](int32_t c) -> const Key& { return keys[static_cast<size_t>(c)]; },
            [](const Key& a, const Key& b) {
              if (a.lap != b.lap) return a.lap > b.lap;
              if (a.line != b.line) return a.line >= 0 && b.line >= 0 && a.line > b.line;
              if (a.crossing != b.crossing) return a.crossing < b.crossing;
              return a.tod < b.tod;
            });
      order.SetLength(count + 1);
    }
  } else {
    auto takeAll = [](const TCompetitorInfo&) { return true; };
    auto keyOf = [](const TCompetitorInfo& c) { return c.ProvisionalBestTime; };
    count = BuildOrder(CurrentSession().TrackPositionOrder, takeAll, keyOf, [](int32_t a, int32_t b) {
      if (a <= 0) return false;
      return b <= 0 || a < b;
    });
  }
  ClassPlaces classes;
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t index = CurrentSession().TrackPositionOrder[k].CompetitorIndex;
    TrackCar& c = field[static_cast<size_t>(index)];
    SetTracked(cars, index, &TCompetitorInfo::TrackPosition, c.trackPosition, k);
    // Outside races the live position is the predicted place, kept by the crossing processing.
    if (race) SetTracked(cars, index, &TCompetitorInfo::LivePosition, c.livePosition, k);
    const int32_t classPlace = classes.Next(c.classNr);
    SetTracked(cars, index, &TCompetitorInfo::TrackClassPosition, c.trackClassPosition, classPlace);
    if (classPlace != 1) continue;
    if (c.classNr >= CurrentSession().TrackClassLeaders.Length()) {
      CurrentSession().TrackClassLeaders.SetLength(c.classNr + 1);
      CurrentSession().TrackClassLeaders[c.classNr].ClassName = cars[index].ClassName;
    }
    CurrentSession().TrackClassLeaders[c.classNr].LeaderIndex = index;
    CurrentSession().TrackClassLeaders[c.classNr].LeaderLaps = c.laps;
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
  std::vector<TrackCar>& field = SyncTrackCars(cars);
  auto carAt = [&field](int32_t c) -> TrackCar& { return field[static_cast<size_t>(c)]; };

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
    const TrackCar& car = field[static_cast<size_t>(i)];
    if (!car.listed || car.where == TrackCar::kElsewhere) continue;
    const bool onTrack = car.where == TrackCar::kOnTrack;
    keys[static_cast<size_t>(i)] = Key{car.trackLine, car.rank, car.pass, onTrack || !MergePitLane ? 0 : car.pitIn};
    if (onTrack) {
      if (onCount == 0 || car.currentLap > highestLap) highestLap = car.currentLap;
      ++onCount;
      onMembers.push_back(i);
      passesKnown = passesKnown && car.pass >= 0;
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
    const int32_t index = CurrentSession().OnTrackOrder[p].CompetitorIndex;
    TrackCar& car = carAt(index);
    if (car.laps < 1) {
      const bool started = car.elapsed > 0 || (startDateTime > 0 && car.pass > startDateTime);
      SetTracked(cars, index, &TCompetitorInfo::CurrentLap, car.currentLap, started ? 1 : 0);
    }
    CurrentSession().OnTrackOrder[p].Laps = car.currentLap;
  }

  // 4. In a race the combined order runs round the track from the track leader.
  int32_t leaderPos = 0;  // place of the leader in OnTrackOrder, 0 = none
  if (DisplayIsRace() && CurrentSession().DisplayOrder.Length() > 1 &&
      cars.InRange(CurrentSession().DisplayOrder[1].CompetitorIndex)) {
    const QString& flag = CurrentSession().DisplaySessionInfo.FlagStatus;
    const bool byRank = flag == QLatin1String("U") || CurrentSession().DisplayOrder[1].Laps < 1;
    const bool yellow = flag == QLatin1String("Y");
    for (int32_t p = 1; p <= onCount && leaderPos == 0; ++p) {
      const TrackCar& car = carAt(CurrentSession().OnTrackOrder[p].CompetitorIndex);
      const bool leads = byRank ? car.rank == 1 : car.currentLap >= highestLap || (yellow && car.safetyCar);
      if (leads) leaderPos = p;
    }
  }
  int32_t k = 0;
  const int32_t firstPos = leaderPos > 0 ? leaderPos : 1;
  for (int32_t p = firstPos; p <= onCount; ++p)
    CurrentSession().TrackAndPitOrder[++k] = CurrentSession().OnTrackOrder[p];
  for (int32_t p = 1; p < firstPos; ++p) CurrentSession().TrackAndPitOrder[++k] = CurrentSession().OnTrackOrder[p];

  // 5. Lapped cars behind the first car on the road are a full lap difference down. Other records
  // write this word too (the leader's lap sets it for the whole field): it is written, never kept.
  if (onCount > 0) {
    const TrackCar& first = carAt(CurrentSession().TrackAndPitOrder[1].CompetitorIndex);
    for (int32_t p = firstPos + 1; p <= onCount; ++p) {
      const int32_t index = CurrentSession().OnTrackOrder[p].CompetitorIndex;
      const TrackCar& car = carAt(index);
      const bool behind =
          car.lineIndex < first.lineIndex || (car.lineIndex == first.lineIndex && car.crossing > first.crossing);
      if (car.laps < first.laps && behind) cars[index].LapsBehindLeader = first.laps - car.laps;
    }
  }

  // 6. The pit lane follows.
  for (int32_t p = 1; p <= pitCount; ++p) {
    CurrentSession().PitLaneOrder[p].Laps = carAt(CurrentSession().PitLaneOrder[p].CompetitorIndex).currentLap;
    CurrentSession().TrackAndPitOrder[++k] = CurrentSession().PitLaneOrder[p];
  }

  // 7. Places; a car in neither order has none.
  static std::vector<int32_t> places;
  places.assign(static_cast<size_t>(n), 0);
  for (int32_t e = 1; e <= k; ++e)
    places[static_cast<size_t>(CurrentSession().TrackAndPitOrder[e].CompetitorIndex)] = e;
  for (int32_t i = 0; i < n; ++i)
    SetTracked(cars, i, &TCompetitorInfo::TrackAndPitPosition, field[static_cast<size_t>(i)].trackAndPitPosition,
               places[static_cast<size_t>(i)]);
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
