// The split analysis's reads of the session database: the averaged section times of a car, and the
// database mode, where cars, drivers and times all come from the stored sessions.

#include <QHash>

#include "analysis/core/SplitAnalysis.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"

namespace {

// The four vectors run in parallel: one index is one stored row across all of them, which lets
// AverageSection find the lap and clock values belonging to a chosen time.
struct SectionQueryResult {
  std::vector<int64_t> times;
  std::vector<OptInt> laps, elapsed, tods;
};

// Green section times above 0 of a car (and driver) in one section, fastest first; every value bound.
SectionQueryResult QuerySectionTimes(const QString& number, const QString* driver, const QString& section,
                                     bool lapRequired, std::optional<int64_t> limit) {
  SectionQueryResult result;
  if (!SessionDb().TnSDatabase) return result;
  QString sql = QStringLiteral(
      "SELECT SectionTime, Lap, ElapsedTime, TOD FROM SectionLog WHERE Number=?1 AND Section=?2"
      " AND SectionTime>0 AND TrackStatus='G'");
  // Parameter 3 exists only with this clause, so the driver is bound below under the same
  // condition.
  if (driver) sql += QStringLiteral(" AND Driver=?3");
  if (lapRequired) sql += QStringLiteral(" AND Lap IS NOT NULL");
  // SectionStatistics needs ascending times, and the order also makes the row limit keep the
  // fastest ones.
  sql += QStringLiteral(" ORDER BY SectionTime ASC");
  // SQLite reads a negative LIMIT as no limit at all, hence the floor of 0.
  if (limit) sql += QStringLiteral(" LIMIT ") + QString::number(std::max<int64_t>(0, *limit));
  EnsureSessionIndex(*SessionDb().TnSDatabase, SessionDb().SectionLogTable, QStringLiteral("CarSection"));
  SqliteStatement st;
  st.Prepare(*SessionDb().TnSDatabase, sql);
  st.BindText(1, number);
  st.BindText(2, section);
  if (driver) st.BindText(3, *driver);
  auto opt = [&](int col) -> OptInt { return st.IsNull(col) ? OptInt() : OptInt(st.Int64(col)); };
  while (st.Step()) {
    if (st.IsNull(0)) break;
    result.times.push_back(st.Int64(0));
    result.laps.push_back(opt(1));
    result.elapsed.push_back(opt(2));
    result.tods.push_back(opt(3));
  }
  return result;
}

}  // namespace

// Fills one section cell from the stored times. The row's number must be set and its sections
// sized beforehand, since the cell is addressed by position.
void SplitAnalysis::AverageSection(SplitRow& row, int position, const QString& section, const QString& driver,
                                   bool database) {
  SplitCell& cell = row.sections[static_cast<size_t>(position)];
  std::optional<int64_t> limit;
  // A count can cut the query short: 5 reads the five fastest rows. An amount up to 1 leaves the
  // limit unset, because a share can only be taken from the full list. Without averaging, the
  // single fastest row is enough.
  if (options.averageTimes && averageAmount > 1) limit = Round(averageAmount);
  if (!options.averageTimes) limit = 1;
  const SectionQueryResult q = QuerySectionTimes(
      row.no, database && options.byDrivers && !driver.isEmpty() ? &driver : nullptr, section, database, limit);
  const SectionStats stats = SectionStatistics(q.times, options.averageTimes, averageAmount);
  cell.t05 = stats.t05;
  cell.t10 = stats.t10;
  // Several times give their rounded mean: 30000, 30100 and 30200 sum to 90300 and yield 30100. A
  // single time stands as it is, and a sum of 0 becomes kNoTime.
  if (stats.count > 1) {
    cell.time = Round(static_cast<double>(stats.sum) / stats.count);
    cell.sd = stats.sd;
    cell.median = stats.median;
  } else {
    cell.time = stats.sum > 0 ? stats.sum : kNoTime;
  }
  // Under a count above 1 the cell gets no lap or clock values. Otherwise they come from the row
  // of the last time used, which without averaging is the best time; a stored null leaves the
  // field untouched.
  if (database && !AveragingCount() && stats.lastUsed >= 0) {
    const size_t at = static_cast<size_t>(stats.lastUsed);
    if (q.laps[at]) cell.lap = q.laps[at];
    if (q.elapsed[at]) cell.elapsed = q.elapsed[at];
    if (q.tods[at]) cell.tod = q.tods[at];
  }
}

// Appends one row per stored car, or per car and driver, that passes the filters. The section
// fields must be defined first, as they set each row's cells.
void SplitAnalysis::DatabaseFill() {
  if (onProgress) onProgress(QStringLiteral("Updating using database..."));
  if (!SessionDb().TnSDatabase) return;
  SqliteStatement list;
  list.Prepare(*SessionDb().TnSDatabase,
               options.byDrivers
                   ? QStringLiteral("SELECT DISTINCT Number, Driver, Class FROM SessionLog ORDER BY Number, Driver")
                   : QStringLiteral("SELECT DISTINCT Number, Class FROM Competitors ORDER BY Number"));
  SqliteStatement engine;
  engine.Prepare(*SessionDb().TnSDatabase,
                 QStringLiteral("SELECT Engine FROM Competitors WHERE Class=?1 AND Number=?2 LIMIT 1"));
  const QString team = TeamClass(BoundSession());
  while (list.Step()) {
    const QString number = list.Text(0);
    const QString driver = options.byDrivers ? list.Text(1) : QString();
    const QString cls = list.Text(options.byDrivers ? 2 : 1);
    // Cars of the file that the live session does not know stay unknown: found, never made.
    int index = GetCompetitorIndex(BoundSession(), number.trimmed(), -1, false);
    // The index is used on DisplayCompetitors below, so one past its end counts as unknown.
    if (index >= BoundSession().DisplayCompetitors.Length()) index = -1;
    if (SkippedNumber(number)) continue;
    // An unknown car has no selection flag, so it appears only with showAll.
    if (!options.showAll && (index < 0 || !BoundSession().DisplayCompetitors[index].Selected)) continue;
    if (!classes.Allows(cls)) continue;
    if (options.excludeOtherClasses && !team.isEmpty() && cls != team) continue;
    if (onProgress)
      onProgress(options.byDrivers ? QStringLiteral("Updating ") + cls + QStringLiteral(" Car ") + number +
                                         QStringLiteral(" (") + driver + QStringLiteral(") using database...")
                                   : QStringLiteral("Updating ") + cls + QStringLiteral(" Car ") + number +
                                         QStringLiteral(" using database..."));
    SplitRow row;
    row.idx = nextIdx_++;
    row.no = number;
    row.cls = cls;
    // The statement is reused for each car; SQLite refuses new bindings on a stepped statement
    // until it is reset.
    engine.Reset();
    engine.BindText(1, cls);
    engine.BindText(2, number);
    if (engine.Step() && !engine.IsNull(0)) row.engine = engine.Text(0);
    // A stored driver name wins. Otherwise a live car supplies its own, several joined as "A/B",
    // and an unknown car keeps the field empty.
    if (options.byDrivers && !driver.isEmpty()) {
      row.driver = driver;
      row.rating = RatingChecks::RatingOf(driver);
    } else if (index >= 0) {
      const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
      if (car.Drivers.Length() > 1) {
        QStringList names;
        for (int k = 0; k < car.Drivers.Length(); ++k) names << car.Drivers[k].FullName;
        row.driver = names.join(u'/');
      } else {
        row.driver = car.Driver;
      }
    }
    row.sections.resize(static_cast<size_t>(FieldSections().size()));
    // Passes the stored driver rather than row.driver, which may hold joined names that match no
    // single log entry.
    for (int i = 0; i < FieldSections().size(); ++i) AverageSection(row, i, FieldSections()[i], driver, true);
    rows_.push_back(std::move(row));
  }
}
