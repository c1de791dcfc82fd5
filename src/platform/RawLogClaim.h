#pragma once

#include <QString>
#include <cstdint>

// Raw logs holding bytes the disk refused. The raw log is the way back to a session, so space the
// disk frees goes to it first: the database writer holds its rows back in memory, and its
// write-ahead log's space, as long as one waits (SqliteWriter). NoteRawLogWaiting(true) and (false) come in pairs, one
// pair per log.
void NoteRawLogWaiting(bool waiting);
bool RawLogWaiting();

// Feed bytes a raw log could not keep (the disk refused them past its wait, or a flood passed its
// bound), over the program's run. A message names the raw log as a copy of what was received only
// while none waits and none was lost.
void NoteRawLogLost(int64_t bytes);
int64_t RawLogLostBytes();
// What keeps a message from naming the raw log as a whole copy ("the raw log waits for the disk
// too", "the raw log could not keep N bytes of the feed"); empty when it is one.
QString RawLogShortfall();
