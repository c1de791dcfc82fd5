#pragma once

#include <QByteArray>
#include <functional>

// Large inputs are cut into blocks, each block deflated on its own thread with the 32 KiB of input
// before it as dictionary, and the pieces joined into one zlib stream (level 9 unless told
// otherwise). The cut points depend on the input alone, so the bytes written never depend on the
// number of threads.

inline constexpr qsizetype kDeflateBlockSize = qsizetype(1) << 20;

// Threads used for large inputs: the machine's hardware threads (at least 1) unless overridden.
int CompressionThreadCount();
// Overrides the count (tests, tools); 0 returns to the machine's count.
void SetCompressionThreadCount(int count);

// Returns the next block of input, empty at the end. Every block but the last must have the same
// size for the output to be the same on every machine.
using DeflateBlockReader = std::function<QByteArray()>;
// Takes the next piece of the zlib stream, in order; throws to stop.
using DeflateWriter = std::function<void(const QByteArray&)>;

// The blocks of source, blockSize bytes each (the last shorter), sharing source's bytes without
// copying: source must outlive the reader.
DeflateBlockReader BlocksOf(const QByteArray& source, qsizetype blockSize = kDeflateBlockSize);

// Writes the zlib header, every block's deflate data and the Adler-32 of the whole input. Throws
// EInOutError when zlib fails; whatever nextBlock or write throws passes through, after the
// workers have stopped.
// level is zlib's, 1 to 9 (outside: the nearest); the header's level field says which.
void ParallelDeflate(const DeflateBlockReader& nextBlock, const DeflateWriter& write, int threads, int level = 9);

// A level clamped to 1..9: level 0 would store, not deflate, and zlib refuses the rest.
int DeflateLevel(int level);
