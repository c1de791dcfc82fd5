/*
 * Compares the order in which cars were expected to take a start with the order in which they
 * crossed the line. RestartOrder or StartingGrid deals the expected cars into FreezeLanes and
 * blanks StartLanes; Restart then looks for the restart lap and files its crossings in StartLanes,
 * under the lane that expected the car. FillLane puts both side by side in a grid, and OutOfPlace
 * reads the differences back from that grid. Restart needs lanes dealt beforehand.
 */
#include "views/core/StartAuditEngine.h"

#include <algorithm>
#include <limits>

#include "model/Session.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Session times count thousandths of a second multiplied by the time scale: at scale 10 a value of
// 605000 is 60.5 seconds.
QString TimeText(Session& session, int64_t ms) {
  return SecondsToTimeText(true, session.LiveSessionInfo.TimeDigits,
                           ms / 1000.0 / TimeScaleOf(session.LiveSessionInfo));
}

}  // namespace

void StartAuditEngine::SetLaneCount(int count) {
  count = std::max(count, 1);
  // Cars are not dealt again here: going from two lanes to three leaves the third without cars
  // until an order or a grid is dealt.
  FreezeLanes.resize(static_cast<size_t>(count));
  // Dealt actual lanes keep matching the expected ones, so a restart never reads past them.
  if (!StartLanes.empty()) StartLanes.resize(static_cast<size_t>(count));
}

int StartAuditEngine::LaneCountFrom(const QString& answer) {
  bool ok = false;
  const int count = answer.trimmed().toInt(&ok);
  if (!ok) return 2;
  return std::max(count, 1);
}

void StartAuditEngine::RestartOrder(const TRunningOrderArray& order) {
  if (FreezeLanes.empty()) FreezeLanes.resize(2);
  const size_t lanes = FreezeLanes.size();
  const size_t n = order.size();
  // Rounds up, with row 0 counted in n although it is not dealt. Six rows in two lanes give (6 +
  // 1) / 2 = 3 places, and the last car, j = 5, takes place 2 of the first lane.
  const size_t places = (n + lanes - 1) / lanes;
  StartLanes.assign(lanes, {});
  for (TRunningOrderArray& lane : FreezeLanes) lane.assign(places, {});
  for (TRunningOrderArray& lane : StartLanes) lane.assign(places, {});
  for (size_t j = 1; j < n; ++j) {
    const TRunningOrderDetail& entry = order[j];
    if (entry.Line.contains(u'P')) continue;
    // The remainder picks the lane and the quotient the place: with two lanes, j = 4 gives 3 % 2 =
    // 1 and 3 / 2 = 1, the second place of the second lane.
    TRunningOrderDetail& place = FreezeLanes[(j - 1) % lanes][(j - 1) / lanes];
    place.Nr = entry.Nr;
    place.Lap = entry.Lap;
    place.ElapsedTime = entry.ElapsedTime;
    place.LineFlag = entry.LineFlag;
    place.Line = entry.Line;
    place.Gap = entry.Gap;
    place.Position = entry.Position;
  }
}

void StartAuditEngine::StartingGrid() {
  Caption = QStringLiteral("Start Audit");
  if (FreezeLanes.empty()) FreezeLanes.resize(2);
  const int64_t lanes = static_cast<int64_t>(FreezeLanes.size());
  const int64_t places = (BoundSession().LiveCompetitors.Length() + lanes - 1) / lanes;
  for (TRunningOrderArray& lane : FreezeLanes) lane.assign(static_cast<size_t>(places), {});
  for (const TCompetitorInfo& car : BoundSession().LiveCompetitors) {
    // The upper bound keeps one wild start position from growing a lane out of all proportion
    // below.
    if (car.StartPosition <= 0 || car.StartPosition > 100000) continue;
    TRunningOrderArray& lane = FreezeLanes[static_cast<size_t>((car.StartPosition - 1) % lanes)];
    const size_t place = static_cast<size_t>((car.StartPosition - 1) / lanes);
    // A start position past the lane's places grows the lane instead of being lost.
    if (place >= lane.size()) lane.resize(place + 1);
    lane[place].Nr = car.Number;
    lane[place].Position = car.Rank;
  }
  StartLanes.resize(FreezeLanes.size());
  for (TRunningOrderArray& lane : StartLanes)
    for (TRunningOrderDetail& place : lane) {
      place.Nr.clear();
      place.ElapsedTime = 0;
      place.LineFlag.clear();
      place.Line.clear();
      place.Gap = 0;
      place.Lap = 0;
    }
}

void StartAuditEngine::Restart() {
  if (!(BoundSession().LiveSessionInfo.ElapsedTime > 0) || FreezeLanes.empty()) return;
  const int32_t s = BoundSession().TrackData.LapStartLineIndex;
  const auto hasLine = [this, s](int32_t lap) {
    return BoundSession().LapDetails.InRange(lap) && BoundSession().LapDetails[lap].Lines.InRange(s);
  };
  // Walks back from the newest lap while its first crossing of the start line shows "G" or nobody
  // has crossed yet. If laps 20 to 16 show "G" and lap 15 shows "Y", i ends at 15 and the restart
  // lap b is 16.
  int32_t i = BoundSession().LapDetails.High();
  while (i >= 1 && hasLine(i) &&
         (BoundSession().LapDetails[i].Lines[s].Crossings.IsEmpty() ||
          BoundSession().LapDetails[i].Lines[s].Crossings[0].TrackStatus == u"G"))
    --i;
  const int32_t b = i + 1;
  // A run of "G" back to lap 1 leaves i at 0, and a newest lap that is not "G" puts b past the
  // last lap; both count as no restart.
  const bool found = i >= 1 && hasLine(b) && !BoundSession().LapDetails[b].Lines[s].Crossings.IsEmpty();
  if (!found || StartLanes.empty()) {
    Caption = QStringLiteral("Restart not found");
    return;
  }
  Caption = QStringLiteral("Start Audit");
  StartLanes.assign(FreezeLanes.size(), {});
  for (const TCrossingInfo& crossing : BoundSession().LapDetails[b].Lines[s].Crossings) {
    for (size_t l = 0; l < FreezeLanes.size(); ++l) {
      TRunningOrderArray& lane = FreezeLanes[l];
      const auto at = std::find_if(lane.begin(), lane.end(),
                                   [&crossing](const TRunningOrderDetail& d) { return d.Nr == crossing.Number; });
      if (at == lane.end()) continue;
      if (crossing.TimeLine.contains(u'P')) {
        // Through the pit lane: out of its lane, the cars behind move up.
        lane.erase(at);
        // The blank place at the end keeps the lane's length, so FillLane draws as many rows as
        // before. The change stays in FreezeLanes until the lanes are dealt again.
        lane.emplace_back();
      } else {
        TRunningOrderDetail row;
        row.Nr = crossing.Number;
        row.ElapsedTime = crossing.ElapsedTime;
        row.LineFlag = crossing.TrackStatus;
        row.Line = crossing.TimeLine;
        row.Gap = ClampToInt32(crossing.GapOnTrack);
        row.Lap = crossing.Lap;
        StartLanes[l].push_back(row);
      }
      break;
    }
  }
}

void StartAuditEngine::FlipLeaders() {
  if (FreezeLanes.empty() || FreezeLanes.front().empty() || FreezeLanes.back().empty()) return;
  std::swap(FreezeLanes.front()[0], FreezeLanes.back()[0]);
}

void StartAuditEngine::FlipLanes() {
  if (FreezeLanes.empty()) return;
  TRunningOrderArray& first = FreezeLanes.front();
  TRunningOrderArray& last = FreezeLanes.back();
  // Places beyond the shorter lane stay where they are. StartLanes is not swapped along, so the
  // actual cars stay under their old lanes until Restart runs again.
  const size_t places = std::min(first.size(), last.size());
  for (size_t p = 0; p < places; ++p) std::swap(first[p], last[p]);
}

void StartAuditEngine::FillLane(int lane, CellTable& grid) const {
  grid.SetColCount(kColumns);
  const TRunningOrderArray* expected =
      lane >= 0 && lane < LaneCount() ? &FreezeLanes[static_cast<size_t>(lane)] : nullptr;
  const int places = expected != nullptr ? static_cast<int>(expected->size()) : 0;
  grid.SetRowCount(std::max(places + 1, 2));
  grid.SetRow(0, {QStringLiteral("Row"), QStringLiteral("Nr"), QStringLiteral("Nr"), QStringLiteral("Elapsed"),
                  QStringLiteral("Gap")});
  for (int r = 1; r < grid.RowCount(); ++r) grid.SetRow(r, {QString(), QString(), QString(), QString(), QString()});
  if (FreezeLanes.empty() || FreezeLanes.front().empty() || expected == nullptr) return;
  const TRunningOrderArray* actual =
      static_cast<size_t>(lane) < StartLanes.size() ? &StartLanes[static_cast<size_t>(lane)] : nullptr;
  for (int r = 1; r <= places; ++r) {
    const size_t at = static_cast<size_t>(r - 1);
    QStringList row{QString::number(r), (*expected)[at].Nr};
    if (actual != nullptr && at < actual->size()) {
      // The gap shown is the difference to the car ahead in this lane, not the stored Gap; the
      // first car has nobody ahead and shows dashes.
      const TRunningOrderDetail& x = (*actual)[at];
      row << x.Nr << (x.ElapsedTime > 0 ? TimeText(BoundSession(), x.ElapsedTime) : QString())
          << (r > 1 && x.ElapsedTime > 0 ? TimeText(BoundSession(), x.ElapsedTime - (*actual)[at - 1].ElapsedTime)
                                         : QStringLiteral("---"));
    } else {
      row << QString() << QString() << QString();
    }
    grid.SetRow(r, row);
  }
}

bool StartAuditEngine::OutOfPlace(const CellTable& grid, int col, int row) {
  if (col != 2 || row < 1) return false;
  // An empty actual cell means no car was filed there, which does not count as out of place.
  const QString actual = grid.Cell(2, row);
  return !actual.isEmpty() && actual != grid.Cell(1, row);
}
