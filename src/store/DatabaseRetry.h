#pragma once

#include <QString>

struct Session;

// An open of the session database the disk refused (full, failing) is made again, with the same
// file and setup, at most every afterMs: true once it is open (the caller writes the session's track
// again). False at once when no such open waits or a database is open; with the session file open, a
// weather file the disk refused is made again instead (false too). CloseSessionDatabase forgets both.
// While a raw log waits for the disk it is not made: the raw log is the session's first copy and
// takes the space that frees before the database takes any.
inline constexpr int kDiskRetryMs = 5000;
bool RetrySessionDatabase(Session& session, int afterMs = kDiskRetryMs);
// True while an open the disk refused waits to be made again.
bool SessionDatabaseWaitsForDisk();
// The file of that open (a bare name taken in its database folder); empty when none waits.
QString SessionDatabaseWaitingFile();
