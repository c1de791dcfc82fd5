/*
 * Turns playback speed, time since a mark and feed buffer length into one step after a replayed
 * line, then carries it out. AfterLine asks DecidePace for the step and runs it through the hooks,
 * moving the mark when the step asks for it. DecidePace itself keeps no state, so the mark held by
 * ReplayPacer is all that links one line to the next.
 */
#include "views/core/ReplayPacer.h"

#include <QElapsedTimer>
#include <cmath>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

int64_t SteadyClockMs() {
  // Initialised once, on the first call, so all callers measure from the same origin.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

double CorrectedPlaybackSpeed(double speed) { return std::isfinite(speed) && speed > 0 ? speed : 1.0; }

QString PlaybackSpeedCaption(double speed) {
  return QStringLiteral("Speed [") + FormatGeneral(speed, 15, DecimalSeparator()) + QStringLiteral("x]");
}

PaceStep DecidePace(double speed, double elapsedSeconds, bool lineHasHeartbeat, int64_t bufferLength) {
  PaceStep step;
  if ((speed >= 50 && elapsedSeconds <= 5) || (speed >= 40 && elapsedSeconds <= 1)) {
    step.action = PaceAction::NextLine;
    step.testStops = false;
    return step;
  }
  // Must precede the test for 40 and above, which 99 also meets; only an elapsed time above 5 s
  // gets here.
  if (speed == 99) {
    step.action = PaceAction::Progress;
    step.resetMark = true;
    return step;
  }
  if (speed >= 40) {
    step.action = PaceAction::Pump;
    step.resetMark = true;
    return step;
  }
  if (speed > 20) {
    step.action = PaceAction::Pump;
    return step;
  }
  // Speed 20 exactly fails both speed tests, so it waits only when the buffer is over its limit.
  if ((lineHasHeartbeat && speed < 20) || bufferLength > kReplayBufferWaitChars) {
    // One heartbeat is one second of the session: what is left of that second, scaled by the speed.
    const int64_t ms = Round(elapsedSeconds * 1000.0);
    // At speed 2 with 400 ms elapsed, 600 / 2 / 10 gives 30 waits of 10 ms. Past a full second the
    // result is negative and no wait follows, though the mark still moves.
    const double n = static_cast<double>(1000 - ms) / speed / 10.0;
    step.action = PaceAction::Wait;
    step.resetMark = true;
    step.waits = n > 0 ? static_cast<int32_t>(std::min(n, 100000.0)) : 0;
    return step;
  }
  return step;
}

QString ReplayProgressCaption(int64_t bytesRead, int64_t fileSize) {
  // Both counts round up: 300 bytes make 3 blocks, and 128 bytes read show as 1/3 - 33%. An empty
  // file gives 0/0 and 0%.
  const int64_t total = std::max<int64_t>(0, (fileSize + kReplayProgressBlock - 1) / kReplayProgressBlock);
  const int64_t read = std::clamp<int64_t>((bytesRead + kReplayProgressBlock - 1) / kReplayProgressBlock, 0, total);
  const int64_t percent = total > 0 ? Round(static_cast<double>(read) / static_cast<double>(total) * 100.0) : 0;
  return QStringLiteral("Replay (") + QString::number(read) + u'/' + QString::number(total) + QStringLiteral(" - ") +
         QString::number(percent) + QStringLiteral("%)");
}

bool LineHasHeartbeat(const QByteArray& line) { return line.contains("$F"); }

bool ContinueReplayBurst(double speed, QByteArrayView line, int32_t linesInBurst) {
  return speed > 20 && !LogFeeder::EndsBurst(line, linesInBurst);
}

ReplayPacer::ReplayPacer(Hooks hooks) : hooks_(std::move(hooks)) {
  // The clock is called without a check, unlike the other hooks, so an empty one is replaced
  // before the first mark.
  if (!hooks_.nowMs) hooks_.nowMs = SteadyClockMs;
  markMs_ = hooks_.nowMs();
}

void ReplayPacer::Mark() { markMs_ = hooks_.nowMs(); }

double ReplayPacer::ElapsedSeconds() const { return static_cast<double>(hooks_.nowMs() - markMs_) / 1000.0; }

bool ReplayPacer::AfterLine(double speed, const QByteArray& line, int64_t bufferLength, int64_t bytesRead,
                            int64_t fileSize) {
  const PaceStep step = DecidePace(speed, ElapsedSeconds(), LineHasHeartbeat(line), bufferLength);
  // A pump counts towards the next period; a wait ends the heartbeat's second.
  if (step.resetMark && step.action != PaceAction::Wait) Mark();
  switch (step.action) {
    case PaceAction::NextLine:
    case PaceAction::Nothing: break;
    case PaceAction::Progress:
      if (hooks_.progress) hooks_.progress(ReplayProgressCaption(bytesRead, fileSize));
      break;
    case PaceAction::Pump:
      if (hooks_.processMessages) hooks_.processMessages();
      break;
    case PaceAction::Wait:
      for (int32_t i = 0; i < step.waits; ++i) {
        if (hooks_.sleep) hooks_.sleep(10);
        if (hooks_.processMessages) hooks_.processMessages();
      }
      break;
  }
  // Marking after the waits keeps the time slept out of the next elapsed time.
  if (step.resetMark && step.action == PaceAction::Wait) Mark();
  return step.testStops;
}
