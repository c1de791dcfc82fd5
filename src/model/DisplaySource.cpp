#include "model/DisplaySource.h"

#include "model/Session.h"
#include "model/Ranking.h"

#include <vector>

void SelectDisplaySource() {
  if (CurrentSession().ReplayState.Active) {
    CurrentSession().DisplayCompetitors = CurrentSession().ReplayState.Competitors;
    CurrentSession().DisplayOrder = CurrentSession().ReplayState.Orders[0];
    CurrentSession().DisplaySessionInfo = CurrentSession().ReplayState.SessionInfo;
  } else {
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  }
}

namespace {

bool Hidden(const DisplayOrderRules& rules, const TCompetitorInfo& car) { return rules.Hidden && rules.Hidden(car); }

void AssignQualifyingPositions(const DisplayOrderRules& rules) {
  int rows = 0;
  for (int e = 1; e < CurrentSession().BestLapOrder.Length(); ++e) {
    const int32_t c = CurrentSession().BestLapOrder[e].CompetitorIndex;
    if (!CurrentSession().DisplayCompetitors.InRange(c) || Hidden(rules, CurrentSession().DisplayCompetitors[c]))
      continue;
    const int n = ++rows;
    const int32_t atN =
        n < CurrentSession().BestLapOrder.Length() ? CurrentSession().BestLapOrder[n].CompetitorIndex : -1;
    if (CurrentSession().DisplayCompetitors.InRange(atN) &&
        CurrentSession().DisplayCompetitors[atN].QualifyingPosition == 0)
      CurrentSession().DisplayCompetitors[atN].QualifyingPosition = n;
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
  std::vector<char> seen(static_cast<size_t>(CurrentSession().DisplayCompetitors.Length()), 0);
  for (int32_t i = 1; i < CurrentSession().DisplayOrder.Length(); ++i) {
    const int32_t c = CurrentSession().DisplayOrder[i].CompetitorIndex;
    if (!CurrentSession().DisplayCompetitors.InRange(c)) continue;
    if (seen[static_cast<size_t>(c)]) return false;
    seen[static_cast<size_t>(c)] = 1;
    const TCompetitorInfo& car = CurrentSession().DisplayCompetitors[c];
    if (car.Rank != i && !IsPitLaneEntry(car)) return false;
  }
  return true;
}
