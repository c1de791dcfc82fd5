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

namespace {

using F = SqliteFieldType;

constexpr int64_t kNoTime = kUnsetTime;

int32_t Scale() { return TimeScaleOf(CurrentSession().DisplaySessionInfo); }

const TCompetitorInfo* CarAt(Session& session, const TArrayOfScoreboard& order, int32_t entry) {
  if (entry < 1 || entry >= order.Length()) return nullptr;
  const int32_t index = order[entry].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
}

double LengthUnits() {
  return CurrentSession().TrackData.TrackLength * (CurrentSession().DisplaySessionInfo.Metric ? 1.609344 : 1.0);
}

// What a lap of t ms is worth in mph (km/h when metric); 0 without a time.
double SpeedOf(double t, int laps = 1) { return t > 0 ? LengthUnits() * 3600000.0 * Scale() * laps / t : 0.0; }

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString GapSeconds(Session& session, int64_t difference) {
  return Fixed(difference / 1000.0 / Scale(), session.DisplaySessionInfo.TimeDigits);
}

// The feeds write statuses in either case ("In Pit", "IN PIT").
bool Active(const TCompetitorInfo& c) { return c.Status.compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0; }

int32_t TimeLimitPlace(Session& session, int32_t index) {
  for (int32_t i = 1; i < session.TimeLimitOrder.Length(); ++i)
    if (session.TimeLimitOrder[i].CompetitorIndex == index) return i;
  return 0;
}

int64_t ValueInt(const SqliteValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* l = std::get_if<int64_t>(&v)) return *l;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* s = std::get_if<QString>(&v)) return s->trimmed().toLongLong();
  return 0;
}

double ValueFloat(const SqliteValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<QString>(&v)) return s->trimmed().toDouble();
  return static_cast<double>(ValueInt(v));
}

QString ValueText(const SqliteValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) return QString::number(*d);
  if (v.IsNull()) return {};
  return QString::number(ValueInt(v));
}

QString TimeCell(int64_t value, const ScoreboardOptions&) {
  if (value == 0 || value == kNoTime || value == -kNoTime) return {};
  const double seconds = value / 1000.0 / Scale();
  return ShowMinutes ? SecondsToTimeText(true, CurrentSession().DisplaySessionInfo.TimeDigits, seconds)
                     : Fixed(seconds, CurrentSession().DisplaySessionInfo.TimeDigits);
}

// The field of a sort ("Laps DESC": "Laps").
QString SortFieldName(QString sort) {
  if (sort.endsWith(QStringLiteral(" DESC"))) sort.chop(5);
  return sort.trimmed();
}

// A field's name as a shared string: a build names some 70 fields for every car at every tick.
const QString& FieldName(const char* field) {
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

bool IndyRoadQualifying(const TSessionInfo& session, bool isOval) {
  return session.RunType == u"Q" && session.Series == u"INDY" && !isOval;
}

// ---- the table ----

ScoreboardTable::ScoreboardTable(int32_t tag) : tag_(tag) {}
ScoreboardTable::~ScoreboardTable() {
  if (table_ && db_ && db_->IsOpen()) {
    try {
      db_->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table_->QualifiedName());
    } catch (const std::exception&) {}
  }
}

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
  names << QStringLiteral("POS") << QStringLiteral("LD");
  names.sort(Qt::CaseInsensitive);
  return names;
}

bool ScoreboardTable::IsField(const QString& title) {
  for (const SqliteFieldDef& field : Fields())
    if (field.name.compare(title, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString ScoreboardTable::TableName() const {
  return QString::number(QCoreApplication::applicationPid()) + QStringLiteral("_Scoreboard_") + QString::number(tag_);
}

SqliteDatabase& ScoreboardTable::Database() {
  if (TnSDatabase && TnSDatabase->IsOpen()) return *TnSDatabase;
  if (!own_) own_ = std::make_unique<SqliteDatabase>(QStringLiteral(":memory:"));
  return *own_;
}

void ScoreboardTable::Create() {
  SqliteDatabase& db = Database();
  // A temp table lives as long as its connection: a new connection (a new generation) has none.
  if (table_ && db_ == &db && generation_ == db.Generation()) return;
  table_.reset();
  posted_.clear();
  waiting_.clear();
  ForgetRead();
  ForgetRows();
  db_ = &db;
  generation_ = db.Generation();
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
  if (!sortField_.isEmpty()) {
    const QString sort = sortField_;
    sortField_.clear();
    SetSortField(sort);
  }
}

int64_t ScoreboardTable::RecordCount() const { return table_ ? table_->RecordCount() : 0; }

void ScoreboardTable::Build(ScoreboardOptions& o, bool rebuild) {
  Create();
  if (rebuild) {
    posted_.clear();
    waiting_.clear();
    ForgetRead();
    ForgetRows();
    try {
      table_->Empty();
    } catch (const std::exception&) {}
  }
  const TSessionInfo& s = BoundSession().DisplaySessionInfo;
  const int32_t ts = Scale();
  const bool race = s.RunType == u"R";
  const bool qualifying = s.RunType == u"Q";
  const bool oval = BoundSession().TrackData.IsOval;

  // The reference lap: the fastest-lap holder in a race, else the leader.
  ReferenceLap = TLapTimes{};
  if (const TCompetitorInfo* first = CarAt(BoundSession(), BoundSession().DisplayOrder, 1)) {
    const TCompetitorInfo* ref = race && CarAt(BoundSession(), BoundSession().BestLapOrder, 1)
                                     ? CarAt(BoundSession(), BoundSession().BestLapOrder, 1)
                                     : first;
    ReferenceLap = ref->BestLap;
    if (ReferenceLap.LapTime == 0 || ReferenceLap.LapTime > kNoTime) ReferenceLap.LapTime = ref->FastTime;
  }
  // The qualifying leader (oval qualifying compares runs).
  const TCompetitorInfo* leader = CarAt(BoundSession(), BoundSession().DisplayOrder, 1);
  int32_t leaderLaps = 0;
  int64_t leaderTotal = 0;
  if (const TCompetitorInfo* q = CarAt(BoundSession(), BoundSession().BestLapOrder, 1);
      qualifying && q && q->QLaps >= 1) {
    leader = q;
    leaderLaps = q->QLaps;
    leaderTotal = q->BestRunTime;
  }
  if (o.AutoDisplayMode) SetSortField(QStringLiteral("P"));

  LastCrossingCar.clear();
  int64_t latest = 0;
  const auto text = [](const QString& v) { return SqliteValue(v); };
  const auto num = [](int64_t v) { return SqliteValue(v); };
  const auto runSpeed = [](const TCompetitorInfo& c) { return SpeedOf(static_cast<double>(c.BestRunTime), c.QLaps); };
  const auto bestSpeed = [](const TCompetitorInfo& c) {
    return c.FastTime > 0 && c.FastTime < kNoTime ? SpeedOf(static_cast<double>(c.FastTime)) : 0.0;
  };

  // Which places of a record hold a field the reads ask for: every record of a build has the same
  // fields in the same order.
  std::vector<char> readAt;
  const auto sameWhereRead = [&](const SqliteRow& was, const SqliteRow& now) {
    if (was.size() != now.size()) return false;
    if (readAt.size() != now.size()) {
      readAt.clear();
      for (const auto& [name, value] : now) readAt.push_back(IsRead(name) ? 1 : 0);
    }
    for (size_t k = 0; k < now.size(); ++k) {
      if (was[k].first != now[k].first) return false;
      if (readAt[k] && !(was[k].second == now[k].second)) return false;
    }
    return true;
  };

  // Opened by the first write: a tick that writes nothing costs the database nothing.
  std::optional<SqliteTransaction> transaction;
  const auto writing = [&] {
    if (!transaction) transaction.emplace(*db_);
  };
  // The cars this build lists: a car it no longer lists leaves the table, as a new board would not
  // have it.
  std::vector<char> listed(posted_.size(), 0);
  for (int32_t i = 0; i < BoundSession().DisplayCompetitors.Length(); ++i) {
    TCompetitorInfo& c = BoundSession().DisplayCompetitors[i];
    if (c.RegNr.isEmpty() || c.RegNr.startsWith(u'P') || c.RegNr.startsWith(QStringLiteral("UN")) || c.Rank < 1)
      continue;
    if (o.ClassHidden && o.ClassHidden(c.ClassName)) continue;
    if (!o.ShowAllCars && !c.Selected) continue;
    // Three characters at least, never cut: "1234" and "123" stay two records.
    const QString nr = c.RegNr.size() >= 3 ? c.RegNr : c.RegNr.rightJustified(3, u' ');
    SqliteRow keys = {{QStringLiteral("Nr"), nr}};
    if (c.QualID >= 1) {
      keys.push_back({QStringLiteral("ResultID"), c.TransponderID});
      keys.push_back({QStringLiteral("QualID"), c.QualID});
    } else if (s.SessionCode != u"IQ03" && s.SessionCode != u"IQ04") {
      keys.push_back({QStringLiteral("ResultID"), c.TransponderID});
    }
    // Written over the last car's record: the same fields in the same order keep their names.
    SqliteRow& v = scratch_;
    size_t filled = 0;
    const auto put = [this, &v, &filled](const char* field, SqliteValue value) {
      if (filled < v.size() && scratchFields_[filled] == field) {
        v[filled].second = std::move(value);
      } else {
        scratchFields_.resize(filled + 1);
        scratchFields_[filled] = field;
        if (filled < v.size())
          v[filled] = {FieldName(field), std::move(value)};
        else
          v.push_back({FieldName(field), std::move(value)});
      }
      ++filled;
    };
    put("CK", text(c.Selected ? QStringLiteral("X") : QStringLiteral(" ")));
    put("P", num(o.ExcludeOtherClasses ? c.ClassRank : c.Rank));
    put("ResultID", num(c.TransponderID));
    put("QualID", num(c.QualID));
    const bool useDriver = c.LastName.isEmpty() || (c.FirstName + c.LastName).contains(u'/');
    put("Name", text(useDriver ? c.Driver : c.LastName));
    put("FastTime", num(c.FastTime > 0 ? c.FastTime : kNoTime));
    put("FL", num(c.FastLap));
    put("± FLT", num(c.LapTime > 0 ? c.LapTime - c.FastTime : 0));
    if (oval && !race) {
      if (!qualifying) {
        const double own = bestSpeed(c), ref = SpeedOf(static_cast<double>(ReferenceLap.LapTime));
        put("Diff SPD", text(own > 0 && ReferenceLap.LapTime > 0 ? Fixed(ref - own, 3) : QString()));
        const TCompetitorInfo* ahead =
            c.Rank >= 2 ? CarAt(BoundSession(), BoundSession().DisplayOrder, c.Rank - 1) : nullptr;
        const double aheadSpeed = ahead ? bestSpeed(*ahead) : 0.0;
        put("Gap SPD", text(ahead && c.Rank < BoundSession().DisplayOrder.Length() && aheadSpeed > 0 && own > 0
                                ? Fixed(aheadSpeed - own, 3)
                                : QString()));
      } else {
        if (c.QLaps < 1 || leaderTotal < 1 || c.BestRunTime < 1) {
          c.AverageLapTime = 0;
          put("Diff SPD", text(QString()));
        } else {
          put("Diff SPD", text(Fixed(SpeedOf(static_cast<double>(leaderTotal), leaderLaps) - runSpeed(c), 3)));
        }
        const TCompetitorInfo* ahead =
            c.QualifyingPosition >= 2 ? CarAt(BoundSession(), BoundSession().BestLapOrder, c.QualifyingPosition - 1)
                                      : nullptr;
        const bool gapKnown = ahead && c.QualifyingPosition < BoundSession().BestLapOrder.Length() &&
                              ahead->BestRunTime > 0 && c.BestRunTime > 0;
        put("Gap SPD", text(gapKnown ? Fixed(runSpeed(*ahead) - runSpeed(c), 3) : QString()));
      }
    }
    if (oval && qualifying) {
      const int64_t own = c.BestRunTime, lead = leader ? leader->BestRunTime : 0;
      put("Diff", text(own > 0 && lead > 0 ? GapSeconds(BoundSession(), own - lead) : QStringLiteral("---")));
      const TCompetitorInfo* ahead = c.QualifyingPosition >= 2
                                         ? CarAt(BoundSession(), BoundSession().BestLapOrder, c.QualifyingPosition - 1)
                                         : nullptr;
      put("Gap",
          text(ahead && c.QualifyingPosition < BoundSession().BestLapOrder.Length() && ahead->BestRunTime > 0 && own > 0
                   ? GapSeconds(BoundSession(), own - ahead->BestRunTime)
                   : QString()));
      const bool team = BoundSession().TeamCarIndex >= 0 && !BoundSession().TeamCarInfo.RegNr.isEmpty();
      put("Gap2Us", text(team && own > 0 && BoundSession().TeamCarInfo.BestRunTime > 0
                             ? GapSeconds(BoundSession(), own - BoundSession().TeamCarInfo.BestRunTime)
                             : QString()));
    } else {
      put("Gap", text(c.BehindPrev));
      put("Diff", text(c.BehindLeader));
      if (BoundSession().TeamCarIndex >= 0 && !BoundSession().TeamCarInfo.RegNr.isEmpty()) {
        QString gap;
        FormatGapToTeamCar(c, gap);
        put("Gap2Us", text(gap));
      }
    }
    put("ElapsedTime", num(c.ElapsedTime));
    if (c.ElapsedTime > latest) {
      latest = c.ElapsedTime;
      LastCrossingCar = c.RegNr.trimmed();
    }
    put("Laps", num(c.Laps));
    put("LapTime", num(c.LapTime > 0 ? c.LapTime : kNoTime));
    put("Average", num(c.AverageLapTime >= 1 ? c.AverageLapTime : kNoTime));
    const int32_t stops = c.PitStopTimes.Length();
    put("ThisPit", num(stops >= 1 ? c.PitStopTimes[stops - 1].SectionTime : 0));
    put("LastPit", num(stops >= 2 ? c.PitStopTimes[stops - 2].SectionTime : 0));
    put("OR", num(c.OverallRank >= 1 ? c.OverallRank : 99999));
    put("LapsDown", num(race ? c.LapsBehindLeader : 0));
    put("BestTime", num(c.OverallBestTime));
    put("St", num(c.StartPosition));
    put("Led", num(c.LapsLed));
    put("LPit", num(c.LastPitLap));
    put("OutingLaps", num(c.Laps - c.LastPitLap));
    put("MSP", num(std::llround(LengthUnits() * static_cast<double>(c.Laps - c.LastPitLap) * 1000.0)));
    put("Proj.", num(c.PredictedLapTime));
    put("P+", num(c.TrackPosition));
    put("Optimal", num(c.BestSections.LapTime));
    put("Engine", text(c.Engine));
    put("BP", num(c.BestPosition));
    put("WP", num(c.WorstPosition));
    put("TowFL", num(c.FastLap >= 1 && c.LapTimes.Length() >= c.FastLap ? c.LapTimes[c.FastLap - 1].MinimumGap : 0));
    put("TowLL", num(c.Laps >= 1 && c.LapTimes.Length() >= c.Laps ? c.LapTimes[c.Laps - 1].MinimumGap : 0));
    put("NTR", num(c.NTR));
    put("NTFLap", num(c.NTFLap));
    put("NTFTime", num(c.NTFTime));
    put("NTFSpeed", SqliteValue(c.NTFTime < 1 ? 0.0 : LengthUnits() / c.NTFTime * 3600000.0 * ts));
    int64_t points = c.Points;
    if (race && PointsTable.InRange(c.Rank)) points += PointsTable[c.Rank];
    put("PTS", num(points));
    put("PTime", num(c.PrevBestTime));
    put("± PT", num(c.LapTime > 0 && c.PrevBestTime > 0 ? c.LapTime - c.PrevBestTime : 0));
    put("CLASS", text(c.ClassName));
    put("PIC", num(c.ClassRank));
    put("CLSDiff", text(c.ClassBehindLeader));
    put("CLSGap", text(c.ClassBehindPrev));
    put("STINT", num(std::llround(s.ElapsedTime - c.StintStartTime / 1000.0 / ts)));
    put("LSP", num(std::max<int64_t>(0, c.Laps - c.LastPitLap)));
    put("Pits", num(c.PitStops));
    put("Imp", num(c.StartPosition - c.Rank));
    const bool active = Active(c);
    put("GapOnTrack", num(active ? c.GapOnTrack : -1));
    int64_t next = -1;
    if (active && BoundSession().TrackAndPitOrder.Length() > 1) {
      const TCompetitorInfo* behind = CarAt(BoundSession(), BoundSession().TrackAndPitOrder, c.TrackAndPitPosition + 1);
      if (!behind || !Active(*behind)) behind = CarAt(BoundSession(), BoundSession().TrackAndPitOrder, 1);
      if (behind) next = behind->GapOnTrack;
    }
    put("GapToNext", num(next));
    QString status = c.Status;
    if ((status.compare(QLatin1String("IN PIT"), Qt::CaseInsensitive) == 0 || status.isEmpty()) && !c.QStatus.isEmpty())
      status = QString(c.QStatus).remove(QStringLiteral("Round 1 / "));
    put("Status", text(status));
    put("BestSpeed", SqliteValue(c.BestSpeed));
    put("LastSpeed", SqliteValue(c.LastSpeed));
    put("Pace", SqliteValue(PaceSpeedOf(c)));
    put("Sponsor", text(c.Sponsor));
    put("Make", text(c.Make));
    put("MaxL", num(c.Laps + c.LapsToGo));
    put("L2G", num(c.LapsToGo));
    put("RollAvg", num(c.RollingAverage));
    put("LLR", num(TimeLimitPlace(BoundSession(), i)));
    v.resize(filled);
    scratchFields_.resize(filled);
    // A car whose record is as last posted is not written again: a crossing rewrites a few records.
    // Nor is one that changed only in fields no read asks for (the stint clock of every car); it waits
    // for a read that does.
    if (posted_.size() <= static_cast<size_t>(i)) {
      posted_.resize(static_cast<size_t>(i) + 1);
      waiting_.resize(static_cast<size_t>(i) + 1);
    }
    if (listed.size() <= static_cast<size_t>(i)) listed.resize(static_cast<size_t>(i) + 1, 0);
    listed[static_cast<size_t>(i)] = 1;
    auto& posted = posted_[static_cast<size_t>(i)];
    auto& waiting = waiting_[static_cast<size_t>(i)];
    // Copied into the record kept before, in place: the scratch record serves the next car.
    const auto keep = [&v](std::optional<std::pair<SqliteRow, SqliteRow>>& into, SqliteRow&& keyRow) {
      if (!into) {
        into = std::pair(std::move(keyRow), v);
        return;
      }
      into->first = std::move(keyRow);
      SqliteRow& kept = into->second;
      kept.resize(v.size());
      for (size_t k = 0; k < v.size(); ++k) {
        if (!kept[k].first.isSharedWith(v[k].first)) kept[k].first = v[k].first;
        kept[k].second = v[k].second;
      }
    };
    if (posted && posted->first == keys && sameWhereRead(posted->second, v)) {
      if (posted->second == v)
        waiting.reset();
      else
        keep(waiting, std::move(keys));
      continue;
    }
    // New keys (a new transponder, a qualifying run): the record under the old ones goes.
    writing();
    if (posted && posted->first != keys) {
      table_->DeleteMatching(posted->first);
      ForgetRows();
    }
    ForgetRow(table_->Post(keys, v));
    ForgetRead();
    keep(posted, std::move(keys));
    waiting.reset();
  }
  for (size_t i = 0; i < posted_.size(); ++i) {
    if (i < listed.size() && listed[i]) continue;
    if (posted_[i]) {
      writing();
      table_->DeleteMatching(posted_[i]->first);
      ForgetRead();
      ForgetRows();
    }
    posted_[i].reset();
    waiting_[i].reset();
  }
  if (transaction) transaction->Commit();
  if (!o.ShowAllCars && table_->RecordCount() == 0) o.ShowAllCars = true;
}

void ScoreboardTable::SetSortField(const QString& field) {
  if (field == sortField_ && table_ && !table_->ActiveIndex().isEmpty()) return;
  sortField_ = field;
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
    for (const SqliteFieldDef& f : Fields())
      if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0) exact = f.name;
    if (index.fields.contains(exact)) continue;
    index.fields << exact;
    if (desc) index.descendingFields << exact;
    name += QString::number(qHash(exact)) + (desc ? QStringLiteral("D") : QStringLiteral("A"));
  }
  if (index.fields.isEmpty()) return;
  index.name = name;
  try {
    table_->AddIndexIfMissing(index);
    table_->SetActiveIndex(index.name);
    ForgetRead();
  } catch (const std::exception&) {
    // The previous order stays.
  }
}

void ScoreboardTable::SortBy(const QString& title) {
  const QString field = title == u"POS" ? QStringLiteral("P") : title;
  QString bare = sortField_;
  if (bare.endsWith(QStringLiteral(" DESC"))) bare.chop(5);
  bare = bare.trimmed();
  QString next;
  if (bare != field) {
    previousSortField_ = sortField_;
    next = field;
  } else {
    next = sortField_.endsWith(QStringLiteral(" DESC")) ? field : field + QStringLiteral(" DESC");
  }
  sortField_.clear();
  SetSortField(next);
}

int ScoreboardTable::Records::ColumnOf(const QString& title) const {
  for (int i = 0; i < Columns.size(); ++i)
    if (Columns[i].compare(title, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool ScoreboardTable::IsRead(const QString& field) const {
  if (readFields_.isEmpty()) return true;
  return readFields_.contains(field, Qt::CaseInsensitive) ||
         field.compare(SortFieldName(sortField_), Qt::CaseInsensitive) == 0 ||
         field.compare(SortFieldName(previousSortField_), Qt::CaseInsensitive) == 0;
}

void ScoreboardTable::PostWaiting() {
  if (!table_) return;
  SqliteTransaction transaction(*db_);
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (!waiting_[i]) continue;
    ForgetRow(table_->Post(waiting_[i]->first, waiting_[i]->second));
    ForgetRead();
    posted_[i] = std::move(waiting_[i]);
    waiting_[i].reset();
  }
  transaction.Commit();
}

ScoreboardTable::Records ScoreboardTable::Read(const ScoreboardOptions& o, const QStringList& columns) {
  Records records;
  if (!table_) return records;
  // What this read orders, filters and shows by; a field the builds left waiting is posted first.
  QStringList wanted;
  if (!columns.isEmpty()) {
    wanted = columns;
    for (const QString& sort : {sortField_, previousSortField_})
      if (const QString name = SortFieldName(sort); !name.isEmpty()) wanted << name;
    wanted << QStringLiteral("P") << QStringLiteral("Nr") << QStringLiteral("CLASS");
  }
  bool known = !readFields_.isEmpty() && !wanted.isEmpty();
  for (const QString& field : wanted) known = known && readFields_.contains(field, Qt::CaseInsensitive);
  if (!known) PostWaiting();
  readFields_ = wanted;
  QStringList where;
  std::vector<SqliteValue> params;
  if (o.TopRow > 0) {
    where << QStringLiteral("\"P\">=?");
    params.emplace_back(o.TopRow);
  }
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
    for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i) + 1, params[i]);
    while (st.Step()) ids.push_back(st.Int64(0));
  }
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
      values.Reset();
      values.BindInt64(1, id);
      std::vector<SqliteValue> row;
      row.reserve(static_cast<size_t>(records.Columns.size()));
      if (values.Step())
        for (int i = 0; i < records.Columns.size(); ++i) row.push_back(values.Value(i));
      known = rows_.emplace(id, std::move(row)).first;
    }
    if (known->second.size() == static_cast<size_t>(records.Columns.size())) records.Rows.push_back(known->second);
  }
  lastRead_ = records;
  lastReadKey_ = std::move(key);
  lastReadParams_ = std::move(params);
  return records;
}

QString ScoreboardTable::CellText(const QString& title, const Records& r, size_t row, int position,
                                  const ScoreboardOptions& o) {
  return CellTextAt(title, r.ColumnOf(title == u"LD" ? QStringLiteral("LapsDown") : title),
                    r.ColumnOf(QStringLiteral("Nr")), r.Rows[row], position, o);
}

QString ScoreboardTable::CellTextAt(const QString& title, int col, int nrCol, const std::vector<SqliteValue>& values,
                                    int position, const ScoreboardOptions& o) {
  const bool pos = title == u"POS";
  if (!pos && col < 0) return {};
  // The gain mark: the car stands better now than at the end of its last lap.
  const auto gain = [&]() -> QString {
    if (nrCol < 0) return {};
    const int32_t index = GetCompetitorIndex(ValueText(values[static_cast<size_t>(nrCol)]).trimmed(), -1, false);
    if (!CurrentSession().DisplayCompetitors.InRange(index)) return {};
    const TCompetitorInfo& c = CurrentSession().DisplayCompetitors[index];
    return c.Rank < c.LapRank && c.ElapsedTime >= 0 ? QStringLiteral("*") : QString();
  };
  if (pos) return gain() + QString::number(position + (o.TopRow > 0 ? o.TopRow - 1 : 0));
  const SqliteValue& v = values[static_cast<size_t>(col)];
  if (v.IsNull()) return {};
  if (title == u"CK" || title == u"Nr" || title == u"Name") return ValueText(v);
  if (title == u"OR") return ValueInt(v) >= 99999 ? QString() : QString::number(ValueInt(v));
  if (OneOf(title, {"PTS", "FL", "Laps", "LapsDown", "LD", "St", "Led", "Pits", "LPit", "OutingLaps", "NTR", "P+"}))
    return QString::number(ValueInt(v));
  if (title == u"P") return gain() + QString::number(ValueInt(v));
  if (title == u"GapOnTrack" && ValueInt(v) == -1) return {};  // a car not running has no gap
  if (OneOf(title, {"FastTime", "LapTime", "Average", "PTime", "± FLT", "± PT", "BestTime", "ThisPit", "LastPit",
                    "GapOnTrack", "GapToNext", "NTFTime", "TowFL", "TowLL"}))
    return TimeCell(ValueInt(v), o);
  if (title == u"Optimal" || title == u"Proj.") {
    const int64_t t = ValueInt(v);
    if (o.ShowAsSpeed) {
      if (t == 0 || t == kNoTime || t == -kNoTime) return {};
      return Fixed(LengthUnits() * 3600000.0 * Scale() / static_cast<double>(t), 3);
    }
    return TimeCell(t, o);
  }
  if (OneOf(title, {"Gap", "Gap SPD", "Diff SPD", "Diff"})) {
    const QString t = ValueText(v);
    return t == u"0.000" ? QString() : t;
  }
  if (title == u"ElapsedTime") {
    const int64_t t = ValueInt(v);
    return t > 0 ? SecondsToTimeText(true, CurrentSession().DisplaySessionInfo.TimeDigits, t / 1000.0 / Scale())
                 : QString();
  }
  if (title == u"STINT") return SecondsToTimeText(true, 0, static_cast<double>(ValueInt(v)));
  if (OneOf(title, {"BestSpeed", "LastSpeed", "Pace", "NTFSpeed"})) {
    const double d = ValueFloat(v);
    return d > 0 ? Fixed(d, CurrentSession().DisplaySessionInfo.TimeDigits) : QString();
  }
  return ValueText(v);
}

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
  const Records records = Read(o, fields);
  const int32_t entries = BoundSession().DisplayOrder.Length();
  // Entry 0 of the order is empty: one spare row follows the cars.
  int rows = std::max(2, static_cast<int>(entries) + 1);
  if (second) {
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
  const bool byPosition =
      o.AutoDisplayMode && IndyRoadQualifying(BoundSession().DisplaySessionInfo, BoundSession().TrackData.IsOval);
  const int pCol = records.ColumnOf(QStringLiteral("P"));
  const int nrCol = records.ColumnOf(QStringLiteral("Nr"));
  // Each title's record column, looked up once a fill rather than once a cell.
  const auto columnsOf = [&records](const CellTable& grid) {
    std::vector<int> columns;
    for (int c = 0; c < grid.ColCount(); ++c) {
      const QString title = grid.Cell(c, 0);
      columns.push_back(records.ColumnOf(title == u"LD" ? QStringLiteral("LapsDown") : title));
    }
    return columns;
  };
  const std::vector<int> firstColumns = columnsOf(first);
  const std::vector<int> secondColumns = second ? columnsOf(*second) : std::vector<int>();
  const int dataRows = rows - 1;
  for (size_t i = 0; i < records.Rows.size(); ++i) {
    int target = static_cast<int>(i) + 1;
    if (byPosition && pCol >= 0 && !records.Rows[i][static_cast<size_t>(pCol)].IsNull())
      target = static_cast<int>(ValueInt(records.Rows[i][static_cast<size_t>(pCol)]));
    CellTable* grid = &first;
    int row = target;
    if (second) {
      if (target < 1 || target > 2 * dataRows) continue;
      grid = target <= dataRows ? &first : second;
      row = (target - 1) % dataRows + 1;
    }
    if (row < 1 || row >= grid->RowCount()) continue;
    const std::vector<int>& columns = grid == &first ? firstColumns : secondColumns;
    (grid == &first ? firstWritten : secondWritten)[static_cast<size_t>(row)] = 1;
    for (int c = 0; c < grid->ColCount(); ++c)
      grid->SetCell(c, row,
                    CellTextAt(grid->Cell(c, 0), columns[static_cast<size_t>(c)], nrCol, records.Rows[i],
                               static_cast<int>(i) + 1, o));
  }
  const auto emptyOthers = [](CellTable& grid, const std::vector<char>& written) {
    for (int row = 1; row < grid.RowCount(); ++row) {
      if (written[static_cast<size_t>(row)]) continue;
      for (int c = 0; c < grid.ColCount(); ++c) {
        grid.SetCell(c, row, QString());
        grid.SetPicture(c, row, QImage());
      }
    }
  };
  emptyOthers(first, firstWritten);
  if (second) emptyOthers(*second, secondWritten);
}

// ---- layouts ----

QStringList ManualLayoutTitles(int32_t stopTimeCount, bool deltaPercent) {
  QStringList titles = {"CK",     "P",           "Nr",       "Name",   "FastTime", deltaPercent ? "Delta %" : "Gap",
                        "FL",     "Laps",        "LapTime",  "± FLT",  "PTS",      "PTime",
                        "± PT",   "ElapsedTime", "Diff",     "Gap2Us", "Pits",     "LSP",
                        "Status", "BestSpeed",   "LastSpeed"};
  const int count = stopTimeCount >= 2 ? 3 * stopTimeCount + 6 : 19;
  while (titles.size() > count) titles.removeLast();
  while (titles.size() < count) titles << QString();
  return titles;
}

QStringList StoredColumnTitles(const IniFile& ini, const QString& section, const QStringList& defaults,
                               std::vector<int>* widths) {
  const QString s = ini.SectionExists(section) ? section : QStringLiteral("SessionResults");
  const int count =
      std::clamp(ini.ReadInteger(s, QStringLiteral("ColCount"), static_cast<int32_t>(defaults.size())), 0, 200);
  QStringList titles;
  if (widths) widths->clear();
  for (int n = 0; n < count; ++n) {
    QString title = ini.ReadString(s, QStringLiteral("ColumnTitle_") + QString::number(n),
                                   n < defaults.size() ? defaults[n] : QString());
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
    case FlagPicture::Unflagged: break;
  }
  return QStringLiteral("flag_unflagged.png");
}

SessionPanelTexts SessionPanel(TSessionInfo& d, const TSessionInfo& live, bool isOval) {
  SessionPanelTexts p;
  const auto stt = [](double seconds) { return SecondsToTimeText(true, 0, seconds); };
  p.Session = d.RunName;
  if (d.FlagStatus.isEmpty()) d.FlagStatus = QStringLiteral("U");
  const double e = d.ElapsedTime, f = d.FlagStartTime;
  double green = d.GreenTime, yellow = d.YellowTime;
  switch (d.FlagStatus.at(0).unicode()) {
    case u'C': p.Flag = FlagPicture::Checkered; break;
    case u'G':
      p.Flag = FlagPicture::Green;
      green = d.GreenTime + e - f - 1;
      break;
    case u'R': p.Flag = FlagPicture::Red; break;
    case u'W': p.Flag = FlagPicture::White; break;
    case u'Y':
      p.Flag = FlagPicture::Yellow;
      yellow = d.YellowTime + e - f - 1;
      break;
    default: p.Flag = FlagPicture::Unflagged; break;
  }
  const bool race = d.RunType == u"R";
  if (!race) {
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
  p.TotalLapsShown = live.RunType == u"R";
  return p;
}

double BoardFillScale(double current, const std::function<bool(double)>& fits) {
  constexpr double kSmallest = 1.0, kLargest = 8.0;
  double low = kSmallest, high = kLargest;
  if (!fits(low)) return kSmallest;
  if (fits(high)) low = high;
  while (high - low > 0.01) {
    const double middle = (low + high) / 2;
    (fits(middle) ? low : high) = middle;
  }
  if (current >= kSmallest && fits(current) && low < current * 1.04) return current;
  return low;
}
