#include "model/FuelWindows.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/ModelSettings.h"
#include "platform/Errors.h"

namespace {

class FuelWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().LiveSessionInfo.PaceLaps = 2;
  }
  void TearDown() override { ResetModelGlobals(); }

  static TCompetitorInfo Car(double capacity, double economy, int32_t laps = 0, int32_t lapsToGo = 0) {
    TCompetitorInfo car;
    car.FuelCapacity = capacity;
    car.FuelEconomyG = economy;
    car.Laps = laps;
    car.LapsToGo = lapsToGo;
    return car;
  }
};

std::vector<int32_t> Windows(const TCompetitorInfo& car) {
  return std::vector<int32_t>(car.FuelWindowLaps.begin(), car.FuelWindowLaps.end());
}

}  // namespace

TEST_F(FuelWindows, RaceLengthTable) {
  // 18.5 gallons at 3.25 mpg on a 2-mile track: 30.06 laps a tank.
  struct Case {
    const char* name;
    int32_t totalLaps, leaderLap, estimatedLapsToGo;
    double capacity;
    std::vector<int32_t> want;
  };
  const std::vector<Case> cases = {
      {"scheduled laps", 100, 0, 0, 18.5, {10, 40, 70}},
      {"timed session", 0, 40, 61, 18.5, {10, 40, 70}},
      // 45 laps and 2 pace laps need 47 laps of fuel: one stop, from lap 15 on the rest fits a tank.
      {"exactly one stop", 45, 0, 0, 18.5, {15}},
      {"exactly one stop, timed", 0, 20, 26, 18.5, {15}},
      {"race within one tank", 20, 0, 0, 18.5, {}},
      {"nothing left to run", 0, 0, -10, 18.5, {}},
      // A tank that does not last a lap gives no window (rather than one stop per lap, or a hang).
      {"tank under one lap", 100, 0, 0, 0.5, {}},
  };
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.TotalLaps = c.totalLaps;
    CurrentSession().LiveSessionInfo.LeaderLap = c.leaderLap;
    CurrentSession().LiveSessionInfo.EstimatedLapsToGo = c.estimatedLapsToGo;
    TCompetitorInfo car = Car(c.capacity, 3.25);
    car.FuelWindowLaps = {1, 2};
    CalculateFuelWindows(CurrentSession(), car);
    EXPECT_EQ(Windows(car), c.want) << c.name;
  }
}

TEST_F(FuelWindows, MissingDataKeepsTheList) {
  CurrentSession().LiveSessionInfo.TotalLaps = 100;
  for (const TCompetitorInfo& proto : {Car(0, 3.25), Car(-5, 3.25), Car(18.5, 0), Car(18.5, -1)}) {
    TCompetitorInfo car = proto;
    car.FuelWindowLaps = {7};
    CalculateFuelWindows(CurrentSession(), car);
    EXPECT_EQ(Windows(car), std::vector<int32_t>{7});
  }
  CurrentSession().LiveSessionInfo.TrackLength = 0;
  TCompetitorInfo car = Car(18.5, 3.25);
  car.FuelWindowLaps = {7};
  CalculateFuelWindows(CurrentSession(), car);
  EXPECT_EQ(Windows(car), std::vector<int32_t>{7});
}

TEST_F(FuelWindows, IndividualMaxLapsPerCar) {
  CurrentSession().LiveSessionInfo.TotalLaps = 300;  // ignored while each car has its own end
  CurrentSettings().MainOptions.UseIndividualMaxLaps = true;
  CurrentSession().LiveCompetitors.Append(Car(18.5, 3.25, 50, 50));
  CurrentSession().LiveCompetitors.Append(Car(18.5, 3.25, 50, 20));
  CurrentSession().LiveCompetitors.Append(Car(0, 3.25, 50, 20));
  CalculateAllFuelWindows(CurrentSession());
  EXPECT_EQ(Windows(CurrentSession().LiveCompetitors[0]), (std::vector<int32_t>{10, 40, 70}));
  EXPECT_EQ(Windows(CurrentSession().LiveCompetitors[1]), (std::vector<int32_t>{10, 40}));
  EXPECT_TRUE(CurrentSession().LiveCompetitors[2].FuelWindowLaps.IsEmpty());
}

TEST_F(FuelWindows, WindowPastThirtyTwoBitsRaisesAndKeepsTheList) {
  CurrentSettings().MainOptions.UseIndividualMaxLaps = true;
  // About 4.3e9 laps to run with a tank of 1e9 laps: the last window does not fit 32 bits.
  TCompetitorInfo car = Car(1e9, 2.0, INT32_MAX, INT32_MAX);
  car.FuelWindowLaps = {5};
  EXPECT_THROW(CalculateFuelWindows(CurrentSession(), car), ERangeError);
  EXPECT_EQ(Windows(car), std::vector<int32_t>{5});
  // Millions of stops come only from nonsense input: refused, not allocated.
  TCompetitorInfo many = Car(1.0, 2.0, 0, 2000000000);
  EXPECT_THROW(CalculateFuelWindows(CurrentSession(), many), ERangeError);
}

// The whole field worked out at every lap: each car ends with the windows of its own figures after
// every kind of change, including a list written by another hand and a car leaving the table.
TEST_F(FuelWindows, FieldFollowsEveryChange) {
  CurrentSession().LiveSessionInfo.TotalLaps = 0;
  CurrentSession().LiveSessionInfo.LeaderLap = 40;
  CurrentSession().LiveSessionInfo.EstimatedLapsToGo = 61;
  CurrentSession().LiveCompetitors = {Car(18.5, 3.25), Car(20.0, 3.0), Car(0, 3.25), Car(16.0, 2.5)};
  struct Step {
    const char* name;
    void (*change)();
  };
  const Step steps[] = {
      {"first pass", [] {}},
      {"nothing changed", [] {}},
      {"leader lap", [] { CurrentSession().LiveSessionInfo.LeaderLap = 71; }},
      {"capacity of car 1", [] { CurrentSession().LiveCompetitors[1].FuelCapacity = 12.0; }},
      {"economy of car 2 given", [] { CurrentSession().LiveCompetitors[2].FuelCapacity = 18.5; }},
      {"list written elsewhere",
       [] {
         CurrentSession().LiveCompetitors[0].FuelWindowLaps = {3, 4};
       }},
      {"list emptied elsewhere", [] { CurrentSession().LiveCompetitors[3].FuelWindowLaps.Clear(); }},
      {"pace laps", [] { CurrentSession().LiveSessionInfo.PaceLaps = 30; }},
      {"track length", [] { CurrentSession().LiveSessionInfo.TrackLength = 2.5; }},
      {"last car leaves", [] { CurrentSession().LiveCompetitors.SetLength(3); }},
      {"another car at its place", [] { CurrentSession().LiveCompetitors.Append(Car(9.0, 3.0)); }},
  };
  for (const Step& step : steps) {
    step.change();
    std::vector<TCompetitorInfo> want;
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
      want.push_back(car);
      want.back().FuelWindowLaps = car.FuelWindowLaps.Copy();
      CalculateFuelWindows(CurrentSession(), want.back());
    }
    CalculateAllFuelWindows(CurrentSession());
    ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), static_cast<int32_t>(want.size()));
    for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
      EXPECT_EQ(Windows(CurrentSession().LiveCompetitors[i]), Windows(want[size_t(i)])) << step.name << ", car " << i;
  }
}
