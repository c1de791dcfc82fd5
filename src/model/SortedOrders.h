#pragma once

// The sorted orders of the field besides the overall order: each builder rebuilds its order from
// DisplayCompetitors by one stable insertion pass and writes each car's place back into its record.
// Entries count from 1; only cars with a Number take part.

#include "model/CompetitorRecords.h"
#include "model/Session.h"
#include "model/SessionRecords.h"

// TimeLimitOrder, the last-lap order: running cars by their last lap, the others by Rank.
// Writes LastLapRank and LastLapClassRank.
void BuildTimeLimitOrder(Session& session);

// TrackPositionOrder: in races by lap and line reached, otherwise by ProvisionalBestTime; nothing is
// built while the track status is empty, cold ("C") or unflagged ("U"). Writes TrackPosition,
// TrackClassPosition, in races LivePosition, and the class leaders on track (TrackClassLeaders).
void BuildTrackPositionOrder(Session& session);

// The on-track, pit lane and race track-position orders are kept sorted from build to build when
// their rules allow it (the same order as the insertion walk): inside a drain a build takes out the
// cars whose copy changed and puts them back by binary search, and rewrites only the entries and
// places that moved. Tuning().TrackOrdersFromLastOrder false always walks the whole field, for
// comparisons; Tuning() counts the builds of each kind.

// While a TrackOrderFollowing lives (a drain), the track orders keep a compact copy of what they
// read of each car and read again only the cars the current record named: a record names its car
// with NoteTrackOrderCar before it changes it, and a change to any other car (a heartbeat's
// statuses, a hook, a cleared session, a car's laps behind the leader written for the field) calls
// ForgetTrackOrderCars, after which the next build reads the whole field. Outside, every build reads the whole field.
// FollowTrackOrderCars false always reads it (for comparisons); VerifyTrackOrderCars counts in TrackOrderCarMisses each
// car whose copy differs from its record at a build that trusted it.
// Each session keeps its own copy and orders (Session::Derived).
class TrackOrderFollowing {
 public:
  explicit TrackOrderFollowing(Session& session);
  ~TrackOrderFollowing();
  TrackOrderFollowing(const TrackOrderFollowing&) = delete;
  TrackOrderFollowing& operator=(const TrackOrderFollowing&) = delete;

 private:
  Session& session_;
};
void NoteTrackOrderCar(Session& session, int32_t index);
// Before each record: the cars the last one named are read again and the list starts afresh.
void NextTrackOrderPacket(Session& session);
void ForgetTrackOrderCars(Session& session);

// ValidLapOrder, by best lap without tow (NTFTime). Writes NTR.
void BuildValidLapOrder(Session& session);

// BestLapOrder, by OverallBestTime. Writes OverallRank and each entry's Laps word.
void BuildBestLapOrder(Session& session);
// The same over another table of cars (the live one, for a feed that sends best laps, not ranks).
void BuildBestLapOrder(Session& session, ArrayOfCompetitors& cars);

// OnTrackOrder, PitLaneOrder and TrackAndPitOrder (in races running round the track from the track
// leader). Writes TrackAndPitPosition, corrects CurrentLap of cars without a completed lap and
// LapsBehindLeader of lapped cars behind the leader on the road; refreshes TeamCarInfo.
// MergePitLane orders the pit lane by pit-in time instead of by line reached.
void BuildTrackOrders(Session& session, bool MergePitLane);

// The cars of a pit-lane order (entries from 1, indexes into DisplayCompetitors) in the order they
// entered the pit lane: by the pit-in time of their last stop, cars without one last, ties as they
// stood. Changes no order and no car.
TArrayOfScoreboard PitEntryOrder(Session& session, const TArrayOfScoreboard& pitLane);
