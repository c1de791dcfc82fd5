#pragma once

// Driver performance: per driver and car, his laps, green laps, fastest lap and the averages of his
// best laps in two sizes (a number of laps, or a share of his laps when 1 or below). Who drove which
// car comes from this session's stints, the laps from the model. Window-free.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>

#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"

// The laps an average takes: a count above 1, else that share of the driver's laps.
int32_t BestLapsCount(double count, int32_t laps);
// "Top 3", "Top 50%".
QString BestLapsTitle(double count);

class DriverPerformanceTable : public SessionBound {
 public:
  explicit DriverPerformanceTable(int32_t tag, SqliteDatabase& db = WorkTableDatabase());

  ReportWorkTable& Work() { return table_; }
  void Drop() {
    table_.Drop();
    posted_.clear();
  }
  // Adds or updates the rows of the listed cars' drivers; a row whose values are those it has is
  // left alone. Returns how many rows were written. ratingShown null: every rating. working
  // hears of each driver and car as it is taken up (the window's progress caption).
  int Refresh(const QStringList& cars, double countA, double countB, SqliteDatabase& session,
              const std::function<bool(const QString& rating)>& ratingShown = {},
              const std::function<void(const QString& car, const QString& driver)>& working = {});
  const QStringList& Ratings() const { return ratings_; }

 private:
  void Ensure();
  int32_t tag_;
  ReportWorkTable table_;
  // The values last written for each driver and car.
  std::map<std::pair<QString, QString>, SqliteRow> posted_;
  QStringList ratings_;
};

// The cars of a typed list: "CLASS=GT" adds every car of that class (any case); fields split at ",".
QStringList DriverPerformanceCars(const QString& answer);
