// The results columns for positions, laps, pits and entry data.

#include <algorithm>
#include <cmath>

#include "grids/cells/ResultCells.h"
#include "grids/cells/ResultColumns.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/UnsetValues.h"

namespace {
void Write(const ResultCell& cell, const QString& text) { SetResultCell(cell.ACol, cell.ARow, text, &cell.Grid); }
void WriteNumber(const ResultCell& cell, int64_t value) { Write(cell, QString::number(value)); }

// The letters are a set of alternatives, not a prefix: "GU" accepts a text starting with G or with
// U. An empty text matches nothing, so a missing status never counts as green.
bool StartsWithAny(const QString& text, const char* letters) {
  if (text.isEmpty()) return false;
  for (const char* p = letters; *p; ++p)
    if (text.at(0) == QLatin1Char(*p)) return true;
  return false;
}

// The lap marker window: from the car's last crossing until one of its lap times later.
bool InLapMarkerWindow(const TCompetitorInfo& C, const TSessionInfo& S) {
  // The car's times are in scaled thousandths while the session clock is in seconds, so both sides
  // are brought to seconds first. With scale 1, a crossing at 600000 and a lap time of 90000 open
  // the window between 600 and 690 seconds, both ends excluded.
  const double scale = TimeScaleOf(S);
  return C.ElapsedTime >= 0 && C.ElapsedTime / 1000.0 / scale < S.ElapsedTime &&
         S.ElapsedTime < (C.ElapsedTime + C.LapTime) / 1000.0 / scale;
}

// Compares the rank stored for the lap with the present one: LapRank 5 and Rank 3 give "*",
// LapRank 2 and Rank 3 give "-". The test for LapRank above 0 keeps a rank of zero from reading as
// a place lost.
QString PositionMark(const TCompetitorInfo& C, const TSessionInfo& S) {
  if (!InLapMarkerWindow(C, S)) return QString();
  if (C.LapRank > C.Rank) return QStringLiteral("*");
  if (C.LapRank > 0 && C.LapRank < C.Rank) return QStringLiteral("-");
  return QString();
}

// Held at 0 so that a pit lap ahead of the completed lap count does not give a negative run.
int64_t LapsSincePit(const TCompetitorInfo& C) { return std::max<int64_t>(0, C.Laps - C.LastPitLap); }

// Track status of the leader on lap `lap` (entry 1 of that lap's position list).
// By reference: the green-lap counts ask for it twice on every lap of every car.
const QString& LeaderStatus(Session& session, int lap) {
  // Static so that the returned reference stays valid after the call. The empty text matches no
  // status letter.
  static const QString none;
  if (!session.LapPositionLists.InRange(lap) || !session.LapPositionLists[lap].InRange(1)) return none;
  return session.LapPositionLists[lap][1].TrackStatus;
}

// Both ends are included, the range is cut to the laps on record, and a start beyond the end
// counts 0. The pass memo is only handed on and may be null.
int CountGreenLaps(Session& session, const TCompetitorInfo& C, int64_t from, int64_t to, ResultPassMemo* pass) {
  int n = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i <= to && i < C.LapTimes.Length(); ++i)
    if (IsGreenLap(session, C, static_cast<int>(i), pass)) ++n;
  return n;
}

// Whether the leader ran leader lap L green, from the lap chart.
bool GreenLeaderLap(Session& session, int L) {
  // A lap is judged by the leader's status at its start and at its end, and the two accept
  // different letters. G then K counts and so does U then G, but G then U or K then G does not.
  return StartsWithAny(LeaderStatus(session, L - 1), "GU") && StartsWithAny(LeaderStatus(session, L), "GK");
}

// Same range rules as CountGreenLaps, but judged by the car's own statuses, so neither the lap
// chart nor the memo is involved.
int CountOwnGreenLaps(const TCompetitorInfo& C, int64_t from, int64_t to) {
  int n = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i <= to && i < C.LapTimes.Length(); ++i)
    if (IsOwnGreenLap(C, static_cast<int>(i))) ++n;
  return n;
}
}  // namespace

// The leader's laps decide when the chart has an entry for the leader lap stored with this lap;
// otherwise the car's own two statuses do, and then both must start with G. Lap 0 is refused
// because the lap before is read too.
bool IsGreenLap(Session& session, const TCompetitorInfo& car, int lap, ResultPassMemo* pass) {
  if (lap < 1 || lap >= car.LapTimes.Length()) return false;
  const int L = car.LapTimes[lap].LeaderLap;
  if (L >= 1 && L <= session.LapPositionLists.High() && session.LapPositionLists[L].InRange(1)) {
    if (!pass) return GreenLeaderLap(session, L);
    // Every car asks about the same leader laps: the lap chart is read once a pass.
    std::vector<int8_t>& known = pass->GreenLeaderLap;
    // Grown to the whole chart in one step, with -1 for laps not asked about yet. L is at most the
    // chart's last index, so the new size always covers it.
    if (known.size() <= static_cast<size_t>(L))
      known.resize(static_cast<size_t>(session.LapPositionLists.Length()), -1);
    int8_t& green = known[static_cast<size_t>(L)];
    // An answer of 0 or 1 is never read again here, so a memo kept after the chart changes would
    // go on giving the old result.
    if (green < 0) green = GreenLeaderLap(session, L) ? 1 : 0;
    return green == 1;
  }
  return StartsWithAny(car.LapTimes[lap - 1].TrackStatus, "G") && StartsWithAny(car.LapTimes[lap].TrackStatus, "G");
}

bool IsOwnGreenLap(const TCompetitorInfo& car, int lap) {
  return lap > 0 && lap < car.LapTimes.Length() && StartsWithAny(car.LapTimes[lap].TrackStatus, "G") &&
         StartsWithAny(car.LapTimes[lap - 1].TrackStatus, "G");
}

void ResultColumn_CK(const ResultCell& cell) {
  Write(cell, cell.Competitor.Selected ? QStringLiteral("X") : QString());
}

void ResultColumn_P(const ResultCell& cell) {
  Write(cell, PositionMark(cell.Competitor, cell.Session) + QString::number(cell.Competitor.Rank));
}

// The mark is the same as in ResultColumn_P; only the number differs. With LapRank 5 and Rank 3
// inside the marker window, this cell reads "*5" and the other "*3".
void ResultColumn_PR(const ResultCell& cell) {
  Write(cell, PositionMark(cell.Competitor, cell.Session) + QString::number(cell.Competitor.LapRank));
}

// The star says that the car is in its best position right now.
void ResultColumn_BP(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, (C.BestPosition == C.Rank ? QStringLiteral("*") : QString()) + QString::number(C.BestPosition));
}

void ResultColumn_Nr(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  QString prefix;
  // Both the car's status and the session flag must qualify before the letter is put in front: car
  // status K under flag K turns number 12 into "K12", under flag G it stays "12".
  if (StartsWithAny(C.TrackStatus, "CK") && StartsWithAny(cell.Session.FlagStatus, "CKU"))
    prefix = C.TrackStatus.left(1);
  Write(cell, prefix + C.RegNr);
}

void ResultColumn_Name(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // A slash in the last name forces the driver's name even without the full name option. With no
  // driver set, the name is built from the parts below, first initial and last name when both are
  // there.
  if ((cell.Options.FullName || C.LastName.contains(u'/')) && !C.Driver.isEmpty()) return Write(cell, C.Driver);
  if (!C.FirstName.isEmpty() && !C.LastName.isEmpty())
    return Write(cell, (C.FirstName.left(1) + QLatin1Char(' ') + C.LastName).trimmed());
  if (!C.FirstName.isEmpty()) return Write(cell, C.FirstName.trimmed());
  Write(cell, C.LastName.trimmed());
}

void ResultColumn_FL(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.FastLap); }
void ResultColumn_Laps(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.Laps); }

void ResultColumn_PTS(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // The stored points are the base and the extras are added only to this local sum, so redrawing
  // the cell does not add them twice. With 100 points, 40 for the rank, 1 for having led and 1 for
  // leading most, the cell shows 142.
  int64_t points = C.Points;
  // The table is indexed by the rank itself; a rank outside it adds nothing.
  if (CurrentSettings().PointsTable.InRange(C.Rank)) points += CurrentSettings().PointsTable[C.Rank];
  if (C.LapsLed > 0) points += CurrentSettings().LapLedPoints;
  // Only a car that has led gets the most-led bonus: before anyone led, MostLapsLed is 0 for all.
  if (C.LapsLed > 0 && C.LapsLed == cell.Shown.MostLapsLed) points += CurrentSettings().MostLedPoints;
  WriteNumber(cell, points);
}

// A car without a class has no place in one: an empty cell, not 0.
void ResultColumn_PIC(const ResultCell& cell) {
  const int64_t rank = cell.Competitor.ClassRank;
  Write(cell, IsSetPosition(rank) ? QString::number(rank) : QString());
}

void ResultColumn_CLASS(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // The car's own class name wins; the class leaders' entry is used only when that is empty.
  if (!C.ClassName.isEmpty()) return Write(cell, C.ClassName);
  Write(cell, cell.Shown.ClassLeaders.InRange(C.ClassNr) ? cell.Shown.ClassLeaders[C.ClassNr].ClassName : QString());
}

void ResultColumn_Pits(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.PitStops); }
void ResultColumn_LPit(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.LastPitLap); }
void ResultColumn_LSP(const ResultCell& cell) { WriteNumber(cell, LapsSincePit(cell.Competitor)); }

void ResultColumn_LSP_MAX(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.Stints.IsEmpty()) return Write(cell, QString());
  // The present run is the starting value, so it can win before its stint is closed. A stint whose
  // end is still 0 gives a number no higher than 1 when it starts on lap 0 or later.
  int64_t longest = LapsSincePit(C);
  for (int i = 0; i < C.Stints.Length(); ++i)
    longest = std::max<int64_t>(longest, int64_t(C.Stints[i].EndLap) - C.Stints[i].StartLap + 1);
  WriteNumber(cell, longest);
}

void ResultColumn_LSP_MAXG(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (C.Stints.IsEmpty()) return Write(cell, QString());
  // Starts with the run since the last stop, then compares the recorded stints. It uses the car's
  // own statuses, unlike ResultColumn_GLSP, so the two can disagree on the same laps.
  int longest = CountOwnGreenLaps(C, C.LastPitLap, C.CurrentLap);
  for (int i = 0; i < C.Stints.Length(); ++i)
    longest = std::max(longest, CountOwnGreenLaps(C, C.Stints[i].StartLap, C.Stints[i].EndLap));
  WriteNumber(cell, longest);
}

void ResultColumn_LSP_LAST(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // Looks at the last two stints only, newest first: one without an end lap is passed over for the
  // one before. The test for i >= 0 covers a car with a single stint, and with none the cell is
  // empty.
  for (int i = C.Stints.High(); i >= 0 && i >= C.Stints.High() - 1; --i)
    if (C.Stints[i].EndLap > 0) return WriteNumber(cell, int64_t(C.Stints[i].EndLap) - C.Stints[i].StartLap + 1);
  Write(cell, QString());
}

void ResultColumn_GLSP(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // Starts on the lap after the stop, so the lap of the stop itself is left out.
  WriteNumber(cell, CountGreenLaps(cell.Shown, C, C.LastPitLap + 1, C.Laps, cell.Pass));
}

void ResultColumn_TCL(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.TCLLap); }

void ResultColumn_LST(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int n = CountGreenLaps(cell.Shown, C, int64_t(C.TCLLap) + 1, C.Laps, cell.Pass);
  // Parentheses appear only when TCLLap is not above 0 and differs from the last pit lap: with
  // TCLLap 0, a stop on lap 15 and 12 green laps, the cell reads "(12)". When both are 0 the
  // number stands alone.
  if (C.TCLLap == C.LastPitLap || C.TCLLap > 0) return WriteNumber(cell, n);
  Write(cell, QStringLiteral("(") + QString::number(n) + QStringLiteral(")"));
}

void ResultColumn_LD(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // Laps behind are shown only for run type R and once there is a leader to measure against.
  if (cell.Session.RunType != QLatin1String("R") || !ResultLeader(cell.Shown))
    return Write(cell, QStringLiteral("---"));
  WriteNumber(cell, CurrentSettings().MainOptions.ExcludeOtherClasses ? C.ClassLapsBehindLeader : C.LapsBehindLeader);
}

void ResultColumn_OR(const ResultCell& cell) {
  const int32_t rank = cell.Competitor.OverallRank;
  // Only ranks from 1 to 65534 are shown; anything else leaves the cell empty.
  Write(cell, rank > 0 && rank < 65535 ? QString::number(rank) : QString());
}

// Status and Flag are stored as they stand, like every other cell.
void ResultColumn_Status(const ResultCell& cell) { Write(cell, cell.Competitor.Status); }
void ResultColumn_Flag(const ResultCell& cell) { Write(cell, cell.Competitor.TrackStatus); }
void ResultColumn_St(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.StartPosition); }
void ResultColumn_Led(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.LapsLed); }

// The cell keeps whatever it held.
void ResultColumn_MNT(const ResultCell&) {}

void ResultColumn_P2P(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int64_t state = static_cast<int64_t>(std::nearbyint(P2PStateOf(C)));
  const QString m = state == 3 ? QStringLiteral("+") : state == 4 ? QStringLiteral("*") : QString();
  // With the flag set, the star is fixed and the state's mark is not used. A count of 2 and a
  // PushToPass of 10 give "*2/10", a count of 0 gives "*10". Without the flag, state 3 gives "+10"
  // and state 4 also gives "*10".
  if (P2PFlagOf(C)) {
    if (P2PCountOf(C) > 0)
      return Write(cell, QStringLiteral("*") + QString::number(P2PCountOf(C)) + QStringLiteral("/") +
                             QString::number(C.PushToPass));
    return Write(cell, QStringLiteral("*") + QString::number(C.PushToPass));
  }
  Write(cell, m + QString::number(C.PushToPass));
}

void ResultColumn_Tire(const ResultCell& cell) { Write(cell, cell.Competitor.TireType); }

void ResultColumn_OutingLaps(const ResultCell& cell) {
  // Raises the shared setting itself, not a copy, so that the division below cannot be by zero.
  // Drawing this column can therefore change the value other code reads.
  if (CurrentSettings().LapFactor < 1) CurrentSettings().LapFactor = 1;
  const int64_t laps = cell.Competitor.Laps - cell.Competitor.LastPitLap;
  // A bar of strokes, one for each full LapFactor laps: 7 laps with a factor of 2 draw 3, and 1
  // lap draws none. The cap of 10000 keeps the text bounded and the narrowing to int in range.
  Write(cell, laps > 0 ? QString(static_cast<int>(std::min<int64_t>(laps / CurrentSettings().LapFactor, 10000)), u'|')
                       : QString());
}

void ResultColumn_MSP(const ResultCell& cell) {
  const TSessionInfo& S = cell.Session;
  // The subtraction stays in whole laps and the product is a double, since track length has
  // fractions. Ten laps of 2.5 miles make 25, or 40.2336 kilometres with Metric on, before
  // rounding to the 0 to 3 digits allowed below.
  const double distance = static_cast<double>(cell.Competitor.Laps - cell.Competitor.LastPitLap) * S.TrackLength;
  Write(cell,
        FormatResultNumber(distance * (S.Metric ? 1.609344 : 1.0), std::clamp(CurrentSettings().ResultsDigits, 0, 3)));
}

void ResultColumn_Chassis(const ResultCell& cell) { Write(cell, cell.Competitor.Chassis); }
void ResultColumn_Aero(const ResultCell& cell) { Write(cell, cell.Competitor.Aero); }
void ResultColumn_TireSupplier(const ResultCell& cell) { Write(cell, cell.Competitor.Tires); }
void ResultColumn_EntrantPTS(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.EntrantPoints); }
void ResultColumn_EnginePTS(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.EnginePoints); }
void ResultColumn_ChassisPTS(const ResultCell& cell) { WriteNumber(cell, cell.Competitor.ChassisPoints); }
