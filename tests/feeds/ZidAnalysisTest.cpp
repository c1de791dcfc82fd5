// Completed laps of the analysis channel: lap entries, their times, the current lap's entry, the
// SessionLog and Session rows, and the router's guards.

#include <gtest/gtest.h>

#include "ZidTimingTestSupport.h"
#include <cmath>

#include "model/ChangeAnnouncements.h"
#include "model/Lookups.h"
#include "model/SessionChanges.h"
#include "platform/SqliteStatement.h"

namespace {

using rmontest::Count;
using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

// Wraps one lap object in the channel's nesting, with fixed keys "a" and "x", so each call carries
// one car and one lap. The lap text is spliced in as it stands and must be valid JSON.
QByteArray Laps(const char* car, const QByteArray& lap) {
  return "{\"laps\":{\"a\":{\"participant\":\"" + QByteArray(car) + "\",\"laps\":{\"x\":" + lap + "}}}}";
}

// Lap entries are indexed by lap number: three entries are 0 to 2, and lap 5 makes the list six
// long. The gap, entries 3 and 4, keeps an empty status, while the lap that came gets "T" only
// where no status stood before.
TEST(ZidAnalysisLaps, EntriesGrowAndKeepTheirStatus) {
  TimingFixture f;
  TCompetitorInfo& car = f.Car("7");
  car.LapTimes.SetLength(3);
  car.LapTimes[1].LapStatus = QStringLiteral("X");
  // Car 3 gets no lap message and serves as the control for the LapCharts check. It is fetched
  // before Clear, so that nothing its set-up may announce is left pending.
  f.Car("3");
  Changes(CurrentSession()).Clear();
  const uint64_t laps = Changes(CurrentSession()).LapsAnnounced();
  // The time comes as a string here and as a number in the next message; both forms must be read.
  f.Analysis(Laps("7", R"({"lapNum":5,"position":2,"time":"91234"})"));
  f.Analysis(Laps("7", R"({"lapNum":1,"time":90000})"));
  ASSERT_EQ(f.Car("7").LapTimes.Length(), 6);
  // Taken after both messages, because lap 5 resizes the list.
  const auto& entries = f.Car("7").LapTimes;
  EXPECT_EQ(S(entries[3].LapStatus), "");
  EXPECT_EQ(S(entries[4].LapStatus), "");
  EXPECT_EQ(S(entries[5].LapStatus), "T");
  EXPECT_EQ(entries[5].Lap, 5);
  EXPECT_EQ(entries[5].Rank, 2);
  EXPECT_EQ(entries[5].LapTime, 91234);
  EXPECT_EQ(S(entries[1].LapStatus), "X") << "a status set earlier stays";
  EXPECT_EQ(entries[1].LapTime, 90000);
  // Each lap announced with its car, for the display pass and the host's lap lists.
  EXPECT_EQ(Changes(CurrentSession()).LapsAnnounced(), laps + 2);
  const ModelChanges& changes = Changes(CurrentSession()).Pending();
  EXPECT_TRUE(changes.FieldsOf(LiveIndexOf(CurrentSession(), f.Car("7"))) & ModelChange::LapCharts);
  EXPECT_FALSE(changes.FieldsOf(LiveIndexOf(CurrentSession(), f.Car("3"))) & ModelChange::LapCharts);
  EXPECT_EQ(S(f.errors.Take()), "");
}

// The time of day is the lap's end shifted by the UTC offset and wrapped to one day. For -5 hours,
// 80,090,000 - 18,000,000 = 62,090,000; for +8 hours, 80,090,000 + 28,800,000 = 108,890,000, less
// the day's 86,400,000 = 22,490,000.
TEST(ZidAnalysisLaps, LapTimesOfDayAndSession) {
  struct Case {
    int32_t utcOffset;
    bool started;
    int64_t tod;
  };
  // The lap ends at 1,700,000,090,000 ms: 80,090,000 ms into its UTC day.
  const Case cases[] = {{-5, false, 62090000}, {8, false, 22490000}, {0, true, 80090000}};
  for (const Case& c : cases) {
    TimingFixture f;
    CurrentSession().LiveSessionInfo.UtcOffset = c.utcOffset;
    // The session starts 600,000 ms before the lap does, so at the end of a 90,000 ms lap the
    // elapsed time is 690,000.
    if (c.started) CurrentSession().LiveSessionInfo.StartDateTime = msecstodatetime(1700000000000 - 600000);
    f.Car("7").LapTimes.SetLength(2);
    // A marker value: without a start date it must come through unchanged.
    f.Car("7").LapTimes[1].ElapsedTime = 42;
    f.Analysis(Laps("7", R"({"lapNum":1,"time":90000,"startTime":1700000000000})"));
    const TLapTimes& lap = f.Car("7").LapTimes[1];
    EXPECT_EQ(lap.TOD, c.tod) << c.utcOffset;
    // The entry's date-time is the lap's end, as the finish line stamps it; the clock moves to its start.
    EXPECT_NEAR(lap.LapDateTime, msecstodatetime(1700000090000) + c.utcOffset / 24.0, 1e-9);
    EXPECT_EQ(lap.ElapsedTime, c.started ? 690000 : 42) << "no start date leaves the session time";
    EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.CurrentDateTime,
                     msecstodatetime(1700000000000) + c.utcOffset / 24.0);
  }
}

// Driver numbers count from 1, so driver 1 is Drivers[0]. The second driver has no full name, so
// the name is joined from first and last. With Laps at 2, entry 2 is the current lap and takes the
// leader's lap less one (3 - 1 = 2) and the car's gap.
TEST(ZidAnalysisLaps, DriversAndTheCurrentLap) {
  TimingFixture f;
  TCompetitorInfo& car = f.Car("7");
  car.Drivers.SetLength(2);
  car.Drivers[0].FullName = QStringLiteral("Ann Example");
  car.Drivers[1].FirstName = QStringLiteral("Bob");
  car.Drivers[1].LastName = QStringLiteral("Sample");
  car.Laps = 2;
  car.LapTimes.SetLength(3);
  car.LapTimes[1].FuelUsed = 10;
  car.TrackStatus = QStringLiteral("G");
  car.FuelEconomyG = 2;
  car.ClassBehindLeader = QStringLiteral("1.5");
  CurrentSession().LiveSessionInfo.TrackLength = 4;
  CurrentSession().LiveSessionInfo.LeaderLap = 3;
  f.Analysis(Laps("7", R"({"lapNum":1,"driver":1})"));
  f.Analysis(Laps("7", R"({"lapNum":2,"driver":2})"));
  f.Analysis(Laps("7", R"({"lapNum":3,"driver":9})"));
  const auto& laps = f.Car("7").LapTimes;
  EXPECT_EQ(S(laps[1].Driver), "Ann Example");
  EXPECT_EQ(S(laps[2].Driver), "Bob Sample");
  EXPECT_EQ(S(laps[3].Driver), "9") << "a driver beyond the entry's list is its number";
  EXPECT_EQ(laps[2].LeaderLap, 2);
  EXPECT_EQ(S(laps[2].BehindLeader), "1.5");
  // The lap before plus one lap's fuel at the "G" economy: 10 + 4 / 2 = 12.
  EXPECT_DOUBLE_EQ(laps[2].FuelUsed, 12.0);
}

TEST(ZidAnalysisLaps, FailingLapsAreLogged) {
  struct Case {
    const char* lap;
    int32_t laps;  // the car's laps, with 3 lap entries
  };
  const Case cases[] = {
      {R"({"lapNum":1,"driver":0})", 1},       // driver 0 is no driver of the entry
      {R"({"lapNum":1})", 10},                 // the current lap has no entry
      {R"({"lapNum":1,"position":"P1"})", 1},  // a position that is no number
      {R"({"lapNum":100000})", 1},             // a lap past any session
  };
  for (const Case& c : cases) {
    TimingFixture f;
    f.Car("7").Drivers.SetLength(1);
    f.Car("7").LapTimes.SetLength(3);
    // With three entries the highest index is 2, so Laps at 10 points past the list, though the
    // message itself is for lap 1.
    f.Car("7").Laps = c.laps;
    const uint64_t laps = Changes(CurrentSession()).LapsAnnounced();
    f.Analysis(Laps("7", c.lap));
    EXPECT_TRUE(f.output.Take().startsWith(QStringLiteral("Error timing.analysis.laps message:laps - {"))) << c.lap;
    EXPECT_EQ(Changes(CurrentSession()).LapsAnnounced(), laps) << "a lap not taken is not announced";
    // A refused lap must not grow the list either, which matters most for lap 100000.
    EXPECT_LE(f.Car("7").LapTimes.Length(), 3);
  }
}

// Under "Y" the economy is 0, and dividing the track length by it would give infinity. The "G"
// economy is set to 2 so that using the wrong one would show as 4 / 2 = 2 instead of 0.
TEST(ZidAnalysisLaps, FuelWithoutEconomyIsSkipped) {
  TimingFixture f;
  TCompetitorInfo& car = f.Car("7");
  car.Laps = 1;
  car.LapTimes.SetLength(2);
  car.TrackStatus = QStringLiteral("Y");
  car.FuelEconomyG = 2;
  car.FuelEconomyY = 0;
  CurrentSession().LiveSessionInfo.TrackLength = 4;
  CurrentSession().LiveSessionInfo.LeaderLap = 2;
  f.Analysis(Laps("7", R"({"lapNum":1})"));
  EXPECT_DOUBLE_EQ(f.Car("7").LapTimes[1].FuelUsed, 0.0);
  EXPECT_TRUE(std::isfinite(f.Car("7").LapTimes[1].FuelUsed));
}

// The messages carry no position, so the rows take the car's own rank, 3. Five entries reach index
// 4, which the current lap needs.
TEST(ZidAnalysisLaps, RowsKeyedByCarAndLap) {
  TimingFixture f;
  f.OpenDatabase();
  TCompetitorInfo& car = f.Car("7");
  car.Laps = 4;
  car.LapTimes.SetLength(5);
  car.Rank = 3;
  CurrentSession().LiveSessionInfo.LeaderLap = 5;
  f.Analysis(Laps("7", R"({"lapNum":2,"time":90000,"startTime":1700000000000})"));
  f.Analysis(Laps("7", R"({"lapNum":2,"time":91000})"));
  f.Analysis(Laps("7", R"({"lapNum":3,"time":92000})"));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SessionLog")), 2) << "the second message for lap 2 edits";
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SessionLog WHERE Number = '7' AND Laps = 2 AND Rank = 3 "
                                 "AND LeaderLap = 4 AND SessionCode = 'R1'")),
            1);
  // The Session row holds the car's own 4 laps, not the message's 2 or 3, and the leader's lap
  // less one.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Session WHERE Number = '7' AND Laps = 4 AND LeaderLap = 4")), 1);

  // A Session row whose laps are at or beyond the message's lap stays as it is.
  f.Car("7").Rank = 1;
  // Lap 3 is below the row's 4 laps, so the Session rank stays 3, while the SessionLog row for lap
  // 3 is edited to the new rank 1.
  f.Analysis(Laps("7", R"({"lapNum":3})"));
  EXPECT_EQ(Count(QStringLiteral("SELECT Rank FROM Session WHERE Number = '7'")), 3);
  EXPECT_EQ(Count(QStringLiteral("SELECT Rank FROM SessionLog WHERE Number = '7' AND Laps = 3")), 1);
}

// A member whose option is off is skipped before its value is looked at: "pitOut":5 is no object,
// yet the output holds only the unknown "grid".
TEST(ZidAnalysisRouter, MembersAndGuards) {
  TimingFixture f;
  f.Track();
  f.h.client.Options().ckTimingPitInOut = false;
  f.h.client.Options().ckTimingStints = false;
  f.Car("7").Laps = 11;
  f.Car("7").Status = QStringLiteral("Active");
  f.Analysis(R"({"pitIn":{"a":{"participant":"7","pits":{"p":{"lapNumber":12}}}},"pitOut":5,)"
             R"("stints":{"7":{"stints":{"1":{"type":"TRACK"}}}},"grid":[1]})");
  EXPECT_EQ(S(f.output.Take()), "Unknown timing.analysis message:grid - [\r\n  1\r\n]\r\n");
  EXPECT_EQ(S(f.Car("7").Status), "Active");
  EXPECT_TRUE(f.Car("7").Stints.IsEmpty());
  EXPECT_FALSE(f.h.client.timingcache.isEmpty()) << "the first analysis message fills the cache";

  // With the option on, the same value is now examined and reported.
  f.h.client.Options().ckTimingPitInOut = true;
  f.Analysis(R"({"pitOut":5})");
  EXPECT_EQ(S(f.output.Take()), "Error timing.analysis.pitOut Not TJSONObject:pitOut - 5\r\n");
}

// Loop times run from the start of the lap, so a section is the difference from the loop before:
// 65000 - 30000 = 35000 and 101000 - 65000 = 36000. The first is taken as it is.
TEST(ZidAnalysisLaps, SectionsOfTheLap) {
  TimingFixture f;
  CurrentSession().TrackData.TrackLength = 3;
  f.Analysis(Laps("7", R"({"lapNum":1,"loopSectors":{"a":{"number":1,"time":30000},"b":{"number":2,"time":65000},)"
                       R"("c":{"number":3,"time":101000}}})"));
  const TLapTimes& lap = f.Car("7").LapTimes.at(1);
  ASSERT_GE(lap.SectionTimes.Length(), 3);
  // Looked up by name after the message, since a section's place in the list need not follow its
  // number.
  const int32_t s1 = FindSection(CurrentSession(), QStringLiteral("S01")),
                s2 = FindSection(CurrentSession(), QStringLiteral("S02")),
                s3 = FindSection(CurrentSession(), QStringLiteral("S03"));
  EXPECT_EQ(lap.SectionTimes.at(s1).SectionTime, 30000);
  EXPECT_EQ(lap.SectionTimes.at(s2).SectionTime, 35000);
  EXPECT_EQ(lap.SectionTimes.at(s3).SectionTime, 36000);
}

}  // namespace
