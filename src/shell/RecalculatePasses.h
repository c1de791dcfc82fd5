#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "views/core/ReplayPacer.h"

struct Session;

// The "Recalculate Passes" command without its window: counts every car's on-track passes afresh
// from the crossing log and reports where it is through a caption.

struct RecalculatePassesReport {
  int32_t iterations = 0;  // crossing pairs counted
  double seconds = 0;
  QString message;  // "Recalculate Passes (n iterations) took s s."
};

struct RecalculatePassesHooks {
  std::function<int64_t()> nowMs = SteadyClockMs;
  // "Calculating Passes: #" car " (" place "/" cars ") Lap " lap, at most ten times a second:
  // setting a window title for every lap of a 24-hour race is what would make it slow.
  std::function<void(const QString& caption)> caption;
};

inline constexpr int64_t kPassesCaptionIntervalMs = 100;

RecalculatePassesReport RecalculatePassesWithProgress(Session& session, const RecalculatePassesHooks& hooks);
