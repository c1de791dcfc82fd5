/*
 * Builds the list of draws for one map pass, and finds which timing line lies near a given pixel.
 * The draw list is painted front to back, so a later entry covers an earlier one; the sorted cars
 * go in first and the special cars are appended after them. Both functions read the session bound
 * to the map state, and the hit test also needs the screen points to be projected already.
 */
#include "trackmap/core/CarPasses.h"

#include <cmath>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPositions.h"

namespace {

bool Hidden(const TrackMapState& map, int32_t car) {
  const CarMapView* view = map.CarViews.Find(car);
  return view && view->HiddenOnMap;
}

}  // namespace

std::vector<CarDraw> CarStackingOrder(const TrackMapState& map, const TArrayOfScoreboard& order,
                                      const std::function<bool(int32_t car)>& blueEligible, QString* caption) {
  Session& session = map.BoundSession();
  std::vector<CarDraw> draws;
  // Entry 0 is not read as a car, here or in the loop, so a length of 1 means there is nothing to
  // draw.
  if (order.Length() <= 1) return draws;
  const bool followCars = !map.Options.SideBySide && map.Options.HighlightTeamCars;
  int32_t teamSlot = -1, teamIndex = -1, safetyCar = -1;
  int32_t drawn = 0;
  for (int32_t e = order.High(); e >= 1; --e) {
    const int32_t k = order[e].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(k) || Hidden(map, k)) continue;
    const TCompetitorInfo& car = session.DisplayCompetitors[k];
    if (car.Status == u"IN PIT") continue;
    const QString& number = car.RegNr;
    // The team car is held back, not pushed, and remembers how many cars were queued before it.
    // With three ordinary cars behind it, its slot is 3, and it is later painted last but fanned
    // out as if still in that place.
    if (!session.TeamCarInfo.RegNr.isEmpty() && number == session.TeamCarInfo.RegNr) {
      teamSlot = drawn;
      teamIndex = k;
    } else if (followCars && CurrentSettings().MainOptions.Listed(number)) {
      if (caption) *caption = QStringLiteral("Skipping team car ") + number;
    } else {
      draws.push_back(CarDraw{k, blueEligible && blueEligible(k), -1});
      ++drawn;
    }
    if (IsSafetyCarNumber(number)) safetyCar = k;
  }
  if (followCars && !CurrentSettings().MainOptions.TeamCars.isEmpty()) {
    // Walking down to index 1 leaves the first listed number out of this pass.
    const QStringList list = CurrentSettings().MainOptions.TeamCars.split(u',');
    for (qsizetype i = list.size() - 1; i >= 1; --i) {
      const QString number = list[i].trimmed();
      if (number.isEmpty() || number == session.TeamCarInfo.RegNr) continue;
      const int32_t k = GetCompetitorIndex(session, number, -1, false);
      if (!session.DisplayCompetitors.InRange(k) || Hidden(map, k)) continue;
      draws.push_back(CarDraw{k, false, -1});
    }
  }
  if (teamSlot >= 0 && !session.TeamCarInfo.RegNr.isEmpty() && session.DisplayCompetitors.InRange(teamIndex) &&
      !Hidden(map, teamIndex))
    draws.push_back(CarDraw{teamIndex, false, teamSlot});
  const QString& flag = session.DisplaySessionInfo.FlagStatus;
  // The index was set only for a car that was visible and not in the pits, so a hidden safety car
  // does not reappear here. Its earlier entry stays, so it may be drawn twice.
  if (safetyCar >= 0 && (flag.startsWith(u'Y') || flag.startsWith(u'U')))
    draws.push_back(CarDraw{safetyCar, false, -1, true});
  return draws;
}

int32_t FindPoint(const TrackMapState& map, int32_t x, int32_t y) {
  Session& session = map.BoundSession();
  const std::vector<TPoint>& p = map.Geometry.TrackScreenPoints;
  for (int32_t tolerance = 5; tolerance <= 19; ++tolerance) {
    for (int32_t i = 0; i < session.TrackData.TimeLines.Length(); ++i) {
      TTimeLine& line = session.TrackData.TimeLines[i];
      // This writes to the session: a position too large for a 32-bit integer becomes -1, which
      // the next test rejects.
      if (line.Position > 2147483647.0) line.Position = -1;
      const double d = line.Position;
      if (!(d > -1) || !(Round(d) < static_cast<int64_t>(p.size()))) continue;
      if (session.TrackData.MapPathLength > 0 && !(d < session.TrackData.MapPathLength)) continue;
      const TPoint at = line.TempLocationX != 0 || line.TempLocationY != 0
                            ? map.Geometry.MapPointToScreen(TPoint{line.TempLocationX, line.TempLocationY})
                            : p[size_t(std::max<int64_t>(Round(d), 0))];
      if (std::abs(x - at.X) <= tolerance && std::abs(y - at.Y) <= tolerance) return i;
    }
  }
  return -1;
}
