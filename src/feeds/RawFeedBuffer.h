#pragma once

#include <QByteArray>
#include <QMutex>

// The received results feed not yet decoded: single-byte text of CR LF lines. The input thread
// appends to it, the drain on the GUI thread takes packets off it; both only under InputLock.
extern QByteArray RawFeedBuffer;
extern QMutex InputLock;

// Appends one or more whole lines (each with its CR LF) under InputLock.
void AppendRawFeed(const QByteArray& lines);

// Empties the buffer under InputLock (the feed is disconnected, or a replay starts afresh).
void ClearRawFeed();

// Takes everything buffered so far under InputLock (tests and simple consumers).
QByteArray TakeRawFeed();
