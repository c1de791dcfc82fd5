#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "feeds/LogReplay.h"

// How the Play loop of a raw log replay paces itself after each line: by the playback speed, the
// time since the last pump or wait (the mark), whether the line was a heartbeat ("$F") and how full
// the feed buffer is. Window-free: the loop hands in its clock and what pumping and sleeping mean.

// Milliseconds on a steady clock, from any origin.
int64_t SteadyClockMs();

// A speed of 0 or less (or not a number) plays at real time.
double CorrectedPlaybackSpeed(double speed);
// "Speed [" speed "x]", the speed in general notation with the user's decimal separator.
QString PlaybackSpeedCaption(double speed);

// What the loop does after a line. The rows are tried in order; the first that matches applies.
enum class PaceAction {
  NextLine,  // next line at once, without the stop tests (fast speeds within their pump period)
  Progress,  // speed 99: show the progress caption, no pump
  Pump,      // process pending window messages
  Wait,      // `waits` times: sleep 10 ms and pump
  Nothing,   // slow speeds between heartbeats
};

struct PaceStep {
  PaceAction action = PaceAction::Nothing;
  bool resetMark = false;  // mark := now (after the waits for Wait)
  bool testStops = true;   // false only for NextLine
  int32_t waits = 0;       // Wait only
};

// Above this many characters in the feed buffer a slow replay waits even between heartbeats.
inline constexpr int64_t kReplayBufferWaitChars = 32000;
// Bytes per progress block of the speed-99 caption.
inline constexpr int64_t kReplayProgressBlock = 128;

// The pacing table. elapsedSeconds is the time since the mark.
PaceStep DecidePace(double speed, double elapsedSeconds, bool lineHasHeartbeat, int64_t bufferLength);

// "Replay (" blocks read "/" blocks of the file " - " percentage "%)", in 128-byte blocks.
QString ReplayProgressCaption(int64_t bytesRead, int64_t fileSize);

// True when the line holds a heartbeat record.
bool LineHasHeartbeat(const QByteArray& line);

// Whether the Play loop may read the next line before draining. Above 20 times ("fast as possible")
// the lines reach the drain in the bursts the headless tool's replay drains (LogFeeder::EndsBurst:
// at most kReplayLinesPerDrain lines, a new run's line "$B" last, so that the new-session question
// finds nothing of the new run behind it); slower speeds drain every line as it is paced.
bool ContinueReplayBurst(double speed, QByteArrayView line, int32_t linesInBurst);

// The pacing of one run of the Play loop: holds the mark and carries out the steps.
class ReplayPacer {
 public:
  struct Hooks {
    std::function<int64_t()> nowMs = SteadyClockMs;
    std::function<void()> processMessages;                 // pump pending window messages
    std::function<void(int32_t ms)> sleep;                 // block the loop
    std::function<void(const QString& caption)> progress;  // the "Replay" menu caption
  };

  explicit ReplayPacer(Hooks hooks);

  // mark := now; the Play loop calls it when a run starts.
  void Mark();
  // Paces after one line; true when the stop points are to be tested now.
  bool AfterLine(double speed, const QByteArray& line, int64_t bufferLength, int64_t bytesRead, int64_t fileSize);
  // Seconds since the mark.
  double ElapsedSeconds() const;

 private:
  Hooks hooks_;
  int64_t markMs_ = 0;
};
