#pragma once

// Replays a raw session log at full speed: its feed lines go through the shared feed buffer and the
// drain as live input would; the program's own marker lines ("***") are skipped. The headless tool
// and the golden replay tests share it.

#include <QByteArray>
#include <QString>
#include <cstdint>

struct Session;

class InputDrain;
class QIODevice;
class TRMON;

struct LogReplayStats {
  int64_t Lines = 0;        // feed lines handed to the buffer
  int64_t MarkerLines = 0;  // the program's own lines, skipped
  int64_t Packets = 0;      // packets the decoder took (its incount grew by this)
  int64_t ErrorLogEntries = 0;
  double Seconds = 0;  // wall time of the replay
};

// Lines handed to the buffer before each drain: a replay catches up as a live drain that fell
// behind does, in large bursts (each drain is one database commit).
inline constexpr int32_t kReplayLinesPerDrain = 4096;

// Replays the log text (lines ended by CR LF, LF or CR alike; single-byte text).
LogReplayStats ReplayRawLog(const QByteArray& log, TRMON& decoder, InputDrain& drain);
// The same from a device, read a piece at a time (memory stays that of a piece, whatever the log's
// size); a line longer than kMaxReplayLineBytes is dropped and logged. Raises EInOutError naming
// `name` when the device fails.
inline constexpr qsizetype kMaxReplayLineBytes = qsizetype(16) << 20;
LogReplayStats ReplayRawLogDevice(QIODevice& device, const QString& name, TRMON& decoder, InputDrain& drain);
// The same from a file, opened as OpenReplayLog opens it (a plain log, a gzip file, a ZIP archive's
// log); raises EInOutError saying why it cannot be read.
LogReplayStats ReplayRawLogFile(const QString& fileName, TRMON& decoder, InputDrain& drain);

// One CSV line per car in RankOrder order after the ranks were computed, with the header
// "Car,Class,Laps,BestLapMs,BestLapNr,PitStops,Stints,Status,Rank"; times in plain ms, CR LF lines;
// a car without a best lap leaves BestLapMs and BestLapNr empty.
QByteArray SessionSummaryCsv(Session& session);
