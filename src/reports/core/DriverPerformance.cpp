#include "reports/core/DriverPerformance.h"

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

QStringList DriverPerformanceCars(const QString& answer) {
  QString text = answer;
  const qsizetype at = text.toUpper().indexOf(QStringLiteral("CLASS="));
  if (at >= 0) {
    const QString cls = text.mid(at + 6).trimmed().toUpper();
    text = text.left(at);
    for (int32_t i = 0; i < CurrentSession().DisplayCompetitors.Length(); ++i)
      if (CurrentSession().DisplayCompetitors[i].ClassName.trimmed().toUpper() == cls)
        text += u',' + CurrentSession().DisplayCompetitors[i].RegNr;
  }
  QStringList cars;
  for (const QString& field : text.split(u',', Qt::SkipEmptyParts))
    if (!field.trimmed().isEmpty() && !cars.contains(field.trimmed())) cars << field.trimmed();
  return cars;
}

DriverPerformanceTable::DriverPerformanceTable(int32_t tag, SqliteDatabase& db) : tag_(tag), table_(db) {}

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

int DriverPerformanceTable::Refresh(const QStringList& cars, double countA, double countB, SqliteDatabase& session,
                                    const std::function<bool(const QString& rating)>& ratingShown,
                                    const std::function<void(const QString& car, const QString& driver)>& working) {
  Ensure();
  if (cars.isEmpty() || !session.IsOpen()) return 0;
  int written = 0;
  QStringList marks;
  for (int i = 0; i < cars.size(); ++i) marks << QStringLiteral("?%1").arg(i + 2);
  // Kept prepared: a display pass asks the same for one car or a few.
  SqliteStatement& st = session.Cached(QStringLiteral("SELECT DISTINCT DriverName, Number FROM Stints WHERE "
                                                      "SessionCode = ?1 AND DriverName <> '' AND Number IN (") +
                                       marks.join(u',') + QStringLiteral(") ORDER BY DriverName, Number"));
  st.BindText(1, BoundSession().LiveSessionInfo.SessionCode);
  for (int i = 0; i < cars.size(); ++i) st.BindText(i + 2, cars[i]);
  const int32_t scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  // Opened by the first row that changed: a pass that changes nothing writes nothing.
  std::optional<SqliteTransaction> transaction;
  std::set<std::pair<QString, QString>> kept;
  while (st.Step()) {
    if (st.IsNull(0) || st.IsNull(1)) continue;
    const QString driver = st.Text(0), car = st.Text(1);
    const QString rating =
        DriversIni ? DriversIni->ReadString(QStringLiteral("Driver Classification"), driver) : QString();
    if (!ratings_.contains(rating)) ratings_ << rating;
    if (working) working(car, driver);
    if (ratingShown && !ratingShown(rating)) continue;
    // Find only: a number in the stints never adds a car; each pair is looked at once.
    const int32_t index = GetCompetitorIndex(car, -1, false);
    if (index < 0 || index >= BoundSession().LiveCompetitors.Length()) continue;
    // The display copy when it holds the car at that place (a replay moment), else the live car.
    const bool display =
        index < BoundSession().DisplayCompetitors.Length() && BoundSession().DisplayCompetitors[index].RegNr == car;
    const TCompetitorInfo& competitor =
        display ? BoundSession().DisplayCompetitors[index] : BoundSession().LiveCompetitors[index];
    const auto& best = competitor.BestLaps;
    int32_t laps = 0, green = 0;
    for (int32_t i = 0; i < best.Length(); ++i) {
      // The start's crossing is kept with no lap time: it is no lap the driver drove.
      if (best[i].Driver != driver || best[i].LapTime <= 0) continue;
      ++laps;
      if (best[i].TrackStatus.startsWith(u'G')) ++green;
    }
    const int32_t nA = BestLapsCount(countA, laps), nB = BestLapsCount(countB, laps);
    int32_t j = 0;
    int64_t sum = 0;
    SqliteRow row;
    for (int32_t i = 0; i < best.Length() && j < std::max(nA, nB); ++i) {
      if (best[i].Driver != driver || best[i].LapTime <= 0) continue;
      ++j;
      sum += best[i].LapTime;
      if (j == 1) {
        QString grade;
        if (index < BoundSession().LiveCompetitors.Length())
          GetDriverGrade(driver, BoundSession().LiveCompetitors[index], grade);
        row = {{"Rating", grade},
               {"Class", competitor.ClassName},
               {"FastTime", double(sum) / 1000.0 / scale},
               // A driver with fewer laps than an average takes has no such average: empty, not 0.
               {"Top_A", SqliteValue()},
               {"Top_B", SqliteValue()}};
      }
      if (j == nA) row.push_back({"Top_A", double(sum) / j / 1000.0 / scale});
      if (j == nB) row.push_back({"Top_B", double(sum) / j / 1000.0 / scale});
    }
    if (j == 0) continue;
    // Later values of a field win: the averages set above replace the empty ones.
    SqliteRow merged;
    for (const auto& [name, value] : row) {
      auto same = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.first == name; });
      if (same != merged.end())
        same->second = value;
      else
        merged.push_back({name, value});
    }
    merged.push_back({"Laps", laps});
    merged.push_back({"GL", green});
    kept.insert({driver, car});
    SqliteRow& posted = posted_[{driver, car}];
    if (posted == merged) continue;
    if (!transaction) transaction.emplace(table_.Table().Database());
    table_.Post({{"Driver", driver}, {"Car", car}}, merged);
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
      ++written;
    }
    it = posted_.erase(it);
  }
  if (transaction) transaction->Commit();
  return written;
}
