#include "model/ClassRanks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/FieldBuilder.h"
#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "platform/FormatSettings.h"
#include "model/SessionChanges.h"

using testsupport::FieldBuilder;
using testsupport::OrderNumbers;

namespace {

// Ranks the field as the display pass does, then numbers the classes.
void RankAndClass() {
  ComputeDisplayRanks(CurrentSession());
  UpdateClassRank(CurrentSession());
}

}  // namespace

TEST(ClassRanks, ClassPositionsAlongTheDisplayOrder) {
  ScopedDecimalSeparator dot(u'.');
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 10, 1000000);
  const int32_t b = field.Add("B", 10, 1001000);
  const int32_t c = field.Add("C", 10, 1002000);
  const int32_t d = field.Add("D", 10, 1003000);
  const int32_t e = field.Add("E", 9, 1004000);
  field.SetClass(a, 0, "GTA");
  field.SetClass(b, 0, "GTA");
  field.SetClass(c, 1, "GT");
  field.SetClass(d, 2, "P2");
  field[e].ClassBehindLeader = "kept";  // no class
  RankAndClass();

  EXPECT_EQ(field[a].ClassRank, 1);
  EXPECT_EQ(field[b].ClassRank, 2);
  EXPECT_EQ(field[c].ClassRank, 3) << "GT places count the GTA cars ahead";
  EXPECT_EQ(field[d].ClassRank, 1);
  EXPECT_EQ(field[e].ClassRank, 0);
  EXPECT_EQ(field[e].ClassBehindLeader, "kept");
  EXPECT_EQ(CurrentSession().ClassLeaders[0].LeaderIndex, a);
  EXPECT_EQ(CurrentSession().ClassLeaders[2].LeaderIndex, d);
  EXPECT_EQ(field[a].ClassBehindLeader, "<10>");
  EXPECT_EQ(field[a].ClassBehindPrev, "<10>");

  // The other cars: one second behind the class leader, who is also the car ahead.
  EXPECT_EQ(field[b].ClassBehindLeader, "+1.000");
  EXPECT_EQ(field[b].ClassBehindPrev, "+1.000");
  EXPECT_EQ(field[b].ClassTimeBehindLeader, 1000);
}

TEST(ClassRanks, LeaderTextOutsideRacesIsItsBestLap) {
  FieldBuilder field("Q");
  const int32_t a = field.Add("A", 3, 1);
  field.SetClass(a, 0, "GT");
  field[a].FastTime = 83456;
  CurrentSettings().MainOptions.ShowMinutes = true;
  RankAndClass();
  EXPECT_EQ(field[a].ClassBehindLeader, "<1:23.456>");
}

TEST(ClassRanks, ClassBestTimeIgnoresCarsWithoutABestLap) {
  FieldBuilder field("Q");
  const int32_t a = field.Add("A", 3, 1);
  const int32_t b = field.Add("B", 3, 2);
  const int32_t c = field.Add("C", 3, 3);
  for (int32_t i : {a, b, c}) field.SetClass(i, 0, "GT");
  field[a].FastTime = 91000;
  field[b].FastTime = 90000;
  field[c].FastTime = 0;  // last in the order, no best lap
  RankAndClass();
  EXPECT_EQ(CurrentSession().ClassLeaders[0].ClassBestTime, 90000);
}

TEST(ClassRanks, UnknownClassesAreAddedAndBadOnesNeverIndexed) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 3, 1);
  const int32_t b = field.Add("B", 3, 2);
  const int32_t c = field.Add("C", 3, 3);
  field.SetClass(a, 0, "GT");
  field[b].ClassNr = 3;
  field[b].ClassName = "LMP";
  field[c].ClassNr = 1 << 30;  // damaged input
  field[c].ClassName = "Huge";
  RankAndClass();
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 4);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));
  EXPECT_EQ(CurrentSession().ClassLeaders[3].ClassName, "LMP");
  EXPECT_EQ(CurrentSession().ClassLeaders[3].LeaderIndex, b);
  EXPECT_EQ(CurrentSession().ClassLeaders[2].LeaderIndex, -1);
  EXPECT_EQ(field[b].ClassRank, 1);
  EXPECT_EQ(field[c].ClassRank, 0);
}

TEST(ClassRanks, GapMarkerText) {
  FieldBuilder field("R");
  CurrentSettings().LiveSectionDigits = 3;
  CurrentSession().TrackData.TimeLines.SetLength(3);
  const int32_t a = field.Add("A", 1, 1);
  struct Case {
    const char* status;
    int32_t line, gap;
    const char* want;
  };
  const Case cases[] = {
      {"Active", 1, 99, "**0.099"}, {"Active", 1, 100, "+0.100"},  {"Active", 1, 250, "*0.250"},
      {"Active", 1, 500, "0.500"},  {"Active", -1, 499, "*0.499"},  // at no line yet: still marked
      {"Active", 3, 99, ""},                                        // past the known lines
      {"In Pit", 1, 99, ""},        {"Active", 1, 0, "before"},     // no gap: unchanged
  };
  for (const Case& c : cases) {
    field[a].Status = c.status;
    field[a].Telemetry.LineIndex = c.line;
    field[a].GapOnTrack = c.gap;
    field[a].GapOnTrackText = "before";
    SetGapMarkerText(CurrentSession(), field[a]);
    EXPECT_EQ(field[a].GapOnTrackText, c.want) << c.status << " " << c.line << " " << c.gap;
  }
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  CurrentSettings().LiveSectionDigits = 1;
  field[a].Telemetry.LineIndex = 0;
  field[a].GapOnTrack = 2400;  // 240 ms at scale 10
  SetGapMarkerText(CurrentSession(), field[a]);
  EXPECT_EQ(field[a].GapOnTrackText, "+0.2");
  // The car ahead on the road is never more than a lap away: a gap of 1:24:19.4 measured across a
  // hole in the feed is none, one under the car's lap stays.
  field[a].FastTime = 902000;  // 90.2 s
  field[a].LapTime = 955000;   // 95.5 s
  field[a].GapOnTrack = 50594000;
  SetGapMarkerText(CurrentSession(), field[a]);
  EXPECT_EQ(field[a].GapOnTrackText, "");
  field[a].GapOnTrack = 950000;
  SetGapMarkerText(CurrentSession(), field[a]);
  EXPECT_EQ(field[a].GapOnTrackText, "1:35.0");
}

TEST(ClassRanks, CountLapsLed) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 4, 1);
  field.Lap(a, 1).Rank = 1;  // led overall, no class position
  field.Lap(a, 2).Rank = 3;  // led its class
  field.Lap(a, 2).ClassRank = 1;
  field.Lap(a, 3).Rank = 1;  // led overall but second in class
  field.Lap(a, 3).ClassRank = 2;
  field.Lap(a, 4);  // the lap at Laps has no position yet: counts when leading now
  field[a].ClassRank = 1;
  EXPECT_EQ(CountLapsLed(field[a]), 3);
  EXPECT_EQ(field[a].LapsLed, 3);
  field[a].ClassRank = 2;
  EXPECT_EQ(CountLapsLed(field[a]), 2);
}

TEST(ClassRanks, RebuildRankOrdersFromStoredPositions) {
  FieldBuilder field("R");
  struct Car {
    const char* number;
    int32_t rank, overallRank;
  };
  const Car cars[] = {{"12", 1, 4}, {"T10", 3, 1}, {"7", 2, 3}, {"9", 4, 2}, {"", 5, 5}};
  for (const Car& c : cars) {
    const int32_t i = field.Add(c.number);
    field[i].Rank = c.rank;
    field[i].OverallRank = c.overallRank;
  }
  const int32_t blank = field.Add("99");
  field[blank].FirstName = " ";
  field[blank].LastName = "";
  field[0].ClassNr = 2;
  field[0].ClassName = "GT";
  CurrentSession().ClassLeaders.SetLength(1);
  // The display order shares a rank order long enough for the stored positions, so the class
  // ranking that ends the rebuild walks the new entries.
  CurrentSession().RankOrder.SetLength(5);
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;

  RebuildRankOrders(CurrentSession());
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().LiveCompetitors));
  EXPECT_EQ(OrderNumbers(CurrentSession().RankOrder), "12 7 T10 9");
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "7");
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].Number, "9");
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].Number, "T10");
  EXPECT_EQ(CurrentSession().LiveCompetitors[3].Number, "12");
  EXPECT_EQ(OrderNumbers(CurrentSession().BestLapOrder), "T10 9 7 12") << "the slowest car has its entry too";
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 3);
  EXPECT_EQ(CurrentSession().ClassLeaders[2].ClassName, "GT");
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));
  EXPECT_EQ(CurrentSession().LiveCompetitors[3].ClassRank, 1);
  EXPECT_TRUE(CurrentSession().FeedErrorText.isEmpty());
}

// The rebuild sorts the table by number and drops incomplete cars; the pit lane and on-track orders
// (built by the drain, not here) keep naming the same cars, or the IN PIT strip names others.
TEST(ClassRanks, RebuildRankOrdersKeepsTheTrackOrdersOnTheirCars) {
  FieldBuilder field("R");
  const char* numbers[] = {"12", "T10", "", "7", "9", "99"};
  std::vector<int32_t> at;
  for (const char* number : numbers) at.push_back(field.Add(number));
  field[at[5]].FirstName = " ";
  field[at[5]].LastName = "";
  auto order = [](std::initializer_list<int32_t> cars) {
    TArrayOfScoreboard o;
    o.SetLength(1);
    for (int32_t c : cars) o.Append(TScoreboard{c, 0});
    return o;
  };
  CurrentSession().PitLaneOrder = order({at[0], at[2], at[4]});
  CurrentSession().OnTrackOrder = order({at[3], at[1], at[5]});
  CurrentSession().TrackAndPitOrder = order({at[3], at[1], at[5], at[0], at[2], at[4]});
  CurrentSession().RankOrder.SetLength(5);
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;

  RebuildRankOrders(CurrentSession());
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "7");
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "12 9");
  EXPECT_EQ(OrderNumbers(CurrentSession().OnTrackOrder), "7 T10");
  EXPECT_EQ(OrderNumbers(CurrentSession().TrackAndPitOrder), "7 T10 12 9");

  // Already sorted and complete: nothing moves.
  RebuildRankOrders(CurrentSession());
  EXPECT_EQ(OrderNumbers(CurrentSession().PitLaneOrder), "12 9");
  EXPECT_EQ(OrderNumbers(CurrentSession().OnTrackOrder), "7 T10");
}

// A car the feed scores stays in the table without an entry record (no name, no class, in the
// pit as the registry makes it); only a number nothing else came with is dropped.
TEST(ClassRanks, RebuildRankOrdersKeepsTheCarsTheFeedScoresWithoutAnEntry) {
  struct Case {
    const char* what;
    std::function<void(TCompetitorInfo&)> give;
    bool kept;
  };
  const Case cases[] = {
      {"a position", [](TCompetitorInfo& c) { c.Rank = 3; }, true},
      {"a best-lap position", [](TCompetitorInfo& c) { c.OverallRank = 2; }, true},
      {"laps", [](TCompetitorInfo& c) { c.Laps = 193; }, true},
      {"a best lap", [](TCompetitorInfo& c) { c.FastTime = 83456; }, true},
      {"a passing", [](TCompetitorInfo& c) { c.LapTime = 91234; }, true},
      {"an elapsed time", [](TCompetitorInfo& c) { c.ElapsedTime = 600000; }, true},
      {"a lap record", [](TCompetitorInfo& c) { c.LapTimes.SetLength(2); }, true},
      {"a name but no class, in the pit", [](TCompetitorInfo& c) { c.LastName = "Smith"; }, false},
      {"a name and a class", [](TCompetitorInfo& c) { c.LastName = "Smith", c.ClassName = "GT"; }, true},
      {"nothing", [](TCompetitorInfo&) {}, false},
  };
  for (const Case& c : cases) {
    FieldBuilder field("R");
    const int32_t named = field.Add("12", 5, 400000);
    field[named].Rank = 1;
    const int32_t bare = field.Add("7");
    TCompetitorInfo& car = field[bare];
    car.FirstName.clear();
    car.LastName.clear();
    car.Status = "IN PIT";
    car.ElapsedTime = -1;
    c.give(car);
    CurrentSession().RankOrder.SetLength(2);
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;

    RebuildRankOrders(CurrentSession());
    QStringList numbers;
    for (const TCompetitorInfo& kept : CurrentSession().LiveCompetitors) numbers << kept.Number;
    EXPECT_EQ(numbers.join(u' ').toStdString(), c.kept ? "7 12" : "12") << c.what;
  }
}

TEST(ClassRanks, RebuildRankOrdersRecordsAClassRankFailure) {
  FieldBuilder field("Q");
  const int32_t a = field.Add("1", 2, 1);
  field.SetClass(a, 0, "GT");
  field[a].Rank = 1;
  field[a].FastTime = int64_t{1} << 33;  // does not fit the class best time
  CurrentSession().DisplayOrder.SetLength(2);
  CurrentSession().DisplayOrder[1] = TScoreboard{a, 2};
  CurrentSession().FeedErrorText = "earlier\r\n";
  RebuildRankOrders(CurrentSession());
  EXPECT_EQ(CurrentSession().FeedErrorText, "earlier\r\nError UpdateClassRank\r\n") << "one complaint a line";
}

// Kept gap texts are made again whenever the gap or a format setting they were made with changes.
// Each step keeps the ones before it; B is 1.234 s and C 62.6 s behind A, all on lap 10.
TEST(ClassRanks, KeptGapTextsFollowTheGapsAndTheFormatSettings) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 10, 1000000);
  const int32_t b = field.Add("B", 10, 1001234);
  const int32_t c = field.Add("C", 10, 1062600);
  for (const int32_t car : {a, b, c}) field.SetClass(car, 0, "P1");
  const bool showMinutes = CurrentSettings().MainOptions.ShowMinutes;
  const int32_t resultsDigits = CurrentSettings().ResultsDigits;
  ScopedDecimalSeparator dot(u'.');  // puts the separator back after the comma step
  CurrentSettings().MainOptions.ShowMinutes = false;
  struct Step {
    const char* change;
    std::function<void()> apply;
    const char *bLeader, *bPrev, *cLeader, *cPrev;
  };
  const Step steps[] = {
      {"none", [] {}, "+1.234", "+1.234", "+62.600", "+61.366"},
      {"minutes", [] { CurrentSettings().MainOptions.ShowMinutes = true; }, "+1.234", "+1.234", "+1:02.600",
       "+1:01.366"},
      {"comma", [] { SetDecimalSeparator(u','); }, "+1,234", "+1,234", "+1:02,600", "+1:01,366"},
      {"one digit", [] { CurrentSettings().ResultsDigits = 1; }, "+1,2", "+1,2", "+1:02,6", "+1:01,4"},
      {"time scale 2", [] { CurrentSession().LiveSessionInfo.TimeScale = 2; }, "+0,6", "+0,6", "+31,3", "+30,7"},
      {"C loses 100 s", [&] { field[c].ElapsedTime += 100000; }, "+0,6", "+0,6", "+1:21,3", "+1:20,7"},
      // B now leads the class; A is the car ahead of C.
      {"B gains 2 s", [&] { field[b].ElapsedTime -= 2000; }, "<10>", "<10>", "+1:21,7", "+1:21,3"},
  };
  for (const Step& step : steps) {
    step.apply();
    RankAndClass();
    EXPECT_EQ(field[b].ClassBehindLeader, step.bLeader) << step.change;
    EXPECT_EQ(field[b].ClassBehindPrev, step.bPrev) << step.change;
    EXPECT_EQ(field[c].ClassBehindLeader, step.cLeader) << step.change;
    EXPECT_EQ(field[c].ClassBehindPrev, step.cPrev) << step.change;
  }
  CurrentSettings().MainOptions.ShowMinutes = showMinutes;
  CurrentSettings().ResultsDigits = resultsDigits;
}

// The race leader's text follows its lap count from pass to pass, also when the count goes back and
// when another car leads the class from the same index.
TEST(ClassRanks, RaceLeaderTextFollowsItsLaps) {
  FieldBuilder field("R");
  const int32_t a = field.Add("A", 10, 1000000);
  const int32_t b = field.Add("B", 10, 1001000);
  field.SetClass(a, 0, "P2");
  field.SetClass(b, 0, "P2");
  struct Step {
    int32_t lapsA, lapsB;
    const char* leaderText;
  };
  const Step steps[] = {{10, 10, "<10>"}, {11, 10, "<11>"}, {11, 10, "<11>"}, {9, 8, "<9>"}, {9, 12, "<12>"}};
  for (const Step& step : steps) {
    field[a].Laps = step.lapsA;
    field[b].Laps = step.lapsB;
    RankAndClass();
    const TCompetitorInfo& leader = field[CurrentSession().ClassLeaders[0].LeaderIndex];
    EXPECT_EQ(leader.ClassBehindLeader, step.leaderText) << step.lapsA << " " << step.lapsB;
    EXPECT_EQ(leader.ClassBehindPrev, step.leaderText);
  }
}
