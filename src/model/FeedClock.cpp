/*
 * Keeps three replaceable clock functions for the whole process and answers from them, falling
 * back to the computer's time or to 0 when none is set.
 */
#include "model/FeedClock.h"

namespace {

std::function<TDateTime()>& Source() {
  static std::function<TDateTime()> source;
  return source;
}

std::function<bool()>& Known() {
  static std::function<bool()> known;
  return known;
}

std::function<TDateTime()>& Capture() {
  static std::function<TDateTime()> capture;
  return capture;
}

}  // namespace

void SetFeedCaptureClock(std::function<TDateTime()> capture) { Capture() = std::move(capture); }

TDateTime FeedCaptureTime() {
  const auto& capture = Capture();
  return capture ? capture() : 0.0;
}

TDateTime FeedNow() {
  const auto& source = Source();
  return source ? source() : Now();
}

// Both are replaced together, so leaving out known also drops the earlier replay's test, and
// FeedClockKnown then returns true.
void SetFeedClock(std::function<TDateTime()> clock, std::function<bool()> known) {
  Source() = std::move(clock);
  Known() = std::move(known);
}

bool FeedClockFollowsLog() { return static_cast<bool>(Source()); }

bool FeedClockKnown() {
  const auto& known = Known();
  return !Source() || !known || known();
}
