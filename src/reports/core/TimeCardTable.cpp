/*
 * Fills a work table with one row per lap and, for a one-car card, with summary rows compared with
 * the session's best and the leader. Ensure defines the table and fixes its section columns, and
 * must come before Refresh, which does nothing without a table. Refresh resolves the car list and
 * sends each car either through the live model or through the session database, inside one
 * transaction. The live path remembers per competitor how far it has read, so later passes look
 * only at newly completed laps; whatever removes the rows must also forget those positions. Lap
 * rows are identified by Car and ElapsedTime, summary rows by a fixed text in Car.
 */
#include "reports/core/TimeCardTable.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "model/LapDetails.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/StandingsRounds.h"
#include "model/UnsetValues.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "model/DebugLog.h"

namespace {

constexpr double kKmPerMile = 1.609344;
const QString kLap = QStringLiteral("LAP");

// Keeps every division by the time scale away from zero and negative values.
int32_t Scale(int32_t timeScale) { return timeScale < 1 ? 1 : timeScale; }

// A type with S counts unless it also has P: "S" does, "SP" does not.
bool IsStandardSection(const TSectionData& section) {
  return section.SectionType.contains(u'S') && !section.SectionType.contains(u'P');
}

// Both lap readers want at least two of these before they fill any section column.
int32_t StandardSectionCount(Session& session) {
  int32_t count = 0;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i)
    if (IsStandardSection(session.TrackData.Sections[i])) ++count;
  return count;
}

// A place the feed filled, else nothing: the card never shows a rank of 0.
QString PositionText(int32_t position) { return IsSetPosition(position) ? QString::number(position) : QString(); }
// Null rather than a number for an unset place, so the integer column stays empty instead of
// showing a false rank.
SqliteValue PositionValue(int32_t position) { return IsSetPosition(position) ? SqliteValue(position) : SqliteValue(); }
SqliteValue LapValue(int32_t lap) { return IsSetLap(lap) ? SqliteValue(lap) : SqliteValue(); }

// The driver recorded with the lap wins, since a car changes drivers; the car's own name is the
// fallback, trimmed because either half may be empty.
QString CompetitorDriver(const TCompetitorInfo& car, const TLapTimes& lap) {
  if (!lap.Driver.isEmpty()) return lap.Driver;
  return (car.FirstName + u' ' + car.LastName).trimmed();
}

// A gap as the database mode writes it: fixed, with the session's digits.
QString GapTime(int64_t value, const TSessionInfo& session) {
  // With scale 1 and three digits, 12345 becomes "12.345"; a negative digit count is treated as 0.
  return QString::number(ModelSeconds(value, session.TimeScale), 'f', std::max(0, session.TimeDigits));
}

// Null for a lap number outside the car's entries; callers must test it.
const TLapTimes* LapOf(const TCompetitorInfo& car, int32_t lap) {
  return lap >= 0 && lap < car.LapTimes.Length() ? &car.LapTimes[lap] : nullptr;
}

// A lap's time of day: the feed's, else the session's start plus the lap's session time; an empty
// cell when neither is known (an imported file that gives no start).
SqliteValue LapTimeOfDay(const Session& session, int64_t tod, int64_t elapsed) {
  const int32_t scale = session.LiveSessionInfo.TimeScale;
  if (tod > 0) return ModelSeconds(tod, scale);
  // A negative result means that no time of day could be worked out.
  const int64_t derived = TimeOfDayAt(session, elapsed);
  return derived >= 0 ? SqliteValue(ModelSeconds(derived, scale)) : SqliteValue();
}

}  // namespace

// "12, 7 12" becomes "12,,7,12" after the replacement and gives 12 and 7: the empty part is
// skipped and the repeat dropped. Trimming takes care of tabs and line ends around a number.
QStringList SplitTimeCardCars(const QString& carList) {
  QStringList cars;
  QString text = carList;
  text.replace(u' ', u',');
  for (const QString& field : text.split(u',', Qt::SkipEmptyParts)) {
    const QString car = field.trimmed();
    if (!car.isEmpty() && !cars.contains(car)) cars << car;
  }
  return cars;
}

QStringList TimeCardSectionFields(const Session& session) {
  QStringList names;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const QString& name = session.TrackData.Sections[i].Name;
    // Names are compared without case because SQLite column names are: "S1" and "s1" could not
    // both be columns of one table.
    if (name.isEmpty() || name.compare(kLap, Qt::CaseInsensitive) == 0 || names.contains(name, Qt::CaseInsensitive))
      continue;
    names << name;
  }
  return names;
}

std::vector<SqliteFieldDef> TimeCardFields(const Session& session) {
  using T = SqliteFieldType;
  std::vector<SqliteFieldDef> fields = {
      {"P", T::String, 3},       {"Car", T::String, 6},     {"Class", T::String, 20}, {"PIC", T::Int32, 0},
      {"Driver", T::String, 80}, {"Lap", T::Int32, 0},      {"LapTime", T::Float, 0}, {"Diff", T::String, 16},
      {"Gap", T::String, 16},    {"Status", T::String, 1},  {"Speed", T::Float, 0},   {"LSP", T::Int32, 0},
      {"Team", T::String, 40},   {"Engine", T::String, 40}, {"Flag", T::String, 1},
  };
  // Each section takes two columns, its value and, under the name with "_F", its flag. The lap
  // readers build the same names, so a change of the suffix has to be made in all of them.
  for (const QString& section : TimeCardSectionFields(session)) {
    fields.push_back({section, T::Float, 0});
    fields.push_back({section + QStringLiteral("_F"), T::String, 1});
  }
  for (const char* name : {"ElapsedTime", "GapOnTrack"}) fields.push_back({name, T::Float, 0});
  fields.push_back({"LeaderLap", T::Int32, 0});
  fields.push_back({"TOD", T::Float, 0});
  return fields;
}

std::vector<SqliteIndexDef> TimeCardIndexes(const Session& session) {
  std::vector<SqliteIndexDef> indexes;
  for (const QString& section : TimeCardSectionFields(session)) indexes.push_back({section, {section}, {}, false});
  for (const char* name : {"Car", "Lap", "LapTime", "ElapsedTime", "TOD"}) indexes.push_back({name, {name}, {}, false});
  // The key every lap row is looked up by.
  indexes.push_back({QStringLiteral("CarElapsed"), {QStringLiteral("Car"), QStringLiteral("ElapsedTime")}, {}, false});
  return indexes;
}

// At scale 1, 90000 gives 90 seconds; at scale 10 the same 90 seconds are stored as 900000.
double ModelSeconds(int64_t value, int32_t timeScale) { return double(value) / 1000.0 / Scale(timeScale); }

// 2.5 miles in 90000 at scale 1 is 2.5 / 90000 x 3600000 = 100 mph, or 160.9344 km/h. A missing
// length or time gives 0, which also avoids the division by zero.
double ModelSpeed(double miles, int64_t time, int32_t timeScale, bool metric) {
  if (miles <= 0 || time <= 0) return 0;
  const double mph = miles / double(time) * 3600000.0 * Scale(timeScale);
  return metric ? mph * kKmPerMile : mph;
}

TimeCardTable::TimeCardTable(Session& session, SqliteDatabase& db) : SessionBound(session), table_(db) {}

bool TimeCardTable::Ensure(int32_t tag) {
  // A table that still exists keeps its columns, even when the track's sections have changed
  // since.
  if (table_.HasName() && table_.Exists()) return false;
  if (!table_.HasName())
    table_.SetName(QStringLiteral("TimeCard_") + WorkTableProcessId() + u'_' + QString::number(tag), true);
  // Taken at the same moment as the column definitions, so the lap readers, which go by sections_,
  // write only to section columns the table has. The walks are forgotten because a new table needs
  // every lap again.
  sections_ = TimeCardSectionFields(BoundSession());
  ForgetWalks();
  return table_.Define(TimeCardFields(BoundSession()), TimeCardIndexes(BoundSession()), QStringLiteral("ElapsedTime"));
}

// The car list survives; only the reading positions go, so the next Refresh starts from each car's
// first entry.
void TimeCardTable::Drop() {
  table_.Drop();
  ForgetWalks();
}

void TimeCardTable::Empty() {
  table_.Empty();
  // Without this the laps already passed would never return to the emptied table.
  ForgetWalks();
}

void TimeCardTable::Refresh(const QString& carList, const TimeCardOptions& options, SqliteDatabase* session) {
  if (!HasTable()) return;
  table_.ClearFilter();
  QStringList cars = SplitTimeCardCars(carList);
  // Only a blank list means all cars. A list of bare commas is not blank, yet yields no car, and
  // so adds nothing.
  if (carList.trimmed().isEmpty()) {
    for (int32_t i = 0; i < BoundSession().LiveCompetitors.Length(); ++i) {
      const QString& number = BoundSession().LiveCompetitors[i].RegNr;
      if (!number.isEmpty() && !number.startsWith(u'P') && !cars.contains(number)) cars << number;
    }
  }
  // One transaction spans all cars, which spares a commit per row. Standard exceptions are caught
  // per car and around the summary, so one of them cannot skip the commit at the end.
  SqliteTransaction transaction(table_.Table().Database());
  for (const QString& car : cars) {
    // Noted before any lap is read, so a car without laps, or one whose reading fails, still
    // counts as being on the card.
    if (!cars_.contains(car)) cars_ << car;
    try {
      // Without an open session database the option falls back to the live laps.
      if (options.IncludeInvalidatedLaps && session && session->IsOpen())
        AddCarFromDatabase(car, options, *session);
      else
        AddCarFromMemory(car, options);
    } catch (const std::exception&) {
      // One car's failure leaves the others on the card.
      LogCaughtFault(QStringLiteral("adding a car to the time card"));
    }
  }
  // Counts the cars gathered over all refreshes, not just those of this call: after a refresh for
  // 7 and a later one for 12 there are two, and no summary is written.
  if (options.IncludeSessionSummary && !options.ShowAllCars && cars_.size() == 1) {
    try {
      WriteSummaryRows(GetCompetitorIndex(BoundSession(), cars_.front(), -1, false));
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("writing the time card's session summary"));
    }
  }
  transaction.Commit();
}

// Adds the newly completed laps of every competitor that carries this number, as a number may
// belong to more than one entry. Each competitor has a walk of its own, found by its index in
// LiveCompetitors.
void TimeCardTable::AddCarFromMemory(const QString& car, const TimeCardOptions& options) {
  DynArray<int32_t> indexes;
  indexes.SetLength(10);
  // Capped at the size of the index array, so that a larger count cannot lead the loop past its
  // end.
  const int32_t found = std::min<int32_t>(FindCompetitorsByNumber(BoundSession(), car, indexes, -1), 10);
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int32_t scale = session.TimeScale;
  const bool sections = StandardSectionCount(BoundSession()) >= 2;
  for (int32_t k = 0; k < found; ++k) {
    const int32_t index = indexes[k];
    if (index < 0 || index >= BoundSession().LiveCompetitors.Length()) continue;
    TCompetitorInfo& competitor = BoundSession().LiveCompetitors[index];
    Walk& walk = walked_[index];
    // The completed laps only: the lap in progress has an entry (its crossings, a passing's time)
    // before it is counted, and a row taken from it then would stay with what it had so far. A car
    // without a count (laps loaded as they are) shows every entry.
    const int32_t completed = competitor.Laps > 0 ? std::min(competitor.LapTimes.Length(), competitor.Laps + 1)
                                                  : competitor.LapTimes.Length();
    // With Laps at 12 the loop takes entries up to 12 and leaves next at 13 for the following
    // pass. Entries skipped by a continue are passed too, and are not looked at again until the
    // walks are forgotten.
    for (; walk.next < completed; ++walk.next) {
      const int32_t i = walk.next;
      const TLapTimes& lap = std::as_const(competitor.LapTimes)[i];
      if (lap.Lap < 1 || IsLapOfEveningBefore(BoundSession(), competitor.RegNr, i, lap.ElapsedTime)) continue;
      // Read, not written: the card shows the model and never changes it.
      const int64_t elapsedMs = lap.ElapsedTime <= 0 && lap.TOD > 0 ? lap.TOD - session.StartTime : lap.ElapsedTime;
      // Half of the row's key. Where the lap has only a time of day, the session's start is
      // subtracted: 50400000 less 46800000 leaves 3600000, or 3600 seconds at scale 1.
      const double elapsed = ModelSeconds(elapsedMs, scale);
      // Worked out before lastPit moves, so the pit lap still counts from the stop before it: with
      // stops on laps 10 and 25, lap 25 shows 15 and lap 26 shows 1. Until the first stop the
      // count runs from 0.
      const int32_t lsp = i - walk.lastPit;
      if (lap.LapStatus == u"P") walk.lastPit = i;
      const SqliteRow keys = {{"Car", car}, {"ElapsedTime", elapsed}};
      // An existing row is left as it is. The test stands after the pit bookkeeping, so that LSP
      // stays right for the laps that follow rows already present.
      if (table_.Locate(keys)) continue;
      // Lap takes the entry's index i, the numbering that the walk and LSP use. LeaderLap prefers
      // the class leader's lap and falls back to the overall leader's.
      SqliteRow row = {
          {"Car", car},
          {"ElapsedTime", elapsed},
          {"P", PositionText(lap.Rank)},
          {"Class", competitor.ClassName},
          {"PIC", PositionValue(lap.ClassRank)},
          {"Driver", CompetitorDriver(competitor, lap)},
          {"Lap", i},
          {"LapTime", ModelSeconds(lap.LapTime, scale)},
          {"Diff", lap.BehindLeader},
          {"Gap", lap.BehindPrev},
          {"Status", lap.LapStatus},
          {"Speed", ModelSpeed(session.TrackLength, lap.LapTime, scale, session.Metric)},
          {"LSP", lsp},
          {"Team", competitor.TeamName},
          {"Engine", competitor.Engine},
          {"Flag", lap.TrackStatus},
          {"GapOnTrack", ModelSeconds(lap.GapOnTrack, scale)},
          {"LeaderLap", LapValue(IsSetLap(lap.ClassLeaderLap) ? lap.ClassLeaderLap : lap.LeaderLap)},
          {"TOD", LapTimeOfDay(BoundSession(), lap.TOD, lap.ElapsedTime)},
      };
      if (sections) {
        for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length(); ++s) {
          const TSectionData& section = BoundSession().TrackData.Sections[s];
          // A section that appeared after the table was defined has no column, and a row naming it
          // could not be stored.
          if (!sections_.contains(section.Name)) continue;
          const int32_t at = FindSection(BoundSession(), section.Name);
          // The lap may hold fewer section entries than the track has sections; the cell is then
          // simply not set.
          if (at < 0 || at >= lap.SectionTimes.Length()) continue;
          const TSectionTimes& times = lap.SectionTimes[at];
          const TSectionData& measured = BoundSession().TrackData.Sections[at];
          // A trap's time is its speed over its length, no lap time: a slow one (100 km/h over a
          // long stand-in length) may pass the hour the lap times stop at, and is still a speed.
          const bool trap = measured.Length > 0 && measured.SectionType.contains(u'T');
          if (trap ? times.SectionTime <= 0 : !IsShownTime(times.SectionTime, Scale(scale))) continue;
          // A speed needs a length. A trap is always shown as one, other sections only when the
          // option asks for it.
          const bool speed = measured.Length > 0 && (options.ShowAsSpeed || trap);
          row.push_back({section.Name, speed ? ModelSpeed(measured.Length, times.SectionTime, scale, session.Metric)
                                             : ModelSeconds(times.SectionTime, scale)});
          row.push_back({section.Name + QStringLiteral("_F"), times.TrackStatus});
        }
      }
      try {
        table_.Insert(row);  // looked up above: it is new
      } catch (const std::exception&) {
        // A row the table refuses is left out; the walk goes on.
        LogCaughtFault(QStringLiteral("adding a lap row to the time card"));
      }
    }
  }
}

// Reads all the car's logged laps on every call, as no walk is kept here, and posts each under Car
// and ElapsedTime. Number, laps and times come from the log; class, team and engine come from the
// live competitor and stay empty when the car is not in the field.
void TimeCardTable::AddCarFromDatabase(const QString& car, const TimeCardOptions& options, SqliteDatabase& db) {
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int32_t scale = session.TimeScale;
  // Find only: a typed number never adds a car to the field.
  const int32_t index = GetCompetitorIndex(BoundSession(), car, -1, false);
  const TCompetitorInfo* competitor =
      index >= 0 && index < BoundSession().LiveCompetitors.Length() ? &BoundSession().LiveCompetitors[index] : nullptr;

  // The columns are read below by position (1 LapTime, 5 ElapsedTime, 15 LSP, 16 ClassLeaderLap),
  // so a column added in the middle shifts every later index. LSP is null when either of its two
  // lap numbers is.
  SqliteStatement laps(
      db,
      QStringLiteral(
          "SELECT Number, LapTime, LapStatus, Status, TrackStatus, ElapsedTime, Laps, Driver, Rank, GapOnTrack, TOD, "
          "TimeBLeader, LapsBLeader, TimeBPrec, LapsBPrec, Laps-LastPitLap AS LSP, ClassLeaderLap "
          "FROM SessionLog WHERE Number = ?1 AND SessionCode = ?2 ORDER BY Number, ElapsedTime, Laps"));
  laps.BindText(1, car);
  laps.BindText(2, session.SessionCode);

  // The car's section rows once, in time order; each lap takes those inside its time span.
  struct SectionRow {
    int64_t elapsed;
    QString section;
    int64_t time;
    QString status;
  };
  std::vector<SectionRow> sectionRows;
  if (StandardSectionCount(BoundSession()) >= 2) {
    // Asked for before the query below, which selects by car and session.
    EnsureSessionIndex(db, SessionDb().SectionLogTable, QStringLiteral("CarSection"));
    // The order by ElapsedTime is relied on: the search through these rows stops at the first one
    // past the lap's end.
    SqliteStatement rows(db, QStringLiteral("SELECT ElapsedTime, Section, SectionTime, TrackStatus FROM SectionLog "
                                            "WHERE Number = ?1 AND SessionCode = ?2 ORDER BY ElapsedTime, Section"));
    rows.BindText(1, car);
    rows.BindText(2, session.SessionCode);
    while (rows.Step()) sectionRows.push_back({rows.Int64(0), rows.Text(1), rows.Int64(2), rows.Text(3)});
  }

  // Widened to 64 bits before multiplying: from scale 25 on, a day of scaled milliseconds
  // (2160000000) no longer fits into 32.
  const int64_t day = int64_t(Scale(scale)) * 86400000;
  while (laps.Step()) {
    // A log row without a lap time gives no row on the card.
    if (laps.IsNull(1)) continue;
    const int64_t lapTime = laps.Int64(1);
    const int64_t elapsedMs = laps.Int64(5);
    const double elapsed = ModelSeconds(elapsedMs, scale);
    const int32_t lapNumber = laps.IsNull(6) ? 0 : laps.Int32(6);
    if (IsLapOfEveningBefore(BoundSession(), car, lapNumber, elapsedMs)) continue;
    // An invalidated lap shows "I" in place of its own status letter. Car and ElapsedTime are
    // missing here because the key given to Post carries them.
    SqliteRow row = {
        {"P", laps.IsNull(8) ? QString() : PositionText(laps.Int32(8))},
        {"Class", competitor ? competitor->ClassName : QString()},
        {"Driver", laps.Text(7)},
        {"Lap", lapNumber},
        {"LapTime", ModelSeconds(lapTime, scale)},
        {"Status", laps.Text(3).toUpper() == u"INVALIDATED" ? QStringLiteral("I") : laps.Text(2)},
        // One unit for every row of the column.
        {"Speed", ModelSpeed(session.TrackLength, lapTime, scale, session.Metric)},
        {"LSP", laps.IsNull(15) ? 0 : laps.Int32(15)},
        {"Team", competitor ? competitor->TeamName : QString()},
        {"Engine", competitor ? competitor->Engine : QString()},
        {"Flag", laps.Text(4)},
        {"GapOnTrack", ModelSeconds(laps.IsNull(9) ? 0 : laps.Int64(9), scale)},
        {"LeaderLap", laps.IsNull(16) ? SqliteValue() : LapValue(laps.Int32(16))},
        // The day is taken off before the division, so a scaled time of day stays on its day.
        {"TOD", LapTimeOfDay(BoundSession(), laps.IsNull(10) ? 0 : laps.Int64(10) % day, elapsedMs)},
    };
    // The query has no class place, so it is taken from the live model's entry for the same lap;
    // without such an entry the field is not set.
    if (competitor)
      if (const TLapTimes* lap = LapOf(*competitor, lapNumber)) row.push_back({"PIC", PositionValue(lap->ClassRank)});
    const int64_t lapsBehind = laps.IsNull(12) ? 0 : laps.Int64(12);
    QString diff, gap;
    // Whole laps behind the leader take precedence over time. With 2 laps to the leader, none to
    // the car ahead and 4200 of time to it, Diff is "2L" and Gap "4.200" at scale 1 and three
    // digits. On the leader's lap both are times, and an unknown one stays empty.
    if (lapsBehind > 0) {
      diff = QString::number(lapsBehind) + u'L';
      const int64_t lapsPrev = laps.IsNull(14) ? 0 : laps.Int64(14);
      if (lapsPrev > 0)
        gap = QString::number(lapsPrev) + u'L';
      else if (!laps.IsNull(13))
        gap = GapTime(laps.Int64(13), session);
    } else {
      if (!laps.IsNull(11)) diff = GapTime(laps.Int64(11), session);
      if (!laps.IsNull(13)) gap = GapTime(laps.Int64(13), session);
    }
    row.push_back({"Diff", diff});
    row.push_back({"Gap", gap});
    if (!sectionRows.empty()) {
      // A lap's span reaches back from its finish by its own length: finished at 300000 after
      // 90000, it began at 210000.
      const int64_t from = elapsedMs - lapTime;
      for (const QString& name : sections_) {
        SqliteValue value, flag;
        for (const SectionRow& s : sectionRows) {
          if (s.elapsed < from) continue;
          // Rows are in time order, so none after this one can belong to the lap.
          if (s.elapsed > elapsedMs) break;
          if (s.section == name) {
            value = ModelSeconds(s.time, scale);
            flag = s.status;
            break;
          }
        }
        // Set even when nothing was found, as null, so every section column of the row is
        // addressed.
        row.push_back({name, value});
        row.push_back({name + QStringLiteral("_F"), flag});
      }
    }
    (void)options;
    try {
      table_.Post({{"Car", car}, {"ElapsedTime", elapsed}}, row);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("writing a time card row"));
    }
  }
}

// Writes up to six rows: session best, P1's best sections and P1's best lap, each followed by this
// car's difference from it. An index outside the field, as for an unknown car, writes nothing.
void TimeCardTable::WriteSummaryRows(int32_t competitor) {
  if (competitor < 0 || competitor >= BoundSession().LiveCompetitors.Length()) return;
  const TCompetitorInfo& c = BoundSession().LiveCompetitors[competitor];
  const TSessionInfo& session = BoundSession().LiveSessionInfo;
  const int32_t scale = session.TimeScale;
  const double length = session.TrackLength;
  // P1 is the leader of the team car's class when other classes are excluded and that class is
  // known, otherwise the first in the overall order. RankOrder counts places from 1, hence entry 1
  // and the length of at least 2. It stays -1 when neither is available.
  int32_t p1 = -1;
  if (CurrentSettings().MainOptions.ExcludeOtherClasses && BoundSession().TeamCarInfo.ClassNr >= 0 &&
      BoundSession().TeamCarInfo.ClassNr < BoundSession().ClassLeaders.Length())
    p1 = BoundSession().ClassLeaders[BoundSession().TeamCarInfo.ClassNr].LeaderIndex;
  else if (BoundSession().RankOrder.Length() >= 2)
    p1 = BoundSession().RankOrder[1].CompetitorIndex;
  // Guards only the upper end; a negative index is kept and ends the method further down, after
  // the rows that need no leader.
  if (p1 >= BoundSession().LiveCompetitors.Length()) p1 = -1;

  // The sections that get a value: named, not "LAP", with a length.
  std::vector<std::pair<QString, int32_t>> measured;
  for (const QString& name : sections_) {
    const int32_t at = FindSection(BoundSession(), name);
    if (at >= 0 && BoundSession().TrackData.Sections[at].Length > 0) measured.push_back({name, at});
  }
  // Nothing, rather than 0, for a lap without that section entry, so the cell becomes null instead
  // of a misleading time or difference.
  const auto sectionTime = [](const TLapTimes& lap, int32_t at) -> std::optional<int64_t> {
    if (at < 0 || at >= lap.SectionTimes.Length()) return std::nullopt;
    return lap.SectionTimes[at].SectionTime;
  };
  const auto speedOf = [&](int64_t t) { return ModelSpeed(length, t, scale, session.Metric); };
  // The reference's speed less this car's, so the sign follows the time difference. Over 2.5 miles
  // at scale 1, a reference of 90000 (100 mph) against 100000 (90 mph) gives +10 mph beside +10
  // seconds. Either time missing gives 0.
  const auto deltaSpeed = [&](int64_t reference, int64_t mine) {
    if (length <= 0 || reference <= 0 || mine <= 0) return 0.0;
    const double mph = length * (1.0 / double(reference) - 1.0 / double(mine)) * 3600000.0 * Scale(scale);
    return session.Metric ? mph * kKmPerMile : mph;
  };
  // Adds the measured sections to a summary row and posts it. With minus given, each section holds
  // lap less minus; a positive value means that lap was slower there.
  const auto write = [&](const QString& key, SqliteRow row, const TLapTimes* lap, const TLapTimes* minus) {
    for (const auto& [name, at] : measured) {
      const auto mine = lap ? sectionTime(*lap, at) : std::nullopt;
      // Without a lap to subtract, 0 stands in and the plain section time comes out.
      const auto other = minus ? sectionTime(*minus, at) : std::optional<int64_t>(0);
      if (!mine || !other) {
        row.push_back({name, SqliteValue()});
        continue;
      }
      row.push_back({name, ModelSeconds(*mine - *other, scale)});
    }
    // The fixed key lets every refresh address the same summary row again, however far the laps
    // have moved on.
    table_.Post({{"Car", key}}, row);
  };
  const TLapTimes& best = BoundSession().SessionBestLap;
  const TLapTimes& optimal = c.BestSections;
  const TLapTimes& fastest = c.BestLap;
  write(QStringLiteral("BTL"),
        {{"Driver", "Best Theoretical"},
         {"P", PositionText(best.Rank)},
         {"Class", QString()},
         {"PIC", SqliteValue()},
         {"Lap", SqliteValue()},
         {"LapTime", ModelSeconds(best.LapTime, scale)},
         {"Speed", speedOf(best.LapTime)}},
        &best, nullptr);
  write(QStringLiteral("VsTL"),
        {{"Driver", "Vs. Best Theoretical"},
         {"P", QString()},
         {"Class", QString()},
         {"PIC", SqliteValue()},
         {"Lap", SqliteValue()},
         {"LapTime", ModelSeconds(optimal.LapTime - best.LapTime, scale)},
         {"Speed", deltaSpeed(best.LapTime, optimal.LapTime)}},
        &optimal, &best);
  // Without a leader the card keeps just the two rows above.
  if (p1 < 0) return;
  const TCompetitorInfo& leader = BoundSession().LiveCompetitors[p1];
  // Best sections may name no driver; the row is then labelled with the car, "#7 - Team" or "Car
  // #7" when the team name is empty too.
  QString p1Driver = leader.BestSections.Driver;
  if (p1Driver.isEmpty())
    p1Driver = leader.TeamName.isEmpty() ? QStringLiteral("Car #") + leader.RegNr
                                         : u'#' + leader.RegNr + QStringLiteral(" - ") + leader.TeamName;
  write(QStringLiteral("P1TL"),
        {{"Driver", p1Driver},
         {"P", PositionText(leader.Rank)},
         {"Class", QString()},
         {"PIC", SqliteValue()},
         {"Lap", SqliteValue()},
         {"LapTime", ModelSeconds(leader.BestSections.LapTime, scale)},
         {"Speed", speedOf(leader.BestSections.LapTime)}},
        &leader.BestSections, nullptr);
  write(QStringLiteral("VsP1TL"),
        {{"Driver", "Vs. P1 Theoretical"},
         {"P", QString()},
         {"Class", QString()},
         {"PIC", SqliteValue()},
         {"Lap", SqliteValue()},
         {"LapTime", ModelSeconds(optimal.LapTime - leader.BestSections.LapTime, scale)},
         {"Speed", deltaSpeed(leader.BestSections.LapTime, optimal.LapTime)}},
        &optimal, &leader.BestSections);
  // An actual lap of the leader, so unlike the theoretical rows it has a lap number, flag, elapsed
  // time and time of day to show.
  write(QStringLiteral("P1BL"),
        {{"Driver", leader.BestLap.Driver},
         {"P", PositionText(leader.Rank)},
         {"Class", leader.ClassName},
         {"PIC", PositionValue(leader.ClassRank)},
         {"Lap", LapValue(leader.BestLap.Lap)},
         {"LapTime", ModelSeconds(leader.BestLap.LapTime, scale)},
         {"Speed", speedOf(leader.BestLap.LapTime)},
         {"Flag", leader.BestLap.TrackStatus},
         {"ElapsedTime", ModelSeconds(leader.BestLap.ElapsedTime, scale)},
         {"GapOnTrack", ModelSeconds(leader.BestLap.GapOnTrack, scale)},
         {"TOD", ModelSeconds(leader.BestLap.TOD, scale)}},
        &leader.BestLap, nullptr);
  // Compares best lap with best lap, whereas the theoretical rows use this car's BestSections.
  write(QStringLiteral("VsP1BL"),
        {{"Driver", "Vs. P1 Best Lap"},
         {"P", QString()},
         {"Class", QString()},
         {"PIC", SqliteValue()},
         {"Lap", SqliteValue()},
         {"LapTime", ModelSeconds(fastest.LapTime - leader.BestLap.LapTime, scale)},
         {"Speed", deltaSpeed(leader.BestLap.LapTime, fastest.LapTime)}},
        &fastest, &leader.BestLap);
}
