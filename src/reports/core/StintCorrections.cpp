#include "reports/core/StintCorrections.h"

#include "model/Session.h"
#include "model/Stints.h"

int32_t CleanDuplicateStints(Session& session) {
  int32_t joined = 0;
  // The live stints: in a replay the display copy is not the one the file is written from.
  for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c) {
    DynArray<TStint>& stints = session.LiveCompetitors[c].Stints;
    for (int32_t k = 0; k + 1 < stints.Length();) {
      TStint& first = stints[k];
      const TStint& next = stints[k + 1];
      if (first.EndTime > 0 && next.StartTime == first.EndTime) {
        first.EndTime = next.EndTime;
        first.EndLap = next.EndLap;
        first.DriverName = next.DriverName;
        first.EndTOD = next.EndTOD;
        first.EndRank = next.EndRank;
        first.DriveTime = first.EndTime > 0 ? first.EndTime - first.StartTime : 0;
        for (int32_t j = k + 1; j + 1 < stints.Length(); ++j) stints[j] = stints[j + 1];
        stints.SetLength(stints.Length() - 1);
        ++joined;
        continue;  // the joined stint may join the next one as well
      }
      ++k;
    }
  }
  if (joined > 0) SaveAllStints(session, true);
  return joined;
}

int32_t ExcludeRedTimes(Session& session, int64_t r) {
  if (r <= 0) return 0;
  const double dayMs = 86400000.0 * TimeScaleOf(session.LiveSessionInfo);
  int32_t cut = 0;
  for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c) {
    DynArray<TStint>& stints = session.LiveCompetitors[c].Stints;
    for (int32_t k = stints.High(); k >= 0; --k) {
      TStint& stint = stints[k];
      // Only a stint running across the flag: one begun after it would get a negative length.
      if (!(stint.StartTime < r && r < stint.EndTime)) continue;
      stint.EndTime = int32_t(r);
      stint.DriveTime = stint.EndTime - stint.StartTime;
      stint.EndTOD = stint.StartTOD + double(stint.DriveTime) / dayMs;
      ++cut;
    }
  }
  if (cut > 0) SaveAllStints(session, true);
  return cut;
}

void ResetStints(Session& session) { SaveAllStints(session, true); }
