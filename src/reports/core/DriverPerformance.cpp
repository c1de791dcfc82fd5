#include "reports/core/DriverPerformance.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "platform/IniFile.h"
#include "platform/SqliteStatement.h"

int32_t BestLapsCount(double count, int32_t laps) { return int32_t(std::nearbyint(count > 1 ? count : count * laps)); }

QString BestLapsTitle(double count) {
  if (count > 1) return QStringLiteral("Top ") + QString::number(int64_t(std::nearbyint(count)));
  return QStringLiteral("Top ") + QString::number(count * 100, 'f', 0) + u'%';
}

QStringList DriverPerformanceCars(const Session& session, const QString& answer) {
  QString text = answer;
  const qsizetype at = text.toUpper().indexOf(QStringLiteral("CLASS="));
  if (at >= 0) {
    const QString cls = text.mid(at + 6).trimmed().toUpper();
    text = text.left(at);
    for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i)
      if (session.DisplayCompetitors[i].ClassName.trimmed().toUpper() == cls)
        text += u',' + session.DisplayCompetitors[i].RegNr;
  }
  QStringList cars;
  for (const QString& field : text.split(u',', Qt::SkipEmptyParts))
    if (!field.trimmed().isEmpty() && !cars.contains(field.trimmed())) cars << field.trimmed();
  return cars;
}

DriverPerformanceTable::DriverPerformanceTable(Session& session, int32_t tag, SqliteDatabase& db)
    : SessionBound(session), tag_(tag), table_(db) {}

void DriverPerformanceTable::Ensure() {
  if (table_.HasName() && table_.Exists()) return;
  posted_.clear();
  using T = SqliteFieldType;
  table_.SetName(WorkTableProcessId() + QStringLiteral("_DriverPerformance_") + QString::number(tag_));
  table_.Define({{"P", T::String, 3},
                 {"Car", T::String, 3},
                 {"Driver", T::String, 50},
                 {"Class", T::String, 20},
                 {"Rating", T::String, 10},
                 {"Laps", T::Int32, 0},
                 {"GL", T::Int32, 0},
                 {"FastTime", T::Float, 0},
                 {"Top_A", T::Float, 0},
                 {"Top_B", T::Float, 0}},
                {{"Car", {"Car"}, {}, false}, {"Driver", {"Driver"}, {}, false}, {"FastTime", {"FastTime"}, {}, false}},
                QStringLiteral("Driver"));
}

void DriverPerformanceTable::ForgetDrivers(const QStringList& cars) {
  for (const QString& car : cars) drivers_.erase(car);
}

void DriverPerformanceTable::ReadDrivers(const QStringList& cars) {
  // The cars' own stints, the list the stint report and the drive times read.
  Session& session = BoundSession();
  for (const QString& number : cars) {
    if (drivers_.count(number)) continue;
    CarDrivers read;
    // Find only: a number asked for never adds a car.
    const int32_t index = GetCompetitorIndex(session, number, -1, false);
    if (index >= 0 && index < session.LiveCompetitors.Length())
      for (const TStint& stint : session.LiveCompetitors[index].Stints)
        if (!stint.DriverName.isEmpty() && !read.drivers.contains(stint.DriverName)) read.drivers << stint.DriverName;
    std::sort(read.drivers.begin(), read.drivers.end());
    drivers_[number] = std::move(read);
  }
}

namespace {

// One driver's laps in a car, fastest first.
struct DriverLaps {
  std::vector<int64_t> times;
  int32_t green = 0;
};

// The car's laps by driver in one walk over them; strangers: the drivers of laps who are neither
// among drivers nor among known.
std::vector<DriverLaps> LapsByDriver(const TCompetitorInfo& competitor, const QStringList& drivers,
                                     const QStringList& known, QStringList& strangers) {
  std::vector<DriverLaps> laps(size_t(drivers.size()));
  const auto& best = competitor.BestLaps;
  for (int32_t i = 0; i < best.Length(); ++i) {
    // The start's crossing is kept with no lap time: it is no lap the driver drove.
    if (best[i].LapTime <= 0) continue;
    const qsizetype d = drivers.indexOf(best[i].Driver);
    if (d < 0) {
      if (!known.contains(best[i].Driver) && !strangers.contains(best[i].Driver)) strangers << best[i].Driver;
      continue;
    }
    laps[size_t(d)].times.push_back(best[i].LapTime);
    if (best[i].TrackStatus.startsWith(u'G')) ++laps[size_t(d)].green;
  }
  return laps;
}

}  // namespace

int DriverPerformanceTable::Refresh(const QStringList& cars, double countA, double countB, SqliteDatabase& session,
                                    const std::function<bool(const QString& rating)>& ratingShown,
                                    const std::function<void(const QString& car, const QString& driver)>& working) {
  Ensure();
  written_.clear();
  if (cars.isEmpty() || !session.IsOpen()) return 0;
  int written = 0;
  ReadDrivers(cars);
  // The display copy when it holds the car at that place (a replay moment), else the live car.
  const auto competitorOf = [&](const QString& car, int32_t& index) -> const TCompetitorInfo* {
    // Find only: a number in the stints never adds a car.
    index = GetCompetitorIndex(BoundSession(), car, -1, false);
    if (index < 0 || index >= BoundSession().LiveCompetitors.Length()) return nullptr;
    const bool display =
        index < BoundSession().DisplayCompetitors.Length() && BoundSession().DisplayCompetitors[index].RegNr == car;
    return display ? &BoundSession().DisplayCompetitors[index] : &BoundSession().LiveCompetitors[index];
  };
  // Each car's laps by driver, walked once per car; a lap of a driver the stints did not have reads
  // the car's stints again.
  std::map<QString, std::vector<DriverLaps>> carLaps;
  for (const QString& car : cars) {
    int32_t index = -1;
    const TCompetitorInfo* competitor = competitorOf(car, index);
    auto kept = drivers_.find(car);
    if (!competitor || kept == drivers_.end() || carLaps.count(car)) continue;
    QStringList strangers;
    carLaps[car] = LapsByDriver(*competitor, kept->second.drivers, kept->second.withoutStint, strangers);
    if (strangers.isEmpty()) continue;
    ForgetDrivers({car});
    ReadDrivers({car});
    CarDrivers& read = drivers_[car];
    QStringList still;
    carLaps[car] = LapsByDriver(*competitor, read.drivers, {}, still);
    read.withoutStint = still;
  }
  // Driver by driver, as the stints are ordered.
  std::vector<std::pair<QString, QString>> pairs;
  for (const QString& car : cars)
    if (auto found = drivers_.find(car); found != drivers_.end())
      for (const QString& driver : found->second.drivers) pairs.emplace_back(driver, car);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  const int32_t scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  // Opened by the first row that changed: a pass that changes nothing writes nothing.
  std::optional<SqliteTransaction> transaction;
  std::set<std::pair<QString, QString>> kept;
  for (const auto& [driver, car] : pairs) {
    const QString rating = CurrentSettings().DriversIni ? CurrentSettings().DriversIni->ReadString(
                                                              QStringLiteral("Driver Classification"), driver)
                                                        : QString();
    if (!ratings_.contains(rating)) ratings_ << rating;
    if (working) working(car, driver);
    if (ratingShown && !ratingShown(rating)) continue;
    int32_t index = -1;
    const TCompetitorInfo* competitor = competitorOf(car, index);
    const auto lapsOfCar = carLaps.find(car);
    if (!competitor || lapsOfCar == carLaps.end()) continue;
    const qsizetype d = drivers_[car].drivers.indexOf(driver);
    if (d < 0 || size_t(d) >= lapsOfCar->second.size()) continue;
    const DriverLaps& mine = lapsOfCar->second[size_t(d)];
    const int32_t laps = int32_t(mine.times.size());
    const int32_t nA = BestLapsCount(countA, laps), nB = BestLapsCount(countB, laps);
    // No lap, or none that an average takes: no row.
    if (laps == 0 || std::max(nA, nB) < 1) continue;
    QString grade;
    GetDriverGrade(driver, BoundSession().LiveCompetitors[index], grade);
    const auto average = [&](int32_t n) {
      // A driver with fewer laps than an average takes has no such average: empty, not 0.
      if (n < 1 || n > laps) return SqliteValue();
      int64_t sum = 0;
      for (int32_t j = 0; j < n; ++j) sum += mine.times[size_t(j)];
      return SqliteValue(double(sum) / n / 1000.0 / scale);
    };
    SqliteRow merged = {{"Rating", grade},
                        {"Class", competitor->ClassName},
                        {"FastTime", double(mine.times.front()) / 1000.0 / scale},
                        {"Top_A", average(nA)},
                        {"Top_B", average(nB)},
                        {"Laps", laps},
                        {"GL", mine.green}};
    kept.insert({driver, car});
    SqliteRow& posted = posted_[{driver, car}];
    if (posted == merged) continue;
    if (!transaction) transaction.emplace(table_.Table().Database());
    const int64_t rowId = table_.Post({{"Driver", driver}, {"Car", car}}, merged);
    written_.push_back(rowId);
    posted = std::move(merged);
    ++written;
  }
  // A driver of a listed car who no longer has a lap of it (a lap deleted, a stint renamed) leaves
  // the report, as a report filled anew would not list him.
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (!cars.contains(it->first.second) || kept.count(it->first)) {
      ++it;
      continue;
    }
    if (const std::optional<int64_t> rowId = table_.Locate({{"Driver", it->first.first}, {"Car", it->first.second}})) {
      if (!transaction) transaction.emplace(table_.Table().Database());
      SqliteStatement remove(
          table_.Table().Database(),
          QStringLiteral("DELETE FROM ") + table_.Table().QualifiedName() + QStringLiteral(" WHERE rowid = ?1"));
      remove.BindInt64(1, *rowId);
      remove.Step();
      written_.push_back(*rowId);
      ++written;
    }
    it = posted_.erase(it);
  }
  if (transaction) transaction->Commit();
  return written;
}
