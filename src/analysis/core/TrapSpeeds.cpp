/*
 * Turns the session's section times into a speed trap table: a row per car, or per driver of a
 * car, ranked trap by trap and written to a grid. Refresh drives the run: DefineTable fixes the
 * trap groups, Calculate builds and ranks the rows, Fill writes the texts and SizeColumns sets the
 * widths. A row's cells are indexed by position in groups_, so the groups must be set before the
 * rows are calculated. Titles, GroupOfColumn, SessionBestCell and Fill share a layout of six
 * columns per shown trap, and a change to it has to reach all four.
 */
#include "analysis/core/TrapSpeeds.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "model/LapDetails.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {
// Columns 0 to 5 are fixed. The top speed column, when shown, takes column 6 and moves the first
// trap to column 7.
constexpr int kFirstTrapColumn = 6;

// The digit setting is held between 0 and 3, so a setting of 5 still prints three decimals.
QString SpeedCell(double mph) { return Fixed7(mph, std::clamp(CurrentSettings().ReportDigits, 0, 3)); }
}  // namespace

// Reads the track data afresh on each call, which lets Fill compare the result with groups_ and
// notice a new trap.
std::vector<TrapGroup> TrapSpeedAnalysis::UsedTraps() const {
  std::vector<TrapGroup> traps;
  for (int i = 0; i < BoundSession().TrackData.SpeedTraps.Length(); ++i) {
    const QString name = BoundSession().TrackData.SpeedTraps[i].Name;
    if (name.isEmpty()) continue;
    const int idx = FindSection(BoundSession(), name);
    if (idx < 0 || BoundSession().TrackData.Sections[idx].Length <= 0) continue;
    traps.push_back({name, i, idx, BoundSession().TrackData.Sections[idx].Length,
                     BoundSession().TrackData.Sections[idx].SectionType.contains(u'P')});
  }
  return traps;
}

// The rows go with the groups because their cells are indexed by the old groups, so Calculate has
// to run before the table has rows again.
void TrapSpeedAnalysis::DefineTable() {
  groups_.clear();
  // GroupByName searches the list while it is being built, so of two traps with the same name only
  // the first is kept. The name is the key for sorting and look-up.
  for (const TrapGroup& trap : UsedTraps())
    if (GroupByName(trap.name) < 0) groups_.push_back(trap);
  rows_.clear();
  defined_ = true;
}

int TrapSpeedAnalysis::GroupByName(const QString& name) const {
  for (size_t g = 0; g < groups_.size(); ++g)
    if (groups_[g].name == name) return static_cast<int>(g);
  return -1;
}

QString TrapSpeedAnalysis::Caption(bool floating) const {
  return AnalysisCaption(
      BoundSession(),
      options.byDrivers ? QStringLiteral("F2 - Driver Trap Speeds") : QStringLiteral("F2 - Trap Speeds"), floating);
}

// Counts the track's whole trap list, including traps that UsedTraps leaves out. The answer shifts
// the trap columns, so a grid filled before it changed no longer matches GroupOfColumn.
bool TrapSpeedAnalysis::TopSpeedColumn() const {
  return options.sortByTopSpeed || BoundSession().TrackData.SpeedTraps.Length() > 1;
}

QStringList TrapSpeedAnalysis::Titles() const {
  QStringList titles{QString(),
                     QStringLiteral("P"),
                     QStringLiteral("Nr"),
                     QStringLiteral("Class"),
                     QStringLiteral("Driver"),
                     QStringLiteral("Best Time")};
  // From here on the columns depend on the options. Fill steps its column counter through the same
  // conditions in the same order, and SizeColumns chooses widths by these title texts.
  if (TopSpeedColumn()) titles << QStringLiteral("TopSpeed");
  for (const TrapGroup& group : groups_)
    if (GroupShown(group))
      titles << group.name << QStringLiteral("Delta") << QStringLiteral("R") << QStringLiteral("Lap")
             << QStringLiteral("Elapsed") << QStringLiteral("TOD");
  if (options.byDrivers) titles << QStringLiteral("Rating");
  if (options.engine) titles << QStringLiteral("Engine");
  return titles;
}

// With an empty team class there is nothing to compare with, so every row passes even when the
// option is on.
bool TrapSpeedAnalysis::Takes(const TrapRow& row) const {
  return !(options.excludeOtherClasses && !TeamClass(BoundSession()).isEmpty() && row.cls != TeamClass(BoundSession()));
}

// Starts from nothing each time: row numbers restart at 1 and remembered ratings are dropped. The
// trap groups must already be defined, as each row gets one cell per group.
void TrapSpeedAnalysis::Calculate() {
  rows_.clear();
  ratings.ForgetRatings();
  nextIdx_ = 1;
  const QString team = TeamClass(BoundSession());
  for (int c = 0; c < BoundSession().DisplayCompetitors.Length(); ++c) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    if (SkippedNumber(car.RegNr) || car.Laps == 0) continue;
    if (!options.showAll && !car.Selected) continue;
    // The class boxes count only when the session has at least two class leaders.
    if (BoundSession().ClassLeaders.Length() >= 2 && !classes.Allows(car.ClassName)) continue;
    if (options.excludeOtherClasses && !team.isEmpty() && car.ClassName != team) continue;
    // A car without a positive rank gets no car row, while driver rows are made whatever the rank.
    if (options.byDrivers)
      DriverRows(c);
    else if (car.Rank > 0)
      CarRow(c);
  }
  Rank();
}

// Makes one row with the car's best time at each trap. A cell ends up with a real time, with the
// kNoTime marker, or empty; the marker is ranked last, an empty cell is not ranked, and Fill
// prints neither.
void TrapSpeedAnalysis::CarRow(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  TrapRow row;
  row.idx = nextIdx_++;
  row.rank = options.excludeOtherClasses ? car.ClassRank : car.Rank;
  row.nr = car.RegNr;
  row.cls = car.ClassName;
  row.engine = car.Engine;
  row.driver = CarRowDriver(car);
  row.traps.resize(groups_.size());
  for (size_t g = 0; g < groups_.size(); ++g) {
    const TrapGroup& trap = groups_[g];
    TrapCell& cell = row.traps[g];
    const TSectionTimes* best = nullptr;
    // This way searches the laps one by one, and a trap without any time leaves the cell empty.
    // The other way takes the car's stored best sections.
    if (options.includeInvalidated) {
      for (int k = 0; k < car.LapTimes.Length(); ++k) {
        const TLapTimes& lap = car.LapTimes[k];
        if (trap.section >= lap.SectionTimes.Length() || lap.SectionTimes[trap.section].SectionTime <= 0) continue;
        // The strict comparison keeps the earlier lap when two times are equal.
        if (!best || lap.SectionTimes[trap.section].SectionTime < best->SectionTime)
          best = &lap.SectionTimes[trap.section];
      }
      if (!best) continue;
    } else {
      if (trap.section >= car.BestSections.SectionTimes.Length()) continue;
      best = &car.BestSections.SectionTimes[trap.section];
      // The marker keeps a car without a time in the ranking, behind the cars that have one.
      if (best->SectionTime <= 0) {
        cell.time = kNoTime;
        cell.delta = 0;
        cell.lap = 0;
        cell.elapsed = 0;
        cell.tod = 0;
        continue;
      }
    }
    cell.time = best->SectionTime;
    cell.lap = best->Lap;
    cell.elapsed = best->ElapsedTime;
    cell.tod = best->TOD;
    // A length of 0.1 covered in 2000 ms at a time scale of 1 gives 0.1 / 2000 * 3600000 = 180 per
    // hour. Hidden pit traps are in groups_ too, so they count towards the top speed.
    const double speed = trap.length / best->SectionTime * 3600000.0 * TimeScaleOf(BoundSession().LiveSessionInfo);
    if (row.topSpeed == 0 || speed > row.topSpeed) row.topSpeed = speed;
  }
  row.lapTime = CurrentSettings().MainOptions.TowFilter ? car.BestLap.LapTime : car.FastTime;
  rows_.push_back(std::move(row));
}

// Walks the car's laps once, opening a row at a driver's first accepted lap and improving it with
// later ones. The look-up lives for this call only, so a driver found in two cars gets a row for
// each.
void TrapSpeedAnalysis::DriverRows(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  // Holds indexes and not pointers, because rows_ may move its elements as it grows.
  QHash<QString, size_t> rowOf;
  const double ts = TimeScaleOf(BoundSession().LiveSessionInfo);
  for (int k = 0; k < car.LapTimes.Length(); ++k) {
    const TLapTimes& lap = car.LapTimes[k];
    if (lap.Driver.trimmed().isEmpty()) continue;
    const QString rating = ratings.CachedRatingOf(lap.Driver);
    if (!ratings.Allows(rating)) continue;
    const auto found = rowOf.constFind(lap.Driver);
    if (found == rowOf.cend()) {
      TrapRow row;
      row.idx = nextIdx_++;
      row.rank = options.excludeOtherClasses ? car.ClassRank : car.Rank;
      row.nr = car.RegNr;
      row.cls = car.ClassName;
      row.driver = lap.Driver;
      row.rating = rating;
      row.lapTime = lap.LapTime;
      row.traps.resize(groups_.size());
      for (size_t g = 0; g < groups_.size(); ++g) {
        const TrapGroup& trap = groups_[g];
        TrapCell& cell = row.traps[g];
        // The lap may hold fewer sections than the track, so the index is checked first and a
        // missing section counts as 0.
        const int64_t t = trap.section < lap.SectionTimes.Length() ? lap.SectionTimes[trap.section].SectionTime : 0;
        if (t > 0) {
          cell.time = t;
          cell.lap = k;
          cell.elapsed = lap.SectionTimes[trap.section].ElapsedTime;
          cell.tod = lap.SectionTimes[trap.section].TOD;
          row.topSpeed = std::max(row.topSpeed, trap.length / t * 3600000.0 * ts);
        } else {
          // Zero, unlike the marker, keeps the cell out of the ranking, and a later lap with a
          // positive time replaces it.
          cell.time = 0;
          cell.lap = 0;
          cell.elapsed = 0;
          cell.tod = 0;
        }
      }
      rowOf.insert(lap.Driver, rows_.size());
      rows_.push_back(std::move(row));
      continue;
    }
    TrapRow& row = rows_[found.value()];
    for (size_t g = 0; g < groups_.size(); ++g) {
      const TrapGroup& trap = groups_[g];
      if (trap.section >= lap.SectionTimes.Length()) continue;
      const int64_t t = lap.SectionTimes[trap.section].SectionTime;
      TrapCell& cell = row.traps[g];
      // With 2000 held, another 2000 changes nothing and 1990 replaces the time, lap, elapsed time
      // and time of day together.
      if (t <= 0 || (cell.time && *cell.time > 0 && *cell.time <= t)) continue;
      cell.time = t;
      cell.lap = k;
      cell.elapsed = lap.SectionTimes[trap.section].ElapsedTime;
      cell.tod = lap.SectionTimes[trap.section].TOD;
      row.topSpeed = std::max(row.topSpeed, trap.length / t * 3600000.0 * ts);
    }
    // A row still at 0 takes the next lap's time as it comes; after that only a shorter positive
    // time replaces it. Laps of 0, 92000, 91500 and 0 leave 91500.
    if (!row.lapTime || *row.lapTime == 0 || (lap.LapTime > 0 && lap.LapTime < *row.lapTime)) row.lapTime = lap.LapTime;
  }
}

// Ranks each shown trap by itself, over the rows that have a time and pass the class filter. Old
// ranks are not cleared here, so it relies on the fresh cells Calculate has just built.
void TrapSpeedAnalysis::Rank() {
  const double ts = TimeScaleOf(BoundSession().LiveSessionInfo);
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (!GroupShown(groups_[g])) continue;
    std::vector<size_t> order;
    for (size_t r = 0; r < rows_.size(); ++r) {
      const auto& t = rows_[r].traps[g].time;
      if (t && *t > 0 && Takes(rows_[r])) order.push_back(r);
    }
    // A trap's time carries its speed over its length and may pass the marker of a car without one
    // (a slow speed, a long stand-in length): the marker itself sorts last.
    const auto key = [&](size_t r) {
      const int64_t t = *rows_[r].traps[g].time;
      return t == kNoTime ? std::numeric_limits<int64_t>::max() : t;
    };
    // Equal times keep their row order and still get successive positions, so two cars at 2000
    // become 1 and 2.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    const double best = order.empty() ? 0.0 : static_cast<double>(*rows_[order.front()].traps[g].time);
    int position = 0;
    for (size_t r : order) {
      TrapCell& cell = rows_[r].traps[g];
      cell.rank = ++position;
      // The delta is kept per unit of length, and Fill multiplies it by the trap's length. With a
      // best of 2000 and a time of 2500 it is (1/2500 - 1/2000) * 3600000 = -360, which over a
      // length of 0.1 is 36 slower.
      cell.delta = best > 0 ? (1.0 / *cell.time - 1.0 / best) * 3600000.0 * ts : 0.0;
    }
  }
}

// An empty SortValue stands for a missing value or row, while nullopt says the field itself is
// unknown. Trap names are tried after the fixed names.
std::optional<SortValue> TrapSpeedAnalysis::FieldValue(int row, const QString& field) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return SortValue{};
  const TrapRow& r = rows_[static_cast<size_t>(row)];
  auto num = [](const std::optional<int64_t>& v) -> SortValue {
    return v ? SortValue(static_cast<double>(*v)) : SortValue{};
  };
  auto text = [](const QString& v) -> SortValue { return v.isNull() ? SortValue{} : SortValue(v); };
  if (field == u"IDX") return SortValue(static_cast<double>(r.idx));
  if (field == u"Rank") return num(r.rank);
  if (field == u"Nr") return text(r.nr);
  if (field == u"Class") return text(r.cls);
  if (field == u"Driver") return text(r.driver);
  if (field == u"Rating") return text(r.rating);
  if (field == u"Engine") return text(r.engine);
  if (field == u"LapTime") return num(r.lapTime);
  if (field == u"TopSpeed") return SortValue(r.topSpeed);
  const int g = GroupByName(field);
  if (g >= 0) return num(r.traps[static_cast<size_t>(g)].time);
  return std::nullopt;
}

std::vector<int> TrapSpeedAnalysis::Order() const {
  QStringList keys = SortKeyList(sort);
  // Sorting by top speed puts the fastest first and keeps only the first chosen key, to settle
  // ties.
  if (options.sortByTopSpeed) keys = QStringList{QStringLiteral("TopSpeed DESC"), sort.first};
  return SortedOrder(static_cast<int>(rows_.size()), keys,
                     [this](int row, const QString& field) { return FieldValue(row, field); });
}

// Hidden pit traps have no columns and so do not advance the counter. With the top speed column
// shown, the first shown trap owns columns 7 to 12 and the second 13 to 18.
int TrapSpeedAnalysis::GroupOfColumn(int col) const {
  int c = TopSpeedColumn() ? kFirstTrapColumn + 1 : kFirstTrapColumn;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (!GroupShown(groups_[g])) continue;
    if (col >= c && col < c + 6) return static_cast<int>(g);
    c += 6;
  }
  return -1;
}

QString TrapSpeedAnalysis::SortKeyOfColumn(const CellTable& grid, int col) const {
  switch (col) {
    case 1: return QStringLiteral("Rank");
    case 2: return QStringLiteral("Nr");
    case 3: return QStringLiteral("Class");
    case 4: return QStringLiteral("Driver");
    case 5: return QStringLiteral("LapTime");
    default: break;
  }
  // Column 6 can be the top speed or the first trap, so the title decides. Any column of a trap's
  // block sorts by that trap's time.
  if (grid.Cell(col, 0) == u"TopSpeed") return QStringLiteral("TopSpeed");
  const int g = GroupOfColumn(col);
  return g >= 0 ? groups_[static_cast<size_t>(g)].name : QStringLiteral("Rank");
}

bool TrapSpeedAnalysis::SessionBestCell(const CellTable& grid, int col, int row) const {
  if (GroupOfColumn(col) < 0) return false;
  // Steps back to the first column of the block, whose third column holds the rank. With traps
  // starting at 7, column 16 gives 16 - 9 % 6 = 13, and the rank is read from column 15.
  const int first = col - (col - (TopSpeedColumn() ? kFirstTrapColumn + 1 : kFirstTrapColumn)) % 6;
  return grid.Cell(first + 2, row) == u"1";
}

void TrapSpeedAnalysis::Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width) {
  if (rebuild || !defined_) DefineTable();
  Calculate();
  const bool empty = std::none_of(rows_.begin(), rows_.end(), [this](const TrapRow& row) { return Takes(row); });
  // The switch to all cars stays on in the options afterwards. It also ends the recursion, since
  // the second pass cannot enter this branch again.
  if (empty && !options.showAll) {
    options.showAll = true;
    Refresh(false, grid, width);
    return;
  }
  if (Fill(grid, width)) SizeColumns(grid, width);
}

bool TrapSpeedAnalysis::Fill(CellTable& grid, const std::function<int(const QString&)>& width) {
  if (!defined_) return false;
  // A trap the track gained since the table was defined: rebuild at once.
  for (const TrapGroup& trap : UsedTraps())
    if (GroupByName(trap.name) < 0) {
      // The nested Refresh redefines the table, then fills and sizes the grid. Returning false
      // keeps the outer Refresh from sizing it a second time.
      Refresh(true, grid, width);
      return false;
    }
  const QStringList titles = Titles();
  std::vector<int> order;
  for (int r : Order())
    if (Takes(rows_[static_cast<size_t>(r)])) order.push_back(r);
  grid.SetFixedRows(1);
  grid.SetColCount(static_cast<int>(titles.size()));
  // There is at least one row below the titles, even with nothing to show: no rows give a count of
  // 2, five rows give 6.
  grid.SetRowCount(static_cast<int>(order.size()) + 1 < 2 ? 2 : static_cast<int>(order.size()) + 1);
  grid.SetRow(0, titles);
  grid.ClearBelowTitles();
  const double ts = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int decimals =
      std::max(0, std::min(CurrentSettings().ReportDigits, BoundSession().DisplaySessionInfo.TimeDigits));
  const int liveDigits = std::max(0, BoundSession().LiveSessionInfo.TimeDigits);
  const bool topColumn = TopSpeedColumn();
  int gridRow = 0;
  for (int r : order) {
    const TrapRow& row = rows_[static_cast<size_t>(r)];
    ++gridRow;
    grid.SetCell(0, gridRow, QString::number(row.idx));
    if (row.rank) grid.SetCell(1, gridRow, QString::number(*row.rank));
    grid.SetCell(2, gridRow, row.nr);
    grid.SetCell(3, gridRow, row.cls);
    grid.SetCell(4, gridRow, row.driver);
    const int64_t lapTime = row.lapTime.value_or(0);
    // A missing lap time, or one of about an hour or more, leaves the cell blank.
    if (lapTime > 0 && lapTime < 3599999 * ts) {
      const double seconds = lapTime / 1000.0 / TimeScaleOf(BoundSession().DisplaySessionInfo);
      grid.SetCell(5, gridRow,
                   CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, decimals, seconds)
                                                             : Fixed7(seconds, decimals));
    }
    int c = kFirstTrapColumn;
    if (topColumn) {
      if (row.topSpeed > 0) grid.SetCell(c, gridRow, SpeedCell(SpeedDistance(BoundSession(), row.topSpeed)));
      ++c;
    }
    for (size_t g = 0; g < groups_.size(); ++g) {
      const TrapGroup& trap = groups_[g];
      if (!GroupShown(trap)) continue;
      const TrapCell& cell = row.traps[g];
      // A cell without a real time stays blank, but the counter still moves on by six, so later
      // traps keep their columns.
      if (cell.time && *cell.time > 0 && *cell.time != kNoTime) {
        grid.SetCell(c, gridRow, SpeedCell(SpeedOf(BoundSession(), trap.length, static_cast<double>(*cell.time))));
        grid.SetCell(c + 1, gridRow, SpeedCell(SpeedDistance(BoundSession(), trap.length) * cell.delta.value_or(0)));
        // N/A shows up when the trap was not ranked by the last Calculate, for example if pit
        // traps were switched on since.
        grid.SetCell(c + 2, gridRow, cell.rank ? QString::number(*cell.rank) : QStringLiteral("N/A"));
        if (cell.lap) grid.SetCell(c + 3, gridRow, QString::number(*cell.lap));
        if (cell.elapsed)
          grid.SetCell(c + 4, gridRow, SecondsToTimeText(true, liveDigits, *cell.elapsed / 1000.0 / ts));
        // A time of day the feed did not give (an imported file's) comes from the session's start,
        // else the cell stays empty.
        const int64_t tod = cell.tod && *cell.tod > 0           ? *cell.tod
                            : cell.elapsed && *cell.elapsed > 0 ? TimeOfDayAt(BoundSession(), *cell.elapsed)
                                                                : -1;
        if (tod >= 0) grid.SetCell(c + 5, gridRow, SecondsToTimeText(true, liveDigits, tod / 1000.0 / ts));
      }
      c += 6;
    }
    if (options.byDrivers) grid.SetCell(c++, gridRow, row.rating);
    if (options.engine) grid.SetCell(c++, gridRow, row.engine);
  }
  // SizeColumns collapses the Rating column when no listed row has a rating, so Fill has to run
  // before it.
  ratingSeen_ = std::any_of(order.begin(), order.end(),
                            [this](int r) { return !rows_[static_cast<size_t>(r)].rating.isEmpty(); });
  return true;
}

void TrapSpeedAnalysis::SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const {
  auto w = [&](const QString& sample) { return width(sample) + 4; };
  for (int col = 0; col < grid.ColCount(); ++col) {
    const QString title = grid.Cell(col, 0);
    int size = w(QStringLiteral("0000.000"));
    switch (col) {
      case 0: size = 0; break;
      case 1: size = w(QStringLiteral("XX")); break;
      case 2: size = w(QStringLiteral("XXXX")); break;
      case 3: size = ClassColumnWidth(BoundSession(), w); break;
      case 4:
        size = w(QString(15, u'X'));
        for (int row = 0; row < grid.RowCount(); ++row) size = std::max(size, w(grid.Cell(col, row)));
        break;
      case 5: size = std::max(w(QStringLiteral("0:00.000")), w(title)); break;
      // Lap, Elapsed and TOD are hidden by a width of 0 and not left out, which keeps every shown
      // trap at six columns whatever the options.
      default:
        if (title == u"R")
          size = w(QStringLiteral("00"));
        else if (title == u"Lap")
          size = options.includeLap ? w(QStringLiteral("XXX")) : 0;
        else if (title == u"Elapsed")
          size = options.includeElapsed ? w(QStringLiteral("00:00:00.0000")) : 0;
        else if (title == u"TOD")
          size = options.includeTOD ? w(QStringLiteral("00:00:00.0000")) : 0;
        else if (title == u"Rating")
          size = ratingSeen_ ? w(QString(10, u'X')) : 0;
        else if (title == u"Engine")
          size = w(QString(10, u'X'));
        break;
    }
    grid.SetColWidth(col, size);
  }
}
