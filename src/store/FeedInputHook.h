#pragma once

// How store commands hold the feed input still while they replace the session under it. The feed
// input thread lives above the store, so the shell hands its counted Pause/Resume in here; until it
// does, pausing does nothing.

#include <functional>

void SetFeedInputHook(std::function<void()> pause, std::function<void()> resume);

// Pauses the feed input for its lifetime: resumed on every way out, an error included.
class FeedInputPause {
 public:
  FeedInputPause();
  ~FeedInputPause();
  FeedInputPause(const FeedInputPause&) = delete;
  FeedInputPause& operator=(const FeedInputPause&) = delete;

 private:
  std::function<void()> resume_;
};
