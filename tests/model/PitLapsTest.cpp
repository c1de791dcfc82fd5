// Which lap ended in the pit lane: the lap record's letter, or a visit listed on the lap; a visit
// listed on the lap after a pit lap that lists none of its own is that pit lap's late entry.

#include <gtest/gtest.h>

#include "model/PitLaps.h"

namespace {

TEST(PitLaps, AVisitOnTheLapAfterAPitLapIsItsOwnUnlessThePitLapListsNone) {
  struct Case {
    const char* what;
    const char* letterBefore;  // the record of lap 4
    bool visitBefore;          // a visit listed on lap 4
    bool visitOnLap;           // a visit listed on lap 5 (whose record says "T")
    bool pit;                  // lap 5 ended in the pit lane
    const char* status;        // the letter a row of lap 5 is written with
  };
  const Case cases[] = {
      {"a stop, then a drive-through the next lap", "P", true, true, true, "P"},
      {"the pit lap's entry came late", "P", false, true, false, "T"},
      {"a visit after a lap on track", "T", false, true, true, "P"},
      {"a visit after a lap on track that lists one", "T", true, true, true, "P"},
      {"a stop and nothing after it", "P", true, false, false, "T"},
      {"no visit at all", "T", false, false, false, "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCompetitorInfo car;
    car.LapStatus = QStringLiteral("T");
    car.LapTimes.SetLength(6);
    for (int32_t lap = 1; lap <= 5; ++lap) car.LapTimes[lap].LapStatus = QStringLiteral("T");
    car.LapTimes[4].LapStatus = QLatin1String(c.letterBefore);
    const auto visit = [&car](int32_t lap) {
      TSectionTimes stop;
      stop.Lap = lap;
      stop.Section = QStringLiteral("PIT");
      car.PitStopTimes.Append(stop);
    };
    if (c.visitBefore) visit(4);
    if (c.visitOnLap) visit(5);
    EXPECT_EQ(IsPitLap(car, 5), c.pit);
    EXPECT_EQ(LapStatusOfLap(car, 5), QLatin1String(c.status));
    // The lap before keeps its own: a pit lap by its letter or by a visit of its own.
    EXPECT_EQ(IsPitLap(car, 4), QLatin1String(c.letterBefore) == QLatin1String("P") || c.visitBefore);
  }
}

}  // namespace
