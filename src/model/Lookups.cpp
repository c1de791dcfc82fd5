#include "model/Lookups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "model/Session.h"
#include "model/Registry.h"
#include "model/TeamCar.h"
#include "utils/SameText.h"

int32_t FindSection(Session& session, const QString& Name) {
  const DynArray<TSectionData>& sections = session.TrackData.Sections;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return i;
  return FindSectionByAlias(session, Name);
}

int32_t FindSectionByAlias(Session& session, const QString& Alias) {
  const DynArray<TSectionData>& sections = session.TrackData.Sections;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Alias == Alias) return i;
  return -1;
}

int32_t GetTimeLineIndex(Session& session, const QString& Name, bool Create) {
  if (Name.isEmpty()) return -1;
  DynArray<TTimeLine>& lines = session.TrackData.TimeLines;
  for (int32_t i = 0; i < lines.Length(); ++i)
    if (SameText(lines[i].Name, Name) || SameText(lines[i].Alias, Name)) return i;
  if (!Create) return -1;
  // The feed calls the start/finish line "FL" in some records and "T1" in others: one line, whichever
  // name arrives first.
  TTimeLine line;
  line.Name = Name == QLatin1String("FL") ? QStringLiteral("T1") : Name;
  line.Alias = Name == QLatin1String("T1") ? QStringLiteral("FL") : Name;
  line.Position = -1.0;
  lines.Append(std::move(line));
  return lines.High();
}

const TCrossingList* LineCrossingsOf(Session& session, int32_t line) {
  if (!session.TrackData.TimeLines.InRange(line)) return nullptr;
  const QString& name = session.TrackData.TimeLines[line].Name;
  if (session.LineCrossings.InRange(line) && session.LineCrossings[line].TimeLine == name)
    return &session.LineCrossings[line].Crossings;
  for (const TLineCrossingList& list : session.LineCrossings)
    if (!list.TimeLine.isEmpty() && list.TimeLine == name) return &list.Crossings;
  return nullptr;
}

namespace {

// The crossing list of the line and the first of its crossings at or after session time `Seconds`.
// Null when the line or its crossing list does not exist.
const TCrossingList* CrossingsFrom(Session& session, const QString& LineName, double Seconds,
                                   TCrossingList::const_iterator& first) {
  const int32_t line = GetTimeLineIndex(session, LineName.isEmpty() ? session.TrackData.LapStartLine : LineName, false);
  const TCrossingList* list = LineCrossingsOf(session, line);
  if (!list) return nullptr;
  const TCrossingList& crossings = *list;
  const double limit = std::ceil(TimeScaleOf(session.LiveSessionInfo) * Seconds * 1000.0);
  // Times are whole ms: the first at or after the limit is the first at or after its ceiling.
  if (!(limit < 9.2e18))
    first = crossings.end();
  else
    first = crossings.FirstFrom(limit > -9.2e18 ? static_cast<int64_t>(limit) : INT64_MIN);
  return &crossings;
}

}  // namespace

int32_t FindNextCrossingCar(Session& session, const QString& LineName, double Seconds) {
  TCrossingList::const_iterator first;
  const TCrossingList* crossings = CrossingsFrom(session, LineName, Seconds, first);
  if (crossings == nullptr || first == crossings->end()) return -1;
  return GetCompetitorIndex(session, first->Number, -1, false);
}

int32_t FindLastCrossingCar(Session& session, const QString& LineName, double Seconds) {
  TCrossingList::const_iterator first;
  const TCrossingList* crossings = CrossingsFrom(session, LineName, Seconds, first);
  if (crossings == nullptr || first == crossings->begin()) return -1;
  return GetCompetitorIndex(session, std::prev(first)->Number, -1, false);
}

namespace {

bool IsRunning(const TCompetitorInfo& car) {
  const QString& line = car.Telemetry.LineName;
  const QString& status = car.TrackStatus;
  return car.Status == QLatin1String("Active") && !line.isEmpty() && !line.startsWith(u'P') &&
         car.ClassName != QLatin1String("Safety") && !status.isEmpty() && !status.startsWith(u'K') &&
         !status.startsWith(u'C');
}

// Walks OnTrackOrder from place `from` down to place 1 (entry 0 holds no car) and returns the first
// running car; a walk ends at an entry that names no car of the table.
int32_t LastRunningFrom(Session& session, int32_t from) {
  for (int32_t place = std::min(from, session.OnTrackOrder.High()); place >= 1; --place) {
    const int32_t index = session.OnTrackOrder[place].CompetitorIndex;
    if (!session.LiveCompetitors.InRange(index)) return -1;
    if (IsRunning(session.LiveCompetitors[index])) return index;
  }
  return -1;
}

}  // namespace

int32_t FindLastRunningCar(Session& session) {
  const int32_t last = session.OnTrackOrder.High();
  if (session.LiveSessionInfo.RunType != QLatin1String("R")) return LastRunningFrom(session, last);

  int32_t leaderPlace = -1;
  for (int32_t place = last; place >= 1; --place) {
    const int32_t index = session.OnTrackOrder[place].CompetitorIndex;
    if (!session.LiveCompetitors.InRange(index)) return -1;
    if (session.LiveCompetitors[index].LivePosition == 1) {
      leaderPlace = place;
      break;
    }
  }
  if (leaderPlace < 0) return -1;
  // The cars just ahead of the leader on the road are the ones it is about to lap.
  const int32_t start = leaderPlace <= 1 ? last : leaderPlace - 1;
  const int32_t found = LastRunningFrom(session, start);
  return found >= 0 ? found : LastRunningFrom(session, last);
}

void FollowTeamCar(Session& session, const QString& teamCars) {
  const QString first = teamCars.section(u',', 0, 0).trimmed();
  if (first.isEmpty()) return;
  // A team car of any class: the car's class is known only once its entry came.
  SetTeamCarIndex(session, GetCompetitorIndex(session, first, -1, false));
}
