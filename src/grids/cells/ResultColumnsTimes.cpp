// The results columns for times, gaps and speeds.

#include <algorithm>
#include <cmath>

#include "grids/cells/ResultCells.h"
#include "grids/cells/ResultColumns.h"
#include "model/DefaultLap.h"
#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {
const QString kActive = QStringLiteral("Active");
const QString kInPit = QStringLiteral("In Pit");

// The single way text leaves this file's columns for the grid.
void Write(const ResultCell& cell, const QString& text) { SetResultCell(cell.ACol, cell.ARow, text, &cell.Grid); }

// A time the car has not set (none yet, or the feed's 59:59.999) is an empty cell, not a time.
void WriteSetTime(const ResultCell& cell, int64_t time) {
  Write(cell, LapTimeShown(time, cell.Session) ? FormatResultTime(time, cell.Session) : QString());
}

// A speed of 0 is a lap not driven yet: an empty cell, not "0.000".
void WriteSetSpeed(const ResultCell& cell, double mph) {
  Write(cell, mph > 0 ? FormatResultSpeed(mph, cell.Session) : QString());
}

// A time less a reference: empty unless the car set both, never a lap less 59:59.999 or less nothing.
void WriteSetDelta(const ResultCell& cell, int64_t time, int64_t reference) {
  const bool set = LapTimeShown(time, cell.Session) && LapTimeShown(reference, cell.Session);
  Write(cell, set ? FormatResultTime(time - reference, cell.Session) : QString());
}

bool IsRace(const TSessionInfo& s) { return s.RunType == QLatin1String("R"); }

// The smaller of the session's digits and the user's setting, and never below 0: 4 and 3 give 3.
int ResultDecimals(const TSessionInfo& s) {
  return std::max(0, std::min(s.TimeDigits, CurrentSettings().ResultsDigits));
}

// Running or finished: a car in any other state shows its status in place of a gap.
bool RunningOrFinished(const QString& status) {
  return status == kActive || status == QLatin1String("Finished") || status == kInPit ||
         status == QLatin1String("Classified");
}

// Returns the car in LiveCompetitors at a place of an order list, counted from 1. It is null for a
// place outside the list or an index that leads to no car, so callers must test it.
const TCompetitorInfo* CarAt(Session& session, const TArrayOfScoreboard& order, int entry) {
  if (entry < 1 || entry >= order.Length()) return nullptr;
  const int32_t index = order[entry].CompetitorIndex;
  return session.LiveCompetitors.InRange(index) ? &session.LiveCompetitors[index] : nullptr;
}

// In this case cars are compared by their whole run (QLaps and BestRunTime) instead of by a single
// lap.
bool OvalQualifying(Session& session, const TSessionInfo& s) {
  return s.RunType == QLatin1String("Q") && session.TrackData.IsOval;
}

// Speed of a car for the speed differences; 0 when it cannot be formed.
double RunSpeed(Session& session, const TCompetitorInfo& car, const TSessionInfo& s, bool fromFastTime) {
  // Speeds are in mph. Four laps of 2.5 in 160000 at scale 1 give 10 / 160000 * 3600000 = 225.
  if (OvalQualifying(session, s)) {
    if (car.QLaps <= 0 || car.BestRunTime <= 0) return 0.0;
    return car.QLaps * s.TrackLength / car.BestRunTime * 3600000.0 * TimeScaleOf(s);
  }
  // Outside oval qualifying the flag chooses between the stored BestSpeed and a speed worked out
  // from FastTime. ResultColumn_GapSPD uses the first, ResultColumn_DiffSPD the second.
  if (!fromFastTime) return car.BestSpeed;
  if (car.FastTime <= 0) return 0.0;
  return s.TrackLength / static_cast<double>(car.FastTime) * 3600000.0 * TimeScaleOf(s);
}

QString SpeedDifference(Session& session, const TCompetitorInfo* reference, const TCompetitorInfo& car,
                        const TSessionInfo& s, bool fromFastTime) {
  // The result is the reference less the car, so a slower car gets a positive figure. Races and
  // rows without a reference stay empty.
  if (!reference || IsRace(s)) return QString();
  const double a = RunSpeed(session, *reference, s, fromFastTime), b = RunSpeed(session, car, s, fromFastTime);
  // RunSpeed gives 0 when it has no data; a difference against that would read as a full speed.
  if (a == 0.0 || b == 0.0) return QString();
  // Both speeds are still in mph, so the difference is converted once: 225 less 224 is 1, or 1.609
  // in a metric session.
  const double diff = (a - b) * (s.Metric ? 1.609344 : 1.0);
  return FormatResultNumber(diff, 3);
}
}  // namespace

// The car at entry 1 of RankOrder. It is null before there is an order, and callers pass that on
// to PaceMark through its last argument.
const TCompetitorInfo* ResultLeader(Session& session) {
  return session.RankOrder.Length() > 1 ? CarAt(session, session.RankOrder, 1) : nullptr;
}

// Puts "*" on a time X that is too slow. The threshold P has two readings: above 0 and below 5 it
// is a factor on the reference R, from 5 up it is a limit in seconds. With P = 1.07 and R = 60000
// the limit is 64200, so 64500 is marked and 64000 is not. With P = 70 and scale 1 the limit is
// 70000 and R plays no part. P of 0 or less turns the mark off.
QString PaceMark(Session& session, double P, int64_t X, int64_t R, bool referenceExists) {
  if (!referenceExists) return QString();
  if (P > 0 && P < 5) return R * P < X ? QStringLiteral("*") : QString();
  if (P >= 5) return X > P * 1000.0 * TimeScaleOf(session.LiveSessionInfo) ? QStringLiteral("*") : QString();
  return QString();
}

void ResultColumn_FastTime(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (!LapTimeShown(C.FastTime, cell.Shown.LiveSessionInfo)) return Write(cell, QString());
  const TCompetitorInfo* L = ResultLeader(cell.Shown);
  Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.FastTime, L ? L->FastTime : 0, L != nullptr) +
                  FormatResultTime(C.FastTime, cell.Session));
}

void ResultColumn_BestSpeed(const ResultCell& cell) { WriteSetSpeed(cell, cell.Competitor.BestSpeed); }

void ResultColumn_LastTime(const ResultCell& cell) {
  const int64_t lap = cell.Competitor.LapTime;
  Write(cell, LapTimeShown(lap, cell.Session) ? FormatResultTime(lap, cell.Session) : QString());
}

void ResultColumn_LastSpeed(const ResultCell& cell) { WriteSetSpeed(cell, cell.Competitor.LastSpeed); }

// The leader's row shows its own last lap or speed, while the other rows show their last lap less
// the leader's. With ShowAsSpeed they show PaceSpeedOf instead.
void ResultColumn_Pace(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TCompetitorInfo* L = ResultLeader(cell.Shown);
  if (!L) return Write(cell, QStringLiteral("-.---"));
  // The leader's row is recognised by its RegNr, not by its address.
  const bool leaderRow = L->RegNr == C.RegNr;
  if (cell.Options.ShowAsSpeed) {
    if (leaderRow) return WriteSetSpeed(cell, L->LastSpeed);
    const double speed = PaceSpeedOf(C) * (cell.Session.Metric ? 1.609344 : 1.0);
    // The mark still compares lap times here, although the text is a speed.
    return Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.LapTime, L->LapTime, true) +
                           FormatResultNumber(speed, std::clamp(CurrentSettings().ResultsDigits, 0, 3)));
  }
  if (leaderRow) return ResultColumn_LastTime(cell);
  // Both laps must be set before they are subtracted, or the cell would show a difference against
  // a missing time.
  if (!PaceLapsSet(C, *L, cell.Session)) return Write(cell, QString());
  Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.LapTime, L->LapTime, true) +
                  FormatResultTime(C.LapTime - L->LapTime, cell.Session));
}

void ResultColumn_DeltaFLT(const ResultCell& cell) {
  WriteSetDelta(cell, cell.Competitor.LapTime, cell.Competitor.FastTime);
}

// The gap text comes ready made from the model; the column just decides whether it or the status
// is shown.
void ResultColumn_Gap(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, RunningOrFinished(C.Status) ? C.BehindPrev : C.Status);
}

void ResultColumn_CLSGap(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, RunningOrFinished(C.Status) ? C.ClassBehindPrev : C.Status);
}

void ResultColumn_GapSPD(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TCompetitorInfo* ahead = nullptr;
  // Oval qualifying has its own place and order list, so both are switched together. In either
  // case the first car has nobody ahead and the cell stays empty.
  if (OvalQualifying(cell.Shown, cell.Session)) {
    if (C.QualifyingPosition > 1 && C.QualifyingPosition < cell.Shown.BestLapOrder.Length())
      ahead = CarAt(cell.Shown, cell.Shown.BestLapOrder, C.QualifyingPosition - 1);
  } else if (C.Rank > 1 && C.Rank < cell.Shown.RankOrder.Length()) {
    ahead = CarAt(cell.Shown, cell.Shown.RankOrder, C.Rank - 1);
  }
  Write(cell, SpeedDifference(cell.Shown, ahead, C, cell.Session, false));
}

void ResultColumn_TOD(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  // A negative time means that there is no crossing to show; 0 is allowed and gives the session's
  // start.
  if (C.ElapsedTime < 0) return Write(cell, QString());
  // The three parts share the session's scaled milliseconds, so they are added before the
  // division. At scale 1 with no correction, a start of 50400000 plus 90500 gives 50490.5 seconds,
  // which is 14:01:30.5.
  const double seconds =
      (static_cast<double>(S.StartTime) + C.ElapsedTime + TimeOfDayCorrectionOf(S)) / 1000.0 / TimeScaleOf(S);
  Write(cell, SecondsToTimeText(true, ResultDecimals(S), seconds));
}

void ResultColumn_ElapsedTime(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.ElapsedTime < 0) return Write(cell, QString());
  Write(cell,
        SecondsToTimeText(true, ResultDecimals(cell.Session), C.ElapsedTime / 1000.0 / TimeScaleOf(cell.Session)));
}

void ResultColumn_PTime(const ResultCell& cell) { WriteSetTime(cell, cell.Competitor.PrevBestTime); }

void ResultColumn_DeltaPT(const ResultCell& cell) {
  WriteSetDelta(cell, cell.Competitor.LapTime, cell.Competitor.PrevBestTime);
}

// Time since the stint began, in whole seconds, with a mark when it nears or passes the stint
// limit.
void ResultColumn_STINT(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  if (C.ElapsedTime <= 0) return Write(cell, QString());
  const int scale = TimeScaleOf(S);
  // A car that stopped running ended its stint with its last lap: the stint stops counting there.
  const double end = C.Status == QLatin1String("Retired") ? C.ElapsedTime / 1000.0 / scale : S.ElapsedTime;
  const double s = end - C.StintStartTime / 1000.0 / scale;
  // Rounded to a whole second but formatted with three decimals; the next line then cuts out the
  // ".000". When that text is not found the replacement has length 0 and changes nothing.
  QString text = SecondsToTimeText(true, 3, static_cast<double>(Round(s)));
  text.replace(text.indexOf(QStringLiteral(".000")), text.contains(QStringLiteral(".000")) ? 4 : 0, QString());
  QString mark;
  // The mark is for cars that are still lapping: the last crossing must be less than four of the
  // car's laps ago. With a lap of 60000 at scale 1 that is 240000, or four minutes.
  if (S.ElapsedTime * 1000.0 * scale - C.ElapsedTime < 4.0 * C.LapTime) {
    // The limit is in ms: the stint is compared in the same unit.
    const double stintMs = s * 1000.0;
    // The upper limit is tested first because a stint above it also passes the 95 percent test.
    // With a limit of 3600000 the "/" starts at 3420000, and the "*" comes just above 3600000.
    if (stintMs > CurrentSettings().MaxStintTime)
      mark = QStringLiteral("*");
    else if (stintMs >= 0.95 * CurrentSettings().MaxStintTime)
      mark = QStringLiteral("/");
  }
  Write(cell, mark + text);
}

void ResultColumn_Diff(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  // Once the chequered flag is out a parked car's race is run: it reads its laps down, not its status.
  if (IsRace(S) && S.SessionStatus == QLatin1String("In Progress") && !FinishFlagShown(S) &&
      !RunningOrFinished(C.Status))
    return Write(cell, C.Status);
  // In a race the model's text stands alone. The pace mark below is for the other run types.
  if (IsRace(S)) return Write(cell, C.BehindLeader);
  const TCompetitorInfo* L = ResultLeader(cell.Shown);
  Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.FastTime, L ? L->FastTime : 0, L != nullptr) +
                  C.BehindLeader);
}

// Works like ResultColumn_Diff within the class, but here a race car that is neither running nor
// finished shows its status even after the chequered flag.
void ResultColumn_CLSDiff(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  if (IsRace(S) && !RunningOrFinished(C.Status)) return Write(cell, C.Status);
  if (IsRace(S)) return Write(cell, C.ClassBehindLeader);
  const TCompetitorInfo* leader = nullptr;
  // Two indexes are checked in turn: the class of the car, then the leader that the class entry
  // names.
  if (cell.Shown.ClassLeaders.InRange(C.ClassNr) &&
      cell.Shown.LiveCompetitors.InRange(cell.Shown.ClassLeaders[C.ClassNr].LeaderIndex)) {
    const TCompetitorInfo& candidate = cell.Shown.LiveCompetitors[cell.Shown.ClassLeaders[C.ClassNr].LeaderIndex];
    // A leader without a fast time is not used as a reference. With a factor threshold, 0 times
    // the factor is below any set time, so PaceMark would star the whole class.
    if (candidate.FastTime > 0) leader = &candidate;
  }
  Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.FastTime, leader ? leader->FastTime : 0,
                       leader != nullptr) +
                  C.ClassBehindLeader);
}

// Difference to the best car in speed, worked out from FastTime, or from the run totals in oval
// qualifying, where entry 1 of BestLapOrder is the reference.
void ResultColumn_DiffSPD(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (IsRace(cell.Session)) return Write(cell, QString());
  const TCompetitorInfo* L = ResultLeader(cell.Shown);
  const TCompetitorInfo* reference =
      OvalQualifying(cell.Shown, cell.Session) ? CarAt(cell.Shown, cell.Shown.BestLapOrder, 1) : L;
  const QString difference = SpeedDifference(cell.Shown, reference, C, cell.Session, true);
  // Leaves before the mark is added, so a star cannot stand in the cell without a figure.
  if (difference.isEmpty()) return Write(cell, QString());
  // The mark compares fast times with the overall leader, also in oval qualifying where the figure
  // itself uses another reference.
  Write(cell, PaceMark(cell.Shown, CurrentSettings().PaceThreshold, C.FastTime, L ? L->FastTime : 0, L != nullptr) +
                  difference);
}

// In this and the next three columns a negative TeamCarIndex means that no team car is chosen: the
// helper is not called and the cell is emptied.
void ResultColumn_Gap2Us(const ResultCell& cell) {
  QString text;
  if (cell.Shown.TeamCarIndex >= 0) FormatGapToTeamCar(cell.Shown, cell.Competitor, text);
  Write(cell, text);
}

void ResultColumn_TrackGap2Us(const ResultCell& cell) {
  QString text;
  if (cell.Shown.TeamCarIndex >= 0)
    FormatTrackGapToTeamCar(cell.Shown, cell.Competitor, cell.Options.LiveGapOnTrack, text);
  Write(cell, text);
}

void ResultColumn_BehindUs(const ResultCell& cell) {
  QString text;
  if (cell.Shown.TeamCarIndex >= 0) FormatBehindTeamCar(cell.Shown, cell.Competitor, text);
  Write(cell, text);
}

void ResultColumn_AheadUs(const ResultCell& cell) {
  QString text;
  if (cell.Shown.TeamCarIndex >= 0) FormatAheadOfTeamCar(cell.Shown, cell.Competitor, text);
  Write(cell, text);
}

// Counts from the start of the stint to the live session clock, whatever the car's status, where
// ResultColumn_STINT stops at the last lap of a retired car.
void ResultColumn_TSP(const ResultCell& cell) {
  const double seconds =
      cell.Shown.LiveSessionInfo.ElapsedTime -
      cell.Competitor.StintStartTime / static_cast<double>(TimeScaleOf(cell.Shown.LiveSessionInfo)) / 1000.0;
  Write(cell, SecondsToTimeText(true, 0, seconds));
}

// Shows the newest pit stop: a running count while the car is still in the pits, else the time
// recorded for the stop.
void ResultColumn_ThisPit(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // Must come before High(), which gives a usable index just for a list that is not empty.
  if (C.PitStopTimes.IsEmpty()) return Write(cell, QStringLiteral("-.---"));
  const TSectionTimes& Q = C.PitStopTimes[C.PitStopTimes.High()];
  // The minimum is in the session's scaled milliseconds, like SectionTime, so it is divided down
  // wherever it is compared with seconds.
  const double M = CurrentSettings().MinimumPitStopTime;
  const int scale = TimeScaleOf(cell.Shown.LiveSessionInfo);
  if (C.Status == kInPit && Q.StartTOD > 0) {
    double t;
    // With both date stamps present the count comes from the clock. Their difference is in days,
    // so 0.0005 becomes 43.2 seconds. Otherwise it comes from the session's elapsed time, less the
    // scaled start of the stop.
    if (cell.Shown.LiveSessionInfo.CurrentDateTime > 0 && Q.StartDateTime > 0)
      t = (cell.Shown.LiveSessionInfo.CurrentDateTime - Q.StartDateTime) * 86400.0;
    else
      t = cell.Shown.LiveSessionInfo.ElapsedTime - Q.StartTOD / 1000.0 / scale;
    t = std::round(t);
    // One "-" in front means that the minimum is not yet reached: a minimum of 60000 at scale 1
    // and a count of 43 give the mark.
    const QString mark = (M > 0 && t < M / 1000.0 / scale) ? QStringLiteral("-") : QString();
    return Write(cell, mark + (CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, 0, t)
                                                                         : FormatResultNumber(t, 0)));
  }
  const QString text =
      SecondsToTimeText(true, ResultDecimals(cell.Session), Q.SectionTime / 1000.0 / TimeScaleOf(cell.Session));
  // A finished stop below the minimum has "-" on both sides, which tells it from one still being
  // counted. A minimum of 0 turns both marks off.
  Write(cell, (M > 0 && Q.SectionTime < M) ? QStringLiteral("-") + text + QStringLiteral("-") : text);
}

void ResultColumn_LastPit(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // The stop before the newest one is shown, so two records are needed for the index below to be
  // valid.
  if (C.PitStopTimes.Length() < 2) return Write(cell, QStringLiteral("-.---"));
  Write(cell, FormatResultTime(C.PitStopTimes[C.PitStopTimes.High() - 1].SectionTime, cell.Session));
}

void ResultColumn_BestTime(const ResultCell& cell) { WriteSetTime(cell, cell.Competitor.OverallBestTime); }

void ResultColumn_BRollLap(const ResultCell& cell) {
  const int64_t v = cell.Competitor.BestLineLap.LapTime;
  // An unset lap must leave here, since v is the divisor of the speed below.
  if (!LapTimeShown(v, cell.Session)) return Write(cell, QString());
  if (cell.Options.ShowAsSpeed)
    return Write(cell,
                 FormatResultSpeed(cell.Session.TrackLength / v * 3600000.0 * TimeScaleOf(cell.Session), cell.Session));
  Write(cell, FormatResultTime(v, cell.Session));
}

void ResultColumn_Optimal(const ResultCell& cell) { WriteSetTime(cell, cell.Competitor.BestSections.LapTime); }

// Estimates the time until the car next reaches the line: an expected lap time is added to its
// last crossing and the session clock is taken off.
void ResultColumn_LTR(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  if (C.Status != kActive && C.Status != kInPit) return Write(cell, QString());
  const TCompetitorInfo* L = ResultLeader(cell.Shown);
  const QString flag = S.FlagStatus.left(1);
  // Under either flag letter the yellow lap record takes the place of the rolling average in mode
  // 3 and in the default mode.
  const bool yellow = flag == QLatin1String("U") || flag == QLatin1String("Y");
  int64_t chosen = 0;
  // Modes 1 and 2 use the car's own laps and modes 3 to 5 the leader's. Without a leader the
  // latter give 0 and so fall through to the session's laps below.
  switch (cell.Options.LTRMode) {
    case 1: chosen = C.FastTime; break;
    case 2: chosen = C.LapTime; break;
    case 3: chosen = L ? (yellow ? YellowLapRecordOf(*L).LapTime : L->RollingAverage) : 0; break;
    case 4: chosen = L ? L->FastTime : 0; break;
    case 5: chosen = L ? L->LapTime : 0; break;
    default: chosen = yellow ? YellowLapRecordOf(C).LapTime : C.RollingAverage; break;
  }
  int64_t B = chosen;
  // The order of fallbacks runs from the closest estimate to the most general: the session's
  // yellow lap under yellow, then the default lap. If neither has a time the cell stays empty.
  if (B <= 0 && yellow) B = cell.Shown.YellowLap.LapTime;
  if (B <= 0) B = cell.Shown.DefaultLap.LapTime;
  if (B <= 0) return Write(cell, QString());
  const int scale = TimeScaleOf(S);
  // Example at scale 1: an expected lap of 60000, a last crossing at 300000 and a session clock of
  // 345 seconds leave 15000, shown as 15 seconds.
  const int64_t r = B + C.ElapsedTime - Round(S.ElapsedTime * 1000.0 * scale);
  const QString t = SecondsToTimeText(true, 0, r / 1000.0 / scale);
  const QString suffix = C.Status == kInPit ? QStringLiteral("P") : QString();
  const double T = cell.Options.LTRThreshold;
  // A negative rest means that the car is overdue. It is tested first because it could also pass
  // the threshold test below, which gives just one star.
  if (r < 0) return Write(cell, QStringLiteral("**") + t + suffix);
  // Below 1 the threshold is a share of the car's rolling average: 0.1 of 60000 stars a rest under
  // 6000. From 1 up it is compared directly with r, in the same scaled milliseconds.
  if ((T < 1 && r < C.RollingAverage * T) || (T >= 1 && r < T)) return Write(cell, QStringLiteral("*") + t + suffix);
  Write(cell, t + suffix);
}
