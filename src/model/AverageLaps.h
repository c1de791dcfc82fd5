#pragma once

// The laps a car's section averages may take, kept per car and section as the laps are written, so
// that an average walks only the laps that count instead of every lap back to them. A long race whose
// laps mostly do not count (a lap status other than "T", a caution) would otherwise walk the car's
// whole lap list at every section end.

#include <cstdint>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// What a section time must be to count (lap and section statuses as each average reads them).
enum class AverageLapKind : uint8_t {
  Timed,         // a section time of at least 1
  Green,         // timed, lap status empty or "T", track status empty or green
  Yellow,        // timed, status "T", track status "Y"
  RecentGreen,   // a time above 0, status "T" or "Active", track status "G"
  RecentYellow,  // as RecentGreen under "Y"
};
inline constexpr int32_t kAverageLapKinds = 5;

// Whether section `section` of `lap` counts as `kind`.
bool AverageLapCounts(const TLapTimes& lap, int32_t section, AverageLapKind kind);

// A car's laps of one kind for one section, newest first. Made for a car of the session's
// LiveCompetitors it reads what was kept (brought up to date from the laps written since); for any
// other car, or with Tuning().KeptAverageLaps false, it walks the laps.
class AverageLapWalk {
 public:
  AverageLapWalk(Session& session, TCompetitorInfo& car, int32_t section, AverageLapKind kind);

  // The same car's laps of another kind for the same section, read from this walk's look at the kept
  // laps: for a second kind read before the car's laps are written again, without counting the
  // newest laps once more.
  AverageLapWalk Also(AverageLapKind kind) const;

  // The highest lap from 1 to `from` (cut to the car's last lap) that counts; 0 when none does.
  int32_t Previous(int32_t from) const;

 private:
  AverageLapWalk(const AverageLapWalk& walk, AverageLapKind kind);
  int32_t Walked(int32_t from) const;

  const TLapTimesArray& laps_;
  int32_t section_;
  AverageLapKind kind_;
  const std::vector<uint8_t>* kept_ = nullptr;  // this section's kinds by lap
};
