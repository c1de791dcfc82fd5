#include "model/AverageLaps.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "model/ModelTuning.h"

namespace {

// A status of one letter, read without a comparison call (this runs for every section end).
bool IsLetter(const QString& text, char16_t letter) { return text.size() == 1 && text.front() == letter; }

bool Timed(const TSectionTimes& time) {
  return time.SectionTime > 0 && (IsLetter(time.Status, u'T') || time.Status == QLatin1String("Active"));
}

// The kinds section `section` of `lap` counts as, one bit per kind.
uint32_t CountedKinds(const TLapTimes& lap, int32_t section) {
  if (!lap.SectionTimes.InRange(section)) return 0;
  const TSectionTimes& time = lap.SectionTimes[section];
  if (time.SectionTime < 1) return 0;
  auto bit = [](AverageLapKind kind) { return 1u << static_cast<uint32_t>(kind); };
  uint32_t kinds = bit(AverageLapKind::Timed);
  const bool green = IsLetter(time.TrackStatus, u'G');
  const bool yellow = IsLetter(time.TrackStatus, u'Y');
  if ((lap.LapStatus.isEmpty() || IsLetter(lap.LapStatus, u'T')) &&
      (time.TrackStatus.isEmpty() || time.TrackStatus.front() == u'G'))
    kinds |= bit(AverageLapKind::Green);
  if (yellow && IsLetter(time.Status, u'T')) kinds |= bit(AverageLapKind::Yellow);
  if (Timed(time)) {
    if (green) kinds |= bit(AverageLapKind::RecentGreen);
    if (yellow) kinds |= bit(AverageLapKind::RecentYellow);
  }
  return kinds;
}

// One car's counting laps: per section, a byte per lap with a bit per kind it counts as (a section's
// laps lie together, so a look reads one short run of memory whatever the field's size).
struct CarAverageLaps {
  const void* laps = nullptr;
  int32_t sections = -1;
  int32_t known = 0;                        // the list's length when last brought up to date
  std::vector<std::vector<uint8_t>> kinds;  // [section][lap]
  // Per section, the laps to count again before that section's laps are next read, as ranges from
  // low to high: each look's written laps wait for the next walk of each section.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pending;

  // Laps `low` to `high` wait to be counted again in every section. Looks mostly name the lap the
  // car is on: a range that meets the last one waiting joins it.
  void Defer(int32_t low, int32_t high) {
    if (low > high) return;
    for (auto& ranges : pending) {
      if (!ranges.empty() && low <= ranges.back().second + 1 && high + 1 >= ranges.back().first) {
        ranges.back().first = std::min(ranges.back().first, low);
        ranges.back().second = std::max(ranges.back().second, high);
      } else {
        ranges.emplace_back(low, high);
      }
    }
  }
  // Counts the laps waiting for section `s` again, up to the list's last lap.
  void Settle(const TLapTimesArray& list, int32_t s) {
    auto& ranges = pending[static_cast<size_t>(s)];
    for (const auto& [low, high] : ranges)
      for (int32_t lap = std::max(0, low); lap <= std::min(high, list.Length() - 1); ++lap)
        RecountSection(list, lap, s);
    ranges.clear();
  }

  void RecountSection(const TLapTimesArray& list, int32_t lap, int32_t s) {
    ++Tuning().AverageLapRecounts;
    const auto counted = static_cast<uint8_t>(lap >= 1 && lap < list.Length() ? CountedKinds(list[lap], s) : 0);
    std::vector<uint8_t>& row = kinds[static_cast<size_t>(s)];
    const auto at = static_cast<size_t>(lap);
    if (at >= row.size()) {
      if (counted == 0) return;
      row.resize(std::max(at + 1, row.size() * 2), 0);
    }
    row[at] = counted;
  }
  void Recount(const TLapTimesArray& list, int32_t lap) {
    for (int32_t s = 0; s < sections; ++s) RecountSection(list, lap, s);
  }
};

// The car's index in the live table; -1 for a car held elsewhere.
int32_t LiveIndexOf(const Session& session, const TCompetitorInfo& car) {
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  if (cars.IsEmpty()) return -1;
  const TCompetitorInfo* first = &cars[0];
  const TCompetitorInfo* last = first + cars.High();
  if (std::less<const TCompetitorInfo*>()(&car, first) || std::less<const TCompetitorInfo*>()(last, &car)) return -1;
  return static_cast<int32_t>(&car - first);
}

}  // namespace

// The cars' counting laps, by car index: a session's own (Session::Derived).
struct AverageLapState {
  std::vector<CarAverageLaps> perCar;
};

void DerivedStateDeleter::operator()(AverageLapState* state) const { delete state; }

namespace {

// The car's counting laps of `section` brought up to date with the laps written since the last look.
const CarAverageLaps& KeptLaps(Session& session, int32_t car, TLapTimesArray& laps, int32_t section) {
  std::vector<CarAverageLaps>& perCar = DerivedPart(session.Derived.AverageLaps).perCar;
  if (perCar.size() <= size_t(car)) perCar.resize(size_t(car) + 1);
  CarAverageLaps& kept = perCar[size_t(car)];
  const int32_t sections = session.TrackData.Sections.Length();
  const int32_t n = laps.Length();
  auto [low, high] = laps.TakeWritten(TLapTimesArray::WrittenReader::SectionAverages);
  // Another list (another car's, a copy made to stop sharing) or another layout counts again.
  if (kept.laps != laps.Identity() || kept.sections != sections) {
    kept = CarAverageLaps{laps.Identity(), sections, 0, {}, {}};
    kept.kinds.resize(static_cast<size_t>(sections));
    kept.pending.resize(static_cast<size_t>(sections));
    low = 0;
    high = n - 1;
  }
  const TLapTimesArray& read = laps;
  // Laps cut from the list count no more, in every section at once.
  for (int32_t lap = n; lap < kept.known; ++lap) kept.Recount(read, lap);
  // The written laps are counted again in each section before its laps are next read. A crossing
  // writes the lap it ends a section in; the other sections' laps, read only, stay as counted.
  kept.Defer(std::max(0, low), std::min(high, n - 1));
  kept.Settle(read, section);
  kept.known = n;
  return kept;
}

}  // namespace

bool AverageLapCounts(const TLapTimes& lap, int32_t section, AverageLapKind kind) {
  return (CountedKinds(lap, section) >> static_cast<uint32_t>(kind)) & 1u;
}

AverageLapWalk::AverageLapWalk(Session& session, TCompetitorInfo& car, int32_t section, AverageLapKind kind)
    : laps_(car.LapTimes), section_(section), kind_(kind) {
  if (!Tuning().KeptAverageLaps || section < 0 || section >= session.TrackData.Sections.Length()) return;
  const int32_t index = LiveIndexOf(session, car);
  if (index < 0) return;
  const CarAverageLaps& kept = KeptLaps(session, index, car.LapTimes, section);
  kept_ = &kept.kinds[static_cast<size_t>(section)];
}

AverageLapWalk::AverageLapWalk(const AverageLapWalk& walk, AverageLapKind kind)
    : laps_(walk.laps_), section_(walk.section_), kind_(kind), kept_(walk.kept_) {}

AverageLapWalk AverageLapWalk::Also(AverageLapKind kind) const { return AverageLapWalk(*this, kind); }

int32_t AverageLapWalk::Walked(int32_t from) const {
  for (int32_t lap = std::min(from, laps_.High()); lap >= 1; --lap)
    if (AverageLapCounts(laps_[lap], section_, kind_)) return lap;
  return 0;
}

int32_t AverageLapWalk::Previous(int32_t from) const {
  if (kept_ == nullptr) return Walked(from);
  const std::vector<uint8_t>& row = *kept_;
  const auto mask = static_cast<uint8_t>(1u << static_cast<uint32_t>(kind_));
  int32_t lap = std::min({from, laps_.High(), static_cast<int32_t>(row.size()) - 1});
  while (lap >= 1 && (row[static_cast<size_t>(lap)] & mask) == 0) --lap;
  lap = std::max(0, lap);
  if (Tuning().VerifyAverageLaps) {
    const int32_t walked = Walked(from);
    if (walked != lap) {
      ++Tuning().AverageLapMisses;
      return walked;
    }
  }
  return lap;
}
