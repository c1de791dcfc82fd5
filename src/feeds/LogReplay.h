#pragma once

// Replays a raw session log at full speed: its feed lines go through the shared feed buffer and the
// drain as live input would; the program's own marker lines ("***") are skipped. The headless tool
// and the golden replay tests share it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

struct Session;

class InputDrain;
class QIODevice;
class TRMON;

struct LogReplayStats {
  int64_t Lines = 0;        // feed lines handed to the buffer
  int64_t MarkerLines = 0;  // the program's own lines, skipped
  int64_t Packets = 0;      // packets the decoder took (its incount grew by this)
  int64_t ErrorLogEntries = 0;
  int64_t PastSentAgainEntries = 0;  // of them, bursts of records of the past sent again, passed over
  double Seconds = 0;                // wall time of the replay
};

// Lines handed to the buffer before each drain: a replay catches up as a live drain that fell
// behind does, in large bursts (each drain is one database commit).
inline constexpr int32_t kReplayLinesPerDrain = 4096;

// No record is longer than this: a longer line is dropped and logged.
inline constexpr qsizetype kMaxReplayLineBytes = qsizetype(16) << 20;

// The one road of a raw log into the drain, for the main window's Play and the headless tool alike:
// the log's lines, cut at CR LF, LF or CR alike (the program's marker lines "***" and blank lines
// skipped, a line longer than kMaxReplayLineBytes dropped and logged), each handed on with CR LF.
// A burst of lines ends after kReplayLinesPerDrain lines and after a new run's line ("$B"), so
// that a new session begins a drain of its own: wherever a replay is played, its drains are the same.
class LogFeeder {
 public:
  LogFeeder(TRMON& decoder, InputDrain& drain);
  ~LogFeeder();
  LogFeeder(const LogFeeder&) = delete;
  LogFeeder& operator=(const LogFeeder&) = delete;

  // Reads `device` from where it stands (kept by the feeder when given as its owner); `name`
  // names it in the error raised when it cannot be read.
  void Open(QIODevice& device, const QString& name);
  void Open(std::unique_ptr<QIODevice> device, const QString& name);
  void Close();
  bool IsOpen() const { return device_ != nullptr; }
  // No line is left: nothing taken back, and the device read to its end.
  bool AtEnd();

  // The next line of the log, ended by CR LF; false at the end. Raises EInOutError when the
  // device fails.
  bool NextLine(QByteArray& line);
  // Whether the last line came from the lines taken back, not from the log.
  bool LastLineTakenBack() const { return takenBack_; }
  // Lines read but not decoded go back, to be read again before the rest of the log.
  void TakeBack(const QByteArray& lines);
  // The bytes taken back and not yet read again.
  qsizetype TakenBackSize() const { return pending_.size() - pendingAt_; }
  // Whether the burst ends with `line`, the burst's `linesInBurst`-th.
  static bool EndsBurst(QByteArrayView line, int32_t linesInBurst);
  // Reads the lines of one burst, hands them to the feed buffer and drains it; the lines handed
  // (0 at the end of the log).
  int32_t FeedBurst();
  // Feeds every burst to the end of the log, then drains what is left and settles the records held.
  // A `stopAfterBurst` that answers true ends the replay there, the rest unread and nothing settled.
  LogReplayStats FeedToEnd(const std::function<bool()>& stopAfterBurst = {});

  const LogReplayStats& Stats() const { return stats_; }

 private:
  bool NextLineView(QByteArrayView& line);
  bool ReadPiece();

  TRMON& decoder_;
  InputDrain& drain_;
  std::unique_ptr<QIODevice> owned_;
  QIODevice* device_ = nullptr;
  QString name_;
  QByteArray carry_;  // read from the device, not yet cut into lines from carryAt_
  qsizetype carryAt_ = 0;
  bool deviceEnded_ = false;
  bool skipping_ = false;  // inside a line too long to be a record, up to its end
  QByteArray pending_;     // lines taken back, each ended by CR LF
  qsizetype pendingAt_ = 0;
  bool takenBack_ = false;
  QByteArray peeked_;  // the line AtEnd read ahead, with its CR LF
  bool peekedOut_ = false;
  QByteArray burst_;
  LogReplayStats stats_;
};

// Replays the log text (lines ended by CR LF, LF or CR alike; single-byte text).
LogReplayStats ReplayRawLog(const QByteArray& log, TRMON& decoder, InputDrain& drain);
// The same from a device, read a piece at a time (memory stays that of a piece, whatever the log's
// size); a line longer than kMaxReplayLineBytes is dropped and logged. Raises EInOutError naming
// `name` when the device fails.
LogReplayStats ReplayRawLogDevice(QIODevice& device, const QString& name, TRMON& decoder, InputDrain& drain);
// The same from a file, opened as OpenReplayLog opens it (a plain log, a gzip file, a ZIP archive's
// log); raises EInOutError saying why it cannot be read.
LogReplayStats ReplayRawLogFile(const QString& fileName, TRMON& decoder, InputDrain& drain);

// One CSV line per car in RankOrder order after the ranks were computed, with the header
// "Car,Class,Laps,BestLapMs,BestLapNr,PitStops,Stints,Status,Rank"; times in plain ms, CR LF lines;
// a car without a best lap leaves BestLapMs and BestLapNr empty.
QByteArray SessionSummaryCsv(Session& session);
