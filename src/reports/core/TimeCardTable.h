#pragma once

// The rows of a time card: every lap of the card's cars, one row per lap, with its sections, from
// the live model or (invalidated laps included) from the session database, and for a one-car card
// the summary rows against the best theoretical lap and the leader. Window-free: the card window,
// the tests and the headless tool fill a ReportWorkTable through it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"

class SqliteDatabase;

struct TimeCardOptions {
  bool ShowAsSpeed = false;
  bool IncludeInvalidatedLaps = false;  // laps from the session database
  bool IncludeSessionSummary = false;
  bool ShowAllCars = false;
};

// The car numbers of a car list text: commas and blanks separate, empty fields are skipped, each
// number once, in the order given.
QStringList SplitTimeCardCars(const QString& carList);

// The section fields of the track, in track order: every named section but "LAP", each name once.
QStringList TimeCardSectionFields(const Session& session);
// Fields and indexes of a card's table (the sections of this moment).
std::vector<SqliteFieldDef> TimeCardFields(const Session& session);
std::vector<SqliteIndexDef> TimeCardIndexes(const Session& session);

// Seconds of a model time (ms x time scale); a time scale below 1 counts as 1.
double ModelSeconds(int64_t value, int32_t timeScale);
// Length in miles over a model time, as an hourly speed: mph, km/h when the session is metric.
double ModelSpeed(double miles, int64_t time, int32_t timeScale, bool metric);

// One card's table and what it has read so far.
class TimeCardTable : public SessionBound {
 public:
  // name: "TimeCard_" + pid + "_" + tag, searched for a free one.
  explicit TimeCardTable(Session& session, SqliteDatabase& db = WorkTableDatabase());

  // Creates the table when it has none (name from tag); true when it defined a new one.
  bool Ensure(int32_t tag);
  bool HasTable() const { return table_.HasName() && table_.Exists(); }
  ReportWorkTable& Work() { return table_; }
  const ReportWorkTable& Work() const { return table_; }
  // Drops the table (hidden card, option changed); the next Ensure makes it again.
  void Drop();
  // Empties it (Update Car List, the lap comparison).
  void Empty();

  // Adds the laps of the listed cars (empty: every car whose number does not begin with "P"). Rows
  // that exist stay. session: the session database for the invalidated-laps mode (null: none).
  void Refresh(const QString& carList, const TimeCardOptions& options, SqliteDatabase* session);

  // The cars added so far, each once, in the order first added.
  const QStringList& Cars() const { return cars_; }
  void SetCars(const QStringList& cars) { cars_ = cars; }
  void ClearCars() { cars_.clear(); }

 private:
  void AddCarFromMemory(const QString& car, const TimeCardOptions& options);
  void AddCarFromDatabase(const QString& car, const TimeCardOptions& options, SqliteDatabase& session);
  void WriteSummaryRows(int32_t competitor);
  void ForgetWalks() { walked_.clear(); }

  ReportWorkTable table_;
  QStringList sections_;
  QStringList cars_;
  // Per competitor: the next entry of LapTimes to look at and the last pit lap so far, so that a pass
  // without new laps costs nothing.
  struct Walk {
    int32_t next = 0;
    int32_t lastPit = 0;
  };
  std::map<int32_t, Walk> walked_;
};
