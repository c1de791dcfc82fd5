#include "model/DisplaySource.h"

#include "model/Globals.h"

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
}
