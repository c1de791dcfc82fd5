#pragma once

// Drive times: per driver, the time driven in the session against the class's maximum and minimum,
// the drive time the rolling window (at most M within any W) still allows, and the moment from
// which he can drive to the end of the session. From the cars' stints; window-free.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"

// The window's caption. A driver's time is his time on track: a stint ends at the pit entry and the
// next starts at the pit exit, so a stop's lane time is nobody's driving; the caption says so, as
// teams count it either way.
inline QString DriveTimesCaption() {
  return QStringLiteral("Drive Times Report - time on track (pit lane not counted)");
}

// What the stint report's and drive times' captions add for a session whose stints are estimates
// (an imported file without IL or OL): empty otherwise.
inline QString PitTimesEstimateNote(const Session& session) {
  return session.PitTimesEstimated ? QStringLiteral(" - estimated from lap times: the file has no IL/OL") : QString();
}

// The stint report's and drive times' captions with that note, as the windows and the headless
// reports show them.
inline QString StintTimesTitle(const Session& session) {
  return QStringLiteral("Stint Times") + PitTimesEstimateNote(session);
}
inline QString DriveTimesTitle(const Session& session) { return DriveTimesCaption() + PitTimesEstimateNote(session); }

// One stint of a car; times in ms x time scale.
struct DriveTimeStint {
  QString number;
  QString driver;
  QString cls;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  QString status;  // null text: none
  bool hasStatus = false;
};

struct DriveTimeParams {
  double E = 0;   // session time now, ms x scale
  double D = 0;   // planned session length
  int64_t W = 0;  // window length
  int64_t M = 0;  // most drive time within one window
  int32_t scale = 1;
  bool reverse = true;   // newest stint first
  bool project = false;  // "Project Time in Window"
  bool elapsedUsable = true;
  bool WindowApplies() const { return W > 0 && M > 0 && double(W) < D; }
  bool operator==(const DriveTimeParams&) const = default;
};

// What one driver's stints (one group, in query order) add up to.
struct DriveTimeFigures {
  int64_t total = 0;
  double windowTime = 0;
  double windowStarted = 0;
  int64_t lastWindowTime = 0;
  int64_t projected = 0;
  QString status;
  bool missingEnd = false;                        // a stint without an end that is not running
  std::vector<std::pair<double, double>> stints;  // seconds; -1 for none
};

DriveTimeFigures ComputeDriveTimes(const std::vector<DriveTimeStint>& group, const DriveTimeParams& p);

// The seconds a figure stands for (ms x scale / 1000 / scale).
double DriveSeconds(double value, int32_t scale);

struct DriveTimesOptions {
  bool byCar = false;
  bool reverse = true;
  bool project = false;
  bool hidePrevious = false;
  // Whether a driver of this rating is listed (the Driver Ratings submenu); null: all.
  std::function<bool(const QString& rating)> ratingShown;
};

// The drive times report's table ("Stint" + pid + tag) and its refill.
class DriveTimesTable : public SessionBound {
 public:
  DriveTimesTable(Session& session, int32_t tag, SqliteDatabase& db = WorkTableDatabase());

  ReportWorkTable& Work() { return table_; }
  int StintColumns() const { return stintColumns_; }
  void SetStintColumns(int columns) { stintColumns_ = std::max(1, columns); }
  void Drop() {
    table_.Drop();
    kept_.valid = false;
  }

  // Refills from the session's stints of these cars. Returns false when nothing could be read.
  // grew: the table was made again with more stint columns.
  bool Refresh(const QStringList& cars, const DriveTimesOptions& options, const DriveTimeParams& params,
               SqliteDatabase& session, bool* grew = nullptr);
  // The same table brought up to date at the clock of params: the stints of the changed cars'
  // drivers are read again, every other driver's figures come from the stints kept since the last
  // refill, and only rows whose values moved are written. A refill (Refresh) when the cars, the
  // options or the session differ from the last one's. Returns false when nothing could be read.
  bool RefreshChanged(const QStringList& changed, const QStringList& cars, const DriveTimesOptions& options,
                      const DriveTimeParams& params, SqliteDatabase& session, bool* grew = nullptr);
  // The rows the last refresh wrote, by their keys (Driver, and Car when by car), with their values.
  const std::vector<SqliteRow>& Written() const { return written_; }
  // Their rowids.
  const std::vector<int64_t>& WrittenRows() const { return writtenRows_; }
  // The next refresh refills (the stints were corrected, the table emptied).
  void Forget() { kept_.valid = false; }
  // Ratings met on the way, in order first seen.
  const QStringList& Ratings() const { return ratings_; }
  QString Caption() const { return caption_; }

 private:
  void Ensure();
  // The stints of these drivers (all when empty) among the cars, grouped by driver (and car).
  std::vector<std::vector<DriveTimeStint>> ReadGroups(const QStringList& cars, const QStringList& drivers,
                                                      const DriveTimesOptions& options, SqliteDatabase& session);
  // Writes the rows whose values differ from those last written, of every group (all) or of those
  // read again since.
  void WriteRows(const DriveTimesOptions& options, const DriveTimeParams& params, bool all);

  // One driver's (or driver and car's) stints as last read, and the row last written for them.
  struct Group {
    std::vector<DriveTimeStint> stints;
    SqliteRow keys;
    SqliteRow row;  // empty until written
    QString rating;
    bool rated = false;  // rating looked up for these stints
    bool read = true;    // stints read since the row was last worked out
    bool missingEnd = false;
  };
  struct Kept {
    bool valid = false;
    QStringList cars;  // sorted
    QString sessionCode;
    bool byCar = false, reverse = true;
    DriveTimeParams params;  // of the rows as last worked out
    std::vector<Group> groups;
    std::map<QString, QStringList> carDrivers;  // the drivers of each car's kept stints
  } kept_;
  std::vector<SqliteRow> written_;
  std::vector<int64_t> writtenRows_;
  int32_t tag_;
  ReportWorkTable table_;
  int stintColumns_ = 1;
  QStringList ratings_;
  QString caption_;
};

// The limits of a class (ms x scale), loaded from "ClassColors.ini" of the data folder when not
// loaded yet; none for a car without a class or a class without a limit.
struct DriveTimeLimits {
  std::optional<int64_t> max;
  std::optional<int64_t> min;
};
DriveTimeLimits ClassDriveTimeLimits(Session& session, int32_t classNr);
// One maximum (or minimum) for every class, kept where the class limits live so that the next
// refresh reads it back; 0 or less clears it. False when the file cannot be written.
bool StoreClassDriveTimeLimit(Session& session, bool maximum, int64_t limit);
