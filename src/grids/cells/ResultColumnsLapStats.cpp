// The results columns of statistics over a car's laps: best laps by kind and by rank, averages,
// passes, shares of laps, and the places won or lost at stops and restarts.

#include "grids/cells/ResultColumnText.h"

using namespace resulttext;

namespace {

// The best timed lap among laps 1.. that `counts`; null when none is under an hour.
template <typename Counts>
const TLapTimes* BestLapWhere(const TCompetitorInfo& C, Counts counts) {
  int64_t best = 3600000LL * TimeScaleOf(LiveSessionInfo);
  const TLapTimes* found = nullptr;
  for (int32_t lap = 1; lap < C.LapTimes.Length(); ++lap) {
    const TLapTimes& record = C.LapTimes[lap];
    if (record.LapTime > 0 && record.LapTime < best && counts(record)) {
      best = record.LapTime;
      found = &record;
    }
  }
  return found;
}

QString LapTimeText(const TLapTimes* lap) { return lap ? Time(lap->LapTime, LiveSessionInfo) : QString(); }

// The n-th fastest lap, the fastest counting as the first; 0 when the car has no such lap.
int64_t NthFastest(const TCompetitorInfo& C, int64_t n) {
  const int32_t count = C.BestLaps.Length();
  if (count == 0 || n < 1) return 0;
  // Laps without a time sort first: the fastest lap is the first entry that reaches FastTime.
  int32_t i = 0;
  while (i < count - 1 && C.BestLaps[i].LapTime < C.FastTime) ++i;
  const int64_t entry = i + n - 1;
  return entry < count ? C.BestLaps[static_cast<int32_t>(entry)].LapTime : 0;
}

void FastestLapCell(const ResultCell& cell, int64_t value) {
  if (cell.Options.ShowAsSpeed && value > 0)
    return Write(cell, Speed(cell.Session.TrackLength, static_cast<double>(value), cell.Session));
  Write(cell, Time(value, cell.Session));
}

bool GreenOrChecker(const QString& status) { return status == QLatin1String("G") || status == QLatin1String("K"); }

int32_t RankOf(const TCompetitorInfo& C, int64_t lap) {
  return lap >= 0 && lap < C.LapTimes.Length() ? C.LapTimes[static_cast<int32_t>(lap)].Rank : 0;
}

// The places won on each restart, oldest first, and their total; an empty text when none.
struct Restarts {
  QString text;
  int64_t total = 0;
  int terms = 0;
};

Restarts RestartGains(const TCompetitorInfo& C) {
  Restarts r;
  // Every lap up to the last completed one is read below; without that one there is nothing.
  if (!C.LapTimes.InRange(C.Laps)) return r;
  auto status = [&](int32_t lap) { return C.LapTimes[lap].TrackStatus; };
  auto term = [&](int32_t i) {
    const int32_t b = i >= 1 ? i + 1 : 0;
    if (!C.LapTimes.InRange(b + 1) || RankOf(C, b) <= 0 || RankOf(C, b + 1) <= 0) return;
    const int32_t gained = RankOf(C, b) - RankOf(C, b + 1);
    const QString t = QString::number(gained);
    r.total += gained;
    ++r.terms;
    if (r.text.startsWith(u'-')) r.text = t + r.text;
    else if (!r.text.isEmpty()) r.text = t + u'+' + r.text;
    else r.text = t;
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
  const Restarts r = RestartGains(cell.Competitor);
  const bool several = r.text.contains(u'+') || r.text.indexOf(u'-', 1) > 0;
  if (!several) return Write(cell, r.text);
  Write(cell, withTerms ? r.text + u'=' + QString::number(r.total) : QString::number(r.total));
}

}  // namespace

void ResultColumn_FTwoA(const ResultCell& cell) {
  Write(cell, LapTimeText(BestLapWhere(cell.Competitor, [](const TLapTimes& l) { return !l.TireType.contains(u'A'); })));
}

void ResultColumn_FTwOT(const ResultCell& cell) {
  const TLapTimes* lap = BestLapWhere(cell.Competitor, [](const TLapTimes& l) { return l.OvertakeUses > 0; });
  Write(cell, lap ? LapTimeText(lap) + u'(' + QString::number(lap->OvertakeUses) + u')' : QString());
}

void ResultColumn_FTwoOT(const ResultCell& cell) {
  Write(cell, LapTimeText(BestLapWhere(cell.Competitor, [](const TLapTimes& l) { return l.OvertakeUses == 0; })));
}

void ResultColumn_RollAvg(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (cell.Options.ShowAsSpeed && C.RollingAverage > 0)
    return Write(cell, Speed(cell.Session.TrackLength, C.RollingAverage, cell.Session));
  Write(cell, Time(C.RollingAverage, cell.Session));
}

void ResultColumn_Passes(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  int64_t counted = 0;
  const int32_t last = std::min(C.CurrentLap, C.LapTimes.High());
  for (int32_t lap = 1; lap <= last; ++lap) counted += C.LapTimes[lap].Passes;
  const int32_t total = PassTotalOf(C);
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
  Write(cell, FormatResultMilliseconds(average, LiveSessionInfo));
}

void ResultColumn_PctLED(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t leaderLap = LiveSessionInfo.LeaderLap;
  if (C.LapsLed <= 0 || leaderLap <= 1) return Write(cell, QString());
  Write(cell, Fixed(static_cast<double>(C.LapsLed) / (leaderLap - 1) * 100.0, 0));
}

void ResultColumn_PctCOMP(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t leaderLap = LiveSessionInfo.LeaderLap;
  if (C.Laps <= 0 || leaderLap <= 1) return Write(cell, QString());
  Write(cell, Fixed(static_cast<double>(C.Laps) / (leaderLap - 1) * 100.0, 0));
}

void ResultColumn_ARank(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  int64_t sum = 0, count = 0;
  for (int32_t lap = 1; lap < C.LapTimes.Length(); ++lap) {
    if (C.LapTimes[lap].Rank <= 0) continue;
    sum += C.LapTimes[lap].Rank;
    ++count;
  }
  Write(cell, count > 0 ? Fixed(static_cast<double>(sum) / count, 2) : QString());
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
