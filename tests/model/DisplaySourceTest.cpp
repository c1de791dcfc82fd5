#include <gtest/gtest.h>

#include "model/DisplaySource.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/Ranking.h"

namespace {

struct Field {
  Field() {
    ResetModelGlobals();
    CurrentSession().LiveCompetitors.SetLength(4);
    const char* numbers[] = {"7", "8", "9", "12"};
    const int32_t ranks[] = {2, 1, 3, 4};
    for (int32_t i = 0; i < 4; ++i) {
      CurrentSession().LiveCompetitors[i].RegNr = QString::fromLatin1(numbers[i]);
      CurrentSession().LiveCompetitors[i].Number = CurrentSession().LiveCompetitors[i].RegNr;
      CurrentSession().LiveCompetitors[i].Rank = ranks[i];
    }
    // Slots 1 and 2 hold each other's car; 3 and 4 are right.
    CurrentSession().RankOrder.SetLength(5);
    const int32_t cars[] = {0, 0, 1, 2, 3};
    for (int32_t i = 0; i < 5; ++i) CurrentSession().RankOrder[i].CompetitorIndex = cars[i];
  }
  ~Field() { ResetModelGlobals(); }
  static std::vector<int32_t> Slots(const TArrayOfScoreboard& order) {
    std::vector<int32_t> indexes;
    for (int32_t i = 1; i < order.Length(); ++i) indexes.push_back(order[i].CompetitorIndex);
    return indexes;
  }
};

// The pass's one choice: the live session, or the replay moment while one is shown.
TEST(DisplaySource, SelectsLiveOrTheReplayMoment) {
  Field f;
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Race");
  SelectDisplaySource(CurrentSession());
  EXPECT_EQ(CurrentSession().DisplayCompetitors.Length(), 4);
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.RunName, "Race");
  CurrentSession().ReplayState.Active = true;
  CurrentSession().ReplayState.Competitors.SetLength(2);
  CurrentSession().ReplayState.Orders[0].SetLength(3);
  CurrentSession().ReplayState.SessionInfo.RunName = QStringLiteral("Replay");
  SelectDisplaySource(CurrentSession());
  EXPECT_EQ(CurrentSession().DisplayCompetitors.Length(), 2);
  EXPECT_EQ(CurrentSession().DisplayOrder.Length(), 3);
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.RunName, "Replay");
}

// "Sort by QRank": cars in best-lap order take the row they come to, a hidden car none; a car with
// a position keeps it.
TEST(DisplaySource, PrepareDisplayOrderGivesQualifyingPositions) {
  Field f;
  CurrentSession().BestLapOrder.SetLength(5);
  const int32_t best[] = {0, 2, 3, 0, 1};  // cars 9, 12 (hidden), 7, 8
  for (int32_t i = 0; i < 5; ++i) CurrentSession().BestLapOrder[i].CompetitorIndex = best[i];
  CurrentSession().LiveCompetitors[1].QualifyingPosition = 9;
  SelectDisplaySource(CurrentSession());
  DisplayOrderRules rules;
  rules.SortByQRank = true;
  rules.Hidden = [](const TCompetitorInfo& car) { return car.RegNr == u"12"; };
  PrepareDisplayOrder(CurrentSession(), rules);
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].QualifyingPosition, 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[3].QualifyingPosition, 2)
      << "the row the best-lap order gives its second slot";
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].QualifyingPosition, 3);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].QualifyingPosition, 9);
  // The order shown is then the standings': each car at the entry of its place.
  EXPECT_EQ(Field::Slots(CurrentSession().RankOrder), (std::vector<int32_t>{1, 0, 2, 3}));
}

// Shown a replay moment, the step writes the moment's records and leaves the live ones alone.
TEST(DisplaySource, PrepareDisplayOrderWritesTheShownTablesOnly) {
  Field f;
  CurrentSession().BestLapOrder.SetLength(2);
  CurrentSession().BestLapOrder[1].CompetitorIndex = 2;
  CurrentSession().ReplayState.Active = true;
  CurrentSession().ReplayState.Competitors = CurrentSession().LiveCompetitors.Copy();
  CurrentSession().ReplayState.Orders[0] = CurrentSession().RankOrder.Copy();
  SelectDisplaySource(CurrentSession());
  DisplayOrderRules rules;
  rules.SortByQRank = true;
  PrepareDisplayOrder(CurrentSession(), rules);
  EXPECT_EQ(CurrentSession().ReplayState.Competitors[2].QualifyingPosition, 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].QualifyingPosition, 0);
}

// An order the feed has half rewritten is put in the order of its places before the grid draws (the
// grid only reads), asked or not; "Sort Scoreboard" ranks it by the cars' figures first. A whole
// order is left as the feed gave it.
TEST(DisplaySource, PrepareDisplayOrderPutsABrokenOrderInItsPlaces) {
  Field f;
  const int32_t laps[] = {9, 11, 8, 3};  // 8 leads, then 7, 9, 12
  for (int32_t i = 0; i < 4; ++i) CurrentSession().LiveCompetitors[i].Laps = laps[i];
  // Slot 1 and 2 both name car 7: broken.
  CurrentSession().RankOrder[2].CompetitorIndex = 0;
  SelectDisplaySource(CurrentSession());
  EXPECT_FALSE(DisplayOrderConsistent(CurrentSession()));
  DisplayOrderRules rules;
  PrepareDisplayOrder(CurrentSession(), rules);
  EXPECT_EQ(Field::Slots(CurrentSession().RankOrder), (std::vector<int32_t>{1, 0, 2, 3}))
      << "car 8, placed first, stands first; car 7 stands once";
  EXPECT_TRUE(DisplayOrderConsistent(CurrentSession()));
  // Broken again, car 7 now placed first: the figures (car 8 has the most laps) decide when asked.
  CurrentSession().LiveCompetitors[0].Rank = 1;
  CurrentSession().LiveCompetitors[1].Rank = 2;
  SelectDisplaySource(CurrentSession());
  ASSERT_FALSE(DisplayOrderConsistent(CurrentSession()));

  rules.RankWhenBroken = true;
  PrepareDisplayOrder(CurrentSession(), rules);
  SelectDisplaySource(CurrentSession());
  EXPECT_EQ(Field::Slots(CurrentSession().RankOrder), (std::vector<int32_t>{1, 0, 2, 3}));
  EXPECT_TRUE(DisplayOrderConsistent(CurrentSession()));

  // Whole again, with laps that would give another order: the feed's order stands.
  CurrentSession().LiveCompetitors[3].Laps = 20;
  PrepareDisplayOrder(CurrentSession(), rules);
  EXPECT_EQ(Field::Slots(CurrentSession().RankOrder), (std::vector<int32_t>{1, 0, 2, 3}));
}

}  // namespace
