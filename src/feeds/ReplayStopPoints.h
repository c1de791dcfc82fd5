#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/SessionRecords.h"

// Where a replay pauses (Play Until) or where a jump ends (Jump To): a leader lap, a session time,
// a time of day or a flag. Several may be armed at once; each fires once and is then cleared.
struct ReplayStopPoints {
  int32_t StopLap = -1;          // the leader's lap count; -1 = none
  int32_t StopElapsedTime = -1;  // session time in seconds; -1 = none
  int32_t StopTimeOfDay = -1;    // seconds after midnight; -1 = none
  QString StopFlag;              // a flag letter or a whole track status; empty = none

  // The session's values when a log was opened, and whether the log has moved each since: until it
  // has, the values are those of the session before and a stop point does not test them.
  int32_t OpenLeaderLap = 0;
  double OpenElapsedTime = 0;
  int64_t OpenTimeOfDay = 0;
  bool LapMoved = true;
  bool ElapsedTimeMoved = true;
  bool TimeOfDayMoved = true;

  bool AnyArmed() const { return StopLap >= 0 || StopElapsedTime >= 0 || StopTimeOfDay >= 0 || !StopFlag.isEmpty(); }
};

// A log was opened: the session's lap, session time and time of day are held until the log moves them.
void StartReplayLog(ReplayStopPoints& stops, const TSessionInfo& session);

// The form an answer was read as; only that stop point changes.
enum class StopPointForm { Lap, ElapsedTime, TimeOfDay, Flag };

// The default text of both prompts: the last set of lap, session time, time of day and flag, in the
// form an answer takes (SetStopPointFromText reads it back as the same stop).
QString StopPointDefaultText(const ReplayStopPoints& stops);

// Reads an answer: "TOD=" and a time, a time with ":", a text starting with a capital C, G, K, R or
// Y (kept as typed), else a lap number. A text that cannot be read disarms that stop point (-1).
StopPointForm SetStopPointFromText(ReplayStopPoints& stops, const QString& answer);

// As SetStopPointFromText for Jump To, which then searches the point afresh: a time of day clears
// the live time of day, a session time the live session time, a flag sets the live status to "U".
StopPointForm SetJumpPointFromText(ReplayStopPoints& stops, const QString& answer, TSessionInfo& live);

// Whether a track status matches a stop flag: one letter matches the status's first letter or the
// whole status, a longer text the whole status; case is ignored; an empty status never matches.
bool StopFlagMatches(const QString& stopFlag, const QString& flagStatus);

// The duration at the end of a stop message, "h:nn:ss.zzz".
QString StopDurationText(int64_t ms);

// Tests the armed stop points against the session in the order lap, session time, flag, time of day.
// A lap, session time or time of day the log has not yet moved since it was opened is not tested.
// Each that fires is cleared and gives its message, ending with the duration; an empty list when
// none fired.
QStringList TestReplayStopPoints(ReplayStopPoints& stops, const TSessionInfo& session, int64_t durationMs);

// Whether TestReplayStopPoints would fire now, without firing: the replay's drain asks it after
// every line. Notes the values the log has moved, as the test does.
bool StopPointReached(ReplayStopPoints& stops, const TSessionInfo& session);

// The message when a jump reached the end of the log without finding its point.
QString JumpPointNotFoundText(int64_t durationMs);
