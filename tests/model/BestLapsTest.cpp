/*
 * Checks RecalculateBestLaps by running it over small hand-built fields and comparing the best
 * laps, best sections, tow gaps and orders it leaves behind. Each test makes a FieldBuilder, lays
 * out the same three-section, three-line track, then adds cars and their laps before the one
 * recalculation. The builder and the code under test meet in CurrentSession() and
 * CurrentSettings(), so inputs are written there and results are read from there or from the car.
 * Times are in milliseconds.
 */
#include "model/BestLaps.h"

#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"

using testsupport::FieldBuilder;
using testsupport::OrderNumbers;

namespace {

// One hour in milliseconds, which the tests expect in a best-section entry for which no time
// counted.
constexpr int32_t kHour = 3600000;

// Sections S1 and S2 (sectors) and PIT; timing lines SF (lap start), T1 and X.
void SetUpTrack() {
  const char* sections[][2] = {{"S1", "S"}, {"S2", "S"}, {"PIT", "P"}};
  CurrentSession().TrackData.Sections.SetLength(3);
  for (int32_t i = 0; i < 3; ++i) {
    CurrentSession().TrackData.Sections[i].Name = sections[i][0];
    CurrentSession().TrackData.Sections[i].SectionType = sections[i][1];
  }
  CurrentSession().TrackData.TimeLines.SetLength(3);
  CurrentSession().TrackData.TimeLines[0].Name = "SF";
  CurrentSession().TrackData.TimeLines[1].Name = "T1";
  CurrentSession().TrackData.TimeLines[2].Name = "X";
  CurrentSession().TrackData.LapStartLine = "SF";
  // Must stay the index of the line named in LapStartLine; "SF" is entry 0 above.
  CurrentSession().TrackData.LapStartLineIndex = 0;
  // A last lap of exactly this value already leaves a car without a best lap, as a case below
  // shows.
  CurrentSession().TrackData.MinLapTime = 30000;
  CurrentSession().MinimumSectionTimes.SetLength(3);
}

// A car with `laps` laps whose last lap took `lastLap`; its best-section list has room for the track.
int32_t AddCar(FieldBuilder& field, const char* number, int32_t laps, int64_t lastLap) {
  // Every car gets the same third argument, so the cars of a test differ only in laps and times.
  const int32_t car = field.Add(number, laps, 1000);
  field[car].LapTime = lastLap;
  // The fastest time starts out equal to the last lap; tests that need the two to differ overwrite
  // it afterwards.
  field[car].FastTime = lastLap;
  field[car].BestSections.SectionTimes.SetLength(3);
  return car;
}

// Lap k of the car: time, status and sector times run well clear of other cars.
TLapTimes& AddLap(FieldBuilder& field, int32_t car, int32_t k, int64_t lapTime, const char* status = "T",
                  int32_t s1 = 0, int32_t s2 = 0) {
  TLapTimes& lap = field.Lap(car, k);
  lap.LapTime = lapTime;
  lap.ElapsedTime = 1000 * k;
  lap.LapStatus = status;
  lap.SectionTimes.SetLength(3);
  lap.SectionTimes[0].SectionTime = s1;
  lap.SectionTimes[1].SectionTime = s2;
  // Gaps of 100000 keep sections from counting as towed until a test lowers one.
  for (TSectionTimes& entry : lap.SectionTimes) entry.GapOnTrack = 100000;
  lap.Crossings.SetLength(3);
  return lap;
}

// Puts a 500 gap on the T1 crossing, enough for the lap to count as towed. The lap must come from
// AddLap, which sizes Crossings.
void Tow(TLapTimes& lap) { lap.Crossings[1].GapOnTrack = 500; }

}  // namespace

// The fastest lap (3, 79000) is towed, so the record without tow goes to lap 1 with 80000, ahead
// of lap 2 with 82000. The ordinary best lap still follows FastLap to lap 3. B's 78000 puts A
// second in ValidLapOrder, hence NTR 2.
TEST(BestLaps, BestLapWithoutTowHoldsItsOwnLapRecord) {
  FieldBuilder field("R");
  SetUpTrack();
  CurrentSettings().MainOptions.TowFilter = true;
  const int32_t a = AddCar(field, "A", 3, 79000);
  AddLap(field, a, 1, 80000);
  AddLap(field, a, 2, 82000);
  Tow(AddLap(field, a, 3, 79000));
  field[a].BestLap.LapTime = 100000;  // a stale record, slower than every clean lap
  field[a].FastLap = 3;
  const int32_t b = AddCar(field, "B", 1, 78000);
  AddLap(field, b, 1, 78000);
  // Naming A as the team car makes its lap without tow show up in TeamCarInfo as well.
  CurrentSession().TeamCarInfo.RegNr = "A";

  RecalculateBestLaps(CurrentSession());
  EXPECT_EQ(field[a].NTFTime, 80000);
  EXPECT_EQ(field[a].NTFLap, 1);
  EXPECT_EQ(field[a].NTFBestLap.Lap, 1);
  EXPECT_EQ(field[a].NTFBestLap.LapTime, 80000);
  EXPECT_EQ(field[a].BestLap.LapTime, 79000) << "refreshed from the fastest lap";
  EXPECT_EQ(field[a].LapTimes[3].MinGapOnStraights, 500);
  EXPECT_EQ(OrderNumbers(CurrentSession().ValidLapOrder), "B A");
  EXPECT_EQ(field[a].NTR, 2);
  EXPECT_EQ(CurrentSession().TeamCarInfo.NTFLap, 1);
}

TEST(BestLaps, WhichLapIsTheBestWithoutTow) {
  struct Case {
    const char* name;
    int64_t lap1, lap2;
    const char* status1;
    const char* status2;
    int64_t lastLap;
    int32_t wantLap;
  };
  const Case cases[] = {
      {"equal laps: the later one", 80000, 80000, "T", "T", 80000, 2},
      {"voided lap", 80000, 81000, "INVALIDATED", "T", 81000, 2},
      {"tow-marked lap", 80000, 81000, "T", "TOWLAP", 81000, 1},
      {"pit lap counts", 80000, 81000, "P", "T", 81000, 1},
      {"last lap at the track's minimum", 80000, 81000, "T", "T", 30000, 0},
      {"last lap faster than the best", 80000, 81000, "T", "T", 70000, 0},
  };
  for (const Case& c : cases) {
    FieldBuilder field("Q");
    SetUpTrack();
    CurrentSettings().TowThreshold = 1000;  // the last lap time stands in for the gaps of these laps
    const int32_t a = AddCar(field, "A", 2, c.lastLap);
    // Replaces the value from AddCar. 75000 is faster than both laps of every case, yet slower
    // than the 70000 and 30000 last laps that leave no best lap.
    field[a].FastTime = 75000;
    AddLap(field, a, 1, c.lap1, c.status1);
    AddLap(field, a, 2, c.lap2, c.status2);
    RecalculateBestLaps(CurrentSession());
    EXPECT_EQ(field[a].NTFLap, c.wantLap) << c.name;
    EXPECT_EQ(field[a].NTFBestLap.Lap, c.wantLap) << c.name;
  }
}

// With no clean lap the record without tow is zero whatever the filter says. The filter decides
// only whether the ordinary best survives: off keeps 80000 and lap 1, on clears both.
TEST(BestLaps, EveryLapTowed) {
  for (bool filter : {false, true}) {
    FieldBuilder field("R");
    SetUpTrack();
    CurrentSettings().MainOptions.TowFilter = filter;
    const int32_t a = AddCar(field, "A", 2, 80000);
    Tow(AddLap(field, a, 1, 80000));
    Tow(AddLap(field, a, 2, 81000));
    field[a].BestLap.Lap = 1;
    RecalculateBestLaps(CurrentSession());
    EXPECT_EQ(field[a].NTFTime, 0) << filter;
    EXPECT_EQ(field[a].NTFLap, 0) << filter;
    EXPECT_EQ(field[a].FastTime, filter ? 0 : 80000);
    EXPECT_EQ(field[a].BestLap.Lap, filter ? 0 : 1);
  }
}

// A's S1 best is 29000 from the pit lap, or 30000 when pit laps are ignored, because 10000 is
// under the 20000 minimum. With S2 this gives 29000 + 39000 = 68000, or 30000 + 40000 = 70000. The
// session takes S1 from A and S2 from B: 29000 + 38000 = 67000, or 68000. The untimed PIT section
// does not block an optimal lap.
TEST(BestLaps, BestSectionsAndOptimalLaps) {
  for (bool ignorePitLaps : {false, true}) {
    FieldBuilder field("P");
    SetUpTrack();
    CurrentSettings().IgnoreInLapSectionTimes = ignorePitLaps;
    CurrentSession().MinimumSectionTimes[0].SectionTime = 20000;
    const int32_t a = AddCar(field, "A", 3, 80000);
    AddLap(field, a, 1, 80000, "T", 30000, 40000);
    AddLap(field, a, 2, 79000, "P", 29000, 39000);
    AddLap(field, a, 3, 81000, "T", 10000, 41000);  // S1 below its minimum
    const int32_t b = AddCar(field, "B", 1, 90000);
    AddLap(field, b, 1, 90000, "T", 0, 38000);  // never timed in S1

    RecalculateBestLaps(CurrentSession());
    const DynArray<TSectionTimes>& best = field[a].BestSections.SectionTimes;
    EXPECT_EQ(best[0].SectionTime, ignorePitLaps ? 30000 : 29000);
    EXPECT_EQ(best[1].SectionTime, ignorePitLaps ? 40000 : 39000);
    EXPECT_EQ(best[2].SectionTime, kHour) << "no time yet";
    EXPECT_EQ(field[a].BestSections.LapTime, ignorePitLaps ? 70000 : 68000);
    EXPECT_EQ(field[b].BestSections.LapTime, 0) << "an optimal lap needs every sector";

    // Stops here if the list has another length, since the checks below index into it.
    ASSERT_EQ(CurrentSession().SessionBestLap.SectionTimes.Length(), 3);
    EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].Section, "A");
    EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[1].Section, "B");
    EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[1].SectionTime, 38000);
    EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, ignorePitLaps ? 68000 : 67000);
  }
}

TEST(BestLaps, SessionOptimalLapNeedsEverySector) {
  FieldBuilder field("P");
  SetUpTrack();
  const int32_t a = AddCar(field, "A", 1, 80000);
  AddLap(field, a, 1, 80000, "T", 30000, 0);
  // A leftover value, to prove that an incomplete optimal lap is reset to 0 and not just left
  // alone.
  CurrentSession().SessionBestLap.LapTime = 12345;
  RecalculateBestLaps(CurrentSession());
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].SectionTime, 30000);
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[1].SectionTime, kHour);
  EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, 0);
}

TEST(BestLaps, TowFilterKeepsTowedSectionsOut) {
  FieldBuilder field("P");
  SetUpTrack();
  CurrentSettings().MainOptions.TowFilter = true;
  const int32_t a = AddCar(field, "A", 2, 80000);
  AddLap(field, a, 1, 80000, "T", 30000, 40000);
  TLapTimes& towed = AddLap(field, a, 2, 79000, "T", 29000, 39000);
  // Only S1 of the faster lap is towed, so its 29000 is dropped while its 39000 in S2 still
  // counts: the filter works per section, not per lap.
  towed.SectionTimes[0].GapOnTrack = 1000;
  RecalculateBestLaps(CurrentSession());
  EXPECT_EQ(field[a].BestSections.SectionTimes[0].SectionTime, 30000);
  EXPECT_EQ(field[a].BestSections.SectionTimes[1].SectionTime, 39000);
}

// TowTimeLines picks the crossings that count for MinGapOnStraights, and the next lap's start
// crossing belongs to the lap it ends. For lap 1 the first list gives min(60000, 50000) = 50000,
// and the empty list also admits X at 1000. With T1 alone, lap 2 has no gap and shows its 90000
// lap time. MinimumGap stays at the section's 800 regardless of the list.
TEST(BestLaps, SmallestGapsOfALap) {
  struct Case {
    const char* towLines;
    int32_t wantOnStraights, wantNextLap;
  };
  const Case cases[] = {
      {",SF,SFT,T1,T1T,BS,T3,T3T,FS,", 50000, 50000},  // T1 and the next lap's start crossing
      {"", 1000, 50000},                               // every line counts
      {",T1,", 60000, 90000},                          // the lap start line is no straight here
  };
  for (const Case& c : cases) {
    FieldBuilder field("R");
    SetUpTrack();
    CurrentSettings().TowTimeLines = c.towLines;
    const int32_t a = AddCar(field, "A", 2, 90000);
    TLapTimes& first = AddLap(field, a, 1, 90000);
    first.Crossings[2].GapOnTrack = 1000;   // X
    first.Crossings[1].GapOnTrack = 60000;  // T1
    first.SectionTimes[1].GapOnTrack = 800;
    AddLap(field, a, 2, 90000).Crossings[0].GapOnTrack = 50000;  // SF, beginning lap 2
    RecalculateBestLaps(CurrentSession());
    EXPECT_EQ(field[a].LapTimes[1].MinimumGap, 800) << c.towLines;
    EXPECT_EQ(field[a].LapTimes[1].MinGapOnStraights, c.wantOnStraights) << c.towLines;
    EXPECT_EQ(field[a].LapTimes[2].MinGapOnStraights, c.wantNextLap) << c.towLines;
  }
}
