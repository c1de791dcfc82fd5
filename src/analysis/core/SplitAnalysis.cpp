/*
 * Builds the best-splits table: rows of section times per car or per driver, a theoretical lap,
 * gaps and ranks, written into a CellTable. Refresh drives it: DefineTable fixes the section
 * names, Calculate builds rows_ from the session and ranks them, Fill writes the grid and
 * SizeColumns hides or widens columns. rows_, fieldNames_ and the two car indexes are shared by
 * these steps, so their order matters. The lookups at the end (sort key, car number, colour, hint)
 * read the finished grid back through its titles and column arithmetic, so they depend on the
 * layout that Titles and Fill agree on.
 */
#include "analysis/core/SplitAnalysis.h"

#include <algorithm>
#include <cmath>
#include <QHash>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"

namespace {

bool ValidCar(const Session& session, int index) { return index >= 0 && index < session.DisplayCompetitors.Length(); }

// The lookup takes a non-const session, hence the cast. A result outside the car list is turned
// into -1, so callers need just one test for "no such car".
int FindCar(const Session& session, const QString& number) {
  const int index = GetCompetitorIndex(const_cast<Session&>(session), number.trimmed(), -1, false);
  return ValidCar(session, index) ? index : -1;
}

// A type can hold several letters. A section marked both S and P does not count as standard, so it
// adds nothing to the theoretical lap.
bool IsStandard(const QString& type) { return type.contains(u'S') && !type.contains(u'P'); }

const TSectionData* SectionAt(Session& session, int position) {
  return position >= 0 && position < session.TrackData.Sections.Length() ? &session.TrackData.Sections[position]
                                                                         : nullptr;
}

// Returns 0 for an index outside the lap's sections, the same value callers treat as "no time", so
// they need no bounds check of their own.
int64_t SectionTimeOf(const TLapTimes& lap, int index) {
  return index >= 0 && index < lap.SectionTimes.Length() ? lap.SectionTimes[index].SectionTime : 0;
}

QString StatText(Session& session, int64_t value) {
  return SecondsToTimeText(true, std::max(0, session.LiveSessionInfo.TimeDigits),
                           SecondsOf(session, static_cast<double>(value)));
}

QString DeltaText(const Session& session, double value) {
  return Fixed7(SecondsOf(session, value), AnalysisDecimals(session));
}
// The digits setting is clamped to 0..3, so a stray setting cannot produce a negative or very long
// precision.
QString SpeedText(double value) { return Fixed7(value, std::clamp(CurrentSettings().ReportDigits, 0, 3)); }

// Takes up to two characters from the second one on: "S1" gives "R1" and "S12" gives "R12".
// SizeColumns recognises the rank column by this leading R.
QString RatingTitleGroupName(const QString& name) { return QStringLiteral("R") + name.mid(1, 2); }

}  // namespace

// Needs the times sorted ascending, as the averages cover the first entries read, which are the
// fastest. Without averaging every time is used. With fewer than 5 or 10 times used, t05 or t10
// keeps its initial value, and with fewer than two so do sd and median.
SectionStats SectionStatistics(const std::vector<int64_t>& ascending, bool averaging, double amount) {
  SectionStats stats;
  const int records = static_cast<int>(ascending.size());
  std::vector<double> values;
  values.reserve(ascending.size());
  int32_t sum = 0;  // the statistics loop sums in 32 bits
  for (int i = 0; i < records; ++i) {
    sum = static_cast<int32_t>(static_cast<int64_t>(sum) + ascending[static_cast<size_t>(i)]);
    values.push_back(static_cast<double>(ascending[static_cast<size_t>(i)]));
    ++stats.count;
    stats.lastUsed = i;
    // Taken at the moment the fifth time has been added, so it covers exactly the five fastest.
    // Times 100, 102, 104, 106 and 110 sum to 522, which gives 104 after truncation.
    if (stats.count == 5) stats.t05 = Trunc(sum / 5.0);
    if (stats.count == 10) stats.t10 = Trunc(sum / 10.0);
    if (averaging) {
      // An amount up to 1 is a fraction of the records, a larger one a count. The fraction test is
      // strict: 20 records at 0.5 stop after 11 times, and at 1 the loop runs to the end. A count
      // of 5 stops after 5 times.
      if (amount <= 1 ? stats.count > records * amount : stats.count >= amount) break;
    }
  }
  stats.sum = sum;
  if (stats.count > 1) {
    // The mean is taken from the stored doubles, not from the 32-bit sum.
    double mean = 0;
    for (double v : values) mean += v;
    mean /= stats.count;
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    // Divides by count - 1, the sample deviation, which is why a single time is excluded above.
    // For 100, 102 and 104 the squares add up to 8, 8 / 2 is 4, and sd is 2.
    stats.sd = Trunc(std::sqrt(squares / (stats.count - 1)));
    // For three values half is 1, the middle one. For 100, 102, 104 and 110 half is 2, so entries
    // 1 and 2 are averaged to 103.
    const size_t half = static_cast<size_t>(stats.count / 2);
    // The median of an even count is the mean of the middle two (also of two times).
    stats.median =
        stats.count % 2 == 1 ? static_cast<int64_t>(values[half]) : Trunc((values[half - 1] + values[half]) / 2.0);
  }
  return stats;
}

// Freezes the section names in track order, so a position in fieldNames_ is also the index into
// each row's sections. The rows are dropped because their section vectors were sized for the old
// list; Calculate must run afterwards to fill them.
void SplitAnalysis::DefineTable() {
  fieldNames_.clear();
  for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i)
    fieldNames_ << BoundSession().TrackData.Sections[i].Name;
  rows_.clear();
  nextIdx_ = 1;
  defined_ = true;
}

int SplitAnalysis::Position(const QString& name) const { return fieldNames_.indexOf(name); }

// Also settles averageAmount: when averaging is on and no positive amount is set, the settings'
// value is stored in the member and stays there. If several modes are on, drivers win over rolling
// lap, and rolling lap over averages.
QString SplitAnalysis::Caption(bool floating) {
  if (options.averageTimes && averageAmount <= 0) averageAmount = CurrentSettings().LapsToAverage;
  QString stem;
  if (options.byDrivers) {
    stem = QStringLiteral("F1 - Driver Best Splits Lap Analysis");
  } else if (options.rollingLap) {
    stem = QStringLiteral("F1 - Best Rolling Lap Analysis");
  } else if (options.averageTimes) {
    stem = QStringLiteral("F1 - Average Best");
    if (floating && BoundSession().DisplaySessionInfo.ElapsedTime > 0) {
      // An amount of 0.5 reads "F1 - Average Best 50% Splits Analysis" and one of 5 reads "F1 -
      // Average Best 5 Splits Analysis". The blank comes from n in one case and from the suffix in
      // the other.
      const QString n = averageAmount <= 1 ? QString::number(Round(averageAmount * 100)) + u'%'
                                           : QString::number(Round(averageAmount)) + u' ';
      return AnalysisCaption(
          BoundSession(),
          stem + u' ' + n +
              (averageAmount <= 1 ? QStringLiteral(" Splits Analysis") : QStringLiteral("Splits Analysis")),
          true);
    }
  } else {
    stem = QStringLiteral("F1 - Best Splits Analysis");
  }
  return AnalysisCaption(BoundSession(), stem, floating);
}

// Eight fixed titles, then one group per section, then Rating and Engine. A group has seven
// columns with averages (three plus four statistics) and six otherwise. Fill, SizeColumns and the
// lookups step through the groups by StatsColumns(), so a column added here must be matched there
// and in the order Fill writes.
QStringList SplitAnalysis::Titles() const {
  const QString delta =
      CurrentSettings().MainOptions.DeltaPercentage ? QStringLiteral("Delta %") : QStringLiteral("Delta");
  QStringList titles{
      QString(),
      QStringLiteral("Pos"),
      QStringLiteral("Nr"),
      QStringLiteral("Class"),
      QStringLiteral("Driver"),
      QStringLiteral("Theoretical"),
      delta,
      CurrentSettings().MainOptions.DeltaPercentage ? QStringLiteral("FL-OL %") : QStringLiteral("FL-OL")};
  for (const QString& name : fieldNames_) {
    if (options.individual)
      titles << QStringLiteral("Nr") << name << delta;
    else
      titles << name << delta << RatingTitleGroupName(name);
    if (options.averageTimes)
      titles << QStringLiteral("Top 5") << QStringLiteral("Top 10") << QStringLiteral("SD") << QStringLiteral("Median");
    else
      titles << QStringLiteral("Lap") << QStringLiteral("Elapsed") << QStringLiteral("TOD");
  }
  titles << QStringLiteral("Rating") << QStringLiteral("Engine");
  return titles;
}

// The class filter takes effect when the option is on and the team has a class. Ranking, ordering
// and filling all use this test, so a row it rejects gets no position and no place in the grid.
bool SplitAnalysis::Takes(const SplitRow& row) const {
  return !(options.excludeOtherClasses && !TeamClass(BoundSession()).isEmpty() && row.cls != TeamClass(BoundSession()));
}

// Rebuilds the rows in a fixed order: choose the reference car, fill the rows, derive theoretical
// laps and positions where the fill did not, then rank the sections. RankSections comes last
// because it needs each row's final rank to find the first-placed row.
void SplitAnalysis::Calculate() {
  rows_.clear();
  ratings.ForgetRatings();
  nextIdx_ = 1;
  const QString team = TeamClass(BoundSession());
  // The reference is the leader of the team's class when other classes are excluded, otherwise the
  // first of the qualifying or display order. The order lists are read from entry 1, hence the
  // tests for a length above 1. -1 means no reference car.
  if (options.excludeOtherClasses && !team.isEmpty()) {
    const int nr = BoundSession().TeamCarInfo.ClassNr;
    referenceCarIndex =
        nr >= 0 && nr < BoundSession().ClassLeaders.Length() ? BoundSession().ClassLeaders[nr].LeaderIndex : -1;
  } else if (options.combineQualifying && BoundSession().BestLapOrder.Length() > 1) {
    referenceCarIndex = BoundSession().BestLapOrder[1].CompetitorIndex;
  } else if (BoundSession().DisplayOrder.Length() > 1) {
    referenceCarIndex = BoundSession().DisplayOrder[1].CompetitorIndex;
  } else {
    referenceCarIndex = -1;
  }
  if (options.useDatabase) {
    DatabaseFill();
  } else {
    for (int c = 0; c < BoundSession().DisplayCompetitors.Length(); ++c) {
      const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
      if (SkippedNumber(car.RegNr) || car.Laps == 0) continue;
      if (!options.showAll && !car.Selected) continue;
      // The class choice applies when the session lists more than one class; with a single class
      // it is ignored.
      if (BoundSession().ClassLeaders.Length() > 1 && !classes.Allows(car.ClassName)) continue;
      if (options.excludeOtherClasses && !team.isEmpty() && car.ClassName != team) continue;
      // In driver mode an unranked car still contributes its laps, while a car row needs a rank
      // above 0.
      if (options.byDrivers)
        FillDriverRows(c);
      else if (car.Rank > 0)
        FillCarRow(c);
    }
  }
  // Car rows taken from a best-sections or rolling lap already carry their lap time, deltas and
  // rank. The other modes have section times but no theoretical lap yet.
  if (options.averageTimes || options.byDrivers || options.useDatabase) PostPass();
  RankSections();
}

// Builds one row for a car, taking the sections from its rolling lap, from averages or from its
// best sections. The averaging branch leaves lapTime and the deltas for PostPass to derive.
void SplitAnalysis::FillCarRow(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  SplitRow row;
  row.idx = nextIdx_++;
  row.rank =
      options.excludeOtherClasses ? car.ClassRank : (options.combineQualifying ? car.QualifyingPosition : car.Rank);
  row.no = car.RegNr;
  row.cls = car.ClassName;
  row.engine = car.Engine;
  row.driver = CarRowDriver(car);
  row.sections.resize(static_cast<size_t>(fieldNames_.size()));
  const int teamNr = BoundSession().TeamCarInfo.ClassNr;
  const bool teamClassValid = teamNr >= 0 && teamNr < BoundSession().ClassLeaders.Length();
  const bool ownClassValid = car.ClassNr >= 0 && car.ClassNr < BoundSession().ClassLeaders.Length();
  // The first rule that applies wins: the reference car's lap for "versus P1", the compared car's
  // lap, the best lap of the car's class leader, then the session's best lap. The member pointer
  // makes the first two compare the same kind of lap as the row's own; the last two are real best
  // laps.
  auto reference = [&](TLapTimes TCompetitorInfo::*lap, bool carForExclude) -> int64_t {
    if (options.vsP1 && ValidCar(BoundSession(), referenceCarIndex))
      return (BoundSession().DisplayCompetitors[referenceCarIndex].*lap).LapTime;
    if ((options.vsCar || (carForExclude && options.excludeOtherClasses)) && ValidCar(BoundSession(), compareCarIndex))
      return (BoundSession().DisplayCompetitors[compareCarIndex].*lap).LapTime;
    if (options.excludeOtherClasses && teamClassValid && ownClassValid)
      return BoundSession().ClassLeaders[car.ClassNr].BestLap.LapTime;
    return BoundSession().SessionBestLap.LapTime;
  };
  // The row's sections from an embedded lap of best times; a section it holds without a time is
  // the missing-time marker.
  auto sectionsFrom = [&](const TLapTimes& lap, bool zeroWhenMissing) {
    // Sections are matched by name because the lap's array follows the session's section
    // numbering. One that is unknown or beyond the lap's array leaves the cell without a value, so
    // it is neither ranked nor shown.
    for (int i = 0; i < fieldNames_.size(); ++i) {
      const int k = FindSection(BoundSession(), fieldNames_[i]);
      if (k < 0 || k >= lap.SectionTimes.Length()) continue;
      const TSectionTimes& entry = lap.SectionTimes[k];
      SplitCell& cell = row.sections[static_cast<size_t>(i)];
      if (entry.SectionTime > 0) {
        cell.time = entry.SectionTime;
        cell.lap = entry.Lap;
        cell.elapsed = entry.ElapsedTime;
        cell.tod = entry.TOD;
      } else {
        // The marker counts as a positive time, so RankSections still ranks the cell, behind the
        // real times. PostPass and Fill test against it and treat the cell as having no time.
        cell.time = kNoTime;
        if (zeroWhenMissing) cell.lap = cell.elapsed = cell.tod = 0;
      }
    }
  };
  if (options.rollingLap) {
    row.lapTime = car.BestLineLap.LapTime;
    row.deltaLap = car.BestLineLap.LapTime - reference(&TCompetitorInfo::BestLineLap, false);
    row.deltaFL2OL = car.BestLap.LapTime - car.BestLineLap.LapTime;
    sectionsFrom(car.BestLineLap, false);
  } else if (options.averageTimes) {
    // Kept so that PostPass can work out the gap between the fastest real lap and the theoretical
    // one.
    row.fLapTime = car.BestLap.LapTime;
    for (int i = 0; i < fieldNames_.size(); ++i) AverageSection(row, i, fieldNames_[i], QString(), false);
  } else {
    row.lapTime = car.BestSections.LapTime;
    row.deltaLap = car.BestSections.LapTime - reference(&TCompetitorInfo::BestSections, true);
    row.deltaFL2OL = car.BestLap.LapTime - car.BestSections.LapTime;
    sectionsFrom(car.BestSections, true);
  }
  rows_.push_back(std::move(row));
}

// Walks the car's laps once and keeps one row per driver name. A driver's first accepted lap
// creates the row, and later laps improve single sections, so the finished row can combine
// sections of different laps.
void SplitAnalysis::FillDriverRows(int carIndex) {
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  // Laps are counted from 1, so the last usable index is Length() - 1. The lap count is capped by
  // it in case fewer laps are stored than the car has driven.
  const int last = std::min(car.Laps, car.LapTimes.Length() - 1);
  // Maps a driver to an index, not a pointer, since rows_ may reallocate as rows are added. Rows
  // already present under this car number are entered first, so their drivers are continued and
  // not duplicated.
  QHash<QString, size_t> rowOf;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].no == car.RegNr) rowOf.insert(rows_[r].driver, r);
  const bool lapFields = !AveragingCount();
  for (int p = 1; p <= last; ++p) {
    const TLapTimes& lap = car.LapTimes[p];
    const QString driver = lap.Driver.trimmed();
    // Trimming serves this emptiness test alone. Rows are keyed by the untrimmed name, so two
    // spellings that differ in blanks make two rows.
    if (driver.isEmpty()) continue;
    const QString rating = ratings.CachedRatingOf(lap.Driver);
    if (!ratings.Allows(rating)) continue;
    const auto found = rowOf.constFind(lap.Driver);
    if (found == rowOf.cend()) {
      SplitRow row;
      row.idx = nextIdx_++;
      row.no = car.RegNr;
      row.cls = car.ClassName;
      row.driver = lap.Driver;
      row.rating = rating;
      row.fLapTime = lap.LapTime;
      row.engine = car.Engine;
      row.sections.resize(static_cast<size_t>(fieldNames_.size()));
      for (int i = 0; i < fieldNames_.size(); ++i) {
        SplitCell& cell = row.sections[static_cast<size_t>(i)];
        // The first lap's time is stored even if it is 0. The update below accepts any positive
        // time over such a placeholder.
        cell.time = SectionTimeOf(lap, i);
        cell.delta = 0;
        cell.rank = 0;
        if (lapFields) {
          cell.lap = p;
          if (i < lap.SectionTimes.Length()) {
            cell.elapsed = lap.SectionTimes[i].ElapsedTime;
            cell.tod = lap.SectionTimes[i].TOD;
          }
        }
      }
      rowOf.insert(lap.Driver, rows_.size());
      rows_.push_back(std::move(row));
      continue;
    }
    SplitRow& row = rows_[found.value()];
    for (int i = 0; i < fieldNames_.size() && i < lap.SectionTimes.Length(); ++i) {
      const int64_t t = lap.SectionTimes[i].SectionTime;
      SplitCell& cell = row.sections[static_cast<size_t>(i)];
      // The comparison is strict, so on equal times the earlier lap keeps its lap number, elapsed
      // time and time of day. With 30200, 0 and 30100 on successive laps, the 0 is ignored and the
      // third lap's data is taken.
      if (t > 0 && (!cell.time || *cell.time <= 0 || *cell.time > t)) {
        cell.time = t;
        if (lapFields) {
          cell.lap = p;
          cell.elapsed = lap.SectionTimes[i].ElapsedTime;
          cell.tod = lap.SectionTimes[i].TOD;
        }
      }
    }
    // A stored 0 gives way to whatever the next lap holds, while a real time is replaced just by a
    // smaller positive one.
    if (!row.fLapTime || *row.fLapTime == 0 || (lap.LapTime > 0 && lap.LapTime < *row.fLapTime))
      row.fLapTime = lap.LapTime;
  }
}

// Sets lapTime on every row to the sum of its standard sections, then orders and numbers the rows
// by it. The sort and the delta dereference lapTime without a test, which relies on the first loop
// having assigned them all.
void SplitAnalysis::PostPass() {
  for (SplitRow& row : rows_) {
    int64_t total = 0;
    for (int i = 0; i < fieldNames_.size(); ++i) {
      const TSectionData* section = SectionAt(BoundSession(), i);
      if (!section || !IsStandard(section->SectionType)) continue;
      const OptInt& t = row.sections[static_cast<size_t>(i)].time;
      // A section without a real time (none, 0 or the missing-time marker) leaves no theoretical lap.
      if (!t || *t <= 0 || *t >= kNoTime) {
        total = 0;
        break;
      }
      // Sections of 30000, 40000 and 25000 give a theoretical lap of 95000; with a fastest lap of
      // 95500 the FL-OL gap becomes 500.
      total += *t;
    }
    row.lapTime = total;
    if (total > 0)
      row.deltaFL2OL = row.fLapTime ? OptInt(*row.fLapTime - total) : OptInt();
    else
      row.deltaFL2OL = 0;
  }
  // Rows with a theoretical lap in ascending order, then the rows without one.
  std::vector<size_t> order;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (Takes(rows_[r])) order.push_back(r);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int64_t x = *rows_[a].lapTime, y = *rows_[b].lapTime;
    // A total of 0 means no theoretical lap and would otherwise sort to the front. Rows without
    // one compare equal, and the stable sort leaves them in the order they were built.
    if ((x > 0) != (y > 0)) return x > 0;
    return x < y;
  });
  // The front row holds the smallest positive total if there is one. If it is 0, no row gets a lap
  // delta, though all of them still get a position.
  const int64_t best = order.empty() ? 0 : *rows_[order.front()].lapTime;
  int position = 0;
  for (size_t r : order) {
    SplitRow& row = rows_[r];
    row.rank = ++position;
    row.deltaLap = *row.lapTime > 0 && best > 0 ? OptInt(*row.lapTime - best) : OptInt();
  }
}

// Ranks each section on its own, so a car can be first in one and last in another. Cells without a
// positive time take no part and keep the rank and delta they had.
void SplitAnalysis::RankSections() {
  for (int i = 0; i < fieldNames_.size(); ++i) {
    std::vector<size_t> order;
    for (size_t r = 0; r < rows_.size(); ++r) {
      const OptInt& t = rows_[r].sections[static_cast<size_t>(i)].time;
      if (t && *t > 0 && Takes(rows_[r])) order.push_back(r);
    }
    if (order.empty()) continue;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return *rows_[a].sections[static_cast<size_t>(i)].time < *rows_[b].sections[static_cast<size_t>(i)].time;
    });
    std::optional<int64_t> reference;
    for (size_t r : order) {
      const SplitRow& row = rows_[r];
      // With times 30000, 30100 and 30400 and the first-placed row at 30100, the deltas are -100,
      // 0 and 300. Without a reference they are 0, 100 and 400. "Versus P1" takes precedence over
      // the compared car.
      if (options.vsP1 && row.rank && *row.rank == 1) reference = row.sections[static_cast<size_t>(i)].time;
      if (!options.vsP1 && options.vsCar && !compareCarNumber.isEmpty() && ValidCar(BoundSession(), compareCarIndex) &&
          row.no == compareCarNumber)
        reference = row.sections[static_cast<size_t>(i)].time;
    }
    // Without a reference row holding a time here, the fastest row is the reference.
    const int64_t ref = reference.value_or(*rows_[order.front()].sections[static_cast<size_t>(i)].time);
    int position = 0;
    for (size_t r : order) {
      SplitCell& cell = rows_[r].sections[static_cast<size_t>(i)];
      // Equal times get different ranks, in row order. The individual layout uses the rank as the
      // grid row, so shared ranks would make cars overwrite each other.
      cell.rank = ++position;
      cell.delta = *cell.time - ref;
    }
  }
}

// An empty SortValue means the row has no value in a known field, and nullopt means the field
// itself is unknown. The fixed names are tested first, so a section with the same name as one of
// them cannot be sorted by.
std::optional<SortValue> SplitAnalysis::FieldValue(int row, const QString& field) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return SortValue{};
  const SplitRow& r = rows_[static_cast<size_t>(row)];
  auto num = [](const OptInt& v) -> SortValue { return v ? SortValue(static_cast<double>(*v)) : SortValue{}; };
  auto text = [](const QString& v) -> SortValue { return v.isNull() ? SortValue{} : SortValue(v); };
  if (field == u"IDX") return SortValue(static_cast<double>(r.idx));
  if (field == u"Rank") return num(r.rank);
  if (field == u"No") return text(r.no);
  if (field == u"Class") return text(r.cls);
  if (field == u"Driver") return text(r.driver);
  if (field == u"Rating") return text(r.rating);
  if (field == u"Engine") return text(r.engine);
  if (field == u"LapTime") return num(r.lapTime);
  if (field == u"FLapTime") return num(r.fLapTime);
  if (field == u"DeltaLap") return num(r.deltaLap);
  if (field == u"DeltaFL2OL") return num(r.deltaFL2OL);
  const int p = Position(field);
  if (p >= 0) return num(r.sections[static_cast<size_t>(p)].time);
  return std::nullopt;
}

std::vector<int> SplitAnalysis::Order() const {
  return SortedOrder(static_cast<int>(rows_.size()), SortKeyList(sort),
                     [this](int row, const QString& field) { return FieldValue(row, field); });
}

// Recalculates and refills the grid. Columns are sized just for a new definition, so an ordinary
// refresh leaves the widths as they are.
void SplitAnalysis::Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width) {
  // A table defined now gets its columns sized (its first refresh as well as a rebuild).
  rebuild = rebuild || !defined_;
  if (rebuild) DefineTable();
  Calculate();
  const bool empty = std::none_of(rows_.begin(), rows_.end(), [this](const SplitRow& row) { return Takes(row); });
  if (empty && !options.showAll) {
    // With nothing to show, the option is switched on for good and the refresh repeated. The
    // repeat cannot come back here because showAll is now true. It is called without rebuild, so
    // this level does the sizing.
    options.showAll = true;
    Refresh(false, grid, width);
    if (rebuild) SizeColumns(grid, width);
    return;
  }
  // When Fill reports Rebuilt, its nested Refresh was asked to rebuild and handled the sizing
  // itself.
  if (Fill(grid, width) == FillOutcome::Filled && rebuild) SizeColumns(grid, width);
}

SplitAnalysis::FillOutcome SplitAnalysis::Fill(CellTable& grid, const std::function<int(const QString&)>& width) {
  if (!defined_) return FillOutcome::Stopped;
  if (!compareCarNumber.isEmpty()) compareCarIndex = FindCar(BoundSession(), compareCarNumber);
  // A section the track gained since the table was defined: one rebuild, then stop.
  for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i) {
    if (Position(BoundSession().TrackData.Sections[i].Name) >= 0) continue;
    // Counts attempts across the recursion: the first missing section triggers a redefinition, and
    // a second one before a completed fill stops. This keeps Fill and Refresh from calling each
    // other without end.
    ++rebuildCount;
    if (rebuildCount < 2) {
      Refresh(true, grid, width);
      return FillOutcome::Rebuilt;
    }
    return FillOutcome::Stopped;
  }
  const QString team = TeamClass(BoundSession());
  if (options.excludeOtherClasses && !team.isEmpty()) {
    const int nr = BoundSession().TeamCarInfo.ClassNr;
    referenceCarIndex =
        nr >= 0 && nr < BoundSession().ClassLeaders.Length() ? BoundSession().ClassLeaders[nr].LeaderIndex : -1;
  } else {
    referenceCarIndex = BoundSession().DisplayOrder.Length() > 1 ? BoundSession().DisplayOrder[1].CompetitorIndex : -1;
  }
  const QStringList titles = Titles();
  const int stats = StatsColumns();
  std::vector<int> order;
  for (int r : Order())
    if (Takes(rows_[static_cast<size_t>(r)])) order.push_back(r);
  grid.SetFixedRows(1);
  grid.SetColCount(static_cast<int>(titles.size()));
  // One title row plus the data, and at least one blank data row: no rows give 2, and ten rows
  // give 11.
  grid.SetRowCount(std::max<int>(2, static_cast<int>(order.size()) + 1));
  grid.SetRow(0, titles);
  // Every data cell is written anew: a cell this fill skips must not keep an old row's text.
  grid.ClearBelowTitles();

  const int td = std::max(0, BoundSession().LiveSessionInfo.TimeDigits);
  const int d = AnalysisDecimals(BoundSession());
  const double ts = TimeScaleOf(BoundSession().LiveSessionInfo);
  const double trackLength = BoundSession().LiveSessionInfo.TrackLength;
  auto optimalOf = [this](int index) -> const TLapTimes* {
    return ValidCar(BoundSession(), index) ? &BoundSession().DisplayCompetitors[index].BestSections : nullptr;
  };
  // The reference lap time of the Delta column; 0: none.
  auto lapReference = [&](bool positiveOnly) -> double {
    if (options.vsP1 && ValidCar(BoundSession(), referenceCarIndex)) {
      const double t = static_cast<double>(optimalOf(referenceCarIndex)->LapTime);
      if (!positiveOnly || t > 0) return t;
    }
    if (options.vsCar && ValidCar(BoundSession(), compareCarIndex)) {
      const double t = static_cast<double>(optimalOf(compareCarIndex)->LapTime);
      if (!positiveOnly || t > 0) return t;
    }
    return static_cast<double>(BoundSession().SessionBestLap.LapTime);
  };
  auto sectionReference = [&](int i) -> double {
    if (options.vsP1 && ValidCar(BoundSession(), referenceCarIndex) &&
        i < optimalOf(referenceCarIndex)->SectionTimes.Length())
      return optimalOf(referenceCarIndex)->SectionTimes[i].SectionTime;
    if (options.vsCar && ValidCar(BoundSession(), compareCarIndex) &&
        i < optimalOf(compareCarIndex)->SectionTimes.Length())
      return optimalOf(compareCarIndex)->SectionTimes[i].SectionTime;
    return static_cast<double>(SectionTimeOf(BoundSession().SessionBestLap, i));
  };
  auto timeText = [&](double t) {
    return CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, d, SecondsOf(BoundSession(), t))
                                                     : Fixed7(SecondsOf(BoundSession(), t), td);
  };
  auto sectionTimeText = [&](double t) { return AnalysisTimeText(BoundSession(), t, d); };

  int gridRow = 0;
  for (int r : order) {
    const SplitRow& row = rows_[static_cast<size_t>(r)];
    ++gridRow;
    grid.SetCell(0, gridRow, QString::number(row.idx));
    if (row.rank) grid.SetCell(1, gridRow, QString::number(*row.rank));
    grid.SetCell(2, gridRow, row.no);
    grid.SetCell(3, gridRow, row.cls);
    grid.SetCell(4, gridRow, row.driver);
    const int64_t lapTime = row.lapTime.value_or(0);
    if (lapTime > 0) {
      const bool speed = options.showSpeed && trackLength > 0;
      grid.SetCell(5, gridRow, speed ? Fixed7(SpeedOf(BoundSession(), trackLength, lapTime), 3) : timeText(lapTime));
      const double delta = static_cast<double>(row.deltaLap.value_or(0));
      QString text;
      if (speed) {
        const double ref = lapReference(false);
        // The difference of the reciprocals is positive for a lap faster than the reference.
        if (ref > 0)
          text = SpeedText((1.0 / lapTime - 1.0 / ref) * SpeedDistance(BoundSession(), trackLength) * 3600000.0 * ts);
      } else if (CurrentSettings().MainOptions.DeltaPercentage) {
        const double ref = lapReference(true);
        // The sign is turned round, so slower is negative: a delta of 900 on a reference of 90000
        // shows as -1 percent.
        if (ref != 0) text = SpeedText(-delta / ref * 100.0);
      } else {
        text = DeltaText(BoundSession(), delta);
      }
      grid.SetCell(6, gridRow, text);
    }
    // Outside averaging, a fastest lap below the theoretical one, or a missing gap, leaves the
    // cell blank. With averages the cell is written either way, a missing gap counting as 0.
    if (lapTime > 0 && ((row.deltaFL2OL && *row.deltaFL2OL >= 0) || options.averageTimes)) {
      const double f = static_cast<double>(row.deltaFL2OL.value_or(0));
      QString text;
      // lapTime + f is the fastest real lap, so this is how much speed the theoretical lap gains
      // over it.
      if (options.showSpeed && trackLength > 0 && f > 0)
        text = SpeedText((1.0 / lapTime - 1.0 / (lapTime + f)) * SpeedDistance(BoundSession(), trackLength) *
                         3600000.0 * ts);
      else if (CurrentSettings().MainOptions.DeltaPercentage)
        text = SpeedText(-f / lapTime * 100.0);
      else
        text = DeltaText(BoundSession(), f);
      grid.SetCell(7, gridRow, text);
    }
    for (int i = 0; i < BoundSession().TrackData.Sections.Length(); ++i) {
      const TSectionData& section = BoundSession().TrackData.Sections[i];
      // Cannot be -1 here, because the check at the top leaves Fill if a track section has no
      // position.
      const int p = Position(section.Name);
      const SplitCell& cell = row.sections[static_cast<size_t>(p)];
      const int first = kFirstSectionColumn + i * stats;
      const bool valid = cell.time && *cell.time > 0 && *cell.time < kNoTime;
      const bool speedSection = options.showSpeed || section.SectionType.contains(u'T');
      int target = gridRow;
      int c = first;
      if (options.individual) {
        if (!cell.rank || *cell.rank <= 0) continue;
        // In the individual layout each section is a list of its own: the cell goes to the row of
        // its rank, not to the row of its car. The car number is written before the time is
        // tested, so a ranked car without a real time is still listed.
        target = static_cast<int>(*cell.rank);
        if (target >= grid.RowCount()) continue;
        grid.SetCell(c++, target, row.no);
      }
      if (!valid) continue;
      const double s = static_cast<double>(*cell.time);
      grid.SetCell(c++, target,
                   speedSection && section.Length > 0 ? SpeedText(SpeedOf(BoundSession(), section.Length, s))
                                                      : sectionTimeText(s));
      if (cell.delta) {
        const double delta = static_cast<double>(*cell.delta);
        QString text;
        if (CurrentSettings().MainOptions.DeltaPercentage) {
          const double ref = sectionReference(i);
          // The percentage refers to the chosen car's best section, or to the session's best lap
          // if there is none, while the delta itself was set in RankSections.
          if (ref != 0) text = SpeedText(-delta / ref * 100.0);
        } else if (speedSection && section.Length > 0 && s > 0 && s - delta > 0) {
          // s - delta gives back the reference time that RankSections subtracted. The condition
          // above keeps both divisors positive.
          text =
              SpeedText((1.0 / (s - delta) - 1.0 / s) * SpeedDistance(BoundSession(), section.Length) * 3600000.0 * ts);
        } else {
          text = DeltaText(BoundSession(), delta);
        }
        grid.SetCell(c, target, text);
      }
      // The column advances even when a delta, rank or statistic was not written; otherwise the
      // values after it would slip under the wrong titles.
      ++c;
      if (!options.individual) {
        if (cell.rank) grid.SetCell(c, target, QString::number(*cell.rank));
        ++c;
      }
      auto put = [&](const OptInt& v, bool asTime) {
        if (v) grid.SetCell(c, target, asTime ? StatText(BoundSession(), *v) : QString::number(*v));
        ++c;
      };
      if (options.averageTimes) {
        put(cell.t05, true);
        put(cell.t10, true);
        put(cell.sd, true);
        put(cell.median, true);
      } else {
        put(cell.lap, false);
        put(cell.elapsed, true);
        put(cell.tod, true);
      }
    }
    // Rating and Engine are the last two titles, whatever the number of sections.
    const int ratingCol = static_cast<int>(titles.size()) - 2;
    if (options.byDrivers) grid.SetCell(ratingCol, gridRow, row.rating);
    if (options.engine) grid.SetCell(ratingCol + 1, gridRow, row.engine);
  }
  // A completed fill allows one more automatic rebuild when the track gains another section later.
  rebuildCount = 0;
  return FillOutcome::Filled;
}

// Picks each width from a sample text by title, then applies the section filters. A width of 0
// hides a column, so the data stays in the grid and the lookups can still read it.
void SplitAnalysis::SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const {
  const int stats = StatsColumns();
  auto w = [&](const QString& sample) { return width(sample) + 4; };
  for (int col = 0; col < grid.ColCount(); ++col) {
    const QString title = grid.Cell(col, 0);
    int size = w(QStringLiteral("000.000"));
    if (title == u"P" || title == u"Pos")
      size = w(QStringLiteral("XX"));
    else if (title == u"Theoretical")
      size = w(QStringLiteral("000.0000"));
    else if (title == u"Driver")
      size = w(QString(16, u'X'));
    else if (title == u"Rating")
      size = options.byDrivers ? w(QString(10, u'X')) : 0;
    else if (title == u"Engine")
      size = options.engine ? w(QString(10, u'X')) : 0;
    else if (title == u"Class")
      size = ClassColumnWidth(BoundSession(), w);
    else if (title == u"Elapsed" || title == u"TOD")
      size = w(QStringLiteral("00:00:00.0000"));
    else if (title == u"Nr" || title.startsWith(u'R') || title.startsWith(QStringLiteral("Lap")))
      size = w(QStringLiteral("000"));
    // Integer division gives the section a column belongs to. With eight fixed columns, six per
    // group and three sections, Rating is column 26, which yields group 3; that is past the last
    // section, so the section filters do not touch it.
    const int group = col >= kFirstSectionColumn ? (col - kFirstSectionColumn) / stats : -1;
    if (group >= 0 && group < BoundSession().TrackData.Sections.Length()) {
      const TSectionData& section = BoundSession().TrackData.Sections[group];
      const QString& type = section.SectionType;
      // One enabled letter in the type is enough to show a section, so a section with several
      // letters may appear under more than one option.
      const bool typeShown = (options.standard && IsStandard(type)) || (options.intermediate && type.contains(u'I')) ||
                             (options.pits && type.contains(u'P')) || (options.traps && type.contains(u'T')) ||
                             (options.logical && type.contains(u'L')) || (options.custom && type.contains(u'C'));
      const bool visible = typeShown && !options.hideSectionTimes && section.Name != u"LAP";
      const int offset = (col - kFirstSectionColumn) % stats;
      if (!visible) size = 0;
      if (title.startsWith(QStringLiteral("Delta")) && options.hideDeltas) size = 0;
      if (title.startsWith(QStringLiteral("Lap")) && !options.includeLap) size = 0;
      if (title.startsWith(QStringLiteral("Elapsed")) && !options.includeElapsed) size = 0;
      if (title.startsWith(QStringLiteral("TOD")) && !options.includeTOD) size = 0;
      // Offset 0 is excluded so that a section whose own name begins with R is not mistaken for a
      // rank column.
      if (offset > 0 && title.startsWith(u'R') && options.hideSectionRank) size = 0;
    }
    if (title.isEmpty() || title == u"IDX") size = 0;
    // Visible columns widen to their widest text.
    if (size > 0)
      for (int row = 0; row < grid.RowCount(); ++row) size = std::max(size, w(grid.Cell(col, row)));
    grid.SetColWidth(col, size);
  }
}

// Returns an empty key where sorting has no meaning. In the individual layout each section has its
// own order, so no row order could serve them all.
QString SplitAnalysis::SortKeyOfColumn(const CellTable& grid, int col) const {
  if (options.individual) return {};
  switch (col) {
    case 1: return QStringLiteral("Rank");
    case 2: return QStringLiteral("No");
    case 3: return QStringLiteral("Class");
    case 4: return QStringLiteral("Driver");
    case 5:
    case 6: return QStringLiteral("LapTime");
    default: break;
  }
  if (col < kFirstSectionColumn) return {};
  // Rounds down to the first column of the group, whose title is the section name, so a click on
  // any column of the group sorts by the section time. With groups of six starting at 8, column 16
  // leads to column 14. Rating and Engine lead to a title that is no section and give no key.
  const int first = kFirstSectionColumn + (col - kFirstSectionColumn) / StatsColumns() * StatsColumns();
  const QString title = grid.Cell(first, 0);
  return Position(title) >= 0 ? title : QString();
}

QString SplitAnalysis::CarNumberAt(const CellTable& grid, int col, int row) const {
  // There a grid row mixes different cars, so the number must come from the first column of the
  // cell's own group and not from column 2.
  if (options.individual && col >= kFirstSectionColumn) {
    const int nr = kFirstSectionColumn + (col - kFirstSectionColumn) / StatsColumns() * StatsColumns();
    return grid.Cell(nr, row).trimmed();
  }
  return grid.Cell(2, row).trimmed();
}

bool SplitAnalysis::SessionBestCell(const CellTable& grid, int col, int row) const {
  if (col < kFirstSectionColumn) return false;
  // With one row per car or driver, a group starts with time, delta and rank, so the rank is two
  // columns after its start.
  const int rankCol = kFirstSectionColumn + (col - kFirstSectionColumn) / StatsColumns() * StatsColumns() + 2;
  return grid.Cell(rankCol, row) == u"1";
}

// Colours a cell by its percentage gap to a reference time. The title must name a section, which
// limits the colours to the time columns, and first place must have a usable time there even if a
// class leader then replaces it as reference.
std::optional<TColor> SplitAnalysis::HeatColor(const CellTable& grid, int col, int row) const {
  if (!options.heatMap) return std::nullopt;
  const int k = FindSection(BoundSession(), grid.Cell(col, 0));
  if (k < 0 || BoundSession().DisplayOrder.Length() < 2) return std::nullopt;
  const int p1 = BoundSession().DisplayOrder[1].CompetitorIndex;
  if (!ValidCar(BoundSession(), p1)) return std::nullopt;
  const double ts = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int64_t p1Time = SectionTimeOf(BoundSession().DisplayCompetitors[p1].BestSections, k);
  // Scaled like the values below, the upper limit is 3600 seconds; a first-place time of an hour
  // or more gives no colour.
  if (p1Time <= 0 || p1Time >= 3600000 * ts) return std::nullopt;
  const QString text = grid.Cell(col, row).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const int carIndex = FindCar(BoundSession(), CarNumberAt(grid, col, row));
  const TCompetitorInfo* car = carIndex >= 0 ? &BoundSession().DisplayCompetitors[carIndex] : nullptr;
  const bool classValid = car && CurrentSettings().MainOptions.ExcludeOtherClasses && car->ClassNr >= 0 &&
                          car->ClassNr < BoundSession().ClassLeaders.Length();
  double r = 0;
  double d = 0;
  if (!options.averageTimes) {
    int64_t ref = p1Time;
    if (classValid) {
      const int leader = BoundSession().ClassLeaders[car->ClassNr].LeaderIndex;
      if (ValidCar(BoundSession(), leader) &&
          SectionTimeOf(BoundSession().DisplayCompetitors[leader].BestSections, k) > 0)
        ref = SectionTimeOf(BoundSession().DisplayCompetitors[leader].BestSections, k);
    }
    r = ref / 1000.0 / ts;
    const int64_t own = car ? SectionTimeOf(car->BestSections, k) : 0;
    // Positive means faster than the reference: 30.0 against 30.3 gives -0.3, or -1 percent. A car
    // without a time here keeps d at 0 and is coloured as level.
    if (own > 0) d = r - own / 1000.0 / ts;
  } else {
    const int p = Position(grid.Cell(col, 0));
    // Averages are not stored in the session, so the reference is looked up in rows_: the first
    // row with this number that holds a time for the section.
    auto valueOfCar = [&](const QString& number) -> OptInt {
      for (const SplitRow& rr : rows_)
        if (rr.no == number && p >= 0 && rr.sections[static_cast<size_t>(p)].time)
          return rr.sections[static_cast<size_t>(p)].time;
      return std::nullopt;
    };
    OptInt ref;
    if (classValid) {
      const int leader = BoundSession().ClassLeaders[car->ClassNr].LeaderIndex;
      if (ValidCar(BoundSession(), leader)) ref = valueOfCar(BoundSession().DisplayCompetitors[leader].Number);
    }
    if (!ref) ref = valueOfCar(BoundSession().DisplayCompetitors[p1].Number);
    if (!ref) return std::nullopt;
    r = *ref / 1000.0 / ts;
    double value = 0;
    // The cell's own average is read back from its displayed text, so it is as exact as the digits
    // shown. Text that does not parse leaves d at 0.
    if (car && k < car->BestSections.SectionTimes.Length() && TryTextToFloat(text, DecimalSeparator(), value))
      d = r - value;
  }
  if (r == 0) return std::nullopt;
  // Removes the noise of the floating-point subtraction, so equal times give exactly 0 and close
  // ones do not flip between colours.
  d = std::round(d * 1e10) / 1e10;
  return HeatMapColor(BoundSession(), d / r * 100.0);
}

// The hint describes the car's best section in the session. With averages or database rows a cell
// does not stand for one such lap, so no hint is given.
QString SplitAnalysis::HintAt(const CellTable& grid, int col, int row) const {
  if (col <= 0 || row <= 0 || options.averageTimes || options.useDatabase) return {};
  int sectionCol = -1;
  if (col >= kFirstSectionColumn) {
    const int first = kFirstSectionColumn + (col - kFirstSectionColumn) / StatsColumns() * StatsColumns();
    // Every column of a group shows the same hint, taken from the section's time column. In the
    // individual layout that is the second one, after the car number.
    sectionCol = options.individual ? first + 1 : first;
  }
  const QString number = CarNumberAt(grid, col, row);
  if (number.isEmpty() || sectionCol < 0) return {};
  const int carIndex = FindCar(BoundSession(), number);
  const QString title = grid.Cell(sectionCol, 0).trimmed();
  const int k = FindSection(BoundSession(), title);
  if (carIndex < 0 || k < 0) return {};
  const TCompetitorInfo& car = BoundSession().DisplayCompetitors[carIndex];
  if (k >= car.BestSections.SectionTimes.Length()) return {};
  const TSectionTimes& entry = car.BestSections.SectionTimes[k];
  const int d = AnalysisDecimals(BoundSession());
  return QStringLiteral("Car #") + car.RegNr + QStringLiteral("\r\n") + title + QStringLiteral(" - ") +
         grid.Cell(sectionCol, row) + QStringLiteral("\r\nLap ") + QString::number(entry.Lap) +
         QStringLiteral("\r\nElapsed Time: ") +
         SecondsToTimeText(true, d, SecondsOf(BoundSession(), entry.ElapsedTime)) + QStringLiteral("\r\nTOD: ") +
         SecondsToTimeText(false, d, SecondsOf(BoundSession(), static_cast<double>(entry.TOD)));
}
