/*
 * Builds the live running order from the session's track and pit order and shows it in a cell
 * table, beside a frozen or working order when one exists. RefreshRows rebuilds LiveOrder and then
 * either fills the grid or sets FillDue and only adjusts the column widths. Row 0 of the grid
 * holds the titles and columns are looked up by title; element 0 of LiveOrder is a placeholder, so
 * the car at index u belongs to grid row u. A fill rewrites only rows whose inputs differ from the
 * last fill, and styles are cached in the same spirit, once BeginStylePass has opened a drawing
 * pass.
 */
#include "views/core/RunningOrderEngine.h"

#include "views/core/RunningOrderStyle.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/PassAround.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {

// Clears Filling however the fill ends, so that a failed fill does not block the next ones.
class FillingGuard {
 public:
  // Raises the flag at once and holds it by reference, so the bool must outlive the guard. Create
  // one only after testing that the flag is down: a nested guard would lower it while the outer
  // fill is still running.
  explicit FillingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FillingGuard() { flag_ = false; }
  // A copy would lower the flag when the first of the two is destroyed, with the fill still under
  // way.
  FillingGuard(const FillingGuard&) = delete;
  FillingGuard& operator=(const FillingGuard&) = delete;

 private:
  bool& flag_;
};

bool IsActive(const TCompetitorInfo& car) { return car.Status == u"Active"; }
// An empty line name counts as the pit, so a car that has not crossed a line yet is marked like a
// pitted one. Otherwise a capital P anywhere in the name is enough.
bool InPitLine(const QString& line) { return line.isEmpty() || line.contains(u'P'); }
// Limits the value before narrowing, since a plain cast would wrap: 3000000000 becomes 2147483647
// and not a negative gap.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// RefreshRows removes this exact text from the caption when the pause ends, so whatever adds the
// prefix has to use this constant.
const QString kPaused = QStringLiteral("PAUSED - ");

}  // namespace

RunningOrderEngine::RunningOrderEngine(Session& session, CellTable& grid) : SessionBound(session), grid_(grid) {}

// The order here is the default column order. A trailing "-" marks a column of the frozen side,
// which StyleInput relies on to choose between the two car numbers of a row. The list is built
// once, on the first call.
const QStringList& RunningOrderEngine::DefaultTitles() {
  static const QStringList titles = {
      QStringLiteral("#"),        QStringLiteral("P-"),      QStringLiteral("Lap-"), QStringLiteral("Line-"),
      QStringLiteral("Elapsed-"), QStringLiteral("Gap-"),    QStringLiteral("Nr-"),  QStringLiteral("Nr"),
      QStringLiteral("Driver"),   QString(QChar(0x00B1)),    QStringLiteral("Gap"),  QStringLiteral("Lap"),
      QStringLiteral("Line"),     QStringLiteral("Elapsed"), QStringLiteral("P"),    QStringLiteral("PIC"),
      QStringLiteral("CLS"),      QStringLiteral("LSP"),     QStringLiteral("LD"),   QStringLiteral("Gap2Us"),
      QStringLiteral("BehindUs"), QStringLiteral("LastLap")};
  return titles;
}

int RunningOrderEngine::Col(const QString& title) const { return grid_.ColumnByTitle(title); }
// A hidden column stays in the grid with width 0, so both a missing title and a zero width mean
// not shown.
bool RunningOrderEngine::Shown(int col) const { return col >= 0 && grid_.ColWidth(col) > 0; }
int32_t RunningOrderEngine::Scale() const { return TimeScaleOf(BoundSession().DisplaySessionInfo); }

QString RunningOrderEngine::TimeText(int64_t value) const {
  return SecondsToTimeText(true, DisplayPrecision, ScaledSeconds(value, Scale()));
}

// Without ShowMinutes the gap is plain seconds, so 87.961 is not split into minutes. The digits
// are held to 0 to 15 before they reach the number formatting.
QString RunningOrderEngine::GapText(int64_t value) const {
  if (CurrentSettings().MainOptions.ShowMinutes) return TimeText(value);
  return QString::number(ScaledSeconds(value, Scale()), 'f', std::clamp(DisplayPrecision, 0, 15));
}

// The value was already chosen in BuildLiveOrder: a speed when ShowSpeed is set, otherwise a lap
// time in seconds. Both places must test the same switch, or a speed would be written as a time. A
// speed gets at most three decimals, whatever ResultsDigits asks for.
QString RunningOrderEngine::LastLapText(double value) const {
  if (Checks.ShowSpeed)
    return QString::number(value, 'f', std::clamp(std::min(CurrentSettings().ResultsDigits, 3), 0, 3));
  if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, CurrentSettings().ResultsDigits, value);
  return QString::number(value, 'f', std::clamp(CurrentSettings().ResultsDigits, 0, 15));
}

// The sample is the longest text the column is expected to hold, and 5 is added as a margin. A
// layout without this title is left alone.
void RunningOrderEngine::SetWidth(const QString& title, const QString& sample) {
  const int col = Col(title);
  if (col >= 0) grid_.SetColWidth(col, TextWidth(sample) + 5);
}

void RunningOrderEngine::Hide(const QString& title) {
  const int col = Col(title);
  if (col >= 0) grid_.SetColWidth(col, 0);
}

// With onlyVisible set, a column of width 0 is skipped and its cell keeps its old text. FillRows
// therefore has to rewrite its rows once a column is shown again, which it notices through
// ShownCols.
void RunningOrderEngine::SetCellAt(const QString& title, int row, const QString& text, bool onlyVisible) {
  const int col = Col(title);
  if (col < 0 || (onlyVisible && grid_.ColWidth(col) <= 0)) return;
  grid_.SetCell(col, row, text);
}

// A hidden column still adds one GridLineWidth to the sum.
int RunningOrderEngine::ContentWidth() const {
  int width = 0;
  for (int c = 0; c < grid_.ColCount(); ++c) width += grid_.ColWidth(c) + GridLineWidth;
  return width;
}

// Loads or resets the title row, then sets the widths by the switches and by whether FrozenOrder
// has rows. The column count comes first so that the title row has cells to go into. Widths are
// set by title, so a layout may place the columns in any order.
void RunningOrderEngine::UpdateTitles(bool defaults) {
  grid_.SetColCount(kColumnCount);
  if (defaults || FieldsFile.isEmpty() || !QFile::exists(FieldsFile))
    grid_.SetRow(0, DefaultTitles());
  else
    LoadTitleRow(grid_, FieldsFile, QStringLiteral("RunningOrder"), kColumnCount);

  const bool details = Checks.ShowDetails;
  // The gap columns need a team car number, since the gaps are counted from that car's row.
  const bool teamGap = Checks.Gap2Us && !BoundSession().TeamCarInfo.RegNr.isEmpty();
  const QString pm(QChar(0x00B1));
  SetWidth(QStringLiteral("#"), QStringLiteral("00"));
  SetWidth(QStringLiteral("Nr"), QStringLiteral("000"));
  // A gap of minutes ("1:27.961", a stop or a test session) fits as well as one of seconds.
  SetWidth(QStringLiteral("Gap"), QStringLiteral("0:00.0000"));
  SetWidth(QStringLiteral("Lap"), QStringLiteral("000"));
  SetWidth(QStringLiteral("P"), QStringLiteral("00"));
  const QStringList liveDetails = {QStringLiteral("Line"),   QStringLiteral("Elapsed"),  QStringLiteral("PIC"),
                                   QStringLiteral("CLS"),    QStringLiteral("LSP"),      QStringLiteral("LD"),
                                   QStringLiteral("Gap2Us"), QStringLiteral("BehindUs"), QStringLiteral("LastLap")};
  const QStringList frozenDetails = {QStringLiteral("Lap-"), QStringLiteral("Line-"), QStringLiteral("Elapsed-"),
                                     QStringLiteral("Gap-")};
  const bool frozen = HasRows(FrozenOrder);
  if (!frozen) {
    Hide(QStringLiteral("P-"));
    Hide(QStringLiteral("Nr-"));
    Hide(pm);
    for (const QString& t : frozenDetails) Hide(t);
    if (details) {
      // Layouts from before these columns existed get them in their first untitled column.
      for (const QString& t : {QStringLiteral("Gap2Us"), QStringLiteral("BehindUs"), QStringLiteral("LastLap")}) {
        if (Col(t) >= 0) continue;
        // The untitled column is looked up again for each title, because writing one uses that
        // column up. With two untitled columns left, the first two missing titles get them and the
        // third is dropped.
        const int empty = Col(QString());
        if (empty >= 0) grid_.SetCell(empty, 0, t);
      }
    }
  } else {
    SetWidth(QStringLiteral("P-"), QStringLiteral("00"));
    SetWidth(QStringLiteral("Nr-"), QStringLiteral("000"));
    SetWidth(pm, QStringLiteral("000"));
    if (details) {
      SetWidth(QStringLiteral("Lap-"), QStringLiteral("000"));
      SetWidth(QStringLiteral("Line-"), QStringLiteral("XXXX"));
      SetWidth(QStringLiteral("Elapsed-"), QStringLiteral("00:00:00.0000"));
      SetWidth(QStringLiteral("Gap-"), QStringLiteral("00.0000"));
    } else {
      for (const QString& t : frozenDetails) Hide(t);
    }
  }
  if (details) {
    SetWidth(QStringLiteral("Line"), QStringLiteral("XXXX"));
    SetWidth(QStringLiteral("Elapsed"), QStringLiteral("0:00:00.0000"));
    SetWidth(QStringLiteral("PIC"), QStringLiteral("00"));
    SetWidth(QStringLiteral("CLS"), QStringLiteral("XXXX"));
    SetWidth(QStringLiteral("LSP"), QStringLiteral("000"));
    SetWidth(QStringLiteral("LD"), frozen ? QStringLiteral("-00") : QStringLiteral("00"));
    if (teamGap) {
      SetWidth(QStringLiteral("Gap2Us"), QStringLiteral("000.0000"));
      SetWidth(QStringLiteral("BehindUs"), QStringLiteral("000.0000"));
    } else {
      Hide(QStringLiteral("Gap2Us"));
      Hide(QStringLiteral("BehindUs"));
    }
    SetWidth(QStringLiteral("LastLap"), QStringLiteral("0:00.0000"));
  } else {
    for (const QString& t : liveDetails) Hide(t);
  }
  if (Checks.ShowDriver)
    SetWidth(QStringLiteral("Driver"), QStringLiteral("XXXXXXXXXXXXXXX"));
  else
    Hide(QStringLiteral("Driver"));
  // Saving last keeps titles that were just put into untitled columns, and it also replaces the
  // stored layout when the defaults were asked for.
  SaveColumnTitles(FieldsFile, grid_.Row(0));
}

TColor RunningOrderEngine::FixedColor() const {
  if (CrossingLap >= 0 && CrossingLine >= 0) return clSilver;
  if (HasRows(FrozenOrder)) return Checks.BlendLine ? clAqua : clYellow;
  return CurrentSettings().TitleColor;
}

void RunningOrderEngine::SetCaptionFloating(const QString& text) {
  if (Floating) Caption = text;
}

// ---- Live rows ----

void RunningOrderEngine::RefreshRunningOrder() { RefreshRows(true); }

// Leaves the cells as they are and sets FillDue, so the rows are current while the writing waits
// for FillRunningOrderGrid.
void RunningOrderEngine::RebuildLiveRows() { RefreshRows(false); }

// Element 0 of TrackAndPitOrder is not a car, so a length of 1 or less means there is nothing to
// show and the previous rows stay. During a pause the rows also stay; only the caption changes.
void RunningOrderEngine::RefreshRows(bool fill) {
  if (BoundSession().TrackAndPitOrder.Length() <= 1) return;
  if (Checks.Pause) {
    // Refreshes go on arriving during a pause, and without this test each would add another
    // prefix.
    if (!Caption.startsWith(kPaused)) Caption.prepend(kPaused);
    return;
  }
  Caption.remove(kPaused);
  if (Checks.StartGrid) TakeStartGridOrder();
  if (Checks.Restart) FindRaceRestart();
  // With LiveLap at zero or above LiveOrder is not rebuilt here, and the fill below uses the rows
  // it already holds.
  if (LiveLap < 0) BuildLiveOrder();
  if (fill) {
    FillRunningOrderGrid();
  } else {
    // FillRunningOrderGrid clears this again when it is called.
    FillDue = true;
    KeepFilledWidths();
  }

  if (Checks.ShowLastCaronLap) {
    // The two indexes belong to different arrays: the last car is looked up in DisplayCompetitors,
    // the first car to take the checker in LiveCompetitors. Each needs its own range check, and
    // swapping the arrays could name another car.
    const int32_t last = FindLastRunningCar(BoundSession());
    const int32_t first = BoundSession().LiveSessionInfo.FirstCarToTakeChecker;
    const bool hasLast = BoundSession().DisplayCompetitors.InRange(last);
    const bool hasFirst = first >= 0 && BoundSession().LiveCompetitors.InRange(first);
    if (hasFirst && hasLast)
      Caption = QStringLiteral("First Car Checker: ") + BoundSession().LiveCompetitors[first].RegNr +
                QStringLiteral(" Last Car On Lap: ") + BoundSession().DisplayCompetitors[last].RegNr;
    else if (hasLast)
      Caption = QStringLiteral("Last Car On Lap: ") + BoundSession().DisplayCompetitors[last].RegNr;
    else if (hasFirst)
      Caption = QStringLiteral("First Car Checker: ") + BoundSession().LiveCompetitors[first].RegNr;
    else
      Caption = QStringLiteral("Running Order");
  }
}

// Rebuilds LiveOrder in up to three passes around s, the place of the safety car. With six entries
// and s = 4, pass 1 takes places 4 and 5, pass 2 takes 1 to 3, and pass 3 appends the inactive
// cars from 1 to 5. With s = 1 the first pass covers the whole order, inactive cars included, and
// the other two add nothing.
void RunningOrderEngine::BuildLiveOrder() {
  const TSessionInfo& session = BoundSession().DisplaySessionInfo;
  const int32_t n = BoundSession().TrackAndPitOrder.Length();
  const bool race = session.RunType == u"R";
  const QString flag = session.FlagStatus;
  const int32_t scale = Scale();
  const int32_t classCount = BoundSession().ClassLeaders.Length();
  // A view that is not visible is ranked by track position even when LiveRank is off. The
  // position, class position and leader choices below follow the same rule.
  const bool liveRank = Checks.LiveRank || !Visible;
  auto carAt = [&](int32_t p) -> TCompetitorInfo* {
    // An entry may hold an index that matches no competitor; callers get a null pointer and must
    // skip it.
    const int32_t index = BoundSession().TrackAndPitOrder[p].CompetitorIndex;
    return BoundSession().DisplayCompetitors.InRange(index) ? &BoundSession().DisplayCompetitors[index] : nullptr;
  };

  // Under a caution the queue starts at the safety car.
  int32_t s = 1;
  // The loop does not stop at the first match, so with several active cars whose number contains
  // "SC" the one furthest back sets s. Without a match s stays 1 and the order is not turned.
  if (race && (flag.startsWith(u'U') || flag.startsWith(u'Y'))) {
    for (int32_t p = 1; p < n; ++p) {
      const TCompetitorInfo* car = carAt(p);
      if (car && car->RegNr.contains(u"SC") && IsActive(*car)) s = p;
    }
  }

  // Collects the gaps of cars left out by the filters. When ExcludeOtherClasses is set, the next
  // row added takes the sum: two skipped cars with gaps 1200 and 800 before a car with 500 give it
  // 2500. It is not reset between pass 1 and pass 2, as the cars at the front of the order follow
  // those at its end.
  int64_t g = 0;
  // Row 0 is a placeholder for the title row, which keeps list indexes and grid rows equal.
  LiveOrder.assign(1, TRunningOrderDetail{});
  const auto excludeFilter = [&](const TCompetitorInfo& car) {
    return car.ClassName == BoundSession().TeamCarInfo.ClassName || (Checks.IncludeClassLeaders && car.ClassRank == 1);
  };

  // Copies one competitor into a new row and appends it. The pass number decides how the gap, the
  // class position, the freeze fields and the pass-around mark are worked out. In pass 1 it also
  // writes to the competitor itself, so building the order changes session data.
  auto addRow = [&](TCompetitorInfo& car, int32_t index, int pass) {
    TRunningOrderDetail row;
    row.Nr = car.RegNr;
    if (!car.Driver.isEmpty()) {
      if (Checks.ShowLastName) {
        const qsizetype blank = car.Driver.indexOf(u' ');
        // Everything after the first blank is kept, so "First Mid Last" becomes "Mid Last".
        row.Driver = blank < 0 ? QString() : car.Driver.mid(blank + 1);
      } else {
        row.Driver = car.Driver;
      }
    } else {
      row.Driver = Checks.ShowLastName ? car.LastName : car.FirstName + u' ' + car.LastName;
    }
    if (pass == 3) {
      row.Gap = car.GapOnTrack;
    } else if (Checks.ExcludeOtherClasses) {
      // The sum is formed in 64 bits and limited to the 32-bit gap. Resetting g right after keeps
      // the skipped gaps from being counted in a second row.
      row.Gap = ClampToInt32(g + car.GapOnTrack);
      g = 0;
    } else {
      row.Gap = car.GapOnTrack;
    }
    row.Line = car.Telemetry.LineName;
    row.ElapsedTime = car.Telemetry.ElapsedTime;
    row.LineFlag = car.Telemetry.CrossingTrackStatus;
    row.Lap = car.CurrentLap;
    row.LastLap = Checks.ShowSpeed ? car.LastSpeed : ScaledSeconds(car.LapTime, scale);
    row.Position = (!Checks.LiveRank && Visible) ? car.Rank : car.TrackPosition;
    // In pass 1 a car without a class position on track yet, a value below 1, shows its class rank
    // instead.
    if (liveRank)
      row.ClassPosition = (pass == 1 && car.TrackClassPosition < 1) ? car.ClassRank : car.TrackClassPosition;
    else
      row.ClassPosition = car.ClassRank;
    row.State = IsActive(car) ? QStringLiteral("T") : QStringLiteral("P");
    row.ClassName = car.ClassName;
    row.ClassLapsDown = car.ClassLapsBehindLeader;
    // Rows of pass 3 keep the default values in these two fields.
    if (pass != 3) {
      row.FreezeLapsDown = car.FrozenClassLapsBehind;
      row.LapDownAtFreeze = car.FrozenLapped;
    }
    // Pass-around marks are set only in a race under a flag starting with Y, although a flag
    // starting with U turns the order as well. Cars in pass 3 get none.
    if (race && flag.startsWith(u'Y') && pass != 3 && BoundSession().ClassLeaders.InRange(car.ClassNr)) {
      if (pass == 1) {
        const bool byRank = !Checks.LiveRank && Visible;
        const int32_t leader = byRank ? BoundSession().ClassLeaders[car.ClassNr].LeaderIndex
                                      : (BoundSession().TrackClassLeaders.InRange(car.ClassNr)
                                             ? BoundSession().TrackClassLeaders[car.ClassNr].LeaderIndex
                                             : -1);
        if (BoundSession().DisplayCompetitors.InRange(leader) &&
            (!byRank || (IsActive(car) && car.ClassName != u"Safety"))) {
          const int32_t lp = BoundSession().DisplayCompetitors[leader].TrackAndPitPosition;
          // The mark is set unless the class leader runs between the safety car and this car. With
          // s = 4 and the car at 6, a leader at 5 gives no mark and a leader at 2 gives one. The
          // leader itself, at or behind s, gets none because both bounds are inclusive.
          row.PassAround = !(s <= lp && lp <= car.TrackAndPitPosition);
        }
      } else {
        const int32_t leader = BoundSession().ClassLeaders[car.ClassNr].LeaderIndex;
        if (BoundSession().DisplayCompetitors.InRange(leader)) {
          const int32_t lp = BoundSession().DisplayCompetitors[leader].TrackAndPitPosition;
          // Here both cars are ahead of the safety car and this one is ahead of its class leader:
          // with s = 4, a leader at 3 and the car at 1, the mark is set.
          row.PassAround = lp < s && car.TrackAndPitPosition < lp;
        }
      }
    }
    if (pass == 1) BoundSession().DisplayCompetitors[index].PassAroundEligible = row.PassAround ? 1 : 0;
    row.LapsSincePit = static_cast<int32_t>(car.Laps - car.LastPitLap);
    // The change is counted against the order shown on the frozen side: WorkingOrder when
    // blending, FrozenOrder otherwise. If that order has no rows, PositionChange keeps its
    // default.
    const TRunningOrderArray* against = Checks.BlendLine ? (HasRows(WorkingOrder) ? &WorkingOrder : nullptr)
                                                         : (HasRows(FrozenOrder) ? &FrozenOrder : nullptr);
    // The row has to be in the list before the comparison below, which takes its place from the
    // list's size and reads LiveOrder[1].
    LiveOrder.push_back(row);
    if (against) {
      const int32_t r = static_cast<int32_t>(LiveOrder.size()) - 1;
      const int32_t i = IndexOfCar(row.Nr, *against);
      if (i >= 0) {
        // A positive change means the car is further back. A safety car in row 1 pushes the live
        // rows down by one, so that row is taken off: frozen in row 3 and now in row 5 behind it
        // gives 5 - 3 - 1 = 1.
        int32_t change = r - i;
        if (BoundSession().TrackAndPitOrder.Length() >= 3 && LiveOrder[1].ClassName == u"Safety") --change;
        LiveOrder.back().PositionChange = change;
      }
    }
  };

  // Under green, safety cars and cars whose number starts with E are left out of the order.
  const bool green = flag.startsWith(u'G');
  // Pass 1: from the safety car (or the first car) to the end.
  for (int32_t p = s; p < n; ++p) {
    TCompetitorInfo* car = carAt(p);
    if (!car || HiddenCars.contains(car->RegNr)) continue;
    const QString& nr = car->RegNr;
    const bool sc = IsSafetyCarNumber(nr);
    const bool e = NumberStarts(nr, "E");
    if (green && (sc || e)) continue;
    const bool special = sc || (e && !Checks.ExcludeEmergencyCars);
    // A car keeps its place whatever the time since its last passing: a feed with the lap line
    // alone, a pause in crossings and the end of the race leave long spells between passings. A car
    // that stopped reporting is marked so and leaves the track orders.
    if (e && Checks.ExcludeEmergencyCars && !(Checks.HideInactive && car->LapTime > 0)) continue;
    // Safety cars and admitted E cars skip the class filter, so they stay in the order whichever
    // classes are chosen. An E car that is here only through HideInactive and its lap time is
    // filtered like an ordinary car.
    if (!special) {
      const bool admitted = Checks.ExcludeOtherClasses ? excludeFilter(*car)
                                                       : ClassItemChecked(Checks.Classes, car->ClassName, classCount);
      if (!admitted) {
        g += car->GapOnTrack;
        continue;
      }
    }
    // Once the order is turned, pass 3 adds the inactive cars; taking them here too would list
    // them twice.
    if (s != 1 && !IsActive(*car)) continue;
    addRow(*car, BoundSession().TrackAndPitOrder[p].CompetitorIndex, 1);
  }
  // Pass 2: the cars ahead of the safety car. One class (or none) admits every car, as in pass 1.
  for (int32_t p = 1; p < s; ++p) {
    TCompetitorInfo* car = carAt(p);
    if (!car || HiddenCars.contains(car->RegNr)) continue;
    bool admitted;
    if (Checks.ExcludeOtherClasses)
      admitted = excludeFilter(*car);
    else
      admitted = ClassItemChecked(Checks.Classes, car->ClassName, classCount) &&
                 !(NumberStarts(car->RegNr, "E") && Checks.ExcludeEmergencyCars);
    if (!admitted) {
      g += car->GapOnTrack;
      continue;
    }
    // Left for pass 3, as in pass 1.
    if (!IsActive(*car)) continue;
    addRow(*car, BoundSession().TrackAndPitOrder[p].CompetitorIndex, 2);
  }
  // Pass 3: the cars in the pit lane, behind a leading safety car.
  if (s >= 2) {
    for (int32_t p = 1; p < n; ++p) {
      TCompetitorInfo* car = carAt(p);
      if (!car || HiddenCars.contains(car->RegNr) || IsActive(*car)) continue;
      const QString& nr = car->RegNr;
      // Safety cars and admitted E cars need no class match here either. Gaps of cars refused in
      // this pass are not collected, since its rows show their own GapOnTrack.
      bool admitted = IsSafetyCarNumber(nr) || (NumberStarts(nr, "E") && !Checks.ExcludeEmergencyCars);
      if (!admitted)
        admitted = Checks.ExcludeOtherClasses ? excludeFilter(*car)
                                              : ClassItemChecked(Checks.Classes, car->ClassName, classCount);
      if (admitted) addRow(*car, BoundSession().TrackAndPitOrder[p].CompetitorIndex, 3);
    }
  }
}

// ---- The grid ----

int64_t RunningOrderEngine::PostPitTime() {
  // Returns 0 when the projection is switched off or the team car cannot be found. The lap index
  // is checked as well, because Laps is used directly to read LapTimes.
  if (!Checks.PostPitCar || !BoundSession().DisplayCompetitors.InRange(BoundSession().TeamCarIndex)) return 0;
  const TCompetitorInfo& team = BoundSession().DisplayCompetitors[BoundSession().TeamCarIndex];
  if (team.Laps >= team.LapTimes.Length() || team.Laps < 0) return 0;
  // A flow rate of zero or less would make the division meaningless, so only the fixed PitStopTime
  // counts then.
  if (CurrentSettings().FuelFlowRate > 0) {
    const double fuel = std::min(team.FuelCapacity, team.LapTimes[team.Laps].FuelUsed);
    // Refuelling time is brought to the session's time units before PitStopTime is added. With 60
    // used, a flow rate of 2 and a scale of 10, it is 60 / 2 * 1000 * 10 = 300000. The fuel
    // counted cannot exceed the tank's capacity.
    return std::llround(fuel / CurrentSettings().FuelFlowRate * 1000.0 * TimeScaleOf(BoundSession().LiveSessionInfo)) +
           CurrentSettings().PitStopTime;
  }
  return CurrentSettings().PitStopTime;
}

// What a fill would do to the column widths: a window's width and its saved layout follow them
// whether its rows were filled at every rebuild or only once it is seen.
void RunningOrderEngine::KeepFilledWidths() {
  // The branches below mirror those of FillRunningOrderGrid. A change to the way a fill sets
  // widths has to be made here too, or the window's width would depend on whether it was filled.
  if (Checks.Pause || Filling) return;
  const int pCol = Col(QStringLiteral("P-"));
  if (Checks.BlendLine && HasRows(WorkingOrder)) {
    if (pCol >= 0 && grid_.ColWidth(pCol) == 0) UpdateTitles();
    WidenToFitLiveClasses();
    return;
  }
  // The width of "P-" tells which state the titles were last laid out for. If it is 0 with a
  // frozen order present, or above 0 without one, the layout is out of date.
  if (pCol >= 0 && (HasRows(FrozenOrder) ? grid_.ColWidth(pCol) == 0 : grid_.ColWidth(pCol) > 0)) UpdateTitles();
  WidenToFitLiveClasses();
  if (Checks.Gap2Us && TeamRow() > 0) ShowTeamGapColumns();
}

// Returns 0 when the team car is not listed or has no number; row 0 is never a car, so callers
// test for a value above 0. If a number occurs twice, the last row counts.
int RunningOrderEngine::TeamRow() const {
  int teamRow = 0;
  for (int u = 1; u < static_cast<int>(LiveOrder.size()); ++u)
    if (!BoundSession().TeamCarInfo.RegNr.isEmpty() && LiveOrder[u].Nr == BoundSession().TeamCarInfo.RegNr) teamRow = u;
  return teamRow;
}

// Opens only columns of width 0, so a width already set is kept. UpdateTitles hides both columns
// when details are off, and this brings them back for the gaps.
void RunningOrderEngine::ShowTeamGapColumns() {
  for (const QString& t : {QStringLiteral("Gap2Us"), QStringLiteral("BehindUs")}) {
    const int col = Col(t);
    if (col >= 0 && grid_.ColWidth(col) == 0) grid_.SetColWidth(col, TextWidth(QStringLiteral("000.0000")) + 5);
  }
}

void RunningOrderEngine::FillRunningOrderGrid() {
  FillDue = false;
  if (Checks.Pause) {
    if (!Caption.contains(u"PAUSED")) Caption.prepend(kPaused);
    return;
  }
  // A fill started from within another would rewrite rows the outer one is working on. It gives up
  // and shows "?" in a floating window's caption.
  if (Filling) {
    SetCaptionFloating(QStringLiteral("?"));
    return;
  }
  if (Checks.BlendLine && HasRows(WorkingOrder)) {
    FillBlendedGrid();
    return;
  }
  FillingGuard guard(Filling);
  const int pCol = Col(QStringLiteral("P-"));
  if (pCol >= 0 && (HasRows(FrozenOrder) ? grid_.ColWidth(pCol) == 0 : grid_.ColWidth(pCol) > 0)) UpdateTitles();
  int64_t postPit = 0;
  // A failure here leaves postPit at 0 and is reported in the caption, and the rows are still
  // filled.
  try {
    postPit = PostPitTime();
  } catch (const std::exception&) {
    Caption = QStringLiteral("Error");
  }
  // The rows go first because this call sets the grid's row count, which the gap walks below use
  // to find the last row.
  FillRows(FrozenOrder, false);

  const int rowCount = std::max({static_cast<int>(FrozenOrder.size()), static_cast<int>(LiveOrder.size()), 4});
  const int teamRow = TeamRow();
  if (Checks.Gap2Us && teamRow > 0) {
    ShowTeamGapColumns();
    WalkGap2Us(Col(QStringLiteral("Gap2Us")), false, teamRow, rowCount, postPit);
    WalkGap2Us(Col(QStringLiteral("BehindUs")), true, teamRow, rowCount, postPit);
  }
}

// The caller has already made sure that WorkingOrder has rows, so the frozen columns have to be
// visible and only a width of 0 needs repair.
void RunningOrderEngine::FillBlendedGrid() {
  const int pCol = Col(QStringLiteral("P-"));
  if (pCol >= 0 && grid_.ColWidth(pCol) == 0) UpdateTitles();
  FillRows(WorkingOrder, true);
}

// Writes both sides of the grid in two steps per row: it gathers what the row's text depends on,
// then writes the cells only if that differs from the last fill. Live cars go to row u and frozen
// ones to row u + v.
void RunningOrderEngine::FillRows(const TRunningOrderArray& frozen, bool blended) {
  const int32_t scale = Scale();
  // Behind a leading safety car the frozen side moves one row down, so the grid gets that row too.
  const int v = (LiveOrder.size() >= 2 && LiveOrder[1].ClassName == u"Safety") ? 1 : 0;
  // With 12 frozen and 11 live entries this is 12. Behind a leading safety car the grid then gets
  // 13 rows, so that frozen entry 11 still has its place in row 12. At least four rows are kept
  // for short orders.
  const int rowCount = std::max({static_cast<int>(frozen.size()), static_cast<int>(LiveOrder.size()), 4});
  grid_.SetRowCount(rowCount + v);
  // Brings the session clock to the units of the cars' ElapsedTime, so the two can be subtracted
  // below.
  const int64_t now = std::llround(BoundSession().DisplaySessionInfo.ElapsedTime * 1000.0 * scale);
  const bool crossingMode = Checks.StartGrid || Checks.Restart;
  // Half a default lap, but no less than 100000: a lap of 900000 gives 450000, one of 150000 gives
  // 100000. A frozen car whose last live crossing is older gets a "*".
  const int64_t staleAfter = std::max<int64_t>(BoundSession().DefaultLap.LapTime / 2, 100000);
  const QStringList frozenTitles = {QStringLiteral("P-"),   QStringLiteral("Gap-"),  QStringLiteral("Nr-"),
                                    QStringLiteral("Lap-"), QStringLiteral("Line-"), QStringLiteral("Elapsed-")};
  // The loop writes the frozen side from row 2 on when it is shifted, so old text in row 1 would
  // stay without this.
  if (v == 1)
    for (const QString& t : frozenTitles) SetCellAt(t, 1, QString(), false);
  const QStringList liveTitles = {QStringLiteral("Nr"),   QString(QChar(0x00B1)),    QStringLiteral("Gap"),
                                  QStringLiteral("Lap"),  QStringLiteral("LastLap"), QStringLiteral("P"),
                                  QStringLiteral("Line"), QStringLiteral("Elapsed"), QStringLiteral("PIC"),
                                  QStringLiteral("CLS"),  QStringLiteral("LSP"),     QStringLiteral("LD")};
  const bool caution = BoundSession().DisplaySessionInfo.FlagStatus.startsWith(u'Y');

  // Holds what the cell texts depend on beyond a single row. A new setting that changes a cell's
  // text has to be added here or to FilledRow; otherwise unchanged rows would keep their old text.
  // The values are given by position and must follow the order of the fields.
  FillLayout layout{Scale(),
                    DisplayPrecision,
                    CurrentSettings().ResultsDigits,
                    GapThreshold,
                    CautionGapThreshold,
                    CurrentSettings().MainOptions.ShowMinutes,
                    Checks.ShowSpeed,
                    caution,
                    blended,
                    crossingMode,
                    HasRows(frozen),
                    v,
                    rowCount,
                    grid_.Row(0),
                    {}};
  layout.ShownCols.reserve(grid_.ColCount());
  for (int c = 0; c < grid_.ColCount(); ++c) layout.ShownCols.push_back(grid_.ColWidth(c) > 0);
  // A different layout makes every remembered row worthless, so forgetting them forces a full
  // rewrite.
  if (!(layout == filledLayout_)) {
    filledLayout_ = std::move(layout);
    filledRows_.clear();
  }
  filledRows_.resize(rowCount);
  rowsWritten_ = 0;

  for (int u = 1; u < rowCount; ++u) {
    // What the row is made of: its cars on both sides, the marks read from their neighbours and
    // from the other side.
    FilledRow inputs;
    // Tells a gathered row from one never filled, so that even a row without cars gets written
    // once.
    inputs.Valid = true;
    inputs.HasFrozen = u < static_cast<int>(frozen.size());
    if (inputs.HasFrozen) {
      const TRunningOrderDetail& f = frozen[u];
      inputs.Frozen = f;
      // A blended fill judges by the line name alone, while a frozen order also counts the stored
      // state.
      if (blended ? InPitLine(f.Line) : (InPitLine(f.Line) || f.State == u"P")) inputs.FrozenMark = QStringLiteral("P");
      if (!blended && !crossingMode && BoundSession().DefaultLap.LapTime > 0) {
        const int32_t live = IndexOfCar(f.Nr, LiveOrder);
        // Index 0 is the placeholder and a negative index means not found, so only 1 and above is
        // a car.
        if (live >= 1 && now - LiveOrder[live].ElapsedTime > staleAfter) inputs.FrozenMark += u'*';
      }
    }
    inputs.HasLive = u < static_cast<int>(LiveOrder.size());
    if (inputs.HasLive) {
      const TRunningOrderDetail& l = LiveOrder[u];
      inputs.Live = l;
      // The code is put in front of the car number, and later tests change earlier results. A flag
      // letter Y with another car in the same frozen row gives "Y*"; a pitted car loses both and
      // gets "P", or "*P" if the frozen order had it on track. StyleKeyOf passes the cell through
      // CarKeyOf before looking the car up, so new codes must suit that too.
      QString& code = inputs.NrCode;
      const QString first = l.LineFlag.left(1);
      if (first.size() == 1 && QStringLiteral("GKRUY").contains(first)) code = first;
      if (HasRows(frozen) && (u >= static_cast<int>(frozen.size()) || frozen[u].Nr != l.Nr)) code += u'*';
      if (InPitLine(l.Line) || l.State == u"P") {
        code = QStringLiteral("P");
        const TRunningOrderArray& against = blended ? FrozenOrder : frozen;
        const int32_t i = IndexOfCar(l.Nr, against);
        if (i >= 1 && !against[i].Line.contains(u'P') && (blended || against[i].State == u"T"))
          code = QStringLiteral("*P");
      }
      // Marks places that disagree with the order on the same lap. If a car in place 5 is followed
      // by one in place 3, the first gets "G" and the second "*". The tests run in rising
      // priority, so a car in place 1 ends with "G" whatever its neighbours are.
      QString& hint = inputs.PlaceHint;
      if (u + 1 < static_cast<int>(LiveOrder.size()) && LiveOrder[u + 1].Position < l.Position &&
          LiveOrder[u + 1].Lap == l.Lap)
        hint = QStringLiteral("G");
      if (u > 1 && l.Position < LiveOrder[u - 1].Position && LiveOrder[u - 1].Lap == l.Lap) hint = QStringLiteral("*");
      if (l.Position == 1) hint = QStringLiteral("G");
    }
    // Marks read from neighbouring rows are part of the inputs, so a change next door is noticed
    // here too.
    if (filledRows_[u] == inputs) continue;
    filledRows_[u] = std::move(inputs);
    const FilledRow& row = filledRows_[u];
    ++rowsWritten_;

    // The count moves with the frozen side: behind a leading safety car, row 2 is numbered 1.
    grid_.SetCell(0, u + v, QString::number(u));
    // The frozen side.
    const int fr = u + v;
    if (!row.HasFrozen) {
      for (const QString& t : frozenTitles) SetCellAt(t, fr, QString(), false);
    } else {
      const TRunningOrderDetail& f = row.Frozen;
      const QString& h = row.FrozenMark;
      // A car that has crossed no line yet has no place, gap or time: empty cells, not zeros.
      const bool frozenRan = !f.Line.isEmpty() || f.ElapsedTime != 0;
      SetCellAt(QStringLiteral("P-"), fr, f.Position > 0 ? QString::number(f.Position) : QString());
      SetCellAt(QStringLiteral("Gap-"), fr, frozenRan ? GapText(f.Gap) : QString());
      SetCellAt(QStringLiteral("Nr-"), fr, h + f.Nr);
      SetCellAt(QStringLiteral("Lap-"), fr, h + QString::number(f.Lap + 1));
      QString line = f.Line;
      // The pit state is shown in the line name, and the test avoids doubling a P that is already
      // there.
      if (!blended && f.State == u"P" && !line.startsWith(u'P')) line.prepend(u'P');
      SetCellAt(QStringLiteral("Line-"), fr, line);
      SetCellAt(QStringLiteral("Elapsed-"), fr, frozenRan ? TimeText(f.ElapsedTime) : QString());
    }
    // The live side.
    if (!row.HasLive) {
      for (const QString& t : liveTitles) SetCellAt(t, u, QString(), false);
      continue;
    }
    const TRunningOrderDetail& l = row.Live;
    SetCellAt(QStringLiteral("Nr"), u, row.NrCode + l.Nr);
    SetCellAt(QString(QChar(0x00B1)), u, QString::number(l.PositionChange));
    QString gapCode;
    // Under caution wide gaps stand out, otherwise close ones do. With a caution threshold of
    // 4000, a gap of 4500 gets "R", 2500 gets "O" and 2000 nothing. With a normal threshold of
    // 1000, 800 gets "R", 1500 gets "Y", and 2000 or a gap of zero or less nothing. A caution
    // threshold of 0 falls back to the normal rule.
    if (caution && CautionGapThreshold > 0) {
      if (l.Gap > CautionGapThreshold)
        gapCode = QStringLiteral("R");
      else if (l.Gap > CautionGapThreshold / 2)
        gapCode = QStringLiteral("O");
    } else if (l.Gap > 0) {
      if (l.Gap < GapThreshold)
        gapCode = QStringLiteral("R");
      else if (l.Gap < 2LL * GapThreshold)
        gapCode = QStringLiteral("Y");
    }
    const bool ran = !l.Line.isEmpty() || l.ElapsedTime != 0;
    SetCellAt(QStringLiteral("Gap"), u, ran ? gapCode + GapText(l.Gap) : QString());
    SetCellAt(QStringLiteral("Lap"), u, QString::number(l.Lap));
    const QString& hint = row.PlaceHint;
    SetCellAt(QStringLiteral("P"), u, l.Position > 0 ? hint + QString::number(l.Position) : QString());
    SetCellAt(QStringLiteral("Line"), u, hint + l.Line + (l.State == u"P" ? QStringLiteral("P") : QString()));
    SetCellAt(QStringLiteral("Elapsed"), u, ran ? hint + TimeText(l.ElapsedTime) : QString());
    SetCellAt(QStringLiteral("PIC"), u, QString::number(l.ClassPosition));
    // Written even while the column is hidden, because StyleKeyOf reads the class from this cell.
    SetCellAt(QStringLiteral("CLS"), u, l.ClassName, false);
    SetCellAt(QStringLiteral("LSP"), u, QString::number(l.LapsSincePit));
    if (!blended) {
      SetCellAt(QStringLiteral("LD"), u, QString::number(l.ClassLapsDown));
      SetCellAt(QStringLiteral("Driver"), u, l.Driver, false);
      SetCellAt(QStringLiteral("LastLap"), u, l.LastLap != 0 ? LastLapText(l.LastLap) : QString());
    }
  }
  WidenToFit(QStringLiteral("CLS"));
}

// Class names longer than the default sample ("GTD PRO") would lose their first letters to the
// right-aligned text; a shown column grows to its widest cell, a hidden one stays hidden.
void RunningOrderEngine::WidenToFit(const QString& title) {
  const int col = Col(title);
  if (!Shown(col)) return;
  // The grid is refilled at every crossing: each distinct text (a handful of classes) is measured once.
  QStringList seen;
  int widest = 0;
  // Starts below the title row, so a long title does not widen the column. The width only grows
  // here; UpdateTitles sets it back to the sample.
  for (int r = 1; r < grid_.RowCount(); ++r) {
    const QString text = grid_.Cell(col, r);
    if (seen.contains(text)) continue;
    seen << text;
    widest = std::max(widest, TextWidth(text) + 5);
  }
  if (widest > grid_.ColWidth(col)) grid_.SetColWidth(col, widest);
}

// The class column's cells hold the live rows' class names (or nothing), so a column widened to
// each rebuild's names is as wide as one widened to each fill's cells.
void RunningOrderEngine::WidenToFitLiveClasses() {
  const int col = Col(QStringLiteral("CLS"));
  if (!Shown(col)) return;
  QStringList seen;
  // Empty cells count in WidenToFit as well, so the smallest width to compare with is that of an
  // empty text plus the margin.
  int widest = TextWidth(QString()) + 5;
  for (size_t u = 1; u < LiveOrder.size(); ++u) {
    const QString& text = LiveOrder[u].ClassName;
    if (seen.contains(text)) continue;
    seen << text;
    widest = std::max(widest, TextWidth(text) + 5);
  }
  if (widest > grid_.ColWidth(col)) grid_.SetColWidth(col, widest);
}

// Adds up the gaps outward from the team car, first down and then up the order, and marks where
// that car would rejoin after a stop of length postPit. With behind set, the cars above it are
// shown a lap later, as if they came up from the rear.
void RunningOrderEngine::WalkGap2Us(int col, bool behind, int teamRow, int rowCount, int64_t postPit) {
  if (col < 0) return;
  // The displayed competitor's lap time is preferred; TeamCarInfo serves when that index is out of
  // range.
  const int64_t lapTime = BoundSession().DisplayCompetitors.InRange(BoundSession().TeamCarIndex)
                              ? BoundSession().DisplayCompetitors[BoundSession().TeamCarIndex].LapTime
                              : BoundSession().TeamCarInfo.LapTime;
  const int last = std::min(static_cast<int>(LiveOrder.size()), rowCount) - 1;
  const int lastGridRow = grid_.RowCount() - 1;
  bool marker = false;
  auto prefix = [&](int row, const QString& mark) { grid_.SetCell(col, row, mark + grid_.Cell(col, row)); };
  try {
    int64_t sum = 0;
    for (int row = teamRow + 1; row <= last; ++row) {
      // Cars on a pit line show "Pit", and their gap is left out of the sum.
      if (LiveOrder[row].Line.contains(u'P')) {
        grid_.SetCell(col, row, QStringLiteral("Pit"));
        continue;
      }
      sum += LiveOrder[row].Gap;
      QString text = GapText(sum);
      // The first car further back than the stop takes gets "--" and the row above it "+": the
      // team car would come out between them. With postPit 30000 and sums of 28000 and 31000, the
      // second row is marked "--" and the first "+". The row above is already written, so the
      // prefix lands on its new text.
      if (Checks.PostPitCar && !marker && (postPit < sum || (!behind && sum < 0 && postPit < sum + lapTime))) {
        marker = true;
        grid_.SetCell(col, row, QStringLiteral("--") + text);
        prefix(row > 1 ? row - 1 : lastGridRow, QStringLiteral("+"));
        continue;
      }
      grid_.SetCell(col, row, text);
    }
    sum = 0;
    for (int row = teamRow - 1; row >= 1; --row) {
      if (LiveOrder[row].Line.contains(u'P')) {
        grid_.SetCell(col, row, QStringLiteral("Pit"));
        continue;
      }
      // A row's gap is measured to the car ahead of it, so the distance to this car is stored in
      // the next row below that is not in the pit. With 1200 in the team row and 800 in the row
      // above it, the two cars ahead show -1200 and -2000. With behind set and a lap of 90000 they
      // show 88800 and 88000.
      int below = row + 1;
      while (below <= last && LiveOrder[below].Line.contains(u'P')) ++below;
      if (below <= last) sum -= LiveOrder[below].Gap;
      const int64_t shown = behind ? sum + lapTime : sum;
      // Reached without a marker when the stop costs more than the gap to every car below. Adding
      // a lap turns the distance ahead into a distance behind, and the first car closer than
      // postPit gets "+", with "--" on the row below it.
      if (Checks.PostPitCar && !marker && sum + lapTime < postPit) {
        marker = true;
        grid_.SetCell(col, row, QStringLiteral("+") + GapText(shown));
        prefix(row + 1 <= lastGridRow ? row + 1 : lastGridRow, QStringLiteral("--"));
        continue;
      }
      grid_.SetCell(col, row, GapText(shown));
    }
    // No car separated the two sides, so the rejoin point lies at the seam between the end of the
    // order and its head.
    if (Checks.PostPitCar && !marker) {
      prefix(lastGridRow, QStringLiteral("+"));
      prefix(1, QStringLiteral("--"));
    }
    // Written last, so that it replaces any prefix the marker left on the team car's own row.
    grid_.SetCell(col, teamRow, QStringLiteral("-.---"));
  } catch (const std::exception&) {
    Caption = QStringLiteral("Error");
  }
}

// ---- Drawing ----

RunningOrderCellInput RunningOrderEngine::StyleInput(int col, int row, const StyleBoard& board) const {
  // Gathers what the style of one cell depends on. The result holds pointers to Checks and to a
  // LiveOrder row, so it has to be used before the rows are rebuilt and must not be stored.
  RunningOrderCellInput in;
  in.Title = grid_.Cell(col, 0);
  in.Text = grid_.Cell(col, row);
  in.Row = row;
  in.Checks = &Checks;
  in.FormColor = board.FormColor;
  in.FontColor = board.FontColor;
  in.TitleColor = board.TitleColor;
  in.TeamCarColor = board.TeamCarColor;
  in.HighlightColor = board.HighlightColor;
  in.PassAroundColor = board.PassAroundColor;
  in.TeamCarNumber = board.TeamCarNumber;
  in.TeamClass = board.TeamClass;
  in.TeamCarList = board.TeamCarList;
  in.Race = board.Race;
  in.DisplayFlag = board.DisplayFlag;
  in.RowsToShade = board.RowsToShade;
  // The title row has no car, so the fields below keep their defaults.
  if (row == 0) return in;
  if (row < static_cast<int>(LiveOrder.size())) in.Live = &LiveOrder[row];
  const StyleRowKey key = StyleKeyOf(row);
  // Columns of the frozen side are styled for the frozen car of the row, which may differ from the
  // live one.
  in.CarKey = CarKeyOf(in.Title.endsWith(u'-') ? key.FrozenNr : key.Nr);
  if (Col(QStringLiteral("CLS")) >= 0) in.ClassCell = key.ClassCell;
  // The colour is looked up only when the style asks for it. The function refers to the session
  // and must not outlive it.
  in.ClassColor = [&session = BoundSession()](const QString& name) {
    return static_cast<TColor>(LoadClassColors(session, name));
  };
  in.CarFound = key.CarFound;
  in.CarClassLapsDown = key.CarClassLapsDown;
  in.CarClass = key.CarClass;
  in.ClassValid = key.ClassValid;
  in.LSPThreshold = key.LSPThreshold;
  return in;
}

// Collects the row's own inputs to its styles; CellStyle compares two such keys to decide whether
// cached styles still hold. Anything new that a style reads from the row or its car has to be
// added here, or old colours would stay.
RunningOrderEngine::StyleRowKey RunningOrderEngine::StyleKeyOf(int row) const {
  StyleRowKey key;
  if (row < static_cast<int>(LiveOrder.size())) {
    key.HasLive = true;
    key.Live = LiveOrder[row];
  }
  const int nrCol = Col(QStringLiteral("Nr"));
  const int frozenCol = Col(QStringLiteral("Nr-"));
  const int clsCol = Col(QStringLiteral("CLS"));
  if (nrCol >= 0) key.Nr = grid_.Cell(nrCol, row);
  if (frozenCol >= 0) key.FrozenNr = grid_.Cell(frozenCol, row);
  if (clsCol >= 0) key.ClassCell = grid_.Cell(clsCol, row);
  // The number in the cell may carry codes such as "P" or "*", so it is reduced to the car's key
  // first. Without an "Nr" column the index is -1 and the row counts as having no car.
  const int32_t index = nrCol >= 0 ? GetCompetitorIndex(BoundSession(), CarKeyOf(key.Nr), -1, false) : -1;
  if (BoundSession().DisplayCompetitors.InRange(index)) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
    key.CarFound = true;
    key.CarIndex = index;
    key.CarClassLapsDown = car.ClassLapsBehindLeader;
    key.CarClass = car.ClassName;
    if (BoundSession().ClassLeaders.InRange(car.ClassNr)) {
      key.ClassValid = true;
      key.LSPThreshold = BoundSession().ClassLeaders[car.ClassNr].LSPThreshold;
    }
  }
  return key;
}

// A snapshot of what all cells of a drawing pass share. Checks is copied, so a switch changed
// later shows up as a difference at the next pass. Titles is not set here; BeginStylePass adds it.
RunningOrderEngine::StyleBoard RunningOrderEngine::StyleBoardNow(TColor fontColor) const {
  StyleBoard board;
  board.Checks = Checks;
  board.FormColor = FormColor;
  board.FontColor = fontColor;
  board.TitleColor = CurrentSettings().TitleColor;
  board.TeamCarColor = CurrentSettings().TeamCarColor;
  board.HighlightColor = CurrentSettings().HighlightColor;
  board.PassAroundColor = CurrentSettings().PassAroundColor;
  board.TeamCarNumber = BoundSession().TeamCarInfo.RegNr;
  board.TeamClass = BoundSession().TeamCarInfo.ClassName;
  board.TeamCarList = CurrentSettings().MainOptions.TeamCars;
  board.Race = BoundSession().DisplaySessionInfo.RunType == u"R";
  board.DisplayFlag = BoundSession().DisplaySessionInfo.FlagStatus;
  board.RowsToShade = CurrentSettings().RowsToShade;
  return board;
}

// Call this before drawing the cells of a pass. Cached rows survive if the board, including the
// titles, is unchanged, and the new pass number makes each row check its own key once more.
void RunningOrderEngine::BeginStylePass(TColor fontColor) {
  StyleBoard board = StyleBoardNow(fontColor);
  board.Titles = grid_.Row(0);
  if (stylePass_ == 0 || !(board == styleBoard_)) {
    styleBoard_ = std::move(board);
    styleRows_.clear();
  }
  ++stylePass_;
  stylesComputed_ = 0;
}

void RunningOrderEngine::ForgetStyles() { styleRows_.clear(); }

// Returns the style of one cell, from the cache where possible. Rows past the live order get a
// default style, while row 0 is accepted even if LiveOrder is empty. Although const, it updates
// the cache and the count of computed styles.
ViewCellStyle RunningOrderEngine::CellStyle(int col, int row, TColor fontColor) const {
  if (row < 0 || row >= static_cast<int>(std::max<size_t>(LiveOrder.size(), 1))) return {};
  // Title cells, calls before the first pass and calls with another font colour are worked out
  // afresh, since the cache holds only what fits the current board.
  const bool kept =
      stylePass_ > 0 && row > 0 && col >= 0 && col < grid_.ColCount() && fontColor == styleBoard_.FontColor;
  if (!kept) {
    if (row > 0) ++stylesComputed_;
    return RunningOrderCellStyle(StyleInput(col, row, StyleBoardNow(fontColor)));
  }
  // The vector must not grow after the reference below is taken, as that would leave it dangling.
  if (styleRows_.size() <= static_cast<size_t>(row)) styleRows_.resize(static_cast<size_t>(row) + 1);
  StyleRow& cached = styleRows_[static_cast<size_t>(row)];
  const size_t cols = static_cast<size_t>(grid_.ColCount());
  if (cached.Pass != stylePass_) {
    // The row's inputs are looked at once a pass; a row whose inputs changed is worked out again.
    StyleRowKey key = StyleKeyOf(row);
    // The column count is tested too, because the cell arrays are indexed by column. Cells are
    // only marked invalid here and are worked out when they are asked for.
    if (cached.Pass == 0 || !(key == cached.Key) || cached.Cells.size() != cols) {
      cached.Key = std::move(key);
      cached.Cells.assign(cols, {});
      cached.Valid.assign(cols, false);
    }
    cached.Pass = stylePass_;
  }
  const size_t c = static_cast<size_t>(col);
  QString text = grid_.Cell(col, row);
  // The text is compared as well as the row's key, because cells such as the team gaps can change
  // without any value in the key changing.
  if (cached.Valid[c] && cached.Cells[c].first == text) return cached.Cells[c].second;
  ++stylesComputed_;
  ViewCellStyle style = RunningOrderCellStyle(StyleInput(col, row, styleBoard_));
  // The text is moved into the cache together with its style, so the next call can tell whether
  // the pair still fits.
  cached.Cells[c] = {std::move(text), style};
  cached.Valid[c] = true;
  return style;
}
