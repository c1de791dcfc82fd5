#pragma once

// The display types of the clock windows without the window: each tick computes the big label's
// text, its colours and the window caption from the model, the clock's own fields and a time of day
// that the caller injects (the displayed session's time-of-day text by default). Times of day are
// read in their fixed forms "h:mm:ss[.zzz] [AM|PM]", never through the locale.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "utils/Colours.h"

struct Session;

enum class ClockType {
  TimeOfDay,
  ElapsedTime,
  SessionTime,
  TimeToGo,
  TTGatSF,
  CurrentTotalLaps,
  TeamCurrentTotalLaps,
  LapsToGo,
  TeamLapsToGo,
  GreenTime,
  YellowTime,
  RedTime,
  CountdownTo,
  CountDownFrom,
  PenaltyClock,
  GuaranteedGreenTime,
  Weather,
  BioMetric,
  CurrentFlagTime,
  PreviousFlagTime,
  LapTimer,
  LapCountDownTimer,
  BestLapCountdownTimer,
  TotalPasses,
  ManufacturerPoints,
  TrackCar,
  MostImproved,
  Fueling,
  EventName,
  TrackName,
  SessionName,
  Date,
  PitTimer,
  PitLaunchTimer
};

// The menu item and caption of each type, in the menu's order.
struct ClockTypeInfo {
  ClockType Type;
  const char* Item;     // "mnuTimeOfDay"
  const char* Caption;  // "Time Of Day"
};
const std::vector<ClockTypeInfo>& ClockTypeTable();
const ClockTypeInfo& InfoOf(ClockType type);

struct ClockStage {
  double Time = 0.0;  // seconds of countdown left
  TColor Color = clWhite;
};

// A fraction of a day from "h:mm[:ss[.zzz]] [AM|PM]" (also "17:30:00"); unset when it is none.
std::optional<double> ParseTimeOfDay(const QString& text);
// A date-time from "yyyy-mm-dd h:mm:ss", "m/d/yyyy h:mm:ss AM", or a time of day alone.
std::optional<double> ParseDateTime(const QString& text);
// "h:mm:ss AM" of a fraction of a day (12-hour form), for captions.
QString TimeOfDayText12(double dayFraction);

// The clock's fields and what it shows.
struct ClockState {
  ClockType Type = ClockType::TimeOfDay;
  TColor BackColor = clWhite;
  TColor WhiteFlagColor = clWhite;
  TColor CheckeredFlagColor = clWhite;
  double TargetTime = 0.0;      // date-time; 1 or less: a time of day only
  int32_t StartMark = 0;        // ms (elapsed target), -1 once anchored; guaranteed green: ms x scale
  int32_t GuaranteedGreen = 0;  // ms x time scale
  std::vector<ClockStage> Stages;
  int32_t MinPitTime = 0;    // ms x time scale
  int32_t BoxToOutTime = 0;  // ms x time scale
  QString FollowCar;         // the followed car's number; empty: the team car
  bool HideBorders = false;
  // Penalty: the countdown waits for the green flag; the tick starts it.
  bool PenaltyWaiting = false;
  double PenaltyDuration = 0.0;  // fraction of a day

  // What the window shows.
  QString Label = QStringLiteral("00:00:00");
  TColor LabelColor = clWhite;
  TColor FontColor = clBlack;
  QString Caption = QStringLiteral("Clock");
  bool WordWrap = false;
};

// The time of day the countdown types compare with (fraction of a day); unset when unknown. The
// default reads the displayed session's TimeOfDayText.
using TimeOfDaySource = std::function<std::optional<double>()>;
std::optional<double> DisplayedTimeOfDay(Session& session);

// One tick of the clock's type (the frame around it is the window's).
void ClockTick(Session& session, ClockState& clock, const TimeOfDaySource& now);
void ClockTick(Session& session, ClockState& clock);  // by the session's displayed time of day

// Choosing a type from the menu: the label's fixed colours, the caption.
void SetClockType(Session& session, ClockState& clock, ClockType type);

// The setters' computations behind their prompts; false (and the state unchanged) on a bad answer.
// Countdown to: an answer with "A", "P" or "M" is a time of day, otherwise an elapsed time.
bool SetCountdownTo(ClockState& clock, const QString& answer);
// Count Down from: now + the duration; 24 hours or more is refused.
bool SetCountDownFrom(ClockState& clock, const QString& answer, const TimeOfDaySource& now);
// Penalty: the duration to count once the flag is green; the default answer by the session code.
QString PenaltyDefault(Session& session, const ClockState& clock, const TimeOfDaySource& now);
QString PenaltyDefault(Session& session, const ClockState& clock);
bool SetPenalty(ClockState& clock, const QString& answer);
// Guaranteed green: the green time to count from (empty: the current) and the amount.
void SetGuaranteedGreen(Session& session, ClockState& clock, const QString& initialGreen, const QString& amount);
// Transparency in percent to an alpha value: at least 10; unset for a bad answer.
std::optional<int> AlphaFromPercent(const QString& answer);
