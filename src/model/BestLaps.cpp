#include "model/BestLaps.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "model/ModelSettings.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/Stints.h"
#include "model/TeamCar.h"
#include "platform/Numbers.h"

namespace {

constexpr int32_t kNoTowFreeLap = 9999999;

// Whether a gap measured at timing line `name` counts as a gap on a straight.
bool OnStraight(const QString& name) {
  return CurrentSettings().TowTimeLines.isEmpty() || CurrentSettings().TowTimeLines.contains(u',' + name + u',');
}

// Lowers `gap` to `candidate` when it has none yet (0) or the candidate is smaller.
void TakeSmallerGap(int32_t& gap, int64_t candidate) {
  if (gap == 0 || candidate < gap) gap = ClampToInt32(candidate);
}

// The settings and layout facts that every lap of every car is judged by.
struct LapRules {
  int32_t noTime = 0;
  std::vector<bool> straightLines;  // per timing line
  bool lapStartOnStraight = false;
  int32_t lapStartLine = -1;
};

// The smallest gaps of lap k, its best sections, and whether it is the best lap without tow so far.
void JudgeLap(Session& session, TCompetitorInfo& car, int32_t k, const LapRules& rules) {
  TLapTimes& lap = car.LapTimes[k];
  lap.MinimumGap = lap.GapOnTrack != 0 ? lap.GapOnTrack : ClampToInt32(car.LapTime);
  lap.MinGapOnStraights = ClampToInt32(car.LapTime);

  DynArray<TSectionTimes>& best = car.BestSections.SectionTimes;
  for (int32_t l = 0; l < lap.SectionTimes.Length(); ++l) {
    const TSectionTimes& entry = lap.SectionTimes[l];
    if (entry.GapOnTrack > 0) lap.MinimumGap = std::min(lap.MinimumGap, entry.GapOnTrack);
    if (CurrentSettings().MainOptions.TowFilter && entry.GapOnTrack <= CurrentSettings().TowThreshold) continue;
    if (CurrentSettings().IgnoreInLapSectionTimes && lap.LapStatus != u"T") continue;
    if (entry.SectionTime <= 0 || !best.InRange(l) || entry.SectionTime >= best[l].SectionTime) continue;
    if (!session.MinimumSectionTimes.InRange(l)) continue;
    const int32_t minimum = session.MinimumSectionTimes[l].SectionTime;
    if (minimum > 0 && minimum > entry.SectionTime) continue;
    best[l] = entry;
  }

  for (int32_t m = 0; m < lap.Crossings.Length(); ++m) {
    const int64_t gap = lap.Crossings[m].GapOnTrack;
    if (gap <= 0) continue;
    TakeSmallerGap(lap.MinimumGap, gap);
    const bool straight = CurrentSettings().TowTimeLines.isEmpty() ||
                          (m < static_cast<int32_t>(rules.straightLines.size()) && rules.straightLines[m]);
    if (straight) TakeSmallerGap(lap.MinGapOnStraights, gap);
  }

  // The start-line crossing that begins the next lap closes this one.
  const TLapTimesArray& laps = car.LapTimes;
  if (rules.lapStartOnStraight && laps.InRange(k + 1)) {
    const DynArray<TCrossingInfo>& next = laps[k + 1].Crossings;
    if (next.InRange(rules.lapStartLine) && next[rules.lapStartLine].GapOnTrack > 0)
      TakeSmallerGap(lap.MinGapOnStraights, next[rules.lapStartLine].GapOnTrack);
  }

  // Best lap without tow; a later lap of equal time wins.
  if (lap.LapTime > 0 && lap.LapStatus != u"INVALIDATED" && lap.LapStatus != u"TOWLAP" &&
      lap.MinGapOnStraights > CurrentSettings().TowThreshold && lap.LapTime <= car.NTFTime &&
      car.LapTime > session.TrackData.MinLapTime && car.LapTime >= car.FastTime) {
    car.NTFTime = static_cast<int32_t>(lap.LapTime);
    car.NTFLap = k;
    car.NTFBestLap = lap;
    car.NTFBestLap.Lap = k;
  }
}

}  // namespace

void RecalculateBestLaps(Session& session) {
  // Laps were marked: the stints sum them again.
  LapRecordsEdited();
  const int32_t sectionCount = session.TrackData.Sections.Length();
  const int32_t lineCount = session.TrackData.TimeLines.Length();
  LapRules rules;
  rules.noTime = NoSectionTime(session);
  rules.straightLines.resize(static_cast<size_t>(lineCount));
  for (int32_t m = 0; m < lineCount; ++m)
    rules.straightLines[static_cast<size_t>(m)] = OnStraight(session.TrackData.TimeLines[m].Name);
  rules.lapStartOnStraight = OnStraight(session.TrackData.LapStartLine);
  rules.lapStartLine = session.TrackData.LapStartLineIndex;

  // The session bests start again from "no time".
  DynArray<TSectionTimes> sessionBest;
  sessionBest.SetLength(sectionCount);
  for (TSectionTimes& entry : sessionBest) entry.SectionTime = rules.noTime;
  session.SessionBestLap.SectionTimes = sessionBest;

  // The blank lap a car without a lap without tow is left with.
  TLapTimes blank;
  blank.SectionTimes = sessionBest.Copy();
  blank.Crossings.SetLength(lineCount);

  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  for (TCompetitorInfo& car : cars) {
    // Start from no bests: they are judged again from the laps.
    car.NTFTime = kNoTowFreeLap;
    car.NTFLap = -1;
    car.NTR = 0;
    car.NTFBestLap = blank;
    car.NTFBestLap.SectionTimes = blank.SectionTimes.Copy();
    car.NTFBestLap.Crossings = blank.Crossings.Copy();
    for (TSectionTimes& entry : car.BestSections.SectionTimes) entry.SectionTime = rules.noTime;

    // Only laps with records: a list sized by a lap claimed far ahead stays as sparse as it came.
    const int32_t lastLap = std::min(car.Laps, car.LapTimes.High());
    car.LapTimes.ForEachStored([&](int32_t k, TLapTimes&) {
      if (k >= 1 && k <= lastLap) JudgeLap(session, car, k, rules);
    });

    // No lap without tow: none is claimed, and with the tow filter no best lap either.
    if (car.NTFLap < 0) {
      car.NTFTime = 0;
      car.NTFLap = 0;
      if (CurrentSettings().MainOptions.TowFilter) {
        car.BestLap.Lap = 0;
        car.FastTime = 0;
      }
    }

    if (car.BestLap.Lap > 0 && car.LapTimes.InRange(car.BestLap.Lap)) car.BestLap = car.LapTimes[car.BestLap.Lap];

    // The optimal lap, and the car's bests offered to the session.
    const DynArray<TSectionTimes>& best = car.BestSections.SectionTimes;
    car.BestSections.LapTime = OptimalLapTime(session, best);
    for (int32_t l = 0; l < best.Length() && l < session.SessionBestLap.SectionTimes.Length(); ++l) {
      if (best[l].SectionTime <= 0 || best[l].SectionTime >= session.SessionBestLap.SectionTimes[l].SectionTime)
        continue;
      session.SessionBestLap.SectionTimes[l] = best[l];
      session.SessionBestLap.SectionTimes[l].Section = car.RegNr;
    }

    if (car.FastLap > 0 && car.LapTimes.InRange(car.FastLap)) car.BestLap = car.LapTimes[car.FastLap];

    // The team's own car follows its judged record.
    TeamCarRecordWritten(session, -1, car);
  }

  session.SessionBestLap.LapTime = OptimalLapTime(session, session.SessionBestLap.SectionTimes);

  BuildValidLapOrder(session);
}
