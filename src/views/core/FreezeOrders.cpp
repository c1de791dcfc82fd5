// The frozen orders of the running order: taken at a caution, at a crossing, at the start and at
// the last restart, and edited as cars enter the pit lane, rejoin at the blend line or are set as
// leader.

#include <algorithm>
#include <cmath>

#include "model/Session.h"
#include "model/Registry.h"
#include "utils/TimeText.h"
#include "views/core/RunningOrderEngine.h"
#include "widgets/CellTable.h"
#include "model/DebugLog.h"
#include "model/SafetyCar.h"

namespace {

// "Active" must match exactly while "In Pit" matches in either case, so the "(Active)" that
// HideCar writes into a status passes neither test.
bool ActiveOrInPit(const QString& status) {
  return status == u"Active" || status.compare(u"In Pit", Qt::CaseInsensitive) == 0;
}

// Moves row from to row to; the rows between shift by one.
void MoveRow(TRunningOrderArray& order, int32_t from, int32_t to) {
  // Row 0 of an order is a spare slot, so rows count from 1 and a move from or to row 0 is
  // refused, as is one past the end.
  if (from == to || from < 1 || to < 1 || from >= static_cast<int32_t>(order.size()) ||
      to >= static_cast<int32_t>(order.size()))
    return;
  // The copy is taken before the erase destroys the source. After the erase and the insert the row
  // stands at index to in either direction: moving 5 to 2 pushes rows 2 to 4 down to 3 to 5.
  TRunningOrderDetail row = order[from];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, row);
}

// Row 1 to the end, the others up by one.
void RotateUp(TRunningOrderArray& order) {
  // Fewer than three entries means at most one real row below the spare slot, which has nothing to
  // turn. Rows A B C become B C A.
  if (order.size() < 3) return;
  std::rotate(order.begin() + 1, order.begin() + 2, order.end());
}

// The pointer leads into the session's own lap records, so callers that go on to change state copy
// the record first. Null means that the lap or the line has no record.
const TLineCrossings* LapLine(Session& session, int32_t lap, int32_t line) {
  if (!session.LapDetails.InRange(lap) || !session.LapDetails[lap].Lines.InRange(line)) return nullptr;
  return &session.LapDetails[lap].Lines[line];
}

}  // namespace

// A row from the car's current state. Any status other than exactly "Active" gives the state "P",
// and PositionChange keeps its default because there is nothing to compare with here.
TRunningOrderDetail RunningOrderEngine::FromCar(const TCompetitorInfo& car) const {
  TRunningOrderDetail row;
  row.Nr = car.RegNr;
  row.Gap = car.GapOnTrack;
  row.Line = car.Telemetry.LineName;
  row.ElapsedTime = car.Telemetry.ElapsedTime;
  row.LineFlag = car.Telemetry.CrossingTrackStatus;
  row.Lap = car.Laps;
  row.Position = car.Rank;
  row.State = car.Status == u"Active" ? QStringLiteral("T") : QStringLiteral("P");
  return row;
}

// A row from a recorded crossing. The order argument is the row the caller is about to fill, so
// positions stay without holes when cars are filtered out, unlike FromCar, which takes the car's
// rank.
TRunningOrderDetail RunningOrderEngine::FromCrossing(const TCrossingInfo& c, int32_t order, int64_t gap) const {
  TRunningOrderDetail row;
  row.Nr = c.Number;
  // The gap may be a difference of two 64-bit elapsed times, so it is held to the 32-bit range
  // instead of wrapping.
  row.Gap = static_cast<int32_t>(std::clamp<int64_t>(gap, INT32_MIN, INT32_MAX));
  row.Line = c.TimeLine + (c.CrossingStatus == u"P" ? QStringLiteral("P") : QString());
  row.ElapsedTime = c.ElapsedTime;
  row.LineFlag = c.TrackStatus;
  row.Lap = c.Lap;
  row.Position = order;
  row.State = c.CrossingStatus;
  return row;
}

QString RunningOrderEngine::LineName(const TLineCrossings& line, int32_t lineIndex) const {
  if (!line.TimeLine.isEmpty()) return line.TimeLine;
  return BoundSession().TrackData.TimeLines.InRange(lineIndex) ? BoundSession().TrackData.TimeLines[lineIndex].Name
                                                               : QString();
}

// Freezes the track and pit order as it stands now. It also writes each car's class laps behind
// into the session's display list, so the frozen lapped state is shared with whatever else reads
// those cars.
void RunningOrderEngine::FreezeField() {
  try {
    // Dropping the crossing indices stops TimerTick from replacing this freeze with a crossing
    // freeze on its next run.
    CrossingLap = CrossingLine = LiveLap = LiveLine = -1;
    HiddenCars.clear();
    Checks.Restart = false;
    Checks.StartGrid = false;
    const int32_t n = BoundSession().TrackAndPitOrder.Length();
    // The source order has its own spare slot 0, so a length of 1 means no cars and the frozen
    // order is left without even a spare slot.
    FrozenOrder.assign(n > 1 ? n : 0, TRunningOrderDetail{});
    for (int32_t i = 1; i < n; ++i) {
      const int32_t index = BoundSession().TrackAndPitOrder[i].CompetitorIndex;
      // A place whose car index is out of range keeps the blank row assigned above, so the rows
      // after it still match their places on track.
      if (!BoundSession().DisplayCompetitors.InRange(index)) continue;
      TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
      car.FrozenClassLapsBehind = car.ClassLapsBehindLeader;
      car.FrozenLapped = car.ClassLapsBehindLeader != 0;
      FrozenOrder[i] = FromCar(car);
    }
    // UndoOrder is what Undo brings back, and WorkingOrder is the copy that pit entries, blends
    // and leader changes edit, so FrozenOrder itself stays as taken.
    UndoOrder = FrozenOrder;
    WorkingOrder = FrozenOrder;
    if (HasRows(FrozenOrder))
      SetCaptionFloating(QStringLiteral("Freeze on Lap ") + QString::number(FrozenOrder[1].Lap + 1));
  } catch (const std::exception&) {
    // A freeze taken while the model changes size keeps what it had.
    LogCaughtFault(QStringLiteral("freezing the running order"));
  }
  UpdateTitles();
}

// Decides whether a crossing may become a row. Hidden cars are refused in every case, and
// skipSpecial also refuses safety cars and numbers starting with "E".
bool RunningOrderEngine::AdmitCrossing(const TCrossingInfo& c, bool skipSpecial) const {
  if (HiddenCars.contains(c.Number)) return false;
  if (skipSpecial && (IsSafetyCarNumber(c.Number) || NumberStarts(c.Number, "E"))) return false;
  // A car that is not found among the live competitors is admitted, since there is no status to
  // judge it by.
  if (Checks.HideInactive) {
    const int32_t index = GetCompetitorIndex(BoundSession(), c.Number, -1, false);
    if (BoundSession().LiveCompetitors.InRange(index) && !ActiveOrInPit(BoundSession().LiveCompetitors[index].Status))
      return false;
  }
  return true;
}

// Rebuilds FrozenOrder from one line's crossings on one lap. TimerTick repeats the call with the
// remembered lap and line, so cars that cross later join the order; WorkingOrder and UndoOrder are
// not touched.
void RunningOrderEngine::FreezeAtCrossing(const TLineCrossings& crossing, int32_t lapIndex, int32_t lineIndex,
                                          int64_t time) {
  Checks.Restart = Checks.StartGrid = Checks.BlendLine = false;
  const TLineCrossings* record = &crossing;
  if (record->Crossings.IsEmpty())
    if (const TLineCrossings* stored = LapLine(BoundSession(), lapIndex, lineIndex)) record = stored;
  // Taken as a copy: the record may live in the order this call rewrites.
  const TLineCrossings line = *record;
  // Kept for the next tick, which looks the record up again by these two indices.
  CrossingLap = lapIndex;
  CrossingLine = lineIndex;
  LiveLap = LiveLine = -1;
  // Starting with just the spare slot makes size() the number of the next row, so the first
  // admitted car gets position 1.
  FrozenOrder.assign(1, TRunningOrderDetail{});
  for (int32_t k = 0; k < line.Crossings.Length(); ++k) {
    const TCrossingInfo& c = line.Crossings[k];
    if (!AdmitCrossing(c, true)) continue;
    FrozenOrder.push_back(FromCrossing(c, static_cast<int32_t>(FrozenOrder.size()), c.GapOnTrack));
  }
  UpdateTitles();
  const QString at = QStringLiteral(" at: ") + SecondsToTimeText(true, 4, ScaledSeconds(time, Scale()));
  const QString name = LineName(line, lineIndex);
  if (line.Crossings.IsEmpty()) {
    SetCaptionFloating(QStringLiteral("Freeze @ Line:") + name + at);
  } else {
    // With no crossing admitted the lap comes from the crossing itself, not from a stale row.
    const int32_t lap = HasRows(FrozenOrder) ? FrozenOrder[1].Lap : line.Crossings[0].Lap;
    SetCaptionFloating(QStringLiteral("Freeze @ Lap ") + QString::number(lap + 1) + QStringLiteral(" Line:") + name +
                       at);
  }
  // An interval that is already running is kept; only a stopped one (0) is set to 1000.
  if (TimerInterval == 0) TimerInterval = 1000;
}

// Fills the frozen order from the starting positions, each car at the index of its own position.
// It does nothing while the order has rows, so a caller that wants a new grid clears FrozenOrder
// first.
void RunningOrderEngine::FreezeStartPositions() {
  if (HasRows(FrozenOrder)) return;
  HiddenCars.clear();
  // One entry more than there are cars, for spare slot 0: with 30 cars the positions 1 to 30 fit.
  FrozenOrder.assign(static_cast<size_t>(BoundSession().DisplayCompetitors.Length()) + 1, TRunningOrderDetail{});
  for (int32_t i = 0; i < BoundSession().DisplayCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[i];
    // A start position that does not fit leaves only this car without a row.
    if (car.StartPosition < 1 || car.StartPosition >= static_cast<int64_t>(FrozenOrder.size())) continue;
    TRunningOrderDetail row;
    row.Nr = car.RegNr;
    row.Line = QStringLiteral("ST");
    row.LineFlag = QStringLiteral("U");
    // Captions add one to a row's lap, so -1 reads as lap 0, before any lap was run.
    row.Lap = -1;
    row.Position = static_cast<int32_t>(car.StartPosition);
    row.State = QStringLiteral("T");
    FrozenOrder[static_cast<size_t>(car.StartPosition)] = row;
  }
}

// Builds the live rows from one crossing record. With gapFromFirst the gap is the elapsed time
// since the record's first crossing, even when that first car is itself filtered out; otherwise it
// is the crossing's own gap.
void RunningOrderEngine::LiveFromCrossings(const TLineCrossings& line, bool gapFromFirst) {
  // Under the yellow flag safety cars and "E" numbers stay in the live rows; under other flags
  // they are left out.
  const bool skipSpecial = BoundSession().DisplaySessionInfo.FlagStatus != u"Y";
  TRunningOrderArray rows(1);
  const int64_t first = line.Crossings.IsEmpty() ? 0 : line.Crossings[0].ElapsedTime;
  for (int32_t k = 0; k < line.Crossings.Length(); ++k) {
    const TCrossingInfo& c = line.Crossings[k];
    if (!AdmitCrossing(c, skipSpecial)) continue;
    TRunningOrderDetail row =
        FromCrossing(c, static_cast<int32_t>(rows.size()), gapFromFirst ? c.ElapsedTime - first : c.GapOnTrack);
    const int32_t i = IndexOfCar(row.Nr, FrozenOrder);
    // Live row minus frozen row: a car frozen in row 5 and now in row 3 gets -2, so a negative
    // change is a gain. A car not in the frozen order keeps the default.
    if (i >= 1) row.PositionChange = static_cast<int32_t>(rows.size()) - i;
    rows.push_back(row);
  }
  LiveOrder = rows;
}

// Shows the order at the start line on the first lap that went under a flag. The lap found is
// remembered in LiveLap, so later calls read the same record again without searching.
void RunningOrderEngine::TakeStartGridOrder() {
  if (!Checks.StartGrid) return;
  if (TimerInterval == 0) TimerInterval = 1000;
  // Before the race clock runs there is no start to find, and resetting the lap makes the search
  // run afresh once it does.
  if (BoundSession().DisplaySessionInfo.ElapsedTime <= 0) {
    LiveLap = -1;
    return;
  }
  // Laps are tried from 0 upwards, passing over those with no crossing or whose first crossing has
  // the status "U". The walk ends at the first missing record when none fits; the range check then
  // leaves LiveLap unset and the next call searches again.
  if (LiveLap < 0 || LiveLine < 0) {
    LiveLine = BoundSession().TrackData.StartLineIndex;
    int32_t k = 0;
    while (const TLineCrossings* line = LapLine(BoundSession(), k, LiveLine)) {
      if (!line->Crossings.IsEmpty() && line->Crossings[0].TrackStatus != u"U") break;
      ++k;
    }
    if (BoundSession().LapDetails.InRange(k)) LiveLap = k;
  }
  const TLineCrossings* line = LapLine(BoundSession(), LiveLap, LiveLine);
  if (!line) return;
  // A copy, because the record belongs to the session while the caption and the rows are made from
  // it.
  const TLineCrossings copy = *line;
  SetCaptionFloating(QStringLiteral("Start of Race:") + LineName(copy, LiveLine) + QStringLiteral(" at: ") +
                     SecondsToTimeText(true, 4, ScaledSeconds(copy.LastCrossingTime, Scale())));
  LiveFromCrossings(copy, true);
  UpdateTitles();
}

// Shows the order at the lap line on the first green lap after the latest one that was not green.
// As with the start, the lap is searched for once and then kept in LiveLap.
void RunningOrderEngine::FindRaceRestart() {
  if (!Checks.Restart) return;
  if (TimerInterval == 0) TimerInterval = 1000;
  if (BoundSession().DisplaySessionInfo.ElapsedTime <= 0) {
    LiveLap = -1;
    return;
  }
  LiveLine = BoundSession().TrackData.LapStartLineIndex;
  if (LiveLap < 0) {
    // Walks back from the newest lap while the laps are green or empty. If laps 15 to 20 are green
    // and 14 is not, the walk stops at 14 and LiveLap becomes 15. Reaching 0 means no interruption
    // was found, and LiveLap stays -1.
    int32_t k = BoundSession().LapDetails.High();
    while (k >= 1) {
      const TLineCrossings* line = LapLine(BoundSession(), k, LiveLine);
      if (!line || (!line->Crossings.IsEmpty() && line->Crossings[0].TrackStatus != u"G")) break;
      --k;
    }
    if (k > 0) LiveLap = k + 1;
  }
  const TLineCrossings* line = LapLine(BoundSession(), LiveLap, LiveLine);
  if (!line) {
    SetCaptionFloating(QStringLiteral("Restart not found"));
    return;
  }
  const TLineCrossings copy = *line;
  LiveFromCrossings(copy, false);
  const QString name = LineName(copy, LiveLine);
  if (copy.Crossings.IsEmpty() || !HasRows(LiveOrder))
    SetCaptionFloating(QStringLiteral("Race Restart:") + name);
  else
    SetCaptionFloating(QStringLiteral("Race Restart:") + name + QStringLiteral(" on Lap ") +
                       QString::number(LiveOrder[1].Lap) + QStringLiteral(" at ") +
                       SecondsToTimeText(true, 4, ScaledSeconds(copy.Crossings[0].ElapsedTime, Scale())));
}

// Puts a car that enters the pit lane at the end of the working order and refreshes its row. A car
// not yet in the order is appended; if it was leading, the remaining rows are turned until the new
// leader stands first.
void RunningOrderEngine::PitInFreeze(const TCompetitorInfo& car) {
  if (!HasRows(WorkingOrder)) return;
  const int32_t i = IndexOfCar(car.RegNr, WorkingOrder);
  bool wasLeading = false;
  if (i < 1) {
    WorkingOrder.emplace_back();
  } else {
    if (!HasRows(LiveOrder)) return;
    wasLeading = i == 1;
    MoveRow(WorkingOrder, i, static_cast<int32_t>(WorkingOrder.size()) - 1);
  }
  if (wasLeading) {
    // The car most advanced on track leads now: most laps, then furthest line, then first there.
    const TCompetitorInfo* best = nullptr;
    for (int32_t p = 1; p < BoundSession().OnTrackOrder.Length(); ++p) {
      const int32_t index = BoundSession().OnTrackOrder[p].CompetitorIndex;
      if (!BoundSession().DisplayCompetitors.InRange(index)) continue;
      const TCompetitorInfo& c = BoundSession().DisplayCompetitors[index];
      if (!best || c.Laps > best->Laps ||
          (c.Laps == best->Laps && (c.Telemetry.LineIndex > best->Telemetry.LineIndex ||
                                    (c.Telemetry.LineIndex == best->Telemetry.LineIndex &&
                                     c.Telemetry.ElapsedTime < best->Telemetry.ElapsedTime))))
        best = &c;
    }
    if (best) {
      // The turn leaves the car's own row at the end, which it is about to fill; turning it with
      // the others would overwrite the car that came round to the last row.
      const int32_t rows = static_cast<int32_t>(WorkingOrder.size()) - 2;
      // With rows A B C D and A pitting, the move gives B C D A; if C is most advanced, one turn
      // gives C D B A. The turn limit equals the number of turned rows, so a leader missing from
      // them brings the order back to where it was.
      for (int32_t turn = 0; turn < rows && WorkingOrder[1].Nr != best->RegNr; ++turn)
        std::rotate(WorkingOrder.begin() + 1, WorkingOrder.begin() + 2, WorkingOrder.end() - 1);
    }
  }
  WorkingOrder.back() = FromCar(car);
}

// Puts a car that rejoins into the working order by its place on track: row 1 when it leads,
// otherwise behind the car one place ahead of it in the track and pit order.
void RunningOrderEngine::BlendedFreeze(const TCompetitorInfo& car) {
  if (!HasRows(WorkingOrder)) return;
  const int32_t tap = car.TrackAndPitPosition;
  const bool leadsTrack =
      BoundSession().TrackAndPitOrder.Length() > 1 &&
      BoundSession().DisplayCompetitors.InRange(BoundSession().TrackAndPitOrder[1].CompetitorIndex) &&
      BoundSession().DisplayCompetitors[BoundSession().TrackAndPitOrder[1].CompetitorIndex].RegNr == car.RegNr;
  int32_t i = IndexOfCar(car.RegNr, WorkingOrder);
  int32_t t = 1;
  if (tap > 1 && !leadsTrack) {
    const int32_t priorIndex = BoundSession().TrackAndPitOrder.InRange(tap - 1)
                                   ? BoundSession().TrackAndPitOrder[tap - 1].CompetitorIndex
                                   : -1;
    const QString prior = BoundSession().DisplayCompetitors.InRange(priorIndex)
                              ? BoundSession().DisplayCompetitors[priorIndex].RegNr
                              : QString();
    if (i < 1) {
      WorkingOrder.emplace_back();
      i = static_cast<int32_t>(WorkingOrder.size()) - 1;
    }
    const int32_t priorRow = prior.isEmpty() ? -1 : IndexOfCar(prior, WorkingOrder);
    // A car coming up from row 9 with its predecessor in row 3 goes to row 4, and rows 4 to 8 move
    // down by one. The cap keeps the target inside the order, and 0 marks a predecessor that has
    // no row.
    t = priorRow < 1 ? 0 : std::min(priorRow + 1, static_cast<int32_t>(WorkingOrder.size()) - 1);
    if (t == 0) {
      Caption = QStringLiteral("Could not find prior Car");
      return;
    }
  } else if (i < 1) {
    WorkingOrder.emplace_back();
    i = static_cast<int32_t>(WorkingOrder.size()) - 1;
  }
  MoveRow(WorkingOrder, i, t);
  // The moved row still holds the values of the freeze, so it is replaced with the car's current
  // ones.
  WorkingOrder[t] = FromCar(car);
  FillBlendedGrid();
  if (Checks.BlendLine)
    Caption = QStringLiteral("BlendedFreeze at: ") +
              SecondsToTimeText(true, 4, ScaledSeconds(car.Telemetry.ElapsedTime, Scale()));
}

// Drops the frozen and working orders but keeps UndoOrder and HiddenCars, so Undo can still bring
// back the last field freeze.
void RunningOrderEngine::ClearFreeze() {
  FrozenOrder.clear();
  WorkingOrder.clear();
  UpdateTitles();
  CrossingLap = CrossingLine = LiveLap = LiveLine = -1;
  TimerInterval = 0;
  Caption = QStringLiteral("Running Order");
  FillRunningOrderGrid();
}

// Restores only FrozenOrder, to the state of the last FreezeField. The grid is not refilled here,
// so the caller has to do it.
void RunningOrderEngine::Undo() {
  HiddenCars.clear();
  FrozenOrder = UndoOrder;
}

// Renews a crossing freeze before the refresh so that the refresh sees the new rows. A remembered
// lap or line that no longer exists ends the renewal but leaves the rows already taken.
void RunningOrderEngine::TimerTick() {
  if (CrossingLap >= 0 && CrossingLine >= 0) {
    if (const TLineCrossings* line = LapLine(BoundSession(), CrossingLap, CrossingLine))
      FreezeAtCrossing(*line, CrossingLap, CrossingLine,
                       std::llround(BoundSession().DisplaySessionInfo.ElapsedTime * 1000.0 * Scale()));
    else
      CrossingLap = CrossingLine = -1;
  }
  RefreshRunningOrder();
}

void RunningOrderEngine::RefreshCommand() {
  // The user's refresh writes every row again.
  ForgetFilledRows();
  UpdateTitles();
  if (CrossingLap >= 0 && CrossingLine >= 0) {
    if (const TLineCrossings* line = LapLine(BoundSession(), CrossingLap, CrossingLine))
      FreezeAtCrossing(*line, CrossingLap, CrossingLine,
                       std::llround(BoundSession().DisplaySessionInfo.ElapsedTime * 1000.0 * Scale()));
    else
      CrossingLap = CrossingLine = -1;
  }
  FillRunningOrderGrid();
}

// Brings captions, colours and orders in line with the check marks, which must already hold their
// new values. Start grid, restart and blend line exclude each other: the item just chosen drops
// its rivals, and otherwise start grid goes before restart and restart before blend line.
void RunningOrderEngine::ToggleMenuItem(const QString& item) {
  if (FrozenOrder.size() < 2) {
    Caption = QStringLiteral("Running Order");
  } else {
    Caption = QStringLiteral("Freeze on Lap ") + QString::number(FrozenOrder[1].Lap + 1) + QStringLiteral(" at ") +
              SecondsToTimeText(true, 4, ScaledSeconds(FrozenOrder[1].ElapsedTime, Scale()));
    FormColor = clYellow;
  }
  if (Checks.LiveRank) Caption += QStringLiteral(" (Live Rank)");
  if (item == u"mnuStartGrid") Checks.BlendLine = Checks.Restart = false;
  if (item == u"mnuRestart") Checks.BlendLine = Checks.StartGrid = false;
  if (Checks.StartGrid) {
    Caption += QStringLiteral(" Start Grid");
    Checks.BlendLine = Checks.Restart = false;
    // FreezeStartPositions returns early while the order has rows, so the old freeze must go
    // first.
    FrozenOrder.clear();
    LiveLap = LiveLine = -1;
    FreezeStartPositions();
    TakeStartGridOrder();
  } else if (Checks.Restart) {
    Caption = QStringLiteral("ReStart");
    Checks.BlendLine = Checks.StartGrid = false;
    LiveLap = LiveLine = -1;
    FindRaceRestart();
  } else if (item == u"mnuStartGrid" || item == u"mnuRestart") {
    // Leaving the start or restart view hands the live rows back to the track order.
    LiveLap = LiveLine = -1;
  }
  if (Checks.BlendLine) {
    Checks.StartGrid = Checks.Restart = false;
    Caption += QStringLiteral(" BlendLine included");
    FormColor = clBlue;
  }
  if (Checks.ExcludeOtherClasses) Caption += QStringLiteral(" - Exclude Other Classes");
  UpdateTitles();
  RefreshRunningOrder();
  FillRunningOrderGrid();
}

// Offers the number under the selection, but only in the frozen "Nr-" column. Grid rows and order
// indices agree because both keep 0 free, and the order must be the one on show: the working order
// with the blend line, else the frozen one.
QString RunningOrderEngine::SetLeaderDefault(int selCol, int selRow) const {
  if (grid_.Cell(selCol, 0) != u"Nr-") return {};
  const TRunningOrderArray& order = Checks.BlendLine ? WorkingOrder : FrozenOrder;
  if (selRow < 1 || selRow >= static_cast<int>(order.size())) return {};
  return order[selRow].Nr;
}

void RunningOrderEngine::SetLeader(const QString& number) {
  const QString nr = number.trimmed();
  if (nr.isEmpty()) return;
  // At most one full turn over the working order's own rows: a car not in it leaves them as they were.
  const int32_t rows = static_cast<int32_t>(WorkingOrder.size()) - 1;
  for (int32_t turn = 0; turn < rows && WorkingOrder[1].Nr != nr; ++turn) RotateUp(WorkingOrder);
  FillRunningOrderGrid();
}

QString RunningOrderEngine::HideCarCandidate(int selCol, int selRow) const {
  if (selCol < 1 || selRow < 1) return {};
  const QString title = grid_.Cell(selCol, 0);
  const TRunningOrderArray* order = nullptr;
  if (title == u"Nr-")
    order = Checks.BlendLine ? &WorkingOrder : &FrozenOrder;
  else if (title == u"Nr")
    order = &LiveOrder;
  if (!order || selRow >= static_cast<int>(order->size())) return {};
  return (*order)[selRow].Nr;
}

// Hides a car from the frozen and working orders at once. The live rows are not edited here; the
// number in HiddenCars keeps the car out when rows are next built from crossings.
void RunningOrderEngine::HideCar(const QString& number) {
  if (number.isEmpty()) return;
  if (!HiddenCars.contains(number)) HiddenCars.append(number);
  for (TRunningOrderArray* order : {&FrozenOrder, &WorkingOrder}) {
    const int32_t i = IndexOfCar(number, *order);
    if (i >= 1) order->erase(order->begin() + i);
  }
  const int32_t index = GetCompetitorIndex(BoundSession(), number, -1, false);
  if (BoundSession().DisplayCompetitors.InRange(index) && BoundSession().DisplayCompetitors[index].Status == u"Active")
    BoundSession().DisplayCompetitors[index].Status = QStringLiteral("(Active)");
  FillRunningOrderGrid();
}
