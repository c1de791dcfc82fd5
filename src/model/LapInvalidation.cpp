/*
 * Strikes laps in the model first and then in the stored session log, so a failed database write
 * leaves the model's mark standing. A single strike on the car's fastest lap also searches its
 * remaining laps for a new one and rebuilds the order that suits the run type. The bulk strike
 * only marks laps and leaves the car's fastest-lap fields and the orders as they are.
 */
#include "model/LapInvalidation.h"

#include "model/DebugLog.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "model/SortedOrders.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"

#include <utility>

namespace {

const QString kInvalidated = QStringLiteral("INVALIDATED");

// The stored lap row carries the mark too, so a reload and the database reports see it.
void MarkStoredLap(Session& session, const TCompetitorInfo& car, int32_t lap) {
  if (!SessionDb().TnSDatabase || !SessionDb().TnSDatabase->IsOpen()) return;
  try {
    SqliteStatement st(
        *SessionDb().TnSDatabase,
        QStringLiteral("UPDATE SessionLog SET Status = ?1 WHERE SessionCode = ?2 AND Number = ?3 AND Laps = ?4"));
    st.BindText(1, kInvalidated);
    st.BindText(2, session.LiveSessionInfo.SessionCode);
    st.BindText(3, car.RegNr);
    st.BindInt32(4, lap);
    st.Execute();
  } catch (const std::exception&) {
    // The model keeps the mark even when the file cannot take it.
    LogCaughtFault(QStringLiteral("marking an invalidated lap in the session database"));
  }
}

}  // namespace

LapInvalidation InvalidateLap(Session& session, int32_t competitor, int32_t lap) {
  LapInvalidation result;
  if (competitor < 0 || competitor >= session.LiveCompetitors.Length()) return result;
  TCompetitorInfo& car = session.LiveCompetitors[competitor];
  if (lap < 1 || lap >= car.LapTimes.Length()) return result;
  car.LapTimes[lap].LapStatus = kInvalidated;
  result.done = true;
  MarkStoredLap(session, car, lap);
  if (lap != car.FastLap) return result;
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  car.FastLap = 0;
  // One hour in scaled time is the starting bound, so a lap that long or longer is not picked;
  // with none left, FastLap stays 0 and FastTime stays at this bound.
  car.FastTime = int64_t(scale) * 3600000;
  for (int32_t i = 1; i < car.LapTimes.Length(); ++i) {
    const TLapTimes& candidate = car.LapTimes[i];
    // The strict comparison keeps the earliest of equal laps: 62000, 61000, 61000 picks lap 2.
    if (candidate.LapStatus != kInvalidated && candidate.LapTime > 0 && candidate.LapTime < car.FastTime) {
      car.FastLap = i;
      car.FastTime = candidate.LapTime;
    }
  }
  car.BestLap = car.LapTimes[car.FastLap];
  if (session.LiveSessionInfo.RunType == u"R")
    BuildBestLapOrder(session);
  else
    ComputeDisplayRanks(session);
  result.fastLapChanged = true;
  result.newFastLap = car.FastLap;
  return result;
}

int32_t MarkLapsStruckByBest(Session& session, int32_t competitor, int64_t bestTime, int32_t bestLap) {
  if (competitor < 0 || competitor >= session.LiveCompetitors.Length() || bestTime <= 0) return 0;
  TCompetitorInfo& car = session.LiveCompetitors[competitor];
  int32_t marked = 0;
  for (int32_t lap = 1; lap < car.LapTimes.Length(); ++lap) {
    if (lap == bestLap || !car.LapTimes.IsStored(lap)) continue;
    // Read as const, so that only the laps struck below count as written.
    const TLapTimes& entry = std::as_const(car.LapTimes)[lap];
    // With a best of 61000, a lap of 60500 is struck and one of 61000 stays; laps already struck
    // are passed over, so a repeated call does not count them again.
    if (entry.LapTime <= 0 || entry.LapTime >= bestTime || entry.LapStatus == kInvalidated ||
        entry.LapStatus.startsWith(u'P'))
      continue;
    car.LapTimes[lap].LapStatus = kInvalidated;
    MarkStoredLap(session, car, lap);
    ++marked;
  }
  return marked;
}

QString LapInvalidationMessage(const QString& car, int32_t lap, const LapInvalidation& result) {
  // fastLapChanged is set only when the struck lap was the fastest, so lap doubles as the old
  // fastest lap's number.
  if (result.fastLapChanged)
    return QStringLiteral("Refresh displays for updated Fast Lap for Car #") + car + QStringLiteral(". Changed from ") +
           QString::number(lap) + QStringLiteral(" to ") + QString::number(result.newFastLap) + u'.';
  return QStringLiteral("Lap #") + QString::number(lap) + QStringLiteral(" Invalidated for Car #") + car +
         QStringLiteral(". No change to Fast Lap required.");
}
