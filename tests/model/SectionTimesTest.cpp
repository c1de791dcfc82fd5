/*
 * Checks how the section times of a car's laps turn into best sections, optimal laps, averages,
 * reference laps, ranks and deltas. Car builds a competitor from nested lists of times. AddCar
 * puts it in the session and runs the best-time update, after which a test reads the results from
 * the car, the session bests and the class leaders. Section entries are matched to the track
 * layout by index, so the layout has to be set before a car is built. Session and settings are
 * global state shared by the tests, which is why the fixture resets them before and after each
 * one.
 */
#include "model/SectionTimes.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "model/SessionChanges.h"

namespace {

// One hour in ms. In a car's bests and in the ranking it stands for a missing time, so that it
// sorts behind real ones. The tests below check that it never ends up in a sum.
constexpr int32_t kHour = 3600000;

// Replaces the whole layout of the current session. The position in the list becomes the section
// index that the update functions take, and the type letters decide whether a section counts as a
// sector, a pit section or something else.
void SetSections(std::initializer_list<std::pair<const char*, const char*>> sections) {
  CurrentSession().TrackData.Sections.Clear();
  for (const auto& [name, type] : sections) {
    TSectionData s;
    s.Name = QString::fromLatin1(name);
    s.SectionType = QString::fromLatin1(type);
    CurrentSession().TrackData.Sections.Append(s);
  }
}

// One section time of a lap; 0 = no entry time.
struct Time {
  int32_t time = 0;
  const char* trackStatus = "G";
  // Above the 70000 at which the tow filter still rejects a time, so a test that gives no gap is
  // not affected by that filter.
  int32_t gap = 100000;
  const char* status = "T";
};

// The braces of a test nest as list of laps, lap, list of times, time: {{{{30000}, {0}}}} is one
// lap with two section times, the second of them missing.
struct Lap {
  std::vector<Time> times;
  const char* lapStatus = "T";
};

// A car whose laps 1..n hold the given section times; CurrentLap is the lap in progress.
TCompetitorInfo Car(const char* number, std::vector<Lap> laps, int32_t classNr = 0) {
  TCompetitorInfo car;
  car.RegNr = QString::fromLatin1(number);
  car.Number = car.RegNr;
  car.ClassNr = classNr;
  // One record more than there are laps, because laps count from 1 and record 0 stays empty.
  // CurrentLap is n + 1, so the lap in progress has no record here: with three laps the records
  // are 0 to 3 and CurrentLap is 4.
  car.LapTimes.SetLength(static_cast<int32_t>(laps.size()) + 1);
  car.CurrentLap = static_cast<int32_t>(laps.size()) + 1;
  car.Laps = static_cast<int32_t>(laps.size());
  for (int32_t j = 1; j <= static_cast<int32_t>(laps.size()); ++j) {
    const Lap& lap = laps[static_cast<size_t>(j - 1)];
    TLapTimes& record = car.LapTimes[j];
    record.Lap = j;
    record.LapStatus = QString::fromLatin1(lap.lapStatus);
    record.SectionTimes.SetLength(static_cast<int32_t>(lap.times.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(lap.times.size()); ++i) {
      const Time& t = lap.times[static_cast<size_t>(i)];
      TSectionTimes& e = record.SectionTimes[i];
      // A lap may be given more times than the layout has sections; the entries beyond it get an
      // empty name.
      e.Section =
          CurrentSession().TrackData.Sections.InRange(i) ? CurrentSession().TrackData.Sections[i].Name : QString();
      e.SectionTime = t.time;
      e.TrackStatus = QString::fromLatin1(t.trackStatus);
      e.Status = QString::fromLatin1(t.status);
      e.GapOnTrack = t.gap;
      // Lap and section can be read back from the value: lap 2, section 0 gives 200000 here and
      // 50200000 as TOD, so a test can tell which entry a best was copied from.
      e.ElapsedTime = j * 100000 + i;
      e.TOD = 50000000 + j * 100000 + i;
    }
  }
  return car;
}

class SectionTimes : public ::testing::Test {
 protected:
  // The four sections have indexes 0 to 3, and only S1 and S2 add to the optimal lap. Two class
  // leader entries let the tests use class numbers 0 and 1.
  void SetUp() override {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
    SetSections({{"S1", "S"}, {"S2", "S"}, {"PI", "P"}, {"SP1", "T"}});
    CurrentSession().ClassLeaders.SetLength(2);
  }
  void TearDown() override { ResetModelGlobals(); }

  // Adds the car and brings all its best sections up to date.
  TCompetitorInfo& AddCar(TCompetitorInfo car) {
    // The car is moved into the session first and updated there, so the caller gets the stored car
    // and not a copy. Use the returned reference before adding another car, since appending may
    // move the array's elements.
    CurrentSession().LiveCompetitors.Append(std::move(car));
    TCompetitorInfo& added = CurrentSession().LiveCompetitors.Last();
    // Index -1 updates all sections of the layout; an index from 0 up updates just that one.
    UpdateLapSectionTimes(CurrentSession(), added, -1);
    return added;
  }
};

}  // namespace

TEST_F(SectionTimes, SectionWithoutTimeMeansNoOptimalLap) {
  TCompetitorInfo& car = AddCar(Car("7", {{{{30000}, {0}}}}));
  EXPECT_EQ(car.BestSections.SectionTimes[0].SectionTime, 30000);
  // The car's own best shows the missing time as one hour, while the session best further down
  // keeps 0 for the same section.
  EXPECT_EQ(car.BestSections.SectionTimes[1].SectionTime, kHour);
  EXPECT_EQ(car.BestSections.LapTime, 0);
  // The missing time is no best of anybody, and no hour is summed into the session's optimal lap.
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].SectionTime, 30000);
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].Section, "7");
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[1].SectionTime, 0);
  EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, 0);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].BestLap.LapTime, 0);

  TCompetitorInfo& other = AddCar(Car("8", {{{{31000}, {40000}}}}));
  // 31000 + 40000. The pit section and SP1 have no times in this lap, and the sum does not need
  // them.
  EXPECT_EQ(other.BestSections.LapTime, 71000);
  // Put together from two cars: 30000 of car 7 and 40000 of car 8. Both are in class 0, so the
  // class leader's optimal lap comes out the same.
  EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, 70000);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].BestLap.LapTime, 70000);
}

TEST_F(SectionTimes, OptimalLapSumsOnlySummingSections) {
  // Covers combined type letters: SP is left out as a pit section and L is left out too, while S
  // and CS both count.
  SetSections({{"S1", "S"}, {"PI", "SP"}, {"L", "L"}, {"S2", "CS"}});
  DynArray<TSectionTimes> entries;
  entries.SetLength(4);
  entries[0].SectionTime = 10000;
  entries[1].SectionTime = 0;  // a pit section never counts
  entries[2].SectionTime = 0;
  entries[3].SectionTime = 20000;
  // 10000 + 20000; the zeros of the pit section and of L do not make the lap incomplete.
  EXPECT_EQ(OptimalLapTime(CurrentSession(), entries), 30000);
  // An hour in a summing section means no time, so the result is 0 and not 3610000.
  entries[3].SectionTime = kHour;
  EXPECT_EQ(OptimalLapTime(CurrentSession(), entries), 0);
  entries[3].SectionTime = 2147483000;
  EXPECT_EQ(OptimalLapTime(CurrentSession(), entries), 0);  // the sum leaves 32 bits
  // Cuts off the entry of S2, a summing section. A list shorter than the layout is treated like a
  // missing time.
  entries.SetLength(2);
  EXPECT_EQ(OptimalLapTime(CurrentSession(), entries), 0);
}

TEST_F(SectionTimes, WhichTimesBecomeBests) {
  struct Case {
    const char* what;
    Time fast;
    const char* lapStatus;
    bool towFilter;
    bool ignoreInLaps;
    int32_t want;
  };
  // In each row a 60000 lap comes before the fast one, so a want of 60000 means the fast time was
  // refused and 50000 that it was taken. The fields of the time are time, track status and gap.
  const Case cases[] = {
      {"green", {50000, "G"}, "T", false, false, 50000},
      {"yellow", {50000, "Y"}, "T", false, false, 50000},
      {"checkered", {50000, "K"}, "T", false, false, 50000},
      {"no status", {50000, ""}, "T", false, false, 50000},
      {"red", {50000, "R"}, "T", false, false, 60000},
      {"safety car", {50000, "SC"}, "T", false, false, 60000},
      {"tow at the threshold", {50000, "G", 70000}, "T", true, false, 60000},
      {"tow above the threshold", {50000, "G", 70001}, "T", true, false, 50000},
      {"tow filter off", {50000, "G", 100}, "T", false, false, 50000},
      {"pit lap counted", {50000, "G"}, "P", false, false, 50000},
      {"pit lap ignored", {50000, "G"}, "P", false, true, 60000},
      {"towed lap ignored", {50000, "G"}, "TOWLAP", false, true, 60000},
  };
  for (const Case& c : cases) {
    // Starts each row from fresh globals, so the options of the row before do not carry over. This
    // also drops what the fixture set up, hence the time scale and the layout are set again.
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    SetSections({{"S1", "S"}});
    CurrentSettings().MainOptions.TowFilter = c.towFilter;
    CurrentSettings().IgnoreInLapSectionTimes = c.ignoreInLaps;
    Lap fast{{c.fast}, c.lapStatus};
    Lap slow{{{60000}}, "T"};
    TCompetitorInfo car = Car("1", {slow, fast});
    UpdateLapSectionTimes(CurrentSession(), car, 0);
    EXPECT_EQ(car.BestSections.SectionTimes[0].SectionTime, c.want) << c.what;
  }
}

TEST_F(SectionTimes, BestEntryRecordsItsLapAndEarliestLapWinsATie) {
  TCompetitorInfo& car = AddCar(Car("5", {{{{52000}}}, {{{50000}}}, {{{50000}}}}));
  const TSectionTimes& best = car.BestSections.SectionTimes[0];
  EXPECT_EQ(best.SectionTime, 50000);
  // Laps 2 and 3 both have 50000; the later one does not replace the earlier.
  EXPECT_EQ(best.Lap, 2);
  EXPECT_EQ(best.ElapsedTime, 200000);
  EXPECT_EQ(best.TOD, 50200000);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Splits));

  // Only a strictly smaller time takes the session best from its holder.
  AddCar(Car("6", {{{{50000}}}}));
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].Section, "5");
  AddCar(Car("9", {{{{49999}}}}));
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].Section, "9");
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].SectionTime, 49999);
}

TEST_F(SectionTimes, UnchangedBestsLeaveSplitsAlone) {
  TCompetitorInfo& car = AddCar(Car("5", {{{{52000}, {40000}}}}));
  // Adding the car has already flagged Splits, so the flag must be cleared before the repeated
  // updates can show that they leave it alone.
  Changes(CurrentSession()).Clear();
  UpdateLapSectionTimes(CurrentSession(), car, -1);
  UpdateLapSectionTimes(CurrentSession(), car, 0);
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::Splits));
}

TEST_F(SectionTimes, ClassBestRefusesTimesAtOrAbove250Mph) {
  CurrentSession().MinimumSectionTimes.SetLength(4);
  // The shortest time accepted for section 0 as a class best has to be above this value: 10000 is
  // refused and 10001 is taken. The session best does not apply the limit and takes 10000.
  CurrentSession().MinimumSectionTimes[0].SectionTime = 10000;
  AddCar(Car("1", {{{{10000}}}}, 1));
  EXPECT_EQ(CurrentSession().ClassLeaders[1].BestLap.SectionTimes[0].SectionTime, 0);
  EXPECT_EQ(CurrentSession().SessionBestLap.SectionTimes[0].SectionTime, 10000);

  // A time under yellow can become the class best as well; the entry holds the car number in
  // Section.
  AddCar(Car("2", {{{{10001, "Y"}}}}, 1));
  const TSectionTimes& best = CurrentSession().ClassLeaders[1].BestLap.SectionTimes[0];
  EXPECT_EQ(best.SectionTime, 10001);
  EXPECT_EQ(best.Section, "2");
  EXPECT_EQ(best.Lap, 1);
}

TEST_F(SectionTimes, OutOfLayoutIndexesAreIgnored) {
  TCompetitorInfo car = Car("1", {{{{10000}}}});
  // The layout ends at index 3, so 4 is the first index past it, and -2 lies below the -1 that
  // means all sections.
  UpdateLapSectionTimes(CurrentSession(), car, 4);
  UpdateLapSectionTimes(CurrentSession(), car, -2);
  UpdateBestSectionTimes(CurrentSession(), car, 7);
  UpdateSectionAverages(CurrentSession(), car, 99);
  // Unlike in UpdateLapSectionTimes, -1 does not mean all sections here: the car has a green time,
  // yet no average appears.
  UpdateSectionAverages(CurrentSession(), car, -1);
  EXPECT_TRUE(car.BestSections.SectionTimes.IsEmpty());
  EXPECT_TRUE(CurrentSession().SessionBestLap.SectionTimes.IsEmpty());
  EXPECT_TRUE(car.AverageSections.SectionTimes.IsEmpty());
}

TEST_F(SectionTimes, PreviousOptimalLapBeyond32BitsIsARangeError) {
  TCompetitorInfo car = Car("1", {{{{10000}}}});
  // The old optimal lap is a 64-bit field but has to fit into 32 bits when the bests are updated;
  // 2 to the power of 40 does not, and the update throws instead of cutting it off.
  car.BestSections.LapTime = int64_t{1} << 40;
  EXPECT_THROW(UpdateLapSectionTimes(CurrentSession(), car, -1), ERangeError);
}

TEST_F(SectionTimes, GreenAverageDropsSlowLapsAndFeedsTheDefaultLap) {
  CurrentSession().DefaultLap.SectionTimes.SetLength(2);
  CurrentSession().DefaultLap.SectionTimes[0] = TSectionTimes{};
  CurrentSession().DefaultLap.SectionTimes[0].SectionTime = 70000;
  CurrentSession().DefaultLap.SectionTimes[0].Lap = -1;  // still the time from the default-lap file
  CurrentSession().DefaultLap.SectionTimes[1].SectionTime = 40000;
  CurrentSession().DefaultLap.SectionTimes[1].Lap = 3;
  // The lap of 95000 is dropped and (60000 + 61000) / 2 gives 60500; with all three laps the
  // average would be 72000.
  TCompetitorInfo car = Car("3", {{{{60000}}}, {{{61000}}}, {{{95000}}}});
  // Not ranked first on purpose: a default-lap entry whose Lap is -1 is replaced by this car's
  // average all the same.
  car.Rank = 4;
  car.AverageSections.SectionTimes.SetLength(1);
  car.AverageSections.SectionTimes[0].SectionTime = 60000;
  UpdateSectionAverages(CurrentSession(), car, 0);

  EXPECT_EQ(car.AverageSections.SectionTimes[0].SectionTime, 60500);
  EXPECT_EQ(car.AverageSections.SectionTimes[0].Lap, 4);
  EXPECT_EQ(car.AverageSections.Lap, 4);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[0].SectionTime, 60500);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[0].Lap, 4);
  // The lap time is summed again after the entry changed: 60500 + 40000.
  EXPECT_EQ(CurrentSession().DefaultLap.LapTime, 100500);

  // Once it holds a car's average, only the car ranked first replaces it.
  TCompetitorInfo other = Car("4", {{{{58000}}}});
  other.Rank = 2;
  UpdateSectionAverages(CurrentSession(), other, 0);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[0].SectionTime, 60500);
  other.Rank = 1;
  UpdateSectionAverages(CurrentSession(), other, 0);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[0].SectionTime, 58000);
}

TEST_F(SectionTimes, AverageSkipsPitSectionsAndNonGreenLaps) {
  TCompetitorInfo car = Car("3", {{{{50000}, {0}, {20000}}}, {{{51000, "Y"}, {0}, {21000}}, "T"}});
  // Overrides the Y given above, so lap 2 has a green section time and its lap status P is what
  // keeps it out. If it counted, the average would be 50500.
  car.LapTimes[2].SectionTimes[0].TrackStatus = QStringLiteral("G");
  car.LapTimes[2].LapStatus = QStringLiteral("P");
  UpdateSectionAverages(CurrentSession(), car, 0);
  EXPECT_EQ(car.AverageSections.SectionTimes[0].SectionTime, 50000);
  // Index 2 is the pit section PI. It has times in both laps, but no average entry is made for it.
  UpdateSectionAverages(CurrentSession(), car, 2);
  EXPECT_LT(car.AverageSections.SectionTimes.Length(), 3);
  // A growing reference lap names its new entries.
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[0].Section, "S1");
}

TEST_F(SectionTimes, YellowReferenceIsOnlyFilledWhileEmpty) {
  CurrentSession().YellowLap.SectionTimes.SetLength(2);
  CurrentSession().YellowLap.SectionTimes[1].SectionTime = 36000;  // the 50 mph time from the layout
  TCompetitorInfo car = Car("2", {{{{70000, "Y"}, {80000, "Y"}}}, {{{72000, "Y"}, {82000, "Y"}}}});
  car.Rank = 1;
  UpdateSectionAverages(CurrentSession(), car, 0);
  UpdateSectionAverages(CurrentSession(), car, 1);
  // This is the time of the second lap, not the mean of 71000.
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes[0].SectionTime, 72000);
  // The entry already had a time, so the car's 80000 and 82000 leave it as it was.
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes[1].SectionTime, 36000);
  // Then it keeps its time.
  TCompetitorInfo faster = Car("9", {{{{65000, "Y"}}}});
  faster.Rank = 1;
  UpdateSectionAverages(CurrentSession(), faster, 0);
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes[0].SectionTime, 72000);
  // A yellow average never touches the car's green average.
  EXPECT_TRUE(car.AverageSections.SectionTimes.IsEmpty());
}

TEST_F(SectionTimes, RankSectionTimesRanksEveryCarPerSectionAndByLapTime) {
  SetSections({{"S1", "S"}, {"S2", "S"}});
  const int32_t times[3][2] = {{0, 30000}, {50000, 30000}, {40000, 29000}};
  const int64_t lapTimes[3] = {0, 80000, 69000};
  for (int c = 0; c < 3; ++c) {
    TCompetitorInfo car;
    car.BestLap.SectionTimes.SetLength(5);  // longer than the layout: cut
    for (int i = 0; i < 2; ++i) car.BestLap.SectionTimes[i].SectionTime = times[c][i];
    car.BestLap.LapTime = lapTimes[c];
    CurrentSession().LiveCompetitors.Append(car);
  }
  RankSectionTimes(CurrentSession());
  // In S1 the missing time of car 0 puts it last. In S2 cars 0 and 1 both have 30000 and keep
  // their table order, giving 2 and 3 behind the 29000 of car 2.
  const int32_t wantRanks[3][2] = {{3, 2}, {2, 3}, {1, 1}};
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(CurrentSession().LiveCompetitors[c].BestLap.SectionTimes.Length(), 2);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(CurrentSession().LiveCompetitors[c].BestLap.SectionTimes[i].Rank, wantRanks[c][i]) << c << i;
  }
  // A missing time ranks as one hour; equal times keep table order.
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLap.SectionTimes[0].SectionTime, kHour);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLap.Rank, 3);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].BestLap.Rank, 2);
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].BestLap.Rank, 1);
  // Only the section entry is overwritten with the hour; a missing lap time ranks last but stays
  // 0.
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLap.LapTime, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].BestSections.SectionTimes.Length(), 2);
}

TEST_F(SectionTimes, ComparisonRanksWhereTheCarLosesMost) {
  SetSections({{"S1", "S"},
               {"S1A", "S"},
               {"S1B", "S"},
               {"S2", "S"},
               {"L1", "L"},
               {"S3", "S"},
               {"S4", "S"},
               {"C1", "C"},
               {"C2", "C"}});
  // S1 is the parent of S1A and S1B: its 60000 is the sum of their 30000 each.
  const int32_t own[] = {60000, 30000, 30000, 40000, 10000, 60000, 20000, 30000, 30000};
  const int32_t loss[] = {900, 100, 50, 10, 5000, 1000, 500, 100, 300};
  TLapTimes a, b, result;
  a.SectionTimes.SetLength(9);
  b.SectionTimes.SetLength(9);
  for (int i = 0; i < 9; ++i) {
    a.SectionTimes[i].SectionTime = own[i];
    b.SectionTimes[i].SectionTime = own[i] - loss[i];
  }
  a.LapTime = 200000;
  b.LapTime = 199000;

  // The difference is the first lap minus the second, so a positive value is time the first one
  // loses.
  CompareLapSectionTimes(CurrentSession(), a, b, false, result);
  EXPECT_EQ(result.LapTime, 1000);
  EXPECT_EQ(result.SectionTimes[3].Section, "S2");
  EXPECT_EQ(result.SectionTimes[5].SectionTime, 1000);
  // The parent S1 is passed by every sector after it, though it loses most; L1 never moves but is
  // passed; by time lost S3 (1000) goes before S4 (500); the custom sections rank among themselves.
  const int32_t byTime[] = {6, 3, 4, 5, 7, 1, 2, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(result.SectionTimes[i].Rank, byTime[i]) << i;

  // Relative to the sector's own time: 500 ms of 20 s goes before 1000 ms of 60 s.
  CompareLapSectionTimes(CurrentSession(), a, b, true, result);
  // 500 of 20000 is 2.5 percent, 1000 of 60000 about 1.7 percent.
  EXPECT_LT(result.SectionTimes[6].Rank, result.SectionTimes[5].Rank);
  EXPECT_EQ(result.SectionTimes[8].Rank, 1);

  // Without both lap times there is no lap difference.
  b.LapTime = 0;
  // The result is reused and still holds 1000 from the call before, so the 0 shows that the lap
  // time is written and not just skipped.
  CompareLapSectionTimes(CurrentSession(), a, b, false, result);
  EXPECT_EQ(result.LapTime, 0);
}

TEST_F(SectionTimes, DeltasCompareWithTheBestLapHolderInRacesAndTheLeaderOtherwise) {
  // Compared with the whole field, not the team car's class.
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  for (int c = 0; c < 3; ++c) {
    TCompetitorInfo car;
    car.BestLap.LapTime = 90000 + c * 1000;
    car.BestLap.SectionTimes.SetLength(4);
    car.BestLap.SectionTimes[0].SectionTime = 40000 + c * 100;
    CurrentSession().LiveCompetitors.Append(car);
  }
  // Entry 0 is a placeholder because positions count from 1. The best lap belongs to car 1 and the
  // lead to car 2, so the two references give different deltas for car 0.
  CurrentSession().BestLapOrder = TArrayOfScoreboard{{}, {1, 0}};
  CurrentSession().RankOrder = TArrayOfScoreboard{{}, {2, 0}};

  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  UpdateLapDeltas(CurrentSession(), CurrentSession().LiveCompetitors[0]);
  // 90000 - 91000 against the holder of the best lap; in the qualifying run below it is 90000 -
  // 92000 against the leader.
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLapDelta.LapTime, -1000);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLapDelta.SectionTimes[0].SectionTime, -100);

  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  UpdateLapDeltas(CurrentSession(), CurrentSession().LiveCompetitors[0]);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLapDelta.LapTime, -2000);

  CurrentSession().LiveSessionInfo.RunType.clear();
  // A marker value: without a run type the update must leave the old delta in place.
  CurrentSession().LiveCompetitors[0].BestLapDelta.LapTime = 123;
  UpdateLapDeltas(CurrentSession(), CurrentSession().LiveCompetitors[0]);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLapDelta.LapTime, 123);
}

TEST_F(SectionTimes, GapToClassOrSessionBestSections) {
  CurrentSession().SessionBestLap.SectionTimes.SetLength(4);
  CurrentSession().SessionBestLap.SectionTimes[0].SectionTime = 30000;
  CurrentSession().ClassLeaders[1].BestLap.SectionTimes.SetLength(4);
  CurrentSession().ClassLeaders[1].BestLap.SectionTimes[0].SectionTime = 31000;
  CurrentSession().ClassLeaders[1].LeaderIndex = 0;
  TCompetitorInfo car;
  car.BestSections.SectionTimes.SetLength(4);
  car.BestSections.SectionTimes[0].SectionTime = 32000;
  CurrentSession().LiveCompetitors.Append(car);
  // Picks the class whose bests serve as reference when other classes are excluded: 32000 - 31000
  // gives 1000, against 32000 - 30000 for the whole session.
  CurrentSession().TeamCarInfo.ClassNr = 1;

  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  UpdateAllSectionRanks(CurrentSession());
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestSectionsGap.SectionTimes[0].SectionTime, 2000);
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;
  UpdateAllSectionRanks(CurrentSession());
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestSectionsGap.SectionTimes[0].SectionTime, 1000);
}

TEST_F(SectionTimes, DriverGradeLooksUpWithoutAddingADriver) {
  TCompetitorInfo car;
  TTeamDriver driver;
  driver.FullName = QStringLiteral("Ada Lovelace");
  driver.License = QStringLiteral("Gold");
  car.Drivers.Append(driver);
  // Starts with a value that is no grade, and the failed lookup then has to clear the Gold left by
  // the first one.
  QString grade = QStringLiteral("x");
  GetDriverGrade(QStringLiteral("Ada Lovelace"), car, grade);
  EXPECT_EQ(grade, "Gold");
  GetDriverGrade(QStringLiteral("Nobody"), car, grade);
  EXPECT_EQ(grade, "");
  EXPECT_EQ(car.Drivers.Length(), 1);
}
