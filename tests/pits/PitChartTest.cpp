#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "pits/PitsFixture.h"
#include "pits/core/PitChart.h"
#include "pits/core/PitFuelCount.h"

namespace {

PitChartSession Race(int32_t leaderLap, int32_t totalLaps = 0) {
  PitChartSession s;
  s.trackLength = 2.0;
  s.race = true;
  s.flagStatus = QStringLiteral("G");
  s.leaderLap = leaderLap;
  s.totalLaps = totalLaps;
  s.fuelCapacity = 18.5;
  return s;
}

QString Text(const PitElement& e) {
  return QStringLiteral("%1:%2/%3/%4/%5/%6/%7")
      .arg(e.carNumber)
      .arg(e.startLap)
      .arg(e.endLap)
      .arg(e.currentLap)
      .arg(e.refuel ? 1 : 0)
      .arg(e.stintLaps)
      .arg(e.tireText);
}

QStringList Texts(const std::vector<PitElement>& elements) {
  QStringList out;
  for (const PitElement& e : elements) out << Text(e);
  return out;
}

}  // namespace

TEST(PitChartAxis, NonRaceZoomAndNarrowRanges) {
  PitChartOptions options;
  PitChartSession practice = Race(12);
  practice.race = false;
  LapAxis axis = ComputeLapAxis(practice, options, AxisRules::Elements, 420);
  EXPECT_EQ(axis.first, 0);
  EXPECT_EQ(axis.last, 20);
  EXPECT_DOUBLE_EQ(axis.scale, 20.0);
  practice.leaderLap = 40;
  axis = ComputeLapAxis(practice, options, AxisRules::Background, 420);
  EXPECT_EQ(axis.last, 42);
  EXPECT_EQ(axis.step, 5);

  // Team car on lap 40, 30 laps per tank (2.0 miles, 18.5 gallons): lap 0 to min(leader's last, 100).
  PitChartSession race = Race(40, 300);
  race.teamLaps = 40;
  race.teamEconomyG = 60.0 / 18.5;
  race.estimatedLapsToGo = 200;
  options.zoomIn = true;
  for (AxisRules rules : {AxisRules::Background, AxisRules::Elements}) {
    axis = ComputeLapAxis(race, options, rules, 1020);
    EXPECT_EQ(axis.first, 0);
    EXPECT_EQ(axis.last, 100);
  }
  race.estimatedLapsToGo = 30;
  EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Elements, 1020).last, 69);

  // Twenty laps or less: one-lap steps from max(0, E - 20); wide labels step 5, 10, 15.
  options.zoomIn = false;
  race = Race(3, 18);
  axis = ComputeLapAxis(race, options, AxisRules::Background, 420, 0);
  EXPECT_EQ(axis.first, 0);
  EXPECT_EQ(axis.last, 20);
  EXPECT_EQ(axis.step, 1);
  struct Case {
    int labelWidth;
    int step;
  };
  for (const Case c : {Case{19, 1}, Case{21, 5}, Case{101, 10}, Case{201, 15}})
    EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Background, 420, c.labelWidth).step, c.step) << c.labelWidth;

  // The two rule sets: total laps just above the leader's count, and the race start without stops.
  race = Race(99, 100);
  race.position1Laps = 99;
  race.estimatedLapsToGo = 5;
  EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Elements, 420).last, 100);
  EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Background, 420).last, 104);
  options.drawAllPitStops = false;
  race.teamLaps = 50;
  EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Background, 420).first, 45);
  EXPECT_EQ(ComputeLapAxis(race, options, AxisRules::Elements, 420).first, 0);
}

namespace {

// A car on a 2-mile lap with an 18.5-gallon tank at 3.25 / 7.0 mpg, all green laps.
struct FuelCar : testsupport::FieldBuilder {
  int32_t a;
  explicit FuelCar(int32_t laps) {
    a = Add(QStringLiteral("7"), laps, laps * 100000);
    TCompetitorInfo& car = (*this)[a];
    car.FuelCapacity = 18.5;
    car.FuelEconomyG = 3.25;
    car.FuelEconomyY = 7.0;
    for (int32_t lap = 0; lap <= laps; ++lap) {
      Lap(a, lap).TrackStatus = QStringLiteral("G");
      Lap(a, lap).FuelUsed = 2.0 / 7.0 * 2 + lap * 2.0 / 3.25;
    }
  }
  TCompetitorInfo& car() { return (*this)[a]; }
  void Stop(int32_t lap, int32_t pitLaneMs, bool refill = true) {
    TSectionTimes stop;
    stop.Lap = lap;
    stop.SectionTime = pitLaneMs;
    stop.ElapsedTime = lap * 100000;
    car().PitStopTimes.Append(stop);
    if (refill)
      for (int32_t k = lap; k < car().LapTimes.Length(); ++k) car().LapTimes[k].FuelUsed = (k - lap) * 2.0 / 3.25;
    car().LastPitLap = lap;
  }
};

}  // namespace

TEST(PitChartFigures, NextLapFinalLapAndRequiredStops) {
  FuelCar f(40);
  TCompetitorInfo& car = f.car();
  car.FuelWindowLaps = {10, 40, 70};
  car.LapsToGo = 60;
  PitChartOptions options;
  const PitChartSession s = Race(40, 100);
  FuelFigures figures = ComputeFuelFigures(car, s, options);
  // 18.5 - 25.19 gallons used: over the tank, so the next lap is the current one + 1.
  EXPECT_EQ(figures.nextLap, 41);
  EXPECT_EQ(figures.finalLap, 100);
  EXPECT_EQ(RequiredStops(car.FuelWindowLaps, figures.nextLap), 2);  // the windows of laps 40 and 70
  f.Stop(30, 60000);
  for (int32_t lap = 31; lap <= 40; ++lap) car.LapTimes[lap].FuelUsed = (lap - 30) * 2.0 / 3.25;
  figures = ComputeFuelFigures(car, s, options);
  EXPECT_EQ(figures.countedLap, 40);
  EXPECT_EQ(figures.nextLap, 40 + 20);  // (18.5 - 6.15) x 3.25 / 2 = 20.06 laps from the count
  EXPECT_TRUE(figures.nextFromCount);
  // Lap 40 not yet counted: the lap before it counts.
  car.LapTimes[40].FuelUsed = 0;
  car.LastPitLap = 30;
  EXPECT_EQ(ComputeFuelFigures(car, s, options).countedLap, 39);
  options.individualMaxLaps = false;
  EXPECT_EQ(ComputeFuelFigures(car, Race(40, 0), options).finalLap, 39);
}

TEST(PitChartElements, StintsWindowsAndTheCurrentStint) {
  FuelCar f(60);
  TCompetitorInfo& car = f.car();
  f.Stop(20, 60000);
  f.Stop(48, 20000, false);  // a drive-through: the count runs on
  car.LapTimes[47].TireType = QStringLiteral("Alternate");
  car.TireType = QStringLiteral("Wet");
  for (int32_t lap = 21; lap <= 60; ++lap) car.LapTimes[lap].FuelUsed = (lap - 20) * 2.0 / 3.25;
  car.LastPitLap = 48;
  car.FuelWindowLaps = {10, 40, 70};
  car.LapsToGo = 40;
  PitChartOptions options;
  const PitChartSession s = Race(60, 100);
  const QStringList elements = Texts(CarElements(CurrentSession(), car, s, options));
  // Next lap 60 + trunc((18.5 - 24.6) ...) : over the tank -> 61; its window 40; later windows every
  // 30 laps from 61 + 30.
  EXPECT_EQ(elements, QStringList({"7:0/-1/-1/1/20/P", "7:20/-1/-1/0/28/A", "7:40/61/-1/1/0/", "7:70/91/-1/1/0/",
                                   "7:48/-1/61/0/12/W"}));

  // A retired car: no box where a window lap is found.
  car.Status = QStringLiteral("Retired");
  EXPECT_EQ(Texts(CarElements(CurrentSession(), car, s, options)).filter(QStringLiteral("/61/-1/1/0/")).size(), 0);
  // In the pit lane by that exact status: the lap-0 marker instead of the current stint.
  car.Status = QStringLiteral("IN PIT");
  EXPECT_EQ(Texts(CarElements(CurrentSession(), car, s, options)).last(), "7:0/0/0/1/0/");

  // A tank worth less than a lap: the later windows stop instead of looping.
  car.Status = QStringLiteral("Active");
  car.FuelCapacity = 0.5;
  const auto few = CarElements(CurrentSession(), car, s, options);
  EXPECT_LT(few.size(), 10u);
}

TEST(PitFuelCount, RecountRecalculateAndRefills) {
  FuelCar f(30);
  TCompetitorInfo& car = f.car();
  f.Stop(10, 60000);
  f.Stop(20, 60000);
  car.LapTimes[15].TrackStatus = QStringLiteral("Y");
  EXPECT_EQ(LastRefill(car).lap, 20);
  // Undo the refill of lap 20: the count runs on from lap 10's stint.
  RecountFuel(car, 20, 2.0);
  EXPECT_NEAR(car.LapTimes[20].FuelUsed, car.LapTimes[19].FuelUsed + 2.0 / 3.25, 1e-12);
  EXPECT_DOUBLE_EQ(car.LapTimes[10].FuelUsed, 0.0);
  EXPECT_EQ(LastRefill(car).lap, 10);

  // Recalculate the current stint from the last stop; a car with no economy is skipped.
  car.LastPitLap = 25;
  car.LapTimes[27].TrackStatus = QStringLiteral("Y");
  car.Laps = 32;  // no record for laps 31, 32 yet: the list grows first
  ASSERT_TRUE(RecalculateCurrentStint(car, 2.0, 2));
  EXPECT_EQ(car.LapTimes.Length(), 33);
  EXPECT_DOUBLE_EQ(car.LapTimes[25].FuelUsed, 0.0);
  // Laps 27 (yellow) and 28 (after yellow) at the yellow rate; the new lap 31 without a status is green.
  EXPECT_NEAR(car.LapTimes[30].FuelUsed, 3 * 2.0 / 3.25 + 2 * 2.0 / 7.0, 1e-12);
  EXPECT_NEAR(car.LapTimes[31].FuelUsed - car.LapTimes[30].FuelUsed, 2.0 / 3.25, 1e-12);
  car.FuelEconomyY = 0;
  EXPECT_FALSE(RecalculateCurrentStint(car, 2.0, 2));
}

TEST(PitFuelCount, MinimumPitStopTimeRejudgesTheLastStops) {
  FuelCar f(40);
  TCompetitorInfo& car = f.car();
  f.Stop(10, 60000);
  f.Stop(25, 30000);
  for (int32_t lap = 26; lap <= 40; ++lap) car.LapTimes[lap].FuelUsed = (lap - 25) * 2.0 / 3.25;
  // Below every stop's time: nothing changes.
  EXPECT_FALSE(ApplyMinimumPitStopTime(car, 20000, 2.0));
  EXPECT_DOUBLE_EQ(car.LapTimes[25].FuelUsed, 0.0);
  // Above the last stop's time: its reset goes, the count runs on from lap 10's stint.
  EXPECT_TRUE(ApplyMinimumPitStopTime(car, 45000, 2.0));
  EXPECT_NEAR(car.LapTimes[25].FuelUsed, 15 * 2.0 / 3.25, 1e-12);
  EXPECT_NEAR(car.LapTimes[40].FuelUsed, 30 * 2.0 / 3.25, 1e-12);
  // A stop whose lap has no record does not reset, and the walk still ends.
  TSectionTimes late;
  late.Lap = 90;
  late.SectionTime = 60000;
  car.PitStopTimes.Append(late);
  EXPECT_TRUE(ApplyMinimumPitStopTime(car, 45000, 2.0));
}
