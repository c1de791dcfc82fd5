// The heartbeat of the results feed, $F: clocks, track status, end of session and flag statistics.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/PitStints.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "store/RowWriters.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "model/SessionChanges.h"
#include "model/SortedOrders.h"
#include "model/StandingsRounds.h"
#include "model/UnsetValues.h"

namespace {

void ResetFlagTotals(Session& live) {
  TSessionInfo& session = live.LiveSessionInfo;
  session.GreenTime = 0;
  session.YellowTime = 0;
  session.RedTime = 0;
  session.GreenLaps = 0;
  session.YellowLaps = 0;
}

const QString kZeroTime = QStringLiteral("00:00:00");

int32_t Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

// Time texts hold digits, ":", "." and blanks only; anything else does not read as a time.
bool LooksLikeTime(const QString& text) {
  for (const QChar c : text)
    if (!c.isDigit() && c != u':' && c != u'.' && c != u' ' && c != u'-') return false;
  return !TrimView(text).isEmpty();
}

// The session's time of day text as seconds, for the steps of the record that read it again.
double SetTimeOfDay(Session& live, const QString& field) {
  TSessionInfo& session = live.LiveSessionInfo;
  session.TimeOfDayText = field;
  session.TimeOfDayText.remove(u'.');
  const double seconds = FeedTimeToSeconds(session.TimeOfDayText);
  session.TimeOfDay = Round(seconds * 1000.0 * Scale(live));
  return seconds;
}

// Period totals are whole ms x TimeScale, like every stored session time.
int32_t TotalMs(Session& session, double seconds) { return CheckedInt32(Round(seconds * 1000.0 * Scale(session))); }

// Cars still running after the checkered flag (safety cars do not count).
int32_t CarsStillRunning(Session& session) {
  int32_t running = 0;
  for (int32_t i = 1; i < session.DisplayOrder.Length(); ++i) {
    const int32_t index = session.DisplayOrder[i].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(index)) continue;
    const TCompetitorInfo& car = session.DisplayCompetitors[index];
    if (car.Status == u"Active" && car.ClassName != u"Safety") ++running;
  }
  return running;
}

// The race leader when it completed a lap no more than a flag's latency before (or after) the
// session time of the record: the feed's heartbeat carries the flag up to a second after the
// crossing, and its session time has whole seconds. -1 otherwise.
int32_t LeaderAtTheLineJustNow(Session& live) {
  const TSessionInfo& session = live.LiveSessionInfo;
  if (session.RunType != u"R" || live.RankOrder.Length() <= 1) return -1;
  const int32_t leader = live.RankOrder[1].CompetitorIndex;
  if (!live.LiveCompetitors.InRange(leader) || live.LiveCompetitors[leader].Laps < 1) return -1;
  constexpr double kFlagLatency = 2.0;
  const double crossed = static_cast<double>(live.LiveCompetitors[leader].ElapsedTime) / 1000.0 / TimeScaleOf(session);
  return std::fabs(session.ElapsedTime - crossed) <= kFlagLatency ? leader : -1;
}

}  // namespace

void TRMON::EndSession(QString& flag, const QString& sessionTimeText) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  session.LastFlagStatus = QStringLiteral("C");
  UpdateFlagStatistics(QStringLiteral("COLD"), sessionTimeText);
  session.SessionStatus = QStringLiteral("Finished");
  session.EstimatedLapsToGo = 0;
  flag = QStringLiteral("U");
  StintsAtChequer(TheSession(), true);
}

void TRMON::EndOfSessionRules(QString& flag, const QString& sessionTimeText) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  const TDateTime now = Clock();
  if (session.FlagStatus == u"U") {
    flag = QStringLiteral("U");
  } else if (session.ElapsedTime == 0) {
    flag = QStringLiteral("U");
    session.SessionStatus = QStringLiteral("Waiting to Begin");
    session.RaceTimeText = QStringLiteral("0");
    ResetFlagTotals(TheSession());
    session.FirstCarToTakeChecker = -1;
    CheckeredTime = 0;
  } else if (CheckeredTime == 0) {
    CheckeredTime = now;
    flag = QStringLiteral("K");
    const int32_t winner = LeaderAtTheLineJustNow(TheSession());
    if (winner >= 0) {
      // The flag reached the feed a moment after the leader crossed: the leader took it, and the
      // last car on the lap is the one across the line before it.
      session.FirstCarToTakeChecker = winner;
      const double crossed =
          static_cast<double>(TheSession().LiveCompetitors[winner].ElapsedTime) / 1000.0 / Scale(TheSession());
      session.LastCarOnLap = FindLastCrossingCar(TheSession(), QString(), crossed);
    } else {
      session.FirstCarToTakeChecker = FindNextCrossingCar(TheSession(), QString(), session.ElapsedTime);
      session.LastCarOnLap = FindLastCrossingCar(TheSession(), QString(), session.ElapsedTime);
    }
    if (TheSession().LiveCompetitors.InRange(session.FirstCarToTakeChecker))
      StatsMessage += QStringLiteral(" First Car to take Checker: Car #") +
                      TheSession().LiveCompetitors[session.FirstCarToTakeChecker].RegNr.trimmed() + u' ';
    if (TheSession().LiveCompetitors.InRange(session.LastCarOnLap))
      StatsMessage += QStringLiteral(" Last Car On Lap: Car #") +
                      TheSession().LiveCompetitors[session.LastCarOnLap].RegNr.trimmed() + u' ';
  } else if ((now - CheckeredTime) * MSecsPerDay > EndOfSessionTimeout && session.LastFlagStatus != u"C") {
    CurrentSettings().DebugLogFile.WriteLine(
        QStringLiteral("EndOfSessionTimeout @ ") + FormatDateTime(u"h:nn:ss.zzz", now) +
        QStringLiteral(" - Checkered Flag at:") + FormatDateTime(u"h:nn:ss.zzz", CheckeredTime) +
        QStringLiteral(" LastStatus: ") + session.LastFlagStatus);
    EndSession(flag, sessionTimeText);
  } else if (session.LastFlagStatus != u"C") {
    if (CarsStillRunning(TheSession()) > 0 || session.RunType == u"Q") {
      flag = QStringLiteral("K");
    } else {
      EndSession(flag, sessionTimeText);
      CurrentSettings().DebugLogFile.WriteLine(
          QStringLiteral("EndOfSession - no cars on track after Checkered @ ") + FormatDateTime(u"h:nn:ss.zzz", now) +
          QStringLiteral(" - Session Finished - ") + session.EventName + QStringLiteral(" - ") + session.RunName +
          QStringLiteral(" (") + session.SessionCode + QStringLiteral(") @") +
          FormatDateTime(u"yyyy-mm-dd hh:nn:ss", now) + u' ' + session.FlagStatus + QStringLiteral(" to COLD ***"));
    }
  }
}

void TRMON::ApplyFlagChange(QString& flag, const QString& sessionTimeText) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  // A flag may change every car's status: the track orders read the whole field again.
  ForgetTrackOrderCars(TheSession());
  const QChar first = flag.at(0);
  if (first == u'G' || first == u'g') {
    session.LastFlagStatus = session.FlagStatus;
    CheckeredTime = 0;
    finishSent_ = false;
    UpdateFlagStatistics(flag, sessionTimeText);
    session.YellowFlagSeen = false;
    session.FirstCarToTakeChecker = -1;
    flag = QStringLiteral("G");
    for (TCompetitorInfo& car : TheSession().LiveCompetitors)
      if (IsSafetyCar(car) || car.RegNr.startsWith(u'E')) car.Status = QStringLiteral("Stationed");
  } else if (first == u'Y' || first == u'y') {
    session.LastFlagStatus = session.FlagStatus;
    CheckeredTime = 0;
    finishSent_ = false;
    ++session.NumYellows;
    UpdateFlagStatistics(flag, sessionTimeText);
    session.YellowStartTime = 0;
    for (TCompetitorInfo& car : TheSession().LiveCompetitors) {
      car.FrozenClassLapsBehind = 0;
      car.FrozenLapped = false;
    }
    flag = QStringLiteral("Y");
  } else if (first == u'K' || first == u'F' || first == u'f') {
    flag = QStringLiteral("K");
    if (session.FlagStatus != u"K") {
      session.LastFlagStatus = session.FlagStatus;
      UpdateFlagStatistics(QStringLiteral("Checkered"), sessionTimeText);
      CheckeredTime = Clock();
      StintsAtChequer(TheSession(), false);
    }
    session.EstimatedLapsToGo = 0;
  } else if (first == u'U' || first == u'u') {
    const bool checkered = session.FlagStatus.startsWith(u'K') || session.FlagStatus == u"CHECKERED";
    session.LastFlagStatus = session.FlagStatus;
    if (checkered) {
      UpdateFlagStatistics(QStringLiteral("COLD"), sessionTimeText);
      session.SessionStatus = QStringLiteral("Finished");
      session.EstimatedLapsToGo = 0;
      flag = QStringLiteral("C");
      StintsAtChequer(TheSession(), true);
    } else {
      CheckeredTime = 0;
      flag = QStringLiteral("U");
      session.SessionStatus = QStringLiteral("Waiting to Begin");
      session.RaceTimeText = QStringLiteral("0");
    }
  } else {
    UpdateFlagStatistics(flag, sessionTimeText);
  }
}

void TRMON::FollowFeedDayOffset(const QString& record, double timeOfDaySeconds) {
  Session& live = TheSession();
  const TSessionInfo& session = live.LiveSessionInfo;
  const int64_t elapsedMs = Round(session.ElapsedTime * 1000.0);
  const int64_t todMs = Round(timeOfDaySeconds * 1000.0);
  const int64_t offset = MSecsIntoDay(todMs - elapsedMs);
  const int64_t base = live.FeedDayOffset.value_or(int64_t{session.StartTime});
  const std::optional<int64_t> lastRecord = std::exchange(live.ClockRecordOffset, offset);
  const auto between = [](int64_t to, int64_t from) {
    const int64_t moved = MSecsIntoDay(to - from);
    return moved >= MSecsPerDay / 2 ? moved - MSecsPerDay : moved;
  };
  // The clocks of the record are whole seconds each: a second either way is their rounding, not a
  // change of the time of day.
  constexpr int64_t kRoundingMs = 1500;
  const int64_t moved = between(offset, base);
  if (std::abs(moved) <= kRoundingMs) return;
  live.FeedDayOffset = offset;
  constexpr int64_t kNoticedMs = 60000;
  if (moved >= -kNoticedMs) return;
  // By the clock the feed runs on now the session started that much earlier: the start, and the
  // cars' latest line times told by the clock before, move with it (a passing calibrates the start
  // against them). So do the stops' pit-lane times, which a new pit entry is held against: by the
  // clock before, every entry of the next hour would seem one the car had already passed. The jump
  // is the one between this clock record and the last, both in whole seconds: measured against the
  // start, which the line crossings give to the millisecond, it would take the start's fraction of a
  // second for part of the jump.
  const int64_t jump = lastRecord ? between(offset, *lastRecord) : moved;
  TSessionInfo& info = live.LiveSessionInfo;
  info.StartTime = CheckedInt32(MSecsIntoDay(int64_t{info.StartTime} + jump));
  info.StartDateTime = std::floor(info.StartDateTime) + static_cast<double>(info.StartTime) / MSecsPerDay;
  const double movedDays = static_cast<double>(jump) / MSecsPerDay;
  for (TCompetitorInfo& car : live.LiveCompetitors) {
    if (car.Telemetry.PassingTime > 0) car.Telemetry.PassingTime += movedDays;
    for (TSectionTimes& stop : car.PitStopTimes) {
      if (stop.StartDateTime > 0) stop.StartDateTime += movedDays;
      if (stop.EndDateTime > 0) stop.EndDateTime += movedDays;
    }
  }
  // The standings sent before are of another hour: each car stands on them until scored again.
  BeginStandingsRound(live);
  flagRowsInRound_ = 0;
  roundClock_ = session.ElapsedTime;
  const auto clock = [](int64_t ms) { return SecondsToTimeText(true, 0, static_cast<double>(ms) / 1000.0); };
  Notice(QStringLiteral("time of day back ") + QString::number(offset),
         QStringLiteral("Time of day went back ") + clock(-moved) + QStringLiteral(" (") +
             clock(MSecsIntoDay(base + elapsedMs)) + QStringLiteral(" to ") + clock(todMs) +
             QStringLiteral(") while the session clock ran on"),
         record);
}

void TRMON::ForgetFlagTotalsOfEveningBefore() {
  ResetFlagTotals(TheSession());
  TheSession().LiveSessionInfo.FlagStartTime = roundClock_;
  TheSession().SplicedFeedBegan =
      static_cast<int64_t>(std::llround(roundClock_ * 1000.0 * TimeScaleOf(TheSession().LiveSessionInfo)));
}

void TRMON::NoteConnected() {
  afterConnect_ = true;
  if (pastClockRecords_ > 0)
    TellOncePerRun(QStringLiteral("clock records of the past skipped"),
                   QStringLiteral("*** ") + QString::number(pastClockRecords_) +
                       QStringLiteral(" clock records of the past sent again after a connection was made skipped"),
                   pastClockRecords_);
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  const int64_t tod = FeedTimeToMSecs(session.TimeOfDayText);
  connectedAtTod_ = session.ElapsedTime > 0 && tod > 0 ? tod : -1;
  connectedAtClock_ = std::max(session.ElapsedTime, latestFeedClock_);
  pastClockRecords_ = 0;
}

bool TRMON::PastClockRecord(const QString& timeOfDay, const QString& sessionTime, const QString& record) {
  if (connectedAtTod_ < 0) return false;
  const int64_t tod = FeedTimeToMSecs(timeOfDay);
  if (tod <= 0) return false;
  int64_t behind = MSecsIntoDay(connectedAtTod_ - tod);
  if (behind >= MSecsPerDay / 2) behind -= MSecsPerDay;
  const double clock = LooksLikeTime(sessionTime) ? FeedTimeToSeconds(sessionTime) : 0.0;
  // A time of day gone back while the session clock runs on is a clock set back (a capture joined
  // from two days), not the past: the session clock must not be ahead either. The time of day of
  // the connection itself is the last record's, sent again.
  if (behind >= 0 && clock <= connectedAtClock_) {
    ++pastClockRecords_;
    return true;
  }
  connectedAtTod_ = -1;
  if (pastClockRecords_ > 0)
    TellOncePerRun(
        QStringLiteral("clock records of the past skipped"),
        QStringLiteral("*** ") + QString::number(pastClockRecords_) +
            QStringLiteral(" clock records of the past sent again after a connection was made skipped, up to: ") +
            record,
        pastClockRecords_);
  pastClockRecords_ = 0;
  return false;
}

bool TRMON::FeedClockRewound(const QString& flag, const QString& sessionTime, std::optional<double> sessionClock) {
  // A session time the handler takes (a flag is out) that runs back past the tolerance.
  const bool taken =
      !flag.isEmpty() && flag.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0 && sessionClock.has_value();
  if (!taken) return rewoundFrom_ > 0;
  const double seconds = *sessionClock;
  if (rewoundFrom_ > 0) {
    if (seconds + kFeedClockRewindSeconds < rewoundFrom_) {
      ++rewoundRefused_;
      return true;
    }
    const QString text = QStringLiteral("Feed clock back at ") + sessionTime + QStringLiteral(" under run ") +
                         QString::number(RunNr) + QStringLiteral(": the session clock runs on (") +
                         QString::number(rewoundRefused_) + QStringLiteral(" clock records held)");
    CurrentSettings().DebugLogFile.WriteLine(text);
    WriteErrorLog(text);
    StatsMessage = text;
    rewoundFrom_ = 0;
    rewoundRefused_ = 0;
    return false;
  }
  const double now = TheSession().LiveSessionInfo.ElapsedTime;
  if (now <= 0 || seconds + kFeedClockRewindSeconds >= now) return false;
  // The same run from an earlier time (a server that restarted its log, a link that replays, a clock
  // set back): a new session comes only with a new run number, so the session clock holds until the
  // feed's is back. The records are taken all the same: one sent again is known by what it says (its
  // car, lap and time) and changes nothing, a new one counts whatever the clock says.
  rewoundFrom_ = now;
  rewoundRefused_ = 1;
  const QString text = QStringLiteral("Feed clock went back from ") + SecondsToTimeText(true, 0, now) +
                       QStringLiteral(" to ") + sessionTime + QStringLiteral(" under run ") + QString::number(RunNr) +
                       QStringLiteral(": the session clock holds until it is back (a new run starts a new session)");
  CurrentSettings().DebugLogFile.WriteLine(text);
  WriteErrorLog(text);
  StatsMessage = text;
  return true;
}

void TRMON::ProcessRecordF(const QString& Line) {
  // The heartbeat ends a burst of standings.
  TellPastSentAgain();
  TSessionInfo& session = TheSession().LiveSessionInfo;
  // The fields are cut once, and each clock is read once (a heartbeat comes every second).
  QStringView rest(Line);
  const QStringView delim(delimiter);
  NextFieldView(delim, rest);
  const QString lapsText = NextFieldView(delim, rest).toString();
  const QString timeToGo = NextFieldView(delim, rest).toString();
  const QString timeOfDay = NextFieldView(delim, rest).toString();
  const QString sessionTime = NextFieldView(delim, rest).toString();
  QString flag = NextFieldView(delim, rest).toString();
  if (flag.isEmpty()) flag = rest.toString();
  flag.remove(u'"');
  flag = flag.trimmed();

  int32_t laps = 0;
  if (!ReadFeedInt(lapsText, laps)) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID LapsToGo:") + lapsText);
    laps = 0;
  }
  // The flags, clocks and flag periods of the past sent again stay as they were.
  if (PastClockRecord(timeOfDay, sessionTime, Line)) return;
  const std::optional<double> sessionClock =
      LooksLikeTime(sessionTime) ? std::optional<double>(FeedTimeToSeconds(sessionTime)) : std::nullopt;
  if (sessionClock) latestFeedClock_ = std::max(latestFeedClock_, *sessionClock);
  if (laps == 0 && flag.isEmpty() && timeToGo == kZeroTime && sessionTime == kZeroTime) {
    if (timeOfDay == kZeroTime) return;
    SetTimeOfDay(TheSession(), timeOfDay);
    NoteCaptureLead();
    // A session that ran under a flag and now has none, no clock and no laps to go: the timing
    // system took its flag in without a finish (an elimination race's end). The flag is no longer out.
    if (session.ElapsedTime > 0 && !session.FlagStatus.isEmpty() &&
        QStringView(u"GYR").contains(session.FlagStatus.at(0))) {
      session.LastFlagStatus = session.FlagStatus;
      UpdateFlagStatistics(QStringLiteral("U"), session.RaceTimeText, false);
      session.FlagStatus = QStringLiteral("U");
      Changes(TheSession()).SessionChanged(ModelChange::Flag);
    }
    return;
  }
  if (FeedTimeToMSecs(timeOfDay) == 0) return;
  // The session clock becomes 32-bit milliseconds (x TimeScale) everywhere: a time past them (a
  // number of 20 digits) is damage, refused before it moves anything.
  if (sessionClock && !(std::abs(*sessionClock) * 1000.0 * Scale(TheSession()) <= double(INT32_MAX)))
    throw ERangeError(QStringLiteral("$F session time out of range: ") + sessionTime);
  if (FeedClockRewound(flag, sessionTime, sessionClock)) return;
  const double timeOfDaySeconds = SetTimeOfDay(TheSession(), timeOfDay);
  NoteCaptureLead();

  QString sessionTimeText = sessionTime;
  if (flag.isEmpty() && sessionTime == u"00:59:59.999") sessionTimeText = QStringLiteral("0");
  if (sessionTimeText != session.RaceTimeText && FeedTimeToMSecs(sessionTimeText) > 0 &&
      session.SessionStatus != u"Finished")
    session.SessionStatus = QStringLiteral("In Progress");
  if (flag.isEmpty() || flag.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
    flag = QStringLiteral("U");
  else
    session.RaceTimeText = sessionTimeText;
  const double clockBefore = session.ElapsedTime;
  if (sessionClock && session.RaceTimeText == sessionTime)
    session.ElapsedTime = *sessionClock;
  else if (LooksLikeTime(session.RaceTimeText) || session.RaceTimeText == u"0")
    session.ElapsedTime = FeedTimeToSeconds(session.RaceTimeText);
  // The clock record comes every second: a session clock that moved on by minutes at once means the
  // records between were not received.
  constexpr double kFeedHoleSeconds = 600.0;
  if (clockBefore > 0 && session.ElapsedTime - clockBefore > kFeedHoleSeconds) {
    // Which flag was out in the hole nobody saw: its minutes count under none.
    session.FlagStartTime += session.ElapsedTime - clockBefore;
    if (!packetHoleTold_)
      Notice(QStringLiteral("hole ") + QString::number(clockBefore),
             QStringLiteral("No records for ") + SecondsToTimeText(true, 0, session.ElapsedTime - clockBefore) +
                 QStringLiteral(" of the session (") + SecondsToTimeText(true, 0, clockBefore) +
                 QStringLiteral(" to ") + SecondsToTimeText(true, 0, session.ElapsedTime) + u')',
             Line);
  }
  {
    // The midnights passed since the start day: those between the start's time of day and now's.
    const double todMs = static_cast<double>(session.TimeOfDay) / Scale(TheSession());
    const double days = session.StartTime > 0
                            ? std::round((session.ElapsedTime * 1000.0 + session.StartTime - todMs) / MSecsPerDay)
                            : std::trunc(session.ElapsedTime / 86400.0);
    session.CurrentDateTime = session.StartDate + days + todMs / MSecsPerDay;
  }

  if (flag == u"Finish") {
    if (session.ElapsedTime > 0) finishSent_ = true;
    EndOfSessionRules(flag, sessionTime);
  }

  if (flag != u"U" && session.StartTime <= 0 && session.ElapsedTime > 0) {
    // Joined after one or more midnights: the start lies as many days back.
    const int64_t start = Round((FeedTimeToSeconds(session.TimeOfDayText) - session.ElapsedTime) * 1000.0);
    const int64_t days = FloorDays(start);
    if (session.StartDate > 0) session.StartDate = CheckedInt32(session.StartDate + days);
    session.StartTime = CheckedInt32(MSecsIntoDay(start));
    session.StartDateTime = session.StartDate + static_cast<double>(session.StartTime) / MSecsPerDay;
  }

  if (flag != u"U" && session.ElapsedTime > 0) FollowFeedDayOffset(Line, timeOfDaySeconds);

  if (timeToGo != kZeroTime && timeToGo != u"59:59:59") {
    session.TimeToGoText = timeToGo;
    session.TimeToGo = FeedTimeToSeconds(timeToGo);
    if (flag == u"U" || (flag == u"K" && session.TimeToGo > 31536000.0)) {
      session.TimeToGo = 0;
    } else {
      session.TimeToGoText = SecondsToTimeText(true, 0, session.TimeToGo);
      session.SessionDuration = session.ElapsedTime > 0
                                    ? static_cast<double>(Trunc(session.ElapsedTime + session.TimeToGo))
                                    : session.TimeToGo;
    }
  } else {
    const double left = session.SessionDuration - session.ElapsedTime;
    session.TimeToGo = left > 0 ? left : 0;
    session.TimeToGoText = SecondsToTimeText(true, 0, session.TimeToGo);
  }

  if (session.FlagStatus.isEmpty() || session.FlagStatus.at(0) != flag.at(0)) {
    ApplyFlagChange(flag, sessionTime);
    session.FlagStatus = flag;
    Changes(TheSession()).SessionChanged(ModelChange::Flag);
  }

  if (laps < 9999)
    session.TotalLaps = session.LeaderLap == 0 ? laps : session.LeaderLap + laps - 1;
  else
    session.TotalLaps = 0;
  session.LapsToGo = laps < 0 ? 0 : laps;
  if (session.TotalLaps == 0) session.LapsToGo = 99999;
  // A count of laps to go under a flag: a lap-limited race, whatever the run's name left open.
  if (laps > 0 && laps < 9999 && flag != u"U") ShowsRace("laps to go", false);

  if (validateCompetitors) {
    validateCompetitors = false;
    bool removed = false;
    for (int32_t i = TheSession().LiveCompetitors.High(); i >= 0; --i) {
      const TCompetitorInfo& car = TheSession().LiveCompetitors[i];
      if (car.Status == u"***" && car.FirstName.trimmed().isEmpty() && car.LastName.trimmed().isEmpty()) {
        TheSession().LiveCompetitors.Delete(i);
        removed = true;
      }
    }
    // Every later car moved down: the orders and stored indexes must follow.
    if (removed) {
      ForgetTrackOrderCars(TheSession());
      RebuildOrdersAfterRemoval(TheSession(), CurrentSettings().MainOptions.MergePitLane);
    }
  }
}

namespace {

// The start to write into a Flag Times row whose period ends (its TOD column read by `last`), if the
// row needs one: none written yet, or a time of day without its date (the feed had sent no date
// then) that takes the date of the change ending the period, the day before when it is later.
std::optional<double> DatedStart(const SqliteStatement& last, double startDateTime, double tod) {
  const double started = last.IsNull(1) ? startDateTime : last.Double(1);
  const bool undated = IsSessionDayTime(started) && !IsSessionDayTime(tod) && tod > 0;
  if (!last.IsNull(1) && !undated) return std::nullopt;
  if (!undated) return started;
  const double dated = std::floor(tod) + (started - std::floor(started));
  return dated > tod ? dated - 1.0 : dated;
}

// The whole days to add to a change's time of day `tod` that lies more than a minute before the one
// of the change before it (`before`): across a splice of two evenings, the next evening.
double DaysBehind(double before, double tod) {
  constexpr double kMinute = 1.0 / 1440.0;
  if (tod <= 0 || before - tod <= kMinute) return 0.0;
  return std::ceil(before - tod - kMinute);
}

// The last `count` rows, dated before the splice of two evenings they follow was known, move to the
// day after the row before them where they lie over a minute before it; the days they moved.
double MoveRowsToTheNextEvening(SqliteTable& table, int32_t count) {
  SqliteStatement before(table.Database(), QStringLiteral("SELECT TOD FROM ") + table.QualifiedName() +
                                               QStringLiteral(" ORDER BY IDX DESC LIMIT 1 OFFSET ?1"));
  before.BindInt64(1, count);
  if (!before.Step() || before.IsNull(0)) return 0.0;
  const double evening = before.Double(0);
  SqliteStatement rows(table.Database(), QStringLiteral("SELECT IDX, TOD FROM ") + table.QualifiedName() +
                                             QStringLiteral(" ORDER BY IDX DESC LIMIT ?1"));
  rows.BindInt64(1, count);
  std::vector<std::pair<int64_t, double>> moved;
  while (rows.Step())
    if (!rows.IsNull(1)) moved.emplace_back(rows.Int64(0), rows.Double(1));
  if (moved.empty()) return 0.0;
  // The round's first row decides: its rows keep their distances.
  const double days = DaysBehind(evening, moved.back().second);
  if (days > 0)
    for (const auto& [rowId, tod] : moved) table.Update(rowId, {{QStringLiteral("TOD"), tod + days}});
  return days;
}

}  // namespace

void TRMON::UpdateFlagStatistics(const QString& FlagText, const QString& SessionTimeText, bool beginsPeriod) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  const QString old = session.FlagStatus;
  const double length = session.ElapsedTime - session.FlagStartTime;
  if (!old.isEmpty()) {
    const QChar c = old.at(0);
    if (c == u'G')
      session.GreenTime += length;
    else if (c == u'Y')
      session.YellowTime += length;
    else if (c == u'R')
      session.RedTime += length;
  }
  // The end of a session reaches this twice in one record (the end itself, then its flag): the
  // official reads the change once.
  const QString change = FlagText + QStringLiteral(" Flag at: ") + SessionTimeText;
  if (beginsPeriod && !StatsMessage.contains(change)) {
    if (!StatsMessage.isEmpty() && !StatsMessage.endsWith(u' ')) StatsMessage += QStringLiteral(" - ");
    StatsMessage +=
        change + QStringLiteral(" (") + SecondsToTimeText(true, 0, length) + u' ' + old + QStringLiteral(" time)");
    if (session.RunName.compare(QLatin1String("RACE"), Qt::CaseInsensitive) == 0 && TheSession().RankOrder.Length() > 1)
      StatsMessage += QStringLiteral(" LAP ") + QString::number(TheSession().RankOrder[1].Laps);
  }

  // The same flag again continues its period, unless that period was closed when the flag was taken in.
  if (!flagTakenIn_ && !TheSession().FlagPeriods.IsEmpty() && TheSession().FlagPeriods.Last().TrackStatus == FlagText)
    return;
  // The row written last ends now, unless it ended when its flag was taken in.
  const bool endsRow = !flagTakenIn_;
  flagTakenIn_ = !beginsPeriod;
  {
    TFlagInfo period;
    period.TrackStatus = FlagText;
    period.ElapsedTime = CheckedInt32(Trunc(session.ElapsedTime * 1000.0 * Scale(TheSession())));
    // A race's leader is the car the feed's standings place first (the row names it): its lap, not
    // that of the first of an order a burst of standings is still filling.
    int32_t leaderIndex = TheSession().RankOrder.Length() > 1 ? TheSession().RankOrder[1].CompetitorIndex : -1;
    if (session.RunType == u"R" && !feedLeader_.isEmpty()) {
      const int32_t named = GetCompetitorIndex(TheSession(), feedLeader_, -1, false);
      if (TheSession().LiveCompetitors.InRange(named)) leaderIndex = named;
    }
    if (TheSession().LiveCompetitors.InRange(leaderIndex)) {
      const TCompetitorInfo& leader = TheSession().LiveCompetitors[leaderIndex];
      // A leader that has already taken the chequered flag finished on the lap it completed.
      const bool tookTheFlag = FlagText == u"Checkered" && session.FirstCarToTakeChecker == leaderIndex;
      period.LeaderLap = tookTheFlag ? leader.Laps : leader.CurrentLap;
    }
    period.GreenTime = TotalMs(TheSession(), session.GreenTime);
    period.YellowTime = TotalMs(TheSession(), session.YellowTime);
    period.RedTime = TotalMs(TheSession(), session.RedTime);
    period.GreenLaps = session.GreenLaps;
    period.YellowLaps = session.YellowLaps;
    period.NumYellows = session.NumYellows;
    period.LeadChanges = session.LeadChanges;
    period.AverageSpeed = session.AverageSpeed;
    // The change happened at the record's own time of day, not at the start plus the session time
    // (a start taken from a record with a fraction of a second, or before a reset, drifts from it).
    period.DateTime = session.CurrentDateTime;
    if (beginsPeriod) TheSession().FlagPeriods.Append(period);

    if (SessionDb().FlagTimesTable) {
      // A read-then-write: it runs where the table's writes run, so the drain does not wait for them.
      const double startDateTime = session.StartDateTime;
      const double elapsed = session.ElapsedTime;
      // A race's leader is the car the feed's standings place first, not the first of a display pass
      // that ran on part of a burst: none until the feed placed one.
      const QString leader = session.RunType == u"R" ? feedLeader_ : session.Leader;
      // A splice of two evenings since the last row: this round's rows so far were dated before it
      // was known (0: none, the row before is the evening before's).
      const int32_t spliced = TheSession().SplicedRound;
      if (spliced == 0 && datedSplice_ != 0) flagDays_ = std::make_shared<double>(0.0);  // another session
      const bool splicedSince = spliced > 0 && spliced != datedSplice_;
      const int32_t undatedRows = splicedSince ? flagRowsInRound_ : 0;
      datedSplice_ = spliced;
      if (beginsPeriod) ++flagRowsInRound_;
      SessionDb().FlagTimesTable->Write([period, length, startDateTime, elapsed, tod = period.DateTime, leader,
                                         splicedSince, undatedRows, days = flagDays_, beginsPeriod,
                                         endsRow](SqliteTable& table) mutable {
        if (undatedRows > 0) *days += MoveRowsToTheNextEvening(table, undatedRows);
        if (tod > 0) tod += *days;
        // The period that ends is the row written last.
        SqliteStatement last(table.Database(), QStringLiteral("SELECT IDX, TOD AS Was, ElapsedTime FROM ") +
                                                   table.QualifiedName() +
                                                   QStringLiteral(" ORDER BY IDX DESC LIMIT 1"));
        if (last.Step()) {
          const int64_t rowId = last.Int64(0);
          if (splicedSince && undatedRows == 0 && !last.IsNull(1) && !last.IsNull(2) && elapsed > last.Double(2)) {
            const double behind = DaysBehind(last.Double(1), tod);
            tod += behind;
            *days += behind;
          }
          SqliteRow values;
          if (const std::optional<double> started = DatedStart(last, startDateTime, tod))
            values.emplace_back(QStringLiteral("TOD"), *started);
          values.emplace_back(QStringLiteral("Duration"), length);
          const SqliteRow totals = FlagPeriodTotals(period);
          values.insert(values.end(), totals.begin(), totals.end());
          last.Reset();
          if (endsRow) table.Update(rowId, values);
        }
        if (!beginsPeriod) return;
        SqliteRow row;
        if (tod > 0) row.emplace_back(QStringLiteral("TOD"), tod);
        row.insert(row.end(),
                   {{QStringLiteral("ElapsedTime"), elapsed}, {QStringLiteral("TrackStatus"), period.TrackStatus}});
        const SqliteRow named = FlagPeriodLeader(leader, period.LeaderLap);
        row.insert(row.end(), named.begin(), named.end());
        for (auto& value : row) value.second = table.CutToField(value.first, value.second);
        table.Insert(row);
      });
    }
  }
  // The period starts at the record's own session time: a change stamped a second early made every
  // later elapsed time a second short and every period after the first a second long.
  session.FlagStartTime = session.ElapsedTime > 0 ? session.ElapsedTime : 0.0;
  if ((old.startsWith(u'C') || old.startsWith(u'K') || old.startsWith(u'U')) &&
      CurrentSettings().MainOptions.ResetFlagTimes && !FlagText.startsWith(u'C'))
    ResetFlagTotals(TheSession());
}
