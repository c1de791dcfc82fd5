#pragma once

// The stint report: one row per driver stint of the listed cars, from the live model's stints, with
// the time the stint's driver has spent within the drive-time window that ends with the stint.
// Window-free.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/CompetitorRecords.h"
#include "model/PitStints.h"
#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"

struct Session;

// Seconds the driver of stint i drove within the window of length W (ms x scale) ending at the
// stint's end (or now, nowMs, for a running stint); -1 without a window.
double StintTimeInWindow(const DynArray<TStint>& stints, int32_t i, int64_t W, double nowMs, int32_t scale);

// The stint's first lap as the report shows it (Lap_IN): a stint begun at the start (lap 0, the
// start-line crossing) has lap 1 as its first; one that ended before the car's first lap (a car
// first seen at its pit entry) drove none and stays on lap 0.
inline int32_t ReportedStartLap(const TStint& stint) {
  return stint.StartLap < 1 && !StintDroveNoLap(stint) ? 1 : stint.StartLap;
}

// The cars of the report: the team car (with its follow cars), or every classed car whose number
// does not begin with "E" or "SC".
QStringList StintReportCars(const Session& session, const QString& carList, bool followCars, bool allCars);

class StintReportTable : public SessionBound {
 public:
  // tag < 0: the program's own report ("<pid>_DriveTimes"), else "<pid>_DriveTimes_<tag>".
  StintReportTable(Session& session, int32_t tag, SqliteDatabase& db = WorkTableDatabase());

  ReportWorkTable& Work() { return table_; }
  void Drop() {
    table_.Drop();
    rows_.clear();
    rowIds_.clear();
  }
  // Brings the rows up to the live stints of these cars; W: the drive-time window (0: none). Stints
  // without a time of day get theirs from the session's start. Row i of the report stays the row
  // it was written to, so that only rows whose values moved (a running stint's times, a car's new
  // or corrected stint) are written. Returns false when the table was made anew.
  bool Refresh(const QStringList& cars, int64_t W);
  // The rowids the last refresh wrote or deleted.
  const std::vector<int64_t>& WrittenRows() const { return written_; }

 private:
  // True when it made the table.
  bool Ensure();
  int32_t tag_;
  ReportWorkTable table_;
  // The values of every row as last written, in the order written, and their rowids.
  std::vector<std::vector<SqliteValue>> rows_;
  std::vector<int64_t> rowIds_;
  std::vector<int64_t> written_;
};
