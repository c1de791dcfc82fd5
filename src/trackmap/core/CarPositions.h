#pragma once

// Where each car stands on the map between its timing-line crossings: its distance along the lap
// advanced at a speed chosen for the car and its section, kept inside the section, behind the car
// ahead and apart from it; and the slow-in-section test of the markers.

#include <cstdint>
#include <vector>

#include "model/SessionRecords.h"

struct Session;

struct TCompetitorInfo;

// What the map keeps per car beside the snapshot layout (index = competitor index).
struct CarMapView {
  double DisplayDistance = 0.0;  // where the marker stands, metres
  bool HasDisplay = false;       // DisplayDistance written
  bool ShownOnTrack = false;     // DisplayDistance is a lap distance (not one of the pit lane)
  double ShownAt = 0.0;          // TDateTime of the advance it was shown for
  double LeftDistance = 0.0;     // the estimate as that advance left it (a crossing moves it)
  bool HiddenOnMap = false;
  bool HasSample = false;   // a telemetry sample arrived
  double SampleTime = 0.0;  // TDateTime it arrived
  double BrakeScale = 0.0;  // full brake of the sample's unit; 0: unknown
  double FuelToFill = 0.0;  // fuel to fill at a stop in the car's current lap (US gallons)
};
// The views of one map, by competitor index: each map keeps its own.
class CarMapViewList {
 public:
  // The view record of a car, grown to reach it.
  CarMapView& Of(int32_t car);
  // The record of a car; null when the list does not reach it.
  const CarMapView* Find(int32_t car) const;
  void Clear() { views_.clear(); }

 private:
  std::vector<CarMapView> views_;
};

// The window's settings and sizes the placement reads, and the clock.
struct CarPositionContext {
  double Now = 0.0;         // wall clock, TDateTime (days)
  double TimeFactor = 1.0;  // the replay speed, 1 live
  double CautionSpeed = 50.0;
  double MinSpacing = 0.0;
  double GPSSpeedThreshold = 0.0;
  bool Spacing = false;
  bool SideBySide = false;
  bool FreeFlow = false;
  bool HidePitCars = false;
  bool PitEntryOrder = false;
  bool TelemetryCarSpeed = false;
  int32_t TrackScreenPoints = 0;  // N
  int32_t PitScreenPoints = 0;
  int32_t TrackShapePoints = 0;  // of the loaded outline
  double MapScale = 1.0;         // pixels per metre
  int32_t WidthXX = 0;           // text widths in the car font, pixels
  int32_t WidthXXX = 0;
};

inline constexpr double kMaxMapSpeed = 0.134112;  // metres per millisecond: 300 mph
// mph to metres per millisecond.
inline constexpr double MphToMetresPerMs(double mph) { return mph * 1609.344 / 3600000.0; }

// The section a car on track is moved in: its own, unless the line it crossed last lies outside it.
// The feed gives a car crossing an intermediate line (one that starts no section) the next section
// of the list, which may lie wholly ahead: the car would jump to that section's start and run on in
// it. Such a car stays in the sector that holds its line. Pit-lane cars keep theirs.
int32_t MapSectionIndex(const Session& session, const TCompetitorInfo& car);

// The speed the car is advanced at (metres per ms), before telemetry.
double MapCarSpeed(const Session& session, const TCompetitorInfo& car, const CarPositionContext& context);

// Advances and clamps one car (competitor index `index` of the session's DisplayCompetitors), its
// view kept in views, and returns the distance the next car's limit is computed from. limit <= 0: no
// limit.
double EstimateLapDistance(Session& session, CarMapViewList& views, TCompetitorInfo& car, int32_t index, double limit,
                           const CarPositionContext& context);

// Positions every car of a sorted order, the leader first, each behind the one ahead. A failure of
// one car is logged and the next follows.
void UpdateCarPositions(Session& session, CarMapViewList& views, const TArrayOfScoreboard& order,
                        const CarPositionContext& context);

// The slow-in-section test: the car has been in its section clearly longer than the reference
// time (green, yellow, or twice the green one). factor: the window's slow threshold (1.5).
bool SlowInSection(const Session& session, const TCompetitorInfo& car, double factor);
