#pragma once

#include <QByteArray>
#include <QMutex>

// The received results feed not yet decoded: single-byte text of CR LF lines. The input thread
// appends to Buffer, the drain on the GUI thread takes packets off it; both only under Lock.
struct RawFeed {
  QByteArray Buffer;
  QMutex Lock;
};

// The program's one raw feed (one results feed connection at a time).
RawFeed& TheRawFeed();

// What the input thread lets the buffer grow to: past it, it leaves the rest in the socket (TCP
// holds the server back) until the drain has caught up. About a second of the fastest drain: a
// feed that outruns the model keeps the buffer full, so every byte more is resident memory held for
// the whole session, and the drain empties this much long before the input thread looks again.
inline constexpr qsizetype kRawFeedBound = qsizetype(4) << 20;

// The buffer's size under the lock.
qsizetype RawFeedSize();

// Appends one or more whole lines (each with its CR LF) under the lock.
void AppendRawFeed(const QByteArray& lines);

// Empties the buffer under the lock (the feed is disconnected, or a replay starts afresh).
void ClearRawFeed();

// Takes everything buffered so far under the lock (tests and simple consumers).
QByteArray TakeRawFeed();
