// The results columns of statistics over a car's laps: best laps by kind and by rank, averages,
// passes, shares of laps, and the places won or lost at stops and restarts.

#include "grids/cells/ResultColumnText.h"

using namespace resulttext;

namespace {

// One walk over laps 1.. for the best laps by kind, the passes and the ranks; kept in the row's memo.
const ResultRowMemo& LapFigures(const ResultCell& cell, ResultRowMemo& own) {
  ResultRowMemo& m = cell.Memo ? *cell.Memo : own;
  if (m.LapsWalked) return m;
  m.LapsWalked = true;
  const TCompetitorInfo& C = cell.Competitor;
  const int64_t hour = 3600000LL * TimeScaleOf(cell.Shown.LiveSessionInfo);
  int64_t bestA = hour, bestOT = hour, bestNoOT = hour;
  const int32_t passesTo = std::min(C.CurrentLap, C.LapTimes.High());
  for (int32_t lap = 1; lap < C.LapTimes.Length(); ++lap) {
    const TLapTimes& record = C.LapTimes[lap];
    const int64_t t = record.LapTime;
    if (t > 0) {
      if (t < bestA && !record.TireType.contains(u'A')) {
        bestA = t;
        m.BestWithoutAlternate = lap;
      }
      if (t < bestOT && record.OvertakeUses > 0) {
        bestOT = t;
        m.BestWithOvertake = lap;
      }
      if (t < bestNoOT && record.OvertakeUses == 0) {
        bestNoOT = t;
        m.BestWithoutOvertake = lap;
      }
    }
    if (lap <= passesTo) m.PassesCounted += record.Passes;
    if (record.Rank > 0) {
      m.RankSum += record.Rank;
      ++m.RankCount;
    }
  }
  return m;
}

QString LapTimeText(Session& session, const TCompetitorInfo& C, int32_t lap) {
  return C.LapTimes.InRange(lap) ? Time(C.LapTimes[lap].LapTime, session.LiveSessionInfo) : QString();
}

// The n-th fastest lap, the fastest counting as the first; 0 when the car has no such lap.
int64_t NthFastest(const TCompetitorInfo& C, int64_t n) {
  const int32_t count = C.BestLaps.Length();
  if (count == 0 || n < 1) return 0;
  // Laps without a time sort first: the fastest lap is the first entry that reaches FastTime, or
  // while the car's best is still unset (it reads 3599999 until then), the first with a time.
  const bool fastSet = C.FastTime > 0 && C.FastTime < 3599999;
  int32_t i = 0;
  while (i < count - 1 && (fastSet ? C.BestLaps[i].LapTime < C.FastTime : C.BestLaps[i].LapTime <= 0)) ++i;
  const int64_t entry = i + n - 1;
  return entry < count ? C.BestLaps[static_cast<int32_t>(entry)].LapTime : 0;
}

void FastestLapCell(const ResultCell& cell, int64_t value) {
  // No such lap: an empty cell, not a time of 0.
  if (!LapTimeShown(value, cell.Session)) return Write(cell, QString());
  if (cell.Options.ShowAsSpeed)
    return Write(cell, Speed(cell.Session.TrackLength, static_cast<double>(value), cell.Session));
  Write(cell, Time(value, cell.Session));
}

bool GreenOrChecker(const QString& status) { return status.size() == 1 && (status[0] == u'G' || status[0] == u'K'); }

int64_t RankOf(const TCompetitorInfo& C, int64_t lap) {
  return lap >= 0 && lap < C.LapTimes.Length() ? C.LapTimes[static_cast<int32_t>(lap)].Rank : 0;
}

// The places won on each restart, oldest first, and their total; an empty text when none.
const ResultRowMemo& Restarts(const ResultCell& cell, ResultRowMemo& own) {
  ResultRowMemo& r = cell.Memo ? *cell.Memo : own;
  if (r.RestartsWalked) return r;
  r.RestartsWalked = true;
  const TCompetitorInfo& C = cell.Competitor;
  // Every lap up to the last completed one is read below; without that one there is nothing.
  if (!C.LapTimes.InRange(C.Laps)) return r;
  auto status = [&](int32_t lap) -> const QString& { return C.LapTimes[lap].TrackStatus; };
  auto term = [&](int32_t i) {
    const int32_t b = i >= 1 ? i + 1 : 0;
    if (!C.LapTimes.InRange(b + 1) || RankOf(C, b) <= 0 || RankOf(C, b + 1) <= 0) return;
    const int64_t gained = RankOf(C, b) - RankOf(C, b + 1);
    const QString t = QString::number(gained);
    r.RestartTotal += gained;
    if (r.RestartText.startsWith(u'-'))
      r.RestartText = t + r.RestartText;
    else if (!r.RestartText.isEmpty())
      r.RestartText = t + u'+' + r.RestartText;
    else
      r.RestartText = t;
  };
  int32_t i = C.Laps;
  while (i > 0 && GreenOrChecker(status(i))) --i;
  term(i);
  while (i > 0) {
    while (i > 0 && !GreenOrChecker(status(i))) --i;
    while (i > 0 && GreenOrChecker(status(i))) --i;
    term(i);
  }
  return r;
}

void RestartCell(const ResultCell& cell, bool withTerms) {
  ResultRowMemo own;
  const ResultRowMemo& r = Restarts(cell, own);
  const QString& text = r.RestartText;
  const bool several = text.contains(u'+') || text.indexOf(u'-', 1) > 0;
  if (!several) return Write(cell, text);
  Write(cell, withTerms ? text + u'=' + QString::number(r.RestartTotal) : QString::number(r.RestartTotal));
}

}  // namespace

void ResultColumn_FTwoA(const ResultCell& cell) {
  ResultRowMemo own;
  Write(cell, LapTimeText(cell.Shown, cell.Competitor, LapFigures(cell, own).BestWithoutAlternate));
}

void ResultColumn_FTwOT(const ResultCell& cell) {
  ResultRowMemo own;
  const int32_t lap = LapFigures(cell, own).BestWithOvertake;
  if (!cell.Competitor.LapTimes.InRange(lap)) return Write(cell, QString());
  Write(cell, LapTimeText(cell.Shown, cell.Competitor, lap) + u'(' +
                  QString::number(cell.Competitor.LapTimes[lap].OvertakeUses) + u')');
}

void ResultColumn_FTwoOT(const ResultCell& cell) {
  ResultRowMemo own;
  Write(cell, LapTimeText(cell.Shown, cell.Competitor, LapFigures(cell, own).BestWithoutOvertake));
}

void ResultColumn_RollAvg(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // No lap averaged yet: an empty cell, not a time of 0.
  if (!LapTimeShown(C.RollingAverage, cell.Session)) return Write(cell, QString());
  if (cell.Options.ShowAsSpeed) return Write(cell, Speed(cell.Session.TrackLength, C.RollingAverage, cell.Session));
  Write(cell, Time(C.RollingAverage, cell.Session));
}

void ResultColumn_Passes(const ResultCell& cell) {
  ResultRowMemo own;
  const int64_t counted = LapFigures(cell, own).PassesCounted;
  const int32_t total = PassTotalOf(cell.Competitor);
  const QString mark = counted > 0 && counted != total ? QStringLiteral("*") : QString();
  Write(cell, mark + QString::number(total) + u'/' + QString::number(counted));
}

void ResultColumn_2ndFTime(const ResultCell& cell) { FastestLapCell(cell, NthFastest(cell.Competitor, 2)); }
void ResultColumn_FTimeN(const ResultCell& cell) { FastestLapCell(cell, NthFastest(cell.Competitor, cell.N)); }

void ResultColumn_TopN(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t n = cell.N;
  int32_t taken = 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < C.BestLaps.Length() && taken < n; ++i) {
    const int64_t t = C.BestLaps[i].LapTime;
    if (t > 0 && t < 3599999) {
      sum += t;
      ++taken;
    }
  }
  if (n < 1 || taken != n || sum <= 0) return Write(cell, QString());
  const double average = static_cast<double>(sum) / n;
  if (cell.Options.ShowAsSpeed) return Write(cell, Speed(cell.Session.TrackLength, average, cell.Session));
  Write(cell, FormatResultMilliseconds(average, cell.Shown.LiveSessionInfo));
}

void ResultColumn_PctLED(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t leaderLap = cell.Shown.LiveSessionInfo.LeaderLap;
  if (C.LapsLed <= 0 || leaderLap <= 1) return Write(cell, QString());
  Write(cell, Fixed(static_cast<double>(C.LapsLed) / (leaderLap - 1) * 100.0, 0));
}

void ResultColumn_PctCOMP(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t leaderLap = cell.Shown.LiveSessionInfo.LeaderLap;
  if (C.Laps <= 0 || leaderLap <= 1) return Write(cell, QString());
  Write(cell, Fixed(static_cast<double>(C.Laps) / (leaderLap - 1) * 100.0, 0));
}

void ResultColumn_ARank(const ResultCell& cell) {
  ResultRowMemo own;
  const ResultRowMemo& m = LapFigures(cell, own);
  Write(cell, m.RankCount > 0 ? Fixed(static_cast<double>(m.RankSum) / m.RankCount, 2) : QString());
}

void ResultColumn_DeltaLastStop(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  int64_t p = 0;
  bool formed = false;
  int64_t d = 0;
  for (int32_t k = 0; k < C.PitStopTimes.Length(); ++k) {
    const int64_t L = C.PitStopTimes[k].Lap;
    if (L < 1 || L >= C.LapTimes.Length()) continue;
    d = RankOf(C, p) - RankOf(C, L - 1);
    formed = true;
    p = L - 1;
  }
  if (p + 1 < C.Laps && p < C.LapTimes.Length()) {
    d = RankOf(C, p) - C.Rank;
    formed = true;
  }
  Write(cell, formed ? QString::number(d) : QString());
}

void ResultColumn_DeltaRestart(const ResultCell& cell) { RestartCell(cell, false); }
void ResultColumn_DeltaRestartPlus(const ResultCell& cell) { RestartCell(cell, true); }
