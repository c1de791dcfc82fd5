#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/Session.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPasses.h"
#include "trackmap/core/CarPositions.h"

namespace {

class CarPassesTest : public testsupport::TrackMapTest {
 protected:
  CarPassesTest() { map.CarViews.Clear(); }
  ~CarPassesTest() override { map.CarViews.Clear(); }
  // Cars numbered as given, ranked in that order.
  TArrayOfScoreboard Field(std::initializer_list<const char*> numbers) {
    TArrayOfScoreboard order;
    order.SetLength(1);
    for (const char* n : numbers) {
      TScoreboard entry;
      entry.CompetitorIndex = field.Add(QString::fromLatin1(n));
      order.Append(entry);
    }
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    return order;
  }
  QStringList Numbers(const std::vector<CarDraw>& draws) {
    QStringList numbers;
    for (const CarDraw& d : draws) numbers << CurrentSession().DisplayCompetitors[d.Car].RegNr;
    return numbers;
  }
};

TEST_F(CarPassesTest, StackingPutsTheLeaderFollowCarsTeamCarAndSafetyCarOnTop) {
  const TArrayOfScoreboard order = Field({"1", "SC", "7", "8", "9", "10"});
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("8");
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("8,10,7");
  map.Options.HighlightTeamCars = true;
  CurrentSession().LiveCompetitors[4].Status = QStringLiteral("IN PIT");  // "9" is drawn by the pit pass
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  QString caption;
  const std::vector<CarDraw> draws = CarStackingOrder(
      map, order, [](int32_t) { return false; }, &caption);
  EXPECT_EQ(Numbers(draws), (QStringList{"SC", "1", "7", "10", "8", "SC"}));
  EXPECT_EQ(caption, QStringLiteral("Skipping team car 7"));
  EXPECT_EQ(draws[4].Slot, 0);  // the team car kept the slot it had in order
  // The paint pass reads the team car: a number whose record the model has not followed yet keeps
  // no index until the model's road follows it.
  EXPECT_EQ(CurrentSession().TeamCarIndex, -1);
  // Under green the safety car is not drawn again; a car hidden on the map never.
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  CarViewOf(0).HiddenOnMap = true;
  EXPECT_EQ(Numbers(CarStackingOrder(map, order, {}, nullptr)), (QStringList{"SC", "7", "10", "8"}));
}

TEST_F(CarPassesTest, FindPointWidensItsToleranceUpTo19Pixels) {
  TrackPoints = testsupport::StraightOutline(500);
  for (TTrackArray& p : TrackPoints) p.Y = -100;
  Identity();
  map.Geometry.BuildScreenPoints();
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0),
                                          testsupport::TimeLine(QStringLiteral("T2"), 200)};
  EXPECT_EQ(FindPoint(map, 207, 100), 1);
  EXPECT_EQ(FindPoint(map, 200, 119), 1);
  EXPECT_EQ(FindPoint(map, 200, 120), -1);
  EXPECT_EQ(FindPoint(map, 100, 100), -1);
  // A temperature label stands for its line.
  CurrentSession().TrackData.TimeLines[1].TempLocationX = 300;
  CurrentSession().TrackData.TimeLines[1].TempLocationY = 50;
  EXPECT_EQ(FindPoint(map, 300, -50), 1);
}

}  // namespace
