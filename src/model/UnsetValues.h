#pragma once

// The values the feeds and the model hold for "nothing yet". None of them is ever shown: an unset
// time, date, lap or position is an empty cell on screen, in print and in CSV. Every window asks
// these, so that one rule decides what counts as set.

#include <cstdint>

// The feed's "no time": 59:59.999 (times are ms x the session's time scale).
inline constexpr int64_t kUnsetTime = 3599999;
// Laps to go, a lap or a position that nothing filled: the feed's laps to go of a timed session.
inline constexpr int32_t kUnsetLapCount = 99999;

// A time above 0 and below 59:59.999 at the time scale (0 counts as 1).
constexpr bool IsSetTime(int64_t time, int64_t timeScale = 1) {
  return time > 0 && time < kUnsetTime * (timeScale < 1 ? 1 : timeScale);
}
// The same for a time in seconds (report tables keep seconds).
constexpr bool IsSetSeconds(double seconds) { return seconds > 0 && seconds < kUnsetTime / 1000.0; }
// A lap number or a place: 1 or more, below the "not counted" marker.
constexpr bool IsSetLap(int64_t lap) { return lap >= 1 && lap < kUnsetLapCount; }
constexpr bool IsSetPosition(int64_t position) { return position >= 1 && position < kUnsetLapCount; }
// A count of laps that may be 0 (laps to go at the finish), below the marker.
constexpr bool IsSetLapCount(int64_t laps) { return laps >= 0 && laps < kUnsetLapCount; }
// A date-time as days since 30 December 1899 whose date is known: day 0 is the empty date of a
// never-written value or of a time of day the feed gave without its date (shown as the time alone).
constexpr bool IsSetDate(double days) { return days >= 1.0; }
// A time of day counted in days from midnight of the session's day: the whole days are those the
// session ran past midnight (a 24-hour race), no date of the calendar, whose values lie past 1900.
constexpr bool IsSessionDayTime(double days) { return days > 0 && days < 367.0; }
