#include "store/RestoreRows.h"

#include <sqlite3.h>

#include <QStringList>
#include <limits>
#include <span>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <QtDebug>

#include "platform/Errors.h"
#include "platform/Sqlite.h"

uint32_t ReloadTexts::Intern(std::string_view bytes, const std::function<QString()>& make) {
  const std::lock_guard lock(mutex_);
  if (const auto found = ids_.find(bytes); found != ids_.end()) return found->second;
  texts_.push_back(make());
  const uint32_t id = uint32_t(texts_.size() - 1);
  ids_.emplace(std::string(bytes), id);
  return id;
}

namespace {

// Made the way every other text read from the file is made (SqliteStatement::Text).
QString ColumnText(sqlite3_stmt* row, int column) {
  const void* data = sqlite3_column_text16(row, column);
  const int bytes = sqlite3_column_bytes16(row, column);
  if (!data || bytes <= 0) return QString(QLatin1String(""));
  return QString(reinterpret_cast<const QChar*>(data), bytes / int(sizeof(char16_t)));
}

size_t Slot(uint64_t key, size_t mask) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

}  // namespace

uint32_t TextCache::Read(sqlite3_stmt* row, int column) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  // No bytes: NULL, or (as good as never) an empty blob, which reads as an empty text.
  if (!data && sqlite3_column_type(row, column) == SQLITE_NULL) return 0;
  const std::string_view bytes(data ? data : "", data ? size_t(sqlite3_column_bytes(row, column)) : 0);
  // Copied first: making the text converts the column, which drops these bytes.
  const auto make = [&] { return ColumnText(row, column); };
  if (bytes.size() <= 7) {
    uint64_t key = bytes.size() + 1;  // never 0, the empty slot
    for (size_t i = 0; i < bytes.size(); ++i) key |= uint64_t(uint8_t(bytes[i])) << (8 * (i + 1));
    if (const uint32_t id = FindShort(key)) return id;
    char copy[8];
    std::copy(bytes.begin(), bytes.end(), copy);
    const uint32_t id = texts_.Intern(std::string_view(copy, bytes.size()), make);
    InsertShort(key, id);
    return id;
  }
  if (const auto found = long_.find(bytes); found != long_.end()) return found->second;
  std::string key(bytes);
  const uint32_t id = texts_.Intern(key, make);
  long_.emplace(std::move(key), id);
  return id;
}

uint32_t TextCache::FindShort(uint64_t key) const {
  if (short_.empty()) return 0;
  const size_t mask = short_.size() - 1;
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (short_[i].first == key) return short_[i].second;
    if (short_[i].first == 0) return 0;
  }
}

void TextCache::InsertShort(uint64_t key, uint32_t id) {
  if ((shortCount_ + 1) * 2 > short_.size()) {
    std::vector<std::pair<uint64_t, uint32_t>> old = std::move(short_);
    short_.assign(std::max<size_t>(256, old.size() * 2), {0, 0});
    shortCount_ = 0;
    for (const auto& [k, v] : old)
      if (k != 0) InsertShort(k, v);
  }
  const size_t mask = short_.size() - 1;
  size_t i = Slot(key, mask);
  while (short_[i].first != 0) i = (i + 1) & mask;
  short_[i] = {key, id};
  ++shortCount_;
}

template <class Row>
void RowList<Row>::push_back(const Row& row) {
  if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
    const uint32_t size = ChunkSize(chunks_.size());
    chunks_.push_back({std::make_unique_for_overwrite<Row[]>(size), 0, size});
  }
  Chunk& chunk = chunks_.back();
  chunk.rows[chunk.used++] = row;
  ++count_;
}

template <class Row>
void RowList<Row>::Append(RowList&& other) {
  for (Chunk& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
  count_ += other.count_;
  other.chunks_.clear();
  other.count_ = 0;
}

template <class Row>
RowList<Row>& CarRows<Row>::Add(std::string_view number) {
  // Rows of one car often come in runs.
  if (last_ && lastKey_ == number) return *last_;
  auto found = rows_.find(number);
  if (found == rows_.end()) found = rows_.emplace(std::string(number), RowList<Row>()).first;
  lastKey_ = number;
  last_ = &found->second;
  return found->second;
}

template <class Row>
const RowList<Row>* CarRows<Row>::Find(const QString& number) const {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  return found == rows_.end() ? nullptr : &found->second;
}

template <class Row>
RowList<Row> CarRows<Row>::Take(const QString& number) {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  if (found == rows_.end()) return {};
  RowList<Row> rows = std::move(found->second);
  rows_.erase(found);
  last_ = nullptr;
  return rows;
}

template <class Row>
void CarRows<Row>::Append(CarRows&& other) {
  for (auto& [number, rows] : other.rows_) Add(number).Append(std::move(rows));
  other.rows_.clear();
  other.last_ = nullptr;
}

template class RowList<LapRow>;
template class RowList<SectionRow>;
template class RowList<CrossingRow>;
template class CarRows<LapRow>;
template class CarRows<SectionRow>;
template class CarRows<CrossingRow>;

namespace {

struct TableColumns {
  std::span<const char*const> ints, reals, texts;
  const char* lap;  // the lap column; nullptr: the first of ints (SessionLog's Laps)
};

// Each wanted column that the table has, by its stored name, and where it lands in the query.
class ColumnPlan {
 public:
  ColumnPlan(SqliteDatabase& db, const QString& table)
      : probe_(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 0")) {}
  // The column's place in the query, -1 when the table lacks it.
  int Add(const char* name) {
    const int index = probe_.ColumnIndex(QLatin1String(name));
    if (index < 0) return -1;
    names_ << probe_.ColumnName(index);
    return int(names_.size() - 1);
  }
  QString Name(int place) const { return place < 0 ? QString::fromLatin1("?") : names_[place]; }
  QString Quoted(int place) const { return SqliteQuote(names_[place]); }
  int Count() const { return int(names_.size()); }
  QString SelectList() const {
    QStringList quoted;
    for (const QString& name : names_) quoted << SqliteQuote(name);
    return quoted.join(QStringLiteral(", "));
  }

 private:
  SqliteStatement probe_;
  QStringList names_;
};

constexpr const char* kLapIntNames[] = {"Laps",       "Rank",      "LapTime",    "ElapsedTime",      "TOD",
                                        "GapOnTrack", "LeaderLap", "MinimumGap", "MinGapOnStraights"};
constexpr const char* kLapRealNames[] = {"TrackTemp", "AmbTemp",   "Humidity",  "Pressure",
                                         "WindSpeed", "WindChill", "RainToday", "RainYesterday"};
constexpr const char* kLapTextNames[] = {"Driver", "LapStatus", "TrackStatus", "PriorCar", "WindDirection"};
static_assert(std::size(kLapIntNames) == kLapInts && std::size(kLapRealNames) == kLapReals &&
              std::size(kLapTextNames) == kLapTexts);

constexpr const char* kSectionIntNames[] = {"SectionTime", "ElapsedTime", "GapOnTrack", "TOD"};
constexpr const char* kSectionTextNames[] = {"Section", "Status", "TrackStatus", "PriorCar"};
static_assert(std::size(kSectionIntNames) == kSecInts && std::size(kSectionTextNames) == kSecTexts);

constexpr const char* kCrossingIntNames[] = {"ElapsedTime", "TOD", "GapOnTrack"};
constexpr const char* kCrossingTextNames[] = {"TimeLine", "TrackStatus", "CrossingStatus"};
static_assert(std::size(kCrossingIntNames) == kXInts && std::size(kCrossingTextNames) == kXTexts);

// What a read of one table asks for and where each value lands. Built on the caller's connection;
// every reader prepares the same text on its own.
template <class Row>
struct TablePlan {
  bool read = false;  // false: the table gives no row (no Number or no lap column, no rows)
  QByteArray sql;     // ?1 the session code, ?2 and ?3 the first and last rowid of a run
  int number = -1, lap = -1;
  bool lapIsFirstInt = false;
  std::array<int, Row::kInts> ints{};
  std::array<int, Row::kReals> reals{};
  std::array<int, Row::kTexts> texts{};
  int64_t firstRowId = 0, lastRowId = -1;
};

template <class Row>
TablePlan<Row> PlanTable(SqliteDatabase& db, const QString& table, bool bySession, const TableColumns& columns,
                         RowColumns<Row>& names) {
  TablePlan<Row> plan;
  ColumnPlan columnPlan(db, table);
  plan.number = columnPlan.Add("Number");
  if (plan.number < 0) return plan;  // no car to match a row to
  plan.lapIsFirstInt = !columns.lap;
  const int lap = plan.lapIsFirstInt ? -1 : columnPlan.Add(columns.lap);
  for (int i = 0; i < Row::kInts; ++i) {
    plan.ints[size_t(i)] = columnPlan.Add(columns.ints[size_t(i)]);
    names.ints[size_t(i)] = columnPlan.Name(plan.ints[size_t(i)]);
  }
  for (int i = 0; i < Row::kReals; ++i) plan.reals[size_t(i)] = columnPlan.Add(columns.reals[size_t(i)]);
  for (int i = 0; i < Row::kTexts; ++i) plan.texts[size_t(i)] = columnPlan.Add(columns.texts[size_t(i)]);
  plan.lap = plan.lapIsFirstInt ? plan.ints[0] : lap;
  if (plan.lap < 0) return plan;  // no row has a lap

  // The types of Number and the lap are tested as each row is read (ReadRun): cheaper there than
  // as functions of the query.
  QString sql = QStringLiteral("SELECT ") + columnPlan.SelectList() + QStringLiteral(" FROM ") + table +
                QStringLiteral(" WHERE rowid BETWEEN ?2 AND ?3");
  if (bySession) sql += QStringLiteral(" AND SessionCode IS ?1");
  sql += QStringLiteral(" ORDER BY rowid");
  plan.sql = sql.toUtf8();

  // Each bound by itself: SQLite finds one min() or max() at an end of the table, but scans the
  // whole table for the two in one select.
  SqliteStatement bounds(db, QStringLiteral("SELECT (SELECT min(rowid) FROM ") + table +
                                 QStringLiteral("), (SELECT max(rowid) FROM ") + table + QLatin1Char(')'));
  if (!bounds.Step() || bounds.IsNull(0)) return plan;  // no rows
  plan.firstRowId = bounds.Int64(0);
  plan.lastRowId = bounds.Int64(1);
  plan.read = true;
  return plan;
}

void Check(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  throw EDatabaseError(QStringLiteral("Session reload, %1: %2")
                           .arg(QLatin1String(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
}

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* Prepare(sqlite3* db, const QByteArray& sql) {
    if (!stmt_) Check(db, sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt_, nullptr), "prepare");
    return stmt_;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The session code as bound: an empty code is not NULL.
struct SessionCodeBytes {
  QByteArray utf8;
  bool null = false;
};

// The rows of one run of rowids into out, in row order.
template <class Row>
void ReadRun(sqlite3* db, Statement& statement, const TablePlan<Row>& plan, const SessionCodeBytes* sessionCode,
             int64_t first, int64_t last, TextCache& texts, CarRows<Row>& out) {
  sqlite3_stmt* row = statement.Prepare(db, plan.sql);
  // Its answer is the last step's, which an earlier run may have ended with.
  sqlite3_reset(row);
  if (sessionCode) {
    // A code that is not there binds NULL, as SqliteStatement::BindText does.
    Check(db,
          sessionCode->null
              ? sqlite3_bind_null(row, 1)
              : sqlite3_bind_text(row, 1, sessionCode->utf8.constData(), int(sessionCode->utf8.size()), SQLITE_STATIC),
          "bind");
  }
  Check(db, sqlite3_bind_int64(row, 2, first), "bind");
  Check(db, sqlite3_bind_int64(row, 3, last), "bind");
  // A value of 0 may be NULL: only then is its type asked.
  const auto isNull = [&](int column) { return sqlite3_column_type(row, column) == SQLITE_NULL; };
  for (;;) {
    const int rc = sqlite3_step(row);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Check(db, rc, "step");
    // Only a text equals the number a car is looked up by; a lap that is no number (NULL, a text or
    // a blob) lies outside every range of laps, and a lap row without its lap is no lap.
    if (sqlite3_column_type(row, plan.number) != SQLITE_TEXT) continue;
    const int lapType = sqlite3_column_type(row, plan.lap);
    if (plan.lapIsFirstInt ? lapType == SQLITE_NULL : lapType != SQLITE_INTEGER && lapType != SQLITE_FLOAT) continue;
    Row image{};
    if (!plan.lapIsFirstInt) image.lap = sqlite3_column_double(row, plan.lap);  // a whole number stays exact
    for (int i = 0; i < Row::kInts; ++i) {
      const int c = plan.ints[size_t(i)];
      if (c < 0) continue;
      const int64_t value = sqlite3_column_int64(row, c);
      if (value == 0 && isNull(c)) continue;
      image.ints[size_t(i)] = value;
      image.present |= 1u << i;
    }
    for (int i = 0; i < Row::kReals; ++i) {
      const int c = plan.reals[size_t(i)];
      if (c < 0) continue;
      const double value = sqlite3_column_double(row, c);
      if (value == 0.0 && isNull(c)) continue;
      image.reals[size_t(i)] = value;
      image.present |= 1u << (16 + i);
    }
    for (int i = 0; i < Row::kTexts; ++i)
      if (plan.texts[size_t(i)] >= 0) image.texts[size_t(i)] = texts.Read(row, plan.texts[size_t(i)]);
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(row, plan.number));
    const size_t size = key ? size_t(sqlite3_column_bytes(row, plan.number)) : 0;
    out.Add(std::string_view(key ? key : "", size)).push_back(image);
  }
  sqlite3_reset(row);
}

// A read-only connection of one reader: no locking of its own, as one thread uses it.
class ReadConnection {
 public:
  ReadConnection() = default;
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;
  ~ReadConnection() { sqlite3_close_v2(db_); }
  bool Open(const QByteArray& fileName) {
    if (sqlite3_open_v2(fileName.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return false;
    }
    // No memory map: its page faults and unmapping cost more than reading the pages (measured).
    sqlite3_busy_timeout(db_, SqliteDatabase::kDefaultBusyTimeoutMs);
    return true;
  }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Runs of a table's rows at least this long, and at most this many per table.
constexpr int64_t kRowsPerRun = 32768;
constexpr int kMaxRunsPerTable = 8;

}  // namespace

struct LogRowsReader::Shared {
  enum Table { kLaps, kSections, kCrossings };
  struct Run {
    Table table;
    size_t index;  // in the table's results
    int64_t first, last;
  };
  explicit Shared(ReloadTexts& t) : texts(t) {}

  ReloadTexts& texts;
  sqlite3* callerDb = nullptr;
  QByteArray fileName;  // empty: every run on callerDb, in the caller's thread
  bool bySession = false;
  SessionCodeBytes sessionCode;
  TablePlan<LapRow> lapPlan;
  TablePlan<SectionRow> sectionPlan;
  TablePlan<CrossingRow> crossingPlan;
  RowColumns<LapRow> lapNames;
  RowColumns<SectionRow> sectionNames;
  RowColumns<CrossingRow> crossingNames;
  std::vector<Run> runs;
  std::vector<CarRows<LapRow>> lapRuns;
  std::vector<CarRows<SectionRow>> sectionRuns;
  std::vector<CarRows<CrossingRow>> crossingRuns;
  std::vector<std::exception_ptr> errors;  // by run
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  bool finished = false;

  template <class Row>
  void AddRuns(Table table, const TablePlan<Row>& plan, std::vector<CarRows<Row>>& results, int readers) {
    if (!plan.read || plan.lastRowId < plan.firstRowId) return;
    // The span of rowids, not the rows: a table with gaps makes uneven runs, which only costs time.
    const uint64_t span = uint64_t(plan.lastRowId) - uint64_t(plan.firstRowId) + 1;
    const int count =
        readers <= 1 ? 1 : int(std::clamp<uint64_t>((span + kRowsPerRun - 1) / kRowsPerRun, 1, kMaxRunsPerTable));
    const uint64_t step = span / uint64_t(count);
    results.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      const int64_t first = int64_t(uint64_t(plan.firstRowId) + step * uint64_t(i));
      const int64_t last =
          i + 1 == count ? plan.lastRowId : int64_t(uint64_t(plan.firstRowId) + step * uint64_t(i + 1) - 1);
      runs.push_back({table, size_t(i), first, last});
    }
  }

  // What one thread reads with on one connection.
  struct Reader {
    explicit Reader(ReloadTexts& texts) : cache(texts) {}
    TextCache cache;
    Statement lapRows, sectionRows, crossingRows;
  };

  void ReadOne(sqlite3* db, Reader& reader, size_t i) {
    const Run& run = runs[i];
    const SessionCodeBytes* session = bySession ? &sessionCode : nullptr;
    switch (run.table) {
      case kLaps:
        lapRuns[run.index] = CarRows<LapRow>();
        ReadRun(db, reader.lapRows, lapPlan, session, run.first, run.last, reader.cache, lapRuns[run.index]);
        break;
      case kSections:
        sectionRuns[run.index] = CarRows<SectionRow>();
        ReadRun(db, reader.sectionRows, sectionPlan, session, run.first, run.last, reader.cache,
                sectionRuns[run.index]);
        break;
      case kCrossings:
        crossingRuns[run.index] = CarRows<CrossingRow>();
        ReadRun(db, reader.crossingRows, crossingPlan, session, run.first, run.last, reader.cache,
                crossingRuns[run.index]);
        break;
    }
  }

  // Takes runs until none is left (or the reader is stopped).
  void Work(sqlite3* db) {
    Reader reader(texts);
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t i = next.fetch_add(1);
      if (i >= runs.size()) break;
      try {
        ReadOne(db, reader, i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  }

  void WorkOnOwnConnection(sqlite3* fallback) {
    ReadConnection connection;
    if (connection.Open(fileName)) {
      Work(connection.Handle());
    } else if (fallback) {
      Work(fallback);
    }
  }

  void Join() {
    for (std::thread& worker : workers)
      if (worker.joinable()) worker.join();
  }
};

int LogRowsReader::ReaderCount() {
  // More than four gained nothing measurable on eight cores.
  return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

LogRowsReader::LogRowsReader(SqliteDatabase& db, const QString& lapTable, const QString& sectionTable,
                             const QString& crossingTable, const QString* sessionCode, ReloadTexts& texts)
    : shared_(std::make_shared<Shared>(texts)) {
  Shared& s = *shared_;
  s.callerDb = db.Handle();
  s.bySession = sessionCode != nullptr;
  if (sessionCode) s.sessionCode = {sessionCode->toUtf8(), sessionCode->isNull()};
  s.lapPlan = PlanTable(db, lapTable, s.bySession, {kLapIntNames, kLapRealNames, kLapTextNames, nullptr}, s.lapNames);
  s.sectionPlan =
      PlanTable(db, sectionTable, s.bySession, {kSectionIntNames, {}, kSectionTextNames, "Lap"}, s.sectionNames);
  if (!crossingTable.isEmpty())
    s.crossingPlan =
        PlanTable(db, crossingTable, s.bySession, {kCrossingIntNames, {}, kCrossingTextNames, "Lap"}, s.crossingNames);

  // Other connections see the file as committed: only then, and only for the file's own tables.
  const bool mainSchema = [&] {
    for (const QString& table : {lapTable, sectionTable, crossingTable})
      if (!table.isEmpty() && !table.startsWith(QLatin1String("\"main\"."))) return false;
    return true;
  }();
  const char* file = sqlite3_db_filename(s.callerDb, "main");
  if (mainSchema && file && *file && sqlite3_get_autocommit(s.callerDb)) s.fileName = QByteArray(file);
  const int readers = s.fileName.isEmpty() ? 1 : ReaderCount();

  s.AddRuns(Shared::kLaps, s.lapPlan, s.lapRuns, readers);
  s.AddRuns(Shared::kSections, s.sectionPlan, s.sectionRuns, readers);
  s.AddRuns(Shared::kCrossings, s.crossingPlan, s.crossingRuns, readers);
  s.errors.resize(s.runs.size());
  const int workers = std::min(readers - 1, int(s.runs.size()) - 1);
  try {
    for (int i = 0; i < workers; ++i) s.workers.emplace_back([&s] { s.WorkOnOwnConnection(nullptr); });
  } catch (const std::system_error& e) {
    // No thread to be had: the caller reads the runs left.
    qWarning("Session reload reads with fewer threads: %s", e.what());
  }
}

LogRowsReader::~LogRowsReader() {
  shared_->stop = true;
  shared_->Join();
}

void LogRowsReader::Finish(CarRows<LapRow>& laps, CarRows<SectionRow>& sections, CarRows<CrossingRow>& crossings) {
  Shared& s = *shared_;
  if (s.finished) throw EDatabaseError(QStringLiteral("Session reload: the logs were handed over already"));
  s.finished = true;
  if (s.fileName.isEmpty()) {
    s.Work(s.callerDb);
  } else {
    s.WorkOnOwnConnection(s.callerDb);
  }
  s.Join();
  // A run that failed on a connection of its own is read again on the caller's, which reads the
  // file as the rest of the program does (a folder where a reader may not make its shared-memory
  // file, say); a failure there ends the reload.
  std::optional<Shared::Reader> again;
  for (size_t i = 0; i < s.runs.size(); ++i) {
    if (!s.errors[i]) continue;
    if (!again) again.emplace(s.texts);
    s.ReadOne(s.callerDb, *again, i);
  }
  const auto merge = [](auto& out, auto& runs, const auto& names) {
    out.columns = names;
    for (auto& run : runs) out.Append(std::move(run));
    runs.clear();
  };
  merge(laps, s.lapRuns, s.lapNames);
  merge(sections, s.sectionRuns, s.sectionNames);
  merge(crossings, s.crossingRuns, s.crossingNames);
}
