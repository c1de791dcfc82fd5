#pragma once

// The track layout beyond the session: the track's default-lap file, and the session's track rows
// (SessionInfo, SectionInfo) in the session database.

#include <cstdint>
#include "model/Session.h"

class SqliteTable;

// Writes the default-lap file (DefaultLapFileName) from the team car's best lap when it covers every
// timing line, else the leader's best lap, else the reference lap DefaultLap itself. Keys not written
// keep their old values. Raises EInOutError when the file cannot be written and ERangeError when a
// time to a line does not fit 32 bits (the file is then left as it was).
void SaveDefaultLap(Session& session);

// Writes the session's SessionInfo row and its SectionInfo rows (replacing that session's earlier
// rows only) and the section aliases into the track definition file. SectionsComplete tells whether
// every section had both its lines. Does nothing in the database while none is open.
void SaveSessionTrackInfo(Session& session);

// Reads a stored session's track back: the SessionInfo row into LiveSessionInfo and TrackData, the
// session's SectionInfo rows into TrackData.Sections, then completes the layout (LoadTrackLayout).
// `table` is a table of the database being reloaded; it ends bound to SectionInfo. When it is bound to
// SessionInfo, `sessionRowId` names the session's row (-1: the first row in the table's own filter
// and order); bound to anything else, the first row of SessionInfo is read.
void LoadSessionInfoFromDatabase(Session& session, SqliteTable& table, int64_t sessionRowId = -1);
