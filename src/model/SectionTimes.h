#pragma once

// Section times derived from the cars' laps: each car's best section times and optimal lap, the class
// and session bests, green and yellow section averages with the reference laps, ranks of all cars
// per section, and section-by-section comparisons of laps.

#include <cstdint>
#include <vector>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/Session.h"

// Grows a reference lap's list (DefaultLap, YellowLap) to `count` entries; new entries carry their
// section's name.
void GrowNamedSectionTimes(Session& session, DynArray<TSectionTimes>& entries, int32_t count);

// "No time" in best-section and ranking records: one hour in ms x TimeScale.
int32_t NoSectionTime(Session& session);

// A summing (sector) section: its type has an "S" and no "P". Only these add up to an optimal lap.
bool IsSummingSection(const QString& sectionType);

// A section time run under this track status may become a best: empty, or C, G, K, W, Y first.
bool TrackStatusPasses(const QString& trackStatus);

// Sum of the times of every summing section of TrackData, taken from `entries` by section index.
// 0 (no optimal lap) while any summing section lacks a time (missing, below 1 or "no time"), or
// when the sum leaves the 32-bit range.
int32_t OptimalLapTime(Session& session, const DynArray<TSectionTimes>& entries);

// Brings the car's best time of section `sectionIndex` up to date from its laps; -1 does every
// section and announces Splits for the car when the optimal lap changed. An index outside the layout does
// nothing. Raises ERangeError when the car's previous optimal lap does not fit 32 bits (-1 only).
void UpdateLapSectionTimes(Session& session, TCompetitorInfo& competitor, int32_t sectionIndex);

// One section's best over a car's laps up to some lap: its time (NoSectionTime() for none) and the
// lap that set it (0 for none).
struct BestSectionScan {
  int32_t best = 0;
  int32_t lap = 0;
};

// UpdateLapSectionTimes(competitor, -1) with every section's best already found (by section, one
// per section of the layout): a replay's kept summary of the laps finds them without a walk.
void SettleLapSectionTimes(Session& session, TCompetitorInfo& competitor, const std::vector<BestSectionScan>& scans);

// Whether a lap's section times may stand as a car's bests at all, and whether one of them beats
// `best`: the rules UpdateLapSectionTimes scans the laps by.
bool LapCountsForBestSections(const TLapTimes& lap);
bool SectionTimeCountsForBest(const TSectionTimes& time, int32_t best);

// Offers the car's best time of the section to the session and class bests.
void UpdateBestSectionTimes(Session& session, const TCompetitorInfo& competitor, int32_t sectionIndex);
// Offers every car's best time of every section, as the cars' own bests stand now.
void OfferAllBestSectionTimes(Session& session);

// The car's recent green average of the section and the green and yellow reference laps.
void UpdateSectionAverages(Session& session, TCompetitorInfo& competitor, int32_t sectionIndex);

// Ranks every live car per section and by lap time in BestLap, BestSections and BestLineLap.
// Inside a drain only the cars named since the last ranking (NoteCrossingCar) are moved, and
// UpdateAllSectionRanks compares only them while what all cars are compared with stands still;
// IncrementalSectionRanks false ranks and compares the whole field every time (for comparisons).
void RankSectionTimes(Session& session);
// RankSectionTimes, then UpdateLapDeltas for every live car. Under a DerivedOrdersDeferral
// (model/DerivedOrders.h) it only prepares the ranked records and leaves the rest pending.
void UpdateAllSectionRanks(Session& session);
// Fills the car's comparisons with the reference car, and with the class or session best sections.
void UpdateLapDeltas(Session& session, TCompetitorInfo& competitor);

// result := a - b section by section (a positive time is time lost by a), ranked by where a loses
// most. a, b and result are cut or grown to one entry per track section.
void CompareLapSectionTimes(Session& session, TLapTimes& a, TLapTimes& b, bool byPercent, TLapTimes& result);

// The licence grade of the car's driver named `driverName`; empty when the car has no such driver.
void GetDriverGrade(const QString& driverName, const TCompetitorInfo& competitor, QString& text);
