#pragma once

// Driver performance: per driver and car, his laps, green laps, fastest lap and the averages of his
// best laps in two sizes (a number of laps, or a share of his laps when 1 or below). Who drove which
// car comes from the cars' stints, the laps from the model. Window-free.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>

#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"

struct Session;

// The laps an average takes: a count above 1, else that share of the driver's laps.
int32_t BestLapsCount(double count, int32_t laps);
// "Top 3", "Top 50%".
QString BestLapsTitle(double count);

class DriverPerformanceTable : public SessionBound {
 public:
  DriverPerformanceTable(Session& session, int32_t tag, SqliteDatabase& db = WorkTableDatabase());

  ReportWorkTable& Work() { return table_; }
  void Drop() {
    table_.Drop();
    posted_.clear();
  }
  // Adds or updates the rows of the listed cars' drivers; a row whose values are those it has is
  // left alone. Returns how many rows were written. ratingShown null: every rating. working
  // hears of each driver and car as it is taken up (the window's progress caption). Who drove a
  // car is read from the stints once and kept until forgotten or until a lap names a driver the
  // stints did not have.
  int Refresh(const QStringList& cars, double countA, double countB, SqliteDatabase& session,
              const std::function<bool(const QString& rating)>& ratingShown = {},
              const std::function<void(const QString& car, const QString& driver)>& working = {});
  const QStringList& Ratings() const { return ratings_; }
  // The rowids the last refresh wrote or deleted.
  const std::vector<int64_t>& WrittenRows() const { return written_; }
  // The next refresh reads these cars' drivers (all cars: every car's) from the stints again.
  void ForgetDrivers(const QStringList& cars);
  void ForgetDrivers() { drivers_.clear(); }

 private:
  void Ensure();
  // The listed cars' drivers, by name, those not kept read from the cars' stints.
  void ReadDrivers(const QStringList& cars);
  int32_t tag_;
  ReportWorkTable table_;
  // The values last written for each driver and car.
  std::map<std::pair<QString, QString>, SqliteRow> posted_;
  // Each car's drivers as the stints have them, in name order, and the drivers of its laps the
  // stints did not have when last read.
  struct CarDrivers {
    QStringList drivers;
    QStringList withoutStint;
  };
  std::map<QString, CarDrivers> drivers_;
  std::vector<int64_t> written_;
  QStringList ratings_;
};

// The cars of a typed list: "CLASS=GT" adds every car of that class (any case); fields split at ",".
QStringList DriverPerformanceCars(const Session& session, const QString& answer);
