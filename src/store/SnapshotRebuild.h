#pragma once

// What follows a snapshot read: the layout, the session database named after the session, and every
// structure derived from the cars (ranks, orders, class ranks, lap positions, best laps, section
// ranks, stints).

#include <QString>

#include "model/SessionRecords.h"

struct Session;

class SessionUi;

// The session database file of a snapshot: CleanFileName(Venue_EventName_RunName_SessionCode.abs),
// without the Venue part when the track has none; in no folder.
QString SnapshotDatabaseFileName(const TTrackData& track, const TSessionInfo& session);

// The whole rebuild after the live model was replaced by a snapshot: LoadTrackLayout (for a layout
// the session had laid out, each car left where it stood), open the session database, then
// RebuildDerivedData. False (with the reason) when a step that may not fail
// did; the model then holds what the snapshot brought, partly rebuilt.
bool RebuildAfterSnapshot(Session& session, SessionUi& ui, QString* error = nullptr);

// The derived data of the live cars, in the order each step needs the previous one: orders from the
// places the cars kept, class ranks, the track orders and lap positions, the question whether to store the line
// crossings (SaveLineCrossings on Yes), best laps, per-car bests and averages, section ranks and the stints table.
// Raises where a step may not fail.
void RebuildDerivedData(Session& session, SessionUi& ui);
