#include "reports/core/StintReport.h"

#include <cmath>
#include <iterator>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/LapDetails.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "model/UnsetValues.h"

namespace {

// A figure the stint has none of (no lap for it) is an empty cell, not 0.
SqliteValue TimeOrEmpty(double seconds) { return seconds > 0 ? SqliteValue(seconds) : SqliteValue(); }
// A place or a lap nothing filled (a stint that drove no lap) is an empty cell too.
SqliteValue PlaceOrEmpty(int32_t place) { return IsSetPosition(place) ? SqliteValue(place) : SqliteValue(); }

}  // namespace

double StintTimeInWindow(const DynArray<TStint>& stints, int32_t i, int64_t W, double nowMs, int32_t scale) {
  if (W <= 0 || i < 0 || i >= stints.Length()) return -1;
  const double perSecond = 1000.0 * std::max(1, scale);
  const TStint& stint = stints[i];
  const bool ended = stint.EndTime > 0;
  const double E = ended ? double(stint.EndTime) : std::nearbyint(nowMs);
  const double duration = (E - double(stint.StartTime)) / perSecond;
  double t = std::min(duration, double(W) / perSecond);
  int32_t j = i - 1;
  for (; j >= 0 && E - double(stints[j].StartTime) < double(W); --j)
    if (stints[j].DriverName == stint.DriverName) t += double(stints[j].EndTime - stints[j].StartTime) / perSecond;
  if (j >= 0 && E - double(stints[j].EndTime) < double(W) && stints[j].DriverName == stint.DriverName)
    t += (double(stints[j].EndTime) - (E - double(W))) / perSecond;
  return t;
}

QStringList StintReportCars(const Session& session, const QString& carList, bool followCars, bool allCars) {
  QStringList cars;
  if (allCars) {
    for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
      const TCompetitorInfo& car = session.LiveCompetitors[i];
      if (car.RegNr.isEmpty() || car.RegNr.startsWith(u'E') || IsSafetyCar(car) || car.ClassName.isEmpty()) continue;
      cars << car.RegNr;
    }
    return cars;
  }
  QString list = carList;
  if (list.trimmed().isEmpty()) list = followCars ? CurrentSettings().MainOptions.TeamCars : session.TeamCarInfo.RegNr;
  for (const QString& car : list.split(u',', Qt::SkipEmptyParts))
    if (!car.trimmed().isEmpty() && !cars.contains(car.trimmed())) cars << car.trimmed();
  return cars;
}

StintReportTable::StintReportTable(Session& session, int32_t tag, SqliteDatabase& db)
    : SessionBound(session), tag_(tag), table_(db) {}

bool StintReportTable::Ensure() {
  if (table_.HasName() && table_.Exists()) return false;
  rows_.clear();
  rowIds_.clear();
  using T = SqliteFieldType;
  table_.SetName(WorkTableProcessId() + QStringLiteral("_DriveTimes") +
                 (tag_ < 0 ? QString() : u'_' + QString::number(tag_)));
  table_.Define({{"Car", T::String, 4},       {"Driver", T::String, 80},    {"TOD_IN", T::DateTime, 0},
                 {"TOD_OUT", T::DateTime, 0}, {"Elapsed_IN", T::Float, 0},  {"Elapsed_OUT", T::Float, 0},
                 {"Lap_IN", T::Int32, 0},     {"Lap_OUT", T::Int32, 0},     {"InRank", T::Int32, 0},
                 {"OutRank", T::Int32, 0},    {"Laps", T::Int32, 0},        {"Average", T::Float, 0},
                 {"GL", T::Int32, 0},         {"GLapTime", T::Float, 0},    {"YL", T::Int32, 0},
                 {"YLapTime", T::Float, 0},   {"FL", T::Int32, 0},          {"FLapTime", T::Float, 0},
                 {"Duration", T::Float, 0},   {"TimeInWindow", T::Float, 0}},
                {{"Driver", {"Driver"}, {}, false},
                 {"Lap", {"Lap_IN"}, {}, false},
                 {"ElapsedTime", {"Elapsed_IN"}, {}, false},
                 {"TOD", {"TOD_IN"}, {}, false}},
                QStringLiteral("Lap_IN"));
  return true;
}

bool StintReportTable::Refresh(const QStringList& cars, int64_t W) {
  const bool made = Ensure();
  table_.ClearFilter();
  written_.clear();
  // Rows this report did not write (none kept yet) go first.
  if (rowIds_.empty()) table_.Empty();
  const int32_t scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const double perSecond = 1000.0 * scale;
  const double nowMs = BoundSession().LiveSessionInfo.ElapsedTime * perSecond;
  const double dayMs = 86400000.0 * scale;
  const bool finished = !BoundSession().LiveSessionInfo.FlagStatus.isEmpty() &&
                        (BoundSession().LiveSessionInfo.FlagStatus.startsWith(u'C') ||
                         BoundSession().LiveSessionInfo.FlagStatus.startsWith(u'K'));
  // The field names once: a row of 20 fields a stint, 1,500 stints late in a 24-hour race.
  static const QString names[] = {
      QStringLiteral("Car"),      QStringLiteral("Driver"),       QStringLiteral("TOD_IN"),
      QStringLiteral("TOD_OUT"),  QStringLiteral("Elapsed_IN"),   QStringLiteral("Elapsed_OUT"),
      QStringLiteral("Lap_IN"),   QStringLiteral("Lap_OUT"),      QStringLiteral("InRank"),
      QStringLiteral("OutRank"),  QStringLiteral("Laps"),         QStringLiteral("Average"),
      QStringLiteral("GL"),       QStringLiteral("GLapTime"),     QStringLiteral("YL"),
      QStringLiteral("YLapTime"), QStringLiteral("FL"),           QStringLiteral("FLapTime"),
      QStringLiteral("Duration"), QStringLiteral("TimeInWindow"),
  };
  SqliteTransaction transaction(table_.Table().Database());
  // A write that fails rolls the table back: what was kept of it no longer holds.
  struct Forget {
    StintReportTable& table;
    bool done = false;
    ~Forget() {
      if (done) return;
      table.rows_.clear();
      table.rowIds_.clear();
    }
  } forget{*this};
  size_t at = 0;
  for (const QString& number : cars) {
    const int32_t index = GetCompetitorIndex(BoundSession(), number, -1, false);
    if (index < 0 || index >= BoundSession().LiveCompetitors.Length()) continue;
    TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
    for (int32_t i = 0; i < car.Stints.Length(); ++i) {
      TStint& stint = car.Stints[i];
      const bool last = i == car.Stints.High();
      const bool ended = stint.EndTime > 0;
      // A time of day is the feed's clock at the session time: the session's start plus that
      // time (kept in a stint that has none), one form for every stint, a day's fraction. Only a
      // session without a start shows the stint's own; none at all is an empty cell.
      const auto dayFraction = [](double days) {
        const double fraction = days - std::floor(days);
        return fraction > 0 ? fraction : 1.0;  // midnight reads 00:00:00.000, not an empty cell
      };
      const auto timeOfDay = [&](double& kept, int64_t sessionTime) {
        const int64_t tod = TimeOfDayAt(BoundSession(), sessionTime);
        if (tod >= 0) {
          if (kept == 0) kept = double(tod) / dayMs;
          return SqliteValue(dayFraction(double(tod) / dayMs));
        }
        return kept > 0 ? SqliteValue(dayFraction(kept)) : SqliteValue();
      };
      const SqliteValue todIn = timeOfDay(stint.StartTOD, stint.StartTime);
      SqliteValue todOut;
      if (ended)
        todOut = timeOfDay(stint.EndTOD, stint.EndTime);
      else if (last && finished && car.TOD > 0)
        todOut = dayFraction(double(car.TOD) / dayMs);
      SqliteValue outRank, laps;
      if (stint.EndRank > 0)
        outRank = PlaceOrEmpty(stint.EndRank);
      else if (last)
        outRank = PlaceOrEmpty(car.Rank);
      // The laps the stint's figures count: lap 0, the start, is none.
      const int32_t firstLap = std::max(stint.StartLap, 1);
      if (stint.EndLap > 0)
        laps = std::max(stint.EndLap - firstLap + 1, 0);
      else if (last)
        laps = std::max(car.Laps - firstLap + 1, 0);
      // Every stint its own row: two stints from one lap stay two rows.
      const SqliteValue values[] = {
          car.RegNr,
          stint.DriverName,
          todIn,
          todOut,
          double(stint.StartTime) / perSecond,
          ended ? SqliteValue(double(stint.EndTime) / perSecond) : SqliteValue(),
          ReportedStartLap(stint),
          stint.EndLap,
          PlaceOrEmpty(stint.StartRank),
          outRank,
          laps,
          TimeOrEmpty(stint.AverageLapTime),
          stint.GreenLaps,
          TimeOrEmpty(stint.GreenLapTime),
          stint.YellowLaps,
          TimeOrEmpty(stint.YellowLapTime),
          PlaceOrEmpty(stint.FastLap),
          stint.FastLap > 0 ? TimeOrEmpty(stint.FastLapTime) : SqliteValue(),
          ended ? double(stint.EndTime - stint.StartTime) / perSecond
                : BoundSession().LiveSessionInfo.ElapsedTime - double(stint.StartTime) / perSecond,
          StintTimeInWindow(car.Stints, i, W, nowMs, scale),
      };
      SqliteRow row;
      if (at < rowIds_.size()) {
        // The row at this place keeps its rowid: only the values that moved are written.
        std::vector<SqliteValue>& was = rows_[at];
        for (size_t f = 0; f < std::size(values); ++f)
          if (!(was[f] == values[f])) row.emplace_back(names[f], values[f]);
        if (!row.empty()) {
          table_.Update(rowIds_[at], row);
          written_.push_back(rowIds_[at]);
          was.assign(std::begin(values), std::end(values));
        }
      } else {
        row.reserve(std::size(values));
        for (size_t f = 0; f < std::size(values); ++f) row.emplace_back(names[f], values[f]);
        rowIds_.push_back(table_.Insert(row));
        written_.push_back(rowIds_.back());
        rows_.emplace_back(std::begin(values), std::end(values));
      }
      ++at;
    }
  }
  // Rows past the report's end (a stint deleted, a car left the list) go.
  if (at < rowIds_.size()) {
    SqliteStatement remove(table_.Table().Database(), QStringLiteral("DELETE FROM ") + table_.Table().QualifiedName() +
                                                          QStringLiteral(" WHERE rowid = ?1"));
    for (size_t r = at; r < rowIds_.size(); ++r) {
      remove.Reset();
      remove.BindInt64(1, rowIds_[r]);
      remove.Step();
      written_.push_back(rowIds_[r]);
    }
    rowIds_.resize(at);
    rows_.resize(at);
  }
  transaction.Commit();
  forget.done = true;
  return !made;
}
