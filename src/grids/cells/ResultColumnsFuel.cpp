// The results columns of fuel used and mileage, in gallons and miles or litres and kilometres as
// the live "Metric (L, Km)" option says.

#include "grids/cells/ResultColumnText.h"

using namespace resulttext;

namespace {
constexpr double kLitresPerGallon = 3.7854118;
constexpr double kKmPerMile = 1.609344;

bool Metric(Session& session) { return session.LiveSessionInfo.Metric; }

// Lap record `lap` of the car, null when it has none (a car before its first lap record).
const TLapTimes* LapOf(const TCompetitorInfo& C, int64_t lap) {
  return lap >= 0 && lap < C.LapTimes.Length() ? &C.LapTimes[static_cast<int32_t>(lap)] : nullptr;
}

// Litres used in the last completed lap; false when a record is missing or no lap is complete.
bool LastLapLitres(const TCompetitorInfo& C, double& litres) {
  const TLapTimes* last = C.Laps > 0 ? LapOf(C, C.Laps) : nullptr;
  const TLapTimes* before = C.Laps > 0 ? LapOf(C, static_cast<int64_t>(C.Laps) - 1) : nullptr;
  if (!last || !before) return false;
  litres = last->TotalFuelUsed - before->TotalFuelUsed;
  return true;
}
}  // namespace

void ResultColumn_TMPG(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TLapTimes* lap = LapOf(C, C.Laps);
  if (!lap) return Write(cell, QString());
  const double left = C.FuelCapacity - lap->FuelUsed;
  const double toGo = cell.Shown.LiveSessionInfo.LapsToGo * cell.Shown.TrackData.TrackLength;
  if (left <= 0) return Write(cell, QString());
  if (Metric(cell.Shown)) {
    if (toGo == 0) return Write(cell, QString());
    return Write(cell, Fixed(left * 100.0 * kLitresPerGallon / (toGo * kKmPerMile), 3));
  }
  Write(cell, Fixed(toGo / left, 3));
}

void ResultColumn_LMPG(const ResultCell& cell) {
  double litres = 0;
  if (!LastLapLitres(cell.Competitor, litres) || litres <= 0 || cell.Shown.TrackData.TrackLength == 0)
    return Write(cell, QString());
  if (Metric(cell.Shown))
    return Write(cell, Fixed(litres * 100.0 / (cell.Shown.TrackData.TrackLength * kKmPerMile), 3));
  Write(cell, Fixed(cell.Shown.TrackData.TrackLength / litres * kLitresPerGallon, 3));
}

void ResultColumn_MPG(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TLapTimes* lap = C.Laps > 0 ? LapOf(C, C.Laps) : nullptr;
  if (!lap || lap->FuelUsed <= 0) return Write(cell, QString());
  const double distance = static_cast<double>(C.Laps - C.LastPitLap) * cell.Shown.TrackData.TrackLength;
  if (Metric(cell.Shown)) {
    if (distance == 0) return Write(cell, QString());
    return Write(cell, Fixed(lap->FuelUsed * kLitresPerGallon * 100.0 / (distance * kKmPerMile), 3));
  }
  Write(cell, Fixed(distance / lap->FuelUsed, 3));
}

void ResultColumn_TotalFuel(const ResultCell& cell) {
  const TLapTimes* lap = LapOf(cell.Competitor, cell.Competitor.Laps);
  if (!lap) return Write(cell, QString());
  Write(cell, Fixed(Metric(cell.Shown) ? lap->TotalFuelUsed : lap->TotalFuelUsed / kLitresPerGallon, 2));
}

void ResultColumn_FuelUsed(const ResultCell& cell) {
  const TLapTimes* lap = LapOf(cell.Competitor, cell.Competitor.Laps);
  if (!lap) return Write(cell, QString());
  Write(cell, Fixed(Metric(cell.Shown) ? lap->FuelUsed * kLitresPerGallon : lap->FuelUsed, 2));
}

void ResultColumn_LFuelUsed(const ResultCell& cell) {
  double litres = 0;
  if (!LastLapLitres(cell.Competitor, litres)) return Write(cell, QString());
  Write(cell, Fixed(Metric(cell.Shown) ? litres : litres / kLitresPerGallon, 2));
}
