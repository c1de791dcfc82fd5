#pragma once

// The pit windows chart's arithmetic: the lap axis, a car's fuel figures (the lap it reaches on its
// fuel, its final lap, the stops it still needs) and the elements of its band (past stints, fuel
// windows, the current stint). Window-free: the painter and the table pass take these records.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/CompetitorRecords.h"

struct Session;

struct TSessionInfo;

// The window's drawing options.
struct PitChartOptions {
  bool zoomIn = false;
  bool drawAllPitStops = true;
  bool drawTireType = false;
  bool drawDriver = false;
  bool drawPitLap = false;
  bool includeStintLength = true;
  bool individualMaxLaps = true;
};

// What the axis and the figures read of the session and the team car.
struct PitChartSession {
  double trackLength = 0.0;  // miles
  bool race = false;
  QString flagStatus;
  int32_t leaderLap = 0;
  int32_t totalLaps = 0;
  int32_t estimatedLapsToGo = 0;
  int32_t teamLaps = 0;
  double teamEconomyG = 0.0;
  double fuelCapacity = 0.0;   // the default tank
  int32_t position1Laps = -1;  // laps of the car in first place; -1 when none
};
// From the display copies of the session, the order and the cars, the team car and the tank.
PitChartSession ChartSessionOf(const Session& session);

// The two rule sets of the axis: the background's and the elements'.
enum class AxisRules { Background, Elements };

struct LapAxis {
  int32_t first = 0;   // A
  int32_t last = 20;   // E
  double scale = 1.0;  // pixels per lap
  int32_t step = 1;    // laps between grid lines (background)
  // The x of a lap (without the 5-pixel margin the grid and the elements add).
  int X(double lap) const;
};
// labelWidth: the width of "000" in the chart's font (widens the background's step).
LapAxis ComputeLapAxis(const PitChartSession& session, const PitChartOptions& options, AxisRules rules, int imageWidth,
                       int labelWidth = 0);

// One element of a car's band.
struct PitElement {
  QString carNumber;
  int32_t startLap = -1;
  int32_t endLap = -1;
  int32_t currentLap = -1;
  bool refuel = false;
  int32_t stintLaps = 0;
  QString tireText;
  bool operator==(const PitElement&) const = default;
};

// A car's fuel figures.
struct FuelFigures {
  int32_t countedLap = 0;      // the last lap whose fuel is counted
  bool hasLapRecord = false;   // a lap record for Laps exists
  int32_t nextLap = 0;         // the last lap it reaches on its fuel
  bool nextFromCount = false;  // next lap from the fuel count (stored as GreenFlagStops)
  int32_t finalLap = 0;        // M
};
FuelFigures ComputeFuelFigures(const TCompetitorInfo& car, const PitChartSession& session,
                               const PitChartOptions& options);

// The last window index whose lap is not after `lap`, -1 when none.
int32_t WindowAtOrBefore(const DynArray<int32_t>& windows, int32_t lap);
// Stops still needed with the next lap at `nextLap`.
int32_t RequiredStops(const DynArray<int32_t>& windows, int32_t nextLap);

// "P", "A" or "W" from a tyre type text.
QString TireLetter(const QString& tireType);

// The past stint that ended at stop s.
PitElement PastStint(const TCompetitorInfo& car, int32_t s);
// The next and later fuel windows (race sessions); a car without windows has them computed first.
void AppendWindowElements(Session& live, TCompetitorInfo& car, const FuelFigures& figures,
                          const PitChartSession& session, std::vector<PitElement>& out);
// The current stint with the position marker, or the in-pit marker at lap 0.
PitElement CurrentElement(const TCompetitorInfo& car);
// Every element of a car's band in drawing order.
std::vector<PitElement> CarElements(Session& live, TCompetitorInfo& car, const PitChartSession& session,
                                    const PitChartOptions& options);
