#include "model/Reprocess.h"

#include <algorithm>

#include "model/Crossings.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "platform/Numbers.h"

namespace {

// The car's crossing of `line` in lap `lap`. A car that went down the pit lane crossed the line's
// pit-lane twin instead ("P1" for "T1"), which live processing counts as the line itself.
const TCrossingInfo* CrossingOf(Session& session, const TCompetitorInfo& car, int32_t lap, int32_t line) {
  if (!car.LapTimes.InRange(lap)) return nullptr;
  const DynArray<TCrossingInfo>& crossings = car.LapTimes[lap].Crossings;
  const TCrossingInfo* own = crossings.InRange(line) ? &crossings[line] : nullptr;
  if ((own != nullptr && own->ElapsedTime > 0) || !session.TrackData.TimeLines.InRange(line)) return own;
  const QString& name = session.TrackData.TimeLines[line].Name;
  for (int32_t k = 0; k < crossings.Length() && k < session.TrackData.TimeLines.Length(); ++k)
    if (k != line && crossings[k].ElapsedTime > 0 && IsCrossingOnLine(session.TrackData.TimeLines[k].Name, name))
      return &crossings[k];
  return own;
}

// The end of a section started in lap `j` at `startTime`. On the lap start line it is the next lap's
// crossing. A section that runs over the lap line (a pit lane entered before it and left after it)
// ends in the next lap when this lap has no end after its start and the next lap has not started
// the section again before that end: the same lap record live processing gives the end to.
const TCrossingInfo* SectionEnd(Session& session, const TCompetitorInfo& car, int32_t j, int32_t startLine,
                                int32_t endLine, int64_t startTime) {
  if (endLine == session.TrackData.LapStartLineIndex) return CrossingOf(session, car, j + 1, endLine);
  const TCrossingInfo* end = CrossingOf(session, car, j, endLine);
  if (startTime <= 0 || (end != nullptr && end->ElapsedTime > startTime)) return end;
  const TCrossingInfo* next = CrossingOf(session, car, j + 1, endLine);
  if (next == nullptr || next->ElapsedTime <= startTime) return end;
  const TCrossingInfo* restart = CrossingOf(session, car, j + 1, startLine);
  if (restart != nullptr && restart->ElapsedTime > 0 && restart->ElapsedTime < next->ElapsedTime) return end;
  return next;
}

bool IsSummingSection(const TSectionData& section) {
  return section.SectionType.contains(u'S') && !section.SectionType.contains(u'P');
}

// Times section `s` (lines `startLine` -> `endLine`) on every lap of the car and keeps its best.
void RetimeSection(Session& session, TCompetitorInfo& car, int32_t s, int32_t startLine, int32_t endLine) {
  const TSectionData& section = session.TrackData.Sections[s];
  const int32_t sectionCount = session.TrackData.Sections.Length();
  for (int32_t j = 0; j < car.LapTimes.Length(); ++j) {
    const TCrossingInfo* start = CrossingOf(session, car, j, startLine);
    const int64_t startTime = start != nullptr ? start->ElapsedTime : -1;
    const TCrossingInfo* end = SectionEnd(session, car, j, startLine, endLine, startTime);
    const int64_t endTime = end != nullptr ? end->ElapsedTime : -1;
    // Lap 1 starts with the session, so its first sections need no start crossing.
    if (endTime <= 0 || (startTime <= 0 && j != 1)) continue;

    TLapTimes& lap = car.LapTimes[j];
    if (lap.SectionTimes.Length() < sectionCount) lap.SectionTimes.SetLength(sectionCount);
    TSectionTimes& entry = lap.SectionTimes[s];
    entry.Lap = j;
    entry.Section = section.Name;
    entry.SectionTime = CheckedInt32(std::max<int64_t>(0, endTime - std::max<int64_t>(startTime, 0)));
    // Times of day of both crossings, as the live processing keeps them (0 = start not seen).
    entry.StartTOD = start != nullptr ? CheckedInt32(start->TOD) : 0;
    entry.EndTOD = CheckedInt32(end->TOD);
    if (entry.ElapsedTime == 0) entry.ElapsedTime = CheckedInt32(endTime);
    if (start != nullptr) entry.StartDateTime = start->DateTime;
    entry.PriorCar = end->PriorCar;
    entry.GapOnTrack = CheckedInt32(end->GapOnTrack);
    entry.TOD = end->TOD;
    entry.Status = end->CrossingStatus;
    entry.TrackStatus = end->TrackStatus;
    entry.EndDateTime = end->DateTime;

    if (CurrentSettings().IgnoreInLapSectionTimes && lap.LapStatus != u"T") continue;
    TSectionTimes& best = car.BestSections.SectionTimes[s];
    if (best.SectionTime < 1 || entry.SectionTime < best.SectionTime) best = entry;
  }
}

}  // namespace

void ReprocessCompetitor(Session& session, TCompetitorInfo& Competitor) {
  const int32_t sectionCount = session.TrackData.Sections.Length();
  DynArray<TSectionTimes>& best = Competitor.BestSections.SectionTimes;
  best.SetLength(sectionCount);
  for (TSectionTimes& entry : best) entry.SectionTime = 0;

  for (int32_t s = 0; s < sectionCount; ++s) {
    const TSectionData& section = session.TrackData.Sections[s];
    // The lap section's time is the lap time itself; live processing never times it either.
    if (section.Name == QLatin1String("LAP")) continue;
    const int32_t startLine = GetTimeLineIndex(session, section.StartLine, false);
    const int32_t endLine = GetTimeLineIndex(session, section.EndLine, false);
    if (startLine < 0 || endLine < 0) continue;
    RetimeSection(session, Competitor, s, startLine, endLine);
  }

  int64_t optimal = 0;
  for (int32_t s = 0; s < sectionCount; ++s)
    if (IsSummingSection(session.TrackData.Sections[s])) optimal += best[s].SectionTime;
  Competitor.BestSections.LapTime = optimal;

  if (Competitor.LapTimes.InRange(Competitor.FastLap)) Competitor.BestLap = Competitor.LapTimes[Competitor.FastLap];
}
