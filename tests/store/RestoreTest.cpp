#include <gtest/gtest.h>

#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

namespace {

// One session typed in row by row: a track of sectors S01, S02 and the pit lane PIT, cars with
// their lap, section and crossing rows.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), true));
    SessionDb().SessionInfoTable->Insert(
        {{"SessionCode", "R1"}, {"RunType", "R"}, {"StartTime", 36000000}, {"StartDateTime", 45000.0}});
    int id = 0;
    for (const auto& [name, start, end] : {std::tuple{"S01", "T1", "T2"}, {"S02", "T2", "T1"}, {"PIT", "P1", "P2"}})
      SessionDb().SectionInfoTable->Insert(
          {{"SessionCode", "R1"}, {"ID", id++}, {"Name", name}, {"Start", start}, {"End", end}});
    CurrentSettings().PitLaneSection = "PIT";
    CurrentSettings().TowThreshold = 1000;
  }
  static void Car(const QString& number, const QString& className, int laps, int fastLap, int64_t fastTime) {
    SessionDb().CompetitorsTable->Insert(
        {{"SessionCode", "R1"}, {"Number", number}, {"Class", className}, {"ClassNr", -1}});
    SessionDb().SessionTable->Insert({{"SessionCode", "R1"},
                                      {"Number", number},
                                      {"Rank", 1},
                                      {"Laps", laps},
                                      {"FastLap", fastLap},
                                      {"FastTime", fastTime},
                                      {"LapTime", fastTime}});
  }
  static void Lap(const QString& number, int lap, int64_t lapTime, SqliteRow more = {}) {
    SqliteRow row{{"SessionCode", "R1"},         {"Number", number},         {"Laps", lap},        {"LapTime", lapTime},
                  {"ElapsedTime", lap * 100000}, {"LapStatus", "T"},         {"TrackStatus", "G"}, {"Rank", 1},
                  {"GapOnTrack", 5000},          {"MinGapOnStraights", 5000}};
    for (auto& [name, value] : more) {
      auto same = std::find_if(row.begin(), row.end(), [&](const auto& r) { return r.first == name; });
      if (same != row.end())
        same->second = value;
      else
        row.emplace_back(name, value);
    }
    SessionDb().SessionLogTable->Insert(row);
  }
  static void Section(const QString& number, int lap, const QString& section, int time) {
    SessionDb().SectionLogTable->Insert({{"SessionCode", "R1"},
                                         {"Number", number},
                                         {"Lap", lap},
                                         {"Section", section},
                                         {"SectionTime", time},
                                         {"ElapsedTime", lap * 100000},
                                         {"TrackStatus", "G"}});
  }
  static const TCompetitorInfo& Reloaded(const QString& number) {
    return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
  }

  snapshottest::ScopedProgramFolders folders_;
};

TEST_F(RestoreTest, LapsTowFreeBestAndPositions) {
  Car("5", "GTP", 1, 1, 99000);
  Lap("5", 1, 99000, {{"LapStatus", "P"}});  // car 0 has no lap without tow
  Car("7", "GTP", 4, 2, 90000);
  SessionDb().CompetitorsTable->Post({{"SessionCode", "R1"}, {"Number", "7"}}, {{"PrevBestTime", 91000}});
  SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", "7"}}, {{"OverallBestTime", 92000}});
  Lap("7", 1, 95000, {{"TOD", SqliteValue()}, {"Rank", 3}});
  Lap("7", 2, 90000, {{"Rank", 2}});
  Lap("7", 3, 89000, {{"LapStatus", "P"}});    // faster, but a pit lap
  Lap("7", 4, 88000, {{"GapOnTrack", 1000}});  // a gap equal to the threshold is a tow
  Car("8", "GTD", 2, 1, 99000);
  Lap("8", 1, 99000);
  Lap("8", 2, 99000);
  CurrentSession().LiveSessionInfo.BestNTFCompetitor = 0;
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));

  const TCompetitorInfo& car = Reloaded("7");
  ASSERT_EQ(car.LapTimes.Length(), 5);
  EXPECT_EQ(car.LapTimes[1].TOD, 100000 + 36000000);  // no TOD: session time + session start
  EXPECT_EQ(car.BestPosition, 1);
  EXPECT_EQ(car.WorstPosition, 3);
  EXPECT_EQ(car.OverallBestTime, 90000);
  EXPECT_EQ(car.OverallBestLap, 2);
  // Laps 3 (a pit lap) and 4 (in a tow) are faster, but lap 2 is the best without tow; car 8's
  // slower one does not take the session's best.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.BestNTFCompetitor, GetCompetitorIndex(CurrentSession(), "7", -1, false));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.BestNTFTime, 90000);
  // Of car 8's two equal laps the later one is its best without tow, as the live judge has it.
  EXPECT_EQ(Reloaded("8").NTFLap, 2);
  EXPECT_EQ(Reloaded("8").NTFBestLap.Lap, 2);
}

// Equal best laps of a qualifying are told apart by the second-best laps the reload finds: car 7,
// read after car 5, has the better one (its earlier lap) and goes first; car 9, with one lap only,
// has none and goes last.
TEST_F(RestoreTest, EqualBestLapsRankByTheSecondBestFound) {
  SessionDb().SessionInfoTable->Post({{"SessionCode", "R1"}}, {{"RunType", "Q"}});
  Car("5", "GTP", 3, 2, 90000);
  Lap("5", 1, 93000);
  Lap("5", 2, 90000);
  Lap("5", 3, 92000);
  Car("7", "GTP", 3, 3, 90000);
  Lap("7", 1, 95000);
  Lap("7", 2, 91000);
  Lap("7", 3, 90000);
  Car("9", "GTP", 1, 1, 90000);
  Lap("9", 1, 90000);
  for (const char* number : {"5", "7", "9"})
    SessionDb().SessionTable->Post({{"SessionCode", "R1"}, {"Number", number}}, {{"ElapsedTime", 300000}});
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  EXPECT_EQ(Reloaded("5").SecondBestLap, 3);
  EXPECT_EQ(Reloaded("5").SecondBestTime, 92000);
  EXPECT_EQ(Reloaded("7").SecondBestLap, 2);
  EXPECT_EQ(Reloaded("7").SecondBestTime, 91000);
  // The display pass ranks the loaded field.
  ComputeDisplayRanks(CurrentSession());
  const ArrayOfCompetitors& shown = CurrentSession().DisplayCompetitors;
  EXPECT_EQ(shown.at(GetCompetitorIndex(CurrentSession(), "7", -1, false)).Rank, 1);
  EXPECT_EQ(shown.at(GetCompetitorIndex(CurrentSession(), "5", -1, false)).Rank, 2);
  EXPECT_EQ(shown.at(GetCompetitorIndex(CurrentSession(), "9", -1, false)).Rank, 3);
}

TEST_F(RestoreTest, SectionsPitStopsAndBests) {
  Car("7", "GTP", 3, 1, 95000);
  Lap("7", 1, 95000);
  Lap("7", 2, 99000, {{"LapStatus", "P"}});
  Lap("7", 3, 99000, {{"TrackStatus", "K"}});
  Section("7", 1, "S01", 40000);
  Section("7", 1, "S02", 55000);
  Section("7", 2, "S01", 39000);  // the in-lap's sector: class and session best, not the car's own
  Section("7", 2, "PIT", 30000);
  Section("7", 3, "PIT", 31000);  // into the pits after the flag: no stop
  Section("7", 1, "S99", 1000);   // not in the layout
  Section("7", 1, "S02", 54000);  // the later row of a section wins
  SessionDb().LineCrossingLogTable->Insert(
      {{"SessionCode", "R1"}, {"Number", "7"}, {"Lap", 1}, {"TimeLine", "T2"}, {"ElapsedTime", 140000}});
  SessionDb().LineCrossingLogTable->Insert(
      {{"SessionCode", "R1"}, {"Number", "7"}, {"Lap", 1}, {"TimeLine", "X9"}, {"ElapsedTime", 150000}});
  // A car without a class, read after the first: its bests go nowhere and the reload goes on.
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "9"}, {"ClassNr", -1}});
  SessionDb().SessionTable->Insert({{"SessionCode", "R1"}, {"Number", "9"}, {"Rank", 2}, {"Laps", 1}});
  Lap("9", 1, 97000);
  Section("9", 1, "S01", 38000);
  // Another session's row of the same car and lap.
  SessionDb().SectionLogTable->Insert(
      {{"SessionCode", "Q1"}, {"Number", "7"}, {"Lap", 1}, {"Section", "S01"}, {"SectionTime", 1}});
  CurrentSettings().IgnoreInLapSectionTimes = true;
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  const int32_t s1 = FindSection(CurrentSession(), "S01"), s2 = FindSection(CurrentSession(), "S02");
  ASSERT_GE(s1, 0);
  const TCompetitorInfo& car = Reloaded("7");
  EXPECT_EQ(car.LapTimes[1].SectionTimes.at(s1).SectionTime, 40000);
  EXPECT_EQ(car.LapTimes[1].SectionTimes.at(s2).SectionTime, 54000);
  EXPECT_EQ(car.PitStops, 1);
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 2);
  EXPECT_EQ(car.LastPitLap, 2);
  const int32_t gtp = GetClassIndex(CurrentSession(), "GTP", false);
  ASSERT_GE(gtp, 0);
  EXPECT_EQ(CurrentSession().ClassLeaders[gtp].BestLap.SectionTimes.at(s1).SectionTime, 39000);
  EXPECT_EQ(CurrentSession().ClassLeaders[gtp].BestLap.SectionTimes.at(s1).Section, "7");
  EXPECT_EQ(Reloaded("9").LapTimes.at(1).SectionTimes.at(s1).SectionTime, 38000);
  EXPECT_EQ(Reloaded("9").ClassNr, -1);
  const int32_t t2 = GetTimeLineIndex(CurrentSession(), "T2", false);
  ASSERT_GE(t2, 0);
  EXPECT_EQ(car.LapTimes[1].Crossings.at(t2).ElapsedTime, 140000);
  EXPECT_EQ(car.LapTimes[1].Crossings.at(t2).Number, "7");
  EXPECT_EQ(GetTimeLineIndex(CurrentSession(), "X9", false), -1);  // the reload makes no timing lines
}

}  // namespace
