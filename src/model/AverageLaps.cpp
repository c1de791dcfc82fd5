#include "model/AverageLaps.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "model/ModelTuning.h"

namespace {

bool Timed(const TSectionTimes& time) {
  return time.SectionTime > 0 && (time.Status == QLatin1String("T") || time.Status == QLatin1String("Active"));
}

// The kinds section `section` of `lap` counts as, one bit per kind.
uint32_t CountedKinds(const TLapTimes& lap, int32_t section) {
  if (!lap.SectionTimes.InRange(section)) return 0;
  const TSectionTimes& time = lap.SectionTimes[section];
  if (time.SectionTime < 1) return 0;
  auto bit = [](AverageLapKind kind) { return 1u << static_cast<uint32_t>(kind); };
  uint32_t kinds = bit(AverageLapKind::Timed);
  if ((lap.LapStatus.isEmpty() || lap.LapStatus == QLatin1String("T")) &&
      (time.TrackStatus.isEmpty() || time.TrackStatus.startsWith(u'G')))
    kinds |= bit(AverageLapKind::Green);
  if (time.Status == QLatin1String("T") && time.TrackStatus == QLatin1String("Y")) kinds |= bit(AverageLapKind::Yellow);
  if (Timed(time)) {
    if (time.TrackStatus == QLatin1String("G")) kinds |= bit(AverageLapKind::RecentGreen);
    if (time.TrackStatus == QLatin1String("Y")) kinds |= bit(AverageLapKind::RecentYellow);
  }
  return kinds;
}

void SetBit(std::vector<uint64_t>& bits, int32_t index, bool on) {
  const size_t word = static_cast<size_t>(index) / 64;
  const uint64_t mask = uint64_t(1) << (static_cast<uint32_t>(index) % 64);
  if (word >= bits.size()) {
    if (!on) return;
    bits.resize(std::max(word + 1, bits.size() * 2), 0);
  }
  if (on)
    bits[word] |= mask;
  else
    bits[word] &= ~mask;
}

// The highest set bit at or below `from`; -1 when none.
int32_t HighestAtOrBelow(const std::vector<uint64_t>& bits, int32_t from) {
  if (from < 0 || bits.empty()) return -1;
  size_t word = std::min(static_cast<size_t>(from) / 64, bits.size() - 1);
  uint64_t mask =
      word == static_cast<size_t>(from) / 64 ? ~uint64_t(0) >> (63 - static_cast<uint32_t>(from) % 64) : ~uint64_t(0);
  for (;;) {
    const uint64_t set = bits[word] & mask;
    if (set != 0) return static_cast<int32_t>(word * 64 + 63 - static_cast<size_t>(std::countl_zero(set)));
    if (word == 0) return -1;
    --word;
    mask = ~uint64_t(0);
  }
}

// One car's counting laps: a bit per lap, one list per section and kind.
struct CarAverageLaps {
  const void* laps = nullptr;
  int32_t sections = -1;
  int32_t known = 0;                        // the list's length when last brought up to date
  std::vector<std::vector<uint64_t>> bits;  // [section * kAverageLapKinds + kind]
  // Per section, the laps to count again before that section's laps are next read, as ranges from
  // low to high: each look's written laps and newest three wait for the next walk of each section.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pending;

  // Laps `low` to `high` wait to be counted again in every section. Looks mostly name the same
  // newest laps: a range that meets the last one waiting joins it.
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
    const uint32_t kinds = lap >= 1 && lap < list.Length() ? CountedKinds(list[lap], s) : 0;
    for (int32_t k = 0; k < kAverageLapKinds; ++k)
      SetBit(bits[static_cast<size_t>(s * kAverageLapKinds + k)], lap, (kinds >> k) & 1u);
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
    kept.bits.resize(static_cast<size_t>(sections * kAverageLapKinds));
    kept.pending.resize(static_cast<size_t>(sections));
    low = 0;
    high = n - 1;
  }
  const TLapTimesArray& read = laps;
  // Laps cut from the list count no more, in every section at once.
  for (int32_t lap = n; lap < kept.known; ++lap) kept.Recount(read, lap);
  // The written laps, and the last three, which a record may still fill in through a reference
  // taken before the last look, are counted again in each section before its laps are next read.
  kept.Defer(std::max(0, low), std::min(high, n - 1));
  kept.Defer(std::max(0, std::min(kept.known, n) - 3), n - 1);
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
  keptKinds_ = &kept.bits;
  kept_ = &kept.bits[static_cast<size_t>(section * kAverageLapKinds + static_cast<int32_t>(kind))];
}

AverageLapWalk::AverageLapWalk(const AverageLapWalk& walk, AverageLapKind kind)
    : laps_(walk.laps_), section_(walk.section_), kind_(kind), keptKinds_(walk.keptKinds_) {
  if (keptKinds_ != nullptr)
    kept_ = &(*keptKinds_)[static_cast<size_t>(section_ * kAverageLapKinds + static_cast<int32_t>(kind))];
}

AverageLapWalk AverageLapWalk::Also(AverageLapKind kind) const { return AverageLapWalk(*this, kind); }

int32_t AverageLapWalk::Walked(int32_t from) const {
  for (int32_t lap = std::min(from, laps_.High()); lap >= 1; --lap)
    if (AverageLapCounts(laps_[lap], section_, kind_)) return lap;
  return 0;
}

int32_t AverageLapWalk::Previous(int32_t from) const {
  if (kept_ == nullptr) return Walked(from);
  const int32_t lap = std::max(0, HighestAtOrBelow(*kept_, std::min(from, laps_.High())));
  if (Tuning().VerifyAverageLaps) {
    const int32_t walked = Walked(from);
    if (walked != lap) {
      ++Tuning().AverageLapMisses;
      return walked;
    }
  }
  return lap;
}
