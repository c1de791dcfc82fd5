/*
 * Keeps one scoreboard's cars in a temporary SQLite table and turns the records into grid cell
 * texts. Build works out what the cars have in common, then posts the cars whose record differs
 * from the copy kept in posted_. FillGrids asks ReadShared for the fields its titles need, in the
 * table's sort order, and has CellTextAt format them. Build compares just the fields the last read
 * asked for, so ReadShared first calls PostCurrent when a new field is wanted. Read-side caches
 * must be dropped with each write or change of order. The remaining functions choose column
 * layouts, the session panel's texts and the board's scale.
 */
#include "views/core/ScoreboardTable.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>

#include "grids/cells/ResultCells.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/UnsetValues.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "utils/TimeText.h"
#include "widgets/CellTable.h"
#include "model/DebugLog.h"

namespace {

using F = SqliteFieldType;

// Stands for a missing time. It lies above real times, so cars without one come last in an
// ascending sort, and TimeCell shows it as blank.
constexpr int64_t kNoTime = kUnsetTime;

// Stored times count 1/(1000 x scale) of a second, so they are divided by 1000 and then by this:
// at scale 10, 650000 is 65 seconds.
int32_t Scale(Session& shown) { return TimeScaleOf(shown.DisplaySessionInfo); }

// Orders are filled from entry 1, so entry 0 gives null, as does an entry past the end or one
// naming a car outside the list. The pointer is into the session's own list and must not outlive a
// change to it.
const TCompetitorInfo* CarAt(Session& session, const TArrayOfScoreboard& order, int32_t entry) {
  if (entry < 1 || entry >= order.Length()) return nullptr;
  const int32_t index = order[entry].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
}

// The length of a lap in miles, or in kilometres when the session is metric: 2.5 miles become
// 4.02336.
double LengthUnits(Session& shown) {
  return shown.TrackData.TrackLength * (shown.DisplaySessionInfo.Metric ? 1.609344 : 1.0);
}

// What a lap of t ms is worth in mph (km/h when metric); 0 without a time.
double SpeedOf(Session& shown, double t, int laps = 1) {
  // 3600000 is the milliseconds in an hour, and Scale brings it to the unit of t. At scale 1, one
  // lap of 2.5 miles in 40000 gives 225 mph, and four laps in 160000 give the same.
  return t > 0 ? LengthUnits(shown) * 3600000.0 * Scale(shown) * laps / t : 0.0;
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Takes a difference in stored time units and keeps its sign: 1234 at scale 1 with three digits
// reads "1.234".
QString GapSeconds(Session& shown, Session& session, int64_t difference) {
  return Fixed(difference / 1000.0 / Scale(shown), session.DisplaySessionInfo.TimeDigits);
}

// The feeds write statuses in either case ("In Pit", "IN PIT").
bool Active(const TCompetitorInfo& c) { return c.Status.compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0; }

// Searches from entry 1, so 0 is free to mean that the car has no place in the order.
int32_t TimeLimitPlace(Session& session, int32_t index) {
  for (int32_t i = 1; i < session.TimeLimitOrder.Length(); ++i)
    if (session.TimeLimitOrder[i].CompetitorIndex == index) return i;
  return 0;
}

// Reads a database value whatever type it came back as. A fraction is cut towards zero; null and
// text that is not a whole number give 0, so a caller that must tell null from 0 has to test for
// null first.
int64_t ValueInt(const SqliteValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* l = std::get_if<int64_t>(&v)) return *l;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* s = std::get_if<QString>(&v)) return s->trimmed().toLongLong();
  return 0;
}

// Whole numbers and null go through ValueInt, so null gives 0.0 here too.
double ValueFloat(const SqliteValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<QString>(&v)) return s->trimmed().toDouble();
  return static_cast<double>(ValueInt(v));
}

// Null becomes empty text here, not "0". A double is written with Qt's default of six significant
// digits, so speeds are formatted from ValueFloat instead.
QString ValueText(const SqliteValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) return QString::number(*d);
  if (v.IsNull()) return {};
  return QString::number(ValueInt(v));
}

// Zero and the unset time of either sign give an empty cell. Otherwise 65432 at scale 1 with three
// digits reads "65.432", or goes through the minutes format when that setting is on.
QString TimeCell(Session& shown, int64_t value, const ScoreboardOptions&) {
  if (value == 0 || value == kNoTime || value == -kNoTime) return {};
  const double seconds = value / 1000.0 / Scale(shown);
  return CurrentSettings().MainOptions.ShowMinutes
             ? SecondsToTimeText(true, shown.DisplaySessionInfo.TimeDigits, seconds)
             : Fixed(seconds, shown.DisplaySessionInfo.TimeDigits);
}

// The field of a sort ("Laps DESC": "Laps").
QString SortFieldName(QString sort) {
  // Five characters are the space and the word; the match is case-sensitive, as SortBy writes it.
  if (sort.endsWith(QStringLiteral(" DESC"))) sort.chop(5);
  return sort.trimmed();
}

// A field's name as a shared string: a build names some 70 fields for every car at every tick.
const QString& FieldName(const char* field) {
  // Keyed by the literal's address, not its text, so callers must pass string literals that live
  // as long as the program. Use the returned reference at once: a later insert may move the stored
  // strings.
  static QHash<const char*, QString> names;
  auto it = names.constFind(field);
  if (it == names.constEnd()) it = names.insert(field, QString::fromUtf8(field));
  return *it;
}

bool OneOf(const QString& title, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (title == QLatin1String(name)) return true;
  return false;
}

}  // namespace

// Decides three things that must agree: the built-in columns, the placing of rows by position in
// FillGrids, and the panel's banner.
bool IndyRoadQualifying(const TSessionInfo& session, bool isOval) {
  return session.RunType == u"Q" && session.Series == u"INDY" && !isOval;
}

// ---- the table ----

ScoreboardTable::ScoreboardTable(Session& session, int32_t tag) : SessionBound(session), tag_(tag) {}
// The table would otherwise stay on the shared connection until that closes. A failed drop is
// logged and not passed on, since an exception leaving a destructor ends the program.
ScoreboardTable::~ScoreboardTable() {
  if (table_ && db_ && db_->IsOpen()) {
    try {
      db_->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table_->QualifiedName());
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("dropping the scoreboard table"));
    }
  }
}

// The names here are the column names in the database, the names WriteRecord puts and the grid
// titles at once, so a rename has to be made in all three places. The list is built once and
// shared by all boards.
const std::vector<SqliteFieldDef>& ScoreboardTable::Fields() {
  static const std::vector<SqliteFieldDef> fields = {
      {"IDX", F::AutoInc},        {"CK", F::String, 1},       {"P", F::Int32},
      {"Nr", F::String, 4},       {"ResultID", F::Int32},     {"QualID", F::Int32},
      {"Name", F::String, 80},    {"FastTime", F::Int32},     {"Gap", F::String, 10},
      {"Gap SPD", F::String, 10}, {"FL", F::Int32},           {"ElapsedTime", F::Int64},
      {"Laps", F::Int32},         {"LapTime", F::Int32},      {"± FLT", F::Int32},
      {"PTS", F::Int32},          {"PTime", F::Int32},        {"± PT", F::Int32},
      {"Gap2Us", F::String, 10},  {"Diff", F::String, 10},    {"Diff SPD", F::String, 10},
      {"CLASS", F::String, 20},   {"Status", F::String, 10},  {"PIC", F::Int32},
      {"STINT", F::Int32},        {"LSP", F::Int32},          {"Pits", F::Int32},
      {"BestSpeed", F::Float},    {"LastSpeed", F::Float},    {"Pace", F::Float},
      {"Make", F::String, 20},    {"Sponsor", F::String, 20}, {"Average", F::Int32},
      {"OR", F::Int32},           {"LapsDown", F::Int32},     {"BestTime", F::Int32},
      {"St", F::Int32},           {"Led", F::Int32},          {"LPit", F::Int32},
      {"OutingLaps", F::Int32},   {"MSP", F::Int32},          {"ThisPit", F::Int32},
      {"LastPit", F::Int32},      {"MaxL", F::Int32},         {"L2G", F::Int32},
      {"RollAvg", F::Int32},      {"GapOnTrack", F::Int32},   {"GapToNext", F::Int32},
      {"Optimal", F::Int32},      {"Proj.", F::Int32},        {"P+", F::Int32},
      {"LLR", F::Int32},          {"Imp", F::Int32},          {"CLSDiff", F::String, 10},
      {"CLSGap", F::String, 10},  {"Chassis", F::String, 40}, {"TireSupplier", F::String, 40},
      {"Team", F::String, 40},    {"Engine", F::String, 40},  {"BP", F::Int32},
      {"WP", F::Int32},           {"TowFL", F::Int32},        {"TowLL", F::Int32},
      {"NTR", F::Int32},          {"NTFLap", F::Int32},       {"NTFTime", F::Int32},
      {"NTFSpeed", F::Float},
  };
  return fields;
}

QStringList ScoreboardTable::ChooserNames() {
  QStringList names;
  for (const SqliteFieldDef& field : Fields()) names << field.name;
  // These two are titles without a column of their own: POS is counted from the row's place in the
  // read, and LD shows LapsDown.
  names << QStringLiteral("POS") << QStringLiteral("LD");
  names.sort(Qt::CaseInsensitive);
  return names;
}

// Case is ignored, so a caller that needs the column's exact spelling has to look it up, as
// SetSortField does. POS and LD are not fields.
bool ScoreboardTable::IsField(const QString& title) {
  for (const SqliteFieldDef& field : Fields())
    if (field.name.compare(title, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The process id and the tag keep names apart. Two live boards on one connection need different
// tags, because Create drops a table of the same name before making its own.
QString ScoreboardTable::TableName() const {
  return QString::number(QCoreApplication::applicationPid()) + QStringLiteral("_Scoreboard_") + QString::number(tag_);
}

// The answer can change between calls, as the session database opens or closes; Create compares it
// with db_ for that reason. The in-memory database is made on first need and then kept.
SqliteDatabase& ScoreboardTable::Database() {
  if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen()) return *SessionDb().TnSDatabase;
  if (!own_) own_ = std::make_unique<SqliteDatabase>(QStringLiteral(":memory:"));
  return *own_;
}

void ScoreboardTable::Create() {
  SqliteDatabase& db = Database();
  // A temp table lives as long as its connection: a new connection (a new generation) has none.
  if (table_ && db_ == &db && generation_ == db.Generation()) return;
  // All that was remembered describes rows of the old table. If posted_ survived, Build would take
  // unchanged cars as already written and leave the new table without them.
  table_.reset();
  posted_.clear();
  ForgetWanted();
  ForgetRead();
  ForgetRows();
  db_ = &db;
  generation_ = db.Generation();
  // One failure is swallowed and the whole creation tried again; a second one goes to the caller.
  // table_ is set after the table is complete, so it stays null if both attempts fail.
  for (int attempt = 0;; ++attempt) {
    try {
      auto table = std::make_unique<SqliteTable>(db, TableName(), QStringLiteral("temp"));
      db.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table->QualifiedName());
      SqliteIndexDef byPosition, byBestLap;
      byPosition.name = byPosition.fields.emplace_back(QStringLiteral("P"));
      byBestLap.name = byBestLap.fields.emplace_back(QStringLiteral("FastTime"));
      table->Create(Fields(), {byPosition, byBestLap});
      table_ = std::move(table);
      break;
    } catch (const std::exception&) {
      if (attempt >= 1) throw;
    }
  }
  // The new table does not know the chosen sort. The text is copied and the member cleared first,
  // because SetSortField may return early when asked for the sort it already holds.
  if (!sortField_.isEmpty()) {
    const QString sort = sortField_;
    sortField_.clear();
    SetSortField(sort);
  }
}

// Gives 0 as well before the first Build, when there is no table.
int64_t ScoreboardTable::RecordCount() const { return table_ ? table_->RecordCount() : 0; }

namespace {

SqliteValue Text(const QString& v) { return SqliteValue(v); }
SqliteValue Num(int64_t v) { return SqliteValue(v); }
// A qualifying run's time covers QLaps laps, so the speed is the average of the whole run.
double RunSpeedOf(Session& shown, const TCompetitorInfo& c) {
  return SpeedOf(shown, static_cast<double>(c.BestRunTime), c.QLaps);
}
// Both 0 and the unset time count as no lap here, giving 0.0, which the callers test before
// subtracting.
double BestSpeedOf(Session& shown, const TCompetitorInfo& c) {
  return c.FastTime > 0 && c.FastTime < kNoTime ? SpeedOf(shown, static_cast<double>(c.FastTime)) : 0.0;
}

}  // namespace

// Lists a car's fields once for two uses: SameWhereRead compares them and FillScratch collects
// them. The value comes as a function, so a put that does not need the field never works it out.
// Anything that must happen for both uses has to stand outside those functions. It relies on
// frame_ and ReferenceLap, which Build sets before its first call.
template <class Put>
void ScoreboardTable::WriteRecord(int32_t i, TCompetitorInfo& shared, Put& put) {
  Session& session = BoundSession();
  const TSessionInfo& s = session.DisplaySessionInfo;
  const Frame& f = frame_;
  // Read through a const reference: a non-const look at a lap list marks the lap as written for
  // the lap lists' followers.
  const TCompetitorInfo& c = shared;
  const TCompetitorInfo* leader =
      session.DisplayCompetitors.InRange(f.LeaderIndex) ? &session.DisplayCompetitors[f.LeaderIndex] : nullptr;
  put("CK", [&] { return Text(c.Selected ? QStringLiteral("X") : QStringLiteral(" ")); });
  // With other classes excluded the place is the one within the class, and so are the sort by P
  // and the TopRow filter that read this column.
  put("P", [&] { return Num(f.ExcludeOtherClasses ? c.ClassRank : c.Rank); });
  put("ResultID", [&] { return Num(c.TransponderID); });
  put("QualID", [&] { return Num(c.QualID); });
  // Falls back to Driver when there is no last name or when either name part contains a slash.
  put("Name", [&] {
    const bool useDriver = c.LastName.isEmpty() || (c.FirstName + c.LastName).contains(u'/');
    return Text(useDriver ? c.Driver : c.LastName);
  });
  // A car without a lap is stored with the unset time instead of 0, which would sort it ahead of
  // the fastest.
  put("FastTime", [&] { return Num(c.FastTime > 0 ? c.FastTime : kNoTime); });
  put("FL", [&] { return Num(c.FastLap); });
  put("± FLT", [&] { return Num(c.LapTime > 0 ? c.LapTime - c.FastTime : 0); });
  // Speed differences are put for ovals outside a race. Elsewhere these fields are left out, so a
  // change of run type changes the field list and the stored record no longer matches.
  if (f.Oval && !f.Race) {
    if (!f.Qualifying) {
      put("Diff SPD", [&] {
        // Reference minus own, so a slower car shows a positive number: 225.000 against 224.250
        // gives "0.750".
        const double own = BestSpeedOf(BoundSession(), c),
                     ref = SpeedOf(BoundSession(), static_cast<double>(ReferenceLap.LapTime));
        return Text(own > 0 && ReferenceLap.LapTime > 0 ? Fixed(ref - own, 3) : QString());
      });
      put("Gap SPD", [&] {
        const double own = BestSpeedOf(BoundSession(), c);
        // The first car has nobody ahead and stays blank. The later test of the car's own rank
        // against the order's length also blanks a rank beyond the order.
        const TCompetitorInfo* ahead = c.Rank >= 2 ? CarAt(session, session.DisplayOrder, c.Rank - 1) : nullptr;
        const double aheadSpeed = ahead ? BestSpeedOf(BoundSession(), *ahead) : 0.0;
        return Text(ahead && c.Rank < session.DisplayOrder.Length() && aheadSpeed > 0 && own > 0
                        ? Fixed(aheadSpeed - own, 3)
                        : QString());
      });
    } else {
      // c and shared are the same object, so the Average put further down sees this zero and
      // stores the unset time. The reset has to stay ahead of that put and outside the put
      // functions, which may not be called.
      if (c.QLaps < 1 || f.LeaderTotal < 1 || c.BestRunTime < 1) {
        // The shared record's average shows no time then, whichever fields a board shows.
        shared.AverageLapTime = 0;
        put("Diff SPD", [&] { return Text(QString()); });
      } else {
        // Compares average speeds, so runs of different lap counts can be set against each other.
        // On 2.5 miles at scale 1, a leader with four laps in 160000 runs 225.000; four laps in
        // 161000 run 223.602, and the cell holds "1.398".
        put("Diff SPD", [&] {
          return Text(Fixed(
              SpeedOf(BoundSession(), static_cast<double>(f.LeaderTotal), f.LeaderLaps) - RunSpeedOf(BoundSession(), c),
              3));
        });
      }
      put("Gap SPD", [&] {
        // The car ahead is taken from the best-lap order by qualifying position, not from the
        // display order, because the cars are compared by run time here.
        const TCompetitorInfo* ahead =
            c.QualifyingPosition >= 2 ? CarAt(session, session.BestLapOrder, c.QualifyingPosition - 1) : nullptr;
        const bool gapKnown = ahead && c.QualifyingPosition < session.BestLapOrder.Length() && ahead->BestRunTime > 0 &&
                              c.BestRunTime > 0;
        return Text(gapKnown ? Fixed(RunSpeedOf(BoundSession(), *ahead) - RunSpeedOf(BoundSession(), c), 3)
                             : QString());
      });
    }
  }
  // In oval qualifying the gaps are worked out from total run times. In other sessions the texts
  // the car already carries are taken over.
  if (f.Oval && f.Qualifying) {
    const int64_t own = c.BestRunTime;
    put("Diff", [&] {
      const int64_t lead = leader ? leader->BestRunTime : 0;
      // Dashes mark a car that cannot be compared yet. The leader's own difference is zero, and
      // CellTextAt blanks it when it reads "0.000".
      return Text(own > 0 && lead > 0 ? GapSeconds(BoundSession(), session, own - lead) : QStringLiteral("---"));
    });
    put("Gap", [&] {
      const TCompetitorInfo* ahead =
          c.QualifyingPosition >= 2 ? CarAt(session, session.BestLapOrder, c.QualifyingPosition - 1) : nullptr;
      return Text(ahead && c.QualifyingPosition < session.BestLapOrder.Length() && ahead->BestRunTime > 0 && own > 0
                      ? GapSeconds(BoundSession(), session, own - ahead->BestRunTime)
                      : QString());
    });
    put("Gap2Us", [&] {
      const bool team = session.TeamCarIndex >= 0 && !session.TeamCarInfo.RegNr.isEmpty();
      return Text(team && own > 0 && session.TeamCarInfo.BestRunTime > 0
                      ? GapSeconds(BoundSession(), session, own - session.TeamCarInfo.BestRunTime)
                      : QString());
    });
  } else {
    put("Gap", [&] { return Text(c.BehindPrev); });
    put("Diff", [&] { return Text(c.BehindLeader); });
    // Outside oval qualifying the field is put only while a team car is known. Choosing one
    // therefore lengthens the field list, and SameWhereRead sees the stored records as changed.
    if (session.TeamCarIndex >= 0 && !session.TeamCarInfo.RegNr.isEmpty()) {
      put("Gap2Us", [&] {
        QString gap;
        FormatGapToTeamCar(BoundSession(), c, gap);
        return Text(gap);
      });
    }
  }
  put("ElapsedTime", [&] { return Num(c.ElapsedTime); });
  put("Laps", [&] { return Num(c.Laps); });
  put("LapTime", [&] { return Num(c.LapTime > 0 ? c.LapTime : kNoTime); });
  put("Average", [&] { return Num(c.AverageLapTime >= 1 ? c.AverageLapTime : kNoTime); });
  // The last entry is the latest stop and the one before it the previous stop. With fewer stops
  // the value is 0, which TimeCell shows as blank.
  const int32_t stops = c.PitStopTimes.Length();
  put("ThisPit", [&] { return Num(stops >= 1 ? c.PitStopTimes[stops - 1].SectionTime : 0); });
  put("LastPit", [&] { return Num(stops >= 2 ? c.PitStopTimes[stops - 2].SectionTime : 0); });
  // 99999 puts cars without an overall rank at the end of an ascending sort; CellTextAt shows it
  // as an empty cell.
  put("OR", [&] { return Num(c.OverallRank >= 1 ? c.OverallRank : 99999); });
  put("LapsDown", [&] { return Num(f.Race ? c.LapsBehindLeader : 0); });
  put("BestTime", [&] { return Num(c.OverallBestTime); });
  put("St", [&] { return Num(c.StartPosition); });
  put("Led", [&] { return Num(c.LapsLed); });
  put("LPit", [&] { return Num(c.LastPitLap); });
  put("OutingLaps", [&] { return Num(c.Laps - c.LastPitLap); });
  // Distance since the last pit lap in thousandths of a mile or kilometre, kept whole for the
  // integer column: 12 laps of 2.5 miles are stored as 30000.
  put("MSP", [&] {
    return Num(std::llround(LengthUnits(BoundSession()) * static_cast<double>(c.Laps - c.LastPitLap) * 1000.0));
  });
  put("Proj.", [&] { return Num(c.PredictedLapTime); });
  put("P+", [&] { return Num(c.TrackPosition); });
  put("Optimal", [&] { return Num(c.BestSections.LapTime); });
  put("Engine", [&] { return Text(c.Engine); });
  put("BP", [&] { return Num(c.BestPosition); });
  put("WP", [&] { return Num(c.WorstPosition); });
  // Lap numbers start at 1 and the list at 0, hence the minus one. The length is checked first
  // because a lap number may be known before its lap is in the list.
  put("TowFL", [&] {
    return Num(c.FastLap >= 1 && c.LapTimes.Length() >= c.FastLap ? c.LapTimes[c.FastLap - 1].MinimumGap : 0);
  });
  put("TowLL",
      [&] { return Num(c.Laps >= 1 && c.LapTimes.Length() >= c.Laps ? c.LapTimes[c.Laps - 1].MinimumGap : 0); });
  put("NTR", [&] { return Num(c.NTR); });
  put("NTFLap", [&] { return Num(c.NTFLap); });
  put("NTFTime", [&] { return Num(c.NTFTime); });
  put("NTFSpeed",
      [&] { return SqliteValue(c.NTFTime < 1 ? 0.0 : LengthUnits(BoundSession()) / c.NTFTime * 3600000.0 * f.Scale); });
  // In a race the points for the present rank are added to those the car brought: 120 and a table
  // entry of 35 give 155. A rank outside the table adds nothing.
  put("PTS", [&] {
    int64_t points = c.Points;
    if (f.Race && CurrentSettings().PointsTable.InRange(c.Rank)) points += CurrentSettings().PointsTable[c.Rank];
    return Num(points);
  });
  put("PTime", [&] { return Num(c.PrevBestTime); });
  put("± PT", [&] { return Num(c.LapTime > 0 && c.PrevBestTime > 0 ? c.LapTime - c.PrevBestTime : 0); });
  put("CLASS", [&] { return Text(c.ClassName); });
  put("PIC", [&] { return Num(c.ClassRank); });
  put("CLSDiff", [&] { return Text(c.ClassBehindLeader); });
  put("CLSGap", [&] { return Text(c.ClassBehindPrev); });
  // The session clock is already in seconds while the stint's start is in stored units. At scale
  // 1, a clock of 1800 and a start of 1500000 give 300. The value moves with the clock, so
  // comparing it for every car would cause constant writes.
  put("STINT", [&] { return Num(std::llround(s.ElapsedTime - c.StintStartTime / 1000.0 / f.Scale)); });
  // The same difference as OutingLaps, but held at 0 when the last pit lap is ahead of the lap
  // count.
  put("LSP", [&] { return Num(std::max<int64_t>(0, c.Laps - c.LastPitLap)); });
  put("Pits", [&] { return Num(c.PitStops); });
  // Places won since the start, so a gain is positive: from 12th to 5th is 7. The overall rank is
  // used even when P holds the class place.
  put("Imp", [&] { return Num(c.StartPosition - c.Rank); });
  const bool active = Active(c);
  put("GapOnTrack", [&] { return Num(active ? c.GapOnTrack : -1); });
  // The gap to the next car is that car's own gap on track. Past the end of the order, or when the
  // car there is not active, the search wraps to entry 1, as the field runs round a circuit. -1
  // means no gap and is shown blank.
  put("GapToNext", [&] {
    int64_t next = -1;
    if (active && session.TrackAndPitOrder.Length() > 1) {
      const TCompetitorInfo* behind = CarAt(session, session.TrackAndPitOrder, c.TrackAndPitPosition + 1);
      if (!behind || !Active(*behind)) behind = CarAt(session, session.TrackAndPitOrder, 1);
      if (behind) next = behind->GapOnTrack;
    }
    return Num(next);
  });
  // A car in the pits or without a status shows its qualifying status when it has one, with the
  // first-round prefix taken off.
  put("Status", [&] {
    QString status = c.Status;
    if ((status.compare(QLatin1String("IN PIT"), Qt::CaseInsensitive) == 0 || status.isEmpty()) && !c.QStatus.isEmpty())
      status = QString(c.QStatus).remove(QStringLiteral("Round 1 / "));
    return Text(status);
  });
  put("BestSpeed", [&] { return SqliteValue(c.BestSpeed); });
  put("LastSpeed", [&] { return SqliteValue(c.LastSpeed); });
  put("Pace", [&] { return SqliteValue(PaceSpeedOf(c)); });
  put("Sponsor", [&] { return Text(c.Sponsor); });
  put("Make", [&] { return Text(c.Make); });
  put("MaxL", [&] { return Num(c.Laps + c.LapsToGo); });
  put("L2G", [&] { return Num(c.LapsToGo); });
  put("RollAvg", [&] { return Num(c.RollingAverage); });
  put("LLR", [&] { return Num(TimeLimitPlace(session, i)); });
}

// Remembers the answer per field because IsRead searches lists without regard to case. While no
// field list is set everything is wanted, and that answer is not remembered. The memory holds for
// one set of read and sort fields, so a change to either must call ForgetWanted.
bool ScoreboardTable::Wanted(const char* field) {
  if (readFields_.isEmpty()) return true;
  const auto known = wanted_.find(field);
  if (known != wanted_.end()) return known->second;
  return wanted_[field] = IsRead(FieldName(field));
}

// A quicker memory in front of Wanted, by the field's place in WriteRecord. Cars usually put the
// same fields in the same order, so one pointer comparison answers; a different literal at that
// place is looked up afresh.
bool ScoreboardTable::WantedAt(size_t k, const char* field) {
  if (k >= wantedAt_.size()) wantedAt_.resize(k + 1, {nullptr, false});
  auto& [literal, wanted] = wantedAt_[k];
  if (literal != field) {
    literal = field;
    wanted = Wanted(field);
  }
  return wanted;
}

// Tells whether a car can be skipped. Fields no read asked for are passed over, so a true answer
// does not mean that the stored record is current in full; PostCurrent closes that gap.
bool ScoreboardTable::SameWhereRead(int32_t i, TCompetitorInfo& c, const PostedRecord& posted) {
  bool same = true;
  size_t k = 0;
  const auto put = [&](const char* field, auto&& make) {
    if (!same) return;
    // Literals are compared by address. A field missing, added or moved since the record was
    // posted counts as a change.
    if (k >= posted.Fields.size() || posted.Fields[k] != field) {
      same = false;
      return;
    }
    if (WantedAt(k, field) && !(posted.Values[k].second == make())) same = false;
    ++k;
  };
  WriteRecord(i, c, put);
  // Catches a record that now has fewer fields than the posted one, which the comparison inside
  // put cannot see.
  return same && k == posted.Fields.size();
}

void ScoreboardTable::FillScratch(int32_t i, TCompetitorInfo& c) {
  // Written over the last car's record: the same fields in the same order keep their names.
  SqliteRow& v = scratch_;
  size_t filled = 0;
  const auto put = [this, &v, &filled](const char* field, auto&& make) {
    // Same field at the same place: just the value is replaced and the name string is left as it
    // is.
    if (filled < v.size() && scratchFields_[filled] == field) {
      v[filled].second = make();
    } else {
      scratchFields_.resize(filled + 1);
      scratchFields_[filled] = field;
      if (filled < v.size())
        v[filled] = {FieldName(field), make()};
      else
        v.push_back({FieldName(field), make()});
    }
    ++filled;
  };
  WriteRecord(i, c, put);
  // Cuts off what a longer record of the previous car left behind; otherwise its values would be
  // posted under this car.
  v.resize(filled);
  scratchFields_.resize(filled);
}

void ScoreboardTable::KeepScratch(PostedRecord& into) {
  // Copied in place: the scratch record serves the next car.
  SqliteRow& kept = into.Values;
  kept.resize(scratch_.size());
  for (size_t k = 0; k < scratch_.size(); ++k) {
    // Names normally share the one string from FieldName, so the check spares an assignment per
    // field and car.
    if (!kept[k].first.isSharedWith(scratch_[k].first)) kept[k].first = scratch_[k].first;
    kept[k].second = scratch_[k].second;
  }
  into.Fields = scratchFields_;
}

// Brings the table in line with the session: set the frame, write changed cars, then remove those
// no longer listed. With rebuild the table and the memory of it are emptied first. The options can
// be changed, see the last step.
void ScoreboardTable::Build(ScoreboardOptions& o, bool rebuild) {
  Create();
  if (rebuild) {
    // Must go along with emptying the table, or unchanged cars would be skipped and stay missing
    // from it.
    posted_.clear();
    ForgetRead();
    ForgetRows();
    try {
      table_->Empty();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("emptying the scoreboard table"));
    }
  }
  Session& session = BoundSession();
  const TSessionInfo& s = session.DisplaySessionInfo;
  // Filled before the first car, since WriteRecord reads it for each one. PostCurrent later uses
  // the frame of the last Build.
  frame_ = Frame{};
  frame_.Race = s.RunType == u"R";
  frame_.Qualifying = s.RunType == u"Q";
  frame_.Oval = session.TrackData.IsOval;
  frame_.Scale = Scale(BoundSession());
  frame_.ExcludeOtherClasses = o.ExcludeOtherClasses;

  // The reference lap: the fastest-lap holder in a race, else the leader.
  ReferenceLap = TLapTimes{};
  if (const TCompetitorInfo* first = CarAt(session, session.DisplayOrder, 1)) {
    const TCompetitorInfo* ref =
        frame_.Race && CarAt(session, session.BestLapOrder, 1) ? CarAt(session, session.BestLapOrder, 1) : first;
    ReferenceLap = ref->BestLap;
    // A best lap without a usable time takes the car's fastest time, so the speed differences
    // still have a reference.
    if (ReferenceLap.LapTime == 0 || ReferenceLap.LapTime > kNoTime) ReferenceLap.LapTime = ref->FastTime;
    frame_.LeaderIndex = session.DisplayOrder[1].CompetitorIndex;
  }
  // The qualifying leader (oval qualifying compares runs).
  if (const TCompetitorInfo* q = CarAt(session, session.BestLapOrder, 1); frame_.Qualifying && q && q->QLaps >= 1) {
    frame_.LeaderIndex = session.BestLapOrder[1].CompetitorIndex;
    frame_.LeaderLaps = q->QLaps;
    frame_.LeaderTotal = q->BestRunTime;
  }
  // In automatic mode each build returns to the order by place, whatever column was sorted by
  // before.
  if (o.AutoDisplayMode) SetSortField(QStringLiteral("P"));

  LastCrossingCar.clear();
  int64_t latest = 0;
  // Opened by the first write: a tick that writes nothing costs the database nothing.
  std::optional<SqliteTransaction> transaction;
  const auto writing = [&] {
    if (!transaction) transaction.emplace(*db_);
  };
  // The cars this build lists: a car it no longer lists leaves the table, as a new board would not
  // have it.
  std::vector<char> listed(posted_.size(), 0);
  // The field is the display order's, as the results grid shows it: a car the order does not name
  // (one of an earlier run of the connection, which keeps its old place) would take the row of one
  // it names, the board having as many rows as the order has cars.
  std::vector<char> inOrder(static_cast<size_t>(std::max(0, session.DisplayCompetitors.Length())), 0);
  for (int32_t k = 1; k < session.DisplayOrder.Length(); ++k)
    if (session.DisplayCompetitors.InRange(session.DisplayOrder[k].CompetitorIndex))
      inOrder[static_cast<size_t>(session.DisplayOrder[k].CompetitorIndex)] = 1;
  for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i) {
    TCompetitorInfo& c = session.DisplayCompetitors[i];
    // The rank test also keeps out cars not placed yet. Cars passed over here are not marked as
    // listed, so a record they had is deleted below.
    if (c.RegNr.isEmpty() || c.RegNr.startsWith(u'P') || c.RegNr.startsWith(QStringLiteral("UN")) || c.Rank < 1 ||
        !inOrder[static_cast<size_t>(i)])
      continue;
    if (o.ClassHidden && o.ClassHidden(c.ClassName)) continue;
    if (!o.ShowAllCars && !c.Selected) continue;
    // Three characters at least, never cut: "1234" and "123" stay two records.
    const QString nr = c.RegNr.size() >= 3 ? c.RegNr : c.RegNr.rightJustified(3, u' ');
    // The keys tell which record a car owns. A qualifying id adds both ids; without one the
    // transponder is added, except in the two named session codes, where the number alone
    // identifies the car.
    SqliteRow keys = {{QStringLiteral("Nr"), nr}};
    if (c.QualID >= 1) {
      keys.push_back({QStringLiteral("ResultID"), c.TransponderID});
      keys.push_back({QStringLiteral("QualID"), c.QualID});
    } else if (s.SessionCode != u"IQ03" && s.SessionCode != u"IQ04") {
      keys.push_back({QStringLiteral("ResultID"), c.TransponderID});
    }
    // Stands ahead of the skip below, so unchanged cars count too. The latest elapsed time among
    // the listed cars wins, and the first car keeps a tie.
    if (c.ElapsedTime > latest) {
      latest = c.ElapsedTime;
      LastCrossingCar = c.RegNr.trimmed();
    }
    if (posted_.size() <= static_cast<size_t>(i)) posted_.resize(static_cast<size_t>(i) + 1);
    if (listed.size() <= static_cast<size_t>(i)) listed.resize(static_cast<size_t>(i) + 1, 0);
    listed[static_cast<size_t>(i)] = 1;
    // Taken after the resize, which may move the elements and leave an earlier reference dangling.
    auto& posted = posted_[static_cast<size_t>(i)];
    // A car whose record reads as last posted is not written again: a crossing rewrites a few
    // records. Only the fields the reads ask for are worked out for the comparison; the others (the
    // stint clock of every car) are brought up to date when a read asks for them.
    if (posted && posted->Keys == keys && SameWhereRead(i, c, *posted)) continue;
    FillScratch(i, c);
    // New keys (a new transponder, a qualifying run): the record under the old ones goes.
    writing();
    // Posting under new keys would leave the old record beside the new one and show the car twice.
    if (posted && posted->Keys != keys) {
      table_->DeleteMatching(posted->Keys);
      ForgetRows();
    }
    // The row's cached values and the last read's result are both out of date once it is written;
    // forgetting one alone would let old texts through.
    ForgetRow(table_->Post(keys, scratch_));
    ForgetRead();
    if (!posted) posted.emplace();
    posted->Keys = std::move(keys);
    KeepScratch(*posted);
  }
  // Covers cars hidden, deselected, renumbered to a skipped number or gone from the order, and
  // also entries past the end of a shortened car list.
  for (size_t i = 0; i < posted_.size(); ++i) {
    if (i < listed.size() && listed[i]) continue;
    if (posted_[i]) {
      writing();
      table_->DeleteMatching(posted_[i]->Keys);
      ForgetRead();
      ForgetRows();
    }
    posted_[i].reset();
  }
  if (transaction) transaction->Commit();
  // With no selected car the board would be empty. The caller's option is switched, and the cars
  // appear at the next Build.
  if (!o.ShowAllCars && table_->RecordCount() == 0) o.ShowAllCars = true;
}

// Orders the table by this field and, for ties, by the previous sort field, through an index on
// both. After "P", a sort by "Laps DESC" indexes Laps descending and then P.
void ScoreboardTable::SetSortField(const QString& field) {
  if (field == sortField_ && table_ && !table_->ActiveIndex().isEmpty()) return;
  sortField_ = field;
  // The sort fields count as read, so a new sort changes which fields Build has to compare.
  ForgetWanted();
  // Without a table the choice is just remembered; Create applies it later.
  if (!table_) return;
  const auto keyOf = [](const QString& sort) {
    QString name = sort.trimmed();
    const bool desc = name.endsWith(QStringLiteral(" DESC"));
    if (desc) name.chop(5);
    return std::pair{name.trimmed(), desc};
  };
  SqliteIndexDef index;
  QString name = QStringLiteral("S_");
  for (const QString& sort : {sortField_, previousSortField_}) {
    if (sort.isEmpty()) continue;
    const auto [fieldName, desc] = keyOf(sort);
    if (!IsField(fieldName)) continue;
    QString exact = fieldName;
    // Finds the column's own spelling, so that two spellings of one field neither appear twice in
    // the index nor get separate index names.
    for (const SqliteFieldDef& f : Fields())
      if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0) exact = f.name;
    if (index.fields.contains(exact)) continue;
    index.fields << exact;
    if (desc) index.descendingFields << exact;
    // The name is made from the fields and directions, so returning to an earlier sort finds its
    // index instead of building another.
    name += QString::number(qHash(exact)) + (desc ? QStringLiteral("D") : QStringLiteral("A"));
  }
  // Nothing to sort by, as with a title that is not a column: the active order stays in place.
  if (index.fields.isEmpty()) return;
  index.name = name;
  try {
    table_->AddIndexIfMissing(index);
    table_->SetActiveIndex(index.name);
    ForgetRead();
  } catch (const std::exception&) {
    // The previous order stays.
    LogCaughtFault(QStringLiteral("sorting the scoreboard"));
  }
}

// Handles a click on a title. "Laps" sorts ascending, a second click gives "Laps DESC", a third
// ascending again. A click on another title then keeps the Laps sort as the tie-breaker.
void ScoreboardTable::SortBy(const QString& title) {
  const QString field = title == u"POS" ? QStringLiteral("P") : title;
  QString bare = sortField_;
  if (bare.endsWith(QStringLiteral(" DESC"))) bare.chop(5);
  bare = bare.trimmed();
  QString next;
  // The previous sort is kept on a change of field only; turning the direction round must not make
  // a field its own tie-breaker.
  if (bare != field) {
    previousSortField_ = sortField_;
    ForgetWanted();
    next = field;
  } else {
    next = sortField_.endsWith(QStringLiteral(" DESC")) ? field : field + QStringLiteral(" DESC");
  }
  sortField_.clear();
  SetSortField(next);
}

// Gives -1 for a title the read did not include; CellTextAt turns that into an empty text.
int ScoreboardTable::Records::ColumnOf(const QString& title) const {
  for (int i = 0; i < Columns.size(); ++i)
    if (Columns[i].compare(title, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// An empty list means that all fields are read. The sort fields count even when no grid shows
// them, since a stale value there would put rows in the wrong order.
bool ScoreboardTable::IsRead(const QString& field) const {
  if (readFields_.isEmpty()) return true;
  return readFields_.contains(field, Qt::CaseInsensitive) ||
         field.compare(SortFieldName(sortField_), Qt::CaseInsensitive) == 0 ||
         field.compare(SortFieldName(previousSortField_), Qt::CaseInsensitive) == 0;
}

// Brings the records already posted fully up to date, including fields Build passed over. It
// neither adds nor removes cars and writes under the keys they were posted with.
void ScoreboardTable::PostCurrent() {
  if (!table_) return;
  std::optional<SqliteTransaction> transaction;
  for (size_t i = 0; i < posted_.size(); ++i) {
    auto& posted = posted_[i];
    const int32_t index = static_cast<int32_t>(i);
    if (!posted || !BoundSession().DisplayCompetitors.InRange(index)) continue;
    FillScratch(index, BoundSession().DisplayCompetitors[index]);
    if (posted->Fields == scratchFields_ && posted->Values == scratch_) continue;
    if (!transaction) transaction.emplace(*db_);
    ForgetRow(table_->Post(posted->Keys, scratch_));
    ForgetRead();
    KeepScratch(*posted);
  }
  if (transaction) transaction->Commit();
}

// Returns a copy the caller may keep, unlike the reference from ReadShared.
ScoreboardTable::Records ScoreboardTable::Read(const ScoreboardOptions& o, const QStringList& columns) {
  return ReadShared(o, columns);
}

// Reads in two steps: the ordered row ids by query, then the values of rows not yet cached. The
// result is owned by the table and should be used before the next read or write. An empty column
// list means all columns.
const ScoreboardTable::Records& ScoreboardTable::ReadShared(const ScoreboardOptions& o, const QStringList& columns) {
  static const Records none;
  Records records;
  if (!table_) return none;
  // What this read orders, filters and shows by; a field the builds left waiting is posted first.
  QStringList wanted;
  if (!columns.isEmpty()) {
    wanted = columns;
    for (const QString& sort : {sortField_, previousSortField_})
      if (const QString name = SortFieldName(sort); !name.isEmpty()) wanted << name;
    // These are needed whichever columns are shown: P and CLASS for the filters, Nr to find the
    // car for its gain mark.
    wanted << QStringLiteral("P") << QStringLiteral("Nr") << QStringLiteral("CLASS");
  }
  // A field outside the last read's list may be stale in the table. PostCurrent has to run before
  // the check for an unchanged read, because its writes are what discard the old result.
  bool known = !readFields_.isEmpty() && !wanted.isEmpty();
  for (const QString& field : wanted) known = known && readFields_.contains(field, Qt::CaseInsensitive);
  if (!known) PostCurrent();
  if (readFields_ != wanted) ForgetWanted();
  readFields_ = wanted;
  QStringList where;
  std::vector<SqliteValue> params;
  if (o.TopRow > 0) {
    where << QStringLiteral("\"P\">=?");
    params.emplace_back(o.TopRow);
  }
  // The class of the team car selects the rows; while it is unknown, no class filter is applied.
  if (o.ExcludeOtherClasses && !BoundSession().TeamCarInfo.ClassName.isEmpty()) {
    where << QStringLiteral("\"CLASS\"=?");
    params.emplace_back(BoundSession().TeamCarInfo.ClassName);
  }
  // Nothing posted since a read of the same fields, filter and order: its records stand.
  QString key =
      columns.join(u'\x1f') + u'\x1e' + where.join(u'\x1f') + u'\x1e' + sortField_ + u'\x1e' + previousSortField_;
  if (lastRead_ && lastReadKey_ == key && lastReadParams_ == params) return *lastRead_;
  // The table's order, prepared once per text: a board asks the same at every tick. Each record's
  // values are read once after it was last written, by its row id.
  QString from = QStringLiteral(" FROM ") + table_->QualifiedName();
  QString orderSql = QStringLiteral("SELECT rowid") + from;
  if (!where.isEmpty()) orderSql += QStringLiteral(" WHERE (") + where.join(QStringLiteral(" AND ")) + u')';
  if (const QString order = table_->OrderBy(); !order.isEmpty()) orderSql += QStringLiteral(" ORDER BY ") + order;
  std::vector<int64_t> ids;
  {
    SqliteStatement& st = db_->Cached(orderSql);
    // Its read ends here, whatever happens on the way.
    const std::unique_ptr<SqliteStatement, void (*)(SqliteStatement*)> done(&st,
                                                                            [](SqliteStatement* s) { s->Reset(); });
    // SQLite numbers its parameters from 1.
    for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i) + 1, params[i]);
    while (st.Step()) ids.push_back(st.Int64(0));
  }
  // Cached rows hold values by column place, so they are useless once another list of columns is
  // asked for.
  if (rowColumns_ != columns) {
    ForgetRows();
    rowColumns_ = columns;
  }
  QStringList quoted;
  for (const QString& column : columns) quoted << SqliteQuote(column);
  SqliteStatement& values = db_->Cached(QStringLiteral("SELECT ") +
                                        (quoted.isEmpty() ? QStringLiteral("*") : quoted.join(QStringLiteral(", "))) +
                                        from + QStringLiteral(" WHERE rowid = ?1"));
  const std::unique_ptr<SqliteStatement, void (*)(SqliteStatement*)> done(&values,
                                                                          [](SqliteStatement* s) { s->Reset(); });
  for (int i = 0; i < values.ColumnCount(); ++i) records.Columns << values.ColumnName(i);
  records.Rows.reserve(ids.size());
  for (const int64_t id : ids) {
    auto known = rows_.find(id);
    if (known == rows_.end()) {
      // SQLite does not accept new bindings on a statement that has been stepped until it is
      // reset.
      values.Reset();
      values.BindInt64(1, id);
      std::vector<SqliteValue> row;
      row.reserve(static_cast<size_t>(records.Columns.size()));
      if (values.Step())
        for (int i = 0; i < records.Columns.size(); ++i) row.push_back(values.Value(i));
      known = rows_.emplace(id, std::move(row)).first;
    }
    // A row id that yielded no row was cached with no values; the size check leaves it out, so
    // callers can index columns freely.
    if (known->second.size() == static_cast<size_t>(records.Columns.size())) records.Rows.push_back(known->second);
  }
  lastRead_ = std::move(records);
  lastReadKey_ = std::move(key);
  lastReadParams_ = std::move(params);
  return *lastRead_;
}

// For a single cell. It looks both columns up by title on each call, which FillGrids avoids by
// doing so once per fill. The row must be a valid index.
QString ScoreboardTable::CellText(const QString& title, const Records& r, size_t row, int position,
                                  const ScoreboardOptions& o) const {
  return CellTextAt(title, r.ColumnOf(title == u"LD" ? QStringLiteral("LapsDown") : title),
                    r.ColumnOf(QStringLiteral("Nr")), r.Rows[row], position, o);
}

bool ScoreboardTable::Gains(const std::vector<SqliteValue>& values, int nrCol) const {
  // The gain mark: the car stands better now than at the end of its last lap.
  if (nrCol < 0) return false;
  // The stored number is padded, so it is trimmed for the lookup; an unknown number gives no mark.
  // A car sixth at its last lap and now fourth is marked.
  const int32_t index =
      GetCompetitorIndex(BoundSession(), ValueText(values[static_cast<size_t>(nrCol)]).trimmed(), -1, false);
  if (!BoundSession().DisplayCompetitors.InRange(index)) return false;
  const TCompetitorInfo& c = BoundSession().DisplayCompetitors[index];
  return c.Rank < c.LapRank && c.ElapsedTime >= 0;
}

// Turns a stored value into the shown text. The order of tests matters: POS has no column and must
// be handled before col is used as an index, and null is dismissed before the conversions that
// would read it as 0.
QString ScoreboardTable::CellTextAt(const QString& title, int col, int nrCol, const std::vector<SqliteValue>& values,
                                    int position, const ScoreboardOptions& o) const {
  const bool pos = title == u"POS";
  if (!pos && col < 0) return {};
  const auto gain = [&]() -> QString { return Gains(values, nrCol) ? QStringLiteral("*") : QString(); };
  // The read starts at TopRow, so counting does too: with a TopRow of 21 the first record shows
  // 21.
  if (pos) return gain() + QString::number(position + (o.TopRow > 0 ? o.TopRow - 1 : 0));
  const SqliteValue& v = values[static_cast<size_t>(col)];
  if (v.IsNull()) return {};
  if (title == u"CK" || title == u"Nr" || title == u"Name") return ValueText(v);
  if (title == u"OR") return ValueInt(v) >= 99999 ? QString() : QString::number(ValueInt(v));
  if (OneOf(title, {"PTS", "FL", "Laps", "LapsDown", "LD", "St", "Led", "Pits", "LPit", "OutingLaps", "NTR", "P+"}))
    return QString::number(ValueInt(v));
  if (title == u"P") return gain() + QString::number(ValueInt(v));
  // A car not running has no gap, on track nor to the car behind.
  if ((title == u"GapOnTrack" || title == u"GapToNext") && ValueInt(v) == -1) return {};
  if (OneOf(title, {"FastTime", "LapTime", "Average", "PTime", "± FLT", "± PT", "BestTime", "ThisPit", "LastPit",
                    "GapOnTrack", "GapToNext", "NTFTime", "TowFL", "TowLL"}))
    return TimeCell(BoundSession(), ValueInt(v), o);
  if (title == u"Optimal" || title == u"Proj.") {
    const int64_t t = ValueInt(v);
    if (o.ShowAsSpeed) {
      // Besides blanking missing times, this guards the division below against zero.
      if (t == 0 || t == kNoTime || t == -kNoTime) return {};
      return Fixed(LengthUnits(BoundSession()) * 3600000.0 * Scale(BoundSession()) / static_cast<double>(t), 3);
    }
    return TimeCell(BoundSession(), t, o);
  }
  if (OneOf(title, {"Gap", "Gap SPD", "Diff SPD", "Diff"})) {
    // A zero gap tells nothing, so it is blanked. The test is on the exact text with three
    // decimals.
    const QString t = ValueText(v);
    return t == u"0.000" ? QString() : t;
  }
  if (title == u"ElapsedTime") {
    const int64_t t = ValueInt(v);
    return t > 0 ? SecondsToTimeText(true, BoundSession().DisplaySessionInfo.TimeDigits,
                                     t / 1000.0 / Scale(BoundSession()))
                 : QString();
  }
  // Already whole seconds, so neither the scale nor the factor of 1000 applies.
  if (title == u"STINT") return SecondsToTimeText(true, 0, static_cast<double>(ValueInt(v)));
  if (OneOf(title, {"BestSpeed", "LastSpeed", "Pace", "NTFSpeed"})) {
    const double d = ValueFloat(v);
    return d > 0 ? Fixed(d, BoundSession().DisplaySessionInfo.TimeDigits) : QString();
  }
  return ValueText(v);
}

// Sizes the grids, places each record in a row, rewrites the rows that changed and empties the
// others. With a second grid the list continues there. Row 0 holds the titles, which decide the
// fields to read.
void ScoreboardTable::FillGrids(const ScoreboardOptions& o, CellTable& first, CellTable* second, int visibleRows) {
  // Only the fields the grids show, with the place and the number the fill reads.
  QStringList fields = {QStringLiteral("P"), QStringLiteral("Nr")};
  for (const CellTable* grid : {&first, second}) {
    for (int c = 0; grid && c < grid->ColCount(); ++c) {
      const QString title = grid->Cell(c, 0);
      const QString field = title == u"LD" ? QStringLiteral("LapsDown") : title;
      if (IsField(field) && !fields.contains(field, Qt::CaseInsensitive)) fields << field;
    }
  }
  const Records& records = ReadShared(o, fields);
  const int32_t entries = BoundSession().DisplayOrder.Length();
  // Entry 0 of the order is empty: one spare row follows the cars.
  int rows = std::max(2, static_cast<int>(entries) + 1);
  if (second) {
    // Half the list per grid: 34 entries give 18 rows, so 17 places in each. A limit on visible
    // rows can shorten both, and cars beyond the two grids are then left out.
    rows = std::max(2, static_cast<int>((entries + 1) / 2 + 1));
    if (visibleRows >= 0 && visibleRows + 1 <= rows) rows = visibleRows + 1;
    second->SetRowCount(rows);
  }
  first.SetRowCount(rows);
  if (o.TopRow > 0 && visibleRows >= 0) first.SetRowCount(visibleRows + 1);
  // Rows a record fills are written whole; the others are emptied at the end (emptying them all
  // first would have every row's texts and pictures put back at every tick).
  std::vector<char> firstWritten(static_cast<size_t>(first.RowCount()), 0);
  std::vector<char> secondWritten(second ? static_cast<size_t>(second->RowCount()) : 0, 0);
  // In this mode a record goes to the row of its place, so a missing place leaves an empty row
  // instead of moving later cars up.
  const bool byPosition =
      o.AutoDisplayMode && IndyRoadQualifying(BoundSession().DisplaySessionInfo, BoundSession().TrackData.IsOval);
  const int pCol = records.ColumnOf(QStringLiteral("P"));
  const int nrCol = records.ColumnOf(QStringLiteral("Nr"));
  // Each title's record column, looked up once a fill rather than once a cell.
  const auto columnsOf = [&records](const CellTable& grid) {
    std::vector<int> columns;
    for (int c = 0; c < grid.ColCount(); ++c) {
      // Titles that are not in the read get -1 and therefore an empty text.
      const QString title = grid.Cell(c, 0);
      columns.push_back(records.ColumnOf(title == u"LD" ? QStringLiteral("LapsDown") : title));
    }
    return columns;
  };
  const std::vector<int> firstColumns = columnsOf(first);
  const std::vector<int> secondColumns = second ? columnsOf(*second) : std::vector<int>();
  const int dataRows = rows - 1;
  // What the texts read besides their record: a row of a grid whose record, place and gain mark
  // stand as the last fill wrote them is left alone, while the grid was not written since and the
  // texts' settings stand.
  const QString format = records.Columns.join(u'\x1f') + u'\x1e' + QString::number(Scale(BoundSession())) + u' ' +
                         QString::number(BoundSession().DisplaySessionInfo.TimeDigits) + u' ' +
                         QString::number(CurrentSettings().MainOptions.ShowMinutes) + u' ' +
                         QString::number(o.ShowAsSpeed) + u' ' + QString::number(o.TopRow) + u' ' +
                         QString::number(LengthUnits(BoundSession()), 'g', 17);
  const auto marksGain = [](const CellTable& grid) {
    return grid.ColumnByTitle(QStringLiteral("P")) >= 0 || grid.ColumnByTitle(QStringLiteral("POS")) >= 0;
  };
  // Gains looks up a car by number, which is skipped when neither grid shows a place column.
  const bool gainShown = marksGain(first) || (second && marksGain(*second));
  for (int g = 0; g < 2; ++g) {
    const CellTable* grid = g == 0 ? &first : second;
    // What was kept is dropped if the grid is another one, was written by someone else or the
    // format changed. The resize follows the present row count, so the indexing below stays in
    // range.
    FilledGrid& kept = filled_[g];
    if (!grid || kept.Identity != grid->Identity() || kept.Edits != grid->Edits() || kept.Format != format)
      kept.Rows.clear();
    if (grid) kept.Rows.resize(static_cast<size_t>(grid->RowCount()));
  }
  for (size_t i = 0; i < records.Rows.size(); ++i) {
    int target = static_cast<int>(i) + 1;
    if (byPosition && pCol >= 0 && !records.Rows[i][static_cast<size_t>(pCol)].IsNull())
      target = static_cast<int>(ValueInt(records.Rows[i][static_cast<size_t>(pCol)]));
    CellTable* grid = &first;
    int row = target;
    if (second) {
      if (target < 1 || target > 2 * dataRows) continue;
      grid = target <= dataRows ? &first : second;
      // With 17 data rows, place 17 is the last row of the first grid, 18 is row 1 of the second
      // and 34 its row 17.
      row = (target - 1) % dataRows + 1;
    }
    if (row < 1 || row >= grid->RowCount()) continue;
    const std::vector<int>& columns = grid == &first ? firstColumns : secondColumns;
    (grid == &first ? firstWritten : secondWritten)[static_cast<size_t>(row)] = 1;
    FilledRow& kept = filled_[grid == &first ? 0 : 1].Rows[static_cast<size_t>(row)];
    const bool gains = gainShown && Gains(records.Rows[i], nrCol);
    const int position = static_cast<int>(i) + 1;
    // The place is compared as well as the values, because POS is counted from it and a record can
    // move into this row with identical values.
    if (kept.Valid && kept.Position == position && kept.Gains == gains && kept.Values == records.Rows[i]) continue;
    kept = FilledRow{true, records.Rows[i], position, gains};
    for (int c = 0; c < grid->ColCount(); ++c)
      grid->SetCell(c, row,
                    CellTextAt(grid->Cell(c, 0), columns[static_cast<size_t>(c)], nrCol, records.Rows[i],
                               static_cast<int>(i) + 1, o));
  }
  const auto emptyOthers = [](CellTable& grid, const std::vector<char>& written, FilledGrid& kept) {
    for (int row = 1; row < grid.RowCount(); ++row) {
      if (written[static_cast<size_t>(row)]) continue;
      // Without this, a later record equal to the one remembered would be taken as still shown and
      // the row would stay empty.
      kept.Rows[static_cast<size_t>(row)].Valid = false;
      for (int c = 0; c < grid.ColCount(); ++c) {
        grid.SetCell(c, row, QString());
        grid.SetPicture(c, row, QImage());
      }
    }
    // Read after all cells are set, so this fill's own writes are not taken for foreign edits next
    // time.
    kept.Identity = grid.Identity();
    kept.Edits = grid.Edits();
  };
  emptyOthers(first, firstWritten, filled_[0]);
  filled_[0].Format = format;
  if (second) {
    emptyOthers(*second, secondWritten, filled_[1]);
    filled_[1].Format = format;
  }
}

// ---- layouts ----

QStringList ManualLayoutTitles(int32_t stopTimeCount, bool deltaPercent) {
  QStringList titles = {"CK",     "P",           "Nr",       "Name",   "FastTime", deltaPercent ? "Delta %" : "Gap",
                        "FL",     "Laps",        "LapTime",  "± FLT",  "PTS",      "PTime",
                        "± PT",   "ElapsedTime", "Diff",     "Gap2Us", "Pits",     "LSP",
                        "Status", "BestSpeed",   "LastSpeed"};
  // Two stop times give 12 columns, three give 15, and below two the count is 19. The list has 21
  // titles, so it is cut from the end or, from six stop times on, filled with empty titles.
  const int count = stopTimeCount >= 2 ? 3 * stopTimeCount + 6 : 19;
  while (titles.size() > count) titles.removeLast();
  while (titles.size() < count) titles << QString();
  return titles;
}

// Reads a layout by number, taking the default title of the same place where none is stored.
// Without the asked section the general results section is used.
QStringList StoredColumnTitles(const IniFile& ini, const QString& section, const QStringList& defaults,
                               std::vector<int>* widths) {
  const QString s = ini.SectionExists(section) ? section : QStringLiteral("SessionResults");
  // The count comes from a file, so it is held between 0 and 200 before it drives the loop.
  const int count =
      std::clamp(ini.ReadInteger(s, QStringLiteral("ColCount"), static_cast<int32_t>(defaults.size())), 0, 200);
  QStringList titles;
  if (widths) widths->clear();
  for (int n = 0; n < count; ++n) {
    QString title = ini.ReadString(s, QStringLiteral("ColumnTitle_") + QString::number(n),
                                   n < defaults.size() ? defaults[n] : QString());
    // Empty columns are skipped before the width is read, so titles and widths keep matching by
    // index. A width of -1 means none was stored.
    if (title.isEmpty()) continue;
    if (title == u"TOD") title = QStringLiteral("ElapsedTime");
    if (title == u"LastTime") title = QStringLiteral("LapTime");
    titles << title;
    if (widths) widths->push_back(ini.ReadInteger(s, QStringLiteral("ColumnWidth_") + QString::number(n), -1));
  }
  return titles;
}

QStringList BuiltInLayout(const TSessionInfo& s, bool oval, int32_t qualifyingLaps) {
  if (IndyRoadQualifying(s, oval)) {
    const bool p = s.SessionCode == u"IQ01" || s.SessionCode == u"IQ02";
    return {p ? "P" : "QRank", "Nr", "Name", "FastTime", "LapTime", "Tire", "Laps"};
  }
  if (s.RunType == u"R") {
    QStringList t = {"P", "Nr", "Name", "Laps", "Diff", "Gap", oval ? "LastSpeed" : "LapTime", "Pits", "LSP", "P2P"};
    if (!oval) t << QStringLiteral("Tire");
    t << QStringLiteral("Status");
    return t;
  }
  if (s.RunType == u"Q" && oval) {
    QStringList t = {"QRank", "Nr", "Name", "QTotal", "Diff SPD", "QLaps", "QWU"};
    // At least two lap columns are shown; a setting of four gives QL1 to QL4.
    for (int n = 1; n <= std::max(2, qualifyingLaps); ++n) t << QStringLiteral("QL") + QString::number(n);
    t << QStringLiteral("QStatus");
    return t;
  }
  QStringList t = {"P", "Nr", "Name"};
  if (oval)
    t << QStringList{"BestSpeed", "FL", "Diff SPD", "Gap SPD", "Laps", "LastSpeed", "BestTime", "LapTime"};
  else
    t << QStringList{"FastTime", "FL", "Diff", "Gap", "Laps", "LapTime", "BestSpeed", "LastSpeed"};
  t << QStringLiteral("Status");
  return t;
}

// Changes what is displayed, not the title the cells are looked up by: OR and QRank both appear as
// "P" but remain different columns.
QString ShownTitle(const QString& title, bool showAsSpeed) {
  if (title == u"OR" || title == u"QRank") return QStringLiteral("P");
  if (title == u"QLaps") return QStringLiteral("NL");
  if (title == u"QTotal" && showAsSpeed) return QStringLiteral("Avg. SPD");
  return title;
}

// ---- the session panel ----

QString FlagPictureFile(FlagPicture picture) {
  switch (picture) {
    case FlagPicture::Green: return QStringLiteral("flag_green.png");
    case FlagPicture::Yellow: return QStringLiteral("flag_yellow.png");
    case FlagPicture::Red: return QStringLiteral("flag_red.png");
    case FlagPicture::White: return QStringLiteral("flag_white.png");
    case FlagPicture::Checkered: return QStringLiteral("flag_checker.png");
    // Leaves the switch for the return below, which also serves a value outside the list.
    case FlagPicture::Unflagged: break;
  }
  return QStringLiteral("flag_unflagged.png");
}

// Values come from d, the session on display, and captions from live. Both are needed because
// their run types may differ.
SessionPanelTexts SessionPanel(TSessionInfo& d, const TSessionInfo& live, bool isOval) {
  SessionPanelTexts p;
  const auto stt = [](double seconds) { return SecondsToTimeText(true, 0, seconds); };
  p.Session = d.RunName;
  // Writes the substitute into the caller's record, and guarantees that the first letter taken
  // below exists.
  if (d.FlagStatus.isEmpty()) d.FlagStatus = QStringLiteral("U");
  const double e = d.ElapsedTime, f = d.FlagStartTime;
  double green = d.GreenTime, yellow = d.YellowTime;
  double red = d.RedTime;
  switch (d.FlagStatus.at(0).unicode()) {
    // The chequered flag is out ("K") or the session is cold after it ("C").
    case u'C':
    case u'K': p.Flag = FlagPicture::Checkered; break;
    case u'G':
      p.Flag = FlagPicture::Green;
      // The stored total lacks the period still running, so the time since the flag changed is
      // added, less one second: 600 stored, a clock of 1000 and a flag from 900 give 699. Red is
      // added without that second.
      green = d.GreenTime + e - f - 1;
      break;
    case u'R':
      p.Flag = FlagPicture::Red;
      red = d.RedTime + e - f;
      break;
    case u'W': p.Flag = FlagPicture::White; break;
    case u'Y':
      p.Flag = FlagPicture::Yellow;
      yellow = d.YellowTime + e - f - 1;
      break;
    default: p.Flag = FlagPicture::Unflagged; break;
  }
  const bool race = d.RunType == u"R";
  if (!race) {
    // Oval qualifying shows no green or yellow time, and its captions are left empty to match
    // further down.
    if (!(isOval && d.RunType == u"Q")) {
      p.GreenTime = stt(green);
      p.YellowTime = stt(yellow);
    }
  } else {
    p.GreenTime = QString::number(d.GreenLaps) + u'/' + stt(green);
    const double shownYellow = d.FlagStatus.startsWith(u'Y') ? std::round(yellow) : yellow;
    p.YellowTime = QString::number(d.YellowLaps) + u'/' + stt(shownYellow);
  }
  p.SessionTime = stt(e);
  // A time text of "0" means the race is counted in laps alone. With laps from 1 to 89999 and a
  // time, both are shown as laps/time; otherwise just the time. The captions below follow the same
  // cases.
  if (race) {
    // A timed race has no lap count: its laps to go hold the marker and its total laps 0.
    if (d.TimeToGoText == u"0")
      p.TimeToGo = IsSetLapCount(d.LapsToGo) ? QString::number(d.LapsToGo) : QString();
    else if (d.LapsToGo >= 1 && d.LapsToGo <= 89999)
      p.TimeToGo = QString::number(d.LapsToGo) + u'/' + d.TimeToGoText;
    else
      p.TimeToGo = d.TimeToGoText;
    p.TotalLaps = IsSetLap(d.TotalLaps) ? QString::number(d.TotalLaps) : QString();
  } else {
    p.TimeToGo = d.TimeToGoText;
  }
  // Red time stops the clock of a race: an official reads it beside the green and yellow totals.
  if (red > 0) p.RedTime = stt(red);
  p.YellowPeriods = QString::number(d.NumYellows);
  p.TimeOfDay = d.TimeOfDayText;
  // Captions by the live session.
  p.Banner = IndyRoadQualifying(live, isOval);
  if (p.Banner) {
    p.TimeToGoCaption = QStringLiteral("Time To Go");
    p.GreenCaption = QStringLiteral("Green Time");
    p.YellowCaption = QStringLiteral("Yellow Time");
  } else if (live.RunType != u"R") {
    p.TimeToGoCaption = QStringLiteral("Time To Go");
    if (!(isOval && live.RunType == u"Q")) {
      p.GreenCaption = QStringLiteral("Green Time");
      p.YellowCaption = QStringLiteral("Yellow Time");
    }
  } else {
    if (live.TimeToGoText == u"0")
      p.TimeToGoCaption = QStringLiteral("Laps To Go");
    else if (live.LapsToGo >= 1 && live.LapsToGo <= 89999)
      p.TimeToGoCaption = QStringLiteral("Laps/Time To Go");
    else
      p.TimeToGoCaption = QStringLiteral("Time To Go");
    p.GreenCaption = QStringLiteral("Green Laps/Time");
    p.YellowCaption = QStringLiteral("Yellow Laps/Time");
  }
  // Decided by the live session, while the number itself comes from the displayed one.
  p.TotalLapsShown = live.RunType == u"R";
  return p;
}

// Finds the largest scale from 1 to 8 that fits by halving the range, ten times at most. This
// requires that whatever fits at one scale also fits at smaller ones. If even 1 does not fit, 1 is
// returned.
double BoardFillScale(double current, const std::function<bool(double)>& fits) {
  constexpr double kSmallest = 1.0, kLargest = 8.0;
  double low = kSmallest, high = kLargest;
  if (!fits(low)) return kSmallest;
  // Raising low to the upper end skips the loop, as there is nothing left to search.
  if (fits(high)) low = high;
  while (high - low > 0.01) {
    const double middle = (low + high) / 2;
    (fits(middle) ? low : high) = middle;
  }
  // Keeps the present scale while it fits and less than 4% would be gained, so small changes do
  // not resize the board: at 2.0, a best of 2.05 changes nothing and 2.10 is taken.
  if (current >= kSmallest && fits(current) && low < current * 1.04) return current;
  return low;
}
