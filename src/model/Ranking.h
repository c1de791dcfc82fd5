#pragma once

// Overall positions and gaps of the display table, and the display order built from them.

#include <cstdint>

#include <QString>
#include "model/Session.h"

// Gap of `gap` stored units (ms x the display session's TimeScale) as the results and the scoreboards
// show it: compact m:ss text while ShowMinutes is set, otherwise fixed-point seconds (at most 7
// significant digits); TimeDigits decimals, the decimal separator of the format settings.
QString GapTimeText(Session& session, int64_t gap);

// Gives every car of DisplayCompetitors its Rank, rebuilds DisplayOrder (ranked cars first, then the
// unranked ones in table order), sets the gaps to the leader and to the car ahead (numbers and texts)
// and the leader fields of both session records; RankOrder (or the replay's first order) then shares
// DisplayOrder. Before a race start the order is the starting grid; in a race the order stands until
// the leading car has completed a lap.
void ComputeDisplayRanks(Session& session);

// ComputeDisplayRanks in two steps, for a caller that needs the ranks after every change but the
// gaps only once the changes are done. The first step ranks: the grid (done then), the order that
// stands (nothing changed), or DisplayOrder and every car's Rank made anew. After Ranked, the second
// step sets the gaps and leader fields and hands the order over, exactly as ComputeDisplayRanks.
enum class DisplayRanking { Grid, Stands, Ranked };
DisplayRanking RankDisplayCompetitors(Session& session);
void FinishDisplayRanks(Session& session);

// The order the timing system's standings give, as every screen and teskaro-headless show it: the
// order the results grid, the scoreboards, the live sections and the summary walk. In a race the
// cars stand at the entries of the feed's order (a car the feed placed at its entry holds it; a car
// it moved down stands where the records left it); a car whose place the feed gave to another car
// and that stands at no entry follows every car that does, by the place it had, then by table order;
// cars the feed never placed follow in table order. In other sessions the cars with a best lap come
// first, in the feed's places (a car that still holds its entry before one that lost it), the
// others after them the same way; cars without a place follow by best lap, then table order. Pit
// lane entries come last. Every car is listed once and its Rank is its place; then the gaps and the
// leader fields are made as ComputeDisplayRanks makes them (FinishDisplayRanks) and the class
// positions are counted along the order (UpdateClassRank). A second call changes nothing.
void RankByStandings(Session& session);

// Index in LiveCompetitors of the car that gained most places since the start (StartPosition - Rank;
// on equal gain the better Rank, then the earlier car); -1 for an empty table.
int32_t FindBiggestGainer(Session& session);
