// The results columns that describe the entry and the driver in the car.

#include "grids/cells/ResultColumnText.h"
#include "grids/cells/ResultPictures.h"
#include "model/SectionTimes.h"

using namespace resulttext;

namespace {

// The car's record of a named driver. The lookup that appends a missing driver would add an empty
// record, so a driver not listed reads as that empty record here, without copying the car.
const TTeamDriver& TeamDriver(const TCompetitorInfo& C, const QString& name) {
  // Static because callers get a reference: a local record would be gone once the function
  // returned.
  static const TTeamDriver none;
  for (int32_t i = 0; i < C.Drivers.Length(); ++i)
    if (C.Drivers[i].FullName == name) return C.Drivers[i];
  return none;
}

// The name is not looked up in the list. A current driver missing from it still counts as listed,
// so the lap columns then show the empty record of TeamDriver and do not fall back to the car's
// own figures.
bool DriverListed(const TCompetitorInfo& C) { return C.Drivers.Length() > 0 && !C.Driver.isEmpty(); }

void PictureOrText(const ResultCell& cell, const QString& value) {
  // The picture is looked up by the value as stored. Trimming applies only to the text written
  // when there is no picture.
  const QImage picture = EntryPicture(value);
  if (picture.isNull()) return Write(cell, value.trimmed());
  SetResultBitmapCell(cell.ACol, cell.ARow, picture, &cell.Grid);
}

}  // namespace

void ResultColumn_Team(const ResultCell& cell) { Write(cell, cell.Competitor.TeamName.trimmed()); }
void ResultColumn_Sponsor(const ResultCell& cell) { Write(cell, cell.Competitor.Sponsor.trimmed()); }
void ResultColumn_Make(const ResultCell& cell) { PictureOrText(cell, cell.Competitor.Make); }
void ResultColumn_Engine(const ResultCell& cell) { PictureOrText(cell, cell.Competitor.Engine); }

void ResultColumn_DriverID(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const QString number = QString::number(C.CurrentDriverIndex);
  // Entry 1 is shown in front only when it differs from the current index: "2" with index 3 gives
  // "2/3", while "3" with index 3 gives just "3".
  if (C.DriverIDs.Length() >= 2 && C.DriverIDs[1] != number) return Write(cell, C.DriverIDs[1] + u'/' + number);
  Write(cell, number);
}

void ResultColumn_Rating(const ResultCell& cell) {
  QString grade;
  GetDriverGrade(cell.Competitor.Driver, cell.Competitor, grade);
  Write(cell, grade);
}

void ResultColumn_DriverFL(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  if (DriverListed(C)) {
    const int32_t lap = TeamDriver(C, C.Driver).BestLap;
    return Write(cell, lap >= 1 ? QString::number(lap) : QString());
  }
  Write(cell, C.FastLap > 0 ? QString::number(C.FastLap) : QString());
}

void ResultColumn_DriverFLTime(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // One second short of an hour, in the scaled units of lap times. With a scale of 1, an unset
  // best of 3599999 is over the limit and leaves the cell empty.
  const int64_t limit = 3599000LL * TimeScaleOf(cell.Shown.LiveSessionInfo);
  if (DriverListed(C)) {
    const int64_t time = TeamDriver(C, C.Driver).BestLapTime;
    return Write(cell, time >= 1 && time < limit ? Time(time, cell.Shown.LiveSessionInfo) : QString());
  }
  Write(cell, C.FastTime < limit ? Time(C.FastTime, cell.Shown.LiveSessionInfo) : QString());
}

void ResultColumn_TireLaps(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  int64_t laps[3] = {0, 0, 0};  // primary, alternate, wet
  // A is tested before W, so a type holding both counts as alternate. Whatever has neither letter,
  // an empty type included, counts as primary.
  auto kind = [](const QString& tire) { return tire.contains(u'A') ? 1 : tire.contains(u'W') ? 2 : 0; };
  for (int32_t i = 0; i < C.Stints.Length(); ++i) {
    const TStint& stint = C.Stints[i];
    // A stint that ended before the current lap counts both its ends: laps 5 to 10 make 6.
    // Otherwise the stint is taken as still running and counts up to, but without, the current
    // lap, under the car's present tire type: a start on lap 11 with current lap 14 adds 3. A
    // stint starting on the current lap or later adds nothing.
    if (stint.EndLap >= stint.StartLap && stint.EndLap < C.CurrentLap)
      laps[kind(stint.TireType)] += static_cast<int64_t>(stint.EndLap) - stint.StartLap + 1;
    else if (stint.StartLap < C.CurrentLap)
      laps[kind(C.TireType)] += static_cast<int64_t>(C.CurrentLap) - stint.StartLap;
  }
  Write(cell, QString::number(laps[0]) + u'/' + QString::number(laps[1]) + u'/' + QString::number(laps[2]));
}

void ResultColumn_MKR(const ResultCell& cell) {
  switch (cell.Competitor.Marker) {
    case 0: return Write(cell, QString());
    case 4: return Write(cell, QStringLiteral("*\u2B9D"));
    case 5: return Write(cell, QStringLiteral("-\u2B9F"));
    default: return Write(cell, QString::number(cell.Competitor.Marker));
  }
}

void ResultColumn_Imp(const ResultCell& cell) {
  // Positive for places won since the start: from 8th to 3rd gives 5, from 3rd to 8th gives -5.
  Write(cell, QString::number(cell.Competitor.StartPosition - cell.Competitor.Rank));
}
