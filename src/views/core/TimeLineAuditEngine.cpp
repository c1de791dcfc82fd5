/*
 * Copies timing line crossings from the session into one temp table per line, for monitors to
 * show, filter and sort. SelectLine ties a monitor to a line and its section; Refresh then opens
 * the table, walks the crossings from LastCrossing on, inserts those not yet held and notes them
 * in added_. AddedRows and StartedOver report on that last Refresh. Database() picks the
 * connection and, when that changes, drops the monitors' tables and positions so that copying
 * begins again. The free functions at the end turn stored values into cell looks, captions and row
 * positions.
 */
#include "views/core/TimeLineAuditEngine.h"

#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "utils/TimeText.h"

namespace {

const QString kLayoutSection = QStringLiteral("TimeLineAudit");

}  // namespace

TimeLineAuditEngine::TimeLineAuditEngine(Session& session) : SessionBound(session) {}
// Defined here because the header only declares SqliteDatabase, and own_ needs the complete type
// to delete it.
TimeLineAuditEngine::~TimeLineAuditEngine() = default;

// Refresh builds its rows in this order and kCarField counts on Car being entry 3 from 0, so a
// column moved here must move there too.
const std::vector<SqliteFieldDef>& TimeLineAuditEngine::Fields() {
  // The time columns are 64-bit: a time of day at TimeScale 10 passes 32 bits after about 35 hours.
  static const std::vector<SqliteFieldDef> fields = {
      {QStringLiteral("TOD"), SqliteFieldType::Int64},         {QStringLiteral("ElapsedTime"), SqliteFieldType::Int64},
      {QStringLiteral("SectionTime"), SqliteFieldType::Int64}, {QStringLiteral("Car"), SqliteFieldType::String, 4},
      {QStringLiteral("Lap"), SqliteFieldType::Int32},         {QStringLiteral("Line"), SqliteFieldType::String, 4},
      {QStringLiteral("Delta"), SqliteFieldType::Int64},       {QStringLiteral("Flag"), SqliteFieldType::String, 1},
  };
  return fields;
}

QString TimeLineAuditEngine::TableNameOf(const QString& line) { return QStringLiteral("TimeLineAudit_") + line; }

SqliteDatabase& TimeLineAuditEngine::Database() {
  SqliteDatabase* wanted = nullptr;
  if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen()) {
    wanted = SessionDb().TnSDatabase;
  } else {
    if (!own_) own_ = std::make_unique<SqliteDatabase>(QStringLiteral(":memory:"));
    wanted = own_.get();
  }
  // The same object with another Generation() counts as a new connection too; comparing pointers
  // alone would keep tables that are gone.
  if (wanted != db_ || wanted->Generation() != generation_) {
    // Another connection: the temp tables of the old one are gone, every monitor starts again.
    db_ = wanted;
    generation_ = wanted->Generation();
    for (TTimeLineMonitor& monitor : monitors_) {
      monitor.Table.reset();
      monitor.LastCrossing = -1;
    }
  }
  return *db_;
}

void TimeLineAuditEngine::CreateTable(TTimeLineMonitor& monitor) {
  SqliteDatabase& db = Database();
  monitor.LastCrossing = -1;
  monitor.Table = std::make_unique<SqliteTable>(db, TableNameOf(monitor.Line), QStringLiteral("temp"));
  if (monitor.Table->Exists()) {
    monitor.Table->Empty();
  } else {
    SqliteIndexDef byTime, byCar;
    // emplace_back returns the new field, so each index takes the name of its only column;
    // ApplyFilter selects "ElapsedTime" by that name.
    byTime.name = byTime.fields.emplace_back(QStringLiteral("ElapsedTime"));
    byCar.name = byCar.fields.emplace_back(QStringLiteral("Car"));
    monitor.Table->Create(Fields(), {byTime, byCar});
  }
  ApplyFilter(monitor);
}

void TimeLineAuditEngine::OpenTable(TTimeLineMonitor& monitor) {
  // Called before monitor.Table is looked at, since a changed connection resets that table and
  // LastCrossing.
  SqliteDatabase& db = Database();
  if (monitor.Table && &monitor.Table->Database() == &db && monitor.Table->Exists()) return;
  auto table = std::make_unique<SqliteTable>(db, TableNameOf(monitor.Line), QStringLiteral("temp"));
  if (!table->Exists()) {
    CreateTable(monitor);
    return;
  }
  // The table exists already, perhaps filled through another monitor: it is taken over with its
  // rows, and LastCrossing stays as it was.
  monitor.Table = std::move(table);
  ApplyFilter(monitor);
}

// The settings live in the engine but the filter in each table object, so CreateTable and
// OpenTable pass a new table through here. Nothing switches the session-time order off again.
void TimeLineAuditEngine::ApplyFilter(TTimeLineMonitor& monitor) {
  if (!monitor.Table) return;
  if (teamCarOnly_)
    monitor.Table->SetFilter(QStringLiteral("\"Car\" = ?"), {SqliteValue(teamCar_)});
  else
    monitor.Table->ClearFilter();
  if (byElapsedTime_) monitor.Table->SetActiveIndex(QStringLiteral("ElapsedTime"));
}

int32_t TimeLineAuditEngine::AddMonitor() {
  // Erasing shifts the indexes of the monitors behind, and it happens even when -1 is returned.
  monitors_.erase(
      std::remove_if(monitors_.begin(), monitors_.end(), [](const TTimeLineMonitor& m) { return m.Line.isEmpty(); }),
      monitors_.end());
  for (const TTimeLineMonitor& monitor : monitors_)
    if (monitor.Line == kUnsetTimeLine) return -1;
  TTimeLineMonitor& monitor = monitors_.emplace_back();
  CreateTable(monitor);
  return MonitorCount() - 1;
}

void TimeLineAuditEngine::DeleteMonitor(int32_t index) {
  if (index < 0 || index >= MonitorCount()) return;
  monitors_.erase(monitors_.begin() + index);
}

int32_t TimeLineAuditEngine::FindLine(const QString& text) const {
  const QString wanted = text.trimmed();
  if (wanted.isEmpty()) return -1;
  // The lookup by ID goes first, then the roles, then names and aliases. A role whose ID is set
  // ends the search even if the track has no such line; a role without an ID falls through to the
  // names. With "T1" as the lap start line, "sft" gives the index of "T1".
  if (const int32_t line = GetTimeLineIndex(BoundSession(), wanted, false); line >= 0) return line;
  // The feed names a line by its role beside its ID: "SFT" is the line "T1" of the crossings.
  const std::pair<const char*, const QString*> roles[] = {{"SFT", &BoundSession().TrackData.LapStartLine},
                                                          {"SFP", &BoundSession().TrackData.LapEndLine},
                                                          {"POP", &CurrentSettings().PitOutLine},
                                                          {"PIP", &CurrentSettings().PitInLine}};
  for (const auto& [role, id] : roles)
    if (wanted.compare(QLatin1String(role), Qt::CaseInsensitive) == 0 && !id->isEmpty())
      return GetTimeLineIndex(BoundSession(), *id, false);
  for (int32_t i = 0; i < BoundSession().TrackData.TimeLines.Length(); ++i) {
    const TTimeLine& line = BoundSession().TrackData.TimeLines[i];
    if (line.Name.compare(wanted, Qt::CaseInsensitive) == 0 || line.Alias.compare(wanted, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

void TimeLineAuditEngine::SelectLine(int32_t index, const QString& line) {
  TTimeLineMonitor& monitor = Monitor(index);
  // A line known by another of its names is watched under its ID, as its crossings are kept.
  const int32_t known = FindLine(line);
  monitor.Line = known >= 0 ? BoundSession().TrackData.TimeLines[known].Name : line;
  monitor.LastCrossing = -1;
  // The section shown is the lap section ending here ("L..."), else a track section ("S...").
  for (const QChar prefix : {u'L', u'S'}) {
    bool found = false;
    for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length(); ++s) {
      const TSectionData& section = BoundSession().TrackData.Sections[s];
      if (section.EndLine == monitor.Line && section.Name.startsWith(prefix)) {
        monitor.SectionName = section.Name;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  // With no crossings to copy, an old table is emptied; otherwise its rows are kept. LastCrossing
  // is -1 either way, so Refresh walks the whole line again and Holds passes over rows already
  // there.
  const bool exists = SqliteTable(Database(), TableNameOf(monitor.Line), QStringLiteral("temp")).Exists();
  if (BoundSession().LineCrossings.IsEmpty() || !exists) {
    CreateTable(monitor);
  } else {
    // The old table belongs to the line watched before and may still be valid, in which case
    // OpenTable would keep it.
    monitor.Table.reset();
    OpenTable(monitor);
  }
}

std::optional<int64_t> TimeLineAuditEngine::SectionTimeOf(const QString& number, const QString& section, int32_t lap) {
  if (section.isEmpty() || !SessionDb().SectionLogTable) return std::nullopt;
  SqliteDatabase& db = SessionDb().SectionLogTable->Database();
  if (!db.IsOpen()) return std::nullopt;
  EnsureSessionIndex(db, SessionDb().SectionLogTable, QStringLiteral("CarSection"));
  SqliteStatement& st =
      db.Cached(QStringLiteral("SELECT \"SectionTime\" FROM ") + SessionDb().SectionLogTable->QualifiedName() +
                QStringLiteral(" WHERE \"Number\" = ?1 AND \"Section\" = ?2 AND \"Lap\" = ?3"
                               " ORDER BY rowid LIMIT 1"));
  st.BindText(1, number);
  st.BindText(2, section);
  st.BindInt32(3, lap);
  std::optional<int64_t> found;
  // The lowest rowid wins when the log holds the section twice, and a null time counts as none.
  // The value is read before Reset, which gives up the row and leaves the cached statement ready
  // for the next call.
  if (st.Step() && !st.IsNull(0)) found = st.Int64(0);
  st.Reset();
  return found;
}

namespace {

// The keyed lookup of a crossing already copied, through the session-time index only: a car has a
// row every lap, so its index (or the insertion order) would walk hundreds of rows per crossing.
bool Holds(SqliteTable& table, const QString& car, int64_t elapsed) {
  // The plus sign before "Car" keeps SQLite from using an index for that term. The query does not
  // go through the monitor's filter, so with Team Car Only on, the hidden crossings of other cars
  // are still found and not inserted again.
  SqliteStatement& st =
      table.Database().Cached(QStringLiteral("SELECT 1 FROM ") + table.QualifiedName() +
                              QStringLiteral(" WHERE \"ElapsedTime\" = ?1 AND +\"Car\" = ?2 LIMIT 1"));
  st.BindInt64(1, elapsed);
  st.BindText(2, car);
  const bool found = st.Step();
  st.Reset();
  return found;
}

constexpr size_t kCarField = 3;

// A row as a read of the table gives it back: integers as 64-bit, texts cut to their column.
SqliteRow AsStored(const SqliteTable& table, SqliteRow row) {
  for (auto& [name, value] : row) {
    if (const int32_t* small = std::get_if<int32_t>(&value)) value = int64_t(*small);
    value = table.CutToField(name, value);
  }
  return row;
}

}  // namespace

std::vector<SqliteRow> TimeLineAuditEngine::AddedRows(int32_t index) const {
  std::vector<SqliteRow> rows;
  if (index < 0 || index >= MonitorCount()) return rows;
  const QString& line = Monitor(index).Line;
  // Rows are kept by line and not by monitor, so two monitors on one line get the same ones. The
  // team car test repeats the table's filter, which these copies did not pass through.
  for (const auto& [name, added] : added_)
    if (name == line)
      for (const SqliteRow& row : added)
        if (!teamCarOnly_ || row[kCarField].second == SqliteValue(teamCar_)) rows.push_back(row);
  return rows;
}

bool TimeLineAuditEngine::StartedOver(int32_t index) const {
  // The flags go by the monitor indexes of the last Refresh; an index it did not cover gives
  // false.
  return index >= 0 && static_cast<size_t>(index) < startedOver_.size() && startedOver_[static_cast<size_t>(index)];
}

std::vector<int32_t> TimeLineAuditEngine::Refresh() {
  std::vector<int32_t> grown;
  added_.clear();
  startedOver_.assign(static_cast<size_t>(MonitorCount()), false);
  if (BoundSession().LineCrossings.IsEmpty()) return grown;
  const int64_t startTime = BoundSession().LiveSessionInfo.StartTime;
  for (int32_t m = 0; m < MonitorCount(); ++m) {
    TTimeLineMonitor& monitor = monitors_[static_cast<size_t>(m)];
    OpenTable(monitor);
    // Read after OpenTable, which may have set LastCrossing back to -1, and before the loop moves
    // it on.
    startedOver_[static_cast<size_t>(m)] = monitor.LastCrossing < 0;
    const int32_t line = GetTimeLineIndex(BoundSession(), monitor.Line, false);
    const TCrossingList* list = LineCrossingsOf(BoundSession(), line);
    if (!list) continue;
    const TCrossingList& crossings = *list;
    SqliteTable& table = *monitor.Table;
    SqliteTransaction transaction(table.Database());
    // The first crossing of a line gets its whole elapsed time as Delta. Later, with LastCrossing
    // at 605000 and a new crossing at 612500, the old one sets prev first and the new row gets
    // 7500.
    int64_t prev = 0;
    bool added = false;
    // The last copied crossing is met again: found in the table, it gives the first new one its gap.
    for (auto it = crossings.FirstFrom(std::max<int64_t>(monitor.LastCrossing, 0)); it != crossings.end(); ++it) {
      const TLineCrossing& c = *it;
      // A crossing with status "U" gets no row, yet it still moves prev and LastCrossing below, so
      // the next gap is measured from it.
      if (c.TrackStatus != u"U") {
        if (!Holds(table, c.Number, c.ElapsedTime)) {
          // Stays null when no time is logged. Holds passes over the row from then on, so a time
          // logged afterwards does not reach it.
          SqliteValue section;
          if (const auto time = SectionTimeOf(c.Number, monitor.SectionName, c.Lap)) section = *time;
          // In the order of Fields(): AddedRows finds the car at kCarField.
          const SqliteRow row = {{QStringLiteral("TOD"), SqliteValue(startTime + c.ElapsedTime)},
                                 {QStringLiteral("ElapsedTime"), SqliteValue(c.ElapsedTime)},
                                 {QStringLiteral("SectionTime"), section},
                                 {QStringLiteral("Car"), SqliteValue(c.Number)},
                                 {QStringLiteral("Lap"), SqliteValue(c.Lap)},
                                 {QStringLiteral("Line"), SqliteValue(c.TimeLine)},
                                 {QStringLiteral("Delta"), SqliteValue(c.ElapsedTime - prev)},
                                 {QStringLiteral("Flag"), SqliteValue(c.TrackStatus)}};
          table.Insert(row);
          // The entry is opened with the monitor's first new row, so back() is this monitor's own.
          if (!added) added_.emplace_back(monitor.Line, std::vector<SqliteRow>());
          added_.back().second.push_back(AsStored(table, row));
          added = true;
        }
      }
      prev = c.ElapsedTime;
      monitor.LastCrossing = c.ElapsedTime;
    }
    transaction.Commit();
    if (added) grown.push_back(m);
  }
  // Two monitors on one line share its table: the second sees what the first added.
  for (int32_t m = 0; m < MonitorCount(); ++m)
    for (int32_t g : std::vector<int32_t>(grown))
      if (m != g && monitors_[static_cast<size_t>(m)].Line == monitors_[static_cast<size_t>(g)].Line &&
          std::find(grown.begin(), grown.end(), m) == grown.end())
        grown.push_back(m);
  // Monitors sharing a line were appended at the end: if 0 and 3 grew and 2 watches the line of 0,
  // the list reads 0, 3, 2 until sorted.
  std::sort(grown.begin(), grown.end());
  return grown;
}

void TimeLineAuditEngine::ClearData() {
  SqliteDatabase& db = Database();
  // Goes through the track's lines, since one watched earlier may still have its table. The loop
  // after it reaches monitors whose line is not on the track, and sets the positions back along
  // with the rows; otherwise Refresh would copy only the latest crossings.
  for (int32_t t = 0; t < BoundSession().TrackData.TimeLines.Length(); ++t) {
    SqliteTable table(db, TableNameOf(BoundSession().TrackData.TimeLines[t].Name), QStringLiteral("temp"));
    if (table.Exists()) table.Empty();
  }
  for (TTimeLineMonitor& monitor : monitors_) {
    if (monitor.Table && monitor.Table->Exists()) monitor.Table->Empty();
    monitor.LastCrossing = -1;
  }
}

void TimeLineAuditEngine::SetTeamCarOnly(bool on, const QString& teamCar) {
  teamCarOnly_ = on;
  teamCar_ = teamCar;
  for (TTimeLineMonitor& monitor : monitors_) ApplyFilter(monitor);
}

void TimeLineAuditEngine::OrderByElapsedTime() {
  byElapsedTime_ = true;
  for (TTimeLineMonitor& monitor : monitors_) ApplyFilter(monitor);
}

void TimeLineAuditEngine::SaveLines(IniFile& ini) const {
  // Without this, keys of monitors since removed would remain: Line_2 and Line_3 after four
  // monitors become two.
  ini.EraseSection(kLayoutSection);
  ini.WriteInteger(kLayoutSection, QStringLiteral("Monitors"), MonitorCount());
  for (int32_t m = 0; m < MonitorCount(); ++m)
    ini.WriteString(kLayoutSection, QStringLiteral("Line_%1").arg(m), Monitor(m).Line);
}

QStringList TimeLineAuditEngine::LoadLines(const IniFile& ini) const {
  // A count beyond reason in a hand-edited file is not a reason to make thousands of panels.
  const int32_t count = std::clamp(ini.ReadInteger(kLayoutSection, QStringLiteral("Monitors"), 1), 0, 64);
  QStringList lines;
  for (int32_t m = 0; m < count; ++m) {
    // A key absent from the file falls back to the line the monitor has now, or to the unset one.
    // Only names are returned; the monitors do not change here.
    const QString current = m < MonitorCount() ? Monitor(m).Line : kUnsetTimeLine;
    lines << ini.ReadString(kLayoutSection, QStringLiteral("Line_%1").arg(m), current);
  }
  return lines;
}

bool IsTimeLineAuditTimeField(const QString& field) {
  // These are the 64-bit columns of Fields(); a time column added there but not here would be
  // shown as a bare number.
  return field == u"TOD" || field == u"ElapsedTime" || field == u"SectionTime" || field == u"Delta";
}

TimeLineAuditCell TimeLineAuditLook(const QString& field, const SqliteValue& value, bool chosenCar, TColor brush,
                                    TColor font, TColor teamCarColor, int32_t timeScale) {
  TimeLineAuditCell cell;
  cell.brush = brush;
  cell.font = font;
  // A null keeps the colours passed in, even in a row of the chosen car.
  if (value.IsNull()) return cell;
  if (chosenCar) {
    cell.brush = teamCarColor;
    // Colours hold red in the lowest byte, so 0xFF0000 is blue, and white text is asked for on it.
    if (cell.brush == 0xFF0000) cell.font = 0xFFFFFF;
  }
  const auto integer = [&value]() -> int64_t {
    if (const auto* v = std::get_if<int64_t>(&value)) return *v;
    if (const auto* v = std::get_if<int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<double>(&value)) return static_cast<int64_t>(std::llround(*v));
    if (const auto* v = std::get_if<QString>(&value)) return v->toLongLong();
    return 0;
  };
  const QString text = std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString::number(integer());
  if (IsTimeLineAuditTimeField(field)) {
    // A scale of zero or less counts as 1, which avoids dividing by zero. At scale 10 a value of
    // 832500 is 83.25 seconds.
    const double scale = timeScale > 0 ? timeScale : 1;
    cell.text = SecondsToTimeText(true, 3, static_cast<double>(integer()) / 1000.0 / scale);
    cell.rightAligned = true;
  } else {
    cell.text = text;
    if (field == u"Flag" && !text.isEmpty()) {
      // Only the first letter counts, and its colour replaces the team car's; other letters leave
      // the brush alone.
      switch (text.at(0).unicode()) {
        case 'G': cell.brush = 0x00FF00; break;
        case 'K': cell.brush = 0x000000; break;
        case 'R': cell.brush = 0x0000FF; break;
        case 'Y': cell.brush = 0x00FFFF; break;
        default: break;
      }
    } else if (field == u"Line" && text.startsWith(u'P')) {
      cell.brush = 0x0000FF;
    }
  }
  // Comes last because the flag and pit line colours may have replaced the brush that the font has
  // to stand out from.
  cell.font = ContrastColor(cell.brush, cell.font);
  return cell;
}

QString TimeLineAuditCaption(const QString& car, int64_t elapsed, int32_t startTime, int32_t timeScale) {
  const double scale = timeScale > 0 ? timeScale : 1;
  return QStringLiteral("Time Line Audit: #") + car + QStringLiteral(" at ") +
         SecondsToTimeText(true, 3, static_cast<double>(elapsed) / 1000.0 / scale) + QStringLiteral(" [TOD: ") +
         SecondsToTimeText(true, 3, static_cast<double>(elapsed + startTime) / 1000.0 / scale) + QStringLiteral("]");
}

int32_t NearestTimeRow(const std::vector<int64_t>& times, int64_t elapsed) {
  if (times.empty()) return -1;
  const auto at = std::lower_bound(times.begin(), times.end(), elapsed);
  if (at == times.begin()) return 0;
  if (at == times.end()) return static_cast<int32_t>(times.size()) - 1;
  // Between two rows a tie goes to the earlier one. With times 100 and 200, 150 gives row 0 (50 <=
  // 50) and 160 gives row 1 (60 > 40).
  const auto before = at - 1;
  return static_cast<int32_t>((elapsed - *before <= *at - elapsed ? before : at) - times.begin());
}
