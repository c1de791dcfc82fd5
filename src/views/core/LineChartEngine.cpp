/*
 * Spreads a session's timing-line crossings over a grid: a group of columns per lap entry, one
 * column per timing line in the group, and the cars in crossing order from row 2 down.
 * LoadNewCrossings reads the logged rows past the session's LastLineCrossingIDX, and Place picks
 * the lap entry for a row and sorts it in. Place also notes the car's latest slot in
 * LineChartColumn and weighs the car's next row against it, so rows have to come in time order.
 * Laps, read index and car slots live in the bound session, so a reload must reset them together.
 * The cell, style, detail, index and CSV methods only read those laps.
 */
#include "views/core/LineChartEngine.h"

#include <QDateTime>
#include <cstring>
#include <stdexcept>

#include "model/FlagStatus.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/LapDetails.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/DateTime.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/TextEncoding.h"
#include "utils/CsvText.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"
#include "model/SafetyCar.h"

namespace {

// A LeaderLap past this is no lap of a race: the row is dropped instead of growing the chart.
constexpr int32_t kMaxChartLaps = 100000;

// The car's last slot as entry * lines + line, counted from 0. A car not in the table gives 0, the
// same as a car with nothing placed yet.
int64_t ColumnOf(Session& session, int32_t car) {
  return session.LiveCompetitors.InRange(car) ? session.LiveCompetitors[car].LineChartColumn : 0;
}

bool IsRace(Session& session) { return session.LiveSessionInfo.RunType.toUpper() == u"R"; }

}  // namespace

// Now can be replaced by the caller. The default has to say ::Now, because inside the class the
// plain name finds the member.
LineChartEngine::LineChartEngine(Session& session)
    : SessionBound(session), Now([] { return static_cast<double>(::Now()); }) {}

int32_t LineChartEngine::LineCount() const { return BoundSession().TrackData.TimeLines.Length(); }

// Column 0 holds the row numbers; after it comes one column per line for each lap entry. Three
// entries with 4 lines make 13 columns.
int32_t LineChartEngine::ColCount() const { return BoundSession().LapDetails.Length() * LineCount() + 1; }

// The answer depends on the line alone, so a hidden line is hidden in each lap. A line shows only
// if it has a place, a name, and a name equal to its TrackLine. The row number column is never
// hidden.
bool LineChartEngine::ColumnHidden(int32_t col) const {
  const int32_t n = LineCount();
  if (col < 1 || n == 0) return false;
  const TTimeLine& line = BoundSession().TrackData.TimeLines[(col - 1) % n];
  return line.Position < 0 || line.Name.trimmed().isEmpty() || line.Name != line.TrackLine;
}

double LineChartEngine::Created(int32_t lap) const {
  if (!BoundSession().LapDetails.InRange(lap)) return 0.0;
  // The entry's stamp is kept in two words, as the record has always held it.
  const TLapDetails& entry = BoundSession().LapDetails[lap];
  // The two words are copied back into a double in the order AddLap split them, low word first;
  // swapping them on one side only would garble the stamp.
  int32_t words[2] = {entry.CreatedLow, entry.CreatedHigh};
  double value = 0.0;
  std::memcpy(&value, words, sizeof value);
  return value;
}

// Appends one entry with a slot for each line of the layout as it is now. Lines added to the
// layout later are missing from it until EnsureEntry grows it. Without any line it throws, which
// also ends the loops that call it until an entry exists.
void LineChartEngine::AddLap() {
  const int32_t n = LineCount();
  if (n <= 0) throw std::runtime_error("no timing line");
  TLapDetails entry;
  const double now = Now ? Now() : 0.0;
  int32_t words[2];
  std::memcpy(words, &now, sizeof now);
  entry.CreatedLow = words[0];
  entry.CreatedHigh = words[1];
  entry.Lines.SetLength(n);
  for (int32_t j = 0; j < n; ++j) entry.Lines[j].TimeLine = BoundSession().TrackData.TimeLines[j].Name;
  BoundSession().LapDetails.Append(std::move(entry));
}

// Null when the entry or the line is out of range. Both happen in normal use: an entry may hold
// fewer lines than the layout, and Details asks for the entries before the first and after the
// last.
TLineCrossings* LineChartEngine::Line(int32_t p, int32_t n) {
  if (!BoundSession().LapDetails.InRange(p) || !BoundSession().LapDetails[p].Lines.InRange(n)) return nullptr;
  return &BoundSession().LapDetails[p].Lines[n];
}

const TLineCrossings* LineChartEngine::Line(int32_t p, int32_t n) const {
  if (!BoundSession().LapDetails.InRange(p) || !BoundSession().LapDetails[p].Lines.InRange(n)) return nullptr;
  return &BoundSession().LapDetails[p].Lines[n];
}

bool LineChartEngine::HasCrossings(int32_t p, int32_t n) const {
  const TLineCrossings* line = Line(p, n);
  return line != nullptr && !line->Crossings.IsEmpty();
}

// Makes slot (p, n) exist and never shrinks anything. Lines grown here carry no name yet; Place
// fills it in with the first crossing.
void LineChartEngine::EnsureEntry(int32_t p, int32_t n) {
  while (BoundSession().LapDetails.Length() <= p) AddLap();
  if (BoundSession().LapDetails[p].Lines.Length() <= n) BoundSession().LapDetails[p].Lines.SetLength(n + 1);
}

// Empties the chart and reads the log again from the start. Entries, read index and car slots go
// back together: slots left from the old chart would push cars into wrong laps. While the chart is
// not visible it stays empty, since LoadNewCrossings then reads nothing.
void LineChartEngine::FullReload() {
  if (LineCount() == 0) return;
  BoundSession().LiveSessionInfo.LastLineCrossingIDX = 0;
  BoundSession().LapDetails.Clear();
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors) car.LineChartColumn = 0;
  rowCount_ = 5;
  LoadNewCrossings();
}

// Without timing lines FullReload returns at once, so the laps are cleared here first and the
// index stays at -1.
void LineChartEngine::ClearLineChart() {
  BoundSession().LapDetails.Clear();
  BoundSession().LiveSessionInfo.LastLineCrossingIDX = -1;
  FullReload();
}

void LineChartEngine::RefreshCrossingFlags() {
  ApplyFlagPeriods(BoundSession());
  LoadNewCrossings();
}

// Returns how many rows were placed, not how many were read. While the chart is hidden the index
// does not move, so the rows wait for the next visible pass.
int32_t LineChartEngine::LoadNewCrossings() {
  if (!Visible) return 0;
  const int32_t n = LineCount();
  // Only a change from red to green counts. It lifts the cars' slots to the newest entry, so that
  // Place does not sort their next crossings into laps from before the stop.
  if (BoundSession().LiveSessionInfo.FlagStatus != LastTrackStatus && IsRedFlag(LastTrackStatus) &&
      BoundSession().LiveSessionInfo.FlagStatus == u"G") {
    // With 3 entries of 4 lines this is 13 - 4 = 9. The max below keeps a car that is already
    // further on where it is.
    const int32_t newest = ColCount() - n;
    for (TCompetitorInfo& car : BoundSession().LiveCompetitors)
      car.LineChartColumn = std::max(car.LineChartColumn, newest);
  }
  // Set after the comparison above and before the early returns below, so one change of flag is
  // acted on once.
  LastTrackStatus = BoundSession().LiveSessionInfo.FlagStatus;
  if (BoundSession().LiveSessionInfo.RunType == u"R") {
    // The first car of the ranking, at entry 1, is taken once and then kept. Until there is one, a
    // race reads no rows and the index stays put, so nothing is lost.
    if (StartLeader.isEmpty() && BoundSession().RankOrder.Length() > 1 &&
        BoundSession().LiveCompetitors.InRange(BoundSession().RankOrder[1].CompetitorIndex))
      StartLeader = BoundSession().LiveCompetitors[BoundSession().RankOrder[1].CompetitorIndex].Number;
    if (StartLeader.isEmpty()) return 0;
  }
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (table == nullptr || !table->Database().IsOpen()) return 0;
  int32_t placed = 0;
  try {
    SqliteStatement query(
        table->Database(),
        QStringLiteral("SELECT Number, TimeLine, ElapsedTime, TrackStatus, CrossingStatus, [TimeStamp], "
                       "Lap, LeaderLap, TOD, IDX FROM ") +
            table->QualifiedName() + QStringLiteral(" WHERE IDX>?1 ORDER BY TOD, ElapsedTime, [TimeStamp], IDX"));
    query.BindInt64(1, BoundSession().LiveSessionInfo.LastLineCrossingIDX);
    while (query.Step()) {
      // The time stamp, the leader lap and the index may be null; a null in another column skips
      // the row.
      bool complete = true;
      for (int column : {0, 1, 2, 3, 4, 6, 8})
        if (query.IsNull(column)) complete = false;
      if (complete) {
        try {
          LineCrossingRow row;
          row.Number = query.Text(0);
          row.TimeLine = query.Text(1);
          row.ElapsedTime = query.Int64(2);
          row.TrackStatus = query.Text(3);
          row.CrossingStatus = query.Text(4);
          row.Lap = query.Int32(6);
          // -1 tells Place that the leader's lap is unknown and has to be worked out from the
          // crossings already placed.
          row.LeaderLap = query.IsNull(7) ? -1 : query.Int32(7);
          row.TOD = query.Int64(8);
          if (Place(row)) ++placed;
        } catch (const std::exception&) {
          // A row that cannot be placed is dropped; its index still counts as read.
          LogCaughtFault(QStringLiteral("placing a crossing on the line chart"));
        }
      }
      // Rows come in order of time, not of index, so the index can fall from one row to the next
      // and only a higher one is taken. Skipped and rejected rows count too, or they would be read
      // again on each pass.
      if (!query.IsNull(9)) {
        const int64_t idx = query.Int64(9);
        if (idx > BoundSession().LiveSessionInfo.LastLineCrossingIDX && idx <= INT32_MAX)
          BoundSession().LiveSessionInfo.LastLineCrossingIDX = static_cast<int32_t>(idx);
      }
    }
  } catch (const std::exception&) {
    // The table could not be read now; the next pass tries again from the same index.
    LogCaughtFault(QStringLiteral("reading the line chart's crossings"));
  }
  return placed;
}

// Picks the lap entry p for a crossing of line n, stores it there in order and notes the car's new
// slot. Returns false for a row that does not belong on the chart. There are four ways to find p:
// outside a race, race with a known leader lap, race under a flag other than U, and race under U.
bool LineChartEngine::Place(const LineCrossingRow& row) {
  if (row.Number.trimmed().isEmpty() || IsSafetyCarNumber(row.Number) || row.Number.startsWith(u'E')) return false;
  QString lineName = row.TimeLine;
  const qsizetype pAt = lineName.indexOf(u'P');
  // The first P becomes T, so a crossing of "P1" is looked up as "T1" and shares its column. The
  // stored crossing keeps the name it came with.
  if (pAt >= 0) lineName[pAt] = u'T';
  const int32_t n = GetTimeLineIndex(BoundSession(), lineName, false);
  if (n < 0) return false;
  const int32_t lines = LineCount();
  if (BoundSession().LapDetails.IsEmpty()) AddLap();
  int32_t p = BoundSession().LapDetails.High();
  const int32_t car = GetCompetitorIndex(BoundSession(), row.Number, -1, false);
  const int64_t col = ColumnOf(BoundSession(), car);
  const auto here = [&](int32_t lap) { return static_cast<int64_t>(lap) * lines + n; };
  const auto firstLap = [&](int32_t lap, int32_t line) { return Line(lap, line)->Crossings[0].Lap; };
  const bool race = IsRace(BoundSession());

  if (!race) {
    if (!HasCrossings(p, n) && p > 0) --p;
    if (car >= 0 && col > 0 && here(p) < col) ++p;
    // A round made before this line was added to the layout has no place for it: a new round.
    if (p > BoundSession().LapDetails.High() || Line(p, n) == nullptr) AddLap();
    if (Line(p, n) == nullptr) {
      // Said in the caption; the crossing is stored all the same (the round grows its lines).
      Caption = QStringLiteral("Access Error");
    } else if (!Line(p, n)->Crossings.IsEmpty()) {
      // A car takes one place per line and round, so one that is already listed here opens the
      // next round.
      for (const TCrossingInfo& c : Line(p, n)->Crossings)
        if (c.Number == row.Number) {
          ++p;
          break;
        }
    }
    if (p > BoundSession().LapDetails.High()) {
      AddLap();
      p = BoundSession().LapDetails.High();
    }
  } else if (row.LeaderLap >= 0) {
    // Has to come before the loop below, which would otherwise add entries up to any number the
    // row holds. LoadNewCrossings catches it and goes on with the next row.
    if (row.LeaderLap > kMaxChartLaps) throw std::range_error("leader lap out of range");
    p = row.LeaderLap;
    while (BoundSession().LapDetails.Length() <= p) AddLap();
    const TLineCrossings* line = Line(p, n);
    // A lapped car that reaches a line before anyone else in the leader's lap still runs in the
    // lap before. With leader lap 12, a car on lap 11 and the line uncrossed in entry 12, the row
    // goes to entry 11.
    if (row.Lap < row.LeaderLap && p > 0 &&
        (line == nullptr || line->Crossings.IsEmpty() || line->LastCrossingTime <= 0))
      --p;
  } else if (row.TrackStatus != u"U") {
    if (!HasCrossings(p, n)) {
      if (p >= 1 && (!HasCrossings(p, 0) || row.Lap < firstLap(p, 0)) && here(p - 1) >= col)
        --p;
      else if (p >= 1 && row.Lap > 0 && HasCrossings(p, 0) && row.Lap < firstLap(p, 0))
        --p;
    } else {
      const TCrossingInfo& first = Line(p, n)->Crossings[0];
      if (!(first.Lap >= row.Lap && (n != 0 || first.TrackStatus != u"U"))) {
        AddLap();
        p = BoundSession().LapDetails.High();
      }
    }
  } else {
    // Under U the lap numbers are not used; the car's last slot and its rank decide. An unknown
    // car has rank 0.
    const int32_t rank = car >= 0 ? BoundSession().LiveCompetitors[car].Rank : 0;
    if (HasCrossings(p, n)) {
      // The car's last slot is this very one, so the row is a repeat and is dropped. Past this
      // line only the car ranked first opens a new entry; the others join the newest.
      if (car >= 0 && col == here(p)) return false;
      if (car >= 0 && col >= here(p) && rank == 1) {
        AddLap();
        p = BoundSession().LapDetails.High();
      }
    } else {
      // The car has not even reached this line in the entry before, so it belongs there. A known
      // car with a rank below 2 stays in the newest entry, and the caption says so.
      if (col < here(p) && p >= 1 && col < here(p - 1)) {
        if (car >= 0 && rank < 2)
          Caption = QStringLiteral("Lap Leader");
        else
          --p;
      }
      if (here(p) < col) {
        AddLap();
        p = BoundSession().LapDetails.High();
      }
    }
  }

  // A last check for all race rows whose line is still uncrossed. If the entry's start line was
  // first crossed on a higher lap, the row belongs one entry back: a lap 6 row in an entry begun
  // on lap 7. Rows of lap 1 stay.
  if (race && !HasCrossings(p, n)) {
    const int32_t start = BoundSession().TrackData.LapStartLineIndex;
    if (row.Lap > 1 && HasCrossings(p, start) && row.Lap < firstLap(p, start)) {
      if (p > 0) --p;
    }
  }
  // Has to run before the pointer below is taken, because it may grow the arrays the pointer leads
  // into.
  EnsureEntry(p, n);
  TLineCrossings* line = &BoundSession().LapDetails[p].Lines[n];
  // Set by the first crossing stored and left alone by later ones, even when one is sorted in
  // ahead of it.
  if (line->Crossings.IsEmpty()) {
    line->TimeLine = row.TimeLine;
    line->LastCarNumber = row.Number;
    line->LastCrossingTime = row.ElapsedTime;
  }

  // Store: the same car at the same time of day overwrites its slot.
  int32_t c = -1;
  for (int32_t i = 0; i < line->Crossings.Length(); ++i)
    if (line->Crossings[i].Number == row.Number && line->Crossings[i].TOD == row.TOD) {
      c = i;
      break;
    }
  if (c < 0) {
    line->Crossings.Append(TCrossingInfo{});
    c = line->Crossings.High();
  }
  TCrossingInfo& slot = line->Crossings[c];
  slot.Number = row.Number;
  slot.ElapsedTime = row.ElapsedTime;
  slot.TrackStatus = row.TrackStatus;
  slot.CrossingStatus = row.CrossingStatus;
  slot.Lap = row.Lap;
  slot.TimeLine = row.TimeLine;
  slot.TOD = row.TOD;

  // Order: by session time from lap 2 on, by time of day on lap 1; ties keep arrival order.
  const auto key = [&row](const TCrossingInfo& x) { return row.Lap > 1 ? x.ElapsedTime : x.TOD; };
  // Kept so that the check after the sort can tell a crossing that moved to the front from one
  // that was there from the start.
  const int32_t from = c;
  // The lap of the incoming row picks the clock for both sides, so the two values compared are
  // always of one kind.
  while (c >= 1 && key(line->Crossings[c]) < key(line->Crossings[c - 1])) {
    std::swap(line->Crossings[c], line->Crossings[c - 1]);
    --c;
  }
  // With a lap 10 car first here, a lap 9 car with an earlier time sorts ahead of it and is moved
  // to the end of the previous entry. The copy is taken before Delete removes the slot.
  if (race && c != from && c == 0 && p > 0 && line->Crossings.Length() >= 2 && row.Lap < line->Crossings[1].Lap) {
    // It belongs to the lap before: the leader has already crossed here in this lap.
    const TCrossingInfo moved = line->Crossings[0];
    line->Crossings.Delete(0);
    --p;
    EnsureEntry(p, n);
    TLineCrossings& previous = BoundSession().LapDetails[p].Lines[n];
    if (previous.Crossings.IsEmpty()) {
      previous.TimeLine = row.TimeLine;
      previous.LastCarNumber = row.Number;
      previous.LastCrossingTime = row.ElapsedTime;
    }
    previous.Crossings.Append(moved);
    c = previous.Crossings.High();
  }
  // p may have changed in the move above, so the slot is noted only now; the car's next crossing
  // is judged by it.
  if (car >= 0) BoundSession().LiveCompetitors[car].LineChartColumn = static_cast<int32_t>(here(p));
  // Crossing c sits on grid row c + 2, below the two heading rows. With 5 rows, c = 3 needs row 5
  // and the count grows to 7, which leaves one row spare.
  if (c + 2 >= rowCount_) rowCount_ = c + 4;
  return true;
}

// The crossing whose lap number names an entry, or null if the line is uncrossed. It points into
// the session's lists, so it must not be kept across a load.
const TCrossingInfo* LineChartEngine::NamingCrossing(int32_t lap, int32_t line) const {
  if (!HasCrossings(lap, line)) return nullptr;
  const DynArray<TCrossingInfo>& crossings = Line(lap, line)->Crossings;
  if (IsRace(BoundSession())) return &crossings[0];
  // Outside a race a round is no lap of anyone: the first car through may be many laps behind
  // (the car on the most laps has stopped in the pits), so the round takes the most laps driven.
  const TCrossingInfo* most = &crossings[0];
  // On equal laps the earlier crossing stays, as only a higher lap replaces it.
  for (const TCrossingInfo& c : crossings)
    if (c.Lap > most->Lap) most = &c;
  return most;
}

QString LineChartEngine::LapTitle(int32_t lap) const {
  const TCrossingInfo* first = NamingCrossing(lap, 0);
  if (first == nullptr) return {};
  return QString::number(first->Lap) + QStringLiteral(" L (") +
         SecondsToTimeText(true, 4, first->TOD / 1000.0 / TimeScaleOf(BoundSession().LiveSessionInfo)) + u')';
}

const TCrossingInfo* LineChartEngine::CrossingAt(int32_t col, int32_t row) const {
  const int32_t n = LineCount();
  if (n == 0 || col < 1 || row < 2) return nullptr;
  const TLineCrossings* line = Line((col - 1) / n, (col - 1) % n);
  if (line == nullptr || !line->Crossings.InRange(row - 2)) return nullptr;
  return &line->Crossings[row - 2];
}

// The text is also the input of CellStyle, CarOfCell and Details, so a new marker letter has to be
// known there as well. The order is number, flag letter, P for a pit crossing, then "-": car 23 in
// the pits under yellow and a lap down reads "23YP-".
QString LineChartEngine::CellText(int32_t col, int32_t row) const {
  const int32_t n = LineCount();
  if (n == 0 || col < 0 || row < 0) return {};
  if (col == 0) return row >= 2 ? QString::number(row - 1) : QString();
  const int32_t p = (col - 1) / n;
  const int32_t j = (col - 1) % n;
  if (row == 0) return j == 0 ? LapTitle(p) : QString();
  if (row == 1) return BoundSession().TrackData.TimeLines[j].Name;
  const TCrossingInfo* x = CrossingAt(col, row);
  if (x == nullptr) return {};
  QString text = x->Number;
  if (x->TrackStatus == u"U")
    text += u'U';
  else if (x->TrackStatus.startsWith(u'Y'))
    text += u'Y';
  else if (x->TrackStatus.startsWith(u'R'))
    text += u'R';
  else if (x->TrackStatus == u"K" || x->TrackStatus == u"C")
    text += u'K';
  if (x->CrossingStatus == u"P") text += u'P';
  // A lap down is measured against the first car in the same cell column, not against the race
  // leader.
  if (IsRace(BoundSession()) && x->Lap < Line(p, j)->Crossings[0].Lap) text += u'-';
  return text;
}

// The heading, one row per lap entry and two blank rows.
int32_t LineChartEngine::IndexRowCount() const { return std::max(BoundSession().LapDetails.Length() + 3, 2); }

QString LineChartEngine::IndexText(int32_t col, int32_t row) const {
  if (row == 0) return col == 0 ? QStringLiteral("LAP") : col == 1 ? QStringLiteral("TOD") : QString();
  const int32_t lap = row - 1;
  // The lap is known by its first line that was crossed: line 0 may be a pit line nobody crossed.
  const TCrossingInfo* named = nullptr;
  for (int32_t n = 0;
       BoundSession().LapDetails.InRange(lap) && n < BoundSession().LapDetails[lap].Lines.Length() && !named; ++n)
    named = NamingCrossing(lap, n);
  if (!named) return {};
  const TCrossingInfo& first = *named;
  if (col == 0) return PadLeft(QString::number(first.Lap), 3, QStringLiteral(" "));
  if (col == 1) return SecondsToTimeText(false, 0, first.TOD / 1000.0 / TimeScaleOf(BoundSession().LiveSessionInfo));
  return {};
}

// Finds the lap's flag through the number that IndexText shows, since the position lists go by lap
// number and not by entry. -1 means no colour of its own.
TColor LineChartEngine::IndexBrush(int32_t row, TColor gridColor) const {
  if (row == 0) return CurrentSettings().TitleColor;
  const QString text = IndexText(0, row).trimmed();
  if (text.isEmpty()) return -1;  // no lap on this row: nothing to colour
  bool ok = true;
  const int32_t lap = text.toInt(&ok);
  if (!ok || !BoundSession().LapPositionLists.InRange(lap) || BoundSession().LapPositionLists[lap].Length() <= 1)
    return -1;
  const QString status = BoundSession().LapPositionLists[lap][1].TrackStatus.left(1);
  // The blue part is in the high byte, so 0x00FFFF is yellow and 0x0000FF red.
  if (status == u"G") return 0x00FF00;
  if (status == u"Y") return 0x00FFFF;
  if (status == u"U") return 0xFFFF00;
  return gridColor;
}

// Removes each marker letter wherever it stands, so "23YP-" gives "23". The pace car gives an
// empty text, as it is not looked up among the competitors.
QString LineChartEngine::CarOfCell(const QString& text) {
  if (text.startsWith(u"PC")) return {};
  QString number = text;
  for (QChar marker : {u'Y', u'U', u'P', u'K', u'R', u'*', u'-'}) number.remove(marker);
  return number.trimmed();
}

LineChartCellStyle LineChartEngine::CellStyle(int32_t col, int32_t row) const {
  LineChartCellStyle style;
  const int32_t n = LineCount();
  style.Text = CellText(col, row);
  if (n == 0 || col < 1) {
    style.Brush = CurrentSettings().TitleColor;
    return style;
  }
  if (row == 0) {
    style.Brush = CurrentSettings().TitleColor;
    style.Font = ContrastColor(CurrentSettings().TitleColor, clBlack);
    return style;
  }
  if (row == 1) {
    style.Brush = CurrentSettings().TitleColor;
    const TLineCrossings* line = Line((col - 1) / n, (col - 1) % n);
    // The heading takes the flag of the first crossing in its column and keeps the title colour if
    // there is none or the letter is not listed.
    if (line != nullptr && !line->Crossings.IsEmpty()) {
      const QString letter = line->Crossings[0].TrackStatus.left(1);
      if (letter == u"C") style.Brush = 0x800000;
      if (letter == u"G") style.Brush = 0x00FF00;
      if (letter == u"K") style.Brush = 0x000000;
      if (letter == u"R") style.Brush = 0x0000FF;
      if (letter == u"U") style.Brush = 0xFFFF00;
      if (letter == u"Y") style.Brush = 0x00FFFF;
    }
    if (style.Text == u"SF") {
      style.Text = QStringLiteral("S/F");
      style.Bold = true;
    }
    style.Font = ContrastColor(style.Brush, clBlack);
    style.Centred = true;
    return style;
  }
  style.Font = clBlack;
  style.Brush = row % 2 == 0 ? CurrentSettings().ShadeColor : FormColor;
  QString text = style.Text;
  const bool paceCar = text.startsWith(u"PC");
  // Later settings win: shading, then U, Y, K, * and R, then the class colour, then the
  // highlighted car. Moving one of these changes which of them shows.
  if (text.contains(u'U')) style.Brush = 0xFFFF00;
  if (text.contains(u'Y')) style.Brush = 0x00FFFF;
  if (text.contains(u'K')) {
    style.Brush = ContrastColor(clBlack, FormColor);
    style.Font = ContrastColor(style.Brush, clBlack);
  }
  if (text.contains(u'*')) style.Brush = 0x00FF00;
  if (text.contains(u'R')) {
    style.Brush = 0x0000FF;
    style.Font = 0xFFFFFF;
  }
  const bool lapped = text.contains(u'-');
  style.PitFrame = text.contains(u'P') && !paceCar;
  // The letters have to be read before they are removed here, and the car lookup below needs the
  // bare number. The pace car keeps its text, since P is part of its name; for the same reason it
  // gets no pit frame.
  if (!paceCar)
    for (QChar marker : {u'U', u'Y', u'K', u'*', u'R', u'-', u'P'}) text.remove(marker);
  style.Text = text;
  style.Bold = CellText(col, 1) == BoundSession().TrackData.LapStartLine;
  if (paceCar) style.Font = 0x0000FF;
  const int32_t car = text.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), text, -1, false);
  if (UseClassColors && car >= 0)
    style.Brush = LoadClassColors(BoundSession(), BoundSession().LiveCompetitors[car].ClassName);
  if (!HighlightCar.isEmpty() && HighlightCar == text) style.Brush = CurrentSettings().HighlightColor;
  // A lapped car gets yellow text. On a yellow cell that could not be read, so red is used, and a
  // white cell is darkened to grey first. This comes last because it depends on the final brush.
  if (lapped) {
    if (style.Brush == 0x00FFFF) {
      style.Font = 0x0000FF;
    } else if (style.Brush == 0xFFFFFF) {
      style.Brush = 0xA9A9A9;
      style.Font = 0x00FFFF;
    } else {
      style.Font = 0x00FFFF;
    }
  } else {
    style.Font = ContrastColor(style.Brush, style.Font);
  }
  return style;
}

// Describes one crossing and its neighbours on the same line. An empty cell or a heading gives
// empty details, and a car not in the table leaves number and driver blank.
LineChartDetails LineChartEngine::Details(int32_t col, int32_t row) const {
  LineChartDetails d;
  const int32_t n = LineCount();
  if (n == 0 || col < 1 || row < 2) return d;
  const QString text = CellText(col, row);
  if (text.isEmpty()) return d;
  const int32_t p = (col - 1) / n;
  const int32_t j = (col - 1) % n;
  const int32_t k = row - 2;
  if (text.startsWith(u"PC")) {
    d.Nr = text;
    d.Driver = QStringLiteral("Pace Car");
  } else {
    const int32_t car = GetCompetitorIndex(BoundSession(), CarOfCell(text), -1, false);
    if (car >= 0) {
      d.Nr = BoundSession().LiveCompetitors[car].Number;
      d.Driver = BoundSession().LiveCompetitors[car].FirstName + u' ' + BoundSession().LiveCompetitors[car].LastName;
    }
  }
  const TLineCrossings* line = Line(p, j);
  if (line == nullptr || !line->Crossings.InRange(k)) {
    d.Lap = u'[' + QString::number(p) + u']';
    d.ElapsedTime = d.TOD = QStringLiteral("N/A");
    return d;
  }
  const int32_t scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int32_t digits = BoundSession().LiveSessionInfo.TimeDigits;
  const auto time = [&](int64_t ms) { return SecondsToTimeText(true, digits, ms / 1000.0 / scale); };
  const TCrossingInfo& x = line->Crossings[k];
  d.Lap = QString::number(x.Lap) + QStringLiteral(" - ") + x.TimeLine;
  // Under U the session time is worked out from the time of day, less the start time and the day
  // offset, instead of being taken from the stored elapsed time.
  const int64_t session = x.TrackStatus == u"U" ? x.TOD - BoundSession().LiveSessionInfo.StartTime -
                                                      BoundSession().LiveSessionInfo.TimeOfDayOffset
                                                : x.ElapsedTime;
  d.ElapsedTime = time(session);
  d.TOD = time(x.TOD);
  const TCrossingInfo* front = nullptr;
  // The first car of a cell column follows the last one of the same line in the entry before; for
  // entry 0 there is none and the fields stay empty.
  if (k > 0)
    front = &line->Crossings[k - 1];
  else if (HasCrossings(p - 1, j))
    front = &Line(p - 1, j)->Crossings.Last();
  if (front != nullptr) {
    // GapBehind is how far this car runs behind the one in front, GapLead its lead over the one
    // that follows. At scale 1, times of 61500 and 60000 make a gap of 1.5 seconds.
    d.GapBehind = u'-' + time(x.ElapsedTime - front->ElapsedTime);
    d.CarInFront = QStringLiteral("# ") + front->Number;
  }
  const TCrossingInfo* behind = nullptr;
  if (k < line->Crossings.High())
    behind = &line->Crossings[k + 1];
  else if (HasCrossings(p + 1, j))
    behind = &Line(p + 1, j)->Crossings[0];
  if (behind != nullptr) {
    d.GapLead = u'+' + time(behind->ElapsedTime - x.ElapsedTime);
    d.CarBehind = QStringLiteral("# ") + behind->Number;
  }
  return d;
}

int32_t LineChartEngine::LapColumn(int32_t lapNumber) const {
  const int32_t n = LineCount();
  for (int32_t i = 0; i < BoundSession().LapDetails.Length(); ++i)
    if (HasCrossings(i, 0) && Line(i, 0)->Crossings[0].Lap >= lapNumber) return i * n + 1;
  return ColCount();
}

// Writes the grid as shown, headings and spare rows included, without the hidden columns. The row
// number comes first in each row, so each later field can bring its own comma.
QByteArray LineChartEngine::CsvBytes() const {
  QString text;
  const int32_t cols = ColCount();
  for (int32_t r = 0; r < rowCount_; ++r) {
    text += CsvField(CellText(0, r));
    for (int32_t c = 1; c < cols; ++c)
      if (!ColumnHidden(c)) text += u',' + CsvField(CellText(c, r));
    text += QStringLiteral("\r\n");
  }
  return EncodeCsvText(text);
}
