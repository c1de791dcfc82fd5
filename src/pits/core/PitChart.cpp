/*
 * Reduces a session and a car's lap, fuel and pit records to the numbers a chart needs.
 * ChartSessionOf takes a snapshot, ComputeLapAxis turns it into a lap-to-pixel mapping, and
 * CarElements lists one car's band: past stints, then in a race the fuel windows placed by
 * ComputeFuelFigures, then the current stint. Fields left at -1 in an element tell the painter
 * which shape to draw. The car is changed in one place, where AppendWindowElements has missing
 * fuel windows calculated.
 */
#include "pits/core/PitChart.h"

#include <algorithm>
#include <cmath>

#include "model/FuelWindows.h"
#include "model/ModelSettings.h"
#include "platform/Numbers.h"
#include "model/DebugLog.h"

namespace {

// Whole laps of a real figure, held inside the 32-bit range (a nonsense economy or length must not
// throw out of a display pass).
int32_t WholeLaps(double value) {
  if (!std::isfinite(value)) return value > 0 ? INT32_MAX : 0;
  // The clamp comes before the cast because converting a double beyond the 64-bit range is
  // undefined; 31.9 gives 31.
  return ClampToInt32(static_cast<int64_t>(std::clamp(std::trunc(value), -9.0e18, 9.0e18)));
}

int32_t RoundLaps(double value) {
  if (!std::isfinite(value)) return 0;
  return ClampToInt32(Round(std::clamp(value, -9.0e18, 9.0e18)));
}

}  // namespace

PitChartSession ChartSessionOf(const Session& session) {
  PitChartSession s;
  s.trackLength = session.DisplaySessionInfo.TrackLength;
  s.race = session.DisplaySessionInfo.RunType == u"R";
  s.flagStatus = session.DisplaySessionInfo.FlagStatus;
  s.leaderLap = session.DisplaySessionInfo.LeaderLap;
  s.totalLaps = session.DisplaySessionInfo.TotalLaps;
  s.estimatedLapsToGo = session.DisplaySessionInfo.EstimatedLapsToGo;
  s.teamLaps = session.TeamCarInfo.Laps;
  s.teamEconomyG = session.TeamCarInfo.FuelEconomyG;
  s.fuelCapacity = CurrentSettings().FuelCapacity;
  // Entry 1 is read as first place; without it, or with an index outside the cars, position1Laps
  // keeps its -1.
  if (session.DisplayOrder.Length() > 1) {
    const int32_t c = session.DisplayOrder[1].CompetitorIndex;
    if (session.DisplayCompetitors.InRange(c)) s.position1Laps = session.DisplayCompetitors[c].Laps;
  }
  return s;
}

int LapAxis::X(double lap) const {
  const double x = (lap - first) * scale;
  return std::isfinite(x) ? static_cast<int>(std::clamp(std::nearbyint(x), -1.0e6, 1.0e6)) : 0;
}

LapAxis ComputeLapAxis(const PitChartSession& s, const PitChartOptions& options, AxisRules rules, int imageWidth,
                       int labelWidth) {
  const bool background = rules == AxisRules::Background;
  // Laps on one tank: 6 miles per gallon, 20 gallons and a 2.5-mile track give 48. Zero means
  // unknown and turns zooming off.
  const double T = s.trackLength > 0 && s.teamEconomyG > 0 ? s.teamEconomyG * s.fuelCapacity / s.trackLength : 0.0;
  int64_t A = 0, E = 20;
  if (background && s.race && !options.drawAllPitStops && !options.drawTireType)
    A = std::max<int64_t>(0, s.teamLaps - 5);
  // Zoomed, the axis runs from one and a half tanks behind the team car to two ahead, but not past
  // the expected finish: 48 laps a tank at lap 100 gives 28 to 196.
  if (options.zoomIn && T > 0) {
    A = std::max<int64_t>(0, s.teamLaps - RoundLaps(1.5 * T));
    E = std::min<int64_t>(static_cast<int64_t>(s.leaderLap) + s.estimatedLapsToGo - 1, RoundLaps(s.teamLaps + 2.0 * T));
  } else if (s.race) {
    const int64_t above = background ? static_cast<int64_t>(s.leaderLap) + 1 : s.leaderLap;
    if (s.totalLaps > above)
      E = s.totalLaps;
    else if (s.position1Laps >= 0)
      E = static_cast<int64_t>(s.position1Laps) + s.estimatedLapsToGo;
    else
      E = s.totalLaps;
  } else {
    E = static_cast<int64_t>(s.leaderLap) + 2;
  }
  E = std::max<int64_t>(E, 20);
  LapAxis axis;
  // Either branch leaves a span of at least 20 laps, so the scale below never divides by zero.
  if (background) {
    if (E - A <= 20) {
      A = std::max<int64_t>(0, E - 20);
      axis.step = 1;
    } else {
      axis.step = 5;
    }
  } else if (E - A < 20) {
    A = E - 20;
  }
  axis.first = ClampToInt32(A);
  axis.last = ClampToInt32(E);
  axis.scale = static_cast<double>(imageWidth - 20) / static_cast<double>(E - A);
  // Widens the step in fives until a label fits between grid lines: at 2 pixels a lap and a
  // 24-pixel label, 5 goes to 10, then 15. Without a positive scale no step would ever fit.
  if (background && axis.scale > 0) {
    while (labelWidth > axis.step * axis.scale && axis.step < 1000000) axis.step = (axis.step / 5 + 1) * 5;
  }
  return axis;
}

FuelFigures ComputeFuelFigures(const TCompetitorInfo& car, const PitChartSession& s, const PitChartOptions& options) {
  FuelFigures f;
  const int32_t n = car.Laps;
  const double K = car.FuelCapacity, G = car.FuelEconomyG, L = s.trackLength;
  f.hasLapRecord = car.LapTimes.InRange(n);
  f.countedLap = n;
  // A FuelUsed of 0 is accepted right after a stop or at lap 0; elsewhere the lap before is
  // counted.
  if (f.hasLapRecord && !(car.LapTimes[n].FuelUsed > 0 || n == car.LastPitLap || n == 0)) f.countedLap = n - 1;
  if (G > 0 && f.hasLapRecord && L > 0) {
    f.nextFromCount = true;
    if (K - car.LapTimes[n].FuelUsed < 0)
      f.nextLap = n + 1;
    else {
      const double used = car.LapTimes.InRange(f.countedLap) ? car.LapTimes[f.countedLap].FuelUsed : 0.0;
      // With 12 gallons left, 5 miles per gallon and 2.5-mile laps, a car at lap 30 reaches lap
      // 54.
      f.nextLap = ClampToInt32(static_cast<int64_t>(n) + WholeLaps((K - used) * G / L));
    }
  } else if (L > 0) {
    f.nextLap = ClampToInt32(static_cast<int64_t>(n) + WholeLaps(K * G / L));
  } else {
    f.nextLap = n;
  }
  if (options.individualMaxLaps && car.Laps > 0)
    f.finalLap = ClampToInt32(static_cast<int64_t>(car.LapsToGo) + car.Laps);
  else if (s.totalLaps > 0)
    f.finalLap = s.totalLaps;
  else
    f.finalLap = ClampToInt32(static_cast<int64_t>(s.leaderLap) + s.estimatedLapsToGo - 1);
  return f;
}

// Searches from the end, so the windows must ascend: for 10, 40, 70, lap 55 gives index 1.
int32_t WindowAtOrBefore(const DynArray<int32_t>& windows, int32_t lap) {
  for (int32_t o = windows.High(); o >= 0; --o)
    if (windows[o] <= lap) return o;
  return -1;
}

// The window found counts as still to come: with 10, 40, 70 and next lap 55, 3 - 1 leaves 2.
int32_t RequiredStops(const DynArray<int32_t>& windows, int32_t nextLap) {
  return windows.Length() - WindowAtOrBefore(windows, nextLap);
}

QString TireLetter(const QString& tireType) {
  if (tireType.startsWith(u'A')) return QStringLiteral("A");
  if (tireType.startsWith(u'W')) return QStringLiteral("W");
  return QStringLiteral("P");
}

// s must be a valid stop index. endLap and currentLap stay -1, which makes the painter end the
// stint in a stop circle.
PitElement PastStint(const TCompetitorInfo& car, int32_t s) {
  PitElement e;
  e.carNumber = car.RegNr;
  const int32_t lap = car.PitStopTimes[s].Lap;
  e.startLap = s > 0 ? car.PitStopTimes[s - 1].Lap : 0;
  e.refuel = car.LapTimes.InRange(lap) && car.LapTimes[lap].FuelUsed == 0;
  e.stintLaps = lap - e.startLap;
  if (lap >= 1) {
    // The lap before the stop names the tyres the stint ran on; the stop lap's own record is the
    // fallback.
    QString tire = car.LapTimes.InRange(lap - 1) ? car.LapTimes[lap - 1].TireType : QString();
    if (tire.isEmpty() && car.LapTimes.InRange(lap)) tire = car.LapTimes[lap].TireType;
    e.tireText = TireLetter(tire);
  }
  return e;
}

void AppendWindowElements(Session& live, TCompetitorInfo& car, const FuelFigures& f, const PitChartSession& s,
                          std::vector<PitElement>& out) {
  const double G = car.FuelEconomyG, L = s.trackLength;
  const bool drawsFound = car.Status == u"Active" || car.Status.toUpper() == u"IN PIT";
  const auto add = [&](int32_t end, bool later) {
    const int32_t o = WindowAtOrBefore(car.FuelWindowLaps, end);
    PitElement e;
    e.carNumber = car.RegNr;
    e.endLap = end;
    e.refuel = true;
    if (o >= 0) {
      if (!drawsFound) return;
      e.startLap = car.FuelWindowLaps[o];
    } else {
      e.startLap = 1;
      if (later) e.currentLap = car.Laps + 1;
    }
    out.push_back(e);
  };
  if (f.nextLap < f.finalLap) add(f.nextLap, false);
  if (!(L > 0)) return;
  // Later windows follow a tank apart: next lap 54, 40 laps a tank and a final lap of 180 give 94,
  // 134 and 174.
  int64_t w = static_cast<int64_t>(f.nextLap) + WholeLaps(s.fuelCapacity * G / L);
  if (car.FuelWindowLaps.IsEmpty()) {
    try {
      // A fault here is logged and costs this car its later windows, not the whole drawing pass.
      CalculateFuelWindows(live, car);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("calculating a car's fuel windows for the pit chart"));
    }
  }
  if (car.FuelWindowLaps.IsEmpty()) return;
  // A tank worth less than a lap would never move on.
  const int32_t step = WholeLaps(car.FuelCapacity * G / L);
  while (w < f.finalLap) {
    add(static_cast<int32_t>(w), true);
    if (step < 1) break;
    w += step;
  }
}

PitElement CurrentElement(const TCompetitorInfo& car) {
  PitElement e;
  e.carNumber = car.RegNr;
  if (car.Status == u"IN PIT") {
    // With endLap at 0 the painter draws neither box nor stint, leaving just the marker at lap 0.
    e.startLap = 0;
    e.endLap = 0;
    e.currentLap = 0;
    e.refuel = true;
    return e;
  }
  // endLap stays -1 and currentLap is set, so the stint ends in the position marker instead of a
  // stop circle.
  e.startLap = ClampToInt32(car.LastPitLap);
  e.currentLap = car.CurrentLap;
  e.stintLaps = ClampToInt32(car.Laps - car.LastPitLap);
  e.tireText = TireLetter(car.TireType);
  return e;
}

std::vector<PitElement> CarElements(Session& live, TCompetitorInfo& car, const PitChartSession& session,
                                    const PitChartOptions& options) {
  std::vector<PitElement> out;
  if (options.drawAllPitStops)
    for (int32_t s = 0; s < car.PitStopTimes.Length(); ++s)
      if (car.PitStopTimes[s].Lap <= car.Laps) out.push_back(PastStint(car, s));
  if (session.race) AppendWindowElements(live, car, ComputeFuelFigures(car, session, options), session, out);
  out.push_back(CurrentElement(car));
  return out;
}
