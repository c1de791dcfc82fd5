/*
 * Keeps running totals and best-section records for each car's lap list and answers look-backs
 * from them. LapSummaries::Of finds the summary by the list's identity and has Follow bring it up
 * to date, so the two queries reflect the list as it stood at that call. Follow works out the
 * first lap that may have changed, then SumFrom redoes the totals and RecordSectionsFrom the
 * records from there on. Both queries are binary searches, so they depend on the order these two
 * steps keep.
 */
#include "model/LapSummary.h"

#include <algorithm>
#include <limits>

#include "model/ModelSettings.h"
#include "model/Session.h"

// Starts at the lower of the first written lap and the first lap not yet summed: with laps 1 to 9
// summed and laps 7 and 8 written again, it starts at 7. A list that got shorter starts at its new
// length, where nothing is summed but the surplus entries are cut off.
void LapSummary::Follow(Session& session, TLapTimesArray& laps) {
  const auto [low, high] = laps.TakeWritten(TLapTimesArray::WrittenReader::Summary);
  const int32_t count = laps.Length();
  int32_t from = static_cast<int32_t>(laps_.size());
  if (low <= high) from = std::min(from, low);
  from = std::clamp(from, 1, std::max(count, 1));
  const Rules rules{session.TrackData.Sections.Length(), NoSectionTime(session), CurrentSettings().TowThreshold,
                    CurrentSettings().MainOptions.TowFilter, CurrentSettings().IgnoreInLapSectionTimes};
  // New rules can change which section times count in old laps, so the records start over at lap
  // 1. The lap totals read none of these rules and still start at the changed lap.
  if (!(rules == rules_)) {
    rules_ = rules;
    records_.assign(static_cast<size_t>(std::max(rules.sections, 0)), {});
    RecordSectionsFrom(laps, 1);
  } else {
    RecordSectionsFrom(laps, from);
  }
  SumFrom(laps, from);
}

void LapSummary::SumFrom(const TLapTimesArray& laps, int32_t from) {
  const int32_t count = laps.Length();
  laps_.resize(static_cast<size_t>(std::max(count, 1)));
  laps_[0] = Lap{};
  // The lowest value lets lap 1's own time win the maximum below, even when that time is zero.
  laps_[0].finishedBy = std::numeric_limits<int64_t>::min();
  for (int32_t k = from; k < count; ++k) {
    const TLapTimes& lap = laps[k];
    Lap sum = laps_[static_cast<size_t>(k - 1)];
    // A running maximum never falls, which WalkUntil's search needs: elapsed times 100, 0, 300
    // become 100, 100, 300.
    sum.finishedBy = std::max(sum.finishedBy, lap.ElapsedTime);
    // As the walk counts them.
    if (lap.Rank == 1) ++sum.lapsLed;
    if (lap.LapStatus == u"P") sum.lastPitLap = k;
    if (lap.LapTime > 0 && lap.LapTime < sum.fastTime) {
      sum.fastLap = k;
      sum.fastTime = lap.LapTime;
    }
    laps_[static_cast<size_t>(k)] = sum;
  }
}

// Records from the changed laps are dropped first; the last one left in a section is its best
// before them, and the pass goes on from that.
void LapSummary::RecordSectionsFrom(const TLapTimesArray& laps, int32_t from) {
  const int32_t sections = static_cast<int32_t>(records_.size());
  std::vector<int32_t> best(records_.size(), rules_.noTime);
  for (int32_t i = 0; i < sections; ++i) {
    std::vector<Record>& records = records_[static_cast<size_t>(i)];
    while (!records.empty() && records.back().lap >= from) records.pop_back();
    if (!records.empty()) best[static_cast<size_t>(i)] = records.back().time;
  }
  for (int32_t j = from; j < laps.Length(); ++j) {
    if (!laps.IsStored(j)) continue;  // an unwritten lap has no times
    const TLapTimes& lap = laps[j];
    if (!LapCountsForBestSections(lap)) continue;
    const int32_t count = std::min(sections, lap.SectionTimes.Length());
    for (int32_t i = 0; i < count; ++i) {
      const TSectionTimes& time = lap.SectionTimes[i];
      int32_t& sectionBest = best[static_cast<size_t>(i)];
      if (!SectionTimeCountsForBest(time, sectionBest)) continue;
      sectionBest = time.SectionTime;
      records_[static_cast<size_t>(i)].push_back(Record{j, time.SectionTime});
    }
  }
}

// Needs an earlier Follow, as entry 0 is read even without laps. With laps finished by 100, 200
// and 300, target 200 stops at lap 2 and returns the totals of lap 1.
LapWalk LapSummary::WalkUntil(int64_t target, int32_t limit) const {
  limit = std::min(limit, static_cast<int32_t>(laps_.size()) - 1);
  int32_t next = 1;
  if (limit >= 1) {
    // Laps 1 .. limit finished by each lap rise: the first at or after target is where the walk stops.
    const auto first = laps_.begin() + 1;
    const auto stop =
        std::partition_point(first, first + limit, [target](const Lap& sum) { return sum.finishedBy < target; });
    next = 1 + static_cast<int32_t>(stop - first);
  }
  const Lap& before = laps_[static_cast<size_t>(next - 1)];
  return LapWalk{next, before.lapsLed, before.lastPitLap, before.fastLap, before.fastTime};
}

// The last record at or before the lap is the best: with records at laps 2, 5 and 9, asking up to
// lap 7 gives lap 5.
BestSectionScan LapSummary::BestSectionUpTo(int32_t i, int32_t last) const {
  if (i < 0 || i >= static_cast<int32_t>(records_.size())) return BestSectionScan{rules_.noTime, 0};
  const std::vector<Record>& records = records_[static_cast<size_t>(i)];
  const auto after =
      std::partition_point(records.begin(), records.end(), [last](const Record& record) { return record.lap <= last; });
  if (after == records.begin()) return BestSectionScan{rules_.noTime, 0};
  return BestSectionScan{std::prev(after)->time, std::prev(after)->lap};
}

void DerivedStateDeleter::operator()(LapSummaries* state) const { delete state; }

// The reference stays valid until ForgetUnused drops the entry, since the map does not move its
// elements when it grows.
const LapSummary& LapSummaries::Of(Session& session, TLapTimesArray& laps) {
  Kept& kept = kept_[laps.Identity()];
  kept.used = true;
  kept.summary.Follow(session, laps);
  return kept.summary;
}

// A summary in use survives this call with its mark cleared, and goes at the next one unless Of
// asked for it in between.
void LapSummaries::ForgetUnused() {
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (!it->second.used) {
      it = kept_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}
