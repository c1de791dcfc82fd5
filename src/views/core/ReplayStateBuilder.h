#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/SessionRecords.h"
#include "platform/DateTime.h"
#include "views/core/ReplayPacer.h"

struct Session;

// The replay remote's look back into the session in memory: the replay state (ReplayState) rebuilt
// for one session time from the live model, which it never changes. Times ("targets") are in
// ms x the live session's time scale, as every stored time.

struct ReplayClock {
  std::function<int64_t()> steadyMs = SteadyClockMs;      // measures the rebuild
  std::function<TDateTime()> now = [] { return Now(); };  // the wall-clock time in the notes
};

// What a rebuild tells the remote's status bar.
struct ReplayRebuild {
  bool active = false;           // the views now show the snapshot
  QString replayTimeText;        // panel 0: the target as session time
  QStringList missingCrossings;  // "No Line Crossing Found for Car #..." per car
  QString took;                  // "Took n ms at h:mm:ss.zzz" when the rebuild took over 10 ms
  double tookMs = 0;
  // The text for panel 1 after this rebuild (the last note), empty when none.
  QString Note() const;
};

// Rebuilds ReplayState for `target` and points the display arrays at it. A negative target ends the
// snapshot (ReplayState.Active false; the next display pass shows the live session again).
ReplayRebuild BuildReplayState(Session& shown, int64_t target, const ReplayClock& clock = {});

// The rebuild looks the cars' laps up in summaries kept between rebuilds; false walks every lap
// (the tests compare both).
extern bool ReplayLapSummaries;

// Back to live: the snapshot is no longer shown.
void ReturnReplayToLive(Session& shown);

// Points DisplayCompetitors, DisplayOrder and DisplaySessionInfo at the snapshot while it is active,
// else at the live data.
void PointDisplayArrays(Session& session);

// ---- The target of each way of moving the replay ----

// "Go To": the answer as a session time; no value when it cannot be read (an empty answer is 0).
std::optional<int64_t> GoToReplayTarget(const QString& answer, const TSessionInfo& live);
QString InvalidReplayTimeText(const QString& answer);
// Default of the "Go to time" prompt: the snapshot's session time with the live digits.
QString GoToReplayDefaultText(Session& shown);
inline constexpr const char* kGoToCaption = "Go to time";
inline constexpr const char* kGoToPrompt = "Elapsed Time";

// The position slider: position / max of the live session time. None while max is 0 or less (a
// window without width has no steps to divide by).
std::optional<int64_t> SliderReplayTarget(int32_t position, int32_t max, const TSessionInfo& live);
// The slider position that shows target, within 0 .. max; none while the live session time is 0.
std::optional<int32_t> SliderPositionForTarget(int64_t target, int32_t max, const TSessionInfo& live);

// One timer tick: speed steps of intervalMs from the snapshot's session time (negative = back).
int64_t TimerReplayTarget(int32_t speed, int32_t intervalMs, double replaySeconds, const TSessionInfo& live);

// The speed edit's text as a slider position: none for "", "0" and text that is not an integer.
std::optional<int32_t> ReplaySpeedFromText(const QString& text);

// The flag period in force at target: the last period started (not at 0) by then, else the last of
// the leading periods that start at 0. -1 without periods.
int32_t ReplayFlagPeriodIndex(const ArrayOfFlagInfo& periods, int64_t target);
