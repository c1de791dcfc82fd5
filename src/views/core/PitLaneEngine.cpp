/*
 * Builds the rows of cars in or lately out of the pit lane, writes them as text into a grid, and
 * decides how each cell is drawn. A refresh collects the rows from the live session data, sorts
 * them if asked and then hands them to the display step, which rewrites just the grid rows whose
 * inputs changed. Colour hints travel inside the cell text as leading marker letters, which
 * CellStyle takes off again and turns into brushes, fonts and a pit frame. Columns are found by
 * their title, so SetupColumns has to run before anything is displayed. Row 0 is the title row in
 * the grid and a placeholder in PitLaneRows, so both share one numbering.
 */
#include "views/core/PitLaneEngine.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {

// Holds the flag true for a scope and clears it on every way out, an exception included. It does
// not remember the earlier value, so the flag has to be tested before a guard is made: an inner
// guard would clear it while the outer fill is still running.
class FillingGuard {
 public:
  explicit FillingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FillingGuard() { flag_ = false; }
  FillingGuard(const FillingGuard&) = delete;
  FillingGuard& operator=(const FillingGuard&) = delete;

 private:
  bool& flag_;
};

// Put in front of the caption once and removed by the same text, so both uses must share this
// constant.
const QString kPaused = QStringLiteral("PAUSED - ");

// A negative index and one outside the session's line list both count as no line.
bool ValidLine(Session& session, const QString& name) {
  const int32_t index = GetTimeLineIndex(session, name, false);
  return index >= 0 && session.TrackData.TimeLines.InRange(index);
}

// Turns a difference of day-based date-times into session units of 1/scale millisecond, cutting
// off the fraction. A quarter of a day is 21,600,000 ms, which at scale 10 gives 216,000,000. At
// that scale an int32 holds just under two and a half days.
int32_t SinceStart(double dateTime, double start, int32_t scale) {
  return static_cast<int32_t>(std::trunc((dateTime - start) * 86400000.0 * scale));
}

}  // namespace

PitLaneEngine::PitLaneEngine(Session& session, CellTable& grid) : SessionBound(session), grid_(grid) {}

// These texts are also the lookup keys of SetWidth, the display step and CellStyle, so a title
// changed here must be changed there too.
const QStringList& PitLaneEngine::DefaultTitles() {
  static const QStringList titles = {QStringLiteral("#"),        QStringLiteral("Nr"),    QStringLiteral("Driver"),
                                     QStringLiteral("Gap"),      QStringLiteral("Lap"),   QStringLiteral("Line"),
                                     QStringLiteral("Elapsed"),  QStringLiteral("P"),     QStringLiteral("PIC"),
                                     QStringLiteral("CLS"),      QStringLiteral("PitIn"), QStringLiteral("PitLane"),
                                     QStringLiteral("CountDown")};
  return titles;
}

int PitLaneEngine::Col(const QString& title) const { return grid_.ColumnByTitle(title); }

// An empty sample gives width 0, which is how a column is hidden while keeping its place. A title
// the grid does not hold is skipped, so widths can be set for optional columns without a test.
void PitLaneEngine::SetWidth(const QString& title, const QString& sample) {
  const int col = Col(title);
  if (col >= 0) grid_.SetColWidth(col, sample.isEmpty() ? 0 : TextWidth(sample) + 5);
}

// The titles have to be in place before the widths, since SetWidth finds its column by title.
// Without a fields file, or when defaults are asked for, the built-in titles are used.
void PitLaneEngine::SetupColumns(bool defaults) {
  grid_.SetColCount(kColumnCount);
  if (defaults || FieldsFile.isEmpty() || !QFile::exists(FieldsFile))
    grid_.SetRow(0, DefaultTitles());
  else
    LoadTitleRow(grid_, FieldsFile, QStringLiteral("PitLaneMonitor"), kColumnCount);
  SetWidth(QStringLiteral("#"), QStringLiteral("00"));
  SetWidth(QStringLiteral("Nr"), QStringLiteral("000"));
  SetWidth(QStringLiteral("Gap"), QStringLiteral("00.0000"));
  SetWidth(QStringLiteral("Lap"), QStringLiteral("0000"));
  SetWidth(QStringLiteral("P"), QStringLiteral("00"));
  SetWidth(QStringLiteral("PitIn"), QStringLiteral("00:00:00.0000"));
  SetWidth(QStringLiteral("PitLane"), QStringLiteral("00:00.0000"));
  const bool details = Checks.ShowDetails;
  SetWidth(QStringLiteral("Line"), details ? QStringLiteral("XX0") : QString());
  SetWidth(QStringLiteral("Elapsed"), details ? QStringLiteral("0:00:00.0000") : QString());
  SetWidth(QStringLiteral("PIC"), details ? QStringLiteral("00") : QString());
  SetWidth(QStringLiteral("CLS"), details ? QStringLiteral("XXXX") : QString());
  SetWidth(QStringLiteral("Driver"), Checks.ShowDriver ? QStringLiteral("XXXXXXXXXXXXXXX") : QString());
  // Columns only a user's set holds.
  SetWidth(QStringLiteral("LSP"), QStringLiteral("LSP"));
  SetWidth(QStringLiteral("LD"), QStringLiteral("LD0"));
  // With no minimum pit time there is nothing to count down to, so the column is hidden.
  SetWidth(QStringLiteral("CountDown"),
           CurrentSettings().MinimumRequiredPitTime > 0 ? QStringLiteral("CountDown") : QString());
  SaveColumnTitles(FieldsFile, grid_.Row(0));
}

// Starts from the bare title and so drops a pause prefix too; the next refresh or display call
// puts it back while Checks.Pause is set.
void PitLaneEngine::ResetCaption() {
  Caption = QStringLiteral("Pit Lane Monitor");
  if (Checks.ExcludeOtherClasses) Caption += QStringLiteral(" - Exclude Other Classes");
}

// Excluding other classes overrides the menu's choices, and the menu counts only when ClassLeaders
// has at least two entries. missingItem is set but never cleared here, so one flag can gather the
// answer over many cars.
bool PitLaneEngine::PassesClassFilter(const TCompetitorInfo& car, bool* missingItem) const {
  if (Checks.ExcludeOtherClasses) return car.ClassName == BoundSession().TeamCarInfo.ClassName;
  if (BoundSession().ClassLeaders.Length() < 2) return true;
  const auto it = Checks.Classes.constFind(car.ClassName);
  if (it == Checks.Classes.constEnd()) {
    // A class the menu does not list yet (or none at all) hides no car: the menu only hides what it offers.
    if (missingItem) *missingItem = true;
    return true;
  }
  return it.value();
}

// Fills what both passes of RefreshPitLane share. Gap, pit times and pit flag are left to the
// caller, because the passes derive them differently.
void PitLaneEngine::FillCommon(TPitLaneDetail& row, const TCompetitorInfo& car) const {
  row.Nr = car.RegNr;
  row.Driver = car.Driver.isEmpty() ? car.FirstName + u' ' + car.LastName : car.Driver;
  row.Line = car.Telemetry.LineName;
  row.ElapsedTime = car.Telemetry.ElapsedTime;
  row.LineFlag = car.Telemetry.CrossingTrackStatus;
  row.Lap = car.Laps;
  row.Position = car.Rank;
  // Only the exact text "Active" counts as on track; every other status gives P, which later adds
  // the pit marker.
  row.State = car.Status == u"Active" ? QStringLiteral("T") : QStringLiteral("P");
  row.ClassName = car.ClassName;
  row.ClassPosition = car.ClassRank;
  row.ClassLapsDown = car.ClassLapsBehindLeader;
  row.LapsSincePit = static_cast<int32_t>(car.Laps - car.LastPitLap);
  row.PositionChange = 0;
  row.PassAround = false;
}

// Rebuilds the rows in two passes: first the cars of PitLaneOrder, then, in a race and if asked,
// cars whose last stop is complete. While paused it returns before touching the rows, so the old
// picture stays.
void PitLaneEngine::RefreshPitLane() {
  if (Checks.Pause) {
    if (!Caption.contains(kPaused)) Caption.prepend(kPaused);
    return;
  }
  Caption.remove(kPaused);
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int32_t scale = TimeScaleOf(session);
  const bool pitInValid = ValidLine(BoundSession(), CurrentSettings().PitInLine);
  const bool pitOutValid = ValidLine(BoundSession(), CurrentSettings().PitOutLine);
  // Rows are made afresh, so a pit field no known line fills stays 0.
  PitLaneRows.assign(1, TPitLaneDetail{});
  int64_t skipped = 0;
  bool missingItem = false;
  const auto teamTest = [&](const TCompetitorInfo& car) {
    return Checks.ShowAllCars || CurrentSettings().MainOptions.Listed(car.RegNr);
  };

  for (int32_t k = 1; k < BoundSession().PitLaneOrder.Length(); ++k) {
    const int32_t index = BoundSession().PitLaneOrder[k].CompetitorIndex;
    if (!BoundSession().LiveCompetitors.InRange(index)) continue;
    const TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
    if (car.PitStopTimes.IsEmpty() || HiddenCars.contains(car.RegNr)) continue;
    if (!teamTest(car) || !PassesClassFilter(car, &missingItem)) {
      // The gap of a filtered car is kept for the next car shown, so that its gap spans the cars
      // left out. With other classes excluded, a filtered car at 1500 followed by a shown one at
      // 2000 gives 3500. The sum is 64-bit and is clamped when stored, so it cannot wrap.
      skipped += car.GapOnTrack;
      continue;
    }
    TPitLaneDetail row;
    FillCommon(row, car);
    if (Checks.ExcludeOtherClasses) {
      row.Gap = static_cast<int32_t>(std::clamp<int64_t>(car.GapOnTrack + skipped, INT32_MIN, INT32_MAX));
      skipped = 0;
    } else {
      row.Gap = car.GapOnTrack;
    }
    if (pitInValid) {
      const TSectionTimes& stop = car.PitStopTimes.Last();
      // A session start of 1.0 or less counts as not stamped. Then, or when the stop has no stamp,
      // the elapsed time of the car's last crossing stands in for the pit entry.
      row.PitIn = session.StartDateTime > 1.0 && stop.StartDateTime > 0
                      ? SinceStart(stop.StartDateTime, session.StartDateTime, scale)
                      : car.Telemetry.ElapsedTime;
      row.PitFlag = stop.TrackStatus;
    }
    // Zero marks a stop still running: the display step then counts with the session clock instead
    // of a fixed end.
    row.PitOut = 0;
    row.FreezeLapsDown = car.FrozenClassLapsBehind;
    row.LapDownAtFreeze = car.FrozenLapped;
    PitLaneRows.push_back(row);
  }

  if (session.RunType == u"R" && Checks.ShowLastStop) {
    for (int32_t k = 1; k < BoundSession().RankOrder.Length(); ++k) {
      const int32_t index = BoundSession().RankOrder[k].CompetitorIndex;
      if (!BoundSession().LiveCompetitors.InRange(index)) continue;
      const TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
      // The IN PIT test, in any letter case, keeps a car that is still in its stop out of this
      // pass, which lists finished stops.
      if (HiddenCars.contains(car.RegNr) || car.Status.toUpper() == u"IN PIT" || !teamTest(car)) continue;
      // Safety cars and numbers starting with E skip the class filter, but they have already had
      // to pass the team test.
      const bool special = IsSafetyCarNumber(car.RegNr) || NumberStarts(car.RegNr, "E");
      if (!special && !PassesClassFilter(car, &missingItem)) continue;
      if (car.PitStopTimes.IsEmpty()) continue;
      const TSectionTimes& stop = car.PitStopTimes.Last();
      if (stop.StartTOD <= 0 || stop.EndTOD <= 0) continue;
      TPitLaneDetail row;
      FillCommon(row, car);
      row.Gap = car.GapOnTrack;
      // Without date-time stamps both ends fall back to times of the session alike.
      const bool stamped = session.StartDateTime > 1.0;
      if (pitInValid) {
        row.PitIn = stamped && stop.StartDateTime > 1.0 ? SinceStart(stop.StartDateTime, session.StartDateTime, scale)
                                                        : stop.StartTOD - session.StartTime;
        row.PitFlag = stop.TrackStatus;
      }
      if (pitOutValid)
        row.PitOut = stamped && stop.EndDateTime > 0 ? SinceStart(stop.EndDateTime, session.StartDateTime, scale)
                                                     : stop.EndTOD - session.StartTime;
      // The class fields come from the display copy of the same car when there is one, replacing
      // the live values FillCommon took.
      if (BoundSession().DisplayCompetitors.InRange(index)) {
        const TCompetitorInfo& shown = BoundSession().DisplayCompetitors[index];
        row.ClassName = shown.ClassName;
        row.ClassPosition = shown.ClassRank;
        row.ClassLapsDown = shown.ClassLapsBehindLeader;
      }
      PitLaneRows.push_back(row);
    }
  }
  // Called after both passes, so the menu is rebuilt at most once per refresh however many cars
  // had an unlisted class.
  if (missingItem && RebuildClassMenu) RebuildClassMenu();

  // Insertion sort that starts at the second car and never moves the placeholder in slot 0. The
  // strict comparison leaves cars with equal pit entry in their earlier order. It must come before
  // the display, whose markers compare neighbouring rows.
  if (Checks.SortbyPitInTime) {
    for (size_t i = 2; i < PitLaneRows.size(); ++i)
      for (size_t j = i; j > 1 && PitLaneRows[j].PitIn < PitLaneRows[j - 1].PitIn; --j)
        std::swap(PitLaneRows[j], PitLaneRows[j - 1]);
  }
  DisplayPitLaneRows();
}

// Writes PitLaneRows into the grid, but skips a row when everything its texts depend on equals
// what was last written there.
void PitLaneEngine::DisplayPitLaneRows() {
  if (Checks.Pause) {
    if (!Caption.contains(kPaused)) Caption.prepend(kPaused);
    return;
  }
  // A call that arrives while a fill is running is turned away here, before the guard below is
  // made.
  if (Filling) {
    if (Floating) Caption = QStringLiteral("?");
    return;
  }
  FillingGuard guard(Filling);
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int32_t scale = TimeScaleOf(session);
  const int digits = std::clamp(session.TimeDigits, 0, 9);
  const int n = RowCount();
  // An empty list still keeps one data row: with n = 0 the grid has 2 rows, and row 1 shows its
  // number and blanks.
  grid_.SetRowCount(std::max(n, 1) + 1);
  for (const QString& t : {QStringLiteral("P-"), QStringLiteral("Gap-"), QStringLiteral("Nr-"), QStringLiteral("Gaps-"),
                           QStringLiteral("Line-"), QStringLiteral("Elapsed-")}) {
    const int col = Col(t);
    if (Shown(col))
      for (int r = 1; r < grid_.RowCount(); ++r) grid_.SetCell(col, r, QString());
  }
  const int cNr = Col(QStringLiteral("Nr")), cGap = Col(QStringLiteral("Gap")), cLap = Col(QStringLiteral("Lap")),
            cP = Col(QStringLiteral("P")), cLine = Col(QStringLiteral("Line")),
            cElapsed = Col(QStringLiteral("Elapsed"));
  const auto put = [&](const QString& title, int r, const QString& text) {
    const int col = Col(title);
    if (Shown(col)) grid_.SetCell(col, r, text);
  };
  // Holds what changes the cell texts without changing a row: units, digits, settings, titles and
  // which columns are visible. Any difference throws away the row cache. A new setting that
  // affects a text has to be added here, or unchanged rows keep their old text.
  FillLayout layout{scale,
                    digits,
                    CurrentSettings().MinimumRequiredPitTime,
                    GapThreshold,
                    CurrentSettings().MainOptions.ShowMinutes,
                    grid_.RowCount(),
                    grid_.Row(0),
                    {}};
  layout.ShownCols.reserve(grid_.ColCount());
  for (int c = 0; c < grid_.ColCount(); ++c) layout.ShownCols.push_back(grid_.ColWidth(c) > 0);
  if (!(layout == filledLayout_)) {
    filledLayout_ = std::move(layout);
    filledRows_.clear();
  }
  filledRows_.resize(grid_.RowCount());
  rowsWritten_ = 0;
  for (int r = 1; r < grid_.RowCount(); ++r) {
    FilledRow inputs;
    // Sets a computed entry apart from the blank ones resize adds, so that a row not yet written
    // is not taken for an up-to-date one.
    inputs.Valid = true;
    inputs.HasRow = r <= n;
    if (inputs.HasRow) {
      inputs.Row = PitLaneRows[r];
      // The lap and place of both neighbours belong to the inputs because the markers compare
      // against them; a change next door must rewrite this row too.
      inputs.HasNext = r < n;
      if (inputs.HasNext) {
        inputs.NextLap = PitLaneRows[r + 1].Lap;
        inputs.NextPosition = PitLaneRows[r + 1].Position;
      }
      inputs.HasPrevious = r > 1;
      if (inputs.HasPrevious) {
        inputs.PreviousLap = PitLaneRows[r - 1].Lap;
        inputs.PreviousPosition = PitLaneRows[r - 1].Position;
      }
      // The clock counts as an input only while the stop is running. Finished stops therefore stay
      // cached instead of being rewritten at each tick.
      if (inputs.Row.PitOut < 1) inputs.Clock = session.ElapsedTime;
    }
    if (filledRows_[r] == inputs) continue;
    filledRows_[r] = std::move(inputs);
    ++rowsWritten_;
    grid_.SetCell(0, r, QString::number(r));
    if (r > n) {
      for (int c = 1; c < grid_.ColCount(); ++c) grid_.SetCell(c, r, QString());
      continue;
    }
    const TPitLaneDetail& row = PitLaneRows[r];
    const TPitLaneDetail* next = r < n ? &PitLaneRows[r + 1] : nullptr;
    QString marker;
    // The pit marker wins over the flag letter. Car 7 becomes "P7" in the pits and "Y7" on track
    // after a crossing under Y; a flag outside the listed letters adds nothing.
    if (Shown(cNr)) {
      if (row.State == u"P" || row.Line.contains(u'P') || row.Line.isEmpty())
        marker = QStringLiteral("P");
      else if (!row.LineFlag.isEmpty() && QStringLiteral("GKRUY").contains(row.LineFlag.at(0)))
        marker = row.LineFlag.left(1);
      else
        marker.clear();
      grid_.SetCell(cNr, r, marker + row.Nr);
    }
    // With a threshold of 5000, a gap of 3000 is marked R, 8000 is marked Y, and 12000 gets no
    // marker; zero and negative gaps get none either. The doubling is done in 64 bits so a large
    // threshold cannot overflow.
    if (Shown(cGap)) {
      if (row.Gap > 0 && row.Gap < GapThreshold)
        marker = QStringLiteral("R");
      else if (row.Gap > 0 && row.Gap < 2LL * GapThreshold)
        marker = QStringLiteral("Y");
      else
        marker.clear();
      // The user's m:ss choice, as the running order and the results show the same gap.
      const double seconds = static_cast<double>(row.Gap) / 1000.0 / scale;
      grid_.SetCell(cGap, r,
                    marker + (CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, digits, seconds)
                                                                        : QString::number(seconds, 'f', digits)));
    }
    if (Shown(cLap)) {
      if (next && next->Lap < row.Lap) marker = QStringLiteral("Y");
      // Laps counts completed laps, so the cell shows the lap being driven: 11 is shown as 12.
      grid_.SetCell(cLap, r, QString::number(row.Lap + 1));
    }
    if (Shown(cP)) {
      // Later tests override earlier ones, and place 1 is marked G whatever its neighbours are.
      // For two rows on the same lap with places 5 and 3, the first becomes "G5" and the second
      // "*3".
      marker.clear();
      if (next && next->Position < row.Position && next->Lap == row.Lap) marker = QStringLiteral("G");
      if (r > 1 && PitLaneRows[r - 1].Position > row.Position && PitLaneRows[r - 1].Lap == row.Lap)
        marker = QStringLiteral("*");
      if (row.Position == 1) marker = QStringLiteral("G");
      grid_.SetCell(cP, r, marker + QString::number(row.Position));
    }
    // Line and Elapsed carry on the marker left by the columns before them, which is the P
    // column's when that is shown. A car in the pits also gets a P before its line name unless the
    // name already starts with one.
    if (Shown(cLine))
      grid_.SetCell(cLine, r, marker + (row.State == u"P" && !row.Line.startsWith(u'P') ? u'P' + row.Line : row.Line));
    if (Shown(cElapsed))
      grid_.SetCell(cElapsed, r,
                    marker + SecondsToTimeText(true, digits, static_cast<double>(row.ElapsedTime) / 1000.0 / scale));
    put(QStringLiteral("PIC"), r, QString::number(row.ClassPosition));
    put(QStringLiteral("CLS"), r, row.ClassName);
    put(QStringLiteral("LSP"), r, QString::number(row.LapsSincePit));
    put(QStringLiteral("LD"), r, QString::number(row.ClassLapsDown));
    put(QStringLiteral("Driver"), r, row.Driver);
    put(QStringLiteral("PitIn"), r, SecondsToTimeText(true, digits, static_cast<double>(row.PitIn) / 1000.0 / scale));
    const double pitIn = static_cast<double>(row.PitIn) / 1000.0 / scale;
    const double minimum = static_cast<double>(CurrentSettings().MinimumRequiredPitTime) / 1000.0 / scale;
    // A running stop is shown in whole seconds. With a minimum of 60 s, 45 s in the lane leaves
    // 15, and 70 s leaves -10; CellStyle reads the minus sign as the minimum being met.
    if (row.PitOut < 1) {
      // A session clock behind the pit entry (a run restarted after the finish) gives no time in
      // the lane, never a negative one.
      const double inLane = session.ElapsedTime - pitIn;
      put(QStringLiteral("PitLane"), r, inLane >= 0 ? SecondsToTimeText(true, 0, inLane) : QString());
      put(QStringLiteral("CountDown"), r, inLane >= 0 ? SecondsToTimeText(true, 0, minimum - inLane) : QString());
    } else {
      const double stop = static_cast<double>(row.PitOut - row.PitIn) / 1000.0 / scale;
      put(QStringLiteral("PitLane"), r, SecondsToTimeText(true, digits, stop));
      put(QStringLiteral("CountDown"), r, SecondsToTimeText(true, digits, minimum - stop));
    }
  }
}

// Answers only for a car row in the Nr column, otherwise with an empty string, which HideCar
// ignores. The number is taken from the row data because the cell text may begin with a marker
// letter.
QString PitLaneEngine::HideCarCandidate(int selCol, int selRow) const {
  if (selRow < 1 || selRow > RowCount() || grid_.Cell(selCol, 0) != u"Nr") return {};
  return PitLaneRows[selRow].Nr;
}

// A number already hidden is not added twice. The display call redraws the rows held; the car
// itself drops out at the next RefreshPitLane, which tests HiddenCars.
void PitLaneEngine::HideCar(const QString& number) {
  if (number.isEmpty()) return;
  if (!HiddenCars.contains(number)) HiddenCars.append(number);
  const int32_t index = GetCompetitorIndex(BoundSession(), number, -1, false);
  if (BoundSession().LiveCompetitors.InRange(index) && BoundSession().LiveCompetitors[index].Status == u"Active")
    BoundSession().LiveCompetitors[index].Status = QStringLiteral("(Active)");
  DisplayPitLaneRows();
}

// Accepts seconds, m:s or h:m:s, with a colon or apostrophe between the parts, an optional minus
// and an optional fraction. Anything else, an empty answer included, keeps the current value. The
// product with the scale is formed in 64 bits and clamped to the int32 range.
int32_t PitLaneEngine::PromptedTime(const QString& answer, int32_t current, int32_t scale) {
  static const QRegularExpression time(QStringLiteral(R"(^\s*-?\s*(?:(?:\d+[:'])?\d+[:'])?\d+(?:\.\d*)?\s*$)"));
  if (!time.match(answer).hasMatch()) return current;
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(TimeTextToMSecs(answer)) * scale, INT32_MIN, INT32_MAX));
}

// Rules run from weak to strong, each overwriting the brush or font of those before it, so their
// order decides the result. A row beyond the cars, such as the blank one of an empty list, comes
// back unpainted.
ViewCellStyle PitLaneEngine::CellStyle(int col, int row, TColor fontColor) const {
  ViewCellStyle s;
  if (row < 0 || row > RowCount()) return s;
  s.Painted = true;
  s.Text = grid_.Cell(col, row);
  s.Font = fontColor;
  const QString title = grid_.Cell(col, 0);
  if (row == 0) {
    s.Brush = CurrentSettings().TitleColor;
    s.Font = ContrastColor(s.Brush, s.Font);
    s.Alignment = Qt::AlignCenter;
    return s;
  }
  const TPitLaneDetail& data = PitLaneRows[row];
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int nrCol = Col(title.contains(u'-') ? QStringLiteral("Nr-") : QStringLiteral("Nr"));
  const QString nr = nrCol >= 0 ? CarKeyOf(grid_.Cell(nrCol, row)) : QString();
  s.Brush = clWhite;
  if (data.LineFlag == u"Y") {
    s.Brush = clYellow;
    s.Font = clBlack;
  }
  if (title.contains(u'-')) {
    s.Brush = clAqua;
    s.Font = clBlack;
  }
  const bool teamRow = CurrentSettings().MainOptions.Listed(nr);
  if (teamRow) s.Brush = CurrentSettings().TeamCarColor;
  bool pit = false;
  if ((title == u"Nr-" || title == u"Lap-") && s.Text.startsWith(u'P')) {
    s.Text.remove(0, 1);
    pit = true;
  }
  // Markers are peeled off one after another with separate tests, since a cell can carry more than
  // one. "*P" has to be tested before "*" alone, or its red background would be lost. On Line the
  // P stays as part of the name, while "P7" under Nr becomes "7" with a pit frame.
  if (title == u"Nr" || title == u"Line" || title == u"Elapsed" || title == u"Gap" || title == u"P") {
    if (s.Text.startsWith(u'R')) {
      s.Brush = clRed;
      s.Font = clWhite;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u"*P")) {
      s.Brush = clRed;
      s.Font = clWhite;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u'Y')) {
      s.Brush = clYellow;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u'U')) {
      s.Brush = clAqua;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u'G')) {
      s.Brush = clLime;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u'*')) {
      s.Font = clRed;
      s.Text.remove(0, 1);
    }
    if (s.Text.startsWith(u'P')) {
      pit = true;
      if (title != u"Line") s.Text.remove(0, 1);
    }
    RemoveFirst(s.Text, u"K");
    RemoveFirst(s.Text, u"*");
  }
  // In a race under yellow, this marks cars of other classes that are not laps down on their class
  // leader.
  if (session.RunType == u"R" && session.FlagStatus.startsWith(u'Y') && (title == u"LSP" || title == u"LD") &&
      data.ClassLapsDown == 0 && data.ClassName != BoundSession().TeamCarInfo.ClassName)
    s.Brush = clLime;
  if (title == u"PitIn" && data.PitFlag == u"Y") s.Brush = clYellow;
  // With 3 rows to shade, rows 1 to 3 stay plain and 4 to 6 are darkened. The test for a positive
  // count also guards the division. Team rows keep their colour.
  if (Checks.ShadedRows && CurrentSettings().RowsToShade > 0 && ((row - 1) / CurrentSettings().RowsToShade) % 2 == 1 &&
      !teamRow)
    s.Brush = DarkenColor(s.Brush, 25);
  const int clsCol = Col(QStringLiteral("CLS"));
  // Needs a CLS column, so both callers test clsCol first.
  const auto classColor = [&]() {
    return static_cast<TColor>(LoadClassColors(BoundSession(), grid_.Cell(clsCol, row).trimmed()));
  };
  // The leader of a class gets the class colour across the whole row, over team, marker and
  // shading colours.
  if (data.ClassPosition == 1) s.Brush = clsCol >= 0 ? classColor() : clAqua;
  if (clsCol >= 0 && (title == u"PIC" || title == u"CLS" || title == u"Nr")) s.Brush = classColor();
  if (title == u"CLS") RemoveFirst(s.Text, u"LM");
  if (LooksLikeSafetyCar(nr)) {
    s.Brush = clRed;
    s.Font = clYellow;
  }
  if (title == u"CountDown" && CurrentSettings().MinimumRequiredPitTime > 0) {
    const int32_t scale = TimeScaleOf(session);
    // Lime means the minimum is met. Otherwise the cell is yellow when less than the limit is left
    // and red before that: with a limit of 20 s, 15 left is yellow and 45 is red. The limit is the
    // box-to-exit time if set, else the gap threshold.
    if (s.Text.contains(u'-')) {
      s.Brush = clLime;
    } else {
      const double left = TimeTextToSeconds(s.Text);
      const double limit = CurrentSettings().PitBoxToPitOutTime >= 1
                               ? static_cast<double>(CurrentSettings().PitBoxToPitOutTime) / 1000.0 / scale
                               : static_cast<double>(GapThreshold) / 1000.0 / scale;
      s.Brush = left < limit ? clYellow : clRed;
    }
  }
  // Has to come last, because the font is fitted to the final brush.
  s.Font = ContrastColor(s.Brush, s.Font);
  s.PitFrame = pit;
  return s;
}
