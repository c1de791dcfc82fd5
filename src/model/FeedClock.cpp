#include "model/FeedClock.h"

namespace {

std::function<TDateTime()>& Source() {
  static std::function<TDateTime()> source;
  return source;
}

}  // namespace

TDateTime FeedNow() {
  const auto& source = Source();
  return source ? source() : Now();
}

void SetFeedClock(std::function<TDateTime()> clock) { Source() = std::move(clock); }

bool FeedClockFollowsLog() { return static_cast<bool>(Source()); }
