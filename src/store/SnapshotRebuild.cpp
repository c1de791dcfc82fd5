#include "store/SnapshotRebuild.h"

#include <exception>
#include <vector>

#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/LapPositionLists.h"
#include "model/Lookups.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/Stints.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "store/RowWriters.h"
#include "store/SessionDatabase.h"
#include "store/SessionUi.h"
#include "utils/TextRoutines.h"

namespace {

// Steps whose failure leaves the rest of the rebuild worth doing.
template <class Step>
void Tolerant(Step step) {
  try {
    step();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("a step of the snapshot's rebuild"));
  }
}

// The best laps, average and second-best lap of one car from its laps.
void RebuildCarBests(Session& session, TCompetitorInfo& car) {
  if (!car.ClassName.isEmpty()) car.ClassNr = GetClassIndex(session, car.ClassName, true);
  if (!car.LapTimes.IsEmpty()) {
    car.BestLaps = car.LapTimes.Copy();
    SortLapsByTime(car.BestLaps);
    car.AverageLapTime = CalcAverageLapTime(car.LapTimes, 0);
    // The walk stops at the first lap as fast as FastTime; the lap after it is the second best. It
    // reads the list as const: the places of laps never recorded (a car claiming lap 9,999) read
    // as zero laps without being made.
    const BestLapList& best = car.BestLaps;
    int32_t i = 0;
    while (i < best.Length() && best[i].LapTime < car.FastTime) ++i;
    if (i + 1 < best.Length()) {
      car.SecondBestLap = best[i + 1].Lap;
      car.SecondBestTime = best[i + 1].LapTime;
    }
  }
  UpdateLapSectionTimes(session, car, -1);
}

// The last crossing at each line, which the next crossing there reads for its gap on track and the
// car ahead. It belongs to the session the snapshot brought, not to the layout, which forgets it as
// it places its lines again.
struct LastCrossing {
  QString line;
  int32_t elapsedTime;
  int64_t tod;
  QString car;
};

std::vector<LastCrossing> LastCrossingsOf(const Session& session) {
  std::vector<LastCrossing> crossings;
  for (const TTimeLine& line : session.TrackData.TimeLines)
    crossings.push_back({line.Name, line.LastElapsedTime, line.LastTOD, line.LastCarNumber});
  return crossings;
}

void RestoreLastCrossings(Session& session, const std::vector<LastCrossing>& crossings) {
  for (TTimeLine& line : session.TrackData.TimeLines)
    for (const LastCrossing& crossing : crossings)
      if (crossing.line == line.Name) {
        line.LastElapsedTime = crossing.elapsedTime;
        line.LastTOD = crossing.tod;
        line.LastCarNumber = crossing.car;
        break;
      }
}

// Where each car stands: the line it crossed last, the section it is in and when it crossed. The
// crossing handlers set them as the car passed; placing the layout again would take each car back
// to the start of its section and to the first section leaving its line, which is not where the
// session left it. Kept by name, as the layout may number its lines and sections anew.
struct CarPlace {
  QString line;
  int32_t lineIndex;
  QString section;
  int32_t sectionIndex;
  int64_t crossingElapsedTime;
};

std::vector<CarPlace> CarPlacesOf(const Session& session) {
  std::vector<CarPlace> places;
  places.reserve(size_t(session.LiveCompetitors.Length()));
  const DynArray<TSectionData>& sections = session.TrackData.Sections;
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    const TTelemetryData& telemetry = car.Telemetry;
    const int32_t s = telemetry.SectionIndex;
    places.push_back({telemetry.LineName, telemetry.LineIndex, sections.InRange(s) ? sections[s].Name : QString(), s,
                      car.CrossingElapsedTime});
  }
  return places;
}

// The index of the entry named `name` (the one at `kept` first), or `kept` when none is.
template <class Entries>
int32_t IndexByName(const Entries& entries, const QString& name, int32_t kept) {
  if (name.isEmpty() || (entries.InRange(kept) && entries[kept].Name == name)) return kept;
  for (int32_t i = 0; i < entries.Length(); ++i)
    if (entries[i].Name == name) return i;
  return kept;
}

void RestoreCarPlaces(Session& session, const std::vector<CarPlace>& places) {
  for (int32_t c = 0; c < session.LiveCompetitors.Length() && size_t(c) < places.size(); ++c) {
    const CarPlace& place = places[size_t(c)];
    TCompetitorInfo& car = session.LiveCompetitors[c];
    TTelemetryData& telemetry = car.Telemetry;
    telemetry.LineName = place.line;
    telemetry.LineIndex = IndexByName(session.TrackData.TimeLines, place.line, place.lineIndex);
    telemetry.SectionIndex = IndexByName(session.TrackData.Sections, place.section, place.sectionIndex);
    car.CrossingElapsedTime = place.crossingElapsedTime;
  }
}

// Laying a layout out always gives it its in-lap section.
bool LaidOut(Session& session) {
  const TTrackData& track = session.TrackData;
  return track.Sections.IsEmpty() || (!track.InLapSection.isEmpty() && FindSection(session, track.InLapSection) >= 0);
}

}  // namespace

QString SnapshotDatabaseFileName(const TTrackData& track, const TSessionInfo& session) {
  QString name = session.EventName + QLatin1Char('_') + session.RunName + QLatin1Char('_') + session.SessionCode +
                 QStringLiteral(".abs");
  if (!track.Venue.isEmpty()) name = track.Venue + QLatin1Char('_') + name;
  return CleanFileName(name);
}

void RebuildDerivedData(Session& session, SessionUi& ui) {
  session.DisplayCompetitors = session.LiveCompetitors;
  // The display record too: the orders and gap texts read its run type and time digits, and a fresh
  // process still holds the empty record there.
  session.DisplaySessionInfo = session.LiveSessionInfo;
  // The order on track and in the pit lane, which the crossings kept up as they came: built on the
  // table as the session kept it, so that cars alike keep the order they had.
  Tolerant([&] { BuildTrackOrders(session, CurrentSettings().MainOptions.MergePitLane); });
  // The table stays in the order the live session made its cars: cars no rank separates (no time
  // yet) tie by their place in it, as they did live, and the reports list them as live.
  Tolerant([&] { RebuildRankOrders(session, CompetitorTableOrder::AsKept); });
  session.DisplayCompetitors = session.LiveCompetitors;
  // The class ranks walk the field in the order shown.
  session.DisplayOrder = session.RankOrder;
  // The orders come back from each car's places as the session kept them (RebuildRankOrders): ranking
  // the field again would give places the session never showed (the feed's own, cars that tie).
  // Without any overall rank (a race's feed places its best laps in the order alone) the best-lap
  // order is that of the best laps, and the cars keep the overall ranks they had.
  if (session.BestLapOrder.Length() < 2) {
    std::vector<int32_t> overallRanks;
    for (const TCompetitorInfo& car : session.LiveCompetitors) overallRanks.push_back(car.OverallRank);
    Tolerant([&] { BuildBestLapOrder(session); });
    for (int32_t c = 0; c < session.LiveCompetitors.Length() && size_t(c) < overallRanks.size(); ++c)
      session.LiveCompetitors[c].OverallRank = overallRanks[size_t(c)];
  }
  Tolerant([&] { UpdateClassRank(session); });
  BuildLapPositionList(session, -1);

  if (ui.Confirm(QStringLiteral("Save Line Crossing Log? Used with Line Chart"))) {
    ui.ShowProgress(QStringLiteral("Saving Line Crossings to database."));
    SaveLineCrossings(session, ui);
    ui.ShowProgress(QStringLiteral("Saved Line Crossings to database."));
  }

  Tolerant([&] { RecalculateBestLaps(session); });
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) RebuildCarBests(session, session.LiveCompetitors[i]);
  // The class bests (and their optimal laps), which live gains section by section, from the cars' bests.
  Tolerant([&] { OfferAllBestSectionTimes(session); });
  Tolerant([&] { UpdateAllSectionRanks(session); });
  SaveAllStints(session, false);
}

bool RebuildAfterSnapshot(Session& session, SessionUi& ui, QString* error) {
  try {
    // A layout the session never laid out (a feed's lap line alone, without a track definition)
    // stays as it was: laid out, it would gain a pit lane and in and out laps the session never had.
    if (LaidOut(session)) {
      const std::vector<LastCrossing> lastCrossings = LastCrossingsOf(session);
      const std::vector<CarPlace> carPlaces = CarPlacesOf(session);
      LoadTrackLayout(session);
      RestoreLastCrossings(session, lastCrossings);
      RestoreCarPlaces(session, carPlaces);
    }
    const QString databaseFile =
        CurrentSettings().DatabaseFolder + SnapshotDatabaseFileName(session.TrackData, session.LiveSessionInfo);
    if (!OpenSessionDatabase(session, databaseFile, false)) {
      if (error) *error = QStringLiteral("Cannot open the session database ") + databaseFile;
      return false;
    }
    RebuildDerivedData(session, ui);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}
