// The completed lap of a race record $G: lap time, fuel used, the lap's entry and status letter, its
// slot in the lap chart and the car's current lap.

#include <utility>
#include <vector>

#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "model/FuelWindows.h"
#include "model/Globals.h"
#include "model/LapPositionLists.h"
#include "platform/DateTime.h"

namespace {

int64_t DayMs() {
  const int64_t scale = TimeScaleOf(LiveSessionInfo);
  return int64_t{MSecsPerDay} * scale;
}

bool StartsWithAny(const QString& text, QStringView letters) { return !text.isEmpty() && letters.contains(text.front()); }

// Line names compare exactly; an empty name is no line, so a car that crossed nothing is on none.
bool SameLine(const QString& a, const QString& b) { return !a.isEmpty() && a == b; }

// The order SortLapsByTime leaves the laps in, computed on (time, lap index) pairs: the same middle
// pivot quicksort makes the same swaps, so laps of equal time end up in the same order.
void SortKeys(std::vector<std::pair<int64_t, int32_t>>& keys, int32_t lo, int32_t hi) {
  while (lo < hi) {
    int32_t i = lo;
    int32_t j = hi;
    const int64_t pivot = keys[size_t(lo + (hi - lo) / 2)].first;
    do {
      while (keys[size_t(i)].first < pivot) ++i;
      while (keys[size_t(j)].first > pivot) --j;
      if (i <= j) {
        std::swap(keys[size_t(i)], keys[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) SortKeys(keys, lo, j);
      lo = i;
    } else {
      if (i < hi) SortKeys(keys, i, hi);
      hi = j;
    }
  }
}

template <class T>
void AssignShared(T& to, const T& from) {
  if (!to.isSharedWith(from)) to = from;
}
template <class T>
void AssignShared(DynArray<T>& to, const DynArray<T>& from) {
  if (!to.SharesWith(from)) to = from;
}

// A copy of a lap record that leaves texts and lists alone when they are already the same ones, so
// that refreshing an unchanged copy costs no reference counting.
void CopyLap(TLapTimes& to, const TLapTimes& from) {
  static_assert(sizeof(TLapTimes) == 496, "a field was added to TLapTimes: copy it here too");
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
  to.Field136 = from.Field136;
  to.OvertakeUses = from.OvertakeUses;
  to.Reserved144 = from.Reserved144;
  to.TrackTemp = from.TrackTemp;
  to.AmbTemp = from.AmbTemp;
  to.Humidity = from.Humidity;
  to.Pressure = from.Pressure;
  to.WindSpeed = from.WindSpeed;
  AssignShared(to.WindDirection, from.WindDirection);
  to.Reserved194 = from.Reserved194;
  to.WindChill = from.WindChill;
  to.RainToday = from.RainToday;
  to.RainYesterday = from.RainYesterday;
  to.Reserved226 = from.Reserved226;
  AssignShared(to.SectionTimes, from.SectionTimes);
  AssignShared(to.Crossings, from.Crossings);
  to.Reserved258 = from.Reserved258;
  to.LapDateTime = from.LapDateTime;
}

}  // namespace

void RefreshBestLaps(TCompetitorInfo& car, int32_t index) {
  const TLapTimesArray& laps = car.LapTimes;
  const int32_t n = laps.Length();
  static std::vector<std::pair<int64_t, int32_t>> keys;
  keys.clear();
  for (int32_t i = 0; i < n; ++i) keys.emplace_back(laps[i].LapTime, i);
  if (n >= 2) SortKeys(keys, 0, n - 1);

  // The lap index each entry held after the last refresh, per competitor index. It is trusted only
  // while every entry still matches its lap record by lap number and time.
  static std::vector<std::vector<int32_t>> orders;
  std::vector<int32_t> unknown;
  if (index >= 0 && orders.size() <= size_t(index)) orders.resize(size_t(index) + 1);
  std::vector<int32_t>& held = index >= 0 ? orders[size_t(index)] : unknown;
  TLapTimesArray& best = car.BestLaps;
  const int32_t before = best.Length();
  bool known = int32_t(held.size()) == before && before <= n;
  for (int32_t i = 0; known && i < before; ++i) {
    const int32_t lap = held[size_t(i)];
    known = lap >= 0 && lap < n && best[i].Lap == laps[lap].Lap && best[i].LapTime == laps[lap].LapTime;
  }

  // A list shared with another copy of the record gets its own elements first (SetLength).
  best.SetLength(n);
  if (known) {
    // Move the entries to their new places (moves, not copies), new laps into the new slots.
    static std::vector<int32_t> place;
    place.assign(size_t(n), -1);
    held.resize(size_t(n), -1);
    for (int32_t i = 0; i < before; ++i) place[size_t(held[size_t(i)])] = i;
    int32_t free = before;
    for (int32_t lap = 0; lap < n; ++lap)
      if (place[size_t(lap)] < 0) {
        place[size_t(lap)] = free;
        held[size_t(free++)] = lap;
      }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t lap = keys[size_t(i)].second;
      const int32_t j = place[size_t(lap)];
      if (j == i) continue;
      std::swap(best[i], best[j]);
      const int32_t displaced = held[size_t(i)];
      held[size_t(j)] = displaced;
      place[size_t(displaced)] = j;
      held[size_t(i)] = lap;
      place[size_t(lap)] = i;
    }
  }
  held.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t lap = keys[size_t(i)].second;
    CopyLap(best[i], laps[lap]);
    held[size_t(i)] = lap;
  }
}

int64_t SessionTimeOfDay(int64_t elapsed) { return (int64_t{LiveSessionInfo.StartTime} + elapsed) % DayMs(); }

int32_t RankedCarAt(int32_t k) {
  if (k < 1 || !RankOrder.InRange(k)) return -1;
  const int32_t index = RankOrder[k].CompetitorIndex;
  if (!LiveCompetitors.InRange(index) || LiveCompetitors[index].Rank != k) return -1;
  return index;
}

void AddStartingFuel(TCompetitorInfo& car) {
  const TSessionInfo& session = LiveSessionInfo;
  if (session.TrackLength <= 0 || car.FuelEconomyY <= 0 || car.LapTimes.IsEmpty()) return;
  car.LapTimes[0].FuelUsed = session.PaceLaps * session.TrackLength / car.FuelEconomyY;
}

void AddLapTimeAndFuel(TCompetitorInfo& car, const RaceRecord& record) {
  const TSessionInfo& session = LiveSessionInfo;
  const int32_t laps = record.Laps;
  if (record.Total <= car.ElapsedTime || car.Laps >= laps || !car.LapTimes.InRange(laps)) return;
  if (car.LapTimes[laps].ElapsedTime == record.Total) return;
  car.LapTime = record.Total - car.ElapsedTime;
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

  if (SameLine(car.Telemetry.LineName, TrackData.LapStartLine)) {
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

void CompleteLap(TCompetitorInfo& car, const RaceRecord& record) {
  const TSessionInfo& session = LiveSessionInfo;
  const int32_t laps = record.Laps;
  if (car.LapTimes.Length() < laps + 1) car.LapTimes.SetLength(laps + 1);
  TLapTimes& lap = car.LapTimes[laps];
  lap.Lap = laps;
  lap.Driver = car.Driver;
  if (lap.LapTime <= 0 && car.LapTime > 0) lap.LapTime = car.LapTime;
  if (lap.ElapsedTime <= 0) lap.ElapsedTime = car.ElapsedTime;

  static const QString kPit = QStringLiteral("P");
  static const QString kTrack = QStringLiteral("T");
  if (car.Status == u"In Pit" || SameLine(car.Telemetry.LineName, TrackData.LapEndLine))
    car.LapStatus = kPit;
  else if (TrackData.LapStartLine == TrackData.LapEndLine)
    car.LapStatus = car.CurrentLap == car.LastPitLap ? kPit : kTrack;
  else
    car.LapStatus = kTrack;
  if (lap.LapStatus.isEmpty() && !car.LapStatus.isEmpty()) lap.LapStatus = car.LapStatus;
  if (lap.TrackStatus.isEmpty() && !car.TrackStatus.isEmpty()) lap.TrackStatus = car.TrackStatus;
  if (lap.TOD <= 0 && car.TOD > 0)
    lap.TOD = session.StartTime > 0 ? SessionTimeOfDay(car.ElapsedTime) : FeedTimeToMSecs(session.TimeOfDayText);
  lap.Rank = record.Pos;
  lap.LeaderLap = session.LeaderLap - 1;

  // The lap chart: slot Pos of the lap's list, unless another car already holds it.
  if (LapPositionLists.Length() < car.Laps + 1) LapPositionLists.SetLength(car.Laps + 1);
  DynArray<TLapInfo>& list = LapPositionLists[car.Laps];
  if (list.Length() < record.Pos + 1) list.SetLength(record.Pos + 1);
  TLapInfo& slot = list[record.Pos];
  if (!slot.Number.isEmpty() && slot.Number != car.RegNr) {
    BuildLapPositionList(laps);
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
  CalculateAllFuelWindows();
}
