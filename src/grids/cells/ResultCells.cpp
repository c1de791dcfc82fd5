/*
 * Writes text and pictures into a results table and turns times, speeds and gaps between cars into
 * the text for it. Times and speeds pass through shared formatters that take their decimals from
 * the current settings. The gap functions first fetch the team car, then work out a signed time
 * from track order, line crossings or elapsed times, and hand it to the same time formatter. Gaps
 * summed from track order depend on TrackAndPitOrder and the cars' TrackAndPitPosition describing
 * the same moment. The cars are only read here; results leave through the Text reference, the
 * return value or the table.
 */
#include "grids/cells/ResultCells.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/ModelSettings.h"
#include "model/UnsetValues.h"
#include "model/GridSettings.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

void SetResultCell(int ACol, int ARow, const QString& Text, CellTable* Grid) {
  // The two directions differ: a column past the last is dropped, while a row past the last makes
  // the table grow.
  if (!Grid || ACol < 0 || ARow < 1 || ACol >= Grid->ColCount()) return;
  if (ARow >= Grid->RowCount()) Grid->SetRowCount(ARow + 1);
  Grid->SetCell(ACol, ARow, Text);
  // A cell that last held a picture would keep it alongside the new text. Testing first avoids a
  // needless picture write for ordinary text cells.
  if (!Grid->Picture(ACol, ARow).isNull()) Grid->SetPicture(ACol, ARow, QImage());
}

void SetResultBitmapCell(int ACol, int ARow, const QImage& Bitmap, CellTable* Grid) {
  if (!Grid || ACol < 0 || ARow < 1 || ACol >= Grid->ColCount()) return;
  if (ARow >= Grid->RowCount()) Grid->SetRowCount(ARow + 1);
  // A column of width 0 stays at 0, so a picture never opens a column that has been given no
  // width.
  if (Grid->ColWidth(ACol) > 0 && Grid->ColWidth(ACol) < Bitmap.width()) Grid->SetColWidth(ACol, Bitmap.width());
  Grid->SetCell(ACol, ARow, QString());
  Grid->SetPicture(ACol, ARow, Bitmap);
}

namespace {
// The smaller of the two digit settings wins, so 3 and 4 give 3; a negative setting counts as 0.
int ResultDecimals(const TSessionInfo& Session) {
  return std::max(0, std::min(Session.TimeDigits, CurrentSettings().ResultsDigits));
}

// Powers of ten that a double holds exactly; every cell of a wide grid formats a number or two.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLastPower = 22;

// Inside the table the result is a lookup or one division; exponents beyond 22 either way go to
// std::pow.
double PowerOfTen(int k) {
  if (k >= 0 && k <= kLastPower) return kPowersOfTen[k];
  if (k < 0 && k >= -kLastPower) return 1.0 / kPowersOfTen[-k];
  return std::pow(10.0, k);
}

QString FixedSignificant(double value, int decimals, int significant) {
  // At most `significant` digits, then written with exactly `decimals` places.
  if (!std::isfinite(value)) return FormatFixed(value, std::max(decimals, 0), DecimalSeparator());
  // Rounding to the significant digits comes first and padding to the decimals second. With 3
  // decimals and 7 digits, 123.45678 gives 123.457, but 12345.678 has five integer digits, keeps
  // two decimals and is written as 12345.680.
  const double magnitude = std::fabs(value);
  int intDigits = 1;
  // The loop below relies on this split: under 1e22 it must stop at the last table entry at the
  // latest, so it cannot index past the end. A value below 1 counts as one integer digit.
  if (magnitude >= kPowersOfTen[kLastPower])
    intDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  else
    while (magnitude >= kPowersOfTen[intDigits]) ++intDigits;
  // This goes negative when the integer part alone has too many digits: 123456789 with 7 digits
  // gives -2, a scale of 0.01, and so 123456800.
  const int kept = std::min(significant - intDigits, std::max(decimals, 0));
  const double scale = PowerOfTen(kept);
  return FormatFixed(std::round(value * scale) / scale, std::max(decimals, 0), DecimalSeparator());
}
}  // namespace

QString FormatResultNumber(double value, int decimals, int significant) {
  return FixedSignificant(value, decimals, significant);
}

bool LapTimeShown(int64_t time, const TSessionInfo& Session) { return IsSetTime(time, TimeScaleOf(Session)); }

bool LastLapWasPitLap(const TCompetitorInfo& car) {
  // Read through a const reference: a non-const look at a lap list marks the lap as written.
  const auto& laps = std::as_const(car.LapTimes);
  // A lap count without a matching lap record reads as no pit lap, and the range test must come
  // before the index.
  return laps.InRange(car.Laps) && laps[car.Laps].LapStatus == u"P";
}

bool PaceLapsSet(const TCompetitorInfo& car, const TCompetitorInfo& leader, const TSessionInfo& Session) {
  return car.Laps >= 1 && leader.Laps >= 1 && LapTimeShown(car.LapTime, Session) &&
         LapTimeShown(leader.LapTime, Session) && !LastLapWasPitLap(car) && !LastLapWasPitLap(leader);
}

QString FormatResultTime(int64_t Milliseconds, const TSessionInfo& Session, int significant) {
  return FormatResultMilliseconds(static_cast<double>(Milliseconds), Session, significant);
}

QString FormatResultMilliseconds(double Milliseconds, const TSessionInfo& Session, int significant) {
  // TimeScaleOf says how many units make a millisecond: at scale 10 a stored 834500 is 83.45
  // seconds.
  const double seconds = Milliseconds / 1000.0 / TimeScaleOf(Session);
  const int d = ResultDecimals(Session);
  // The minutes form takes only the decimals; the significant limit has no effect on it.
  if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, d, seconds);
  return FixedSignificant(seconds, d, significant);
}

QString FormatResultSpeed(double Mph, const TSessionInfo& Session) {
  // The conversion precedes rounding, so 200 mph with Metric and three decimals becomes 321.8688
  // and then 321.869.
  const double value = Session.Metric ? Mph * 1.609344 : Mph;
  return FixedSignificant(value, std::clamp(CurrentSettings().ResultsDigits, 0, 3), 7);
}

double PaceSpeedOf(const TCompetitorInfo&) { return 0.0; }
const TLapTimes& YellowLapRecordOf(const TCompetitorInfo&) {
  // Static because a reference is returned: all callers share this one empty record, and it
  // outlives the call.
  static const TLapTimes none;
  return none;
}
bool P2PFlagOf(const TCompetitorInfo&) { return false; }
int32_t P2PCountOf(const TCompetitorInfo&) { return 0; }
double P2PStateOf(const TCompetitorInfo&) { return 0.0; }
int32_t TimeOfDayCorrectionOf(const TSessionInfo&) { return 0; }
int32_t PassTotalOf(const TCompetitorInfo&) { return 0; }
double HybridLevelOf(const TCompetitorInfo&) { return 0.0; }
bool HybridPlusOf(const TCompetitorInfo&) { return false; }
bool HybridStarOf(const TCompetitorInfo&) { return false; }
double FireBottleLevelOf(const TCompetitorInfo&) { return 0.0; }
bool FireBottleArmedOf(const TCompetitorInfo&) { return false; }

namespace {
const QString kActive = QStringLiteral("Active");

// The team car, or null when there is none or it has no completed lap.
const TCompetitorInfo* TeamCar(Session& session) {
  // The result points into DisplayCompetitors and is no copy, so it must not be kept across a
  // change to that list.
  if (session.TeamCarIndex < 0 || session.TeamCarIndex >= session.DisplayCompetitors.Length()) return nullptr;
  const TCompetitorInfo& team = session.DisplayCompetitors[session.TeamCarIndex];
  return team.Laps >= 1 ? &team : nullptr;
}

// GapOnTrack summed over entries a..b of TrackAndPitOrder; a bad entry starts the sum again.
int64_t SumGaps(Session& session, int a, int b) {
  int64_t sum = 0;
  // An empty range, with a above b, gives 0.
  for (int k = a; k <= b; ++k) {
    if (k < 0 || k >= session.TrackAndPitOrder.Length()) {
      sum = 0;
      continue;
    }
    const int32_t index = session.TrackAndPitOrder[k].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(index)) {
      sum = 0;
      continue;
    }
    sum += session.DisplayCompetitors[index].GapOnTrack;
  }
  return sum;
}

// Null when either the lap or the line has no record, so callers must test the result before
// reading a time.
const TCrossingInfo* CrossingOf(const TCompetitorInfo& car, int lap, int line) {
  if (!car.LapTimes.InRange(lap)) return nullptr;
  const TLapTimes& record = car.LapTimes[lap];
  if (!record.Crossings.InRange(line)) return nullptr;
  return &record.Crossings[line];
}
}  // namespace

// Gives the gap in one of two ways: the live one adds up GapOnTrack between the two positions, the
// other compares when both cars crossed the line the team car's telemetry names. Text is set on
// every path, either to a gap, to "-" or to empty.
void FormatTrackGapToTeamCar(Session& session, const TCompetitorInfo& C, bool LiveGapOnTrack, QString& Text) {
  const TCompetitorInfo* T = TeamCar(session);
  if (!T) {
    Text.clear();
    return;
  }
  if (C.Number == T->Number || C.Status != kActive || T->Status != kActive) {
    Text = QStringLiteral("-");
    return;
  }
  if (LiveGapOnTrack) {
    // An entry's GapOnTrack belongs to the step from the entry before it, so the sum starts one
    // past the lower position. For positions 2 and 5 it covers entries 3, 4 and 5, and is negated
    // when C holds the lower one.
    const int c = C.TrackAndPitPosition, t = T->TrackAndPitPosition;
    int64_t g = 0;
    if (c < t)
      g = -SumGaps(session, c + 1, t);
    else if (c > t)
      g = SumGaps(session, t + 1, c);
    Text = FormatResultTime(g, session.LiveSessionInfo);
    return;
  }
  const int k = T->Telemetry.LineIndex;
  const TCrossingInfo* team = CrossingOf(*T, T->CurrentLap, k);
  Text.clear();
  if (!team || team->ElapsedTime <= 0) return;
  // Walks back from the car's current lap to its newest lap with a time at this line. The start is
  // capped because CurrentLap may lie beyond the last lap record.
  for (int i = std::min(C.CurrentLap, C.LapTimes.Length() - 1); i >= 0; --i) {
    const TCrossingInfo* own = CrossingOf(C, i, k);
    if (!own || own->ElapsedTime <= 0) continue;
    const int32_t g = static_cast<int32_t>(own->ElapsedTime - team->ElapsedTime);
    // A crossing from an earlier lap that also came earlier is moved on by one team car lap:
    // -80000 with a lap of 82000 becomes 2000.
    if (i < T->CurrentLap && g < 0)
      Text = FormatResultTime(g + T->LapTime, session.LiveSessionInfo, 6);
    else
      Text = FormatResultTime(g, session.LiveSessionInfo);
    return;
  }
}

namespace {

// The team car when a track gap to it can be given; otherwise Text already says why not.
const TCompetitorInfo* TeamCarForTrackGap(Session& session, const TCompetitorInfo& C, QString& Text) {
  const TCompetitorInfo* T = TeamCar(session);
  if (!T) {
    Text.clear();
    return nullptr;
  }
  // The dash covers the team car's own row as well as either car not being active.
  if (C.Number == T->Number || C.Status != kActive || T->Status != kActive) {
    Text = QStringLiteral("-");
    return nullptr;
  }
  return T;
}

}  // namespace

void FormatAheadOfTeamCar(Session& session, const TCompetitorInfo& C, QString& Text) {
  const TCompetitorInfo* T = TeamCarForTrackGap(session, C, Text);
  if (!T) return;
  const int c = C.TrackAndPitPosition, t = T->TrackAndPitPosition;
  // The track is treated as a loop of one team car lap. When C holds the higher position the
  // remainder is taken: a lap of 90000 less a summed 30000 gives 60000.
  const int64_t v = c < t ? SumGaps(session, c + 1, t) : T->LapTime - SumGaps(session, t + 1, c);
  Text = FormatResultTime(v, session.LiveSessionInfo);
}

void FormatBehindTeamCar(Session& session, const TCompetitorInfo& C, QString& Text) {
  const TCompetitorInfo* T = TeamCarForTrackGap(session, C, Text);
  if (!T) return;
  const int c = C.TrackAndPitPosition, t = T->TrackAndPitPosition;
  // The mirror of the ahead case. The end is capped at the last entry because an index past it
  // would make SumGaps start again and lose the gaps already added.
  const int64_t v = c < t ? T->LapTime - SumGaps(session, c + 1, std::min(t, session.TrackAndPitOrder.High()))
                          : SumGaps(session, t + 1, c);
  Text = FormatResultTime(v, session.LiveSessionInfo);
}

void FormatGapToTeamCar(Session& session, const TCompetitorInfo& C, QString& Text) {
  Text.clear();
  const TCompetitorInfo* T = TeamCar(session);
  if (!T) return;
  const TSessionInfo& S = session.LiveSessionInfo;
  // Outside a race the gap is between fastest laps, and a car without one gets a placeholder.
  if (S.RunType != QLatin1String("R")) {
    Text = C.FastTime > 0 ? FormatResultTime(C.FastTime - T->FastTime, S) : QStringLiteral("-.---");
    return;
  }
  if (C.Laps == T->Laps) {
    Text = FormatResultTime(C.ElapsedTime - T->ElapsedTime, S);
    return;
  }
  const Gap2UsMode mode = Gap2UsModeOf(CurrentSettings().MainOptions);
  if (mode == Gap2UsMode::CompareElapsedTime) {
    // Compares both cars at the last lap they have both completed.
    const int n = std::min(C.Laps, T->Laps);
    if (C.LapTimes.InRange(n) && T->LapTimes.InRange(n))
      Text = FormatResultTime(C.LapTimes[n].ElapsedTime - T->LapTimes[n].ElapsedTime, S);
    else
      Text = QStringLiteral("-?-");
    return;
  }
  // C has one lap more but finished it later, so its last lap is taken off to compare at equal
  // laps. With T at 900000 and C at 985000 after a 90000 lap, the gap is -5000. The next case does
  // the same with T's lap.
  if (C.Laps == T->Laps + 1 && C.ElapsedTime > T->ElapsedTime) {
    Text = FormatResultTime(C.ElapsedTime - T->ElapsedTime - C.LapTime, S);
    return;
  }
  if (C.Laps + 1 == T->Laps && C.ElapsedTime < T->ElapsedTime) {
    Text = FormatResultTime(C.ElapsedTime - T->ElapsedTime + T->LapTime, S);
    return;
  }
  if (mode == Gap2UsMode::Laps) {
    // A later crossing adds one lap: 17 laps against 20 reads "3 L" if C crossed earlier than T,
    // otherwise "4 L".
    const int n = C.ElapsedTime < T->ElapsedTime ? T->Laps - C.Laps : T->Laps + 1 - C.Laps;
    Text = QString::number(n) + QStringLiteral(" L");
    return;
  }
  const int64_t L = T->LapTime;
  const int64_t n = T->Laps - C.Laps;
  // The lap difference is turned into time at T's last lap. Two laps of 90000 plus a crossing
  // 10000 later give 190000; once the elapsed times lie more than two laps apart, only the 180000
  // counts.
  if (std::llabs(T->ElapsedTime - C.ElapsedTime) > 2 * L)
    Text = FormatResultTime(n * L, S);
  else
    Text = FormatResultTime((C.ElapsedTime - T->ElapsedTime) + n * L, S);
}

bool CarGivesTow(Session& session, const TCompetitorInfo& C) {
  if (C.Status != kActive) return false;
  const int p = C.TrackAndPitPosition;
  const int last = session.OnTrackOrder.High();
  // Positions count from 1, so entry 0 is never used, and the car behind the last one is entry 1.
  if (p < 1 || p > last) return false;
  const int next = p < last ? p + 1 : 1;
  const int32_t index = session.OnTrackOrder[next].CompetitorIndex;
  if (!session.DisplayCompetitors.InRange(index)) return false;
  const TCompetitorInfo& F = session.DisplayCompetitors[index];
  const double gapSeconds = F.GapOnTrack / 1000.0 / TimeScaleOf(session.LiveSessionInfo);
  // The follower must name C as the car before it. Written as a negated less-than so that a gap
  // that is not a number also ends in false.
  if (F.PriorCar != C.RegNr || !(gapSeconds < CurrentSettings().BlueFlagThreshold)) return false;
  // In a "Q" run the follower must be predicted faster; in an "R" run C must be behind the
  // leader's lap and the follower on the same lap or a later one. Other run types give false.
  if (session.LiveSessionInfo.RunType == QLatin1String("Q"))
    return F.PredictedLapTime > 0 && F.PredictedLapTime < C.PredictedLapTime;
  if (session.LiveSessionInfo.RunType == QLatin1String("R"))
    return C.LapsBehindLeader > 0 && F.CurrentLap >= C.CurrentLap;
  return false;
}
