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
// cars stand at the entries of the feed's order, each once; while every car stands at the entry of
// its place, a car no entry holds (one the feed placed once and has since given its place to
// another car, or never placed) follows them in table order, its laps kept; between two records
// the cars go by the places their records gave them. In other sessions the cars with a best lap come
// first, in the feed's places (equal best laps keep the feed's order), then the others as in a race:
// a place sent with no time is no place among the timed cars. Every car is listed once and its Rank
// is its place; then the gaps and the leader fields are made as ComputeDisplayRanks makes them
// (FinishDisplayRanks) and the class positions are counted along the order (UpdateClassRank). A
// second call changes nothing.
void RankByStandings(Session& session);

// Index in LiveCompetitors of the car that gained most places since the start (StartPosition - Rank;
// on equal gain the better Rank, then the earlier car); -1 for an empty table.
int32_t FindBiggestGainer(Session& session);
