#pragma once

// Raw logs holding bytes the disk refused. The raw log is the way back to a session, so space the
// disk frees goes to it first: the database writer holds its commits back a while as long as one
// waits (SqliteWriter). NoteRawLogWaiting(true) and (false) come in pairs, one pair per log.
void NoteRawLogWaiting(bool waiting);
bool RawLogWaiting();
