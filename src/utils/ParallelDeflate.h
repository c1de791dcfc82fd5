#pragma once

#include <QByteArray>
#include <functional>

// Large inputs are cut into blocks, each block deflated on its own thread with the 32 KiB of input
// before it as dictionary, and the pieces joined into one zlib stream at level 9. The cut points
// depend on the input alone, so the bytes written never depend on the number of threads.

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
void ParallelDeflate(const DeflateBlockReader& nextBlock, const DeflateWriter& write, int threads);
