#pragma once

// A small race for the gap analyses: laps of 100 s (car 1), 101 s (car 2) and 102 s (car 3, 10
// laps against 12), every lap a timed lap, each lap's position list in car order.

#include "ChartFixture.h"

namespace testsupport {

// Per lap the cars in the order they completed it (position 1 first).
inline void PositionLists(const std::vector<QStringList>& laps) {
  CurrentSession().LapPositionLists.SetLength(static_cast<int32_t>(laps.size()));
  for (size_t lap = 0; lap < laps.size(); ++lap) {
    CurrentSession().LapPositionLists[int32_t(lap)].SetLength(static_cast<int32_t>(laps[lap].size()) + 1);
    for (int p = 0; p < laps[lap].size(); ++p)
      CurrentSession().LapPositionLists[int32_t(lap)][p + 1].Number = laps[lap][p];
  }
}

// A race of laps of 100 s (car 1), 101 s (car 2) and 102 s (car 3, 10 laps against 12).
struct GapRace : ChartFixture {
  // The gap analysis checked.
  GapRace() {
    a = AddCar(QStringLiteral("1"), std::vector<int64_t>(12, 100000));
    b = AddCar(QStringLiteral("2"), std::vector<int64_t>(12, 101000));
    c = AddCar(QStringLiteral("3"), std::vector<int64_t>(10, 102000));
    for (int32_t car : {a, b, c}) {
      field[car].RollingAverage = car == a ? 100000 : car == b ? 101000 : 102000;
      field[car].LapTime = 100000;
      for (int lap = 1; lap <= field[car].Laps; ++lap) {
        field.Lap(car, lap).LapStatus = QStringLiteral("T");
        field.Lap(car, lap).ClassLeaderLap = lap;
      }
    }
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplayOrder.SetLength(4);
    CurrentSession().DisplayOrder[1].CompetitorIndex = a;
    CurrentSession().DisplayOrder[2].CompetitorIndex = b;
    CurrentSession().DisplayOrder[3].CompetitorIndex = c;
    std::vector<QStringList> lists(13, QStringList{"1", "2", "3"});
    lists[0].clear();
    PositionLists(lists);
    graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  }
  int32_t a, b, c;
};

}  // namespace testsupport
