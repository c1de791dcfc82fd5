#include "model/DisplaySource.h"

#include "model/Globals.h"
#include "model/Ranking.h"

#include <vector>

void SelectDisplaySource() {
  if (ReplayState.Active) {
    DisplayCompetitors = ReplayState.Competitors;
    DisplayOrder = ReplayState.Orders[0];
    DisplaySessionInfo = ReplayState.SessionInfo;
  } else {
    DisplayCompetitors = LiveCompetitors;
    DisplayOrder = RankOrder;
    DisplaySessionInfo = LiveSessionInfo;
  }
}

namespace {

bool Hidden(const DisplayOrderRules& rules, const TCompetitorInfo& car) { return rules.Hidden && rules.Hidden(car); }

void AssignQualifyingPositions(const DisplayOrderRules& rules) {
  int rows = 0;
  for (int e = 1; e < BestLapOrder.Length(); ++e) {
    const int32_t c = BestLapOrder[e].CompetitorIndex;
    if (!DisplayCompetitors.InRange(c) || Hidden(rules, DisplayCompetitors[c])) continue;
    const int n = ++rows;
    const int32_t atN = n < BestLapOrder.Length() ? BestLapOrder[n].CompetitorIndex : -1;
    if (DisplayCompetitors.InRange(atN) && DisplayCompetitors[atN].QualifyingPosition == 0)
      DisplayCompetitors[atN].QualifyingPosition = n;
  }
}

}  // namespace

void PrepareDisplayOrder(const DisplayOrderRules& rules) {
  if (rules.SortByQRank) AssignQualifyingPositions(rules);
  if (rules.RankWhenBroken && !DisplayOrderConsistent()) ComputeDisplayRanks();
}

bool IsPitLaneEntry(const TCompetitorInfo& car) {
  return car.RegNr == QLatin1String("PPS") || car.RegNr.startsWith(u'P');
}

bool DisplayOrderConsistent() {
  std::vector<char> seen(static_cast<size_t>(DisplayCompetitors.Length()), 0);
  for (int32_t i = 1; i < DisplayOrder.Length(); ++i) {
    const int32_t c = DisplayOrder[i].CompetitorIndex;
    if (!DisplayCompetitors.InRange(c)) continue;
    if (seen[static_cast<size_t>(c)]) return false;
    seen[static_cast<size_t>(c)] = 1;
    const TCompetitorInfo& car = DisplayCompetitors[c];
    if (car.Rank != i && !IsPitLaneEntry(car)) return false;
  }
  return true;
}
