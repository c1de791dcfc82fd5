#pragma once

// Writers that copy the whole live model into the session database in one pass (the feed decoders
// write rows one event at a time). Rows are insert-or-update by their keys, so a second run leaves
// one row per key; each writer runs in one transaction, so a failure or a kill leaves the rows of
// the previous run, never half of a new one.

#include <QString>

#include "platform/SqliteTable.h"

struct Session;
struct TFlagInfo;

class SessionUi;

// One Competitors and one Session row per car (Session only for cars with a number and a Rank above
// 0) and the session's SessionInfo row, keyed by the live session's code. Nothing happens without
// cars. Also stores each written car's OverallBestTime (and an empty TrackStatus becomes the
// session's flag) in the live record. Raises EDatabaseError when a Competitors or Session row fails;
// a failing SessionInfo row is skipped.
void SaveSessionRows(Session& session);

// Every crossing held in the cars' lap lists into LineCrossingLog, keyed by session, car, line and
// session time. Shows "Saving Line Crossings for Car #..." through ui before each car.
void SaveLineCrossings(Session& session, SessionUi& ui);
void SaveLineCrossings(Session& session);

// What SaveHeldSessionRows wrote of the session: its laps and its line crossings.
struct HeldRowsWritten {
  int64_t laps = 0;
  int64_t crossings = 0;
};

// The session held in memory into a session database made after the session began (the disk refused
// it at first), so that the file holds what it would hold had it taken every row as it came: the
// cars, standings and session row (SaveSessionRows), a SessionLog row per lap from the start (lap
// 0, for a car with a time or place there) to the last completed one, a SectionLog row per completed section time, a
// LineCrossingLog row per crossing, the stints and, when the file holds none, a FlagTimes row per flag period. Rows are
// found by the keys the feeds find theirs by, so a row the file holds already is updated, not
// doubled. One transaction: raises EDatabaseError when a row fails.
HeldRowsWritten SaveHeldSessionRows(Session& session);

// The rows written under session code `from` (the decoder's placeholder before the feed named its
// run) are moved to `to`, in every session table at once; a row whose key `to` already holds stays
// under `from`. Nothing happens without a session database or when the codes are the same.
void CarrySessionRows(const QString& from, const QString& to);

// The running totals of a Flag Times row, as a flag period holds them: green, yellow and red times
// and laps, yellows, lead changes and the average speed. Every feed writes them alike.
SqliteRow FlagPeriodTotals(const TFlagInfo& period);

// The leader a Flag Times row names and the lap he was on. A row that names no leader has no leader
// lap either, and a lap below 1 is none: both are empty cells, never a 0. Every feed writes them alike.
SqliteRow FlagPeriodLeader(const QString& leader, int32_t leaderLap);
