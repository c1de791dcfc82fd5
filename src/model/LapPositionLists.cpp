#include "model/LapPositionLists.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"

namespace {

// Lap numbers and positions past this come from damaged input; the lists are never grown to them.
constexpr int32_t kMaxLap = 99999;
constexpr int32_t kMaxPosition = 9999;

void CheckLap(int64_t lap) {
  if (lap < 0 || lap > kMaxLap) throw ERangeError(QStringLiteral("Lap number out of range: %1").arg(lap));
}

// Leaves a text alone when it already holds the same one: the lists are refilled after every drain
// and nearly every entry is as it was.
void AssignText(QString& to, const QString& from) {
  if (!to.isSharedWith(from)) to = from;
}

void FillEntry(TLapInfo& entry, const TCompetitorInfo& car, const TLapTimes& lap) {
  AssignText(entry.Number, car.RegNr);
  AssignText(entry.TrackStatus, lap.TrackStatus);
  AssignText(entry.LapStatus, lap.LapStatus);
  entry.ElapsedTime = static_cast<int32_t>(static_cast<uint32_t>(lap.ElapsedTime));
  entry.LapDateTime = lap.LapDateTime;
}

// The car's record of lap `lap` when it ended at a known session time.
const TLapTimes* TimedLap(const TCompetitorInfo& car, int32_t lap) {
  if (!car.LapTimes.InRange(lap)) return nullptr;
  const TLapTimes& record = car.LapTimes[lap];
  return record.ElapsedTime > 0 ? &record : nullptr;
}

void BuildOneLap(Session& session, int32_t lap, std::vector<int32_t>& order) {
  CheckLap(lap);
  if (session.LapPositionLists.Length() < lap + 1) session.LapPositionLists.SetLength(lap + 1);
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t n = cars.Length();

  // Insertion by the session time at the lap's end; cars without one keep their table order behind.
  order.clear();
  for (int32_t i = 0; i < n; ++i) {
    order.push_back(i);
    for (size_t j = order.size() - 1; j > 0; --j) {
      const TLapTimes* a = TimedLap(cars[order[j]], lap);
      if (a == nullptr) break;
      const TLapTimes* b = TimedLap(cars[order[j - 1]], lap);
      if (b != nullptr && b->ElapsedTime <= a->ElapsedTime) break;
      std::swap(order[j], order[j - 1]);
    }
  }

  LapPositionList& list = session.LapPositionLists[lap];
  if (list.Length() < n + 1) list.SetLength(n + 1);
  for (int32_t k = 1; k <= n; ++k) {
    TCompetitorInfo& car = cars[order[static_cast<size_t>(k - 1)]];
    if (TimedLap(car, lap) == nullptr) {
      // Slots without a car stay without storage: a lap few cars reached costs those few.
      if (list.IsStored(k)) list[k] = TLapInfo{};
      continue;
    }
    TLapTimes& record = car.LapTimes[lap];
    FillEntry(list[k], car, record);
    record.Rank = k;
  }
}

}  // namespace

void BuildLapPositionList(Session& session, int32_t Lap) {
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(session.LiveCompetitors.Length()));
  if (Lap >= 0) {
    BuildOneLap(session, Lap, order);
    return;
  }
  for (int32_t lap = 1; lap < session.LapPositionLists.Length(); ++lap) BuildOneLap(session, lap, order);
}

namespace {

bool RaceWithRanks(Session& session) {
  return session.LiveSessionInfo.RunType == u"R" && session.RankOrder.Length() >= 2 &&
         !session.LiveCompetitors.IsEmpty();
}

// The race reached the last list: lists for every lap of the race are made.
bool ListsMustGrow(Session& session) {
  const int32_t count = session.LapPositionLists.Length();
  return session.LiveSessionInfo.TotalLaps >= count || session.RankOrder[1].Laps >= count;
}

void GrowLists(Session& session) {
  const int32_t lastLap = std::max(session.LiveSessionInfo.TotalLaps, session.RankOrder[1].Laps);
  CheckLap(lastLap);
  session.LapPositionLists.SetLength(lastLap + 1);
}

// A list sized to the field with every number emptied, as the lists are when they grow.
void EmptyNumbers(LapPositionList& list, int32_t cars) {
  list.SetLength(cars + 1);
  list.ForEachStored([](int32_t, TLapInfo& entry) { entry.Number.clear(); });
}

struct LapPlaced {
  bool clean = true;
  int32_t leaderSource = -1;
};

// Lap i from the positions stored in the lap records. Position 0 lands in entry 0, which no view
// reads; of two cars naming one position the later one holds it. A lap the car has no record of
// (its list only reaches past it) names no place: it would make entry 0 of every lap up to a claim
// far ahead.
LapPlaced PlaceLap(Session& session, int32_t i, std::vector<char>& named) {
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t n = cars.Length();
  LapPositionList& list = session.LapPositionLists[i];
  LapPlaced placed;
  named.assign(static_cast<size_t>(list.Length()), 0);
  int32_t highest = 0;
  for (int32_t c = 0; c < n; ++c) {
    const TCompetitorInfo& car = cars[c];
    if (!car.LapTimes.IsStored(i)) continue;
    const TLapTimes& record = car.LapTimes[i];
    const int32_t position = record.Rank;
    if (position < 0 || position > kMaxPosition) continue;
    if (list.Length() < position + 1) list.SetLength(position + 1);
    if (named.size() < static_cast<size_t>(position + 1)) named.resize(static_cast<size_t>(position + 1), 0);
    FillEntry(list[position], car, record);
    named[static_cast<size_t>(position)] = 1;
    highest = std::max(highest, position);
    // The leader's laps: any lap the feed has not filled takes the leader's record.
    if (position == 1) {
      if (session.LeaderLaps.Length() < session.LapPositionLists.Length())
        session.LeaderLaps.SetLength(session.LapPositionLists.Length());
      if (session.LeaderLaps[i].LapTime <= 0) session.LeaderLaps[i] = record;
      // Of several cars at 1, the first with a lap time ends in the leader's lap, else the last.
      if (placed.leaderSource < 0 || std::as_const(cars)[placed.leaderSource].LapTimes[i].LapTime <= 0)
        placed.leaderSource = c;
    }
  }
  for (int32_t e = highest + 1; e < list.Length(); ++e)
    if (list.IsStored(e)) list[e] = TLapInfo{};
  // A number left at a place no car names would be emptied when the lists grow.
  const LapPositionList& shown = list;
  placed.clean = list.Length() <= n + 1;
  for (int32_t e = 0; placed.clean && e <= highest && e < shown.Length(); ++e)
    if (named[static_cast<size_t>(e)] == 0 && shown.IsStored(e) && !shown[e].Number.isEmpty()) placed.clean = false;
  UpdateLapClassPositions(session, i);
  return placed;
}

// The whole rebuild from the stored positions; each lap's outcome lands in `placed` when given.
void RebuildFromPositions(Session& session, std::vector<LapPlaced>* placed) {
  const int32_t n = session.LiveCompetitors.Length();
  if (ListsMustGrow(session)) {
    GrowLists(session);
    for (LapPositionList& list : session.LapPositionLists) EmptyNumbers(list, n);
  }
  const int32_t count = session.LapPositionLists.Length();
  if (placed != nullptr) placed->assign(static_cast<size_t>(count), LapPlaced{});
  std::vector<char> named;
  for (int32_t i = 0; i < count; ++i) {
    const LapPlaced outcome = PlaceLap(session, i, named);
    if (placed != nullptr) (*placed)[static_cast<size_t>(i)] = outcome;
  }
}

bool SameText(const QString& a, const QString& b) { return a.isSharedWith(b) || a == b; }

}  // namespace

void RebuildLapPositionLists(Session& session, bool ByElapsedTime) {
  if (!RaceWithRanks(session)) return;
  if (!ByElapsedTime) {
    RebuildFromPositions(session, nullptr);
    return;
  }
  if (ListsMustGrow(session)) {
    GrowLists(session);
    const int32_t n = session.LiveCompetitors.Length();
    for (LapPositionList& list : session.LapPositionLists) EmptyNumbers(list, n);
  }
  BuildLapPositionList(session, -1);
}

bool LapListsFollower::SameField(Session& session) const {
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  // The feed makes the list of the lap its leader ended (the race-lap record): lists added after the
  // ones placed are new laps, each held list is still checked for itself.
  const int32_t lists = session.LapPositionLists.Length();
  if (session_ != &session || listCount_ > lists ||
      (listCount_ == lists && lists_ != session.LapPositionLists.begin()) ||
      cars_.size() != static_cast<size_t>(cars.Length()) || classCount_ != session.ClassLeaders.Length() ||
      gtClass_ != GetClassIndex(session, QStringLiteral("GT"), false))
    return false;
  for (int32_t c = 0; c < cars.Length(); ++c) {
    const CarSeen& seen = cars_[static_cast<size_t>(c)];
    const TCompetitorInfo& car = cars[c];
    if (!SameText(seen.number, car.RegNr) || seen.classNr != car.ClassNr || seen.gta != (car.ClassName == u"GTA"))
      return false;
  }
  return true;
}

void LapListsFollower::Rebuild(Session& session) {
  std::vector<LapPlaced> placed;
  RebuildFromPositions(session, &placed);
  laps_.assign(placed.size(), LapSeen{});
  for (size_t i = 0; i < placed.size(); ++i) {
    laps_[i].clean = placed[i].clean;
    laps_[i].leaderSource = placed[i].leaderSource;
  }
  lapsPlaced_ = static_cast<int32_t>(placed.size());
  Note(session);
}

// Remembers what the lists were built from and forgets this build's own writes.
void LapListsFollower::Note(Session& session) {
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  session_ = &session;
  lists_ = std::as_const(session.LapPositionLists).begin();
  listCount_ = session.LapPositionLists.Length();
  classCount_ = session.ClassLeaders.Length();
  gtClass_ = GetClassIndex(session, QStringLiteral("GT"), false);
  cars_.resize(static_cast<size_t>(cars.Length()));
  for (int32_t c = 0; c < cars.Length(); ++c) {
    TCompetitorInfo& car = cars[c];
    CarSeen& seen = cars_[static_cast<size_t>(c)];
    car.LapTimes.TakeWritten();
    seen.laps = car.LapTimes.Identity();
    seen.length = car.LapTimes.Length();
    seen.number = car.RegNr;
    seen.classNr = car.ClassNr;
    seen.gta = car.ClassName == u"GTA";
  }
  laps_.resize(static_cast<size_t>(listCount_));
  for (int32_t i = 0; i < listCount_; ++i) {
    LapPositionList& list = session.LapPositionLists[i];
    list.TakeWritten();
    laps_[static_cast<size_t>(i)].list = list.Identity();
    laps_[static_cast<size_t>(i)].length = list.Length();
  }
}

void LapListsFollower::Extend(Session& session) {
  try {
    ExtendOrRebuild(session);
  } catch (...) {
    // What was written before the failure is forgotten already: the next call rebuilds whole.
    session_ = nullptr;
    throw;
  }
}

void LapListsFollower::ExtendOrRebuild(Session& session) {
  if (!RaceWithRanks(session)) return;
  if (!SameField(session)) {
    Rebuild(session);
    return;
  }
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t n = cars.Length();

  // 1. The laps whose records or lists were written since the last call, and the lists added.
  const int32_t lists = session.LapPositionLists.Length();
  std::vector<char> dirty(static_cast<size_t>(lists), 0);
  std::fill(dirty.begin() + listCount_, dirty.end(), 1);
  laps_.resize(static_cast<size_t>(lists));
  for (int32_t c = 0; c < n; ++c) {
    TLapTimesArray& laps = cars[c].LapTimes;
    const CarSeen& seen = cars_[static_cast<size_t>(c)];
    auto [low, high] = laps.TakeWritten();
    if (laps.Identity() != seen.laps) {
      low = 0;
      high = std::max(seen.length, laps.Length()) - 1;
    }
    for (int32_t i = std::max(low, 0); i <= high && i < lists; ++i) dirty[static_cast<size_t>(i)] = 1;
  }
  for (int32_t i = 0; i < listCount_; ++i) {
    LapPositionList& list = session.LapPositionLists[i];
    const LapSeen& seen = laps_[static_cast<size_t>(i)];
    const auto [low, high] = list.TakeWritten();
    if (low <= high || list.Identity() != seen.list || list.Length() != seen.length) dirty[static_cast<size_t>(i)] = 1;
  }

  // 2. The race reached the last list: the new laps are placed, and the old ones whose numbers the
  // growth empties and which placing again would not fill (or whose lists it cuts to the field).
  if (ListsMustGrow(session)) {
    GrowLists(session);
    const int32_t count = session.LapPositionLists.Length();
    dirty.resize(static_cast<size_t>(count), 1);
    laps_.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      LapPositionList& list = session.LapPositionLists[i];
      char& redo = dirty[static_cast<size_t>(i)];
      if (redo != 0 || !laps_[static_cast<size_t>(i)].clean || list.Length() > n + 1) {
        EmptyNumbers(list, n);
        redo = 1;
      } else if (list.Length() < n + 1) {
        list.SetLength(n + 1);
      }
    }
  }

  // 3. Those laps placed again; the others are as a whole rebuild would leave them, but for the
  // leader's lap it fills when the lap has no time.
  const int32_t count = session.LapPositionLists.Length();
  std::vector<char> named;
  lapsPlaced_ = 0;
  bool leader = false;
  for (int32_t i = 0; i < count; ++i) {
    LapSeen& seen = laps_[static_cast<size_t>(i)];
    if (dirty[static_cast<size_t>(i)] != 0) {
      const LapPlaced placed = PlaceLap(session, i, named);
      seen.clean = placed.clean;
      seen.leaderSource = placed.leaderSource;
      ++lapsPlaced_;
    }
    leader = leader || seen.leaderSource >= 0;
  }
  if (leader && session.LeaderLaps.Length() < count) session.LeaderLaps.SetLength(count);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t source = laps_[static_cast<size_t>(i)].leaderSource;
    if (source < 0 || dirty[static_cast<size_t>(i)] != 0 || std::as_const(session.LeaderLaps)[i].LapTime > 0) continue;
    session.LeaderLaps[i] = std::as_const(cars)[source].LapTimes[i];
  }
  Note(session);
}

void UpdateLapClassPositions(Session& session, int32_t Lap) {
  if (Lap <= 0 || Lap >= session.LapPositionLists.Length()) return;
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  std::vector<int32_t> counters(static_cast<size_t>(session.ClassLeaders.Length()), 0);
  auto counts = [&counters](int32_t classNr) {
    return classNr >= 0 && classNr < static_cast<int32_t>(counters.size());
  };
  const int32_t gtClass = GetClassIndex(session, QStringLiteral("GT"), false);
  // The ranks are worked out first and only those that change are written: a write marks the lap as
  // changed, and the kept averages count a changed lap again.
  std::vector<int32_t> ranks(static_cast<size_t>(cars.Length()), 0);
  const LapPositionList& list = session.LapPositionLists[Lap];
  for (int32_t k = 1; k < list.Length(); ++k) {
    if (list[k].Number.isEmpty()) continue;
    const int32_t index = GetCompetitorIndex(session, list[k].Number, -1, false);
    if (!cars.InRange(index)) continue;
    const TCompetitorInfo& car = std::as_const(cars)[index];
    if (!counts(car.ClassNr)) continue;
    const int32_t place = ++counters[static_cast<size_t>(car.ClassNr)];
    int32_t& rank = ranks[static_cast<size_t>(index)];
    if (rank == 0) rank = place;
    if (car.ClassName == u"GTA" && counts(gtClass)) ++counters[static_cast<size_t>(gtClass)];
  }
  // A lap without records reads as rank 0 already; it is left without storage.
  for (int32_t index = 0; index < cars.Length(); ++index) {
    TCompetitorInfo& car = cars[index];
    const int32_t rank = ranks[static_cast<size_t>(index)];
    if (!car.LapTimes.InRange(Lap) || (rank == 0 && !car.LapTimes.IsStored(Lap))) continue;
    if (std::as_const(car.LapTimes)[Lap].ClassRank != rank) car.LapTimes[Lap].ClassRank = rank;
  }
}
