/*
 * Turns the timing session into the label, caption and colours of one clock. SetClockType or a
 * prompt setter such as SetPenalty stores the type and its targets in a ClockState, and ClockTick
 * then branches on that type at every tick and rewrites the state. Ticks also write to the
 * session: the lap helpers store LapsToGo, EstimatedLapsToGo and LeaderLap in its display info,
 * where other clocks read them. Car and flag times are milliseconds multiplied by the time scale,
 * the session's elapsed and remaining times are seconds, and dates and times of day are counted in
 * days.
 */
#include "views/core/ClockTypes.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

// Day numbers count from 1899-12-30, as the stored date-times do.
const QDate kDayZero(1899, 12, 30);

void RemoveFirstText(QString& text, const QString& what) {
  const qsizetype at = text.indexOf(what);
  if (at >= 0) text.remove(at, what.size());
}

QString Stt(bool compact, int decimals, double seconds) { return SecondsToTimeText(compact, decimals, seconds); }

int32_t Scale(Session& session) { return TimeScaleOf(session.DisplaySessionInfo); }
// Converts a scaled car time to seconds: 905000 at a scale of 10 is 90.5. ClockTick replaces a
// display scale of 0 before its branches divide by it.
double Seconds(Session& session, int64_t value) { return static_cast<double>(value) / 1000.0 / Scale(session); }

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

void FlagColours(ClockState& c, const QString& flag) {
  // Only the first letter counts. An empty or unknown flag falls through to default, so the clock
  // keeps the colours it had.
  switch (flag.isEmpty() ? u'\0' : flag.at(0).unicode()) {
    case u'G':
      c.LabelColor = clLime;
      c.FontColor = clBlack;
      break;
    case u'Y':
      c.LabelColor = clYellow;
      c.FontColor = clBlack;
      break;
    case u'R':
      c.LabelColor = clRed;
      c.FontColor = clWhite;
      break;
    case u'C':
    case u'K':
      c.LabelColor = clWhite;
      c.FontColor = clBlack;
      break;
    case u'U':
      c.LabelColor = clAqua;
      c.FontColor = clBlack;
      break;
    default: break;
  }
}

// Returns the label to the clock's background. When it already has that colour, the font colour is
// left alone too.
void ResetColour(ClockState& c) {
  if (c.LabelColor != c.BackColor) {
    c.LabelColor = c.BackColor;
    c.FontColor = clBlack;
    c.FontColor = ContrastColor(c.LabelColor, c.FontColor);
  }
}

QString LapsText(int32_t laps, const QString& time) { return QString::number(laps) + QStringLiteral("L = ") + time; }

const TCompetitorInfo* FirstCar(Session& session) {
  // Slot 0 of the order is not used for a car, so the first car is entry 1 and a length below 2
  // means there is none. The pointer leads into the session's array and should not be kept beyond
  // the tick.
  if (session.DisplayOrder.Length() < 2) return nullptr;
  const int32_t index = session.DisplayOrder[1].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
}

const TCompetitorInfo* TeamCar(Session& session) {
  return session.TeamCarInfo.RegNr.isEmpty() ? nullptr : &session.TeamCarInfo;
}

// The followed car's current record: the number kept, the record read afresh every tick.
const TCompetitorInfo* FollowedCar(Session& session, const ClockState& c) {
  // An empty FollowCar means the team car, so such a clock moves along when another team car is
  // chosen.
  const QString number = c.FollowCar.isEmpty() ? session.TeamCarInfo.RegNr : c.FollowCar;
  if (number.isEmpty()) return nullptr;
  const int32_t index = GetCompetitorIndex(session, number, -1, false);
  return session.LiveCompetitors.InRange(index) ? &session.LiveCompetitors[index] : nullptr;
}

char FlagLetter(Session& session) {
  const QString& f = session.DisplaySessionInfo.FlagStatus;
  return f.isEmpty() ? '\0' : static_cast<char>(f.at(0).toLatin1());
}

// Works with one of two marks: StartMark is a time in milliseconds after the session start,
// TargetTime is a point in days. The first is turned into the second as soon as the start is
// known. v holds the seconds left and also picks the stage colour at the end.
void Countdown(Session& session, ClockState& c, const TimeOfDaySource& nowSource) {
  double v = 0.0;
  const TSessionInfo& live = session.LiveSessionInfo;
  if (c.StartMark >= 1 && c.TargetTime == 0) {
    if (live.StartDateTime > 0) {
      // A mark of 2:00:00 is 7200000 ms, or 0.0833 day, so a start at 45000.5 gives the target
      // 45000.5833. Setting StartMark to -1 makes the following ticks take the branch for a fixed
      // target.
      c.TargetTime = c.StartMark / 86400000.0 + live.StartDateTime;
      c.StartMark = -1;
    } else {
      // Before the session has a start time the full duration stands still on the clock.
      v = c.StartMark / 1000.0;
      c.Label = Stt(true, 0, v);
    }
  } else if (c.TargetTime > 0) {
    const std::optional<double> time = nowSource();
    if (!time) return;
    double now = *time;
    // A target above 1 carries a date, so the time of day needs a date as well before the two can
    // be subtracted. It takes the session's current day, or the target's own day when the session
    // has no start yet.
    if (c.TargetTime > 1) {
      now += std::trunc(session.DisplaySessionInfo.ElapsedTime / 86400.0 + session.DisplaySessionInfo.StartDateTime);
      if (now < 1) now = std::trunc(c.TargetTime) + *time;
    }
    // Only the time-of-day part of the difference counts: whole days are dropped.
    const double diff = c.TargetTime - now;
    double part = std::fabs(diff) - std::floor(std::fabs(diff));
    // Rounding may reach a full 86400000 ms; the remainder turns that into 0 instead of showing 24
    // hours.
    const int64_t ms = std::llround(part * 86400000.0) % 86400000;
    v = static_cast<double>(ms / 1000) + (ms % 1000) / 1000.0;
    // Past the target the value turns negative, and the clock goes on counting with a minus sign.
    if (diff < 0) v = -v;
    c.Label = Stt(true, 0, v);
  }
  if (!c.Stages.empty()) {
    // Stages must be in ascending order of Time. The loop finds the last stage whose Time is not
    // above v, and the step after it selects the next one. With stages at 60 and 300 seconds, v =
    // 30 takes the colour of the first, v = 200 that of the second, and v = 400 lies past the end
    // and gives the background.
    int i = static_cast<int>(c.Stages.size()) - 1;
    while (i >= 0 && v < c.Stages[static_cast<size_t>(i)].Time) --i;
    ++i;
    c.LabelColor = i == static_cast<int>(c.Stages.size()) ? c.BackColor : c.Stages[static_cast<size_t>(i)].Color;
  }
}

void FlagTotal(Session& session, ClockState& c, char letter, double total) {
  const TSessionInfo& s = session.DisplaySessionInfo;
  // While the flag is out, its running period is added to the total of the earlier ones: 600
  // seconds of green, elapsed 1000.7 and a flag start at 900 give 700.7, cut to 700. Otherwise the
  // stored total is just rounded.
  const double v =
      FlagLetter(session) == letter ? std::trunc(total + s.ElapsedTime - s.FlagStartTime) : std::round(total);
  QString text = NormalizeTimeText(Stt(false, 3, v));
  // v is a whole number here, so the three decimals are zeros and are cut off together with the
  // locale's separator.
  RemoveFirstText(text, QString(DecimalSeparator()) + QStringLiteral("000"));
  if (letter == 'Y' && s.RunType == u"R")
    text += QStringLiteral(" / ") + QString::number(s.YellowLaps) + QStringLiteral(" L");
  c.Label = letter == 'R' ? text : IntegerPartText(text);
}

void LapsToGoRace(Session& session, ClockState& c) {
  TSessionInfo& s = session.DisplaySessionInfo;
  const char flag = FlagLetter(session);
  // The stored count is put right first, because the branches below compare and print it. Values
  // from 65001 up are treated as no count.
  if (s.LapsToGo >= 65001 || flag == 'C' || flag == 'K')
    s.LapsToGo = 0;
  else if (flag == 'U')
    s.LapsToGo = s.TotalLaps;
  const TCompetitorInfo* p = FirstCar(session);
  const int64_t avg = session.LeaderReferenceLapTime;
  // Without a first car that has an elapsed time and a reference lap nothing can be projected, so
  // only the stored lap count and duration are shown. This also guarantees that avg is at least 1
  // for the division further down.
  if (!p || p->ElapsedTime <= 0 || avg < 1) {
    c.Label = s.SessionDuration > 0 ? LapsText(s.LapsToGo, Stt(true, 3, s.SessionDuration))
                                    : QString::number(s.LapsToGo) + u'L';
    c.Caption = QStringLiteral("Laps To Go");
    return;
  }
  if (flag == 'C' || flag == 'K') {
    ResetColour(c);
    c.Caption = QStringLiteral("Laps To Go");
    c.Label = flag == 'K' ? QStringLiteral("CHECKERED") : QString();
    return;
  }
  // With neither a lap count nor an estimate the last label stays, and just the warning colour is
  // taken back.
  if (s.LapsToGo < 1 && s.EstimatedLapsToGo < 1) {
    ResetColour(c);
    return;
  }
  // The race start as a time of day in scaled milliseconds; adding a car's elapsed time gives the
  // clock time of that crossing.
  const int64_t base = static_cast<int64_t>(s.StartTime) + s.TimeOfDayOffset;
  const QString using_ = QStringLiteral(" using ") + Stt(true, s.TimeDigits, Seconds(session, avg));
  const auto show = [&](int32_t n, bool withRed) {
    // The finish is the first car's elapsed time plus n average laps. At scale 1, n = 3, a 60000
    // ms lap and 600000 ms elapsed give 780 seconds. The caption shows the same moment as a time
    // of day, with the red-flag seconds added when withRed is set.
    c.Label = LapsText(n, Stt(true, 3, Seconds(session, n * avg + p->ElapsedTime)));
    if (!c.HideBorders)
      c.Caption = QStringLiteral("End Of Race: ") +
                  Stt(true, 3, Seconds(session, base + n * avg + p->ElapsedTime) + (withRed ? s.RedTime : 0.0)) +
                  using_;
  };
  // Whichever limit comes first decides. With 10 laps to go and an estimate of 12 the lap count is
  // used; when the two are equal the estimate is.
  if (s.LapsToGo >= 1 && (s.EstimatedLapsToGo < 1 || s.LapsToGo < s.EstimatedLapsToGo)) {
    show(s.LapsToGo, true);
  } else if (s.TotalLaps < 1) {
    show(s.EstimatedLapsToGo, false);
  } else {
    // The time-based estimate may not run past the race distance: an estimate of 10 with 50 total
    // laps and 41 done becomes 9. The capped value is stored in the session and read again below.
    s.EstimatedLapsToGo = std::min(s.EstimatedLapsToGo, s.TotalLaps - p->Laps);
    show(s.EstimatedLapsToGo, false);
  }
  // The warnings go onto the caption rebuilt above (or the type's own), never onto an old one.
  const int32_t e = s.EstimatedLapsToGo;
  if (e == 1 || e == 2) {
    const TColor colour = e == 1 ? c.CheckeredFlagColor : c.WhiteFlagColor;
    // The font colour is worked out only when the warning colour changes, not at every tick.
    if (c.LabelColor != colour) {
      c.LabelColor = colour;
      c.FontColor = ContrastColor(colour, clBlack);
    }
    // With hidden borders show() leaves the caption alone, so it is set afresh here; otherwise
    // each tick would append the warning once more.
    if (c.HideBorders) c.Caption = QStringLiteral("Laps To Go");
    c.Caption += e == 1 ? QStringLiteral(" *** Checkered Flag Next Time By ***")
                        : QStringLiteral(" *** White Flag Next Time By ***");
  } else if (e < 5) {
    const double a = Seconds(session, avg);
    // k is the number of average laps needed after the predicted one to use up the session. With
    // 3600 seconds, a car at 3350, a predicted lap of 92 and an average of 90, (3600 - 3442) / 90
    // = 1.76 rounds up to 2.
    const double k = std::ceil((s.SessionDuration - Seconds(session, p->ElapsedTime + p->PredictedLapTime)) / a);
    const QString eor = Stt(true, 3, Seconds(session, base + e * avg + p->ElapsedTime));
    const QString total =
        Stt(false, 3, Seconds(session, static_cast<int64_t>(k) * avg + p->ElapsedTime + p->PredictedLapTime));
    const QString head = QStringLiteral("End Of Race: ") + eor + using_;
    // The predicted lap itself makes the count k + 1, so the example gives 3 laps, ending at 3442
    // + 180 = 3622 seconds.
    const QString proj = QString::number(static_cast<int64_t>(k) + 1) + QStringLiteral(" using projtime ") +
                         Stt(true, 3, Seconds(session, p->PredictedLapTime)) + u'=' + total;
    // A projection that agrees with the estimate stands in brackets; one that differs is set off
    // with asterisks.
    c.Caption = static_cast<int64_t>(k) + 1 == e ? head + QStringLiteral(" (") + proj + u')'
                                                 : head + QStringLiteral(" *** ") + proj;
  } else {
    ResetColour(c);
  }
}

// The team car's out-lap section time and best lap, when both are known.
bool LapsPossible(Session& session, ClockState& c, bool needNumber) {
  TSessionInfo& s = session.DisplaySessionInfo;
  const char flag = FlagLetter(session);
  const DynArray<TSectionTimes>& sections = session.TeamCarInfo.ReferenceLap.SectionTimes;
  const int32_t out = session.TrackData.OutLapSectionIndex;
  // A false result leaves label and LapsToGo untouched, so the callers can fill in their own
  // fallback. needNumber is false for the team clock, which relies on the time checks below alone.
  if ((needNumber && session.TeamCarInfo.RegNr.isEmpty()) || !sections.InRange(out)) return false;
  const int64_t o = sections[out].SectionTime;
  const int64_t best = session.TeamCarInfo.FastTime;
  // The best lap must be above 0, because it is the divisor in the next step.
  if (o < 1 || best <= 0 || flag == 'C' || flag == 'K' || flag == 'U') return false;
  // The out-lap section is taken off the remaining time first. With 600 seconds left, a 30-second
  // section and a 90-second best lap, 570 / 90 = 6.33 is cut to 6, and the lap begun before time
  // runs out makes 7.
  s.LapsToGo = static_cast<int32_t>(std::trunc((s.TimeToGo * 1000.0 * Scale(session) - o) / best)) + 1;
  c.Label = LapsText(s.LapsToGo, Stt(true, 3, Seconds(session, s.LapsToGo * best + o)));
  return true;
}

void LapsToGo(Session& session, ClockState& c) {
  TSessionInfo& s = session.DisplaySessionInfo;
  if (s.RunType == u"R") return LapsToGoRace(session, c);
  // Outside a race the laps that still fit are preferred, then the remaining time, and N/A when
  // the session has no duration either.
  if (LapsPossible(session, c, true)) {
    c.Caption = QStringLiteral("Laps Possible with time remaining");
  } else if (s.SessionDuration > 0) {
    c.Label = IntegerPartText(s.TimeToGoText);
    c.Caption = QStringLiteral("Time To Go");
  } else {
    s.LapsToGo = 0;
    c.Label = QStringLiteral("N/A");
    c.Caption = QStringLiteral("Laps To Go");
  }
}

void TeamLapsToGo(Session& session, ClockState& c) {
  TSessionInfo& s = session.DisplaySessionInfo;
  if (s.RunType != u"R") {
    if (s.LapsToGo >= 65001) s.LapsToGo = 0;
    if (!LapsPossible(session, c, false)) {
      s.LapsToGo = 0;
      c.Label = QString::number(session.TeamCarInfo.LapsToGo);
    }
    c.Caption = QStringLiteral("Team Laps To Go");
    return;
  }
  const TCompetitorInfo& t = session.TeamCarInfo;
  // A projection needs a displayed order, an elapsed time for the team car and at least one
  // average; until then the session's own lap count and duration are shown.
  if (session.DisplayOrder.Length() < 2 || t.ElapsedTime <= 0 ||
      (t.RollingAverage < 1 && t.OverrideAverageLapTime < 1)) {
    c.Label = LapsText(s.LapsToGo, Stt(true, 3, s.SessionDuration));
    c.Caption = QStringLiteral("Team Laps To Go");
    return;
  }
  const int32_t p = t.LapsToGo;
  const char flag = FlagLetter(session);
  // With no laps left but no closing flag the label is kept rather than replaced by a zero.
  if (p < 1 && flag != 'C' && flag != 'K' && flag != 'U') return;
  const bool over = t.OverrideAverageLapTime >= 1;
  // An average entered as an override wins over the rolling one, and the caption names it as such.
  const int64_t avg = over ? t.OverrideAverageLapTime : t.RollingAverage;
  // With 5 laps to go, an average of 80000 ms and 1000000 ms elapsed at scale 1, the team finishes
  // at 1400 seconds.
  c.Label = LapsText(p, Stt(true, 3, Seconds(session, p * avg + t.ElapsedTime)));
  if (!c.HideBorders)
    c.Caption = QStringLiteral("Team End Of Race: ") +
                Stt(true, 3,
                    Seconds(session, static_cast<int64_t>(s.StartTime) + s.TimeOfDayOffset + p * avg + t.ElapsedTime)) +
                (over ? QStringLiteral(" using OVERRIDE ") : QStringLiteral(" using ")) +
                Stt(true, s.TimeDigits, Seconds(session, avg));
}

void CurrentTotalLaps(Session& session, ClockState& c) {
  TSessionInfo& s = session.DisplaySessionInfo;
  if (s.RunType != u"R") {
    c.Label = QString::number(s.TotalLaps);
    return;
  }
  // Taken before the next branch may overwrite LeaderLap.
  const QString lap = QString::number(s.LeaderLap);
  // Under this flag the first car's completed laps are final, so they become the leader lap in the
  // session as well and both halves of the label agree.
  if (s.FlagStatus == u"C" && session.DisplayOrder.Length() >= 2) {
    s.LeaderLap = session.DisplayOrder[1].Laps;
    c.Label = QString::number(s.LeaderLap) + QStringLiteral(" / ") + QString::number(s.LeaderLap);
  } else if (s.TotalLaps < 1 || (s.SessionDuration >= 1 && s.TotalLaps >= s.LeaderLap + s.EstimatedLapsToGo)) {
    // LeaderLap and the estimate both count the lap being driven, hence the minus one: lap 20 with
    // an estimate of 5 reads "20 / 24".
    c.Label = lap + QStringLiteral(" / ") + QString::number(s.LeaderLap + s.EstimatedLapsToGo - 1);
  } else if (s.LeaderLap < s.TotalLaps || FlagLetter(session) == 'K') {
    c.Label = lap + QStringLiteral(" / ") + QString::number(s.TotalLaps);
  } else {
    c.Label = lap + QStringLiteral(" / ") + lap;
  }
}

void TeamCurrentTotalLaps(Session& session, ClockState& c) {
  // With no team car among the displayed cars the old label is kept; a record without a number
  // gives N/A instead.
  if (!session.DisplayCompetitors.InRange(session.TeamCarIndex)) return;
  const TCompetitorInfo& shown = session.DisplayCompetitors[session.TeamCarIndex];
  if (shown.RegNr.isEmpty()) {
    c.Label = QStringLiteral("N/A");
    return;
  }
  const int32_t current = shown.CurrentLap;
  if (session.DisplaySessionInfo.RunType != u"R") {
    c.Label = QString::number(current);
    return;
  }
  const int32_t p = shown.LapsToGo;
  const auto pair = [](int64_t a, int64_t b) {
    return QString::number(a) + QStringLiteral(" / ") + QString::number(b);
  };
  // Without laps to go the session's total is the second figure. Otherwise it is the car's own
  // finish: on lap 31 with 30 done and 10 to go the label reads "31 / 40". If the current lap
  // already lies beyond that finish, both halves show the finish.
  if (p < 1)
    c.Label = pair(current, session.DisplaySessionInfo.TotalLaps);
  else if (p + session.TeamCarInfo.Laps >= current)
    c.Label = pair(current, p + shown.Laps);
  else
    c.Label = pair(p + session.TeamCarInfo.Laps, p + session.TeamCarInfo.Laps);
}

QString Weather(Session& session) {
  const TSessionInfo& s = session.DisplaySessionInfo;
  const bool metric = s.Metric;
  // Temperatures are stored in Fahrenheit and converted only for display, so 86 becomes 30 in
  // metric.
  const auto temp = [&](double f) { return metric ? (f - 32.0) * 5.0 / 9.0 : f; };
  const QString deg = metric ? QStringLiteral("\u00BAC ") : QStringLiteral("\u00BAF ");
  QString text;
  // A reading of exactly 0 counts as not reported for these two temperatures, while negative ones
  // are shown.
  if (s.AmbTemp != 0) text += QStringLiteral("Ambient: ") + Fixed(temp(s.AmbTemp), 0) + deg;
  if (s.TrackTemp != 0) text += QStringLiteral("Track: ") + Fixed(temp(s.TrackTemp), 0) + deg;
  // Humidity is stored as a fraction: 0.45 is shown as 45%.
  if (s.Humidity > 0) text += QStringLiteral("Humidity: ") + Fixed(s.Humidity * 100.0, 0) + QStringLiteral("% ");
  if (s.Pressure > 0)
    text += QStringLiteral("Pressure: ") +
            (metric ? Fixed(s.Pressure * 3.386389, 2) + QStringLiteral("kpa ") : Fixed(s.Pressure, 2) + u' ');
  if (s.WindSpeed > 0) {
    text += QStringLiteral("Wind: ") + (metric ? Fixed(s.WindSpeed * 1.609344, 1) + QStringLiteral("kph ")
                                               : Fixed(s.WindSpeed, 0) + QStringLiteral("mph "));
    text += s.WindDirection;
  }
  // Dew point and heat index are shown only above 0 Fahrenheit, unlike the two temperatures above,
  // which also allow negative values.
  if (s.DewPoint > 0) text += QStringLiteral(" DewPoint: ") + Fixed(temp(s.DewPoint), 0) + deg;
  if (s.HeatIndex > 0) text += QStringLiteral("HeatIndex: ") + Fixed(temp(s.HeatIndex), 0) + deg;
  if (s.WeatherDateTime > 0) text += QStringLiteral("@ ") + TimeOfDayText12(s.WeatherDateTime);
  return text;
}

}  // namespace

// Built once and kept until the program ends, so references into it stay valid. The first row
// doubles as the fallback of InfoOf.
const std::vector<ClockTypeInfo>& ClockTypeTable() {
  static const std::vector<ClockTypeInfo> table = {
      {ClockType::TimeOfDay, "mnuTimeOfDay", "Time Of Day"},
      {ClockType::ElapsedTime, "mnuElapsedTime", "Elapsed Time"},
      {ClockType::SessionTime, "mnuSessionTime", "Session Time"},
      {ClockType::TimeToGo, "mnuTimeToGo", "Time To Go"},
      {ClockType::TTGatSF, "mnuTTGatSF", "TTG @ SF"},
      {ClockType::CurrentTotalLaps, "mnuCurrentTotalLaps", "Current/Total Laps"},
      {ClockType::TeamCurrentTotalLaps, "mnuTeamCurrentTotalLaps", "Team Current/Total Laps"},
      {ClockType::LapsToGo, "mnuLapsToGo", "Laps To Go"},
      {ClockType::TeamLapsToGo, "mnuTeamLapsToGo", "Team Laps To Go"},
      {ClockType::GreenTime, "mnuGreenTime", "Green"},
      {ClockType::YellowTime, "mnuYellowTime", "Yellow"},
      {ClockType::RedTime, "mnuRedTime", "Red"},
      {ClockType::CountdownTo, "mnuCountdownTo", "Countdown to ..."},
      {ClockType::CountDownFrom, "mnuCountDownFrom", "Count Down from ..."},
      {ClockType::PenaltyClock, "mnuPenaltyClock", "Penalty"},
      {ClockType::GuaranteedGreenTime, "mnuGuaranteedGreenTime", "Guaranteed Green Time"},
      {ClockType::Weather, "mnuWeather", "Weather"},
      {ClockType::BioMetric, "mnuBioMetric", "BioMetric"},
      {ClockType::CurrentFlagTime, "mnuCurrentFlagTime", "Current Flag Time"},
      {ClockType::PreviousFlagTime, "mnuPreviousFlagTime", "Previous Flag Time"},
      {ClockType::LapTimer, "mnuLapTimer", "Lap Timer"},
      {ClockType::LapCountDownTimer, "mnuLapCountDownTimer", "P1 Lap Countdown Timer"},
      {ClockType::BestLapCountdownTimer, "mnuBestLapCountdownTimer", "Best Lap Countdown Timer"},
      {ClockType::TotalPasses, "mnuTotalPasses", "Total Passes"},
      {ClockType::ManufacturerPoints, "mnuManufacturerPoints", "Manufacturer Points"},
      {ClockType::TrackCar, "mnuTrackCar", "Track Car"},
      {ClockType::MostImproved, "mnuMostImproved", "Most Improved"},
      {ClockType::Fueling, "mnuFueling", "Fueling"},
      {ClockType::EventName, "mnuEventName", "Event Name"},
      {ClockType::TrackName, "mnuTrackName", "Track Name"},
      {ClockType::SessionName, "mnuSessionName", "Session Name"},
      {ClockType::Date, "mnuDate", "Date"},
      {ClockType::PitTimer, "mnuPitTimer", "Pit Timer"},
      {ClockType::PitLaunchTimer, "mnuPitLaunchTimer", "Pit Launch Timer"},
  };
  return table;
}

const ClockTypeInfo& InfoOf(ClockType type) {
  for (const ClockTypeInfo& info : ClockTypeTable())
    if (info.Type == type) return info;
  // A type that has no row gets the Time Of Day entry, which spares callers a null check.
  return ClockTypeTable().front();
}

// Gives the time as a fraction of a day, or nothing when the text has another form. Seconds,
// fraction and the AM/PM mark are optional: "1:30 PM" becomes hour 13.5 and so 0.5625.
std::optional<double> ParseTimeOfDay(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d{1,3}))?)?\s*([AaPp][Mm]?)?\s*$)"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  int h = m.captured(1).toInt();
  const int mi = m.captured(2).toInt(), s = m.captured(3).toInt();
  // The digits after the separator are a fraction, so they are padded on the right: ".5" means 500
  // ms, not 5.
  const int ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, u'0').toInt();
  const QString half = m.captured(5).toUpper();
  if (!half.isEmpty()) {
    // With a half-day mark the hour must be 1 to 12. Turning 12 into 0 before adding 12 makes 12
    // AM midnight and 12 PM noon.
    if (h < 1 || h > 12) return std::nullopt;
    if (h == 12) h = 0;
    if (half.startsWith(u'P')) h += 12;
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  return ((h * 60.0 + mi) * 60.0 + s + ms / 1000.0) / 86400.0;
}

// Accepts year-month-day, month/day/year or a bare time of day. The result is in days, and a bare
// time stays below 1, which is how Countdown tells it from a target with a date.
std::optional<double> ParseDateTime(const QString& text) {
  const QString t = text.trimmed();
  static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+(.*))?$)"));
  static const QRegularExpression us(QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(.*))?$)"));
  QDate date;
  QString rest = t;
  if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch()) {
    date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    rest = m.captured(4);
  } else if (const QRegularExpressionMatch u = us.match(t); u.hasMatch()) {
    date = QDate(u.captured(3).toInt(), u.captured(1).toInt(), u.captured(2).toInt());
    rest = u.captured(4);
  }
  double day = 0.0;
  // rest still equals the whole text only when neither date form matched. An impossible date such
  // as 2024-02-30 matches the form but is not valid, and is refused here rather than read as a
  // time.
  if (date.isValid())
    day = static_cast<double>(kDayZero.daysTo(date));
  else if (rest != t)
    return std::nullopt;
  // A date on its own means midnight of that day; empty text gives nothing.
  if (rest.trimmed().isEmpty()) return date.isValid() ? std::optional<double>(day) : std::nullopt;
  const std::optional<double> time = ParseTimeOfDay(rest);
  if (!time) return std::nullopt;
  return day + *time;
}

QString TimeOfDayText12(double dayFraction) {
  // floor drops the date part, so a full date-time can be passed as well as a plain fraction.
  const double part = dayFraction - std::floor(dayFraction);
  // Rounding in the last half second of a day gives 86400, which the remainder turns into
  // midnight.
  int64_t seconds = std::llround(part * 86400.0) % 86400;
  const int h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60 % 60),
            s = static_cast<int>(seconds % 60);
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  return QString::number(h12) + u':' + QString::number(m).rightJustified(2, u'0') + u':' +
         QString::number(s).rightJustified(2, u'0') + (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

std::optional<double> DisplayedTimeOfDay(Session& session) {
  QString text = session.DisplaySessionInfo.TimeOfDayText;
  // A star in the displayed text would keep it from being parsed as a time.
  RemoveFirstText(text, QStringLiteral("*"));
  return ParseTimeOfDay(text);
}

// Resets the caption to the type's own and clears word wrap. Types not listed in the switch keep
// the colours the clock had before. The prompt setters below write Type directly instead of
// calling this, because it would replace the captions they build.
void SetClockType(Session& session, ClockState& c, ClockType type) {
  c.Type = type;
  c.Caption = QString::fromUtf8(InfoOf(type).Caption);
  c.WordWrap = false;
  switch (type) {
    case ClockType::GreenTime:
      c.LabelColor = clLime;
      c.FontColor = clBlack;
      break;
    case ClockType::RedTime:
      c.LabelColor = clRed;
      c.FontColor = clWhite;
      break;
    case ClockType::YellowTime:
      c.LabelColor = clYellow;
      c.FontColor = clBlack;
      break;
    case ClockType::TeamLapsToGo:
    case ClockType::TeamCurrentTotalLaps: c.LabelColor = CurrentSettings().TeamCarColor; break;
    case ClockType::ManufacturerPoints: c.WordWrap = true; break;
    case ClockType::PitTimer:
    case ClockType::PitLaunchTimer: {
      const TCompetitorInfo* car = FollowedCar(session, c);
      // If the car has no record, its number as entered still goes into the caption.
      const QString nr = car ? car->RegNr : c.FollowCar;
      c.Caption = type == ClockType::PitTimer
                      ? QStringLiteral("Pit Lane Timer for Car #") + nr
                      : QStringLiteral("Leave Pit Box Timer for Car #") + nr + QStringLiteral(", Pit Time:") +
                            Stt(true, 0, Seconds(session, c.MinPitTime)) + QStringLiteral(", Box To Out:") +
                            Stt(true, 0, Seconds(session, c.BoxToOutTime));
      break;
    }
    default: break;
  }
}

void ClockTick(Session& session, ClockState& c) {
  // By default the time comes from the session's displayed text, so the clock follows the timing
  // feed and not the computer's own time.
  ClockTick(session, c, [&session] { return DisplayedTimeOfDay(session); });
}

void ClockTick(Session& session, ClockState& c, const TimeOfDaySource& now) {
  TSessionInfo& s = session.DisplaySessionInfo;
  // Has to happen before the scale is read: a scale of 0 would spoil every division below.
  if (s.TimeScale == 0) s.TimeScale = 1;
  const int32_t ts = Scale(session);
  const TSessionInfo& live = session.LiveSessionInfo;
  const QString startText = QStringLiteral(": (StartTime:") + Stt(true, s.TimeDigits, s.StartTime / 1000.0 / ts) + u')';
  switch (c.Type) {
    case ClockType::TimeOfDay:
      if (s.TimeScale >= 1) c.Label = IntegerPartText(s.TimeOfDayText);
      c.Caption = QStringLiteral("Time Of Day") + startText;
      break;
    case ClockType::ElapsedTime:
      c.Label = IntegerPartText(s.RaceTimeText);
      FlagColours(c, s.FlagStatus);
      c.Caption = QStringLiteral("Elapsed Time") + startText;
      break;
    case ClockType::SessionTime:
      c.Label =
          s.StartDateTime > 0 ? Stt(true, 0, (s.CurrentDateTime - s.StartDateTime) * 86400.0) : QStringLiteral("0");
      FlagColours(c, s.FlagStatus);
      c.Caption = QStringLiteral("Session Time") + startText;
      break;
    case ClockType::TimeToGo:
      // A session without a duration but with a lap total is limited by laps, so this clock then
      // shows the laps to go.
      if (s.SessionDuration > 0 || live.TotalLaps == 0) {
        c.Label = IntegerPartText(s.TimeToGoText);
        c.Caption = QStringLiteral("Time To Go");
      } else {
        LapsToGo(session, c);
      }
      break;
    case ClockType::TTGatSF:
      // The time that was left when the first car last had its elapsed time recorded: 3600 seconds
      // of session minus 3480.25 is 119.75. Without a first car the label stays.
      if (const TCompetitorInfo* p = FirstCar(session))
        c.Label = Stt(true, 3, s.SessionDuration - Seconds(session, p->ElapsedTime));
      break;
    case ClockType::GreenTime: FlagTotal(session, c, 'G', s.GreenTime); break;
    case ClockType::YellowTime: FlagTotal(session, c, 'Y', s.YellowTime); break;
    case ClockType::RedTime: FlagTotal(session, c, 'R', s.RedTime); break;
    case ClockType::CountdownTo:
    case ClockType::CountDownFrom: Countdown(session, c, now); break;
    case ClockType::PenaltyClock: {
      // The countdown starts at the first tick under green after it was set.
      if (c.PenaltyWaiting) {
        // Until the live flag is green the tick leaves the clock alone, so the label goes on
        // showing the time typed in SetPenalty.
        if (!live.FlagStatus.startsWith(u'G')) break;
        const std::optional<double> start = now();
        if (!start) break;
        c.TargetTime = *start + c.PenaltyDuration;
        c.PenaltyWaiting = false;
        c.Caption = QStringLiteral("Penalty Clock - started at: ") + TimeOfDayText12(*start);
      }
      if (c.TargetTime <= 0) break;
      const std::optional<double> time = now();
      if (!time) break;
      const double diff = c.TargetTime - *time;
      // Whole seconds are cut, not rounded. The small addition keeps a difference such as
      // 119.9999999 seconds, a result of floating-point days, from showing as 119.
      const int64_t whole = static_cast<int64_t>(std::floor(std::fabs(diff) * 86400.0 + 1e-6)) % 86400;
      QString text = Stt(true, 3, static_cast<double>(whole));
      // Red means the penalty is still running. Once it has been served the clock turns lime and
      // counts on with a minus sign.
      if (diff < 0) {
        text.prepend(u'-');
        c.LabelColor = clLime;
      } else {
        c.LabelColor = clRed;
      }
      c.Label = IntegerPartText(text);
      break;
    }
    case ClockType::GuaranteedGreenTime: {
      const double start = c.StartMark / 1000.0 / ts;
      const double amount = c.GuaranteedGreen / 1000.0 / ts;
      const bool green = s.FlagStatus.startsWith(u'G');
      // The total green time so far. Under green the running period is added; under other flags
      // the part since the mark is rounded to whole seconds.
      const double soFar =
          green ? s.GreenTime + s.ElapsedTime - s.FlagStartTime : std::round(s.GreenTime - start) + start;
      if (c.GuaranteedGreen != 0) {
        // With 600 seconds guaranteed, a mark at 100 and 400 seconds of green so far, 300 have
        // been used and 300 remain.
        c.Label = Stt(true, 0, amount - (soFar - start));
        // Beyond the guaranteed time the remainder is negative. It is extra green, so it is shown
        // with a plus: 750 seconds of green in the example above give 50 over.
        if (c.Label.startsWith(u'-')) c.Label[0] = u'+';
      } else {
        // Without a guaranteed amount the clock counts up the green time since the mark.
        c.Label = Stt(true, 0, soFar - start);
      }
      break;
    }
    case ClockType::Weather: c.Label = Weather(session); break;
    case ClockType::BioMetric: {
      // This clock reads car number 37, whichever car is followed or chosen as the team car.
      const int32_t index = GetCompetitorIndex(session, QStringLiteral("37"), -1, false);
      if (!session.LiveCompetitors.InRange(index)) {
        c.Label = QStringLiteral("N/A");
        break;
      }
      const TTelemetryData& t = session.LiveCompetitors[index].Telemetry;
      c.Label = QStringLiteral("HR:") + Fixed(t.HeartRate, 1) + QStringLiteral(" RR:") + Fixed(t.RespirationRate, 1) +
                QStringLiteral(" SkinTemp:") + Fixed(t.SkinTemperature, 1);
      break;
    }
    case ClockType::CurrentFlagTime:
      if (!s.FlagStatus.isEmpty()) {
        const TColor before = c.LabelColor;
        FlagColours(c, s.FlagStatus);
        // A colour change shows that the flag changed. The label still holds the last time of the
        // old flag, so it has to be moved to the caption before the new time overwrites it.
        if (c.LabelColor != before) c.Caption = QStringLiteral("Previous Flag Time: ") + c.Label;
      }
      c.Label = Stt(true, 0, s.ElapsedTime - s.FlagStartTime);
      break;
    case ClockType::PreviousFlagTime: {
      // The last entry is the running period and the one before it the finished one, so two are
      // needed.
      if (session.FlagPeriods.Length() < 2) {
        c.Label = QStringLiteral("N/A");
        break;
      }
      const TFlagInfo& p = session.FlagPeriods[session.FlagPeriods.High() - 1];
      const TFlagInfo& l = session.FlagPeriods[session.FlagPeriods.High()];
      if (p.TrackStatus.isEmpty()) {
        c.LabelColor = clBlack;
        c.FontColor = clWhite;
      } else {
        FlagColours(c, p.TrackStatus);
      }
      // The finished period lasts from its own start to the start of the next, plus one second:
      // starts at 100000 and 160000 ms at scale 1 give 61.
      c.Label = Stt(true, 0, (l.ElapsedTime - p.ElapsedTime) / 1000.0 / TimeScaleOf(live) + 1);
      break;
    }
    case ClockType::LapTimer:
      c.Label = TeamCar(session) ? Stt(true, 0, s.ElapsedTime - Seconds(session, session.TeamCarInfo.ElapsedTime))
                                 : QStringLiteral("N/A");
      break;
    case ClockType::LapCountDownTimer: {
      const TCompetitorInfo* p = FirstCar(session);
      // Counts down the first car's best lap from the team car's elapsed time: a best of 90
      // seconds and 1000 elapsed leave 30 at 1060. It turns negative once that lap time has
      // passed.
      c.Label = TeamCar(session) && p
                    ? Stt(true, 0, Seconds(session, p->FastTime + session.TeamCarInfo.ElapsedTime) - s.ElapsedTime)
                    : QStringLiteral("N/A");
      break;
    }
    case ClockType::BestLapCountdownTimer:
      c.Label =
          TeamCar(session)
              ? Stt(true, 0,
                    Seconds(session, session.TeamCarInfo.FastTime + session.TeamCarInfo.ElapsedTime) - s.ElapsedTime)
              : QStringLiteral("N/A");
      break;
    case ClockType::TotalPasses: c.Label = QString::number(s.TotalPasses); break;
    case ClockType::ManufacturerPoints: {
      QStringList lines;
      for (int32_t k = 0; k < s.ManufacturerPoints.Length(); ++k)
        lines << s.ManufacturerPoints[k].Name + QStringLiteral(": ") + s.ManufacturerPoints[k].Value.toString();
      c.Label = lines.join(QStringLiteral("\r\n")).trimmed();
      break;
    }
    case ClockType::TrackCar:
      if (session.DisplayCompetitors.InRange(session.TeamCarIndex)) {
        const TCompetitorInfo& car = session.DisplayCompetitors[session.TeamCarIndex];
        const int32_t section = car.Telemetry.SectionIndex;
        c.Label = Fixed(car.Telemetry.TrackDistance, 1);
        c.Caption =
            QStringLiteral("Car #") + car.RegNr + QStringLiteral(" Current Section:") +
            (session.TrackData.Sections.InRange(section) ? session.TrackData.Sections[section].Name : QString()) +
            QStringLiteral(" LastLine:") + car.Telemetry.LineName;
      } else {
        c.Caption = QStringLiteral("Team Car Not Selected.");
        c.Label = QStringLiteral("N/A");
      }
      break;
    case ClockType::MostImproved:
      if (s.RunType == u"R") {
        const TCompetitorInfo* best = nullptr;
        int64_t gain = 0;
        for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i) {
          const TCompetitorInfo& car = session.DisplayCompetitors[i];
          // gain starts at 0 and must be exceeded, so a tie goes to the car found first, and with
          // no car ahead of its start position the label stays empty. A car from 15th now in 4th
          // shows (+11, P4).
          if (car.StartPosition - car.Rank > gain) {
            gain = car.StartPosition - car.Rank;
            best = &car;
          }
        }
        c.Label = best ? u'#' + best->RegNr + QStringLiteral(" (+") + QString::number(gain) + QStringLiteral(", P") +
                             QString::number(best->Rank) + u')'
                       : QString();
        c.Caption = QStringLiteral("Most Improved: ") + c.Label;
      } else {
        const TCompetitorInfo* p = FirstCar(session);
        // Outside a race the label is the best lap of the first car, and only if that car is
        // ranked first and has a time.
        c.Label = p && p->Rank == 1 && p->FastTime > 0
                      ? QStringLiteral("P1 #") + p->RegNr + QStringLiteral(" (") +
                            Stt(true, s.TimeDigits, Seconds(session, p->FastTime)) + u')'
                      : QString();
        c.Caption = QStringLiteral("Best Lap: ") + c.Label;
      }
      break;
    case ClockType::Fueling: {
      if (!TeamCar(session)) break;
      if (s.RunType != u"R") {
        c.Label.clear();
        break;
      }
      const TCompetitorInfo& t = session.TeamCarInfo;
      const double used = t.LapTimes.InRange(t.Laps) ? t.LapTimes[t.Laps].FuelUsed : 0.0;
      // A stop cannot add more than the tank holds. With 12 gallons used, a capacity of 18, a flow
      // rate of 2 and a fixed stop of 5 seconds, refuelling takes 6 and the whole stop 11.
      const double amount = std::min(t.FuelCapacity, used);
      const double stop = CurrentSettings().PitStopTime / static_cast<double>(TimeScaleOf(live)) / 1000.0;
      // A flow rate that is not set counts as no refuelling time instead of dividing by zero.
      const double refuel = CurrentSettings().FuelFlowRate > 0 ? amount / CurrentSettings().FuelFlowRate : 0.0;
      // US gallons to litres.
      const QString added = live.Metric ? Fixed(amount * 3.7854118, 1) + QStringLiteral(" L (")
                                        : Fixed(amount, 1) + QStringLiteral(" gal (");
      c.Label = QStringLiteral("ADD: ") + added + Fixed(refuel, 1) + QStringLiteral("s + ") + Fixed(stop, 1) +
                QStringLiteral("s = ") + Fixed(stop + refuel, 1) + QStringLiteral("s)");
      c.Caption = QStringLiteral("Fueling: ") + c.Label;
      break;
    }
    case ClockType::EventName: c.Label = live.EventName; break;
    case ClockType::SessionName: c.Label = live.Description; break;
    case ClockType::TrackName: c.Label = live.TrackName; break;
    case ClockType::Date: {
      // Adding the elapsed time lets the date change during a session: a start at 45000.9 plus
      // three hours (0.125) is 45001.025, the next day.
      const double day = live.ElapsedTime / 86400.0 + live.StartDateTime;
      c.Label = kDayZero.addDays(static_cast<qint64>(std::floor(day))).toString(QStringLiteral("MMM d yyyy"));
      break;
    }
    case ClockType::PitTimer: {
      const TCompetitorInfo* car = FollowedCar(session, c);
      if (!car) {
        c.Label = QStringLiteral("N/A");
        break;
      }
      const int32_t lts = TimeScaleOf(live);
      // While the car is in the pit and its last stop has a start, the timer runs. In other cases
      // the length of the last recorded stop is shown, or N/A if there is none.
      if (car->Status.compare(u"In Pit", Qt::CaseInsensitive) == 0 && !car->PitStopTimes.IsEmpty() &&
          car->PitStopTimes.Last().StartTOD >= 1) {
        const TSectionTimes& stop = car->PitStopTimes.Last();
        // The full date-time of the stop is preferred; without it, the scaled time of day is
        // measured against the session's start time.
        c.Label = stop.StartDateTime > 0
                      ? Stt(true, 0, live.ElapsedTime - (stop.StartDateTime - live.StartDateTime) * 86400.0)
                      : Stt(true, 0, live.ElapsedTime - (stop.StartTOD - live.StartTime) / 1000.0 / lts);
      } else if (car->PitStopTimes.IsEmpty()) {
        c.Label = QStringLiteral("N/A");
      } else {
        c.Label = Stt(true, std::min(live.TimeDigits, CurrentSettings().ResultsDigits),
                      car->PitStopTimes.Last().SectionTime / 1000.0 / lts);
      }
      break;
    }
    case ClockType::PitLaunchTimer: {
      const TCompetitorInfo* car = FollowedCar(session, c);
      if (car && car->Status.compare(u"In Pit", Qt::CaseInsensitive) == 0 && !car->PitStopTimes.IsEmpty() &&
          car->PitStopTimes.Last().StartTOD >= 1) {
        const TSectionTimes& stop = car->PitStopTimes.Last();
        // Called at each tick to rebuild the caption, since the followed car, minimum pit time and
        // box-to-out time shown in it can change while the clock runs.
        SetClockType(session, c, ClockType::PitLaunchTimer);
        double r;
        double limit;
        if (stop.StartDateTime > 0) {
          // The seconds until the car must leave its box. A stop begun at 1000 with a minimum of
          // 60 and 15 from box to exit means leaving at 1045, so 15 remain at 1030.
          r = (stop.StartDateTime - live.StartDateTime) * 86400.0 + (c.MinPitTime - c.BoxToOutTime) / 1000.0 / ts -
              live.ElapsedTime;
          limit = 0.5;
        } else {
          r = (stop.StartTOD - live.StartTime + c.MinPitTime - c.BoxToOutTime) / 1000.0 / ts - live.ElapsedTime;
          limit = 1.0;
        }
        c.Label = Stt(true, 0, r);
        // Lime is the signal to go, given just before zero and kept after it. The allowance is
        // half a second for a dated start and a full second for one known by time of day.
        c.LabelColor = r < limit ? clLime : c.BackColor;
      } else {
        c.Label = QStringLiteral("N/A");
        c.LabelColor = c.BackColor;
      }
      break;
    }
    case ClockType::LapsToGo: LapsToGo(session, c); break;
    case ClockType::TeamLapsToGo: TeamLapsToGo(session, c); break;
    case ClockType::CurrentTotalLaps: CurrentTotalLaps(session, c); break;
    case ClockType::TeamCurrentTotalLaps: TeamCurrentTotalLaps(session, c); break;
  }
}

bool SetCountdownTo(ClockState& c, const QString& answer) {
  c.Caption = QStringLiteral("Countdown to ") + answer;
  // Any A, P or M marks the answer as a point in time, such as "3:00 PM". Without these letters it
  // is a duration after the session start, so "15:00" does not mean three in the afternoon.
  if (answer.contains(u'A', Qt::CaseInsensitive) || answer.contains(u'P', Qt::CaseInsensitive) ||
      answer.contains(u'M', Qt::CaseInsensitive)) {
    const std::optional<double> target = ParseDateTime(answer);
    if (!target) return false;
    c.StartMark = -1;
    c.TargetTime = *target;
  } else {
    // A TargetTime of 0 together with a positive StartMark is what makes Countdown wait for the
    // session start.
    c.TargetTime = 0;
    c.StartMark = TimeTextToMSecs(answer);
  }
  c.Type = ClockType::CountdownTo;
  return true;
}

bool SetCountDownFrom(ClockState& c, const QString& answer, const TimeOfDaySource& now) {
  const int32_t ms = TimeTextToMSecs(answer);
  const std::optional<double> start = now();
  // Checked before anything is stored, so a refused answer leaves the running clock as it was. A
  // day or more is refused because Countdown drops whole days.
  if (ms < 0 || ms >= 86400000 || !start) return false;
  // Ten minutes are 600000 / 86400000 = 0.00694 of a day, added to the current time of day.
  c.TargetTime = *start + ms / 86400000.0;
  c.Type = ClockType::CountDownFrom;
  return true;
}

QString PenaltyDefault(Session& session, const ClockState& c) {
  return PenaltyDefault(session, c, [&session] { return DisplayedTimeOfDay(session); });
}

QString PenaltyDefault(Session& session, const ClockState& c, const TimeOfDaySource& now) {
  // When a target is already set the prompt offers the time still left on it, turned from days
  // into seconds.
  if (c.TargetTime > 0)
    if (const std::optional<double> time = now()) return Stt(false, 3, (c.TargetTime - *time) * 86400.0);
  const QString& code = session.LiveSessionInfo.SessionCode;
  return code.size() >= 2 && code.startsWith(u'A') ? QStringLiteral("4:00") : QStringLiteral("8:00");
}

bool SetPenalty(ClockState& c, const QString& answer) {
  const int32_t ms = TimeTextToMSecs(answer);
  if (ms <= 0 || ms >= 86400000) return false;
  c.Type = ClockType::PenaltyClock;
  c.Label = answer;
  c.PenaltyDuration = ms / 86400000.0;
  // The target stays 0 until the first tick under green, which adds the stored duration to the
  // time of day then shown.
  c.PenaltyWaiting = true;
  c.TargetTime = 0;
  c.Caption = QStringLiteral("Penalty Clock - WAITING FOR GREEN");
  return true;
}

void SetGuaranteedGreen(Session& session, ClockState& c, const QString& initialGreen, const QString& amount) {
  const TSessionInfo& live = session.LiveSessionInfo;
  const int32_t ts = TimeScaleOf(live);
  if (live.GreenTime != 0) {
    // An empty answer becomes -1, which selects the live green time, so that an entered 0 can
    // still mean counting from the very beginning.
    const double seconds = initialGreen.trimmed().isEmpty() ? -1.0 : TimeTextToSeconds(initialGreen);
    c.StartMark = static_cast<int32_t>(std::trunc((seconds >= 0 ? seconds : live.GreenTime) * 1000.0 * ts));
  } else {
    c.StartMark = 0;
  }
  // Both figures are stored multiplied by the scale, as ClockTick divides them by it again.
  c.GuaranteedGreen = TimeTextToMSecs(amount) * ts;
  c.Type = ClockType::GuaranteedGreenTime;
  const QString initial =
      c.StartMark >= 1 ? QStringLiteral(" (initial Green Time: ") + Stt(true, 0, c.StartMark / 1000.0 / ts) + u')'
                       : QString();
  c.Caption = c.GuaranteedGreen != 0
                  ? QStringLiteral("Guaranteed Green Time ") + Stt(true, 0, c.GuaranteedGreen / 1000.0 / ts) + initial
                  : QStringLiteral("Guaranteed Green Time") + initial;
}

std::optional<int> AlphaFromPercent(const QString& answer) {
  bool ok = false;
  const int p = answer.trimmed().toInt(&ok);
  if (!ok || p < 0 || p > 100) return std::nullopt;
  // Maps 0 to 100 percent onto 0 to 255 but never below 10, so a window cannot become fully
  // invisible: 1 percent gives 3 and is raised to 10, 50 percent gives 128.
  return std::max(10, static_cast<int>(std::lround(p * 255.0 / 100.0)));
}
