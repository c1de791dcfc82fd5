#pragma once

// Class positions and class gap texts, the rebuild of the overall orders from stored positions, the
// marked gap-on-track text and the count of laps led.

#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Numbers the cars of each class along DisplayOrder (ClassRank; 0 without a class), keeps each
// class's LeaderIndex and ClassBestTime, and sets the class gap figures and texts (ClassBehindLeader,
// ClassBehindPrev). Classes named by cars but missing from ClassLeaders are added (Classes announced).
// "GTA" cars also count for the class "GT".
//
// Inside a drain a ranking carries on from the last one in a race: it moves only the places of
// DisplayOrder that changed and the cars named since (NoteClassRankCar), and makes again only the
// gaps whose car, class leader or car ahead changed. Code that changes another car's place, class,
// laps or times calls ForgetClassRankField (ForgetPreparedField does), and
// `DerivedOrders.ClassRanksFromTheNamedCarsMatchAWholeFieldWalkAtEveryRecord` catches one that does
// not. IncrementalClassRanks false walks the whole field every time (for comparisons). What it keeps
// between walks is the session's own (Session::Derived).
void UpdateClassRank(Session& session);
void NoteClassRankCar(Session& session, int32_t index);
void NextClassRankPacket(Session& session);
void ForgetClassRankField(Session& session);
// Its switches and counters are Tuning()'s (model/ModelTuning.h).

// The order RebuildRankOrders leaves the competitor table in: by car number, or as the session made
// its cars (a snapshot of a live session: the cars a rank does not separate then tie as they did live).
enum class CompetitorTableOrder { ByNumber, AsKept };

// After a load: drops from LiveCompetitors the cars without a number and those no record gave a name,
// a class or a score (a car the feed scored stays), sorts it by car number (unless kept as it is), puts
// each car at the RankOrder entry of its Rank and the BestLapOrder entry of its OverallRank, then runs
// UpdateClassRank (a failure of which is recorded in FeedErrorText). Competitor indexes change.
void RebuildRankOrders(Session& session, CompetitorTableOrder tableOrder);
inline void RebuildRankOrders(Session& session) { RebuildRankOrders(session, CompetitorTableOrder::ByNumber); }

// Removes one car from LiveCompetitors; later cars move down one place. An index outside the table
// changes nothing.
void DeleteCompetitor(Session& session, int32_t Index);

// GapOnTrackText of a running car: its gap on track as compact time, marked "**" below 100 ms, "+"
// below 250 ms and "*" below 500 ms. Empty for a car that is not "Active" or stands past the known
// lines; unchanged for an active car without a gap.
void SetGapMarkerText(Session& session, TCompetitorInfo& Competitor);

// Laps the car led in its class (or overall, for laps without a class position), the lap in
// progress included when it leads now; stored in LapsLed and returned.
int64_t CountLapsLed(TCompetitorInfo& Competitor);
