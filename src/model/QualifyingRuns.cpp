/*
 * Finds each car's fastest unbroken run of qualifying laps and sorts the field by those runs.
 * CalculateBestLapRun works on one car and leaves its result in the car's own record.
 * BuildBestRunOrder then reads BestRunTime and QLaps from the records without working them out
 * again, so the cars' runs must be brought up to date first. Both take the run length from
 * LiveSessionInfo.RunLaps.
 */
#include "model/QualifyingRuns.h"

#include <algorithm>
#include <utility>

#include "model/ModelSettings.h"

namespace {

// Laps outside the list are answered with false, which lets the run search ask for i + j without a
// bound of its own. A gap equal to TowThreshold does not count.
bool IsRunLap(const TCompetitorInfo& competitor, int32_t lap) {
  if (!competitor.LapTimes.InRange(lap)) return false;
  const TLapTimes& record = competitor.LapTimes[lap];
  return record.LapTime > 0 && record.LapStatus == u"T" && record.TrackStatus == u"G" &&
         record.GapOnTrack > CurrentSettings().TowThreshold;
}

// QLaps must match as well as the time, so a run recorded under another run length is not taken as
// complete.
bool HasCompleteRun(const TCompetitorInfo& competitor, int32_t runLaps) {
  return competitor.BestRunTime > 0 && competitor.QLaps == runLaps;
}

bool BeatsInRunOrder(const TCompetitorInfo& a, const TCompetitorInfo& b, int32_t runLaps) {
  const bool aComplete = HasCompleteRun(a, runLaps);
  const bool bComplete = HasCompleteRun(b, runLaps);
  if (aComplete && !bComplete) return true;
  if (aComplete && bComplete)
    return a.BestRunTime < b.BestRunTime || (a.BestRunTime == b.BestRunTime && a.Rank < b.Rank);
  return a.QLaps < runLaps && b.QLaps < runLaps && a.Rank < b.Rank;
}

// Cars that are not sorted: no number yet, or still in the pits before their first timed lap.
bool LeftOutOfRunOrder(const TCompetitorInfo& competitor) {
  return competitor.Number.isEmpty() || (competitor.ElapsedTime < 0 && competitor.Status.startsWith(u'I'));
}

}  // namespace

void CalculateBestLapRun(Session& session, TCompetitorInfo& competitor, int32_t start) {
  const int32_t runLaps = session.LiveSessionInfo.RunLaps;
  if (runLaps < 1) {
    competitor.QStatus = QStringLiteral("N/A");
    return;
  }
  const int32_t laps = competitor.Laps;
  int64_t first = start;
  // With 12 laps done and runs of 4, the search starts at lap 9, the only start whose run ends on
  // lap 12.
  if (start == 0 || start > int64_t{laps} - 4) first = std::max<int64_t>(1, int64_t{laps} - runLaps + 1);
  // Laps past the lap list are no run laps: stop there.
  const int32_t last = std::min(laps, competitor.LapTimes.High());

  for (int32_t i = static_cast<int32_t>(std::max<int64_t>(first, 0)); i <= last; ++i) {
    if (!IsRunLap(competitor, i)) continue;
    int64_t total = competitor.LapTimes[i].LapTime;
    int32_t j = 1;
    // For runs of 3 from lap 5 this adds laps 6 and 7; if lap 6 fails, j stays 1 and the start is
    // dropped.
    while (j < runLaps && IsRunLap(competitor, i + j)) {
      total += competitor.LapTimes[i + j].LapTime;
      ++j;
    }
    // A later run of equal time keeps the earlier one; a sum past 32 bits is no usable run.
    if (j >= runLaps && total <= INT32_MAX && (competitor.BestRunTime == 0 || competitor.BestRunTime > total)) {
      competitor.BestRunTime = static_cast<int32_t>(total);
      competitor.BestRunStartLap = i;
    }
  }

  // The recorded run may come from an earlier call, so the status can be "Calc." though this call
  // found nothing faster.
  const int32_t startLap = competitor.BestRunStartLap;
  if (startLap > 0 && int64_t{startLap} + runLaps <= competitor.LapTimes.High()) {
    competitor.QLaps = runLaps;
    if (competitor.QualifyingLaps.Length() < runLaps + 1) competitor.QualifyingLaps.SetLength(runLaps + 1);
    // A run of 3 from lap 5 fills entries 0 to 3 with laps 4 to 7.
    for (int32_t k = 0; k <= runLaps; ++k) {
      const int32_t lap = startLap - 1 + k;
      if (competitor.LapTimes.InRange(lap))
        competitor.QualifyingLaps[k] = competitor.LapTimes[lap];
      else
        competitor.BestRunStartLap = 0;
    }
    competitor.QStatus = QStringLiteral("Calc.");
  } else {
    competitor.QStatus = QStringLiteral("N/A");
  }
}

void BuildBestRunOrder(Session& session) {
  const int32_t runLaps = session.LiveSessionInfo.RunLaps;
  DynArray<TScoreboard> order;
  // Entry 0 is a placeholder, so that slots equal positions counted from 1.
  order.SetLength(1);
  int32_t n = 0;
  for (int32_t index = 0; index < session.LiveCompetitors.Length(); ++index) {
    TCompetitorInfo& car = session.LiveCompetitors[index];
    // Cars left out, and cars numbered "P...", are placed behind the sorted cars below.
    if (LeftOutOfRunOrder(car) || car.RegNr.startsWith(u'P')) {
      car.QualifyingPosition = 0;
      continue;
    }
    ++n;
    order.Append(TScoreboard{index, 0});
    // Any value but 0 marks the car as sorted for the next loop; the final slot is written at the
    // end.
    car.QualifyingPosition = n;
    int32_t slot = n;
    while (slot > 1 && BeatsInRunOrder(car, session.LiveCompetitors.at(order[slot - 1].CompetitorIndex), runLaps)) {
      std::swap(order[slot], order[slot - 1]);
      --slot;
    }
  }
  for (int32_t index = 0; index < session.LiveCompetitors.Length(); ++index) {
    if (session.LiveCompetitors[index].QualifyingPosition != 0) continue;
    ++n;
    order.Append(TScoreboard{index, 0});
  }

  DynArray<TScoreboard> bestLaps;
  bestLaps.SetLength(n + 1);
  for (int32_t slot = 1; slot <= n; ++slot) {
    TCompetitorInfo& car = session.LiveCompetitors[order[slot].CompetitorIndex];
    car.QualifyingPosition = slot;
    order[slot].Laps = car.QLaps;
    bestLaps[slot] = order[slot];
  }
  session.BestRunOrder = order;
  session.BestLapOrder = bestLaps;
}
