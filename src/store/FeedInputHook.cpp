#include "store/FeedInputHook.h"

#include <utility>

namespace {

struct Hook {
  std::function<void()> pause;
  std::function<void()> resume;
};

Hook& TheHook() {
  static Hook hook;
  return hook;
}

}  // namespace

void SetFeedInputHook(std::function<void()> pause, std::function<void()> resume) {
  TheHook() = Hook{std::move(pause), std::move(resume)};
}

FeedInputPause::FeedInputPause() {
  const Hook& hook = TheHook();
  if (hook.pause) hook.pause();
  // The resume in force at the pause is the one that must run, even if the hook changes meanwhile.
  resume_ = hook.resume;
}

FeedInputPause::~FeedInputPause() {
  if (resume_) resume_();
}
