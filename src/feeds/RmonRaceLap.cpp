// The completed lap of a race record $G: lap time, fuel used, the lap's entry and status letter, its
// slot in the lap chart and the car's current lap.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonSupport.h"
#include "model/BestLaps.h"
#include "model/FuelWindows.h"
#include "model/LapDetails.h"
#include "model/ModelTuning.h"
#include "model/Session.h"
#include "model/LapPositionLists.h"
#include "platform/DateTime.h"
#include "platform/DayCount.h"

namespace {

int64_t DayMs(Session& session) {
  const int64_t scale = TimeScaleOf(session.LiveSessionInfo);
  return int64_t{MSecsPerDay} * scale;
}

bool StartsWithAny(const QString& text, QStringView letters) {
  return !text.isEmpty() && letters.contains(text.front());
}

// Line names compare exactly; an empty name is no line, so a car that crossed nothing is on none.
bool SameLine(const QString& a, const QString& b) { return !a.isEmpty() && a == b; }

template <class T>
void AssignShared(T& to, const T& from) {
  if (!to.isSharedWith(from)) to = from;
}
template <class T>
void AssignShared(DynArray<T>& to, const DynArray<T>& from) {
  if (!to.SharesWith(from)) to = from;
}

}  // namespace

namespace {

using Key = std::pair<int64_t, int32_t>;

// What a car's best-lap list was built from: the list and lap array it followed, the time each lap
// had when it was placed, and the list's (time, lap) keys in list order. Lap indexes break ties, so
// the order is total and a lap's place is found by a binary search.
struct BestLapKeys {
  std::pair<const void*, const void*> list{};
  const void* laps = nullptr;
  std::vector<int64_t> timeOfLap;
  std::vector<Key> sorted;
};

int32_t PlaceOf(const std::vector<Key>& sorted, const Key& key) {
  return static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
}

// Lap `lap`, placed under the time it was placed with, goes to its place under `time`: only the laps
// between the two places move (a lap that gets its time moves from among the laps without one, at the
// front, and a whole erase and insert would shift every lap of a long race twice).
void MoveKey(BestLapKeys& keys, std::vector<int32_t>& order, int32_t lap, int64_t time) {
  const Key oldKey{keys.timeOfLap[size_t(lap)], lap};
  const Key newKey{time, lap};
  keys.timeOfLap[size_t(lap)] = time;
  const int32_t from = PlaceOf(keys.sorted, oldKey);
  const auto s = keys.sorted.begin();
  const auto o = order.begin();
  if (newKey < oldKey) {
    const auto to = static_cast<int32_t>(std::lower_bound(s, s + from, newKey) - s);
    std::rotate(s + to, s + from, s + from + 1);
    std::rotate(o + to, o + from, o + from + 1);
    keys.sorted[size_t(to)] = newKey;
  } else {
    const auto to = static_cast<int32_t>(std::lower_bound(s + from + 1, keys.sorted.end(), newKey) - s) - 1;
    std::rotate(s + from, s + from + 1, s + to + 1);
    std::rotate(o + from, o + from + 1, o + to + 1);
    keys.sorted[size_t(to)] = newKey;
  }
}

// Whether `best` is still the list the keys describe: the same copies and order, kept by lap, and
// entries that agree at both ends and in the middle (another writer of BestLaps builds a new list).
bool KeysDescribe(const BestLapKeys& keys, const BestLapList& best) {
  const int32_t n = best.Length();
  if (n == 0 || !best.BySlotKey() || keys.list != best.Identity() || static_cast<int32_t>(keys.sorted.size()) != n)
    return false;
  for (const int32_t i : {0, n / 2, n - 1}) {
    const Key& key = keys.sorted[size_t(i)];
    if (best.SlotAt(i) != key.second || best[i].LapTime != key.first) return false;
  }
  return true;
}

// The keys of every car of a session, by competitor index: the session's own, so that two sessions
// decoded side by side never read each other's.
struct BestLapKeyState {
  std::vector<BestLapKeys> perCar;
};

std::vector<BestLapKeys>& KeysByCar(Session& session) {
  std::shared_ptr<void>& part = session.Derived.BestLapKeys;
  if (!part) part = std::make_shared<BestLapKeyState>();
  return static_cast<BestLapKeyState*>(part.get())->perCar;
}

void RebuildBestLaps(TCompetitorInfo& car, BestLapKeys& keys) {
  const TLapTimesArray& laps = car.LapTimes;
  const int32_t n = laps.Length();
  keys.timeOfLap.resize(size_t(n));
  keys.sorted.clear();
  for (int32_t lap = 0; lap < n; ++lap) {
    keys.timeOfLap[size_t(lap)] = laps[lap].LapTime;
    keys.sorted.emplace_back(laps[lap].LapTime, lap);
  }
  std::sort(keys.sorted.begin(), keys.sorted.end());
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[size_t(i)] = keys.sorted[size_t(i)].second;
  // Each lap's copy sits in the slot of its lap; laps without records stay without storage.
  car.BestLaps.Set(laps.Copy(), std::move(order), true);
}

}  // namespace

void CopyLap(TLapTimes& to, const TLapTimes& from) {
  static_assert(sizeof(TLapTimes) == 480, "a field was added to TLapTimes: copy it here too");
  to.Rank = from.Rank;
  to.ClassRank = from.ClassRank;
  to.Lap = from.Lap;
  to.LapTime = from.LapTime;
  to.ElapsedTime = from.ElapsedTime;
  to.TOD = from.TOD;
  AssignShared(to.BehindLeader, from.BehindLeader);
  AssignShared(to.BehindPrev, from.BehindPrev);
  to.Passes = from.Passes;
  to.Field48 = from.Field48;
  AssignShared(to.LapStatus, from.LapStatus);
  AssignShared(to.TrackStatus, from.TrackStatus);
  AssignShared(to.Driver, from.Driver);
  to.GapOnTrack = from.GapOnTrack;
  to.MinimumGap = from.MinimumGap;
  to.MinGapOnStraights = from.MinGapOnStraights;
  AssignShared(to.PriorCar, from.PriorCar);
  AssignShared(to.TowCar, from.TowCar);
  to.LeaderLap = from.LeaderLap;
  to.ClassLeaderLap = from.ClassLeaderLap;
  to.Reserved92 = from.Reserved92;
  to.FuelUsed = from.FuelUsed;
  to.TotalFuelUsed = from.TotalFuelUsed;
  AssignShared(to.TireType, from.TireType);
  to.Reserved132 = from.Reserved132;
  to.PushToPass = from.PushToPass;
  to.OvertakeUses = from.OvertakeUses;
  to.Reserved144 = from.Reserved144;
  to.TrackTemp = from.TrackTemp;
  to.AmbTemp = from.AmbTemp;
  to.Humidity = from.Humidity;
  to.Pressure = from.Pressure;
  to.WindSpeed = from.WindSpeed;
  AssignShared(to.WindDirection, from.WindDirection);
  to.EveningBeforeElapsed = from.EveningBeforeElapsed;
  to.WindChill = from.WindChill;
  to.RainToday = from.RainToday;
  to.RainYesterday = from.RainYesterday;
  to.RoundStartElapsed = from.RoundStartElapsed;
  to.Reserved234 = from.Reserved234;
  AssignShared(to.SectionTimes, from.SectionTimes);
  AssignShared(to.Crossings, from.Crossings);
  to.Reserved258 = from.Reserved258;
  to.LapDateTime = from.LapDateTime;
}

void RefreshBestLaps(Session& session, TCompetitorInfo& car, int32_t index) {
  // The laps are judged first: the list's entries carry their gaps. The average follows every lap
  // written, as a load computes it, not only the passings.
  JudgeNewLaps(session, car, index);
  car.AverageLapTime = KeptAverageLapTime(session, car.LapTimes, index);
  // Keys per competitor index; a car without an index gets a list built afresh.
  std::vector<BestLapKeys>& perCar = KeysByCar(session);
  BestLapKeys scratch;
  if (!Tuning().KeptLapFigures) index = -1;
  const TLapTimesArray& laps = car.LapTimes;
  BestLapList& best = car.BestLaps;
  const int32_t n = laps.Length();
  auto [low, high] = car.LapTimes.TakeWritten(TLapTimesArray::WrittenReader::BestLaps);
  if (index >= 0 && perCar.size() <= size_t(index)) perCar.resize(size_t(index) + 1);
  // A list that is mostly laps without records (a count that jumped) is sorted afresh each time:
  // keys kept for it would cost more than the laps it holds.
  if (index >= 0 && laps.StoredCount() < n / 2) {
    perCar[size_t(index)] = BestLapKeys{};
    index = -1;
  }
  BestLapKeys& keys = index >= 0 ? perCar[size_t(index)] : scratch;
  const int32_t known = static_cast<int32_t>(keys.timeOfLap.size());
  if (n == 0) {
    best.Clear();
    keys = BestLapKeys{};
    return;
  }
  if (index < 0 || n < known || !KeysDescribe(keys, best) || known == 0) {
    RebuildBestLaps(car, keys);
    keys.list = best.Identity();
    keys.laps = laps.Identity();
    return;
  }

  // Laps whose time moved since they were placed leave their place; they and the new laps are
  // placed by their time. Only the laps written since the last refresh are read (all of them when
  // the car has another lap array now), and the last ones, which a record may still be filling in.
  if (keys.laps != laps.Identity()) {
    low = 0;
    high = known - 1;
  }
  // Kept per thread so that a refresh allocates nothing; a session read on a worker has its own.
  thread_local std::vector<int32_t> moved;
  moved.clear();
  const auto readLap = [&](int32_t lap) {
    if (laps[lap].LapTime != keys.timeOfLap[size_t(lap)]) moved.push_back(lap);
  };
  for (int32_t lap = std::max(0, low); lap <= high && lap < known; ++lap) readLap(lap);
  for (int32_t lap = std::max({0, known - 3, high + 1}); lap < known; ++lap) readLap(lap);
  std::vector<int32_t>& order = best.OwnOrder();
  for (const int32_t lap : moved) MoveKey(keys, order, lap, laps[lap].LapTime);
  keys.timeOfLap.resize(size_t(n));
  for (int32_t lap = known; lap < n; ++lap) {
    moved.push_back(lap);
    const Key key{laps[lap].LapTime, lap};
    keys.timeOfLap[size_t(lap)] = key.first;
    const int32_t place = PlaceOf(keys.sorted, key);
    keys.sorted.insert(keys.sorted.begin() + place, key);
    order.insert(order.begin() + place, lap);
  }
  // The list stops sharing before its entries change (a copy of the record keeps what it had).
  TLapTimesArray& copies = best.OwnSlots();
  if (copies.Length() < n) copies.SetLength(n);
  for (const int32_t lap : moved) {
    if (laps.IsStored(lap))
      CopyLap(copies[lap], laps[lap]);
    else if (copies.IsStored(lap))
      copies[lap] = TLapTimes{};
  }

  // The laps just completed still gain fields after their time, and a record may write a lap before
  // them (a passing before its standing, a lap restated): the entries of the laps written follow them.
  for (int32_t lap = std::max(0, low); lap <= high && lap < known && lap < n; ++lap)
    if (laps.IsStored(lap)) CopyLap(copies[lap], laps[lap]);
  for (int32_t lap = std::max(0, known - 2); lap < known && lap < n; ++lap) CopyLap(copies[lap], laps[lap]);
  keys.list = best.Identity();
  keys.laps = laps.Identity();
}

int64_t SessionTimeOfDay(Session& session, int64_t elapsed) {
  const int64_t offset = session.FeedDayOffset.value_or(int64_t{session.LiveSessionInfo.StartTime});
  return MSecsIntoDay(offset + elapsed, DayMs(session));
}

bool SessionTimeOfDayKnown(const Session& session) {
  return session.FeedDayOffset.has_value() || session.LiveSessionInfo.StartTime > 0;
}

int32_t RankedCarAt(Session& session, int32_t k) {
  if (k < 1 || !session.RankOrder.InRange(k)) return -1;
  const int32_t index = session.RankOrder[k].CompetitorIndex;
  if (!session.LiveCompetitors.InRange(index) || session.LiveCompetitors[index].Rank != k) return -1;
  return index;
}

bool LapSentAgain(const TCompetitorInfo& car, int32_t lap, int64_t elapsedMs) {
  if (lap < 0 || lap >= car.Laps || lap >= car.LapTimes.Length() || !car.LapTimes.IsStored(lap)) return false;
  const TLapTimes& entry = std::as_const(car.LapTimes)[lap];
  // An entry never written reads as zeros: only a stored time identifies the lap.
  if (entry.ElapsedTime == 0 || entry.ElapsedTime != elapsedMs) return false;
  // The car ran every lap since, as the records told them: a count that jumped past laps it never
  // reported (a stale record) is no history this record could repeat. Its latest lap may be known
  // from its standing alone (a last lap without a passing record): the car's total tells it.
  for (int32_t later = lap + 1; later <= car.Laps; ++later) {
    const bool stored = later < car.LapTimes.Length() && car.LapTimes.IsStored(later) &&
                        std::as_const(car.LapTimes)[later].ElapsedTime != 0;
    if (!stored && !(later == car.Laps && car.ElapsedTime > elapsedMs)) return false;
  }
  return true;
}

void TakeLapsAway(TCompetitorInfo& car, int32_t laps) {
  if (laps < 0 || laps >= car.Laps) return;
  car.Laps = laps;
  car.CurrentLap = laps + 1;
  if (car.LapTimes.Length() > laps + 1) car.LapTimes.SetLength(laps + 1);
}

void AddStartingFuel(Session& live, TCompetitorInfo& car) {
  const TSessionInfo& session = live.LiveSessionInfo;
  if (session.TrackLength <= 0 || car.FuelEconomyY <= 0 || car.LapTimes.IsEmpty()) return;
  car.LapTimes[0].FuelUsed = session.PaceLaps * session.TrackLength / car.FuelEconomyY;
}

void AddLapTimeAndFuel(Session& live, TCompetitorInfo& car, RaceRecord& record) {
  const TSessionInfo& session = live.LiveSessionInfo;
  const int32_t laps = record.Laps;
  if (record.Total <= car.ElapsedTime || car.Laps >= laps || !car.LapTimes.InRange(laps)) return;
  if (car.LapTimes[laps].ElapsedTime == record.Total) return;
  // Only a count one up from a known total times a lap: a jump in the count (a hole in the feed, a
  // car first seen late in the race) or a total not known before gives no lap time, nor one of an
  // hour or more.
  const int64_t previous = laps == 1 ? std::max<int64_t>(car.ElapsedTime, 0) : car.ElapsedTime;
  const int64_t lapMs = record.Total - previous;
  if (laps == car.Laps + 1 && (previous > 0 || laps == 1) && lapMs > 1000 && lapMs < kNoTime) {
    car.LapTime = lapMs;
    record.Timed = true;
  }
  car.LapStartTime = record.Total;

  double economy = 0;
  const bool greenFlag = StartsWithAny(session.FlagStatus, u"GWK");
  const bool greenBefore = laps < 2 || car.LapTimes[laps - 1].TrackStatus.startsWith(u'G');
  if (greenFlag && laps > 0 && greenBefore && car.FuelEconomyG > 0)
    economy = car.FuelEconomyG;
  else if (car.CurrentLap >= 1 && car.FuelEconomyY > 0)
    economy = car.FuelEconomyY;
  if (economy <= 0) return;
  const double fuel = session.TrackLength / economy;

  if (SameLine(car.Telemetry.LineName, live.TrackData.LapStartLine)) {
    // The car's last crossing was the lap line: the lap just completed is the one after its old count.
    const int32_t lap = car.Laps + 1;
    if (car.Laps >= 0 && car.LapTimes.InRange(lap)) car.LapTimes[lap].FuelUsed = fuel + car.LapTimes[car.Laps].FuelUsed;
  } else {
    // The current lap may lie before the first lap or past the list (no crossing yet, a stale
    // count): such a lap has no entry to hold fuel.
    const int32_t lap = car.CurrentLap;
    if (lap >= 1 && car.LapTimes.InRange(lap)) car.LapTimes[lap].FuelUsed = fuel + car.LapTimes[lap - 1].FuelUsed;
  }
}

void CompleteLap(Session& live, TCompetitorInfo& car, const RaceRecord& record) {
  const TSessionInfo& session = live.LiveSessionInfo;
  const int32_t laps = record.Laps;
  if (car.LapTimes.Length() < laps + 1) car.LapTimes.SetLength(laps + 1);
  TLapTimes& lap = car.LapTimes[laps];
  lap.Lap = laps;
  lap.Driver = car.Driver;
  if (lap.LapTime <= 0 && car.LapTime > 0 && record.Timed) lap.LapTime = car.LapTime;
  // Lap 0's entry keeps the car's total at its last record on the grid, as its start row has it.
  if (lap.ElapsedTime <= 0 || laps == 0) lap.ElapsedTime = car.ElapsedTime;

  static const QString kPit = QStringLiteral("P");
  static const QString kTrack = QStringLiteral("T");
  if (car.Status == u"In Pit" || SameLine(car.Telemetry.LineName, live.TrackData.LapEndLine))
    car.LapStatus = kPit;
  else if (live.TrackData.LapStartLine == live.TrackData.LapEndLine)
    car.LapStatus = car.CurrentLap == car.LastPitLap ? kPit : kTrack;
  else
    car.LapStatus = kTrack;
  if (lap.LapStatus.isEmpty() && !car.LapStatus.isEmpty()) lap.LapStatus = car.LapStatus;
  if (lap.TrackStatus.isEmpty() && !car.TrackStatus.isEmpty()) lap.TrackStatus = car.TrackStatus;
  if (lap.TOD <= 0 && car.TOD > 0)
    lap.TOD =
        SessionTimeOfDayKnown(live) ? SessionTimeOfDay(live, car.ElapsedTime) : FeedTimeToMSecs(session.TimeOfDayText);
  lap.Rank = record.Pos;
  lap.LeaderLap = session.LeaderLap - 1;

  // The lap chart: slot Pos of the lap's list, unless another car already holds it.
  if (live.LapPositionLists.Length() < car.Laps + 1) live.LapPositionLists.SetLength(car.Laps + 1);
  LapPositionList& list = live.LapPositionLists[car.Laps];
  if (list.Length() < record.Pos + 1) list.SetLength(record.Pos + 1);
  TLapInfo& slot = list[record.Pos];
  if (!slot.Number.isEmpty() && slot.Number != car.RegNr) {
    BuildLapPositionList(live, laps);
  } else {
    slot.Number = car.RegNr;
    slot.TrackStatus = car.TrackStatus;
    // The car's status word: a rebuild of the list puts the lap's status letter here instead.
    slot.LapStatus = car.Status;
    slot.ElapsedTime = static_cast<int32_t>(static_cast<uint32_t>(car.ElapsedTime));
    const bool running = car.TrackStatus.isEmpty() || StartsWithAny(car.TrackStatus, u"GRY");
    // After the checkered flag the car stays on the lap it finished.
    car.CurrentLap = running ? car.Laps + 1 : car.Laps;
  }
  CalculateAllFuelWindows(live);
}
