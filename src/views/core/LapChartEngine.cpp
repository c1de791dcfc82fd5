/*
 * Keeps a lap chart grid up to date, with one column a lap and one row a place, rewriting as few
 * cells as it can. StartBuild sets up a pass and must come first; BuildColumns then works through
 * the laps, in slices of time if asked, until it returns true and the row numbers are written.
 * Between passes built_ remembers the list each column was made from and marks_ how each car's lap
 * record read, which lets a pass skip unchanged columns and CorrectedLaps find records that
 * changed later. Cells carry plain text with marker letters, and CellStyle turns that text into
 * colours when a cell is drawn.
 */
#include "views/core/LapChartEngine.h"

#include <algorithm>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "utils/TimeText.h"
#include "views/core/ViewColumns.h"
#include "widgets/CellTable.h"

namespace {

// Texts kept from a list share its characters while they are unchanged: no need to read them.
bool SameText(const QString& a, const QString& b) {
  // Equal data pointers and sizes settle the common case without comparing characters.
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

void SetIfChanged(CellTable& grid, int col, int row, const QString& text) {
  if (grid.Cell(col, row) != text) grid.SetCell(col, row, text);
}

}  // namespace

QString LapChartEngine::FloatingCaption() const {
  return QStringLiteral("Lap Chart [") + BoundSession().LiveSessionInfo.SessionCode + QStringLiteral(" at ") +
         SecondsToTimeText(true, 3, BoundSession().LiveSessionInfo.ElapsedTime) + u']';
}

// Excluding other classes goes before the class selection. In the selection a class without an
// entry is hidden, but an empty selection, or a session without class leaders, shows every car.
bool LapChartEngine::Shown(const TCompetitorInfo& car) const {
  if (Checks.ExcludeOtherClasses) return car.ClassName == BoundSession().TeamCarInfo.ClassName;
  if (Checks.ClassesShown && BoundSession().ClassLeaders.Length() > 0 && !Checks.Classes.isEmpty())
    return Checks.Classes.value(car.ClassName, false);
  return true;
}

namespace {
// Bits of CellMark::Marks. kSeen is set for every car a column lists, so a mark of 0 means that
// the column does not hold the car at all, which differs from a listed car without a lap record.
constexpr uint8_t kSeen = 1, kRecorded = 2, kPitLap = 4, kLapDown = 8, kShown = 16;
// Built columns a trusted build reads again, in turn.
constexpr int32_t kVerifiedPerBuild = 24;
// The grid holds at most its column limit: laps past it are not shown.
constexpr int32_t kLastShownLap = 9998;
}  // namespace

// Condenses what a cell depends on in the car's lap record, for comparison later. Without a record
// for the lap the mark has no kRecorded bit, and CellText then gives an empty cell.
LapChartEngine::CellMark LapChartEngine::MarkOf(const TCompetitorInfo& car, int32_t lap, bool shown) {
  CellMark mark;
  mark.Marks = kSeen | (shown ? kShown : 0);
  if (!car.LapTimes.InRange(lap)) return mark;
  const TLapTimes& record = car.LapTimes[lap];
  mark.Position = record.Rank;
  mark.Flag = record.TrackStatus.isEmpty() ? char16_t(0) : record.TrackStatus.front().unicode();
  // Any lap status other than exactly "T" counts as a pit lap, an empty one included.
  const bool plain = record.LapStatus.size() == 1 && record.LapStatus.front() == u'T';
  mark.Marks |= kRecorded | (plain ? 0 : kPitLap) | (record.Lap < record.ClassLeaderLap ? kLapDown : 0);
  return mark;
}

// The cache holds -1 for not yet asked, 0 for hidden and 1 for shown, and StartBuild empties it.
// The index must be that of an existing live competitor.
bool LapChartEngine::ShownIndex(int32_t index) const {
  // A car's class and the filters stand still within a build: each car is looked at once.
  if (index >= static_cast<int32_t>(shown_.size())) shown_.resize(static_cast<size_t>(index) + 1, -1);
  int8_t& known = shown_[static_cast<size_t>(index)];
  if (known < 0) known = Shown(BoundSession().LiveCompetitors[index]) ? 1 : 0;
  return known == 1;
}

// Builds the whole chart in one call, as the budget can never be used up. It returns false when
// the session is not a race.
bool LapChartEngine::BuildLapChart(CellTable& grid, int32_t firstLap) {
  if (!StartBuild(grid, firstLap)) return false;
  while (!BuildColumns(grid, std::chrono::nanoseconds::max())) {}
  return true;
}

bool LapChartEngine::StartBuild(CellTable& grid, int32_t firstLap, const std::vector<int32_t>& laps, bool trusted,
                                const std::vector<int32_t>& cars) {
  // An unfinished pass is given up even when this call goes on to refuse the build.
  pass_.Active = false;
  columnsWritten_ = 0;
  if (BoundSession().LiveSessionInfo.RunType != u"R") {
    if (Floating) Caption = QStringLiteral("Lap Chart only valid for Race Sessions");
    return false;
  }
  // Another grid, other filters or another team class: every column anew.
  if (builtGrid_ != &grid || !(builtChecks_ == Checks) || builtTeamClass_ != BoundSession().TeamCarInfo.ClassName) {
    ForgetBuiltColumns();
    builtGrid_ = &grid;
    builtChecks_ = Checks;
    builtTeamClass_ = BoundSession().TeamCarInfo.ClassName;
  }
  SetIfChanged(grid, 0, 0, QStringLiteral("P"));
  // The lap the leader is running gets a column too. With 41 laps done LeaderLap is 42, so laps 0
  // to 42 stand in grid columns 1 to 43 and the grid needs 44. The value is written into the
  // session, not just used here.
  if (BoundSession().RankOrder.Length() > 1 &&
      BoundSession().LiveCompetitors.InRange(BoundSession().RankOrder[1].CompetitorIndex))
    BoundSession().LiveSessionInfo.LeaderLap =
        BoundSession().LiveCompetitors[BoundSession().RankOrder[1].CompetitorIndex].Laps + 1;
  const int32_t lastLap = std::min<int32_t>(BoundSession().LiveSessionInfo.LeaderLap, kLastShownLap);
  // Columns past the new last lap are forgotten, so they count as unbuilt if the race reaches them
  // again.
  if (static_cast<int32_t>(built_.size()) > lastLap + 1) built_.resize(std::max(lastLap + 1, 0));
  // Every column at once: a column added one at a time moves the whole table each time.
  if (grid.ColCount() < lastLap + 2) grid.SetColCount(lastLap + 2);
  pass_ = Pass{};
  shown_.clear();
  pass_.Active = true;
  pass_.Last = lastLap;
  pass_.FirstLap = firstLap;
  pass_.Laps.assign(static_cast<size_t>(std::max(lastLap + 1, 0)), false);
  for (const int32_t lap : laps)
    if (lap >= 0 && lap <= lastLap) pass_.Laps[static_cast<size_t>(lap)] = true;
  pass_.Trusted = trusted;
  // Named cars limit the rewriting to their own cells, which is allowed only when the caller
  // vouches for the rest. An empty Named list means that whole columns are written.
  if (trusted && !cars.empty()) {
    pass_.Named.assign(static_cast<size_t>(std::max(BoundSession().LiveCompetitors.Length(), 0)), 0);
    for (const int32_t car : cars)
      if (car >= 0 && car < static_cast<int32_t>(pass_.Named.size())) pass_.Named[static_cast<size_t>(car)] = 1;
  }
  // Even a trusted build compares some columns with their lists. With a last lap of 100 the
  // windows start at 0, 24, 48, 72 and 96, so five builds cover the chart before it starts again
  // at 0.
  if (trusted) {
    if (verifyNext_ > lastLap) verifyNext_ = 0;
    pass_.VerifyFrom = verifyNext_;
    pass_.VerifyTo = verifyNext_ = verifyNext_ + kVerifiedPerBuild;
  }
  return true;
}

// Works on the pass until it is complete or the budget is spent, and returns true when nothing is
// left to do. Call it again after false; without an active pass it returns true at once.
bool LapChartEngine::BuildColumns(CellTable& grid, std::chrono::nanoseconds budget) {
  if (!pass_.Active) return true;
  const auto start = std::chrono::steady_clock::now();
  const Session& session = BoundSession();
  while (pass_.Next <= pass_.Last) {
    // The counter moves on before the work, so the next slice resumes with the following lap.
    const int32_t i = pass_.Next++;
    // The session may have changed since the build began: its lists are read as they are now.
    const bool listed = session.LapPositionLists.InRange(i) && session.LapPositionLists[i].Length() > 1;
    const LapPositionList* source = listed ? &session.LapPositionLists[i] : nullptr;
    const bool asked = i >= pass_.FirstLap || pass_.Laps[static_cast<size_t>(i)];
    // Trust skips the comparison altogether, so it needs a column that was really built; a
    // negative Rows marks one that was not.
    const bool trust = pass_.Trusted && !asked && !(i >= pass_.VerifyFrom && i < pass_.VerifyTo) &&
                       i < static_cast<int32_t>(built_.size()) && built_[static_cast<size_t>(i)].Rows >= 0;
    const bool sameList = trust || Unchanged(grid, i, source);
    if (sameList && !asked) {
      // A skipped column still counts towards the grid's height. The clock is not read for it, so
      // a slice runs on until it has written at least one column or reached the end.
      pass_.RowsUsed = std::max(pass_.RowsUsed, built_[static_cast<size_t>(i)].Rows);
      continue;
    }
    if (sameList && !pass_.Named.empty())
      RemarkColumn(grid, i, source);
    else
      WriteColumn(grid, i, source, sameList);
    pass_.RowsUsed = std::max(pass_.RowsUsed, built_[static_cast<size_t>(i)].Rows);
    if (grid.RowCount() < pass_.RowsUsed + 1) grid.SetRowCount(pass_.RowsUsed + 1);
    // Checked after the column is finished, so a column is never left half written and even a zero
    // budget makes progress.
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
  if (pass_.Next <= pass_.Last) return false;
  FinishBuild(grid);
  return true;
}

// Writes a full column and records what it was made from. With sameList the remembered numbers and
// flags already match the source and are not copied again.
void LapChartEngine::WriteColumn(CellTable& grid, int32_t i, const LapPositionList* source, bool sameList) {
  const int col = i + 1;
  ++columnsWritten_;
  SetIfChanged(grid, col, 0, QString::number(i));
  if (static_cast<int32_t>(built_.size()) <= i) built_.resize(static_cast<size_t>(i) + 1);
  // Taken after the resize, which could otherwise leave the reference pointing at freed storage.
  BuiltColumn& from = built_[static_cast<size_t>(i)];
  // The cars this column showed forget it; those it shows now remember how.
  for (const int32_t car : from.Cars)
    if (car < static_cast<int32_t>(marks_.size()) && i < static_cast<int32_t>(marks_[car].size()))
      marks_[car][i] = CellMark{};
  from.Cars.clear();
  from.Positions.clear();
  const Session& session = BoundSession();
  int row = 0;
  if (source) {
    const LapPositionList& list = *source;
    for (int32_t j = 1; j < list.Length(); ++j) {
      const TLapInfo& entry = list[j];
      const int32_t index = GetCompetitorIndex(const_cast<Session&>(session), entry.Number, -1, false);
      // A number that matches no competitor takes no row, yet it stays in Numbers below, because
      // that list mirrors the source for Unchanged.
      if (index < 0) continue;
      const TCompetitorInfo& car = session.LiveCompetitors[index];
      // The record as it read when its cell was written: a record that reads otherwise later is a
      // corrected lap.
      const CellMark mark = MarkOf(car, i, ShownIndex(index));
      const uint8_t marks = mark.Marks;
      if (static_cast<int32_t>(marks_.size()) <= index) marks_.resize(static_cast<size_t>(index) + 1);
      std::vector<CellMark>& carMarks = marks_[static_cast<size_t>(index)];
      if (static_cast<int32_t>(carMarks.size()) <= i) carMarks.resize(static_cast<size_t>(i) + 1);
      carMarks[static_cast<size_t>(i)] = mark;
      // Hidden cars are recorded too, before the test that skips them, so their later corrections
      // are noticed; RemarkColumn tells them apart when it counts rows.
      from.Cars.push_back(index);
      from.Positions.push_back(j);
      if (!(marks & kShown)) continue;
      ++row;
      if (grid.RowCount() <= row) grid.SetRowCount(row + 1);
      SetIfChanged(grid, col, row, CellText(car, entry.TrackStatus, marks));
    }
  }
  // Rows a car has left (a class unchecked) are emptied.
  for (int r = row + 1; r < grid.RowCount(); ++r) SetIfChanged(grid, col, r, QString());
  from.Rows = row;
  if (sameList) return;
  from.Numbers.clear();
  from.Flags.clear();
  for (int32_t j = 1; source && j < source->Length(); ++j) {
    from.Numbers.push_back((*source)[j].Number);
    from.Flags.push_back((*source)[j].TrackStatus);
  }
}

// Builds the number with its markers in a fixed order: flag, pit, lap down. Car 24 on a yellow pit
// lap and a lap down gives "24YP-". The flags "K" and "C" both become "K".
QString LapChartEngine::CellText(const TCompetitorInfo& car, const QString& trackStatus, uint8_t marks) {
  if (!(marks & kRecorded)) return QString();
  const QChar flag = trackStatus.isEmpty() ? QChar() : trackStatus.front();
  // A plain lap shares the car's number: no text is made for it.
  QString text = car.Number;
  if (flag == u'Y')
    text += u'Y';
  else if (flag == u'R')
    text += u'R';
  else if (flag == u'K' || flag == u'C')
    text += u'K';
  if (marks & kPitLap) text += u'P';
  if (marks & kLapDown) text += u'-';
  return text;
}

// Updates only the named cars of a column whose list is unchanged. It relies on Cars and Positions
// from the last WriteColumn, which still fit because other filters or another grid make StartBuild
// forget the columns.
void LapChartEngine::RemarkColumn(CellTable& grid, int32_t i, const LapPositionList* source) {
  const BuiltColumn& from = built_[static_cast<size_t>(i)];
  // A lap without a list (past the last one, or cleared since) has no places to mark again: the
  // column is written as it stands.
  for (const int32_t position : from.Positions)
    if (!source || !source->InRange(position)) return WriteColumn(grid, i, source, false);
  ++columnsWritten_;
  const Session& session = BoundSession();
  int row = 0;
  for (size_t k = 0; k < from.Cars.size(); ++k) {
    const int32_t index = from.Cars[k];
    const bool shown = ShownIndex(index);
    // Every shown car moves the row on, named or not; otherwise the named cars' texts would land
    // in the wrong rows.
    if (shown) ++row;
    if (index >= static_cast<int32_t>(pass_.Named.size()) || !pass_.Named[static_cast<size_t>(index)]) continue;
    const TCompetitorInfo& car = session.LiveCompetitors[index];
    const CellMark mark = MarkOf(car, i, shown);
    std::vector<CellMark>& carMarks = marks_[static_cast<size_t>(index)];
    if (static_cast<int32_t>(carMarks.size()) <= i) carMarks.resize(static_cast<size_t>(i) + 1);
    CellMark& kept = carMarks[static_cast<size_t>(i)];
    if (mark == kept) continue;
    kept = mark;
    if (shown) SetIfChanged(grid, i + 1, row, CellText(car, (*source)[from.Positions[k]].TrackStatus, mark.Marks));
  }
}

void LapChartEngine::FinishBuild(CellTable& grid) {
  pass_.Active = false;
  if (grid.RowCount() < pass_.RowsUsed + 1) grid.SetRowCount(pass_.RowsUsed + 1);
  for (int r = 1; r < grid.RowCount(); ++r) SetIfChanged(grid, 0, r, QString::number(r));
}

int LapChartEngine::Progress() const {
  // With no pass running the chart counts as complete. With Next at 21 and Last at 41 the result
  // is 2100 / 42 = 50, and the 64-bit product cannot overflow.
  if (!pass_.Active) return 100;
  return static_cast<int>(int64_t(pass_.Next) * 100 / std::max(pass_.Last + 1, 1));
}

// Counts the columns still to come that are sure to need writing: those asked for and those never
// built. Columns whose list has changed show up only when compared, so the real number can be
// higher.
int32_t LapChartEngine::ColumnsAhead() const {
  if (!pass_.Active) return 0;
  int32_t count = 0;
  for (int32_t i = pass_.Next; i <= pass_.Last; ++i)
    if (i >= pass_.FirstLap || pass_.Laps[static_cast<size_t>(i)] || i >= static_cast<int32_t>(built_.size()) ||
        built_[static_cast<size_t>(i)].Rows < 0)
      ++count;
  return count;
}

// Returns the laps on which the car's record now reads differently from when its cell was written,
// in a form that StartBuild accepts as its laps. It asks Shown directly because the per-build
// cache may be stale outside a build.
std::vector<int32_t> LapChartEngine::CorrectedLaps(int32_t car) const {
  std::vector<int32_t> laps;
  if (car < 0 || car >= static_cast<int32_t>(marks_.size()) || !BoundSession().LiveCompetitors.InRange(car))
    return laps;
  const TCompetitorInfo& record = BoundSession().LiveCompetitors[car];
  const bool shown = Shown(record);
  const std::vector<CellMark>& marks = marks_[static_cast<size_t>(car)];
  for (int32_t i = 0; i < static_cast<int32_t>(marks.size()); ++i)
    if (marks[static_cast<size_t>(i)].Marks != 0 && !(MarkOf(record, i, shown) == marks[static_cast<size_t>(i)]))
      laps.push_back(i);
  return laps;
}

// The header cell is checked as well, so a grid that was cleared or refilled elsewhere has its
// columns written again.
bool LapChartEngine::Unchanged(const CellTable& grid, int32_t i, const LapPositionList* list) const {
  if (i >= static_cast<int32_t>(built_.size()) || built_[i].Rows < 0 || grid.Cell(i + 1, 0) != QString::number(i))
    return false;
  const BuiltColumn& built = built_[i];
  // The list's entry 0 is unused while Numbers starts at 0, hence the shift by one. A missing list
  // matches a column that was built from none.
  const size_t count = list ? static_cast<size_t>(list->Length() - 1) : 0;
  if (built.Numbers.size() != count) return false;
  for (size_t j = 0; j < count; ++j) {
    const TLapInfo& entry = (*list)[static_cast<int32_t>(j) + 1];
    if (!SameText(entry.Number, built.Numbers[j]) || !SameText(entry.TrackStatus, built.Flags[j])) return false;
  }
  return true;
}

// Takes at most one of each marker out of a cell's text, so "24YP-" gives "24".
QString LapChartEngine::CarOfCell(const QString& text) {
  QString number = text;
  for (QChar marker : {u'*', u'P', u'Y', u'K', u'R', u'-', u'A', u'W', u'O'}) {
    const qsizetype at = number.indexOf(marker);
    if (at >= 0) number.remove(at, 1);
  }
  return number.trimmed();
}

// Colours are applied in layers, each able to replace the one before: row band, flag, class
// colour, then team or highlight colour. The font is fitted to the final brush last, so that call
// has to stay after every brush change.
LapChartCellStyle LapChartEngine::CellStyle(const CellTable& grid, int col, int row) const {
  LapChartCellStyle style;
  const QString text = grid.Cell(col, row);
  style.Text = text;
  if (row == 0) {
    style.Brush = CurrentSettings().TitleColor;
    style.Font = ContrastColor(CurrentSettings().TitleColor, clBlack);
    return style;
  }
  // With RowsToShade at 3, rows 1 to 3 form band 0 and rows 4 to 6 the shaded band 1. The lower
  // limit of 1 prevents a division by zero.
  const int band = (row - 1) / std::max<int32_t>(CurrentSettings().RowsToShade, 1);
  style.Brush = band % 2 == 1 ? CurrentSettings().ShadeColor : FormColor;
  style.Font = clBlack;
  // One pass over the text: its markers, and the number without them (the text itself when it
  // has none, as most cells do).
  bool yellow = false, checkered = false, red = false, lapDown = false, pit = false, marked = false;
  for (const QChar ch : text) switch (ch.unicode()) {
      case u'Y': yellow = marked = true; break;
      case u'K': checkered = marked = true; break;
      case u'R': red = marked = true; break;
      case u'-': lapDown = marked = true; break;
      case u'P': pit = marked = true; break;
      case u'*':
      case u'A':
      case u'W':
      case u'O': marked = true; break;
      default: break;
    }
  // Colour values run blue, green, red from the high byte down, so 0x00FFFF is yellow and 0x0000FF
  // below is red.
  if (yellow) style.Brush = 0x00FFFF;
  if (checkered) {
    style.Brush = 0x000000;
    style.Font = 0xFFFFFF;
  }
  if (red) {
    style.Brush = 0x0000FF;
    style.Font = 0xFFFFFF;
  }
  QString number = text;
  if (marked) {
    number.clear();
    number.reserve(text.size());
    for (const QChar ch : text)
      if (!QStringView(u"P-YKR*AWO").contains(ch)) number += ch;
  }
  style.Text = number;
  const bool teamListed = CurrentSettings().MainOptions.Listed(number);
  style.Bold = teamListed;
  // An empty cell has no car to look up, and the null car then skips the class and car colours.
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), number, -1, false);
  const TCompetitorInfo* car = index >= 0 ? &BoundSession().LiveCompetitors[index] : nullptr;
  if (Checks.UseClassColors && car != nullptr) style.Brush = LoadClassColors(BoundSession(), car->ClassName);
  // This replaces the white font set for checkered and red laps, so the contrast step at the end
  // decides what is readable.
  if (Checks.CarColors) {
    if (car != nullptr && car->CarColor != CurrentSettings().DefaultCarColor)
      style.Font = car->CarColor;
    else
      style.Font = ContrastColor(style.Brush, clBlack);
  } else {
    style.Font = clBlack;
  }
  // On a yellow lap the highlight is brightened, so the flag can still be told from the shade.
  const TColor highlight =
      yellow ? AddColorBrightness(CurrentSettings().HighlightColor, 25) : CurrentSettings().HighlightColor;
  // The chosen car goes before the team colours. Without the empty test, an unset HighlightCar
  // would match every blank cell.
  if (!HighlightCar.isEmpty() && number == HighlightCar) {
    style.Brush = highlight;
  } else if (Checks.HighlightTeamCars && !number.isEmpty()) {
    if (number == BoundSession().TeamCarInfo.Number)
      style.Brush = yellow ? DarkenColor(0x00FFFF, 50) : CurrentSettings().TeamCarColor;
    else if (teamListed)
      style.Brush = highlight;
  }
  style.Font = ContrastColor(style.Brush, style.Font);
  style.TopLine = lapDown;
  style.PitFrame = pit;
  return style;
}
