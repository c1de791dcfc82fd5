#include "platform/SqliteDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <atomic>

#include "platform/SqliteStatement.h"
#include "platform/SqliteWriter.h"

namespace {

QString ResultText(int code) { return QString::fromUtf8(sqlite3_errstr(code)); }

// Before the library's first use: no memory statistics, which nothing reads and which take a
// process-wide lock on every allocation the session file's writer makes (several per row).
void ConfigureLibrary() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

// The "-wal" and "-shm" files that belong to a database in WAL mode.
void RemoveSidecars(const QString& path) {
  QFile::remove(path + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
  QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

QString SqliteQuote(const QString& identifier) {
  QString quoted = identifier;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

SqliteValue::SqliteValue(const std::optional<double>& value) {
  if (value) emplace<double>(*value);
}

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::SqliteDatabase(const QString& path, OpenMode mode) { Open(path, mode); }

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::Open(const QString& path, OpenMode mode) {
  Close();
  int flags = 0;
  switch (mode) {
    case OpenMode::Create: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::Existing: flags = SQLITE_OPEN_READWRITE; break;
    case OpenMode::ExistingOneThread: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX; break;
    case OpenMode::ReadOnly: flags = SQLITE_OPEN_READONLY; break;
  }
  ConfigureLibrary();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : ResultText(rc);
    sqlite3_close_v2(db);
    throw EDatabaseError(QStringLiteral("Cannot open database %1: %2").arg(path, message), rc);
  }
  db_ = db;
  fileName_ = path;
  // Unique over all connections: a connection made later at the same address is another one to
  // whoever kept statements of the first.
  static std::atomic<uint64_t> generations{0};
  generation_ = ++generations;
  sqlite3_extended_result_codes(db_, 1);
  SetBusyTimeout(kDefaultBusyTimeoutMs);
  try {
    // The first read of the file: a file that is not a database fails here, not at some later write.
    if (mode == OpenMode::ReadOnly) {
      Exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } else {
      Exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"));
    }
  } catch (const EDatabaseError& e) {
    Close();
    throw EDatabaseError(QStringLiteral("Cannot open database %1: %2").arg(path, e.Message()), e.Code());
  }
}

void SqliteDatabase::Close() {
  if (!db_) return;
  // Statements must be finalized before the connection can really close.
  cache_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  transactionDepth_ = 0;
}

sqlite3* SqliteDatabase::Handle() const {
  RequireOpen();
  // Whoever works on the handle itself sees (and may write after) what the writer holds.
  SyncWrites();
  return db_;
}

bool EDatabaseError::Locked() const {
  const int primary = code_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool EDatabaseError::Damaged() const {
  const int primary = code_ & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool EDatabaseError::DiskRefused() const {
  const int primary = code_ & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

void SqliteDatabase::RequireOpen() const {
  if (!db_) throw EDatabaseError(QStringLiteral("Database is not open"));
}

void SqliteDatabase::Check(int resultCode, const QString& context) const {
  const int primary = resultCode & 0xff;
  if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) return;
  QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : ResultText(resultCode);
  if (message.isEmpty() || message == QLatin1String("not an error")) message = ResultText(resultCode);
  if (!context.isEmpty()) message = context + QStringLiteral(": ") + message;
  throw EDatabaseError(message, resultCode);
}

void SqliteDatabase::SyncWrites() const {
  if (writer_ && transactionDepth_ == 0) writer_->Flush();
}

void SqliteDatabase::Exec(const QString& sql) {
  RequireOpen();
  SyncWrites();
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = error ? QString::fromUtf8(error) : ResultText(rc);
    sqlite3_free(error);
    throw EDatabaseError(message, sqlite3_extended_errcode(db_));
  }
}

SqliteStatement& SqliteDatabase::Cached(const QString& sql) {
  RequireOpen();
  SyncWrites();
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    it = cache_.insert(sql, std::make_shared<SqliteStatement>(*this, sql, true));
  } else {
    it.value()->Reset();
    it.value()->ClearBindings();
  }
  return *it.value();
}

void SqliteDatabase::SetBusyTimeout(int milliseconds) {
  RequireOpen();
  sqlite3_busy_timeout(db_, milliseconds);
}

int64_t SqliteDatabase::LastInsertId() const {
  RequireOpen();
  return sqlite3_last_insert_rowid(db_);
}

int SqliteDatabase::Changes() const {
  RequireOpen();
  return sqlite3_changes(db_);
}

void SqliteDatabase::Attach(const QString& path, const QString& schemaName) {
  SqliteStatement st(*this, QStringLiteral("ATTACH DATABASE ?1 AS ") + SqliteQuote(schemaName));
  st.BindText(1, path);
  st.Execute();
}

void SqliteDatabase::Detach(const QString& schemaName) {
  Exec(QStringLiteral("DETACH DATABASE ") + SqliteQuote(schemaName));
}

void SqliteDatabase::CopyTo(const QString& path) const {
  RequireOpen();
  SyncWrites();
  const QString part = path + QStringLiteral(".part");
  QFile::remove(part);
  RemoveSidecars(part);
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(part.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString failure;
  if (rc != SQLITE_OK) {
    failure = target ? QString::fromUtf8(sqlite3_errmsg(target)) : ResultText(rc);
  } else {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
    if (!backup) {
      failure = QString::fromUtf8(sqlite3_errmsg(target));
    } else {
      // A writer of another process may hold the file for a moment: retry, as the busy timeout would.
      for (int attempt = 0; attempt < 100; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(50);
      }
      const int finish = sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) {
        failure = ResultText(rc);
      } else if (finish != SQLITE_OK) {
        failure = QString::fromUtf8(sqlite3_errmsg(target));
      }
    }
  }
  sqlite3_close_v2(target);
  if (failure.isEmpty()) {
    // A stale "-wal" beside the old file would be replayed onto the new one: remove it with the file.
    QFile::remove(path);
    RemoveSidecars(path);
    if (!QFile::rename(part, path)) failure = QStringLiteral("cannot rename ") + part;
  }
  if (!failure.isEmpty()) {
    QFile::remove(part);
    RemoveSidecars(part);
    throw EDatabaseError(QStringLiteral("Cannot copy database to %1: %2").arg(path, failure));
  }
}

bool SqliteDatabase::TableExists(const QString& table, const QString& schema) const {
  RequireOpen();
  SqliteDatabase& self = const_cast<SqliteDatabase&>(*this);
  if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 &&
      schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0) {
    // A schema that is not attached holds no table (rather than failing the query).
    SqliteStatement attached(self, QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?1 COLLATE NOCASE"));
    attached.BindText(1, schema);
    if (!attached.Step()) return false;
  }
  SqliteStatement st(self, QStringLiteral("SELECT 1 FROM ") + SqliteQuote(schema) +
                               QStringLiteral(".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
  st.BindText(1, table);
  return st.Step();
}

// ---------------------------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& db)
    : db_(db), level_(db.transactionDepth_), generation_(db.Generation()) {
  db_.Exec(level_ == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + SavepointName());
  ++db_.transactionDepth_;
}

SqliteTransaction::~SqliteTransaction() {
  if (done_ || !IsInnermost()) return;
  try {
    db_.Exec(level_ == 0 ? QStringLiteral("ROLLBACK")
                         : QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(SavepointName()));
  } catch (const EDatabaseError&) {
    // SQLite rolls back by itself after some failures (disk full, I/O); nothing is left to undo.
  }
  db_.transactionDepth_ = level_;
}

QString SqliteTransaction::SavepointName() const { return QStringLiteral("\"tx%1\"").arg(level_); }

bool SqliteTransaction::IsInnermost() const {
  return db_.IsOpen() && db_.Generation() == generation_ && db_.transactionDepth_ == level_ + 1;
}

void SqliteTransaction::Commit() {
  if (done_) throw EDatabaseError(QStringLiteral("Transaction already ended"));
  if (!IsInnermost()) throw EDatabaseError(QStringLiteral("Transaction ended out of order"));
  db_.Exec(level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + SavepointName());
  done_ = true;
  db_.transactionDepth_ = level_;
}
