#include "model/ModelTuning.h"
#include "model/SectionTimes.h"

#include "model/AverageLaps.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "model/ClassRanks.h"
#include "model/FuelWindows.h"
#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SortedOrders.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "model/ChangeAnnouncements.h"
#include "model/SessionChanges.h"

namespace {

bool IsSectionIndex(Session& session, int32_t index) { return session.TrackData.Sections.InRange(index); }

const QString& SectionType(Session& session, int32_t index) { return session.TrackData.Sections[index].SectionType; }

// Step 5 once a section's laps are scanned: its best time and the lap that set it go into the
// car's entry; true when the car's best time of it changed.
bool SettleBestSection(Session& session, TCompetitorInfo& car, int32_t i, int32_t best, int32_t bestLap) {
  TSectionTimes& entry = car.BestSections.SectionTimes[i];
  if (entry.SectionTime == best) return false;
  entry.SectionTime = best;
  entry.Lap = bestLap;
  entry.ElapsedTime = 0;
  entry.TOD = 0;
  if (bestLap >= 1 && car.LapTimes[bestLap].SectionTimes.InRange(i)) {
    entry.ElapsedTime = car.LapTimes[bestLap].SectionTimes[i].ElapsedTime;
    entry.TOD = car.LapTimes[bestLap].SectionTimes[i].TOD;
  }
  UpdateBestSectionTimes(session, car, i);
  return true;
}

// Whether a lap's section times may stand as the car's bests at all.
bool LapCountsForBest(const TLapTimes& lap) {
  return !CurrentSettings().IgnoreInLapSectionTimes || lap.LapStatus == QLatin1String("T");
}

// Whether a section time of such a lap beats `best`.
inline bool TimeCountsForBest(const TSectionTimes& time, int32_t best) {
  if (time.SectionTime < 1 || time.SectionTime >= best) return false;
  if (CurrentSettings().MainOptions.TowFilter && time.GapOnTrack <= CurrentSettings().TowThreshold) return false;
  return TrackStatusPasses(time.TrackStatus);
}

// Steps 2 to 5 for one section; true when the car's best time of it changed.
bool RefreshBestSection(Session& session, TCompetitorInfo& car, int32_t i) {
  DynArray<TSectionTimes>& bests = car.BestSections.SectionTimes;
  if (bests.Length() < i + 1) bests.SetLength(std::max(session.TrackData.Sections.Length(), i + 1));
  TSectionTimes& entry = bests[i];

  int32_t best = NoSectionTime(session);
  int32_t bestLap = 0;
  const int32_t last = std::min(car.CurrentLap, car.LapTimes.High());
  for (int32_t j = 1; j <= last; ++j) {
    const TLapTimes& lap = car.LapTimes[j];
    if (!lap.SectionTimes.InRange(i)) continue;
    const TSectionTimes& time = lap.SectionTimes[i];
    if (!LapCountsForBest(lap) || !TimeCountsForBest(time, best)) continue;
    best = time.SectionTime;
    bestLap = j;
    entry.Lap = j;
    entry.ElapsedTime = time.ElapsedTime;
    entry.TOD = time.TOD;
  }
  return SettleBestSection(session, car, i, best, bestLap);
}

// Step 5 for every section, each with the best its scan found: the lap that set it goes into the
// car's entry, then the sections are settled in order.
bool SettleAllBestSections(Session& session, TCompetitorInfo& car, const std::vector<BestSectionScan>& scans) {
  const int32_t count = std::min(session.TrackData.Sections.Length(), static_cast<int32_t>(scans.size()));
  if (count < 1) return false;
  DynArray<TSectionTimes>& bests = car.BestSections.SectionTimes;
  if (bests.Length() < count) bests.SetLength(count);
  const TLapTimesArray& laps = car.LapTimes;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lap = scans[size_t(i)].lap;
    if (lap < 1 || !laps.InRange(lap) || !laps[lap].SectionTimes.InRange(i)) continue;
    const TSectionTimes& time = laps[lap].SectionTimes[i];
    TSectionTimes& entry = bests[i];
    entry.Lap = lap;
    entry.ElapsedTime = time.ElapsedTime;
    entry.TOD = time.TOD;
  }
  bool changed = false;
  for (int32_t i = 0; i < count; ++i)
    changed = SettleBestSection(session, car, i, scans[size_t(i)].best, scans[size_t(i)].lap) || changed;
  return changed;
}

// RefreshBestSection for every section in one pass over the car's laps (a layout reload does this
// for every car, and a long race has thousands of laps). Each section's scan touches only its own
// entry, so scanning them side by side and settling them in section order gives the same bests.
bool RefreshAllBestSections(Session& session, TCompetitorInfo& car) {
  const int32_t count = session.TrackData.Sections.Length();
  if (count < 1) return false;
  std::vector<BestSectionScan> scans(size_t(count), BestSectionScan{NoSectionTime(session), 0});
  const int32_t last = std::min(car.CurrentLap, car.LapTimes.High());
  for (int32_t j = 1; j <= last; ++j) {
    const TLapTimes& lap = car.LapTimes[j];
    if (!LapCountsForBest(lap)) continue;
    const int32_t sections = std::min(count, lap.SectionTimes.Length());
    for (int32_t i = 0; i < sections; ++i) {
      const TSectionTimes& time = lap.SectionTimes[i];
      BestSectionScan& scan = scans[size_t(i)];
      if (!TimeCountsForBest(time, scan.best)) continue;
      scan.best = time.SectionTime;
      scan.lap = j;
    }
  }
  return SettleAllBestSections(session, car, scans);
}

// The loss of an entry relative to a's time of that section; only meaningful while that time is 1+.
double Ratio(int32_t loss, int32_t reference) { return static_cast<double>(loss) / static_cast<double>(reference); }

// The car order of one ranking from the previous call. Ranks follow (time, car index), a total
// order, so sorting from the last order gives the same ranks as sorting from entry order, and a
// field that barely moved between two crossings costs one pass.
struct RankOrders {
  std::vector<std::vector<int32_t>> sections;
  std::vector<int32_t> lap;
  // The keys the orders were sorted by: section times by section then car, lap times by car.
  std::vector<int32_t> times;
  std::vector<int64_t> lapKeys;
  // By car: the list of entries the ranks were written into.
  std::vector<const TSectionTimes*> lists;
};

// The orders of the three ranked records.
struct RecordOrders {
  RankOrders bestLap, bestSections, bestLineLap;
};

// What the last ranking ranked: inside a drain the next ranking moves only the cars named since
// (NoteCrossingCar) instead of ranking and comparing the whole field again. Anything that may
// change a car without naming it forgets it (ForgetPreparedField), and so do the start and the end
// of every drain: outside one nothing names the cars.
struct RankedField {
  int drains = 0;  // DerivedOrdersDeferral depth
  bool valid = false;
  const TCompetitorInfo* records = nullptr;
  int32_t cars = -1, sections = -1, noTime = -1;
  std::vector<int32_t> changed;
  std::vector<uint8_t> marked;  // by index: in `changed`
  // The cars the current record named: a record may rank halfway through (a reader) and go on
  // changing its car, so they stay named after a ranking until the next record.
  std::vector<int32_t> current;
};

void NameRankedCar(RankedField& r, int32_t index) {
  if (index < 0) return;
  if (r.marked.size() <= static_cast<size_t>(index)) r.marked.resize(static_cast<size_t>(index) + 1, 0);
  if (r.marked[static_cast<size_t>(index)]) return;
  r.marked[static_cast<size_t>(index)] = 1;
  r.changed.push_back(index);
}

// The session's, kept in its SectionRankState (below, with the others' accessors).
RankedField& Ranked(Session& session);
RecordOrders& KeptRecordOrders(Session& session);

void ForgetRankedCars(RankedField& r) {
  for (const int32_t c : r.changed)
    if (c >= 0 && c < static_cast<int32_t>(r.marked.size())) r.marked[static_cast<size_t>(c)] = 0;
  r.changed.clear();
}

// Moves car `c` in `order` (sorted by key and car index) from its place under `oldKey` to its place
// under `newKey`, where `keyOf` already gives the key of every other car; `placed(k)` is told each
// entry whose car changed. False when the car is not where its old key puts it.
template <class K, class KeyOf, class Placed>
bool MoveInOrder(std::vector<int32_t>& order, int32_t c, K oldKey, K newKey, KeyOf&& keyOf, Placed&& placed) {
  auto before = [&keyOf](K key, int32_t car) {
    return [&keyOf, key, car](int32_t other) {
      const K otherKey = keyOf(other);
      return otherKey < key || (otherKey == key && other < car);
    };
  };
  auto firstNotBefore = [&order](auto&& isBefore, size_t from, size_t to) {
    while (from < to) {
      const size_t mid = from + (to - from) / 2;
      if (isBefore(order[mid]))
        from = mid + 1;
      else
        to = mid;
    }
    return from;
  };
  const size_t n = order.size();
  const size_t from = firstNotBefore(before(oldKey, c), 0, n);
  if (from >= n || order[from] != c) return false;
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
  const size_t to = firstNotBefore(before(newKey, c), 0, n - 1);
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), c);
  for (size_t k = std::min(from, to); k <= std::max(from, to); ++k) placed(k);
  return true;
}

// The place of car `c` (0 first) in `order` under `key`.
template <class K, class KeyOf>
size_t PlaceInOrder(const std::vector<int32_t>& order, int32_t c, K key, KeyOf&& keyOf) {
  size_t from = 0, to = order.size();
  while (from < to) {
    const size_t mid = from + (to - from) / 2;
    const K otherKey = keyOf(order[mid]);
    if (otherKey < key || (otherKey == key && order[mid] < c))
      from = mid + 1;
    else
      to = mid;
  }
  return from;
}

// Insertion sort of `order` by (key, car index); `order` holds every car index once.
template <class Key>
void SortByKeyAndIndex(std::vector<int32_t>& order, Key&& key) {
  const size_t n = order.size();
  for (size_t k = 1; k < n; ++k) {
    const int32_t moving = order[k];
    const auto movingKey = key(moving);
    size_t j = k;
    while (j > 0) {
      const int32_t before = order[j - 1];
      const auto beforeKey = key(before);
      if (!(movingKey < beforeKey || (movingKey == beforeKey && moving < before))) break;
      order[j] = before;
      --j;
    }
    order[j] = moving;
  }
}

// Keeps `order` a permutation of 0 .. count - 1 (entry order when the field changed size).
void ResetOrder(std::vector<int32_t>& order, int32_t count) {
  if (static_cast<int32_t>(order.size()) == count) return;
  order.resize(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
}

// Writes a word only when it changes (a cache line left clean is not written back).
void SetIfChanged(int32_t& word, int32_t value) {
  if (word != value) word = value;
}

void RankRecord(Session& session, TLapTimes TCompetitorInfo::*record, RankOrders& orders) {
  const int32_t sectionCount = session.TrackData.Sections.Length();
  const int32_t carCount = session.LiveCompetitors.Length();
  const int32_t noTime = NoSectionTime(session);
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    DynArray<TSectionTimes>& entries = (car.*record).SectionTimes;
    if (entries.Length() != sectionCount) entries.SetLength(sectionCount);
  }
  // Every list has its final length now: its elements stay where they are for this call.
  thread_local std::vector<TSectionTimes*> lists;
  lists.resize(static_cast<size_t>(carCount));
  for (int32_t c = 0; c < carCount; ++c)
    lists[static_cast<size_t>(c)] = (session.LiveCompetitors[c].*record).SectionTimes.begin();

  // The times are read and the ranks written car by car (each car's list is one run of memory);
  // the sorting works on a compact table by section. Every entry is its own, so the order of the
  // visits changes nothing.
  const size_t cells = static_cast<size_t>(carCount) * static_cast<size_t>(std::max(sectionCount, 0));
  thread_local std::vector<int32_t> times, ranks;
  times.resize(cells);
  ranks.resize(cells);
  auto cell = [carCount](int32_t i, int32_t c) {
    return static_cast<size_t>(i) * static_cast<size_t>(carCount) + static_cast<size_t>(c);
  };
  for (int32_t c = 0; c < carCount; ++c) {
    TSectionTimes* list = lists[static_cast<size_t>(c)];
    for (int32_t i = 0; i < sectionCount; ++i) {
      TSectionTimes& entry = list[i];
      if (entry.SectionTime == 0) entry.SectionTime = noTime;
      times[cell(i, c)] = entry.SectionTime;
    }
  }
  orders.times.assign(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(cells));
  orders.lists.assign(lists.begin(), lists.begin() + carCount);
  orders.sections.resize(static_cast<size_t>(sectionCount));
  for (int32_t i = 0; i < sectionCount; ++i) {
    std::vector<int32_t>& order = orders.sections[static_cast<size_t>(i)];
    ResetOrder(order, carCount);
    const int32_t* row = times.data() + cell(i, 0);
    SortByKeyAndIndex(order, [row](int32_t c) { return row[c]; });
    int32_t* rankRow = ranks.data() + cell(i, 0);
    for (int32_t k = 0; k < carCount; ++k) rankRow[order[static_cast<size_t>(k)]] = k + 1;
  }
  for (int32_t c = 0; c < carCount; ++c) {
    TSectionTimes* list = lists[static_cast<size_t>(c)];
    for (int32_t i = 0; i < sectionCount; ++i) SetIfChanged(list[i].Rank, ranks[cell(i, c)]);
  }

  auto lapTime = [&session, record, noTime](int32_t car) {
    const int64_t time = (session.LiveCompetitors[car].*record).LapTime;
    return time == 0 ? static_cast<int64_t>(noTime) : time;
  };
  ResetOrder(orders.lap, carCount);
  SortByKeyAndIndex(orders.lap, lapTime);
  for (int32_t k = 0; k < carCount; ++k)
    SetIfChanged((session.LiveCompetitors[orders.lap[static_cast<size_t>(k)]].*record).Rank, k + 1);
  orders.lapKeys.resize(static_cast<size_t>(carCount));
  for (int32_t c = 0; c < carCount; ++c) orders.lapKeys[static_cast<size_t>(c)] = lapTime(c);
}

constexpr TLapTimes TCompetitorInfo::*kRankedRecords[] = {&TCompetitorInfo::BestLap, &TCompetitorInfo::BestSections,
                                                          &TCompetitorInfo::BestLineLap};

// True when the car's `record` shares its entries with another of its ranked records: each ranking
// then writes its own ranks into them, the last one's standing.
bool SharesRankedEntries(const TCompetitorInfo& car, TLapTimes TCompetitorInfo::*record) {
  for (TLapTimes TCompetitorInfo::*other : kRankedRecords)
    if (other != record && (car.*other).SectionTimes.SharesWith((car.*record).SectionTimes)) return true;
  return false;
}

// RankRecord for a field of which only the cars in `changed` changed since the last ranking: each
// moves to its new place, and the cars it passes move up or down one. Gives the ranks the whole
// ranking gives, since those follow (time, car index) alone. False (ranks half done) when the kept
// orders are out of step with the kept keys.
bool RerankCars(Session& session, TLapTimes TCompetitorInfo::*record, RankOrders& orders,
                const std::vector<int32_t>& changed) {
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t sectionCount = session.TrackData.Sections.Length();
  const int32_t carCount = cars.Length();
  const int32_t noTime = NoSectionTime(session);
  const size_t cells = static_cast<size_t>(carCount) * static_cast<size_t>(std::max(sectionCount, 0));
  if (orders.sections.size() != static_cast<size_t>(std::max(sectionCount, 0)) || orders.times.size() != cells ||
      orders.lapKeys.size() != static_cast<size_t>(carCount) || orders.lap.size() != static_cast<size_t>(carCount) ||
      orders.lists.size() != static_cast<size_t>(carCount))
    return false;
  // Most named cars set no new time: their entries are the ones ranked last time, with the times
  // and lap time ranked then, and keep the ranks written into them (a car that passes or falls
  // behind them rewrites them). Only the others are moved and ranked again section by section. A
  // record made anew copies its entries from a lap, ranks and all, and comes with a new lap time.
  thread_local std::vector<int32_t> moved;
  moved.clear();
  for (const int32_t c : changed) {
    const TLapTimes& lap = cars[c].*record;
    DynArray<TSectionTimes>& entries = (cars[c].*record).SectionTimes;
    if (entries.Length() != sectionCount) entries.SetLength(sectionCount);
    bool same = entries.begin() == orders.lists[static_cast<size_t>(c)] &&
                (lap.LapTime == 0 ? int64_t{noTime} : lap.LapTime) == orders.lapKeys[static_cast<size_t>(c)] &&
                !SharesRankedEntries(cars[c], record);
    for (int32_t i = 0; i < sectionCount; ++i) {
      TSectionTimes& entry = entries[i];
      if (entry.SectionTime == 0) entry.SectionTime = noTime;
      same = same && entry.Rank != 0 &&
             entry.SectionTime ==
                 orders.times[static_cast<size_t>(i) * static_cast<size_t>(carCount) + static_cast<size_t>(c)];
    }
    if (same) continue;
    moved.push_back(c);
    orders.lists[static_cast<size_t>(c)] = entries.begin();
  }
  for (int32_t i = 0; i < sectionCount; ++i) {
    std::vector<int32_t>& order = orders.sections[static_cast<size_t>(i)];
    int32_t* row = orders.times.data() + static_cast<size_t>(i) * static_cast<size_t>(carCount);
    auto keyOf = [row](int32_t car) { return row[car]; };
    auto rankAt = [&](size_t k) {
      SetIfChanged((cars[order[k]].*record).SectionTimes[i].Rank, static_cast<int32_t>(k) + 1);
    };
    for (const int32_t c : moved) {
      const int32_t now = (cars[c].*record).SectionTimes[i].SectionTime;
      if (now == row[c]) continue;
      if (!MoveInOrder(order, c, row[c], now, keyOf, rankAt)) return false;
      row[c] = now;
    }
    // A moved car's entries may be new ones (another lap's), whatever their place.
    for (const int32_t c : moved) rankAt(PlaceInOrder(order, c, row[c], keyOf));
  }
  auto keyOf = [&orders](int32_t car) { return orders.lapKeys[static_cast<size_t>(car)]; };
  auto rankAt = [&](size_t k) { SetIfChanged((cars[orders.lap[k]].*record).Rank, static_cast<int32_t>(k) + 1); };
  for (const int32_t c : changed) {
    const int64_t time = (cars[c].*record).LapTime;
    const int64_t now = time == 0 ? static_cast<int64_t>(noTime) : time;
    int64_t& key = orders.lapKeys[static_cast<size_t>(c)];
    if (now == key) continue;
    if (!MoveInOrder(orders.lap, c, key, now, keyOf, rankAt)) return false;
    key = now;
  }
  for (const int32_t c : changed) rankAt(PlaceInOrder(orders.lap, c, orders.lapKeys[static_cast<size_t>(c)], keyOf));
  return true;
}

// What the comparisons need of each section, worked out once per layout. The layout counts as
// unchanged while every section still holds the very texts read last time: the cache keeps copies,
// so any change to a name, alias or type gives that section a text of its own.
class SectionLayout {
 public:
  struct Entry {
    QString name, alias, type;
    bool summing = false;  // an "S" in the type
    bool custom = false;   // a "C" in the type
    bool parent = false;   // a two-character sector split into "A" and "B" parts
  };

  const std::vector<Entry>& Current(Session& session) {
    if (!Matches(session)) Rebuild(session);
    return entries_;
  }
  // Changes whenever the ranking rules of the sections (count, sector, custom, parent) change.
  uint64_t Generation() const { return generation_; }
  // Changes whenever any section's name changes (a comparison names its entries after them).
  uint64_t Texts() const { return texts_; }

 private:
  static bool Same(const QString& a, const QString& b) { return a.isSharedWith(b) && a.isNull() == b.isNull(); }

  bool Matches(const Session& session) const {
    const DynArray<TSectionData>& sections = session.TrackData.Sections;
    if (static_cast<int32_t>(entries_.size()) != sections.Length()) return false;
    for (int32_t s = 0; s < sections.Length(); ++s) {
      const Entry& e = entries_[static_cast<size_t>(s)];
      if (!Same(e.name, sections[s].Name) || !Same(e.alias, sections[s].Alias) ||
          !Same(e.type, sections[s].SectionType))
        return false;
    }
    return true;
  }

  void Rebuild(Session& session) {
    const DynArray<TSectionData>& sections = session.TrackData.Sections;
    std::vector<Entry> fresh(static_cast<size_t>(sections.Length()));
    for (int32_t s = 0; s < sections.Length(); ++s) {
      Entry& e = fresh[static_cast<size_t>(s)];
      e.name = sections[s].Name;
      e.alias = sections[s].Alias;
      e.type = sections[s].SectionType;
      e.summing = e.type.contains(u'S');
      e.custom = e.type.contains(u'C');
      e.parent = e.name.size() == 2 && (FindSection(session, e.name + QLatin1Char('A')) >= 0 ||
                                        FindSection(session, e.name + QLatin1Char('B')) >= 0);
    }
    // A reload of the same layout leaves the ranking rules as they were.
    bool sameRules = fresh.size() == entries_.size();
    for (size_t s = 0; sameRules && s < fresh.size(); ++s)
      sameRules = fresh[s].summing == entries_[s].summing && fresh[s].custom == entries_[s].custom &&
                  fresh[s].parent == entries_[s].parent;
    if (!sameRules) ++generation_;
    // The texts are read again whenever they were assigned anew, mostly with the same words.
    bool sameNames = fresh.size() == entries_.size();
    for (size_t s = 0; sameNames && s < fresh.size(); ++s) sameNames = fresh[s].name == entries_[s].name;
    if (!sameNames) ++texts_;
    entries_ = std::move(fresh);
  }

  std::vector<Entry> entries_;
  uint64_t generation_ = 0;
  uint64_t texts_ = 0;
};

// The ranks of one comparison and what they were worked out from: the ranks depend on nothing
// else, so the same losses and times give them again without sorting. `texts`, `ownLap` and
// `otherLap` tell whether the whole comparison would come out as it was (see CompareWithLayout).
struct RankMemo {
  uint64_t generation = 0;
  uint64_t texts = 0;
  bool byPercent = false;
  bool whole = false;  // every word below was written by the last comparison
  int64_t ownLap = 0, otherLap = 0;
  std::vector<int32_t> loss, own, ranks;
};

SectionLayout& Layout(Session& session);

// True when the cars named since the last ranking are all that changed of the field.
bool NamedSinceRanking(Session& session) {
  const RankedField& r = Ranked(session);
  return Tuning().IncrementalSectionRanks && r.valid && r.drains > 0 && r.records == session.LiveCompetitors.begin() &&
         r.cars == session.LiveCompetitors.Length() && r.sections == session.TrackData.Sections.Length() &&
         r.noTime == NoSectionTime(session);
}

// True when the last ranking may be carried on from the cars named since. However many were
// named, only those that set a new time are moved: a ranking costs what the named cars changed,
// not what the field holds.
bool RankedInStep(Session& session) { return NamedSinceRanking(session); }

// After a ranking: the field as it was ranked, nobody named since.
void MarkFieldRanked(Session& session) {
  RankedField& r = Ranked(session);
  ForgetRankedCars(r);
  for (const int32_t c : r.current) NameRankedCar(r, c);
  r.valid = r.drains > 0;
  r.records = session.LiveCompetitors.begin();
  r.cars = session.LiveCompetitors.Length();
  r.sections = session.TrackData.Sections.Length();
  r.noTime = NoSectionTime(session);
}

void AssignName(QString& to, const QString& from) {
  if (!(to.isSharedWith(from) && to.isNull() == from.isNull())) to = from;
}

// `sameOther`: b is as it was at the comparison `memo` keeps; the comparison is then skipped when a is
// too.
void CompareWithLayout(Session& session, const std::vector<SectionLayout::Entry>& layout, TLapTimes& a, TLapTimes& b,
                       bool byPercent, TLapTimes& result, RankMemo* memo = nullptr, bool sameOther = false);
void RankWithLayout(const std::vector<SectionLayout::Entry>& layout, DynArray<TSectionTimes>& result,
                    const DynArray<TSectionTimes>& a, bool byPercent);
// `which`: bit k makes comparison k (0 the gap to the best sections, 1-3 the deltas to the reference car);
// `sameOthers`: what comparison k compares with is as it was at the comparison the memo keeps.
void LapDeltasWithLayout(Session& session, const std::vector<SectionLayout::Entry>& layout, TCompetitorInfo& competitor,
                         RankMemo* memos, uint32_t which = 0xF, bool sameOthers = false);

}  // namespace

void GrowNamedSectionTimes(Session& session, DynArray<TSectionTimes>& entries, int32_t count) {
  const int32_t old = entries.Length();
  if (old >= count) return;
  entries.SetLength(count);
  for (int32_t k = old; k < count && k < session.TrackData.Sections.Length(); ++k)
    entries[k].Section = session.TrackData.Sections[k].Name;
}

int32_t NoSectionTime(Session& session) {
  // A session record not yet reset holds TimeScale 0; "no time" must still be above every time.
  return ClampToInt32(int64_t{3600000} * TimeScaleOf(session.LiveSessionInfo));
}

bool IsSummingSection(const QString& sectionType) { return sectionType.contains(u'S') && !sectionType.contains(u'P'); }

bool TrackStatusPasses(const QString& trackStatus) {
  if (trackStatus.isEmpty()) return true;
  switch (trackStatus.at(0).unicode()) {
    case u'C':
    case u'G':
    case u'K':
    case u'W':
    case u'Y': return true;
    default: return false;
  }
}

int32_t OptimalLapTime(Session& session, const DynArray<TSectionTimes>& entries) {
  const int32_t noTime = NoSectionTime(session);
  int64_t sum = 0;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    if (!IsSummingSection(session.TrackData.Sections[i].SectionType)) continue;
    // A section without a time means no optimal lap yet, never an hour added to the sum.
    if (!entries.InRange(i)) return 0;
    const int32_t time = entries[i].SectionTime;
    if (time < 1 || time >= noTime) return 0;
    sum += time;
    if (sum > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(sum);
}

bool LapCountsForBestSections(const TLapTimes& lap) { return LapCountsForBest(lap); }

bool SectionTimeCountsForBest(const TSectionTimes& time, int32_t best) { return TimeCountsForBest(time, best); }

void SettleLapSectionTimes(Session& session, TCompetitorInfo& competitor, const std::vector<BestSectionScan>& scans) {
  const int32_t before = CheckedInt32(competitor.BestSections.LapTime);
  const bool changed = SettleAllBestSections(session, competitor, scans);
  competitor.BestSections.LapTime = OptimalLapTime(session, competitor.BestSections.SectionTimes);
  if (changed || competitor.BestSections.LapTime != before) AnnounceCarChange(session, competitor, ModelChange::Splits);
}

void UpdateLapSectionTimes(Session& session, TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (sectionIndex == -1) {
    const int32_t before = CheckedInt32(competitor.BestSections.LapTime);
    const bool changed = RefreshAllBestSections(session, competitor);
    competitor.BestSections.LapTime = OptimalLapTime(session, competitor.BestSections.SectionTimes);
    if (changed || competitor.BestSections.LapTime != before)
      AnnounceCarChange(session, competitor, ModelChange::Splits);
    return;
  }
  if (!IsSectionIndex(session, sectionIndex)) return;
  if (!RefreshBestSection(session, competitor, sectionIndex)) return;
  competitor.BestSections.LapTime = OptimalLapTime(session, competitor.BestSections.SectionTimes);
  AnnounceCarChange(session, competitor, ModelChange::Splits);
}

void UpdateBestSectionTimes(Session& s, const TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (!IsSectionIndex(s, sectionIndex)) return;
  const int32_t i = sectionIndex;
  const int32_t sectionCount = s.TrackData.Sections.Length();
  DynArray<TSectionTimes>& session = s.SessionBestLap.SectionTimes;
  if (session.Length() < sectionCount) session.SetLength(sectionCount);

  const DynArray<TSectionTimes>& bests = competitor.BestSections.SectionTimes;
  if (!bests.InRange(i)) return;
  const TSectionTimes& mine = bests[i];
  const int32_t time = mine.SectionTime;
  // "No time" is a placeholder, not a time anybody set: it is never offered as a best.
  const bool timed = time > 0 && time < NoSectionTime(s);

  if (timed && (session[i].SectionTime == 0 || session[i].SectionTime > time)) {
    TSectionTimes& best = session[i];
    best.Section = competitor.RegNr;
    best.SectionTime = time;
    best.Lap = mine.Lap;
    best.ElapsedTime = mine.ElapsedTime;
    s.SessionBestLap.LapTime = OptimalLapTime(s, session);
  }

  if (!s.ClassLeaders.InRange(competitor.ClassNr)) return;
  TLapTimes& classBest = s.ClassLeaders[competitor.ClassNr].BestLap;
  if (classBest.SectionTimes.Length() < sectionCount) classBest.SectionTimes.SetLength(sectionCount);
  if (!timed) return;
  TSectionTimes& best = classBest.SectionTimes[i];
  if (best.SectionTime != 0 && !(best.SectionTime > time)) return;
  // Faster than 250 mph is a timing fault, not a class best.
  if (s.MinimumSectionTimes.InRange(i) && s.MinimumSectionTimes[i].SectionTime >= time) return;
  best.Section = competitor.RegNr;
  best.ElapsedTime = mine.ElapsedTime;
  best.TOD = mine.TOD;
  best.SectionTime = time;
  best.Lap = mine.Lap;
  best.Status = mine.Status;
  best.TrackStatus = mine.TrackStatus;
  classBest.LapTime = OptimalLapTime(s, classBest.SectionTimes);
}

void OfferAllBestSectionTimes(Session& session) {
  for (const TCompetitorInfo& car : std::as_const(session.LiveCompetitors))
    for (int32_t s = 0; s < session.TrackData.Sections.Length(); ++s) UpdateBestSectionTimes(session, car, s);
}

void UpdateSectionAverages(Session& session, TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (!IsSectionIndex(session, sectionIndex)) return;
  const int32_t i = sectionIndex;
  const TLapTimesArray& laps = competitor.LapTimes;

  // The newest timed lap; without one (lap 0 takes no average) nothing changes.
  const AverageLapWalk timed(session, competitor, i, AverageLapKind::Timed);
  const int32_t j = timed.Previous(laps.High());
  if (j < 1) return;

  const QString& status = laps[j].SectionTimes[i].TrackStatus;
  const bool green = status.isEmpty() || status.startsWith(u'G') ||
                     (session.TrackData.IsOval && session.LiveSessionInfo.RunType == QLatin1String("Q"));

  if (green) {
    const int32_t current =
        competitor.AverageSections.SectionTimes.InRange(i) ? competitor.AverageSections.SectionTimes[i].SectionTime : 0;
    // A pit section has no pace to average: no lap counts, so the car's laps are not walked.
    if (SectionType(session, i).contains(u'P')) return;
    int64_t sum = 0;
    int32_t count = 0;
    const AverageLapWalk walk = timed.Also(AverageLapKind::Green);
    for (int32_t l = walk.Previous(j); l >= 1 && count < CurrentSettings().LapsToAverage; l = walk.Previous(l - 1)) {
      const TSectionTimes& time = laps[l].SectionTimes[i];
      // A time half again as long as the average is a slow lap (traffic, a spin), not pace.
      if (current != 0 && !(current * 1.5 > time.SectionTime)) continue;
      sum += time.SectionTime;
      ++count;
    }
    if (count == 0) return;
    const int32_t average = static_cast<int32_t>(sum / count);

    DynArray<TSectionTimes>& averages = competitor.AverageSections.SectionTimes;
    if (averages.Length() < i + 1) averages.SetLength(i + 1);
    averages[i].SectionTime = average;
    averages[i].Lap = competitor.Laps + 1;
    competitor.AverageSections.Lap = competitor.Laps + 1;

    GrowNamedSectionTimes(session, session.DefaultLap.SectionTimes, i + 1);
    TSectionTimes& reference = session.DefaultLap.SectionTimes[i];
    if (reference.SectionTime == 0 || reference.Lap < 0 || competitor.Rank == 1) {
      reference.SectionTime = average;
      reference.Lap = competitor.CurrentLap;
      int64_t lapTime = 0;
      for (int32_t k = 0; k < session.DefaultLap.SectionTimes.Length() && k < session.TrackData.Sections.Length(); ++k)
        if (SectionType(session, k) == QLatin1String("S")) lapTime += session.DefaultLap.SectionTimes[k].SectionTime;
      session.DefaultLap.LapTime = lapTime;
    }
    return;
  }

  if (session.YellowLap.SectionTimes.InRange(i) && session.YellowLap.SectionTimes[i].SectionTime != 0 &&
      competitor.Rank != 1)
    return;
  int64_t sum = 0;
  int32_t count = 0;
  const AverageLapWalk walk = timed.Also(AverageLapKind::Yellow);
  for (int32_t l = walk.Previous(j); l >= 1 && count < CurrentSettings().YellowLapsToAverage;
       l = walk.Previous(l - 1)) {
    const TSectionTimes& time = laps[l].SectionTimes[i];
    sum += time.SectionTime;
    ++count;
  }
  if (count == 0) return;
  GrowNamedSectionTimes(session, session.YellowLap.SectionTimes, i + 1);
  if (session.YellowLap.SectionTimes[i].SectionTime == 0)
    session.YellowLap.SectionTimes[i].SectionTime = static_cast<int32_t>(sum / count);
}

namespace {

// What the field was last prepared for; `touched` holds the cars changed since (a crossing's car).
struct PreparedField {
  bool valid = false;
  int32_t cars = -1, sections = -1, noTime = -1;
  std::vector<int32_t> touched;
  std::vector<uint8_t> marked;  // by car index: in `touched`

  void ClearTouched() {
    for (const int32_t c : touched) marked[static_cast<size_t>(c)] = 0;
    touched.clear();
  }
};
// Whether the session's ranks are left to be worked out, and the field as last prepared.
struct PendingRanks {
  bool defer = false;    // a DerivedOrdersDeferral lives
  bool pending = false;  // a ranking was left to be worked out
  // Set once the session's ranks were first worked out (or left pending): from then on a record
  // that may change what they come from leaves them to be worked out again.
  bool inUse = false;
  PreparedField prepared;
};

PendingRanks& Pending(Session& session);

void PrepareCar(TCompetitorInfo& car, int32_t sectionCount, int32_t noTime) {
  for (TLapTimes TCompetitorInfo::*record : kRankedRecords) {
    DynArray<TSectionTimes>& entries = (car.*record).SectionTimes;
    if (entries.Length() != sectionCount) entries.SetLength(sectionCount);
    for (TSectionTimes& entry : entries)
      if (entry.SectionTime == 0) entry.SectionTime = noTime;
  }
}

bool CarIsPrepared(const TCompetitorInfo& car, int32_t sectionCount) {
  for (TLapTimes TCompetitorInfo::*record : kRankedRecords) {
    const DynArray<TSectionTimes>& entries = (car.*record).SectionTimes;
    if (entries.Length() != sectionCount) return false;
    for (const TSectionTimes& entry : entries)
      if (entry.SectionTime == 0) return false;
  }
  return true;
}

// What a full ranking leaves behind that the next crossing reads: every ranked record at the
// layout's length with "no time" in its empty entries (a best lap shares its entries with its lap,
// so the lap sees them too), and the list the gaps compare with at that length. Cars nobody
// changed since the last preparation are prepared already.
void PrepareRankedRecords(Session& session) {
  PreparedField& prepared = Pending(session).prepared;
  const int32_t sectionCount = session.TrackData.Sections.Length();
  const int32_t noTime = NoSectionTime(session);
  const int32_t carCount = session.LiveCompetitors.Length();
  if (prepared.valid && prepared.cars == carCount && prepared.sections == sectionCount && prepared.noTime == noTime) {
    for (const int32_t c : prepared.touched)
      if (session.LiveCompetitors.InRange(c)) PrepareCar(session.LiveCompetitors[c], sectionCount, noTime);
    if (Tuning().VerifyPreparedField)
      for (const TCompetitorInfo& car : session.LiveCompetitors)
        if (!CarIsPrepared(car, sectionCount)) ++Tuning().PreparedFieldMisses;
  } else {
    for (TCompetitorInfo& car : session.LiveCompetitors) PrepareCar(car, sectionCount, noTime);
  }
  prepared.valid = true;
  prepared.cars = carCount;
  prepared.sections = sectionCount;
  prepared.noTime = noTime;
  prepared.ClearTouched();
  if (session.LiveCompetitors.IsEmpty()) return;
  TLapTimes& gapBase =
      CurrentSettings().MainOptions.ExcludeOtherClasses && session.ClassLeaders.InRange(session.TeamCarInfo.ClassNr)
          ? session.ClassLeaders[session.TeamCarInfo.ClassNr].BestLap
          : session.SessionBestLap;
  if (gapBase.SectionTimes.Length() != sectionCount) gapBase.SectionTimes.SetLength(sectionCount);
}

}  // namespace

void NoteCrossingCar(Session& session, int32_t index) {
  NoteTrackOrderCar(session, index);
  NoteClassRankCar(session, index);
  NoteFuelWindowCar(session, index);
  RankedField& ranked = Ranked(session);
  NameRankedCar(ranked, index);
  if (std::find(ranked.current.begin(), ranked.current.end(), index) == ranked.current.end()) {
    // A record that names many cars is no single car's record: the next ranking takes the field.
    if (ranked.current.size() >= 16) ranked.valid = false;
    ranked.current.push_back(index);
  }
  if (index < 0) return;
  PreparedField& prepared = Pending(session).prepared;
  std::vector<int32_t>& touched = prepared.touched;
  if (prepared.marked.size() > static_cast<size_t>(index) && prepared.marked[static_cast<size_t>(index)]) return;
  // A list of half the field costs what the whole field does; a longer one means nobody prepares.
  if (touched.size() >= std::max<size_t>(64, static_cast<size_t>(session.LiveCompetitors.Length()) / 2)) {
    prepared.valid = false;
    return;
  }
  if (prepared.marked.size() <= static_cast<size_t>(index)) prepared.marked.resize(static_cast<size_t>(index) + 1, 0);
  prepared.marked[static_cast<size_t>(index)] = 1;
  touched.push_back(index);
}

void NextDerivedOrdersPacket(Session& session) {
  Ranked(session).current.clear();
  NextClassRankPacket(session);
}

bool InsideDerivedOrdersDeferral(Session& session) { return Ranked(session).drains > 0; }

void ForgetPreparedField(Session& session) {
  ForgetClassRankField(session);
  ForgetFuelWindowField(session);
  PreparedField& prepared = Pending(session).prepared;
  prepared.valid = false;
  prepared.ClearTouched();
  Ranked(session).valid = false;
}

void EnsureDerivedOrders(Session& session) {
  PendingRanks& p = Pending(session);
  if (!p.pending) return;
  const bool saved = p.defer;
  p.defer = false;
  try {
    UpdateAllSectionRanks(session);
  } catch (...) {
    p.defer = saved;
    throw;
  }
  p.defer = saved;
}

bool DerivedOrdersPending(Session& session) { return Pending(session).pending; }

void MarkDerivedOrdersStale(Session& session) {
  PendingRanks& p = Pending(session);
  if (!p.inUse) return;
  // The cars the last crossings changed are prepared as their ranking would have left them.
  if (p.defer && p.pending && p.prepared.valid) PrepareRankedRecords(session);
  p.pending = true;
}

DerivedOrdersDeferral::DerivedOrdersDeferral(Session& session, bool defer)
    : session_(session), previous_(Pending(session).defer) {
  // Whatever ran before this deferral may have changed any car.
  if (!previous_) ForgetPreparedField(session_);
  if (!defer) EnsureDerivedOrders(session_);
  Pending(session_).defer = defer;
  RankedField& ranked = Ranked(session_);
  if (ranked.drains++ == 0) {
    ranked.valid = false;
    ForgetClassRankField(session_);
    ForgetFuelWindowField(session_);
  }
}

DerivedOrdersDeferral::~DerivedOrdersDeferral() {
  Pending(session_).defer = previous_;
  if (!previous_) {
    try {
      EnsureDerivedOrders(session_);
    } catch (const std::exception&) {
      // Left pending: the next reader or ranking works them out.
    }
  }
  // Outside a drain nobody names the cars they change.
  RankedField& ranked = Ranked(session_);
  if (--ranked.drains == 0) {
    ranked.valid = false;
    ForgetClassRankField(session_);
    ForgetFuelWindowField(session_);
  }
}

namespace {

// Ranks the three records: the cars named since the last ranking when `changedOnly` and the kept
// orders allow it, otherwise the whole field. True when only the named cars were ranked.
bool RankRecords(Session& session, bool changedOnly) {
  RecordOrders& kept = KeptRecordOrders(session);
  const std::vector<int32_t>& changed = Ranked(session).changed;
  if (changedOnly && RerankCars(session, &TCompetitorInfo::BestLap, kept.bestLap, changed) &&
      RerankCars(session, &TCompetitorInfo::BestSections, kept.bestSections, changed) &&
      RerankCars(session, &TCompetitorInfo::BestLineLap, kept.bestLineLap, changed))
    return true;
  RankRecord(session, &TCompetitorInfo::BestLap, kept.bestLap);
  RankRecord(session, &TCompetitorInfo::BestSections, kept.bestSections);
  RankRecord(session, &TCompetitorInfo::BestLineLap, kept.bestLineLap);
  return false;
}

// The car every car's laps are compared with: the first of the best-lap order in races, of the
// rank order otherwise; -1 for none.
int32_t ReferenceCar(Session& session) {
  const QString& runType = session.LiveSessionInfo.RunType;
  if (runType.isEmpty()) return -1;
  const TArrayOfScoreboard& order = runType.startsWith(u'R') ? session.BestLapOrder : session.RankOrder;
  return order.Length() >= 2 ? order[1].CompetitorIndex : -1;
}

// What every car's comparisons are made against besides its own records, split by comparison:
// `common` (the rules and the reference car) concerns all four, `part[k]` only comparison k (0 the
// gap to the best sections, 1-3 the reference car's best lap, best sections and best line lap).
// When a part is as it was at the last ranking, only the named cars' comparison k can have changed.
struct SharedDeltaInputs {
  std::vector<int64_t> common;
  std::array<std::vector<int64_t>, 4> part;

  void Read(Session& session) {
    common.clear();
    for (std::vector<int64_t>& words : part) words.clear();
    auto addTimes = [](std::vector<int64_t>& words, const TLapTimes& lap) {
      words.push_back(lap.LapTime);
      words.push_back(lap.SectionTimes.Length());
      for (const TSectionTimes& entry : lap.SectionTimes) words.push_back(entry.SectionTime);
    };
    int32_t reference = ReferenceCar(session);
    const bool byClass =
        CurrentSettings().MainOptions.ExcludeOtherClasses && session.ClassLeaders.InRange(session.TeamCarInfo.ClassNr);
    common.push_back(byClass ? 1 : 0);
    common.push_back(CurrentSettings().MainOptions.SectionRankByPercent ? 1 : 0);
    common.push_back(static_cast<int64_t>(Layout(session).Generation()));
    common.push_back(session.TrackData.Sections.Length());
    if (byClass) {
      const TClassLeader& leader = session.ClassLeaders[session.TeamCarInfo.ClassNr];
      reference = leader.LeaderIndex;
      common.push_back(session.TeamCarInfo.ClassNr);
      addTimes(part[0], leader.BestLap);
    } else {
      addTimes(part[0], session.SessionBestLap);
    }
    common.push_back(reference);
    if (session.LiveCompetitors.InRange(reference)) {
      const TCompetitorInfo& other = session.LiveCompetitors[reference];
      addTimes(part[1], other.BestLap);
      addTimes(part[2], other.BestSections);
      addTimes(part[3], other.BestLineLap);
    }
  }
};

}  // namespace

// The section ranks' part of a session's derived state.
struct SectionRankState {
  RankedField ranked;
  SectionLayout layout;
  PendingRanks pending;
  RecordOrders orders;
  std::vector<RankMemo> memos;  // four comparisons per car, by car index
  SharedDeltaInputs lastShared, shared;
};

void DerivedStateDeleter::operator()(SectionRankState* state) const { delete state; }

namespace {

SectionRankState& State(Session& session) { return DerivedPart(session.Derived.SectionRanks); }
RankedField& Ranked(Session& session) { return State(session).ranked; }
RecordOrders& KeptRecordOrders(Session& session) { return State(session).orders; }
SectionLayout& Layout(Session& session) { return State(session).layout; }
PendingRanks& Pending(Session& session) { return State(session).pending; }

}  // namespace

void RankSectionTimes(Session& session) {
  // Outside a drain (a window) the whole field; the field ranked is then the one to carry on from.
  const bool changedOnly = RankedInStep(session);
  RankRecords(session, changedOnly);
  MarkFieldRanked(session);
}

void UpdateAllSectionRanks(Session& session) {
  PendingRanks& p = Pending(session);
  p.inUse = true;
  if (p.defer) {
    PrepareRankedRecords(session);
    p.pending = true;
    return;
  }
  p.pending = false;
  const bool namedOnly = NamedSinceRanking(session);
  const bool changedOnly = RankRecords(session, RankedInStep(session));
  if (changedOnly) ++Tuning().SectionRankingsOfNamedCars;
  const std::vector<SectionLayout::Entry>& layout = Layout(session).Current(session);
  SectionRankState& kept = State(session);
  std::vector<RankMemo>& memos = kept.memos;
  SharedDeltaInputs& shared = kept.shared;
  SharedDeltaInputs& lastShared = kept.lastShared;
  shared.Read(session);
  const bool sameCommon = namedOnly && shared.common == lastShared.common;
  // Comparisons whose shared side changed are made again for every car, the others for the named ones.
  uint32_t wholeField = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (!sameCommon || shared.part[k] != lastShared.part[k]) wholeField |= 1u << k;
  std::swap(lastShared, shared);
  const int32_t carCount = session.LiveCompetitors.Length();
  if (static_cast<int32_t>(memos.size()) < carCount * 4) memos.resize(static_cast<size_t>(carCount) * 4);
  if (wholeField != 0)
    for (int32_t c = 0; c < carCount; ++c)
      LapDeltasWithLayout(session, layout, session.LiveCompetitors[c], &memos[static_cast<size_t>(c) * 4], wholeField);
  if (wholeField != 0xF)
    for (const int32_t c : Ranked(session).changed)
      LapDeltasWithLayout(session, layout, session.LiveCompetitors[c], &memos[static_cast<size_t>(c) * 4],
                          ~wholeField & 0xFu, true);
  MarkFieldRanked(session);
}

void UpdateLapDeltas(Session& session, TCompetitorInfo& competitor) {
  LapDeltasWithLayout(session, Layout(session).Current(session), competitor, nullptr);
}

void CompareLapSectionTimes(Session& session, TLapTimes& a, TLapTimes& b, bool byPercent, TLapTimes& result) {
  CompareWithLayout(session, Layout(session).Current(session), a, b, byPercent, result);
}

namespace {

void LapDeltasWithLayout(Session& session, const std::vector<SectionLayout::Entry>& layout, TCompetitorInfo& competitor,
                         RankMemo* memos, uint32_t which, bool sameOthers) {
  auto memo = [memos](int32_t k) { return memos ? memos + k : nullptr; };
  int32_t reference = ReferenceCar(session);

  if (CurrentSettings().MainOptions.ExcludeOtherClasses && session.ClassLeaders.InRange(session.TeamCarInfo.ClassNr)) {
    TClassLeader& leader = session.ClassLeaders[session.TeamCarInfo.ClassNr];
    reference = leader.LeaderIndex;
    if (which & 1u)
      CompareWithLayout(session, layout, competitor.BestSections, leader.BestLap,
                        CurrentSettings().MainOptions.SectionRankByPercent, competitor.BestSectionsGap, memo(0),
                        sameOthers);
  } else if (which & 1u) {
    CompareWithLayout(session, layout, competitor.BestSections, session.SessionBestLap,
                      CurrentSettings().MainOptions.SectionRankByPercent, competitor.BestSectionsGap, memo(0),
                      sameOthers);
  }

  if (!session.LiveCompetitors.InRange(reference)) return;
  TCompetitorInfo& other = session.LiveCompetitors[reference];
  if (which & 2u)
    CompareWithLayout(session, layout, competitor.BestLap, other.BestLap,
                      CurrentSettings().MainOptions.SectionRankByPercent, competitor.BestLapDelta, memo(1), sameOthers);
  if (which & 4u)
    CompareWithLayout(session, layout, competitor.BestSections, other.BestSections,
                      CurrentSettings().MainOptions.SectionRankByPercent, competitor.BestSectionsDelta, memo(2),
                      sameOthers);
  if (which & 8u)
    CompareWithLayout(session, layout, competitor.BestLineLap, other.BestLineLap,
                      CurrentSettings().MainOptions.SectionRankByPercent, competitor.BestLineLapDelta, memo(3),
                      sameOthers);
}

void CompareWithLayout(Session& session, const std::vector<SectionLayout::Entry>& layout, TLapTimes& a, TLapTimes& b,
                       bool byPercent, TLapTimes& result, RankMemo* memo, bool sameOther) {
  const int32_t count = session.TrackData.Sections.Length();
  // A named car's records mostly stand as they were at its last comparison: with b, the texts and
  // the rules unchanged too, the result would come out as it stands.
  if (memo && sameOther && memo->whole && memo->generation == Layout(session).Generation() &&
      memo->texts == Layout(session).Texts() && memo->byPercent == byPercent && memo->ownLap == a.LapTime &&
      memo->otherLap == b.LapTime && static_cast<int32_t>(memo->own.size()) == count &&
      a.SectionTimes.Length() == count && b.SectionTimes.Length() == count && result.SectionTimes.Length() == count) {
    bool same = true;
    for (int32_t i = 0; same && i < count; ++i)
      same = memo->own[static_cast<size_t>(i)] == a.SectionTimes[i].SectionTime;
    if (same) return;
  }
  for (DynArray<TSectionTimes>* list : {&result.SectionTimes, &a.SectionTimes, &b.SectionTimes})
    if (list->Length() != count) list->SetLength(count);
  for (int32_t i = 0; i < count; ++i) {
    TSectionTimes& entry = result.SectionTimes[i];
    AssignName(entry.Section, session.TrackData.Sections[i].Name);
    // Written only when it changes: the field's comparisons mostly come out as they were.
    SetIfChanged(entry.SectionTime,
                 ClampToInt32(int64_t{a.SectionTimes[i].SectionTime} - b.SectionTimes[i].SectionTime));
  }
  // Without both lap times there is no lap difference; an older one must not stay behind.
  result.LapTime = a.LapTime > 0 && b.LapTime > 0 ? a.LapTime - b.LapTime : 0;
  if (!memo) {
    RankWithLayout(layout, result.SectionTimes, a.SectionTimes, byPercent);
    return;
  }
  memo->whole = false;
  // Here every list holds exactly `count` entries, the layout's count.
  bool same = memo->generation == Layout(session).Generation() && memo->byPercent == byPercent &&
              static_cast<int32_t>(memo->ranks.size()) == count;
  for (int32_t i = 0; same && i < count; ++i)
    same = memo->loss[static_cast<size_t>(i)] == result.SectionTimes[i].SectionTime &&
           memo->own[static_cast<size_t>(i)] == a.SectionTimes[i].SectionTime;
  if (!same) {
    RankWithLayout(layout, result.SectionTimes, a.SectionTimes, byPercent);
    memo->generation = Layout(session).Generation();
    memo->byPercent = byPercent;
    memo->loss.resize(static_cast<size_t>(count));
    memo->own.resize(static_cast<size_t>(count));
    memo->ranks.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      memo->loss[static_cast<size_t>(i)] = result.SectionTimes[i].SectionTime;
      memo->own[static_cast<size_t>(i)] = a.SectionTimes[i].SectionTime;
      memo->ranks[static_cast<size_t>(i)] = result.SectionTimes[i].Rank;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) SetIfChanged(result.SectionTimes[i].Rank, memo->ranks[static_cast<size_t>(i)]);
  }
  memo->texts = Layout(session).Texts();
  memo->ownLap = a.LapTime;
  memo->otherLap = b.LapTime;
  memo->whole = true;
}

void RankWithLayout(const std::vector<SectionLayout::Entry>& layout, DynArray<TSectionTimes>& result,
                    const DynArray<TSectionTimes>& a, bool byPercent) {
  const int32_t count = std::min(result.Length(), static_cast<int32_t>(layout.size()));
  auto loss = [&result](int32_t s) { return result[s].SectionTime; };
  auto own = [&a](int32_t s) { return a.InRange(s) ? a[s].SectionTime : 0; };
  auto summing = [&layout](int32_t s) { return layout[static_cast<size_t>(s)].summing; };

  thread_local std::vector<int32_t> place;
  place.resize(static_cast<size_t>(count));
  std::iota(place.begin(), place.end(), 0);
  for (int32_t s = 0; s < count; ++s) {
    if (!summing(s)) continue;
    for (int32_t p = s; p > 0; --p) {
      const int32_t m = place[static_cast<size_t>(p)];
      const int32_t o = place[static_cast<size_t>(p - 1)];
      const bool passes = !summing(o) || layout[static_cast<size_t>(o)].parent ||
                          (!byPercent && loss(m) >= 1 && loss(m) > loss(o)) || own(o) == 0 ||
                          (byPercent && own(m) >= 1 && Ratio(loss(m), own(m)) > Ratio(loss(o), own(o)));
      if (!passes) break;
      std::swap(place[static_cast<size_t>(p)], place[static_cast<size_t>(p - 1)]);
    }
  }
  for (int32_t k = 0; k < count; ++k) result[place[static_cast<size_t>(k)]].Rank = k + 1;

  thread_local std::vector<int32_t> custom;
  custom.clear();
  for (int32_t s = 0; s < count; ++s)
    if (layout[static_cast<size_t>(s)].custom) custom.push_back(s);
  for (size_t q = 1; q < custom.size(); ++q)
    for (size_t p = q; p > 0; --p) {
      const int32_t m = custom[p];
      const int32_t o = custom[p - 1];
      bool passes;
      if (byPercent)
        passes = own(m) >= 1 && (own(o) < 1 || Ratio(loss(m), own(m)) > Ratio(loss(o), own(o)));
      else
        passes = loss(m) >= 1 && loss(m) > loss(o);
      if (!passes) break;
      std::swap(custom[p], custom[p - 1]);
    }
  for (size_t k = 0; k < custom.size(); ++k) result[custom[k]].Rank = static_cast<int32_t>(k) + 1;
}

}  // namespace

void GetDriverGrade(const QString& driverName, const TCompetitorInfo& competitor, QString& text) {
  text.clear();
  // A copy: looking the driver up may add one, which the real record must not get.
  TCompetitorInfo copy = competitor;
  const int32_t index = FindTeamDriver(driverName, copy);
  if (copy.Drivers.InRange(index)) text = copy.Drivers[index].License;
}
