#include "model/SectionTimes.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "model/Globals.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsSectionIndex(int32_t index) { return TrackData.Sections.InRange(index); }

const QString& SectionType(int32_t index) { return TrackData.Sections[index].SectionType; }

// Grows a reference lap's list to `count` entries; new entries carry their section's name.
void GrowNamed(DynArray<TSectionTimes>& entries, int32_t count) {
  const int32_t old = entries.Length();
  if (old >= count) return;
  entries.SetLength(count);
  for (int32_t k = old; k < count && k < TrackData.Sections.Length(); ++k) entries[k].Section = TrackData.Sections[k].Name;
}

// Steps 2 to 5 for one section; true when the car's best time of it changed.
bool RefreshBestSection(TCompetitorInfo& car, int32_t i) {
  DynArray<TSectionTimes>& bests = car.BestSections.SectionTimes;
  if (bests.Length() < i + 1) bests.SetLength(std::max(TrackData.Sections.Length(), i + 1));
  TSectionTimes& entry = bests[i];

  int32_t best = NoSectionTime();
  int32_t bestLap = 0;
  const int32_t last = std::min(car.CurrentLap, car.LapTimes.High());
  for (int32_t j = 1; j <= last; ++j) {
    const TLapTimes& lap = car.LapTimes[j];
    if (!lap.SectionTimes.InRange(i)) continue;
    const TSectionTimes& time = lap.SectionTimes[i];
    if (IgnoreInLapSectionTimes && lap.LapStatus != QLatin1String("T")) continue;
    if (time.SectionTime < 1 || time.SectionTime >= best) continue;
    if (TowFilter && time.GapOnTrack <= TowThreshold) continue;
    if (!TrackStatusPasses(time.TrackStatus)) continue;
    best = time.SectionTime;
    bestLap = j;
    entry.Lap = j;
    entry.ElapsedTime = time.ElapsedTime;
    entry.TOD = time.TOD;
  }
  if (entry.SectionTime == best) return false;
  entry.SectionTime = best;
  entry.Lap = bestLap;
  entry.ElapsedTime = 0;
  entry.TOD = 0;
  if (bestLap >= 1 && car.LapTimes[bestLap].SectionTimes.InRange(i)) {
    entry.ElapsedTime = car.LapTimes[bestLap].SectionTimes[i].ElapsedTime;
    entry.TOD = car.LapTimes[bestLap].SectionTimes[i].TOD;
  }
  UpdateBestSectionTimes(car, i);
  return true;
}

// The loss of an entry relative to a's time of that section; only meaningful while that time is 1+.
double Ratio(int32_t loss, int32_t reference) { return static_cast<double>(loss) / static_cast<double>(reference); }

void RankRecord(TLapTimes TCompetitorInfo::*record) {
  const int32_t sectionCount = TrackData.Sections.Length();
  const int32_t carCount = LiveCompetitors.Length();
  const int32_t noTime = NoSectionTime();
  for (TCompetitorInfo& car : LiveCompetitors) {
    DynArray<TSectionTimes>& entries = (car.*record).SectionTimes;
    if (entries.Length() != sectionCount) entries.SetLength(sectionCount);
  }
  auto entry = [record](int32_t car, int32_t i) -> TSectionTimes& {
    return (LiveCompetitors[car].*record).SectionTimes[i];
  };

  std::vector<int32_t> order(static_cast<size_t>(carCount));
  for (int32_t i = 0; i < sectionCount; ++i) {
    for (int32_t c = 0; c < carCount; ++c)
      if (entry(c, i).SectionTime == 0) entry(c, i).SectionTime = noTime;
    std::iota(order.begin(), order.end(), 0);
    for (int32_t k = 1; k < carCount; ++k)
      for (int32_t j = k; j > 0 && entry(order[j], i).SectionTime < entry(order[j - 1], i).SectionTime; --j)
        std::swap(order[j], order[j - 1]);
    for (int32_t k = 0; k < carCount; ++k) entry(order[k], i).Rank = k + 1;
  }

  auto lapTime = [record, noTime](int32_t car) {
    const int64_t time = (LiveCompetitors[car].*record).LapTime;
    return time == 0 ? static_cast<int64_t>(noTime) : time;
  };
  std::iota(order.begin(), order.end(), 0);
  for (int32_t k = 1; k < carCount; ++k)
    for (int32_t j = k; j > 0 && lapTime(order[j]) < lapTime(order[j - 1]); --j) std::swap(order[j], order[j - 1]);
  for (int32_t k = 0; k < carCount; ++k) (LiveCompetitors[order[k]].*record).Rank = k + 1;
}

}  // namespace

int32_t NoSectionTime() {
  // A session record not yet reset holds TimeScale 0; "no time" must still be above every time.
  return ClampToInt32(int64_t{3600000} * std::max(LiveSessionInfo.TimeScale, 1));
}

bool IsSummingSection(const QString& sectionType) {
  return sectionType.contains(u'S') && !sectionType.contains(u'P');
}

bool TrackStatusPasses(const QString& trackStatus) {
  if (trackStatus.isEmpty()) return true;
  switch (trackStatus.at(0).unicode()) {
    case u'C': case u'G': case u'K': case u'W': case u'Y': return true;
    default: return false;
  }
}

int32_t OptimalLapTime(const DynArray<TSectionTimes>& entries) {
  const int32_t noTime = NoSectionTime();
  int64_t sum = 0;
  for (int32_t i = 0; i < TrackData.Sections.Length(); ++i) {
    if (!IsSummingSection(TrackData.Sections[i].SectionType)) continue;
    // A section without a time means no optimal lap yet, never an hour added to the sum.
    if (!entries.InRange(i)) return 0;
    const int32_t time = entries[i].SectionTime;
    if (time < 1 || time >= noTime) return 0;
    sum += time;
    if (sum > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(sum);
}

void UpdateLapSectionTimes(TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (sectionIndex == -1) {
    const int32_t before = CheckedInt32(competitor.BestSections.LapTime);
    bool changed = false;
    for (int32_t i = 0; i < TrackData.Sections.Length(); ++i) changed = RefreshBestSection(competitor, i) || changed;
    competitor.BestSections.LapTime = OptimalLapTime(competitor.BestSections.SectionTimes);
    if (changed || competitor.BestSections.LapTime != before) SplitsChanged = true;
    return;
  }
  if (!IsSectionIndex(sectionIndex)) return;
  if (!RefreshBestSection(competitor, sectionIndex)) return;
  competitor.BestSections.LapTime = OptimalLapTime(competitor.BestSections.SectionTimes);
  SplitsChanged = true;
}

void UpdateBestSectionTimes(const TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (!IsSectionIndex(sectionIndex)) return;
  const int32_t i = sectionIndex;
  const int32_t sectionCount = TrackData.Sections.Length();
  DynArray<TSectionTimes>& session = SessionBestLap.SectionTimes;
  if (session.Length() < sectionCount) session.SetLength(sectionCount);

  const DynArray<TSectionTimes>& bests = competitor.BestSections.SectionTimes;
  if (!bests.InRange(i)) return;
  const TSectionTimes& mine = bests[i];
  const int32_t time = mine.SectionTime;
  // "No time" is a placeholder, not a time anybody set: it is never offered as a best.
  const bool timed = time > 0 && time < NoSectionTime();

  if (timed && (session[i].SectionTime == 0 || session[i].SectionTime > time)) {
    TSectionTimes& best = session[i];
    best.Section = competitor.RegNr;
    best.SectionTime = time;
    best.Lap = mine.Lap;
    best.ElapsedTime = mine.ElapsedTime;
    SessionBestLap.LapTime = OptimalLapTime(session);
  }

  if (!ClassLeaders.InRange(competitor.ClassNr)) return;
  TLapTimes& classBest = ClassLeaders[competitor.ClassNr].BestLap;
  if (classBest.SectionTimes.Length() < sectionCount) classBest.SectionTimes.SetLength(sectionCount);
  if (!timed) return;
  TSectionTimes& best = classBest.SectionTimes[i];
  if (best.SectionTime != 0 && !(best.SectionTime > time)) return;
  // Faster than 250 mph is a timing fault, not a class best.
  if (MinimumSectionTimes.InRange(i) && MinimumSectionTimes[i].SectionTime >= time) return;
  best.Section = competitor.RegNr;
  best.ElapsedTime = mine.ElapsedTime;
  best.TOD = mine.TOD;
  best.SectionTime = time;
  best.Lap = mine.Lap;
  best.Status = mine.Status;
  best.TrackStatus = mine.TrackStatus;
  classBest.LapTime = OptimalLapTime(classBest.SectionTimes);
}

void UpdateSectionAverages(TCompetitorInfo& competitor, int32_t sectionIndex) {
  if (!IsSectionIndex(sectionIndex)) return;
  const int32_t i = sectionIndex;
  const DynArray<TLapTimes>& laps = competitor.LapTimes;

  int32_t j = laps.High();
  while (j >= 1 && (!laps[j].SectionTimes.InRange(i) || laps[j].SectionTimes[i].SectionTime < 1)) --j;
  if (!laps.InRange(j) || !laps[j].SectionTimes.InRange(i)) return;

  const QString& status = laps[j].SectionTimes[i].TrackStatus;
  const bool green = status.isEmpty() || status.startsWith(u'G') ||
                     (TrackData.IsOval && LiveSessionInfo.RunType == QLatin1String("Q"));

  if (green) {
    const int32_t current = competitor.AverageSections.SectionTimes.InRange(i)
                                ? competitor.AverageSections.SectionTimes[i].SectionTime
                                : 0;
    const bool pitSection = SectionType(i).contains(u'P');
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t l = j; l >= 1 && count < LapsToAverage; --l) {
      const TLapTimes& lap = laps[l];
      if (!lap.SectionTimes.InRange(i) || pitSection) continue;
      const TSectionTimes& time = lap.SectionTimes[i];
      if (time.SectionTime < 1) continue;
      if (!(lap.LapStatus.isEmpty() || lap.LapStatus == QLatin1String("T"))) continue;
      if (!(time.TrackStatus.isEmpty() || time.TrackStatus.startsWith(u'G'))) continue;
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

    GrowNamed(DefaultLap.SectionTimes, i + 1);
    TSectionTimes& reference = DefaultLap.SectionTimes[i];
    if (reference.SectionTime == 0 || reference.Lap < 0 || competitor.Rank == 1) {
      reference.SectionTime = average;
      reference.Lap = competitor.CurrentLap;
      int64_t lapTime = 0;
      for (int32_t k = 0; k < DefaultLap.SectionTimes.Length() && k < TrackData.Sections.Length(); ++k)
        if (SectionType(k) == QLatin1String("S")) lapTime += DefaultLap.SectionTimes[k].SectionTime;
      DefaultLap.LapTime = lapTime;
    }
    return;
  }

  if (YellowLap.SectionTimes.InRange(i) && YellowLap.SectionTimes[i].SectionTime != 0 && competitor.Rank != 1) return;
  int64_t sum = 0;
  int32_t count = 0;
  for (int32_t l = j; l >= 1 && count < YellowLapsToAverage; --l) {
    if (!laps[l].SectionTimes.InRange(i)) continue;
    const TSectionTimes& time = laps[l].SectionTimes[i];
    if (time.SectionTime < 1 || time.Status != QLatin1String("T") || time.TrackStatus != QLatin1String("Y")) continue;
    sum += time.SectionTime;
    ++count;
  }
  if (count == 0) return;
  GrowNamed(YellowLap.SectionTimes, i + 1);
  if (YellowLap.SectionTimes[i].SectionTime == 0) YellowLap.SectionTimes[i].SectionTime = static_cast<int32_t>(sum / count);
}

void RankSectionTimes() {
  RankRecord(&TCompetitorInfo::BestLap);
  RankRecord(&TCompetitorInfo::BestSections);
  RankRecord(&TCompetitorInfo::BestLineLap);
}

void UpdateAllSectionRanks() {
  RankSectionTimes();
  for (TCompetitorInfo& car : LiveCompetitors) UpdateLapDeltas(car);
}

void UpdateLapDeltas(TCompetitorInfo& competitor) {
  int32_t reference = -1;
  const QString& runType = LiveSessionInfo.RunType;
  if (!runType.isEmpty()) {
    const TArrayOfScoreboard& order = runType.startsWith(u'R') ? BestLapOrder : RankOrder;
    if (order.Length() >= 2) reference = order[1].CompetitorIndex;
  }

  if (ExcludeOtherClasses && ClassLeaders.InRange(TeamCarInfo.ClassNr)) {
    TClassLeader& leader = ClassLeaders[TeamCarInfo.ClassNr];
    reference = leader.LeaderIndex;
    CompareLapSectionTimes(competitor.BestSections, leader.BestLap, SectionRankByPercent, competitor.BestSectionsGap);
  } else {
    CompareLapSectionTimes(competitor.BestSections, SessionBestLap, SectionRankByPercent, competitor.BestSectionsGap);
  }

  if (!LiveCompetitors.InRange(reference)) return;
  TCompetitorInfo& other = LiveCompetitors[reference];
  CompareLapSectionTimes(competitor.BestLap, other.BestLap, SectionRankByPercent, competitor.BestLapDelta);
  CompareLapSectionTimes(competitor.BestSections, other.BestSections, SectionRankByPercent,
                         competitor.BestSectionsDelta);
  CompareLapSectionTimes(competitor.BestLineLap, other.BestLineLap, SectionRankByPercent,
                         competitor.BestLineLapDelta);
}

void CompareLapSectionTimes(TLapTimes& a, TLapTimes& b, bool byPercent, TLapTimes& result) {
  const int32_t count = TrackData.Sections.Length();
  for (DynArray<TSectionTimes>* list : {&result.SectionTimes, &a.SectionTimes, &b.SectionTimes})
    if (list->Length() != count) list->SetLength(count);
  for (int32_t i = 0; i < count; ++i) {
    TSectionTimes& entry = result.SectionTimes[i];
    entry.Section = TrackData.Sections[i].Name;
    entry.SectionTime = ClampToInt32(int64_t{a.SectionTimes[i].SectionTime} - b.SectionTimes[i].SectionTime);
  }
  // Without both lap times there is no lap difference; an older one must not stay behind.
  result.LapTime = a.LapTime > 0 && b.LapTime > 0 ? a.LapTime - b.LapTime : 0;
  RankLapComparison(result.SectionTimes, a.SectionTimes, byPercent);
}

void RankLapComparison(DynArray<TSectionTimes>& result, const DynArray<TSectionTimes>& a, bool byPercent) {
  const int32_t count = std::min(result.Length(), TrackData.Sections.Length());
  auto loss = [&result](int32_t s) { return result[s].SectionTime; };
  auto own = [&a](int32_t s) { return a.InRange(s) ? a[s].SectionTime : 0; };

  // A two-character sector split into "A" and "B" parts is a parent; its parts carry the detail.
  std::vector<bool> parent(static_cast<size_t>(count), false);
  for (int32_t s = 0; s < count; ++s) {
    const QString& name = TrackData.Sections[s].Name;
    parent[static_cast<size_t>(s)] =
        name.size() == 2 && (FindSection(name + QLatin1Char('A')) >= 0 || FindSection(name + QLatin1Char('B')) >= 0);
  }

  std::vector<int32_t> place(static_cast<size_t>(count));
  std::iota(place.begin(), place.end(), 0);
  for (int32_t s = 0; s < count; ++s) {
    if (!SectionType(s).contains(u'S')) continue;
    for (int32_t p = s; p > 0; --p) {
      const int32_t m = place[static_cast<size_t>(p)];
      const int32_t o = place[static_cast<size_t>(p - 1)];
      const bool passes = !SectionType(o).contains(u'S') || parent[static_cast<size_t>(o)] ||
                          (!byPercent && loss(m) >= 1 && loss(m) > loss(o)) || own(o) == 0 ||
                          (byPercent && own(m) >= 1 && Ratio(loss(m), own(m)) > Ratio(loss(o), own(o)));
      if (!passes) break;
      std::swap(place[static_cast<size_t>(p)], place[static_cast<size_t>(p - 1)]);
    }
  }
  for (int32_t k = 0; k < count; ++k) result[place[static_cast<size_t>(k)]].Rank = k + 1;

  std::vector<int32_t> custom;
  for (int32_t s = 0; s < count; ++s)
    if (SectionType(s).contains(u'C')) custom.push_back(s);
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

void GetDriverGrade(const QString& driverName, const TCompetitorInfo& competitor, QString& text) {
  text.clear();
  // A copy: looking the driver up may add one, which the real record must not get.
  TCompetitorInfo copy = competitor;
  const int32_t index = FindTeamDriver(driverName, copy);
  if (copy.Drivers.InRange(index)) text = copy.Drivers[index].License;
}
