// The stint a car drove into each of its stops, as the pit stop analysis lists it.

#include <gtest/gtest.h>

#include <optional>

#include "model/PitStints.h"

namespace {

TSectionTimes Stop(int32_t lap, int32_t entry, int32_t exit, const char* flag) {
  TSectionTimes stop;
  stop.Lap = lap;
  stop.TrackStatus = QLatin1String(flag);
  if (exit > 0) {
    stop.ElapsedTime = exit;
    stop.SectionTime = exit - entry;
  }
  return stop;
}

TEST(PitStints, TheStintIntoAStopRunsFromTheLastCountedExit) {
  TCompetitorInfo car;
  // Times at TimeScale 3: a stop, a visit under red (no stop: the stint runs through it), a stop,
  // a stop whose entry comes before the exit of the stop before (a file read wrong), a stop never
  // left.
  car.PitStopTimes.Append(Stop(4, 1200000, 1290000, "G"));
  car.PitStopTimes.Append(Stop(7, 1800000, 2500000, "R"));
  car.PitStopTimes.Append(Stop(9, 3100000, 3180000, "G"));
  car.PitStopTimes.Append(Stop(10, 3000000, 3400000, "Y"));
  car.PitStopTimes.Append(Stop(12, 0, 0, "G"));
  TStint stint;
  stint.EndLap = 12;
  stint.EndTime = 4000000;
  car.Stints.Append(TStint{});
  car.Stints.Append(stint);

  const struct {
    int32_t index;
    std::optional<int64_t> driven;
    int64_t entry;
  } cases[] = {{0, 1200000, 0},      {1, 1800000 - 1290000, 0},       {2, 3100000 - 1290000, 0},
               {3, std::nullopt, 0}, {4, 4000000 - 3400000, 4000000}, {5, std::nullopt, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const StintIntoStop stintInto = StintBeforeStop(car, c.index);
    EXPECT_EQ(stintInto.driven, c.driven);
    EXPECT_EQ(stintInto.entry, c.entry);
  }
}

}  // namespace
