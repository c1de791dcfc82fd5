#pragma once

// What a display pass shows. The choice between the live session and the replay moment being shown
// is made here and nowhere else: once at the start of every display pass, and by the model steps
// that replace the live arrays (a drain, a reload) so the display follows them.

#include <functional>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Points DisplayCompetitors, DisplayOrder and DisplaySessionInfo at the replay moment while one is
// shown (ReplayState.Active), else at the live session (LiveCompetitors, RankOrder, LiveSessionInfo).
void SelectDisplaySource(Session& session);

// The results grid's corrections of the shown order, as a model step before the grid draws (the
// grid only reads). Hidden: the cars the grid leaves out of its rows (hidden classes); pace and
// safety cars never take a row.
struct DisplayOrderRules {
  bool SortByQRank = false;     // "Sort by QRank": cars take rows in best-lap order
  bool RankWhenBroken = false;  // "Sort Scoreboard": a broken order is ranked again before the draw
  std::function<bool(const TCompetitorInfo&)> Hidden;
};
// "Sort by QRank": each car in best-lap order without a qualifying position takes the row it comes
// to; "Sort Scoreboard": a broken order ranked again by the cars' figures. Then the shown order is
// the standings' (RankByStandings), as teskaro-headless shows it. Writes the shown tables (the live
// ones unless a replay moment is shown).
void PrepareDisplayOrder(Session& session, const DisplayOrderRules& rules);

// A pit-lane entry of the order ("PPS", "P..."): it holds an entry but no rank of its own.
bool IsPitLaneEntry(const TCompetitorInfo& car);
// Every car of the shown order stands once, at the entry its rank names (pit-lane entries aside).
// The feed rewrites the order one record at a time, so between two records this may not hold.
bool DisplayOrderConsistent(Session& session);
