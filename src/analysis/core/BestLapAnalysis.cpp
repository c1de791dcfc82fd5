/*
 * Builds the best-lap table, with one row per car or per driver, from the session in memory or
 * from the session database, and writes it as text into a grid. Refresh runs the chain:
 * DefineTable fixes the section fields, Calculate picks the reference lap, fills rows_ and ranks
 * them, Fill sorts and formats, and SizeColumns hides columns by giving them zero width. Each
 * row's sections vector runs parallel to fieldNames_ and fieldSections_, so the fields must be
 * defined before rows are made. Sorting, session-best and heat-map queries later read the grid
 * back by title and column position, which ties them to the layout of Titles. Invalidating or
 * resetting laps changes the session's cars and not rows_, so the table shows it only after
 * another Refresh.
 */
#include "analysis/core/BestLapAnalysis.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/BestLaps.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/SortedOrders.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {

// The gap a lap was run at on the straights; unset when no car was measured near (a lap without a
// gap counts as one a lap long).
OptI64 TowGap(int64_t gapOnStraights, int64_t lapTime) {
  return gapOnStraights > 0 && gapOnStraights < lapTime ? OptI64(gapOnStraights) : OptI64();
}

bool ValidCar(Session& session, int index) { return index >= 0 && index < session.DisplayCompetitors.Length(); }

// This test is stricter than HasField: a "P" anywhere in the type rules the section out of times,
// deltas and ranks.
bool Participates(const QString& type) {
  return (type.contains(u'S') || type.contains(u'C') || type.contains(u'I') || type.contains(u'T')) &&
         !type.contains(u'P');
}

// Here "P" rules out only a plain "S" section. A type such as "TP" gets a field but does not
// participate, so its cells stay unset.
bool HasField(const QString& type) {
  return (type.contains(u'S') && !type.contains(u'P')) || type.contains(u'C') || type.contains(u'T') ||
         type.contains(u'I');
}

// A missing entry reads as 0, which the callers treat like a section without a time because they
// ask for at least 1.
int64_t SectionTimeOf(const TLapTimes& lap, int index) {
  return index >= 0 && index < lap.SectionTimes.Length() ? lap.SectionTimes[index].SectionTime : 0;
}

double TimeScale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

}  // namespace

// Two or more standard sections switch the whole table to section columns. Titles, widths, sort
// keys and the session-best test all depend on this answer, so it must stay the same between
// filling the grid and reading it back.
bool BestLapAnalysis::SectionLayout() const {
  int standard = 0;
  for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i) {
    const QString& type = BoundSession().TrackData.Sections[i].SectionType;
    if (type.contains(u'S') && !type.contains(u'P')) ++standard;
  }
  return standard >= 2;
}

// The sections that get a group of three columns, as indexes into the track's sections in track
// order. The list is empty without the section layout, so callers can loop over it without asking
// first.
std::vector<int> BestLapAnalysis::ListedSections() const {
  std::vector<int> listed;
  if (!SectionLayout()) return listed;
  for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i) {
    const TSectionData& s = BoundSession().TrackData.Sections[i];
    if (Participates(s.SectionType) && s.Length > 0 && s.Name != u"STOPTIME" &&
        FindSection(BoundSession(), s.Name) >= 0)
      listed.push_back(i);
  }
  return listed;
}

void BestLapAnalysis::DefineTable() {
  fieldNames_.clear();
  fieldSections_.clear();
  // A track with a single section gets no fields at all, and the rows then carry empty sections
  // vectors.
  if (BoundSession().TrackData.Sections.Length() > 1)
    for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i) {
      const TSectionData& s = BoundSession().TrackData.Sections[i];
      // Fields are found by name, so the first section of a name keeps the field and later ones of
      // that name are passed over.
      if (!HasField(s.SectionType) || fieldNames_.contains(s.Name)) continue;
      fieldNames_ << s.Name;
      fieldSections_.push_back(i);
    }
  // Old rows have section vectors sized for the previous field list and would be indexed wrongly
  // against the new one.
  rows_.clear();
  defined_ = true;
}

QString BestLapAnalysis::Caption(bool floating) const {
  if (CurrentSettings().MainOptions.TowFilter) {
    // The threshold is stored like a lap time, so it is turned into seconds the same way: 1500 at
    // a scale of 1 is 1.5.
    const double threshold = CurrentSettings().TowThreshold / 1000.0 / TimeScaleOf(BoundSession().LiveSessionInfo);
    // With floating passed as false, AnalysisCaption returns the bare stem, which lets the
    // threshold stand before the session code. The rest is therefore put together here.
    return AnalysisCaption(BoundSession(), QStringLiteral("F4 - Best Non-Tow Lap Analysis"), false) +
           (floating && BoundSession().DisplaySessionInfo.ElapsedTime > 0
                ? QStringLiteral(" (") + Fixed7(threshold, 2) + QStringLiteral(" ) [") +
                      BoundSession().DisplaySessionInfo.SessionCode + QStringLiteral(" at ") +
                      SecondsToTimeText(true, 3, BoundSession().DisplaySessionInfo.ElapsedTime) + u']'
                : QString());
  }
  return AnalysisCaption(
      BoundSession(),
      options.byDrivers ? QStringLiteral("F4 - Driver Best Lap Analysis") : QStringLiteral("F4 - Best Lap Analysis"),
      floating);
}

// Chooses the lap that car deltas, and normally section deltas, are measured against. With other
// classes excluded it is the best lap of the team's class leader; otherwise it comes from the
// leading car of an order. SessionBestLap is the last resort on both paths. It has to run before
// any row is made, since CarRow subtracts this lap.
void BestLapAnalysis::ChooseReferenceLap() {
  // A car's best lap is read from its lap list, which its later fields reach.
  const auto bestOf = [this](int32_t car) -> const TLapTimes& {
    return FastLapRecord(BoundSession().DisplayCompetitors[car]);
  };
  const bool race = BoundSession().DisplaySessionInfo.RunType == u"R";
  // The orders are read from index 1 for the first place, hence the length above 1. The car index
  // in the entry is checked too, as it may not point at a car.
  const bool orderHasLeader = BoundSession().DisplayOrder.Length() > 1 &&
                              ValidCar(BoundSession(), BoundSession().DisplayOrder[1].CompetitorIndex);
  const bool bestOrderHasLeader = BoundSession().BestLapOrder.Length() > 1 &&
                                  ValidCar(BoundSession(), BoundSession().BestLapOrder[1].CompetitorIndex);
  const int teamNr = BoundSession().TeamCarInfo.ClassNr;
  if (options.excludeOtherClasses && !BoundSession().TeamCarInfo.RegNr.isEmpty() && teamNr >= 0 &&
      teamNr < BoundSession().ClassLeaders.Length()) {
    const int leader = BoundSession().ClassLeaders[teamNr].LeaderIndex;
    if (ValidCar(BoundSession(), leader)) {
      referenceLap = CurrentSettings().MainOptions.TowFilter ? BoundSession().DisplayCompetitors[leader].NTFBestLap
                                                             : bestOf(leader);
    } else if (orderHasLeader) {
      const TCompetitorInfo& first = BoundSession().DisplayCompetitors[BoundSession().DisplayOrder[1].CompetitorIndex];
      // When RunType is "R" the first car in the display order need not hold the fastest lap, so
      // the best-lap order is asked. For other run types, or without such an order, the first car
      // of the display order serves.
      if (BoundSession().BestLapOrder.Length() < 2 || !race)
        referenceLap = CurrentSettings().MainOptions.TowFilter ? first.NTFBestLap : FastLapRecord(first);
      else
        referenceLap =
            bestOrderHasLeader ? bestOf(BoundSession().BestLapOrder[1].CompetitorIndex) : FastLapRecord(first);
    } else {
      referenceLap = BoundSession().SessionBestLap;
    }
    return;
  }
  // The leader's best lap counts only when it has an entry for each section of the track; a
  // partial lap would leave section deltas without a reference.
  if (orderHasLeader && bestOf(BoundSession().DisplayOrder[1].CompetitorIndex).SectionTimes.Length() ==
                            BoundSession().TrackData.Sections.Length()) {
    if (CurrentSettings().MainOptions.TowFilter && BoundSession().ValidLapOrder.Length() > 2 &&
        ValidCar(BoundSession(), BoundSession().ValidLapOrder[1].CompetitorIndex))
      referenceLap = BoundSession().DisplayCompetitors[BoundSession().ValidLapOrder[1].CompetitorIndex].NTFBestLap;
    else if (BoundSession().BestLapOrder.Length() < 2 || !race || !bestOrderHasLeader)
      referenceLap = bestOf(BoundSession().DisplayOrder[1].CompetitorIndex);
    else
      referenceLap = bestOf(BoundSession().BestLapOrder[1].CompetitorIndex);
    return;
  }
  referenceLap = BoundSession().SessionBestLap;
}

// With no team class known, each row passes. Ranking and Fill share this test, so the places are
// counted over the same classes that are shown.
bool BestLapAnalysis::Takes(const BestLapRow& row) const {
  return !(options.excludeOtherClasses && !TeamClass(BoundSession()).isEmpty() && row.cls != TeamClass(BoundSession()));
}

// Writes one lap's section times into the row's cells. With carMode the deltas and ranks come from
// the reference lap and the lap itself; without it they start at 0. RankSections runs at the end
// of Calculate and replaces both for the cells it ranks.
void BestLapAnalysis::WriteSections(BestLapRow& row, const TLapTimes& lap, bool carMode) {
  if (!SectionLayout()) return;
  const double ts = TimeScale(BoundSession());
  for (int f = 0; f < fieldNames_.size(); ++f) {
    const int i = fieldSections_[static_cast<size_t>(f)];
    // The track may have lost sections since DefineTable stored these indexes.
    if (i >= BoundSession().TrackData.Sections.Length()) continue;
    const TSectionData& section = BoundSession().TrackData.Sections[i];
    if (!Participates(section.SectionType)) continue;
    BestLapCell& cell = row.sections[static_cast<size_t>(f)];
    const int64_t t = SectionTimeOf(lap, i);
    if (!carMode) {
      if (i < lap.SectionTimes.Length())
        cell.time = t;
      else if (!cell.time)
        cell.time = 0;
      // A driver's row can be written several times as faster laps turn up, so values that are
      // already there are left alone.
      if (!cell.delta) cell.delta = 0;
      if (!cell.rank) cell.rank = 0;
      continue;
    }
    if (i < lap.SectionTimes.Length() && t >= 1 && i < referenceLap.SectionTimes.Length()) {
      const int64_t r = referenceLap.SectionTimes[i].SectionTime;
      cell.time = t;
      // A speed delta is held in thousandths of the speed unit and is positive when faster. For
      // half a mile in 9000 against 10000 at scale 1, the speeds are 200 and 180 and the delta is
      // 20000. A time delta is the other way round: negative means faster.
      if (options.showSpeed || section.SectionType.contains(u'T'))
        cell.delta =
            r < 1
                ? 0
                : Round((1.0 / t - 1.0 / r) * SpeedDistance(BoundSession(), section.Length) * 3600000.0 * ts * 1000.0);
      else
        cell.delta = t - r;
      cell.rank = lap.SectionTimes[i].Rank;
    } else {
      // The marker keeps the section apart from a real time: RankSections sorts it last and Fill
      // shows nothing for it.
      cell.time = kNoSectionTime;
      cell.delta = 0;
      cell.rank = 0;
    }
  }
}

// Adds the row of one car. The caller passes a valid index, and referenceLap must already be
// chosen.
void BestLapAnalysis::CarRow(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  BestLapRow row;
  row.idx = nextIdx_++;
  // The first option that applies decides: class rank, then the rank under the tow filter, then
  // the qualifying position, then the overall rank.
  row.rank = options.excludeOtherClasses               ? car.ClassRank
             : CurrentSettings().MainOptions.TowFilter ? car.NTR
             : options.combineQualifying               ? car.QualifyingPosition
                                                       : car.Rank;
  // The sort compares this field as text, so the leading blanks put 7 before 12.
  row.no = PadLeft(car.RegNr, 3, QStringLiteral(" "));
  row.cls = car.ClassName;
  row.driver = car.LastName.trimmed();
  // The best lap: a last lap can be the best one, so the bound is the lap list.
  TLapTimes empty;
  // The pointer starts at an empty lap so that it is valid even when FastLap lies outside the lap
  // list.
  const TLapTimes* lap = &empty;
  int lapNumber = 0;
  if (CurrentSettings().MainOptions.TowFilter) {
    lap = &car.NTFBestLap;
    lapNumber = car.NTFLap;
  } else if (car.FastLap >= 0 && car.FastLap < car.LapTimes.Length()) {
    lap = &car.LapTimes[car.FastLap];
    lapNumber = car.FastLap;
  }
  // The driver recorded with the best lap replaces the car's own name, as another driver may have
  // driven it.
  if (!lap->Driver.trimmed().isEmpty()) row.driver = lap->Driver.trimmed();
  row.bestTime = lap->LapTime;
  row.delta = lap->LapTime - referenceLap.LapTime;
  row.average = car.AverageLapTime;
  row.engine = car.Engine;
  row.sections.resize(static_cast<size_t>(fieldNames_.size()));
  WriteSections(row, *lap, true);
  row.fl = lapNumber;
  row.tow = TowGap(lap->MinGapOnStraights, lap->LapTime);
  row.elapsed = lap->ElapsedTime;
  // From this limit up the field stays unset, which shows as a blank cell and sorts with the
  // nulls.
  if (lap->TOD < 864000000) row.tod = lap->TOD;
  row.laps = car.Laps;
  row.lapTime = car.LapTime;
  // The difference is negative when the current lap is the faster one; lapText in Fill shows
  // nothing for values that are not positive.
  row.fltDelta = car.LapTime - lap->LapTime;
  row.pts = car.Points;
  row.pTime = car.PrevBestTime;
  row.ptDelta = car.LapTime - car.PrevBestTime;
  rows_.push_back(std::move(row));
}

// Makes one row for each driver found in the car's laps and keeps that driver's fastest lap in it.
// Allows is called for each named driver, which also creates the menu items for new ratings. Rank
// and delta are settled later by RankDrivers, once the rows of all cars exist.
void BestLapAnalysis::DriverRows(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  // Holds row indexes and not pointers, because rows_ can move as it grows. The map belongs to
  // this one car, so a driver who shares two cars gets a row in each.
  QHash<QString, size_t> rowOf;
  // Every lap of the list, the last one included.
  for (int k = 0; k < car.LapTimes.Length(); ++k) {
    const TLapTimes& lap = car.LapTimes[k];
    const QString driver = lap.Driver.trimmed();
    if (driver.isEmpty()) continue;
    const QString rating = ratings.CachedRatingOf(driver);
    if (!ratings.Allows(rating)) continue;
    const auto found = rowOf.constFind(driver);
    if (found != rowOf.cend()) {
      BestLapRow& row = rows_[found.value()];
      // Only a strictly faster lap replaces the row's lap. With times 0, 92000, 91500 and 93000 at
      // indexes 0 to 3, the row is made at 1, updated at 2 and left alone at 3, so fl ends as 2.
      if (lap.LapTime > 0 && (row.bestTime.value_or(0) == 0 || lap.LapTime < *row.bestTime)) {
        row.bestTime = lap.LapTime;
        WriteSections(row, lap, false);
        row.fl = k;
        row.tow = TowGap(lap.MinGapOnStraights, lap.LapTime);
        row.elapsed = lap.ElapsedTime;
        row.tod = lap.TOD;
      }
      continue;
    }
    // A driver's row is not started by a lap without a time, so a row that exists has a positive
    // best time from the beginning.
    if (lap.LapTime <= 0 || car.Rank <= 0) continue;
    BestLapRow row;
    row.idx = nextIdx_++;
    row.rank = options.excludeOtherClasses               ? car.ClassRank
               : CurrentSettings().MainOptions.TowFilter ? car.NTR
                                                         : car.Rank;
    row.no = car.RegNr;
    row.cls = car.ClassName;
    row.driver = driver;
    row.rating = rating;
    row.bestTime = lap.LapTime;
    row.sections.resize(static_cast<size_t>(fieldNames_.size()));
    WriteSections(row, lap, false);
    row.fl = k;
    row.tow = TowGap(lap.MinGapOnStraights, lap.LapTime);
    row.elapsed = lap.ElapsedTime;
    row.tod = lap.TOD;
    // The size before push_back is the index the new row is about to get, so these two lines must
    // keep their order.
    rowOf.insert(driver, rows_.size());
    rows_.push_back(std::move(row));
  }
}

// Fills the rows from the stored session log instead of the cars in memory. One query lists the
// cars or drivers, a second finds the best lap of each, and a third reads that lap's sections.
// Without an open database no rows are made.
void BestLapAnalysis::DatabaseFill() {
  if (!SessionDb().TnSDatabase) return;
  SqliteStatement list;
  list.Prepare(*SessionDb().TnSDatabase, options.byDrivers
                                             ? QStringLiteral("SELECT DISTINCT Number, Driver, Class FROM SessionLog")
                                             : QStringLiteral("SELECT DISTINCT Number, Class FROM Competitors"));
  QString lapSql = QStringLiteral(
      "SELECT LapTime, Laps, MinGapOnStraights, ElapsedTime, TOD, SessionCode, Driver FROM SessionLog"
      " WHERE Number=?1");
  // The second parameter exists only in the driver form of the query, so the binding in the loop
  // has to follow the same option.
  if (options.byDrivers) lapSql += QStringLiteral(" AND Driver=?2");
  lapSql += QStringLiteral(" AND LapTime>0 AND Laps IS NOT NULL AND LapTime>=FastTime");
  if (CurrentSettings().MainOptions.TowFilter)
    lapSql += QStringLiteral(" AND MinGapOnStraights>") + QString::number(CurrentSettings().TowThreshold);
  // Ascending order with a limit of one row makes the first step return the fastest lap that meets
  // the conditions.
  lapSql += QStringLiteral(" ORDER BY LapTime ASC LIMIT 1");
  SqliteStatement lapQuery;
  lapQuery.Prepare(*SessionDb().TnSDatabase, lapSql);
  // A car's section rows of one lap, found through its section index.
  EnsureSessionIndex(*SessionDb().TnSDatabase, SessionDb().SectionLogTable, QStringLiteral("CarSection"));
  SqliteStatement sections;
  sections.Prepare(
      *SessionDb().TnSDatabase,
      QStringLiteral("SELECT Section, SectionTime FROM SectionLog WHERE SessionCode=?1 AND Number=?2 AND Lap=?3"));
  const QString team = TeamClass(BoundSession());
  int64_t w = 0;
  while (list.Step()) {
    const QString number = list.Text(0);
    const QString driver = options.byDrivers ? list.Text(1) : QString();
    const QString cls = list.Text(options.byDrivers ? 2 : 1);
    // A car of the file that the live session lacks is looked up, never made.
    int index = GetCompetitorIndex(BoundSession(), number.trimmed(), -1, false);
    // An index outside the list becomes -1, so the next test can treat the car as absent from the
    // session in memory.
    if (!ValidCar(BoundSession(), index)) index = -1;
    // A car known only to the database cannot be selected, so it appears only when all cars are
    // shown.
    if (!options.showAll && (index < 0 || !BoundSession().DisplayCompetitors[index].Selected)) continue;
    if (!classes.Allows(cls)) continue;
    if (options.excludeOtherClasses && !team.isEmpty() && cls != team) continue;
    if (SkippedNumber(number)) continue;
    // The statement is reused for each car, so it is reset before new values are bound.
    lapQuery.Reset();
    lapQuery.BindText(1, number);
    if (options.byDrivers) lapQuery.BindText(2, driver);
    if (!lapQuery.Step()) continue;
    BestLapRow row;
    row.idx = nextIdx_++;
    row.no = number;
    row.cls = cls;
    row.driver = lapQuery.Text(6);
    row.rating = RatingChecks::RatingOf(row.driver);
    row.bestTime = lapQuery.Int64(0);
    row.fl = lapQuery.Int64(1);
    if (!lapQuery.IsNull(2)) row.tow = TowGap(lapQuery.Int64(2), lapQuery.Int64(0));
    if (!lapQuery.IsNull(3)) row.elapsed = lapQuery.Int64(3);
    if (!lapQuery.IsNull(4)) row.tod = lapQuery.Int64(4);
    row.sessionCode = lapQuery.Text(5);
    // The query admits only positive lap times, so 0 can stand for no fastest lap found yet.
    if (w == 0 || *row.bestTime < w) w = *row.bestTime;
    row.sections.resize(static_cast<size_t>(fieldNames_.size()));
    QHash<QString, int64_t> times;
    sections.Reset();
    sections.BindText(1, row.sessionCode);
    sections.BindText(2, number);
    sections.BindInt64(3, *row.fl);
    // If a section was logged more than once for the lap, the first row read is kept. A null time
    // is stored as 0.
    while (sections.Step())
      if (!times.contains(sections.Text(0))) times.insert(sections.Text(0), sections.IsNull(1) ? 0 : sections.Int64(1));
    for (int f = 0; f < fieldNames_.size(); ++f) {
      const int i = fieldSections_[static_cast<size_t>(f)];
      if (i >= BoundSession().TrackData.Sections.Length() ||
          !Participates(BoundSession().TrackData.Sections[i].SectionType))
        continue;
      BestLapCell& cell = row.sections[static_cast<size_t>(f)];
      // A section missing from the log reads as 0, which RankSections leaves unranked and Fill
      // leaves blank.
      cell.time = times.value(fieldNames_[f], 0);
      cell.delta = 0;
      cell.rank = 0;
    }
    rows_.push_back(std::move(row));
  }
  std::vector<size_t> order(rows_.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = r;
  // Indexes are sorted and not the rows, so rows_ stays in query order and idx keeps matching it.
  // Best times of 90000, 90500 and 91000 get ranks 1 to 3 and deltas 0, 500 and 1000.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return *rows_[a].bestTime < *rows_[b].bestTime; });
  int position = 0;
  for (size_t r : order) {
    rows_[r].rank = ++position;
    rows_[r].delta = *rows_[r].bestTime - w;
  }
}

// Rebuilds the rows from nothing. The reference lap is chosen before the rows because CarRow needs
// it, and ranking comes last because places and deltas depend on the complete set of rows.
void BestLapAnalysis::Calculate() {
  rows_.clear();
  // Drops the cached ratings, so a change in the driver file is picked up at the next refresh.
  ratings.ForgetRatings();
  nextIdx_ = 1;
  ChooseReferenceLap();
  if (options.useDatabase) {
    DatabaseFill();
  } else {
    const QString team = TeamClass(BoundSession());
    for (int c = 0; c < BoundSession().DisplayCompetitors.Length(); ++c) {
      const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
      if (!options.showAll && !car.Selected) continue;
      // The class checks apply only when the session has at least two class leader entries.
      if (BoundSession().ClassLeaders.Length() >= 2 && !classes.Allows(car.ClassName)) continue;
      if (options.excludeOtherClasses && !team.isEmpty() && car.ClassName != team) continue;
      // A pace car is skipped by "P", as everywhere else.
      if (SkippedNumber(car.RegNr) || car.Rank < 1) continue;
      if (options.byDrivers)
        DriverRows(c);
      else
        CarRow(c);
    }
  }
  // Runs for driver rows from either source and replaces the ranks the fill has set, counting only
  // the rows that Takes accepts.
  if (options.byDrivers) RankDrivers();
  RankSections();
}

// Ranks drivers by best time and measures each against the fastest driver, not against
// referenceLap. Equal times get consecutive places in row order, and rows that Takes refuses keep
// what the fill gave them.
void BestLapAnalysis::RankDrivers() {
  std::vector<size_t> order;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (Takes(rows_[r]) && rows_[r].bestTime) order.push_back(r);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return *rows_[a].bestTime < *rows_[b].bestTime; });
  const int64_t w = order.empty() ? 0 : *rows_[order.front()].bestTime;
  int position = 0;
  for (size_t r : order) {
    rows_[r].delta = *rows_[r].bestTime - w;
    rows_[r].rank = ++position;
  }
}

// Ranks each participating section over all rows and sets its deltas anew. It works the same way
// for car, driver and database rows, so it must run after the fill.
void BestLapAnalysis::RankSections() {
  const double ts = TimeScale(BoundSession());
  for (int f = 0; f < fieldNames_.size(); ++f) {
    const int i = fieldSections_[static_cast<size_t>(f)];
    if (i >= BoundSession().TrackData.Sections.Length() ||
        !Participates(BoundSession().TrackData.Sections[i].SectionType))
      continue;
    const TSectionData& section = BoundSession().TrackData.Sections[i];
    std::vector<size_t> order;
    for (size_t r = 0; r < rows_.size(); ++r) {
      // Unset and zero times take no part, so those cells keep the delta and rank they were given
      // when the row was filled.
      const OptI64& t = rows_[r].sections[static_cast<size_t>(f)].time;
      if (t && *t > 0 && Takes(rows_[r])) order.push_back(r);
    }
    if (order.empty()) continue;
    // A trap's time may pass the missing-time markers (a slow speed over a long stand-in length): the
    // markers sort last.
    const auto key = [&](size_t r) {
      const int64_t t = *rows_[r].sections[static_cast<size_t>(f)].time;
      return t == kNoSectionTime || t == 999999 ? std::numeric_limits<int64_t>::max() : t;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    // The first row in the sorted order holds the fastest time, which is the baseline unless the
    // reference lap replaces it below.
    int64_t w = *rows_[order.front()].sections[static_cast<size_t>(f)].time;
    // The reference lap's own section time is preferred, so a row that beats it gets a negative
    // time delta. With deltaVsBest, or when the reference has no time here, the fastest time stays
    // the baseline.
    if (i < referenceLap.SectionTimes.Length() && referenceLap.SectionTimes[i].SectionTime >= 1 && !options.deltaVsBest)
      w = referenceLap.SectionTimes[i].SectionTime;
    // The length is looked up by the field's name and falls back to the stored index when that
    // name is not found. SpeedDistance makes it kilometres for a metric session.
    const double length = SpeedDistance(
        BoundSession(),
        BoundSession()
            .TrackData
            .Sections[FindSection(BoundSession(), fieldNames_[f]) >= 0 ? FindSection(BoundSession(), fieldNames_[f])
                                                                       : i]
            .Length);
    int position = 0;
    for (size_t r : order) {
      BestLapCell& cell = rows_[r].sections[static_cast<size_t>(f)];
      const int64_t v = *cell.time;
      if (w < 1)
        cell.delta = 0;
      else if (options.showSpeed || section.SectionType.contains(u'T'))
        cell.delta = Round(length * (1.0 / v - 1.0 / w) * 3600000.0 * ts * 1000.0);
      else
        cell.delta = v - w;
      cell.rank = ++position;
    }
  }
}

// Lays out the columns: seven fixed ones, then with the section layout three per listed section,
// then the closing ones. Fill, SizeColumns, SortKeyOfColumn and SessionBestCell count on the
// groups starting at column 7, so a new fixed column means changing all of them.
QStringList BestLapAnalysis::Titles() const {
  const QString delta =
      CurrentSettings().MainOptions.DeltaPercentage ? QStringLiteral("Delta %") : QStringLiteral("Delta");
  QStringList titles{QString(),
                     QStringLiteral("P"),
                     QStringLiteral("No"),
                     QStringLiteral("Class"),
                     QStringLiteral("Driver"),
                     options.showSpeed ? QStringLiteral("BestSpeed") : QStringLiteral("BestTime"),
                     delta};
  if (SectionLayout()) {
    for (int i : ListedSections()) {
      const QString& name = BoundSession().TrackData.Sections[i].Name;
      // The rank title takes up to two characters after the first of the name: "S1" gives "R1" and
      // "S12" gives "R12". The third group's time, delta and rank stand in columns 13, 14 and 15.
      titles << name << delta << QStringLiteral("R") + name.mid(1, 2);
    }
    titles << QStringLiteral("Engine") << QStringLiteral("FL") << QStringLiteral("Tow") << QStringLiteral("ElapsedTime")
           << QStringLiteral("TOD");
    if (options.byDrivers) titles << QStringLiteral("Rating");
  } else {
    titles << QStringLiteral("FL") << QStringLiteral("Laps") << QStringLiteral("LapTime") << QStringLiteral("± FLT")
           << QStringLiteral("PTS") << QStringLiteral("PTime") << QStringLiteral("± PT")
           << QStringLiteral("ElapsedTime") << QStringLiteral("TOD") << QStringLiteral("Average");
  }
  return titles;
}

// The entry point for showing the table. rebuild defines the fields and sizes the columns again; a
// first call does so in any case, because nothing is defined yet.
void BestLapAnalysis::Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width) {
  rebuild = rebuild || !defined_;
  if (rebuild) DefineTable();
  Calculate();
  // When no selected car yields a row, all cars are shown instead and the option stays on. The
  // inner call cannot come back here, as showAll is then true.
  if (rows_.empty() && !options.showAll) {
    options.showAll = true;
    Refresh(false, grid, width);
    if (rebuild) SizeColumns(grid, width);
    return;
  }
  // A false result means that Fill started a full Refresh itself, which has already sized the
  // columns.
  if (Fill(grid, width) && rebuild) SizeColumns(grid, width);
}

// Writes titles and rows as text into the grid. The return value tells whether this call did the
// writing.
bool BestLapAnalysis::Fill(CellTable& grid, const std::function<int(const QString&)>& width) {
  if (!defined_) return false;
  const std::vector<int> listed = ListedSections();
  // A listed section without a field means the track's sections have changed since DefineTable.
  // The full refresh defines them again, after which each listed section has its field, so this
  // does not repeat.
  for (int i : listed)
    if (Position(BoundSession().TrackData.Sections[i].Name) < 0) {
      Refresh(true, grid, width);
      return false;
    }
  const double ts = TimeScale(BoundSession());
  std::vector<int> order;
  for (int r : Order()) {
    const BestLapRow& row = rows_[static_cast<size_t>(r)];
    // Rows without a usable best time are left out here but remain in rows_, so the grid can have
    // fewer rows than were calculated.
    if (Takes(row) && row.bestTime && *row.bestTime > 0 && *row.bestTime < 36000000) order.push_back(r);
  }
  const QStringList titles = Titles();
  grid.SetFixedRows(1);
  grid.SetColCount(static_cast<int>(titles.size()));
  // One data row is kept below the title even when there is nothing to show; it is emptied at the
  // end.
  grid.SetRowCount(std::max<int>(2, static_cast<int>(order.size()) + 1));
  grid.SetRow(0, titles);
  const int T = std::max(0, BoundSession().LiveSessionInfo.TimeDigits);
  const int D = AnalysisDecimals(BoundSession());
  const double trackLength = BoundSession().LiveSessionInfo.TrackLength;
  const double w = order.empty() ? 0.0 : static_cast<double>(*rows_[static_cast<size_t>(order.front())].bestTime);
  auto lapText = [&](const OptI64& v) -> QString {
    // Missing, zero and negative values show as blank, and so does anything from just under an
    // hour upwards.
    if (!v || *v <= 0 || *v >= 3599999 * ts) return {};
    if (options.showSpeed && trackLength > 0)
      return Fixed7(SpeedOf(BoundSession(), trackLength, static_cast<double>(*v)), 3);
    if (CurrentSettings().MainOptions.ShowMinutes)
      return SecondsToTimeText(true, T, SecondsOf(BoundSession(), static_cast<double>(*v)));
    return Fixed7(SecondsOf(BoundSession(), static_cast<double>(*v)), T);
  };
  auto clockText = [&](const OptI64& v) -> QString {
    return v && *v > 0 ? SecondsToTimeText(true, T, SecondsOf(BoundSession(), static_cast<double>(*v))) : QString();
  };
  auto intText = [](const OptI64& v) { return v ? QString::number(*v) : QString(); };
  // What each column shows, found once: the rows then only format.
  enum class Kind {
    None,
    Idx,
    Rank,
    No,
    Driver,
    Class,
    Rating,
    Engine,
    FL,
    Laps,
    PTS,
    Best,
    LapTime,
    PTime,
    Average,
    FltDelta,
    PtDelta,
    Elapsed,
    TOD,
    Tow,
    Delta
  };
  std::vector<Kind> kinds(static_cast<size_t>(titles.size()), Kind::None);
  // "Delta" is also a title inside each section group, so the lap's delta is recognised by column
  // 6. Group columns stay None and are filled by the group loop further down.
  for (int col = 0; col < static_cast<int>(titles.size()); ++col) {
    const QString& title = titles[col];
    Kind& kind = kinds[static_cast<size_t>(col)];
    if (title.isEmpty())
      kind = Kind::Idx;
    else if (title == u"P")
      kind = Kind::Rank;
    else if (title == u"No")
      kind = Kind::No;
    else if (title == u"Driver")
      kind = Kind::Driver;
    else if (title == u"Class")
      kind = Kind::Class;
    else if (title == u"Rating")
      kind = Kind::Rating;
    else if (title == u"Engine")
      kind = Kind::Engine;
    else if (title == u"FL")
      kind = Kind::FL;
    else if (title == u"Laps")
      kind = Kind::Laps;
    else if (title == u"PTS")
      kind = Kind::PTS;
    else if (title == u"BestTime" || title == u"BestSpeed")
      kind = Kind::Best;
    else if (title == u"LapTime")
      kind = Kind::LapTime;
    else if (title == u"PTime")
      kind = Kind::PTime;
    else if (title == u"Average")
      kind = Kind::Average;
    else if (title == u"± FLT")
      kind = Kind::FltDelta;
    else if (title == u"± PT")
      kind = Kind::PtDelta;
    else if (title == u"ElapsedTime")
      kind = Kind::Elapsed;
    else if (title == u"TOD")
      kind = Kind::TOD;
    else if (title == u"Tow")
      kind = Kind::Tow;
    else if (col == 6)
      kind = Kind::Delta;
  }
  // field is the place in a row's sections vector, while index is the place in the track's
  // sections and in a lap's SectionTimes. The two differ as soon as a section has no field. Both
  // are looked up before the row loop to spare a name search per cell.
  struct Listed {
    const TSectionData* section;
    int field, index;
  };
  std::vector<Listed> groups;
  for (int i : listed) {
    const TSectionData& section = BoundSession().TrackData.Sections[i];
    groups.push_back({&section, Position(section.Name), FindSection(BoundSession(), section.Name)});
  }
  const int cols = static_cast<int>(titles.size());
  std::vector<QString> texts(static_cast<size_t>(cols));
  int gridRow = 0;
  for (int r : order) {
    const BestLapRow& row = rows_[static_cast<size_t>(r)];
    ++gridRow;
    for (int col = 0; col < cols; ++col) {
      QString& text = texts[static_cast<size_t>(col)];
      // The buffer is reused for each row, so a text left over from the previous car has to go
      // first.
      text.clear();
      switch (kinds[static_cast<size_t>(col)]) {
        case Kind::None: break;
        case Kind::Idx: text = QString::number(row.idx); break;
        case Kind::Rank: text = intText(row.rank); break;
        case Kind::No: text = row.no; break;
        case Kind::Driver: text = row.driver; break;
        case Kind::Class: text = row.cls; break;
        case Kind::Rating: text = row.rating; break;
        case Kind::Engine: text = row.engine; break;
        case Kind::FL: text = intText(row.fl); break;
        case Kind::Laps: text = intText(row.laps); break;
        case Kind::PTS: text = intText(row.pts); break;
        case Kind::Best: text = lapText(row.bestTime); break;
        case Kind::LapTime: text = lapText(row.lapTime); break;
        case Kind::PTime: text = lapText(row.pTime); break;
        case Kind::Average: text = lapText(row.average); break;
        case Kind::FltDelta: text = lapText(row.fltDelta); break;
        case Kind::PtDelta: text = lapText(row.ptDelta); break;
        case Kind::Elapsed: text = clockText(row.elapsed); break;
        case Kind::TOD: text = clockText(row.tod); break;
        case Kind::Tow: text = clockText(row.tow); break;
        case Kind::Delta:
          // A row equal to the reference or faster than it shows no lap delta.
          if (row.delta && *row.delta > 0) {
            const double delta = static_cast<double>(*row.delta);
            const double bt = static_cast<double>(row.bestTime.value_or(0));
            if (CurrentSettings().MainOptions.DeltaPercentage) {
              // The sign is turned, so a slower lap reads as negative: a delta of 500 on 100000
              // gives -0.5.
              if (w != 0) text = Fixed7(-delta / w * 100.0, D);
            } else if (options.showSpeed && bt > 0 && referenceLap.LapTime != 0) {
              // As a speed the delta is negative for a slower lap. On 2.5 miles at scale 1, 50000
              // against a reference of 45000 is 180 against 200, so -20.
              text = Fixed7(
                  (1.0 / bt - 1.0 / referenceLap.LapTime) * SpeedDistance(BoundSession(), trackLength) * 3600000.0 * ts,
                  D);
            } else {
              text = CurrentSettings().MainOptions.ShowMinutes
                         ? SecondsToTimeText(true, T, SecondsOf(BoundSession(), delta))
                         : Fixed7(SecondsOf(BoundSession(), delta), T);
            }
          }
          break;
      }
    }
    // The first group starts right after the seven fixed columns. The column moves on by three for
    // each group, shown or not, to stay in step with Titles.
    int col = 7;
    for (const Listed& group : groups) {
      const TSectionData& section = *group.section;
      const BestLapCell& cell = row.sections[static_cast<size_t>(group.field)];
      // A trap's time carries its speed over its length and may pass the missing-time marker; only
      // the markers themselves are no speed.
      const bool trap = section.SectionType.contains(u'T') && section.Length > 0;
      const bool shown = cell.time && *cell.time > 0 &&
                         (trap ? *cell.time != 999999 && *cell.time != kNoSectionTime : *cell.time < 999999);
      if (col + 2 < cols && shown) {
        const double v = static_cast<double>(*cell.time);
        const bool speed = (options.showSpeed || section.SectionType.contains(u'T')) && section.Length > 0;
        texts[static_cast<size_t>(col)] = speed ? Fixed7(SpeedOf(BoundSession(), section.Length, v), D)
                                                : (CurrentSettings().MainOptions.ShowMinutes
                                                       ? SecondsToTimeText(true, D, SecondsOf(BoundSession(), v))
                                                       : Fixed7(SecondsOf(BoundSession(), v), D));
        if (cell.delta) {
          const double delta = static_cast<double>(*cell.delta);
          QString text;
          if (CurrentSettings().MainOptions.DeltaPercentage) {
            const int64_t ref = group.index >= 0 ? SectionTimeOf(referenceLap, group.index) : 0;
            if (ref >= 1) text = Fixed7(-delta / ref * 100.0, D);
          } else if (speed) {
            // Undoes the factor 1000 the delta was stored with: 20000 becomes 20.
            text = Fixed7(delta / 1000.0, D);
          } else {
            text = Fixed7(SecondsOf(BoundSession(), delta), D);
          }
          texts[static_cast<size_t>(col + 1)] = text;
        }
        if (cell.rank) texts[static_cast<size_t>(col + 2)] = QString::number(*cell.rank);
      }
      col += 3;
    }
    // Every cell is written, an empty one too: the table needs no clearing first.
    for (int c = 0; c < cols; ++c) grid.SetCell(c, gridRow, texts[static_cast<size_t>(c)]);
  }
  // Rows below the last one written are emptied, which also covers the single data row of an empty
  // table.
  for (int r = gridRow + 1; r < grid.RowCount(); ++r)
    for (int c = 0; c < cols; ++c) grid.SetCell(c, r, QString());
  // The width is set here as well because a refresh without rebuild does not reach SizeColumns.
  if (options.hideDeltas)
    for (int c = 0; c < grid.ColCount(); ++c)
      if (grid.Cell(c, 0).startsWith(QStringLiteral("Delta"))) grid.SetColWidth(c, 0);
  return true;
}

// Gives each column its width from a sample text. Columns switched off get width 0 and are not
// removed, so the position arithmetic of the other methods holds whatever is hidden.
void BestLapAnalysis::SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const {
  auto w = [&](const QString& sample) { return width(sample) + 4; };
  const bool layout = SectionLayout();
  bool groupShown = true;
  int groupStart = -1;
  for (int col = 0; col < grid.ColCount(); ++col) {
    const QString title = grid.Cell(col, 0);
    int size = w(QStringLiteral("000.0000"));
    // Only the first column of a group has a section's name as its title. Finding one sets
    // groupShown and groupStart, and the delta and rank columns after it inherit both.
    const int section = layout && col >= 7 ? FindSection(BoundSession(), title) : -1;
    if (section >= 0 && Position(title) >= 0) {
      const QString& type = BoundSession().TrackData.Sections[section].SectionType;
      // A section is shown when any checked kind matches a letter of its type, so a type with two
      // letters needs just one of them checked.
      groupShown = (options.standard && type.contains(u'S') && !type.contains(u'P')) ||
                   (options.custom && type.contains(u'C')) ||
                   (options.traps && type.contains(u'T') && !type.contains(u'P')) ||
                   (options.intermediate && type.contains(u'I'));
      groupStart = col;
    }
    // A group starting at column 10 covers 10, 11 and 12. Without the upper bound, the closing
    // columns would count as part of the last section.
    const bool inGroup = groupStart >= 0 && col < groupStart + 3;
    if (title.isEmpty() || title == u"IDX")
      size = 0;
    else if (title == u"P" || title == u"No")
      size = w(QStringLiteral("000"));
    else if (title == u"Tow")
      size = w(QStringLiteral("00.0000"));
    else if (title == u"Class")
      size = ClassColumnWidth(BoundSession(), w);
    else if (title == u"Driver")
      size = w(QString(16, u'X'));
    else if (title == u"Engine")
      size = options.engine ? w(QString(10, u'X')) : 0;
    else if (title == u"Rating")
      size = options.byDrivers ? w(QString(10, u'X')) : 0;
    else if (title == u"FL")
      size = layout || options.byDrivers ? w(QStringLiteral("XXXX")) : w(QStringLiteral("000"));
    else if (title == u"ElapsedTime" || title == u"TOD")
      size = w(QStringLiteral("00:00:00.0000"));
    else if (inGroup) {
      if (!groupShown)
        size = 0;
      else if (col == groupStart)
        size = options.hideSectionTimes ? 0 : w(QStringLiteral("000.0000"));
      else if (title.startsWith(QStringLiteral("Delta")))
        size = options.hideDeltas ? 0 : w(QStringLiteral("000.000"));
      else if (title.startsWith(u'R'))
        size = options.hideSectionRank ? 0 : w(QStringLiteral("000"));
    } else if (!layout) {
      // Driver rows do not set these fields, so their columns are hidden.
      if (options.byDrivers && (title == u"Laps" || title == u"LapTime" || title == u"PTime" || title == u"± FLT" ||
                                title == u"± PT" || title == u"PTS" || title == u"Average"))
        size = 0;
      else if (title == u"Laps")
        size = w(QStringLiteral("000"));
      else if (title == u"PTS")
        size = w(QStringLiteral("0000"));
    }
    // Comes last so that it also catches the lap's own delta in column 6, which belongs to no
    // group.
    if (title.startsWith(QStringLiteral("Delta")) && options.hideDeltas) size = 0;
    grid.SetColWidth(col, size);
  }
}

// Gives the sort one field of one row. A known field without a value is null and sorts first,
// while nullopt says that no such field exists. A row out of range gives null for any name.
std::optional<SortValue> BestLapAnalysis::FieldValue(int row, const QString& field) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return SortValue{};
  const BestLapRow& r = rows_[static_cast<size_t>(row)];
  auto num = [](const OptI64& v) -> SortValue { return v ? SortValue(static_cast<double>(*v)) : SortValue{}; };
  auto text = [](const QString& v) -> SortValue { return v.isNull() ? SortValue{} : SortValue(v); };
  if (field == u"IDX") return SortValue(static_cast<double>(r.idx));
  if (field == u"Rank") return num(r.rank);
  if (field == u"No") return text(r.no);
  if (field == u"Class") return text(r.cls);
  if (field == u"Driver") return text(r.driver);
  if (field == u"Rating") return text(r.rating);
  if (field == u"Engine") return text(r.engine);
  if (field == u"SessionCode") return text(r.sessionCode);
  if (field == u"BestTime") return num(r.bestTime);
  if (field == u"Delta") return num(r.delta);
  if (field == u"FL") return num(r.fl);
  if (field == u"ElapsedTime") return num(r.elapsed);
  if (field == u"TOD") return num(r.tod);
  if (field == u"Laps") return num(r.laps);
  if (field == u"LapTime") return num(r.lapTime);
  if (field == u"Average") return num(r.average);
  if (field == u"± FLT") return num(r.fltDelta);
  if (field == u"PTS") return num(r.pts);
  if (field == u"PTime") return num(r.pTime);
  if (field == u"± PT") return num(r.ptDelta);
  if (field == u"Tow") return num(r.tow);
  // A name that matches none of the fixed fields may be a section; it then sorts by the section's
  // time.
  const int f = Position(field);
  if (f >= 0) return num(r.sections[static_cast<size_t>(f)].time);
  return std::nullopt;
}

std::vector<int> BestLapAnalysis::Order() const {
  return SortedOrder(static_cast<int>(rows_.size()), SortKeyList(sort),
                     [this](int row, const QString& field) { return FieldValue(row, field); });
}

// Translates a double-clicked column into a name that FieldValue knows. Titles such as "P" and
// "BestSpeed" are not field names and have to be mapped.
QString BestLapAnalysis::SortKeyOfColumn(const CellTable& grid, int col) const {
  if (!SectionLayout()) {
    const QString title = grid.Cell(col, 0);
    if (title == u"P") return QStringLiteral("Rank");
    // Within the table a lap delta is the best time less one fixed value, so sorting by BestTime
    // gives the same order.
    if (title == u"BestSpeed" || title.startsWith(QStringLiteral("Delta"))) return QStringLiteral("BestTime");
    return title.isEmpty() ? QStringLiteral("Rank") : title;
  }
  switch (col) {
    case 0:
    case 1: return QStringLiteral("Rank");
    case 2: return QStringLiteral("No");
    case 3: return QStringLiteral("Class");
    case 4: return QStringLiteral("Driver");
    case 5:
    case 6: return QStringLiteral("BestTime");
    default: break;
  }
  const int groups = static_cast<int>(ListedSections().size());
  // Each column of a group sorts by its section. For column 11, (11 - 7) / 3 is 1, which leads to
  // column 10, the title of the second group.
  if (col >= 7 && col < 7 + groups * 3) return grid.Cell(7 + (col - 7) / 3 * 3, 0);
  const QString title = grid.Cell(col, 0);
  return FieldValue(0, title) || rows_.empty() ? title : QStringLiteral("Rank");
}

// Tells whether a section cell belongs to a group whose rank is 1, so that time, delta and rank
// are coloured together.
bool BestLapAnalysis::SessionBestCell(const CellTable& grid, int col, int row) const {
  if (!SectionLayout() || col < 7) return false;
  // The rank is the third column of a group: columns 10, 11 and 12 all give 12. The test of the
  // title for "R" guards against columns after the groups.
  const int rankCol = 9 + 3 * ((col - 7) / 3);
  return rankCol < grid.ColCount() && grid.Cell(rankCol, 0).startsWith(u'R') && grid.Cell(rankCol, row) == u"1";
}

// Colours a section time by how far the car's best lap gains or loses there against a reference
// car. Delta and rank cells normally get no colour, as their titles name no section.
std::optional<TColor> BestLapAnalysis::HeatColor(const CellTable& grid, int col, int row) const {
  if (!options.heatMap) return std::nullopt;
  const int s = FindSection(BoundSession(), grid.Cell(col, 0));
  if (s < 0 || grid.Cell(col, row).trimmed().isEmpty() || BoundSession().DisplayOrder.Length() < 2) return std::nullopt;
  const int p1 = BoundSession().DisplayOrder[1].CompetitorIndex;
  if (!ValidCar(BoundSession(), p1)) return std::nullopt;
  const double ts = TimeScale(BoundSession());
  const int64_t t1 = SectionTimeOf(BoundSession().DisplayCompetitors[p1].BestLap, s);
  // Without a plausible time of the first car there is nothing to compare with. The check also
  // keeps the later division by r away from zero.
  if (t1 < 1 || t1 >= ts * 3600000) return std::nullopt;
  const int carIndex = GetCompetitorIndex(BoundSession(), grid.Cell(2, row).trimmed(), -1, false);
  const TCompetitorInfo* car =
      ValidCar(BoundSession(), carIndex) ? &BoundSession().DisplayCompetitors[carIndex] : nullptr;
  int64_t ref = t1;
  // With other classes excluded in the main options, the car's own class leader becomes the
  // reference, provided that leader has a time in this section.
  if (car && CurrentSettings().MainOptions.ExcludeOtherClasses && car->ClassNr >= 0 &&
      car->ClassNr < BoundSession().ClassLeaders.Length()) {
    const int leader = BoundSession().ClassLeaders[car->ClassNr].LeaderIndex;
    if (ValidCar(BoundSession(), leader) && SectionTimeOf(BoundSession().DisplayCompetitors[leader].BestLap, s) >= 1)
      ref = SectionTimeOf(BoundSession().DisplayCompetitors[leader].BestLap, s);
  }
  const double r = ref / 1000.0 / ts;
  double d = 0;
  // Positive means faster than the reference: 29700 against 30000 at scale 1 gives 0.3 of 30
  // seconds, so 1 percent. Without a car or a time d stays 0, and the cell gets the colour for
  // zero percent.
  if (car && SectionTimeOf(car->BestLap, s) >= 1) d = r - SectionTimeOf(car->BestLap, s) / 1000.0 / ts;
  // Rounding removes the tiny remainders of the divisions, which could otherwise push a value
  // across a threshold.
  d = std::round(d * 1e10) / 1e10;
  return HeatMapColor(BoundSession(), d / r * 100.0);
}

// Looks the number up without creating a car and asks the user once if it is unknown. A missing
// prompt, a declined one or a second unknown number gives -1.
int BestLapAnalysis::FindLiveCar(const QString& number, const Prompts& prompts) const {
  int index = GetCompetitorIndex(BoundSession(), number.trimmed(), -1, false);
  if (index >= 0 && index < BoundSession().LiveCompetitors.Length()) return index;
  QString asked = number.trimmed();
  if (!prompts.askNumber || !prompts.askNumber(asked)) return -1;
  index = GetCompetitorIndex(BoundSession(), asked.trimmed(), -1, false);
  return index >= 0 && index < BoundSession().LiveCompetitors.Length() ? index : -1;
}

namespace {
bool PitStopLap(const TCompetitorInfo& car, int lap) {
  for (int p = 0; p < car.PitStopTimes.Length(); ++p)
    if (car.PitStopTimes[p].Lap == lap) return true;
  return false;
}

// Finds the car's fastest lap again after a status has changed, then has the session's orders or
// ranks rebuilt. With laps 1 to 3 of 92000, 90000 invalidated and 91000, FastLap becomes 3 and
// FastTime 91000. Of two equal laps the earlier one stays.
void SearchFastLap(Session& session, TCompetitorInfo& car) {
  car.FastLap = 0;
  // The search starts from one hour in the session's scale, so a lap must be shorter than that to
  // count. If none is, FastLap stays 0 and FastTime stays at the hour.
  car.FastTime = 3600000LL * TimeScaleOf(session.LiveSessionInfo);
  for (int k = 1; k < car.LapTimes.Length(); ++k) {
    const TLapTimes& lap = car.LapTimes[k];
    if (lap.LapStatus != u"INVALIDATED" && lap.LapTime > 0 && lap.LapTime < car.FastTime) {
      car.FastLap = k;
      car.FastTime = lap.LapTime;
    }
  }
  car.BestLap = car.FastLap < car.LapTimes.Length() ? car.LapTimes[car.FastLap] : TLapTimes{};
  if (session.LiveSessionInfo.RunType == u"R")
    BuildBestLapOrder(session);
  else
    ComputeDisplayRanks(session);
}
}  // namespace

// Marks the car's current best lap so that it no longer counts, and has the best laps worked out
// again. Returns false when no car or lap is found or the user declines, and nothing has been
// changed then. A confirm prompt that is not set counts as agreement.
bool BestLapAnalysis::InvalidateFastLap(const QString& number, const Prompts& prompts) {
  const int index = FindLiveCar(number, prompts);
  if (index < 0) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  // The tow filter has a fastest lap of its own, so the lap marked is the one the table shows in
  // that mode.
  const int lap = CurrentSettings().MainOptions.TowFilter ? car.NTFLap : car.FastLap;
  if (lap < 0 || lap >= car.LapTimes.Length()) return false;
  if (prompts.confirm && !prompts.confirm(QStringLiteral("Invalidate Lap #") + QString::number(lap) +
                                          QStringLiteral(" for Car #") + car.RegNr + u'?'))
    return false;
  const auto key = std::make_pair(car.RegNr, lap);
  // Only the first status is remembered. A lap marked twice must not have its original status
  // replaced by a mark, or the reset could not bring it back.
  if (!previousStatus_.count(key)) previousStatus_[key] = car.LapTimes[lap].LapStatus;
  if (CurrentSettings().MainOptions.TowFilter) {
    car.LapTimes[lap].LapStatus = QStringLiteral("TOWLAP");
    RecalculateBestLaps(BoundSession());
    return true;
  }
  car.LapTimes[lap].LapStatus = QStringLiteral("INVALIDATED");
  if (car.FastLap != lap) {
    if (prompts.message)
      prompts.message(QStringLiteral("Lap #") + QString::number(lap) + QStringLiteral(" Invalidated for Car #") +
                      car.RegNr + QStringLiteral(". No change to Fast Lap required."));
    return true;
  }
  // Read before SearchFastLap overwrites FastLap, because the message names both the old and the
  // new lap.
  const int old = car.FastLap;
  const QString regNr = car.RegNr;
  SearchFastLap(BoundSession(), car);
  if (prompts.message)
    prompts.message(QStringLiteral("Refresh displays for updated Fast Lap for Car #") + regNr +
                    QStringLiteral(". Changed from ") + QString::number(old) + QStringLiteral(" to ") +
                    QString::number(BoundSession().LiveCompetitors[index].FastLap) + u'.');
  return true;
}

// Undoes the marks on one car. Only the mark of the current mode is reset, so laps marked as
// TOWLAP stay so while the tow filter is off, and the other way round.
bool BestLapAnalysis::ResetInvalidatedLaps(const QString& number, const Prompts& prompts) {
  const int index = FindLiveCar(number, prompts);
  if (index < 0) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  const QString mark =
      CurrentSettings().MainOptions.TowFilter ? QStringLiteral("TOWLAP") : QStringLiteral("INVALIDATED");
  for (int k = 1; k < car.LapTimes.Length(); ++k) {
    QString& status = car.LapTimes[k].LapStatus;
    if (status != mark) continue;
    // The lap gets back the status it had before it was marked; "P" or "T" when that is not known.
    const auto kept = previousStatus_.find(std::make_pair(car.RegNr, k));
    // A remembered status equal to the mark itself would leave the lap marked, so the pit stop
    // list decides instead. A used entry is erased, which lets a later invalidation record the
    // status afresh.
    if (kept != previousStatus_.end() && kept->second != mark) {
      status = kept->second;
      previousStatus_.erase(kept);
    } else {
      status = PitStopLap(car, k) ? QStringLiteral("P") : QStringLiteral("T");
    }
  }
  // The best laps are worked out once, after all marks are gone, by the same routine that
  // invalidating uses in each mode.
  if (CurrentSettings().MainOptions.TowFilter)
    RecalculateBestLaps(BoundSession());
  else
    SearchFastLap(BoundSession(), car);
  return true;
}
