/*
 * Chooses between the live and the replay tables for the display, then settles the order of the
 * shown cars. The selection has to come first, because the order steps read and write whichever
 * tables it put in place. Entry 0 of an order is skipped here: positions count from 1, so an
 * entry's index compares directly with a rank.
 */
#include "model/DisplaySource.h"

#include "model/Session.h"
#include "model/Ranking.h"

#include <vector>

void SelectDisplaySource(Session& session) {
  if (session.ReplayState.Active) {
    session.DisplayCompetitors = session.ReplayState.Competitors;
    session.DisplayOrder = session.ReplayState.Orders[0];
    session.DisplaySessionInfo = session.ReplayState.SessionInfo;
  } else {
    session.DisplayCompetitors = session.LiveCompetitors;
    session.DisplayOrder = session.RankOrder;
    session.DisplaySessionInfo = session.LiveSessionInfo;
  }
}

namespace {

// Calling an empty std::function throws, so without a rule no car counts as hidden.
bool Hidden(const DisplayOrderRules& rules, const TCompetitorInfo& car) { return rules.Hidden && rules.Hidden(car); }

void AssignQualifyingPositions(Session& session, const DisplayOrderRules& rules) {
  int rows = 0;
  for (int e = 1; e < session.BestLapOrder.Length(); ++e) {
    const int32_t c = session.BestLapOrder[e].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(c) || Hidden(rules, session.DisplayCompetitors[c])) continue;
    const int n = ++rows;
    const int32_t atN = n < session.BestLapOrder.Length() ? session.BestLapOrder[n].CompetitorIndex : -1;
    if (session.DisplayCompetitors.InRange(atN) && session.DisplayCompetitors[atN].QualifyingPosition == 0)
      session.DisplayCompetitors[atN].QualifyingPosition = n;
  }
}

}  // namespace

void PrepareDisplayOrder(Session& session, const DisplayOrderRules& rules) {
  if (rules.SortByQRank) AssignQualifyingPositions(session, rules);
  if (rules.RankWhenBroken && !DisplayOrderConsistent(session)) ComputeDisplayRanks(session);
  RankByStandings(session);
}

bool IsPitLaneEntry(const TCompetitorInfo& car) {
  return car.RegNr == QLatin1String("PPS") || car.RegNr.startsWith(u'P');
}

// Stops at the first repeat or wrong rank: car 4 at entries 1 and 2 fails at entry 2, even as a
// pit-lane entry. A car absent from the order goes unnoticed.
bool DisplayOrderConsistent(Session& session) {
  std::vector<char> seen(static_cast<size_t>(session.DisplayCompetitors.Length()), 0);
  for (int32_t i = 1; i < session.DisplayOrder.Length(); ++i) {
    const int32_t c = session.DisplayOrder[i].CompetitorIndex;
    // Skipping such an entry also keeps the index into seen within bounds.
    if (!session.DisplayCompetitors.InRange(c)) continue;
    if (seen[static_cast<size_t>(c)]) return false;
    seen[static_cast<size_t>(c)] = 1;
    const TCompetitorInfo& car = session.DisplayCompetitors[c];
    if (car.Rank != i && !IsPitLaneEntry(car)) return false;
  }
  return true;
}
