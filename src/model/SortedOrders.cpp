#include "model/ModelTuning.h"
#include "model/SortedOrders.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "model/ModelSettings.h"
#include "model/OrderInsertion.h"
#include "model/SafetyCar.h"
#include "model/TeamCar.h"
#include "model/SortedCars.h"

namespace {

bool DisplayIsRace(Session& session) { return session.DisplaySessionInfo.RunType == QLatin1String("R"); }

bool IsTimed(const TCompetitorInfo& car) { return car.ElapsedTime >= 0; }

// Builds `order` from the display table: every car that `takeIn` accepts is inserted by `rule`;
// the order is cut to the cars taken in. Returns their count. `rule` compares what `keyOf` takes of
// each car: a few fields gathered once, so the insertion walk does not load whole records.
template <class TakeIn, class KeyOf, class Rule>
int32_t BuildOrder(Session& session, TArrayOfScoreboard& order, TakeIn&& takeIn, KeyOf&& keyOf, Rule&& rule) {
  using Key = std::decay_t<std::invoke_result_t<KeyOf&, const TCompetitorInfo&>>;
  thread_local std::vector<Key> keys;
  const ArrayOfCompetitors& cars = session.DisplayCompetitors;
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
int32_t BuildOrder(Session& session, TArrayOfScoreboard& order, TakeIn&& takeIn, Rule&& rule) {
  return BuildOrderOver(session.DisplayCompetitors, order, std::forward<TakeIn>(takeIn), std::forward<Rule>(rule));
}

// Counts the cars of each class in entry order. A car whose class is not in ClassLeaders gets no
// class place (0).
class ClassPlaces {
 public:
  explicit ClassPlaces(const Session& session) : counters_(static_cast<size_t>(session.ClassLeaders.Length()), 0) {}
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

// Whether `text` is `word`, compared in place: these few-letter words are asked of every car at every
// crossing, where a call to the general comparison costs more than the letters.
template <size_t N>
bool IsWord(const QString& text, const char16_t (&word)[N]) {
  if (text.size() != static_cast<qsizetype>(N - 1)) return false;
  const QChar* chars = text.constData();
  for (size_t k = 0; k + 1 < N; ++k)
    if (chars[k].unicode() != word[k]) return false;
  return true;
}

// Status "In Pit" in any case. The two statuses the feed sends nearly always are answered without
// building an upper-case copy (this runs for every car at every crossing).
bool StatusIsInPit(const QString& status) {
  if (IsWord(status, u"In Pit")) return true;
  if (IsWord(status, u"Active")) return false;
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

// What the track orders read of a car, copied from its record, and the words they write into it.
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
  int32_t trackAndPitPosition = 0, trackPosition = 0, livePosition = 0, trackClassPosition = 0, lapsBehindLeader = 0;

  bool operator==(const TrackCar&) const = default;
};

TrackCar ReadTrackCar(const TCompetitorInfo& car) {
  TrackCar c;
  c.listed = !car.Number.isEmpty();
  const bool active = IsWord(car.Status, u"Active");
  const bool inPit = !active && StatusIsInPit(car.Status);
  // A car rejoining from the pit lane is back on the track once it has passed the blend line.
  const bool onTrack =
      active || (inPit && !car.Telemetry.LineName.isEmpty() && car.Telemetry.LineName == CurrentSettings().BlendLine);
  if (onTrack)
    c.where = TrackCar::kOnTrack;
  else if (inPit && !IsWord(car.RegNr, u"PPS"))
    c.where = TrackCar::kInPitLane;
  c.safetyCar = IsSafetyCar(car);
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
  c.lapsBehindLeader = car.LapsBehindLeader;
  return c;
}

// Cars listed once each, for as long as a build has not taken them.
struct CarList {
  std::vector<int32_t> cars;
  std::vector<uint8_t> marked;  // by index: in `cars`

  void Add(int32_t c) {
    if (marked.size() <= static_cast<size_t>(c)) marked.resize(static_cast<size_t>(c) + 1, 0);
    if (marked[static_cast<size_t>(c)]) return;
    marked[static_cast<size_t>(c)] = 1;
    cars.push_back(c);
  }
  bool Has(int32_t c) const { return static_cast<size_t>(c) < marked.size() && marked[static_cast<size_t>(c)]; }
  void Clear() {
    for (const int32_t c : cars) marked[static_cast<size_t>(c)] = 0;
    cars.clear();
  }
};

struct TrackCarTable {
  std::vector<TrackCar> cars;
  // The table the copy was taken of; a copy taken outside a drain is never kept.
  const TCompetitorInfo* records = nullptr;
  int32_t count = -1;
  QString blendLine;
  bool valid = false;
  CarList touched;    // named by the current record
  int following = 0;  // drains under way
  // Copies of the whole field taken: an order kept from an earlier one starts again.
  uint64_t wholeReads = 0;
  // The cars whose copy changed since each kept order last placed them.
  CarList forTrackOrders, forPositionOrder;
};

// The session's copy, kept in its TrackOrderState (below).
TrackCarTable& TrackCars(Session& session);

bool InStep(Session& session, const TrackCarTable& t, const ArrayOfCompetitors& cars) {
  return t.valid && t.following > 0 && Tuning().FollowTrackOrderCars && t.records == cars.begin() &&
         t.count == cars.Length() && cars.SharesWith(session.LiveCompetitors) &&
         t.blendLine == CurrentSettings().BlendLine;
}

// Reads car `c` again; a copy that changed goes to the kept orders.
void ReadAgain(TrackCarTable& t, const ArrayOfCompetitors& cars, int32_t c) {
  const TrackCar fresh = ReadTrackCar(cars[c]);
  TrackCar& kept = t.cars[static_cast<size_t>(c)];
  if (fresh == kept) return;
  kept = fresh;
  t.forTrackOrders.Add(c);
  t.forPositionOrder.Add(c);
}

// The copy of `cars` as they are now: the cars named since the last call read again, or every car
// when the copy is not known to be in step (outside a drain, another table or session, a change
// nobody named).
std::vector<TrackCar>& SyncTrackCars(Session& session, const ArrayOfCompetitors& cars) {
  TrackCarTable& t = TrackCars(session);
  const int32_t n = cars.Length();
  const bool inStep = InStep(session, t, cars);
  if (inStep) {
    for (const int32_t c : t.touched.cars)
      if (c < n) ReadAgain(t, cars, c);
  } else {
    t.cars.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) t.cars[static_cast<size_t>(i)] = ReadTrackCar(cars[i]);
    ++t.wholeReads;
    t.forTrackOrders.Clear();
    t.forPositionOrder.Clear();
  }
  t.valid = t.following > 0 && cars.SharesWith(session.LiveCompetitors);
  t.records = cars.begin();
  t.count = n;
  t.blendLine = CurrentSettings().BlendLine;
  if (inStep && Tuning().VerifyTrackOrderCars)
    for (int32_t i = 0; i < n; ++i)
      if (!(t.cars[static_cast<size_t>(i)] == ReadTrackCar(cars[i]))) ++Tuning().TrackOrderCarMisses;
  return t.cars;
}

// Writes a word into the car's record and its copy, only when it changes; true when it did.
bool SetTracked(ArrayOfCompetitors& cars, int32_t index, int32_t TCompetitorInfo::*word, int32_t& copy, int32_t value) {
  if (copy == value) return false;
  copy = value;
  cars[index].*word = value;
  return true;
}

// A car's lap count for the race track-position order. At "VIR" a car standing at the pit-out or
// lap end line counts one lap back. A line index outside 0..255 (-1 for a track without that line)
// names no line here, so it never matches.
int32_t TrackLap(Session& session, const TrackCar& car, bool vir) {
  if (!vir) return car.currentLap;
  const int32_t line = car.lineIndex;
  auto atLine = [line](int32_t member) { return member >= 0 && member <= 255 && line == member; };
  return atLine(session.PitOutLineIndex) || atLine(session.TrackData.LapEndLineIndex) ? car.currentLap - 1
                                                                                      : car.currentLap;
}

// An order array of the session as a kept order left it: anyone else who rewrote or replaced it
// makes the next build a whole one.
struct WrittenOrder {
  const TScoreboard* data = nullptr;
  int32_t length = -1;

  bool Same(const TArrayOfScoreboard& order) const { return order.begin() == data && order.Length() == length; }
  void Take(const TArrayOfScoreboard& order) {
    data = order.begin();
    length = order.Length();
  }
};

// Writes places `first`..`last` (from 0) of `sorted` into entries first + 1.. of `order`, which
// takes `sorted`'s cars (and stops sharing its elements, as a whole build does). `laps` gives each
// entry's Laps word.
template <class Laps>
void WriteSpan(TArrayOfScoreboard& order, const SortedCars& sorted, int32_t first, int32_t last, Laps&& laps) {
  order.SetLength(sorted.Size() + 1);
  last = std::min(last, sorted.Size() - 1);
  for (int32_t p = first; p <= last; ++p) {
    const int32_t car = sorted.cars[static_cast<size_t>(p)];
    order[p + 1] = TScoreboard{car, laps(car)};
  }
}

// ---- The race track-position order, kept from build to build ----

// What the race track-position order compares of a car: lap, line, crossing time and time of day.
struct PositionKey {
  int32_t lap = 0, line = 0;
  int64_t crossing = 0, tod = 0;
};

struct PositionOrder {
  bool valid = false;
  uint64_t wholeReads = 0;
  int32_t n = 0;
  bool vir = false;
  int32_t pitOutLine = 0, lapEndLine = 0, classCount = 0;
  std::vector<PositionKey> keys;  // by car, as placed
  std::vector<int32_t> classes;   // by car, as placed
  std::vector<uint8_t> listed;    // by car, as placed
  SortedCars sorted;
  WrittenOrder written;
  std::vector<int32_t> classBase;  // by class: its first place in the span being renumbered
};

bool PositionBefore(const PositionOrder& o, int32_t x, int32_t y) {
  const PositionKey& a = o.keys[static_cast<size_t>(x)];
  const PositionKey& b = o.keys[static_cast<size_t>(y)];
  if (a.lap != b.lap) return a.lap > b.lap;
  if (a.line != b.line) return a.line > b.line;
  if (a.crossing != b.crossing) return a.crossing < b.crossing;
  if (a.tod != b.tod) return a.tod < b.tod;
  return x < y;
}

PositionKey PositionKeyOf(Session& session, const TrackCar& c, bool vir) {
  return PositionKey{TrackLap(session, c, vir), c.lineIndex, c.crossing, c.tod};
}

// The places of the car at place `k` (from 1) of the track-position order, and its class's leader.
void PlaceOnTrack(Session& session, ArrayOfCompetitors& cars, std::vector<TrackCar>& field, int32_t index, int32_t k,
                  bool race, int32_t classPlace) {
  TrackCar& c = field[static_cast<size_t>(index)];
  SetTracked(cars, index, &TCompetitorInfo::TrackPosition, c.trackPosition, k);
  // Outside races the live position is the predicted place, kept by the crossing processing.
  if (race) SetTracked(cars, index, &TCompetitorInfo::LivePosition, c.livePosition, k);
  SetTracked(cars, index, &TCompetitorInfo::TrackClassPosition, c.trackClassPosition, classPlace);
  if (classPlace != 1) return;
  if (c.classNr >= session.TrackClassLeaders.Length()) {
    session.TrackClassLeaders.SetLength(c.classNr + 1);
    session.TrackClassLeaders[c.classNr].ClassName = cars[index].ClassName;
  }
  session.TrackClassLeaders[c.classNr].LeaderIndex = index;
  session.TrackClassLeaders[c.classNr].LeaderLaps = c.laps;
}

// The race order moved on from the kept one by the cars whose copy changed; false when it cannot be
// (the caller then builds it whole): a car joined or left, changed class or stands at no line, a
// setting the order reads changed, or someone else wrote the order.
bool FollowPositionOrder(Session& session, PositionOrder& o, ArrayOfCompetitors& cars, std::vector<TrackCar>& field,
                         bool vir) {
  const int32_t n = cars.Length();
  TrackCarTable& t = TrackCars(session);
  if (!o.valid || !Tuning().TrackOrdersFromLastOrder || o.wholeReads != t.wholeReads || o.n != n || o.vir != vir ||
      o.pitOutLine != session.PitOutLineIndex || o.lapEndLine != session.TrackData.LapEndLineIndex ||
      o.classCount != session.ClassLeaders.Length() || !o.written.Same(session.TrackPositionOrder))
    return false;
  auto before = [&o](int32_t x, int32_t y) { return PositionBefore(o, x, y); };
  o.sorted.ResetSpan();
  for (const int32_t c : t.forPositionOrder.cars) {
    if (c >= n) return false;
    const TrackCar& car = field[static_cast<size_t>(c)];
    if (car.listed != static_cast<bool>(o.listed[static_cast<size_t>(c)])) return false;
    if (!car.listed) continue;
    if (car.classNr != o.classes[static_cast<size_t>(c)] || car.lineIndex < 0) return false;
    const int32_t at = o.sorted.Find(c, before);
    if (at < 0) return false;
    o.keys[static_cast<size_t>(c)] = PositionKeyOf(session, car, vir);
    o.sorted.Move(at, before);
  }
  t.forPositionOrder.Clear();
  const int32_t first = o.sorted.First();
  const int32_t last = std::min(o.sorted.Last(), o.sorted.Size() - 1);
  if (first > last) {
    ++Tuning().KeptTrackOrderBuilds;
    return true;
  }
  // The span holds the cars it held, in another order: a class's first place in it is the lowest
  // class place its cars had.
  o.classBase.assign(static_cast<size_t>(o.classCount), std::numeric_limits<int32_t>::max());
  for (int32_t p = first; p <= last; ++p) {
    const TrackCar& car = field[static_cast<size_t>(o.sorted.cars[static_cast<size_t>(p)])];
    if (car.classNr < 0 || car.classNr >= o.classCount) continue;
    int32_t& base = o.classBase[static_cast<size_t>(car.classNr)];
    base = std::min(base, car.trackClassPosition);
  }
  for (int32_t p = first; p <= last; ++p) {
    const TrackCar& car = field[static_cast<size_t>(o.sorted.cars[static_cast<size_t>(p)])];
    if (car.classNr >= 0 && car.classNr < o.classCount && o.classBase[static_cast<size_t>(car.classNr)] < 1)
      return false;
  }
  TArrayOfScoreboard& order = session.TrackPositionOrder;
  WriteSpan(order, o.sorted, first, last, [](int32_t) { return 0; });
  for (int32_t p = first; p <= last; ++p) {
    const int32_t index = o.sorted.cars[static_cast<size_t>(p)];
    const int32_t classNr = field[static_cast<size_t>(index)].classNr;
    const bool classed = classNr >= 0 && classNr < o.classCount;
    PlaceOnTrack(session, cars, field, index, p + 1, true, classed ? o.classBase[static_cast<size_t>(classNr)]++ : 0);
  }
  o.written.Take(order);
  ++Tuning().KeptTrackOrderBuilds;
  return true;
}

// ---- The on-track, pit lane and combined orders, kept from build to build ----

// What the three rules compare, gathered once per car (the walks then stay in the cache).
struct LaneKey {
  int32_t line;  // Telemetry.TrackLineIndex
  int32_t rank;
  double pass;    // Telemetry.PassingTime
  int32_t pitIn;  // LastPitInTime
};

enum class Lane : uint8_t { None, Track, Pit };

Lane LaneOf(const TrackCar& c) {
  if (!c.listed) return Lane::None;
  if (c.where == TrackCar::kOnTrack) return Lane::Track;
  return c.where == TrackCar::kInPitLane ? Lane::Pit : Lane::None;
}

LaneKey LaneKeyOf(const TrackCar& c, bool mergePitLane) {
  return LaneKey{c.trackLine, c.rank, c.pass, LaneOf(c) == Lane::Track || !mergePitLane ? 0 : c.pitIn};
}

struct LaneOrders {
  bool valid = false;
  uint64_t wholeReads = 0;
  int32_t n = 0;
  bool merge = false;
  int32_t pitInLine = 0;
  double start = 0;
  std::vector<LaneKey> keys;    // by car, as placed
  std::vector<int32_t> laps;    // by car: CurrentLap as the lead order placed it
  std::vector<Lane> lanes;      // by car, as placed
  std::vector<int32_t> safety;  // the safety cars of the table
  int32_t unsorted = 0;         // cars whose passing time the sorted rules cannot order
  // The on-track order, the pit lane, and the cars on track by CurrentLap (most first), then as on
  // track: the first of these is the leader on the road when it is on the highest lap.
  SortedCars onTrack, pitLane, lead;
  std::vector<TScoreboard> combined;                  // TrackAndPitOrder from entry 1, as written
  std::vector<TScoreboard> next;                      // the combined order being built
  int32_t first = -1;                                 // the car at TrackAndPitOrder[1]; -1 none
  int32_t firstPos = 0, onCount = -1, pitCount = -1;  // of the combined order kept
  WrittenOrder onWritten, pitWritten, combinedWritten;
};

// With every passing time on track 0+ the on-track rule is line, then passing time, then (both at
// 0) rank in turn.
bool OnTrackBefore(const std::vector<LaneKey>& keys, int32_t x, int32_t y) {
  const LaneKey& a = keys[static_cast<size_t>(x)];
  const LaneKey& b = keys[static_cast<size_t>(y)];
  if (a.line != b.line) return a.line > b.line;
  if (a.pass != b.pass) return a.pass < b.pass;
  if (a.pass == 0 && a.rank != b.rank) return a.rank < b.rank;
  return x < y;
}

// Merged, by pit-in time (cars without one last); otherwise past the pit-in line first, then by
// line and passing time.
bool PitLaneBefore(const std::vector<LaneKey>& keys, bool merge, int32_t pitInLine, int32_t x, int32_t y) {
  const LaneKey& a = keys[static_cast<size_t>(x)];
  const LaneKey& b = keys[static_cast<size_t>(y)];
  if (merge) {
    const int64_t ta = a.pitIn > 0 ? a.pitIn : std::numeric_limits<int64_t>::max();
    const int64_t tb = b.pitIn > 0 ? b.pitIn : std::numeric_limits<int64_t>::max();
    if (ta != tb) return ta < tb;
    return x < y;
  }
  const bool pastA = a.line >= pitInLine;
  const bool pastB = b.line >= pitInLine;
  if (pastA != pastB) return pastA;
  if (a.line != b.line) return a.line > b.line;
  if (a.pass != b.pass) return a.pass < b.pass;
  return x < y;
}

bool LeadBefore(const LaneOrders& o, int32_t x, int32_t y) {
  const int32_t a = o.laps[static_cast<size_t>(x)];
  const int32_t b = o.laps[static_cast<size_t>(y)];
  if (a != b) return a > b;
  return OnTrackBefore(o.keys, x, y);
}

// A passing time the sorted rules cannot order (the insertion walk then decides).
bool PassUnsorted(Lane lane, const LaneKey& key, bool merge) {
  if (lane == Lane::Track) return !(key.pass >= 0);
  return lane == Lane::Pit && !merge && key.pass != key.pass;
}

// A car on track without a completed lap is on lap 1 once it has been timed or seen after the
// start. True when it changed the car's lap.
bool CorrectStartLap(TrackCarTable& t, ArrayOfCompetitors& cars, TrackCar& car, int32_t index, double startDateTime) {
  if (car.laps >= 1) return false;
  const bool started = car.elapsed > 0 || (startDateTime > 0 && car.pass > startDateTime);
  if (!SetTracked(cars, index, &TCompetitorInfo::CurrentLap, car.currentLap, started ? 1 : 0)) return false;
  t.forPositionOrder.Add(index);
  return true;
}

// Lapped cars behind the first car on the road are a full lap difference down. Other records write
// this word too; whoever writes it for cars it did not name forgets the copy.
void MarkLapped(ArrayOfCompetitors& cars, std::vector<TrackCar>& field, const TrackCar& first, int32_t index) {
  TrackCar& car = field[static_cast<size_t>(index)];
  const bool behind =
      car.lineIndex < first.lineIndex || (car.lineIndex == first.lineIndex && car.crossing > first.crossing);
  if (car.laps < first.laps && behind)
    SetTracked(cars, index, &TCompetitorInfo::LapsBehindLeader, car.lapsBehindLeader, first.laps - car.laps);
}

constexpr int32_t kWalk = -1;

// The place in OnTrackOrder (from 1) of the car the combined order starts from in a race; 0 none.
// `highestLap` is the highest CurrentLap on track before the start-lap corrections;
// `leadCandidate(yellow)` gives the place from the kept lead order, or kWalk to walk the order.
template <class LeadCandidate>
int32_t LeaderPlace(Session& session, const std::vector<TrackCar>& field, int32_t highestLap,
                    LeadCandidate&& leadCandidate) {
  if (!DisplayIsRace(session) || session.DisplayOrder.Length() <= 1 ||
      !session.DisplayCompetitors.InRange(session.DisplayOrder[1].CompetitorIndex))
    return 0;
  const QString& flag = session.DisplaySessionInfo.FlagStatus;
  const bool byRank = flag == QLatin1String("U") || session.DisplayOrder[1].Laps < 1;
  const bool yellow = flag == QLatin1String("Y");
  // The start-lap corrections can only matter while the highest lap is 1 or less: walk then.
  if (!byRank && highestLap > 1) {
    const int32_t found = leadCandidate(yellow);
    if (found != kWalk) return found;
  }
  const TArrayOfScoreboard& onTrack = session.OnTrackOrder;
  for (int32_t p = 1; p < onTrack.Length(); ++p) {
    const TrackCar& car = field[static_cast<size_t>(onTrack[p].CompetitorIndex)];
    const bool leads = byRank ? car.rank == 1 : car.currentLap >= highestLap || (yellow && car.safetyCar);
    if (leads) return p;
  }
  return 0;
}

// The combined order written from the on-track and pit lane orders: every entry (`changed` null),
// or the entries that differ from the combined order kept and the cars that left it.
template <class Place>
void CombineWhole(LaneOrders& o, TArrayOfScoreboard& combined, const TArrayOfScoreboard& onTrack,
                  const TArrayOfScoreboard& pitLane, int32_t firstPos, const CarList* changed,
                  std::vector<TrackCar>& field, Place& place) {
  const int32_t onCount = onTrack.Length() - 1;
  // In a race the combined order runs round the track from the track leader; the pit lane follows.
  std::vector<TScoreboard>& next = o.next;
  next.clear();
  next.insert(next.end(), onTrack.begin() + std::min(firstPos, onCount + 1), onTrack.end());
  next.insert(next.end(), onTrack.begin() + 1, onTrack.begin() + std::min(firstPos, onCount + 1));
  next.insert(next.end(), pitLane.begin() + 1, pitLane.end());
  const auto total = static_cast<int32_t>(next.size());
  combined.SetLength(total + 1);
  if (!changed) {
    std::copy(next.begin(), next.end(), combined.begin() + 1);
    // A car in neither order has no place.
    thread_local std::vector<int32_t> places;
    places.assign(field.size(), 0);
    for (int32_t e = 0; e < total; ++e)
      places[static_cast<size_t>(next[static_cast<size_t>(e)].CompetitorIndex)] = e + 1;
    for (size_t i = 0; i < field.size(); ++i) place(static_cast<int32_t>(i), places[i]);
  } else {
    const std::vector<TScoreboard>& old = o.combined;
    const auto oldTotal = static_cast<int32_t>(old.size());
    auto same = [](const TScoreboard& a, const TScoreboard& b) {
      return a.CompetitorIndex == b.CompetitorIndex && a.Laps == b.Laps;
    };
    int32_t first = 0;
    while (first < std::min(total, oldTotal) && same(old[static_cast<size_t>(first)], next[static_cast<size_t>(first)]))
      ++first;
    int32_t lastNew = total - 1;
    int32_t lastOld = oldTotal - 1;
    if (total == oldTotal) {
      while (lastNew >= first && same(old[static_cast<size_t>(lastNew)], next[static_cast<size_t>(lastNew)])) --lastNew;
      lastOld = lastNew;
    }
    for (int32_t e = first; e <= lastNew; ++e) {
      combined[e + 1] = next[static_cast<size_t>(e)];
      place(next[static_cast<size_t>(e)].CompetitorIndex, e + 1);
    }
    // A car that stood in the span and was not placed again has left the order.
    for (int32_t e = first; e <= lastOld; ++e) {
      const int32_t index = old[static_cast<size_t>(e)].CompetitorIndex;
      if (field[static_cast<size_t>(index)].trackAndPitPosition == e + 1 &&
          (e >= total || next[static_cast<size_t>(e)].CompetitorIndex != index))
        place(index, 0);
    }
    for (const int32_t c : changed->cars)
      if (LaneOf(field[static_cast<size_t>(c)]) == Lane::None) place(c, 0);
  }
  o.combined.swap(next);
}

// The word is written, never kept by the order: lapped cars behind the first car on the road.
void LapsBehindFirst(Session& session, LaneOrders& o, ArrayOfCompetitors& cars, std::vector<TrackCar>& field,
                     int32_t firstPos, const CarList* changed) {
  const TArrayOfScoreboard& onTrack = session.OnTrackOrder;
  const TArrayOfScoreboard& combined = session.TrackAndPitOrder;
  const int32_t onCount = onTrack.Length() - 1;
  if (onCount <= 0) {
    o.first = -1;
    return;
  }
  const int32_t firstCar = combined[1].CompetitorIndex;
  const TrackCar& first = field[static_cast<size_t>(firstCar)];
  if (!changed || firstCar != o.first || changed->Has(firstCar)) {
    for (int32_t p = firstPos + 1; p <= onCount; ++p) MarkLapped(cars, field, first, onTrack[p].CompetitorIndex);
  } else {
    // The others stand where they stood against the first car: only the changed ones can differ.
    for (const int32_t c : changed->cars)
      if (LaneOf(field[static_cast<size_t>(c)]) == Lane::Track && OnTrackBefore(o.keys, firstCar, c))
        MarkLapped(cars, field, first, c);
  }
  o.first = firstCar;
}

// Steps 4 to 7 of a build, from the on-track and pit lane orders as written: the combined order
// from the leader's place, each car's place in it and the lapped cars. `changed` null: a whole build
// (every car placed, every car behind the first walked); otherwise only the entries that differ from
// the combined order kept, and the changed cars, are written.
void CombineLaneOrders(Session& session, LaneOrders& o, ArrayOfCompetitors& cars, std::vector<TrackCar>& field,
                       int32_t leaderPos, const CarList* changed) {
  const TArrayOfScoreboard& onTrack = session.OnTrackOrder;
  const TArrayOfScoreboard& pitLane = session.PitLaneOrder;
  const int32_t onCount = onTrack.Length() - 1;
  const int32_t pitCount = pitLane.Length() - 1;
  const int32_t firstPos = leaderPos > 0 ? leaderPos : 1;
  TArrayOfScoreboard& combined = session.TrackAndPitOrder;
  auto place = [&](int32_t index, int32_t value) {
    SetTracked(cars, index, &TCompetitorInfo::TrackAndPitPosition,
               field[static_cast<size_t>(index)].trackAndPitPosition, value);
  };
  const bool sameFrame = changed && firstPos == o.firstPos && onCount == o.onCount && pitCount == o.pitCount &&
                         static_cast<int32_t>(o.combined.size()) == onCount + pitCount;
  if (sameFrame) {
    // The same cars from the same place: only the entries of the spans that moved change, at their
    // places round the track from the leader.
    combined.SetLength(onCount + pitCount + 1);
    auto put = [&](int32_t e, const TScoreboard& entry) {
      o.combined[static_cast<size_t>(e)] = entry;
      combined[e + 1] = entry;
      place(entry.CompetitorIndex, e + 1);
    };
    const int32_t onLast = std::min(o.onTrack.Last(), onCount - 1);
    for (int32_t q = o.onTrack.First(); q <= onLast; ++q)
      put(q + 1 >= firstPos ? q + 1 - firstPos : q + 1 - firstPos + onCount, onTrack[q + 1]);
    const int32_t pitLast = std::min(o.pitLane.Last(), pitCount - 1);
    for (int32_t q = o.pitLane.First(); q <= pitLast; ++q) put(onCount + q, pitLane[q + 1]);
    for (const int32_t c : changed->cars)
      if (LaneOf(field[static_cast<size_t>(c)]) == Lane::None) place(c, 0);
  } else {
    CombineWhole(o, combined, onTrack, pitLane, firstPos, changed, field, place);
  }
  o.firstPos = firstPos;
  o.onCount = onCount;
  o.pitCount = pitCount;
  o.combinedWritten.Take(combined);
  LapsBehindFirst(session, o, cars, field, firstPos, changed);
}

// The lane orders built from the whole copy; kept for the next build when their rules sort.
void WholeLaneOrders(Session& session, LaneOrders& o, ArrayOfCompetitors& cars, std::vector<TrackCar>& field,
                     bool merge) {
  const int32_t n = cars.Length();
  const double start = session.LiveSessionInfo.StartDateTime;
  o.n = n;
  o.merge = merge;
  o.pitInLine = session.PitInLineIndex;
  o.start = start;
  o.keys.resize(static_cast<size_t>(n));
  o.laps.resize(static_cast<size_t>(n));
  o.lanes.assign(static_cast<size_t>(n), Lane::None);
  o.safety.clear();
  o.onTrack.cars.clear();
  o.pitLane.cars.clear();
  o.unsorted = 0;
  // 1. Deal the cars out to the track and the pit lane.
  int32_t highestLap = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TrackCar& car = field[static_cast<size_t>(i)];
    const Lane lane = LaneOf(car);
    o.lanes[static_cast<size_t>(i)] = lane;
    o.keys[static_cast<size_t>(i)] = LaneKeyOf(car, merge);
    if (car.safetyCar) o.safety.push_back(i);
    if (lane == Lane::None) continue;
    o.unsorted += PassUnsorted(lane, o.keys[static_cast<size_t>(i)], merge);
    if (lane == Lane::Pit) {
      o.pitLane.cars.push_back(i);
      continue;
    }
    if (o.onTrack.cars.empty() || car.currentLap > highestLap) highestLap = car.currentLap;
    o.onTrack.cars.push_back(i);
  }
  const auto onCount = static_cast<int32_t>(o.onTrack.cars.size());
  const auto pitCount = static_cast<int32_t>(o.pitLane.cars.size());
  TArrayOfScoreboard& onTrack = session.OnTrackOrder;
  TArrayOfScoreboard& pitLane = session.PitLaneOrder;
  onTrack.SetLength(onCount + 1);
  pitLane.SetLength(pitCount + 1);
  const bool sorted = o.unsorted == 0 && Tuning().TrackOrdersFromLastOrder;
  if (sorted) {
    // The rules are strict weak orders here: sorting by them, then by table index, gives what the
    // insertion walk in table order gives.
    std::sort(o.onTrack.cars.begin(), o.onTrack.cars.end(),
              [&o](int32_t x, int32_t y) { return OnTrackBefore(o.keys, x, y); });
    std::sort(o.pitLane.cars.begin(), o.pitLane.cars.end(),
              [&o](int32_t x, int32_t y) { return PitLaneBefore(o.keys, o.merge, o.pitInLine, x, y); });
    for (int32_t k = 0; k < onCount; ++k) onTrack[k + 1] = TScoreboard{o.onTrack.cars[static_cast<size_t>(k)], 0};
    for (int32_t k = 0; k < pitCount; ++k) pitLane[k + 1] = TScoreboard{o.pitLane.cars[static_cast<size_t>(k)], 0};
  } else {
    const std::vector<LaneKey>& keys = o.keys;
    auto at = [&keys](int32_t c) -> const LaneKey& { return keys[static_cast<size_t>(c)]; };
    auto onTrackRule = [](const LaneKey& a, const LaneKey& b) {
      if (a.line != b.line) return a.line > b.line;
      if (a.pass < b.pass) return true;
      return a.pass <= 0 && b.pass <= 0 && a.rank < b.rank;
    };
    auto mergedPitRule = [](const LaneKey& a, const LaneKey& b) {
      return a.pitIn > 0 && (b.pitIn <= 0 || a.pitIn < b.pitIn);
    };
    auto pitRule = [&session](const LaneKey& a, const LaneKey& b) {
      const bool pastA = a.line >= session.PitInLineIndex;
      const bool pastB = b.line >= session.PitInLineIndex;
      if (pastA != pastB) return pastA;
      return a.line > b.line || (a.line == b.line && a.pass < b.pass);
    };
    for (int32_t k = 0; k < onCount; ++k)
      InsertIntoOrderWith(onTrack, k + 1, o.onTrack.cars[static_cast<size_t>(k)], at, onTrackRule);
    for (int32_t k = 0; k < pitCount; ++k) {
      const int32_t c = o.pitLane.cars[static_cast<size_t>(k)];
      if (merge)
        InsertIntoOrderWith(pitLane, k + 1, c, at, mergedPitRule);
      else
        InsertIntoOrderWith(pitLane, k + 1, c, at, pitRule);
    }
  }
  // 3. The start-lap corrections, and each entry's lap.
  for (int32_t p = 1; p <= onCount; ++p) {
    const int32_t index = onTrack[p].CompetitorIndex;
    TrackCar& car = field[static_cast<size_t>(index)];
    if (car.laps < 1) CorrectStartLap(TrackCars(session), cars, car, index, start);
    onTrack[p].Laps = car.currentLap;
  }
  for (int32_t p = 1; p <= pitCount; ++p)
    pitLane[p].Laps = field[static_cast<size_t>(pitLane[p].CompetitorIndex)].currentLap;
  for (int32_t i = 0; i < n; ++i) o.laps[static_cast<size_t>(i)] = field[static_cast<size_t>(i)].currentLap;
  if (sorted) {
    o.lead.cars = o.onTrack.cars;
    std::sort(o.lead.cars.begin(), o.lead.cars.end(), [&o](int32_t x, int32_t y) { return LeadBefore(o, x, y); });
  }
  o.onWritten.Take(onTrack);
  o.pitWritten.Take(pitLane);
  const int32_t leaderPos = LeaderPlace(session, field, highestLap, [](bool) { return kWalk; });
  CombineLaneOrders(session, o, cars, field, leaderPos, nullptr);
  o.wholeReads = TrackCars(session).wholeReads;
  o.valid = sorted;
  TrackCars(session).forTrackOrders.Clear();
}

// Car `c`, at place `at` of the order of `lane` (when it was in it), to its place there now that it
// went from lane `was` to lane `now`.
template <class Less>
void Relocate(SortedCars& order, Lane lane, Lane was, Lane now, int32_t at, int32_t c, Less& less) {
  if (was == lane && now == lane)
    order.Move(at, less);
  else if (was == lane)
    order.Erase(at);
  else if (now == lane)
    order.Insert(c, less);
}

// The lane orders moved on from the kept ones by the cars whose copy changed; false when they
// cannot be (the caller builds them whole): a setting they read changed, a passing time the rules
// cannot sort, or someone else wrote an order.
bool FollowLaneOrders(Session& session, LaneOrders& o, ArrayOfCompetitors& cars, std::vector<TrackCar>& field,
                      bool merge) {
  const int32_t n = cars.Length();
  TrackCarTable& t = TrackCars(session);
  const double start = session.LiveSessionInfo.StartDateTime;
  if (!o.valid || !Tuning().TrackOrdersFromLastOrder || o.wholeReads != t.wholeReads || o.n != n || o.merge != merge ||
      o.pitInLine != session.PitInLineIndex || !(o.start == start) || !o.onWritten.Same(session.OnTrackOrder) ||
      !o.pitWritten.Same(session.PitLaneOrder) || !o.combinedWritten.Same(session.TrackAndPitOrder))
    return false;
  const std::vector<int32_t>& changed = t.forTrackOrders.cars;
  // Whatever can refuse is settled before anything is written.
  int32_t unsorted = o.unsorted;
  for (const int32_t c : changed) {
    if (c >= n) return false;
    const TrackCar& car = field[static_cast<size_t>(c)];
    unsorted += PassUnsorted(LaneOf(car), LaneKeyOf(car, merge), merge) -
                PassUnsorted(o.lanes[static_cast<size_t>(c)], o.keys[static_cast<size_t>(c)], merge);
  }
  if (unsorted != 0) return false;
  auto onBefore = [&o](int32_t x, int32_t y) { return OnTrackBefore(o.keys, x, y); };
  auto pitBefore = [&o](int32_t x, int32_t y) { return PitLaneBefore(o.keys, o.merge, o.pitInLine, x, y); };
  auto leadBefore = [&o](int32_t x, int32_t y) { return LeadBefore(o, x, y); };
  // 1. The changed cars leave the lead order: the highest lap is that of the others and of the
  // changed cars before their start-lap corrections.
  for (const int32_t c : changed) {
    if (o.lanes[static_cast<size_t>(c)] != Lane::Track) continue;
    const int32_t at = o.lead.Find(c, leadBefore);
    if (at < 0) return false;
    o.lead.Erase(at);
  }
  bool anyOnTrack = !o.lead.cars.empty();
  int32_t highestLap = anyOnTrack ? o.laps[static_cast<size_t>(o.lead.cars.front())] : 0;
  for (const int32_t c : changed) {
    const TrackCar& car = field[static_cast<size_t>(c)];
    if (LaneOf(car) != Lane::Track) continue;
    if (!anyOnTrack || car.currentLap > highestLap) highestLap = car.currentLap;
    anyOnTrack = true;
  }
  // 2. Each changed car to its new places.
  o.onTrack.ResetSpan();
  o.pitLane.ResetSpan();
  for (const int32_t c : changed) {
    TrackCar& car = field[static_cast<size_t>(c)];
    const Lane was = o.lanes[static_cast<size_t>(c)];
    const Lane now = LaneOf(car);
    int32_t onAt = -1;
    int32_t pitAt = -1;
    if (was == Lane::Track && (onAt = o.onTrack.Find(c, onBefore)) < 0) return false;
    if (was == Lane::Pit && (pitAt = o.pitLane.Find(c, pitBefore)) < 0) return false;
    o.keys[static_cast<size_t>(c)] = LaneKeyOf(car, merge);
    o.lanes[static_cast<size_t>(c)] = now;
    if (now == Lane::Track) CorrectStartLap(t, cars, car, c, start);
    o.laps[static_cast<size_t>(c)] = car.currentLap;
    Relocate(o.onTrack, Lane::Track, was, now, onAt, c, onBefore);
    Relocate(o.pitLane, Lane::Pit, was, now, pitAt, c, pitBefore);
    if (now == Lane::Track) o.lead.Insert(c, leadBefore);
    const auto safety = std::find(o.safety.begin(), o.safety.end(), c);
    if (car.safetyCar && safety == o.safety.end()) o.safety.push_back(c);
    if (!car.safetyCar && safety != o.safety.end()) o.safety.erase(safety);
  }
  o.unsorted = unsorted;
  // 3. The entries that moved, with their laps.
  auto lapOf = [&field](int32_t car) { return field[static_cast<size_t>(car)].currentLap; };
  WriteSpan(session.OnTrackOrder, o.onTrack, o.onTrack.First(), o.onTrack.Last(), lapOf);
  WriteSpan(session.PitLaneOrder, o.pitLane, o.pitLane.First(), o.pitLane.Last(), lapOf);
  o.onWritten.Take(session.OnTrackOrder);
  o.pitWritten.Take(session.PitLaneOrder);
  // 4. The leader on the road: the first car on the highest lap, or under a yellow a safety car
  // before it.
  auto leadCandidate = [&](bool yellow) {
    int32_t candidate = -1;
    if (!o.lead.cars.empty() && o.laps[static_cast<size_t>(o.lead.cars.front())] >= highestLap)
      candidate = o.lead.cars.front();
    if (yellow)
      for (const int32_t sc : o.safety)
        if (o.lanes[static_cast<size_t>(sc)] == Lane::Track && (candidate < 0 || onBefore(sc, candidate)))
          candidate = sc;
    return candidate < 0 ? 0 : o.onTrack.Find(candidate, onBefore) + 1;
  };
  CombineLaneOrders(session, o, cars, field, LeaderPlace(session, field, highestLap, leadCandidate), &t.forTrackOrders);
  t.forTrackOrders.Clear();
  ++Tuning().KeptTrackOrderBuilds;
  return true;
}

}  // namespace

// The track orders' part of a session's derived state: the copy of the cars and the orders as last
// sorted.
struct TrackOrderState {
  TrackCarTable cars;
  PositionOrder position;
  LaneOrders lanes;
};

void DerivedStateDeleter::operator()(TrackOrderState* state) const { delete state; }

namespace {

TrackCarTable& TrackCars(Session& session) { return DerivedPart(session.Derived.TrackOrders).cars; }

}  // namespace

void NoteTrackOrderCar(Session& session, int32_t index) {
  TrackCarTable& t = TrackCars(session);
  if (index < 0 || t.following == 0) return;
  t.touched.Add(index);
}

void NextTrackOrderPacket(Session& session) {
  TrackCarTable& t = TrackCars(session);
  const ArrayOfCompetitors& cars = session.DisplayCompetitors;
  if (InStep(session, t, cars)) {
    // What the last packet changed of its car after its last build.
    for (const int32_t c : t.touched.cars)
      if (c < cars.Length()) ReadAgain(t, cars, c);
  } else {
    t.valid = false;
  }
  t.touched.Clear();
}

void ForgetTrackOrderCars(Session& session) {
  // A session that built no track order has nothing to forget.
  if (session.Derived.TrackOrders) session.Derived.TrackOrders->cars.valid = false;
}

TrackOrderFollowing::TrackOrderFollowing(Session& session) : session_(session) {
  TrackCarTable& t = TrackCars(session_);
  ++t.following;
  t.valid = false;
  t.touched.Clear();
}

TrackOrderFollowing::~TrackOrderFollowing() {
  TrackCarTable& t = TrackCars(session_);
  --t.following;
  t.valid = false;
  t.touched.Clear();
}

void BuildTimeLimitOrder(Session& session) {
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  // Wide arithmetic: a runaway lap time must not overflow the "two laps ago" test.
  const double now = session.DisplaySessionInfo.ElapsedTime * 1000.0 * session.DisplaySessionInfo.TimeScale;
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
      session, session.TimeLimitOrder, [](const TCompetitorInfo&) { return true; }, rule);
  ClassPlaces classes(session);
  for (int32_t k = 1; k <= count; ++k) {
    TCompetitorInfo& car = cars[session.TimeLimitOrder[k].CompetitorIndex];
    car.LastLapRank = k;
    car.LastLapClassRank = classes.Next(car);
  }
}

void BuildTrackPositionOrder(Session& session) {
  const QString& flag = session.DisplaySessionInfo.FlagStatus;
  if (flag.isEmpty() || flag.startsWith(u'C') || flag.startsWith(u'U')) return;
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  std::vector<TrackCar>& field = SyncTrackCars(session, cars);
  const bool race = DisplayIsRace(session);
  const bool vir = session.DisplaySessionInfo.TrackName == QLatin1String("VIR");
  PositionOrder& kept = DerivedPart(session.Derived.TrackOrders).position;
  if (race && FollowPositionOrder(session, kept, cars, field, vir)) return;
  kept.valid = false;
  ++Tuning().WholeTrackOrderBuilds;
  TrackCars(session).forPositionOrder.Clear();
  const int32_t n = cars.Length();
  TArrayOfScoreboard& order = session.TrackPositionOrder;
  int32_t count = 0;
  if (race) {
    kept.keys.resize(static_cast<size_t>(n));
    kept.classes.resize(static_cast<size_t>(n));
    kept.listed.resize(static_cast<size_t>(n));
    std::vector<int32_t>& members = kept.sorted.cars;
    members.clear();
    bool linesKnown = true;
    for (int32_t i = 0; i < n; ++i) {
      const TrackCar& c = field[static_cast<size_t>(i)];
      kept.keys[static_cast<size_t>(i)] = PositionKeyOf(session, c, vir);
      kept.classes[static_cast<size_t>(i)] = c.classNr;
      kept.listed[static_cast<size_t>(i)] = c.listed;
      if (!c.listed) continue;
      members.push_back(i);
      linesKnown = linesKnown && c.lineIndex >= 0;
    }
    count = static_cast<int32_t>(members.size());
    order.SetLength(count + 1);
    if (linesKnown && Tuning().TrackOrdersFromLastOrder) {
      // With every line index 0+ the rule is lap, line, crossing time and time of day in turn.
      std::sort(members.begin(), members.end(), [&kept](int32_t x, int32_t y) { return PositionBefore(kept, x, y); });
      for (int32_t k = 0; k < count; ++k) order[k + 1] = TScoreboard{members[static_cast<size_t>(k)], 0};
      kept.valid = true;
    } else {
      const std::vector<PositionKey>& keys = kept.keys;
      for (int32_t k = 0; k < count; ++k)
        InsertIntoOrderWith(
            order, k + 1, members[static_cast<size_t>(k)],
            [&keys](int32_t c) -> const PositionKey& { return keys[static_cast<size_t>(c)]; },
            [](const PositionKey& a, const PositionKey& b) {
              if (a.lap != b.lap) return a.lap > b.lap;
              if (a.line != b.line) return a.line >= 0 && b.line >= 0 && a.line > b.line;
              if (a.crossing != b.crossing) return a.crossing < b.crossing;
              return a.tod < b.tod;
            });
    }
  } else {
    auto takeAll = [](const TCompetitorInfo&) { return true; };
    auto keyOf = [](const TCompetitorInfo& c) { return c.ProvisionalBestTime; };
    count = BuildOrder(session, order, takeAll, keyOf, [](int32_t a, int32_t b) {
      if (a <= 0) return false;
      return b <= 0 || a < b;
    });
  }
  ClassPlaces classes(session);
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t index = order[k].CompetitorIndex;
    PlaceOnTrack(session, cars, field, index, k, race, classes.Next(field[static_cast<size_t>(index)].classNr));
  }
  if (!kept.valid) return;
  kept.n = n;
  kept.vir = vir;
  kept.pitOutLine = session.PitOutLineIndex;
  kept.lapEndLine = session.TrackData.LapEndLineIndex;
  kept.classCount = session.ClassLeaders.Length();
  kept.wholeReads = TrackCars(session).wholeReads;
  kept.written.Take(order);
}

void BuildValidLapOrder(Session& session) {
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  const int32_t count = BuildOrder(
      session, session.ValidLapOrder, [](const TCompetitorInfo& c) { return c.NTFTime > 0 || IsTimed(c); },
      [](const TCompetitorInfo& a, const TCompetitorInfo& b) {
        return GoesBeforeByBestTime(a.NTFTime, b.NTFTime, a, b);
      });
  for (int32_t k = 1; k <= count; ++k) cars[session.ValidLapOrder[k].CompetitorIndex].NTR = k;
}

void BuildBestLapOrder(Session& session) { BuildBestLapOrder(session, session.DisplayCompetitors); }

void BuildBestLapOrder(Session& session, ArrayOfCompetitors& cars) {
  const int32_t count = BuildOrderOver(
      cars, session.BestLapOrder, [](const TCompetitorInfo& c) { return c.OverallBestTime > 0 || IsTimed(c); },
      [](const TCompetitorInfo& a, const TCompetitorInfo& b) {
        return GoesBeforeByBestTime(a.OverallBestTime, b.OverallBestTime, a, b);
      });
  for (int32_t k = 1; k <= count; ++k) {
    TCompetitorInfo& car = cars[session.BestLapOrder[k].CompetitorIndex];
    car.OverallRank = k;
    session.BestLapOrder[k].Laps = car.Laps;
  }
}

void BuildTrackOrders(Session& session, bool MergePitLane) {
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  if (cars.Length() == 0) return;
  std::vector<TrackCar>& field = SyncTrackCars(session, cars);
  LaneOrders& kept = DerivedPart(session.Derived.TrackOrders).lanes;
  if (!FollowLaneOrders(session, kept, cars, field, MergePitLane)) {
    WholeLaneOrders(session, kept, cars, field, MergePitLane);
    ++Tuning().WholeTrackOrderBuilds;
  }
  RefreshTeamCarCopy(session, cars);
}

TArrayOfScoreboard PitEntryOrder(Session& session, const TArrayOfScoreboard& pitLane) {
  TArrayOfScoreboard order = pitLane.Copy();
  if (order.Length() < 3) return order;
  const auto pitIn = [&session](const TScoreboard& entry) {
    const int32_t k = entry.CompetitorIndex;
    const int32_t t = session.DisplayCompetitors.InRange(k) ? LastPitInTime(session.DisplayCompetitors[k]) : 0;
    return t > 0 ? int64_t(t) : std::numeric_limits<int64_t>::max();
  };
  std::stable_sort(order.begin() + 1, order.end(),
                   [&pitIn](const TScoreboard& a, const TScoreboard& b) { return pitIn(a) < pitIn(b); });
  return order;
}
