#pragma once

// The pit stop settings of the Pit Stops page: the time a stop costs, the post-pit range, the
// refuelling rate, the minimum pit-lane time of a stop, the pit windows' thresholds and the team
// car's own average lap time. Each takes an edit's text and sets its global at once.

#include <QString>
#include <cstdint>

struct Session;

// Which edit failed (turns red), none when all three were taken.
enum class PitTimeEdit { None, PitTime, Range, FuelRate };
// Pit time and range in seconds, the fuel rate in gallons (litres under metric units) per second.
// Values before a failing edit stay taken.
PitTimeEdit ApplyPitTimes(const Session& session, const QString& pitTime, const QString& range,
                          const QString& fuelRate);

// The minimum pit-lane time of a stop in seconds; false (nothing changed) when it is no number.
bool SetMinimumPitStopTimeText(const Session& session, const QString& seconds);

// A threshold in laps; false with the message to show when the text is no whole number.
bool ApplyThreshold(const QString& text, int32_t& threshold, QString& message);

// The team car's custom average lap: "1:45.250" or 105.25 seconds when checked, 0 when not. False
// when there is no team car or the text is unreadable (nothing stored).
bool ApplyOverrideLapTime(Session& session, bool checked, const QString& text);
