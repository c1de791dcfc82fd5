#include "model/LapDetails.h"

#include <utility>

#include <algorithm>
#include <limits>
#include <vector>

#include "model/ModelSettings.h"
#include "model/ModelTuning.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

namespace {

bool MatchesFilter(const QString& value, const QString& filter) {
  return filter.isEmpty() || value.compare(filter, Qt::CaseInsensitive) == 0;
}

// Middle pivot, Hoare partition, whole elements swapped. The smaller part is sorted by recursion and
// the larger one by the loop, which keeps the stack shallow and the result the same.
template <class T, class Key>
void QuickSort(DynArray<T>& items, int32_t lo, int32_t hi, Key key) {
  while (lo < hi) {
    int32_t i = lo;
    int32_t j = hi;
    const auto pivot = key(items[lo + (hi - lo) / 2]);
    do {
      while (key(items[i]) < pivot) ++i;
      while (key(items[j]) > pivot) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(items, lo, j, key);
      lo = i;
    } else {
      if (i < hi) QuickSort(items, i, hi, key);
      hi = j;
    }
  }
}

// The flag period in force at session time t: the last period that started at or before it; null
// when t precedes every period.
const TFlagInfo* PeriodInForce(Session& session, int64_t t) {
  for (int32_t i = session.FlagPeriods.High(); i >= 0; --i)
    if (session.FlagPeriods[i].ElapsedTime <= t) return &session.FlagPeriods[i];
  return nullptr;
}

// The same, with the first period standing for the time before it.
const TFlagInfo* PeriodInForceOrFirst(Session& session, int64_t t) {
  const TFlagInfo* period = PeriodInForce(session, t);
  return period != nullptr || session.FlagPeriods.IsEmpty() ? period : &session.FlagPeriods[0];
}

template <class Entries>
void StampEntries(Session& session, Entries& entries) {
  for (auto& entry : entries) {
    const TFlagInfo* period = PeriodInForceOrFirst(session, entry.ElapsedTime);
    if (period != nullptr && entry.TrackStatus != period->TrackStatus) entry.TrackStatus = period->TrackStatus;
  }
}

const TLapInfo* LapLeader(Session& session, int32_t lap) {
  const LapPositionList& positions = session.LapPositionLists[lap];
  return positions.Length() > 1 && !positions[1].Number.isEmpty() ? &positions[1] : nullptr;
}

// The last lap the leader had completed when a lap ending at `endTime` ended: one before the first
// lap from `lap` on that the leader finished at or after that time.
int32_t LeaderLapAt(Session& session, int32_t lap, int64_t endTime) {
  int32_t k = lap;
  for (; k < session.LapPositionLists.Length(); ++k) {
    const TLapInfo* leader = LapLeader(session, k);
    if (leader != nullptr && leader->ElapsedTime >= endTime) break;
  }
  return k - 1;
}

QString GapSecondsText(Session& session, int64_t gap) {
  const double scale = TimeScaleOf(session.LiveSessionInfo);
  const int decimals = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 50);
  return FormatFixed(static_cast<double>(gap) / 1000 / scale, decimals, DecimalSeparator());
}

// The leader of the car's class on lap k: among the cars ahead of it on that lap, the one whose lap
// record holds class rank 1. Every car ahead is looked at, since the class leader may run anywhere
// in the overall order; -1 when none is found.
int32_t ClassLeaderOnLap(Session& session, const TCompetitorInfo& car, int32_t k, int32_t rank) {
  const LapPositionList& positions = session.LapPositionLists[k];
  for (int32_t position = std::min(rank - 1, positions.High()); position >= 1; --position) {
    if (positions[position].Number.isEmpty()) continue;
    const int32_t index = GetCompetitorIndex(session, positions[position].Number, -1, false);
    if (index < 0) continue;
    const TCompetitorInfo& other = session.LiveCompetitors[index];
    if (other.ClassNr == car.ClassNr && other.LapTimes.InRange(k) && other.LapTimes[k].ClassRank == 1) return index;
  }
  return -1;
}

void DeriveLeaderLaps(Session& session, const TCompetitorInfo& car, int32_t k, TLapTimes& lap) {
  if (lap.Rank == 1) {
    lap.LeaderLap = k;
    lap.BehindLeader.clear();
    lap.BehindPrev.clear();
    return;
  }
  if (k >= session.LapPositionLists.Length() || lap.Rank >= session.LapPositionLists[k].Length()) return;
  const int32_t leaderLap = LeaderLapAt(session, k, lap.ElapsedTime);
  lap.LeaderLap = leaderLap;
  if (k >= leaderLap) {
    // A lap whose session time never arrived, or a leader without one, has no gap to show.
    const TLapInfo* leader = LapLeader(session, k);
    const bool timed =
        lap.ElapsedTime > 0 && leader != nullptr && leader->ElapsedTime > 0 && lap.ElapsedTime >= leader->ElapsedTime;
    lap.BehindLeader = timed ? GapSecondsText(session, lap.ElapsedTime - leader->ElapsedTime) : QString();
  } else {
    lap.BehindLeader = QString::number(leaderLap - k) + u'L';
  }
  const int32_t classLeader = ClassLeaderOnLap(session, car, k, lap.Rank);
  if (classLeader < 0) return;
  const TLapTimesArray& leaderLaps = session.LiveCompetitors[classLeader].LapTimes;
  int32_t j = k;
  while (j < leaderLaps.Length() && leaderLaps[j].ElapsedTime < lap.ElapsedTime) ++j;
  lap.ClassLeaderLap = j - 1;
}

// The crossing log's flag letters, one statement per period: the rows whose time falls in the
// period (or before the first one) get its status's first letter.
void StampCrossingLog(Session& session) {
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (table == nullptr || !table->Database().IsOpen() || session.FlagPeriods.IsEmpty()) return;
  SqliteDatabase& db = table->Database();
  const QString sql = QStringLiteral(
                          "UPDATE %1 SET TrackStatus=?1 WHERE ElapsedTime>0 AND ElapsedTime>=?2 AND ElapsedTime<?3 "
                          "AND TrackStatus IS NOT ?1")
                          .arg(table->QualifiedName());
  SqliteTransaction transaction(db);
  SqliteStatement update(db, sql);
  const int32_t count = session.FlagPeriods.Length();
  // Periods later in the list overrule earlier ones from their start on.
  std::vector<int64_t> endOf(static_cast<size_t>(count));
  int64_t end = std::numeric_limits<int64_t>::max();
  for (int32_t i = count - 1; i >= 0; --i) {
    endOf[static_cast<size_t>(i)] = end;
    end = std::min<int64_t>(end, session.FlagPeriods[i].ElapsedTime);
  }
  const int64_t firstStart = end;  // the earliest start of all
  auto stamp = [&update](const QString& status, int64_t from, int64_t to) {
    update.BindText(1, status.left(1));
    update.BindInt64(2, from);
    update.BindInt64(3, to);
    update.Execute();
  };
  for (int32_t i = 0; i < count; ++i) {
    const TFlagInfo& period = session.FlagPeriods[i];
    if (period.TrackStatus.isEmpty()) continue;
    // The first period also stands for the time before the earliest start.
    if (i == 0) stamp(period.TrackStatus, std::numeric_limits<int64_t>::min(), firstStart);
    stamp(period.TrackStatus, period.ElapsedTime, endOf[static_cast<size_t>(i)]);
  }
  transaction.Commit();
}

}  // namespace

int64_t TimeOfDayAt(const Session& session, int64_t sessionTime) {
  const TSessionInfo& info = session.LiveSessionInfo;
  if (info.StartTime <= 0 && info.StartDateTime <= 0) return -1;
  return MSecsIntoDay(int64_t(info.StartTime) + sessionTime, MSecsPerDay * TimeScaleOf(info));
}

int32_t CalcAverageLapTime(const TLapTimesArray& laps, int32_t maxTime, const QString& trackStatus,
                           const QString& lapStatus) {
  if (maxTime == 0) maxTime = CurrentSettings().MaxLapTime;
  int64_t sum = 0;
  int32_t count = 0;
  for (const TLapTimes& lap : laps) {
    if (lap.LapTime <= 0 || (maxTime != 0 && lap.LapTime >= maxTime)) continue;
    if (!MatchesFilter(lap.TrackStatus, trackStatus) || !MatchesFilter(lap.LapStatus, lapStatus)) continue;
    sum = CheckedInt32(sum + lap.LapTime);
    ++count;
  }
  return count > 0 ? static_cast<int32_t>(Round(static_cast<double>(sum) / count)) : 0;
}

namespace {

// What a car's average was summed from: per lap the time it counted with (0: not counted).
struct AverageKeys {
  const void* laps = nullptr;
  int32_t maxTime = 0;
  std::vector<int64_t> counted{};
  int64_t sum = 0;
  int32_t count = 0;
};

int64_t CountedTime(const TLapTimes& lap, int32_t maxTime) {
  return lap.LapTime > 0 && (maxTime == 0 || lap.LapTime < maxTime) ? lap.LapTime : 0;
}

}  // namespace

// The cars' average lap sums, by car index: a session's own (Session::Derived).
struct LapAverageState {
  std::vector<AverageKeys> perCar;
};

void DerivedStateDeleter::operator()(LapAverageState* state) const { delete state; }

int32_t KeptAverageLapTime(Session& session, TLapTimesArray& laps, int32_t car) {
  if (car < 0 || !Tuning().KeptLapFigures) return CalcAverageLapTime(laps);
  std::vector<AverageKeys>& perCar = DerivedPart(session.Derived.LapAverages).perCar;
  if (perCar.size() <= size_t(car)) perCar.resize(size_t(car) + 1);
  AverageKeys& keys = perCar[size_t(car)];
  const int32_t maxTime = CurrentSettings().MaxLapTime;
  const TLapTimesArray& read = laps;
  const int32_t n = read.Length();
  auto [low, high] = laps.TakeWritten(TLapTimesArray::WrittenReader::Average);
  // Another list (a new session's, a copy made to stop sharing) or another bound counts again.
  if (keys.laps != laps.Identity() || keys.maxTime != maxTime) {
    keys = AverageKeys{laps.Identity(), maxTime};
    low = 0;
    high = n - 1;
  }
  const auto recount = [&](int32_t lap) {
    int64_t& was = keys.counted[size_t(lap)];
    const int64_t now = CountedTime(read[lap], maxTime);
    keys.sum += now - was;
    keys.count += int32_t(now > 0) - int32_t(was > 0);
    was = now;
  };
  const int32_t known = static_cast<int32_t>(keys.counted.size());
  for (int32_t lap = n; lap < known; ++lap) {
    keys.sum -= keys.counted[size_t(lap)];
    keys.count -= int32_t(keys.counted[size_t(lap)] > 0);
  }
  keys.counted.resize(size_t(n), 0);
  // Counting a lap again is harmless: the written laps, the new ones and the last three, which a
  // record may still fill in through a reference taken before the last call.
  for (int32_t lap = std::max(0, low); lap <= high && lap < n; ++lap) recount(lap);
  for (int32_t lap = std::max(0, std::min(known, n - 3)); lap < n; ++lap) recount(lap);
  // The walk raises when a partial sum leaves 32 bits; the times are positive, so the whole sum does.
  if (keys.sum > std::numeric_limits<int32_t>::max()) CheckedInt32(keys.sum);
  return keys.count > 0 ? static_cast<int32_t>(Round(static_cast<double>(keys.sum) / keys.count)) : 0;
}

void ApplyFlagPeriods(Session& session) {
  LapRecordsEdited();
  // Only laps with storage: the places a car never ran stay without (see DeriveAllLeaderLaps).
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    car.LapTimes.ForEachStored([&](int32_t k, TLapTimes& lap) {
      if (const TFlagInfo* period = PeriodInForce(session, lap.ElapsedTime)) lap.TrackStatus = period->TrackStatus;
      StampEntries(session, lap.Crossings);
      StampEntries(session, lap.SectionTimes);
      DeriveLeaderLaps(session, car, k, lap);
    });
  }
  for (TLapDetails& details : session.LapDetails)
    for (TLineCrossings& line : details.Lines) StampEntries(session, line.Crossings);
  for (TLineCrossingList& line : session.LineCrossings) StampEntries(session, line.Crossings);
  StampCrossingLog(session);
}

void DeriveAllLeaderLaps(Session& session) {
  LapRecordsEdited();
  // Laps without storage were never recorded: deriving theirs would store every lap up to the
  // highest a car claims (999 cars with a lap 9,999 each came to 5 GB).
  for (TCompetitorInfo& car : session.LiveCompetitors)
    car.LapTimes.ForEachStored([&](int32_t k, TLapTimes& lap) {
      if (k >= 1) DeriveLeaderLaps(session, car, k, lap);
    });
}

void SortLapsByTime(TLapTimesArray& laps) {
  const int32_t n = laps.Length();
  if (n < 2) return;
  // The sort moves (time, lap) pairs, then the laps: a lap without storage stays without. Times
  // compare in 64 bits: a lap time past 32 bits sorts like any other instead of stopping the sort.
  const TLapTimesArray& source = laps;
  DynArray<std::pair<int64_t, int32_t>> order;
  order.SetLength(n);
  for (int32_t i = 0; i < n; ++i) order[i] = {source[i].LapTime, i};
  QuickSort(order, 0, n - 1, [](const std::pair<int64_t, int32_t>& entry) { return entry.first; });
  const TLapTimesArray sorted = laps.Copy();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t from = order[i].second;
    if (sorted.IsStored(from))
      laps[i] = sorted[from];
    else if (laps.IsStored(i))
      laps[i] = TLapTimes{};
  }
}

void SortLapsByTime(BestLapList& laps) {
  TLapTimesArray sorted = laps.ToArray();
  SortLapsByTime(sorted);
  laps = sorted;
}
