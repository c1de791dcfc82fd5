// The results columns for qualifying runs, the projected lap and places, the cars around on track
// and the tow figures.

#include <cmath>

#include "grids/cells/ResultColumnText.h"
#include "model/GridSettings.h"

using namespace resulttext;

namespace {

// True for the two venue codes that make ProjectedPlaceCell show LinePosition in place of a
// projection during qualifying.
bool OvalVenue(Session& session) {
  return session.TrackData.Venue == QLatin1String("I") || session.TrackData.Venue == QLatin1String("O");
}

// One hour in the session's own time units, so it grows with the time scale: 3600000 at scale 1,
// 36000000 at scale 10. ResultColumn_Proj takes times at or above it as not set.
int64_t OneHour(const TSessionInfo& s) { return 3600000LL * TimeScaleOf(s); }

// A lap time as a speed over one lap with Show As Speed and a time above 0, else as a time.
QString LapText(int64_t lapTime, bool asSpeed, const TSessionInfo& s) {
  if (asSpeed && lapTime > 0) return Speed(s.TrackLength, static_cast<double>(lapTime), s);
  return Time(lapTime, s);
}

// Fills one lap of a qualifying run from one of two sources: QualifyingLaps when that list is long
// enough for the whole run, else the car's ordinary LapTimes. Index 0 is the QWU column, 1 to 4
// are QL1 to QL4.
void QualifyingLap(const ResultCell& cell, int k) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  // The extra entry is index 0, which comes before the run's laps: a run of 4 laps needs 5
  // entries. The cast comes before the addition so that the sum is formed in 64 bits.
  if (C.QualifyingLaps.Length() >= static_cast<int64_t>(S.RunLaps) + 1) {
    // A short run still has the higher columns: with 3 entries, QL3 and QL4 land here.
    if (!C.QualifyingLaps.InRange(k)) return Write(cell, QStringLiteral("N/A"));
    const int64_t t = C.QualifyingLaps[k].LapTime;
    // A lap that has a record but no time reads "-", which keeps it apart from a lap the run does
    // not have.
    if (t == 0) return Write(cell, QStringLiteral("-"));
    return Write(cell, LapText(t, cell.Options.ShowAsSpeed, S));
  }
  // Ordinary laps make no such distinction: a missing record and a time of 0 or less both read
  // "N/A".
  if (!C.LapTimes.InRange(k) || C.LapTimes[k].LapTime <= 0) return Write(cell, QStringLiteral("N/A"));
  Write(cell, LapText(C.LapTimes[k].LapTime, cell.Options.ShowAsSpeed, S));
}

// The minimum gap of one lap record, with the car that gave the tow when asked for.
void TowGap(const ResultCell& cell, int lap, bool plainSeconds) {
  const TCompetitorInfo& C = cell.Competitor;
  // The lap number comes straight from the car's FastLap or Laps, so it is checked before it is
  // used as an index.
  if (!C.LapTimes.InRange(lap)) return Write(cell, QStringLiteral("N/A"));
  const TLapTimes& record = C.LapTimes[lap];
  QString text = plainSeconds ? PlainSeconds(record.MinimumGap, cell.Session) : Time(record.MinimumGap, cell.Session);
  if (cell.Options.IncludeTowCar) text += QStringLiteral(" [") + record.TowCar + u']';
  Write(cell, text);
}

// The projected place: "*" before it when it is better than the place now.
QString ProjectedPlace(int32_t projected, int32_t now) {
  // A projection of 0 or less means there is none, and the cell stays empty.
  if (projected <= 0) return QString();
  // Projected 3 with place 5 now gives "*3". A present place of 0 never earns the star, since no
  // projection above 0 is below it.
  return (projected < now ? QStringLiteral("*") : QString()) + QString::number(projected);
}

// Shared by the PICPlus and PPlus columns, which differ just in the pair of places they pass. An
// active car shows its projection, except in oval qualifying where LinePosition takes over. A car
// in the pits keeps its projection; a car in another state gets an empty cell.
void ProjectedPlaceCell(const ResultCell& cell, int32_t projected, int32_t now) {
  const TCompetitorInfo& C = cell.Competitor;
  if (IsActive(C)) {
    if (cell.Session.RunType == QLatin1String("Q") && OvalVenue(cell.Shown))
      return Write(cell, C.LinePosition > 0 ? QString::number(C.LinePosition) : QStringLiteral("-"));
    return Write(cell, ProjectedPlace(projected, now));
  }
  Write(cell, C.Status == QLatin1String("In Pit") ? ProjectedPlace(projected, now) : QString());
}

// Follows an entry of an order list to its car in DisplayCompetitors. Places count from 1, so
// entry 0 is refused. The result is null when the entry or the index it holds is out of range;
// otherwise it points into the session's own array and must not outlive it.
const TCompetitorInfo* DisplayCarAt(Session& session, const TArrayOfScoreboard& order, int entry) {
  if (!order.InRange(entry) || entry < 1) return nullptr;
  const int32_t index = order[entry].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
}

}  // namespace

void ResultColumn_GapOnTrack(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, IsActive(C) ? Time(C.GapOnTrack, cell.Session) : C.Status);
}

// The gap to the car behind is that car's own GapOnTrack, so the work here is to find the next
// entry in TrackAndPitOrder. The last car wraps round to entry 1.
void ResultColumn_GapToNext(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (!IsActive(C)) return Write(cell, C.Status);
  // Widened before adding 1 so that the sum cannot overflow. With entries 1 to 20 the list length
  // is 21: the car at 20 gets p = 21, fails the range test below and takes the wrap branch.
  const int64_t p = static_cast<int64_t>(C.TrackAndPitPosition) + 1;
  const TCompetitorInfo* next = nullptr;
  if (p >= 1 && p < cell.Shown.TrackAndPitOrder.Length()) {
    next = DisplayCarAt(cell.Shown, cell.Shown.TrackAndPitOrder, static_cast<int>(p));
    // A car behind that is not running hands over to the start of the order.
    if (next && !IsActive(*next)) next = DisplayCarAt(cell.Shown, cell.Shown.TrackAndPitOrder, 1);
  } else if (cell.Shown.TrackAndPitOrder.Length() > 1) {
    // Reached when p is past the end or below 1. The length test makes sure that entry 1 exists.
    next = DisplayCarAt(cell.Shown, cell.Shown.TrackAndPitOrder, 1);
  }
  Write(cell, next ? Time(next->GapOnTrack, cell.Session) : QStringLiteral("-"));
}

// FastLap and Laps serve as indexes into LapTimes, so these two show the gap on the fastest and on
// the last completed lap. The last lap is written as plain seconds.
void ResultColumn_TowFL(const ResultCell& cell) { TowGap(cell, cell.Competitor.FastLap, false); }
void ResultColumn_TowLL(const ResultCell& cell) { TowGap(cell, cell.Competitor.Laps, true); }

void ResultColumn_QWU(const ResultCell& cell) { QualifyingLap(cell, 0); }
void ResultColumn_QL1(const ResultCell& cell) { QualifyingLap(cell, 1); }
void ResultColumn_QL2(const ResultCell& cell) { QualifyingLap(cell, 2); }
void ResultColumn_QL3(const ResultCell& cell) { QualifyingLap(cell, 3); }
void ResultColumn_QL4(const ResultCell& cell) { QualifyingLap(cell, 4); }

// The whole run, not one lap: as a speed, the distance is QLaps times the track length, so 4 laps
// of 2.5 are taken as 10 over BestRunTime.
void ResultColumn_QTotal(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (cell.Options.ShowAsSpeed && C.BestRunTime > 0)
    return Write(cell, Speed(C.QLaps * cell.Session.TrackLength, C.BestRunTime, cell.Session));
  Write(cell, Time(C.BestRunTime, cell.Session));
}

// The average lap of the run. The QLaps test also keeps the division from a zero divisor.
void ResultColumn_QLTime(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.BestRunTime > 0 && C.QLaps > 0) return Write(cell, Time(C.BestRunTime / C.QLaps, cell.Session));
  Write(cell, QStringLiteral("N/A"));
}

// A speed whatever ShowAsSpeed says; without a run time it reads "N/A".
void ResultColumn_QSpeed(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.BestRunTime > 0) return Write(cell, Speed(C.QLaps * cell.Session.TrackLength, C.BestRunTime, cell.Session));
  Write(cell, QStringLiteral("N/A"));
}

void ResultColumn_QStatus(const ResultCell& cell) { Write(cell, cell.Competitor.QStatus); }
void ResultColumn_QLaps(const ResultCell& cell) { Write(cell, QString::number(cell.Competitor.QLaps)); }
void ResultColumn_QRank(const ResultCell& cell) { Write(cell, QString::number(cell.Competitor.QualifyingPosition)); }
void ResultColumn_QAttempt(const ResultCell& cell) { Write(cell, QString::number(cell.Competitor.QAttempt)); }
void ResultColumn_QDay(const ResultCell& cell) { Write(cell, QString::number(cell.Competitor.QDay)); }

// The average lap the current qualifier needs over its remaining laps to equal this row's run
// total.
void ResultColumn_QTarget(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const bool asSpeed = cell.Options.ShowAsSpeed;
  const int32_t q = CurrentSettings().CurrentQualifierIndex;
  // The range test must come first, as the next test indexes with q. A qualifier with as many laps
  // as this car, or more, would make the divisor below 0 or negative.
  if (!cell.Shown.LiveCompetitors.InRange(q) || cell.Shown.LiveCompetitors[q].QLaps >= C.QLaps || C.BestRunTime <= 0)
    return Write(cell, asSpeed ? QStringLiteral("-.---") : QStringLiteral("-.----"));
  const TCompetitorInfo& Q = cell.Shown.LiveCompetitors[q];
  // Example: this car ran 4 laps in 160000 and the qualifier has 2 laps in 79000, so the target is
  // (160000 - 79000) / 2 = 40500 for each remaining lap.
  const int64_t target =
      (static_cast<int64_t>(C.BestRunTime) - Q.BestRunTime) / (static_cast<int64_t>(C.QLaps) - Q.QLaps);
  if (!asSpeed) return Write(cell, Time(target, cell.Session));
  // The target is 0 or negative once the qualifier has used up this car's total. That has no
  // speed, so the cell is left empty.
  Write(cell, target > 0 ? Speed(cell.Session.TrackLength, static_cast<double>(target), cell.Session) : QString());
}

// The predicted total of a run still under way; it empties once QLaps reaches RunLaps. As a speed
// it covers the full run distance, not the laps done so far.
void ResultColumn_QTotalPlus(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  if (S.RunLaps <= C.QLaps || C.PredictedRunTime <= 0) return Write(cell, QString());
  if (cell.Options.ShowAsSpeed) return Write(cell, Speed(S.RunLaps * S.TrackLength, C.PredictedRunTime, S));
  Write(cell, PlainSeconds(C.PredictedRunTime, S));
}

// Shows the last lap for a short hold after the car crosses the line, then the predicted lap with
// a mark for the best it would beat.
void ResultColumn_Proj(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  const bool asSpeed = cell.Options.ShowAsSpeed;
  // ElapsedTime of the session is in seconds and is brought to the car's units here. With a hold
  // of 5000 and a crossing at 100000, the last lap shows at 103000 but no longer at 105000. The
  // hold must also be shorter than the session so far, or a car still at 0 would count as having
  // just crossed.
  const double sessionTime = S.ElapsedTime * 1000.0 * TimeScaleOf(S);
  // Just over the line: the lap just completed stays in view for the hold time.
  if (CurrentSettings().HoldTime > 0 && CurrentSettings().HoldTime < sessionTime &&
      C.ElapsedTime + CurrentSettings().HoldTime > std::round(sessionTime)) {
    if (!asSpeed) return Write(cell, Time(C.LapTime, S));
    return Write(cell, C.LapTime > 0 ? Speed(S.TrackLength, static_cast<double>(C.LapTime), S) : QString());
  }
  const int64_t projected = C.PredictedLapTime;
  // A prediction below 1 or of an hour or more counts as not set.
  if (!IsActive(C) || projected < 1 || projected >= OneHour(S)) return Write(cell, QString());
  QString mark;
  const int64_t best = C.BestLap.LapTime;
  // FastTime is consulted just when BestLap holds no usable time, so a valid BestLap alone decides
  // the single star.
  if (best > 0 && best < OneHour(S)) {
    if (projected < best) mark = QStringLiteral("*");
  } else if (C.FastTime > 0 && C.FastTime < OneHour(S) && projected < C.FastTime) {
    mark = QStringLiteral("*");
  }
  // This comes last because it replaces the single star. A prediction of 59000 against an own best
  // of 60000 and a class best of 59500 reads "**"; with a class best of 58000 it stays "*".
  if (cell.Shown.ClassLeaders.InRange(C.ClassNr)) {
    const int64_t classBest = cell.Shown.ClassLeaders[C.ClassNr].ClassBestTime;
    if (classBest > 0 && classBest < OneHour(S) && projected < classBest) mark = QStringLiteral("**");
  }
  Write(cell, mark + LapText(projected, asSpeed, S));
}

void ResultColumn_PICPlus(const ResultCell& cell) {
  ProjectedPlaceCell(cell, cell.Competitor.TrackClassPosition, cell.Competitor.ClassRank);
}

void ResultColumn_PPlus(const ResultCell& cell) {
  ProjectedPlaceCell(cell, cell.Competitor.LivePosition, cell.Competitor.Rank);
}

// Compares the place on track with Rank whatever the car's status. The "-" in front means a worse
// place, not a negative number: place 7 with rank 5 reads "-7". With rank 0 neither mark is set.
void ResultColumn_LPPlus(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.TrackPosition <= 0) return Write(cell, QString());
  QString mark;
  if (C.TrackPosition < C.Rank)
    mark = QStringLiteral("*");
  else if (C.Rank > 0 && C.Rank < C.TrackPosition)
    mark = QStringLiteral("-");
  Write(cell, mark + QString::number(C.TrackPosition));
}

void ResultColumn_LLR(const ResultCell& cell) {
  const int32_t rank = cell.Competitor.LastLapRank;
  Write(cell, rank > 0 ? QString::number(rank) : QStringLiteral("-"));
}

void ResultColumn_NTFLap(const ResultCell& cell) {
  const int32_t lap = cell.Competitor.NTFLap;
  Write(cell, lap > 0 ? QString::number(lap) : QStringLiteral("-"));
}

void ResultColumn_NTFTime(const ResultCell& cell) { Write(cell, Time(cell.Competitor.NTFTime, cell.Session)); }

void ResultColumn_NTFSpeed(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.NTFTime <= 0) return Write(cell, QStringLiteral("---.---"));
  Write(cell, Speed(cell.Session.TrackLength, C.NTFTime, cell.Session));
}

// NTFLap decides whether there is a value, so an NTR of 0 is still shown once that lap exists.
void ResultColumn_NTR(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, C.NTFLap > 0 ? QString::number(C.NTR) : QStringLiteral("-"));
}

// Laps done plus laps to go, held to the race distance: 48 + 4 in a race of 50 gives 50. A
// TotalLaps of 0 sets no limit.
void ResultColumn_MaxL(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  int64_t laps = static_cast<int64_t>(C.Laps) + C.LapsToGo;
  if (cell.Shown.LiveSessionInfo.RunType == QLatin1String("R") && cell.Shown.LiveSessionInfo.TotalLaps > 0)
    laps = std::min<int64_t>(laps, cell.Shown.LiveSessionInfo.TotalLaps);
  Write(cell, QString::number(laps));
}

void ResultColumn_L2G(const ResultCell& cell) { Write(cell, QString::number(cell.Competitor.LapsToGo)); }

void ResultColumn_QRankN(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.QualifyingLaps.InRange(cell.N) && C.QualifyingLaps[cell.N].Rank > 0)
    return Write(cell, QString::number(C.QualifyingLaps[cell.N].Rank));
  Write(cell, QString());
}

// Laps until this car and the team car meet, from the time between them and the difference of
// their rolling averages. The result is negative when this car is the quicker one and positive
// when the team car is.
void ResultColumn_L2Pass(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (cell.Shown.TeamCarInfo.RegNr.isEmpty() || !cell.Shown.DisplayCompetitors.InRange(cell.Shown.TeamCarIndex))
    return Write(cell, QStringLiteral("-"));
  const TCompetitorInfo& T = cell.Shown.DisplayCompetitors[cell.Shown.TeamCarIndex];
  int64_t gap = 0;
  // The larger average is the slower car, so here this car does the catching. If it crossed 5000
  // later with averages of 60000 against 61000, the result is 5000 / -1000 = -5.
  if (T.RollingAverage > C.RollingAverage) {
    gap = C.ElapsedTime - T.ElapsedTime;
    // The quicker car is already in front or level, so it has to come round the lap to meet the
    // other. The team car's last lap time stands for that lap.
    if (C.ElapsedTime <= T.ElapsedTime) gap += T.LapTime;
  } else {
    gap = T.ElapsedTime - C.ElapsedTime;
    if (C.ElapsedTime > T.ElapsedTime) gap += T.LapTime;
  }
  // Equal averages must leave here, as their difference is the divisor below.
  if (gap == 0 || C.RollingAverage == T.RollingAverage) return Write(cell, QStringLiteral("-"));
  const double laps = static_cast<double>(gap) / (static_cast<double>(C.RollingAverage) - T.RollingAverage);
  Write(cell, FormatResultNumber(laps, 3, 6));
}
