#include "model/LapPositionLists.h"

#include <algorithm>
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

void BuildOneLap(int32_t lap, std::vector<int32_t>& order) {
  CheckLap(lap);
  if (CurrentSession().LapPositionLists.Length() < lap + 1) CurrentSession().LapPositionLists.SetLength(lap + 1);
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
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

  LapPositionList& list = CurrentSession().LapPositionLists[lap];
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

void BuildLapPositionList(int32_t Lap) {
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(CurrentSession().LiveCompetitors.Length()));
  if (Lap >= 0) {
    BuildOneLap(Lap, order);
    return;
  }
  for (int32_t lap = 1; lap < CurrentSession().LapPositionLists.Length(); ++lap) BuildOneLap(lap, order);
}

void RebuildLapPositionLists(bool ByElapsedTime) {
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  if (CurrentSession().LiveSessionInfo.RunType != u"R" || CurrentSession().RankOrder.Length() < 2 || cars.IsEmpty())
    return;
  const int32_t n = cars.Length();

  // 1. Lists for every lap of the race, emptied.
  const int32_t totalLaps = CurrentSession().LiveSessionInfo.TotalLaps;
  const int32_t leaderLaps = CurrentSession().RankOrder[1].Laps;
  if (totalLaps >= CurrentSession().LapPositionLists.Length() ||
      leaderLaps >= CurrentSession().LapPositionLists.Length()) {
    const int32_t lastLap = std::max(totalLaps, leaderLaps);
    CheckLap(lastLap);
    CurrentSession().LapPositionLists.SetLength(lastLap + 1);
    for (LapPositionList& list : CurrentSession().LapPositionLists) {
      list.SetLength(n + 1);
      list.ForEachStored([](int32_t, TLapInfo& entry) { entry.Number.clear(); });
    }
  }

  // 2.
  if (ByElapsedTime) {
    BuildLapPositionList(-1);
    return;
  }

  // 3. From the positions stored in the lap records. Position 0 lands in entry 0, which no view
  // reads; of two cars naming one position the later one holds it. A lap the car has no record of
  // (its list only reaches past it) names no place: it would make entry 0 of every lap up to a
  // claim far ahead.
  for (int32_t i = 0; i < CurrentSession().LapPositionLists.Length(); ++i) {
    LapPositionList& list = CurrentSession().LapPositionLists[i];
    int32_t highest = 0;
    for (const TCompetitorInfo& car : cars) {
      if (!car.LapTimes.IsStored(i)) continue;
      const TLapTimes& record = car.LapTimes[i];
      const int32_t position = record.Rank;
      if (position < 0 || position > kMaxPosition) continue;
      if (list.Length() < position + 1) list.SetLength(position + 1);
      FillEntry(list[position], car, record);
      highest = std::max(highest, position);
      // The leader's laps: any lap the feed has not filled takes the leader's record.
      if (position == 1) {
        if (CurrentSession().LeaderLaps.Length() < CurrentSession().LapPositionLists.Length())
          CurrentSession().LeaderLaps.SetLength(CurrentSession().LapPositionLists.Length());
        if (CurrentSession().LeaderLaps[i].LapTime <= 0) CurrentSession().LeaderLaps[i] = record;
      }
    }
    for (int32_t e = highest + 1; e < list.Length(); ++e)
      if (list.IsStored(e)) list[e] = TLapInfo{};
    UpdateLapClassPositions(i);
  }
}

void UpdateLapClassPositions(int32_t Lap) {
  if (Lap <= 0 || Lap >= CurrentSession().LapPositionLists.Length()) return;
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  std::vector<int32_t> counters(static_cast<size_t>(CurrentSession().ClassLeaders.Length()), 0);
  auto counts = [&counters](int32_t classNr) {
    return classNr >= 0 && classNr < static_cast<int32_t>(counters.size());
  };
  // A lap without records reads as rank 0 already; it is left without storage.
  for (TCompetitorInfo& car : cars)
    if (car.LapTimes.IsStored(Lap)) car.LapTimes[Lap].ClassRank = 0;
  const int32_t gtClass = GetClassIndex(QStringLiteral("GT"), false);

  const LapPositionList& list = CurrentSession().LapPositionLists[Lap];
  for (int32_t k = 1; k < list.Length(); ++k) {
    if (list[k].Number.isEmpty()) continue;
    const int32_t index = GetCompetitorIndex(list[k].Number, -1, false);
    if (!cars.InRange(index)) continue;
    TCompetitorInfo& car = cars[index];
    if (!counts(car.ClassNr)) continue;
    const int32_t place = ++counters[static_cast<size_t>(car.ClassNr)];
    if (car.LapTimes.InRange(Lap) && car.LapTimes[Lap].ClassRank == 0) car.LapTimes[Lap].ClassRank = place;
    if (car.ClassName == u"GTA" && counts(gtClass)) ++counters[static_cast<size_t>(gtClass)];
  }
}
