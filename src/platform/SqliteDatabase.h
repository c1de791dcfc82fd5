#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "platform/Errors.h"

struct sqlite3;
class SqliteStatement;
class SqliteWriter;

// A failure reported by SQLite; the message is SQLite's own text.
class EDatabaseError : public Exception {
 public:
  // code: SQLite's (extended) result code where the engine gave one, else 0.
  explicit EDatabaseError(const QString& message, int code = 0) : Exception(message), code_(code) {}
  int Code() const { return code_; }
  // Another connection holds the lock the write needs: the same write may succeed later.
  bool Locked() const;
  // The file's bytes are not a sound database (damaged, or no database at all).
  bool Damaged() const;
  // The disk did not take or give the bytes (full, failing): the same step may succeed once it does.
  bool DiskRefused() const;

 private:
  int code_;
};

// One value as SQLite stores it: null (std::monostate), 32-bit or 64-bit integer, double, text, blob.
// A string literal is text (UTF-8).
class SqliteValue : public std::variant<std::monostate, int32_t, int64_t, double, QString, QByteArray> {
 public:
  using Variant = std::variant<std::monostate, int32_t, int64_t, double, QString, QByteArray>;
  using Variant::Variant;
  SqliteValue() = default;
  SqliteValue(const char* text) : Variant(QString::fromUtf8(text)) {}
  // A number, or null when there is none. Defined out of line on purpose: built inline from
  // "value ? SqliteValue(*value) : SqliteValue()" and moved into a row, gcc 12 follows the null
  // branch into the variant's move and warns that the text alternative may be used uninitialised,
  // a false positive (-Wmaybe-uninitialized) that an opaque constructor does not give it.
  explicit SqliteValue(const std::optional<double>& value);
  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
};

// One connection to a database file (or ":memory:"). Files open in WAL mode with a busy timeout,
// so that several readers and one writer of other processes can share them.
class SqliteDatabase {
 public:
  enum class OpenMode {
    Create,    // read-write, the file is created when missing
    Existing,  // read-write, fails when the file is missing
    ReadOnly,  // read-only, fails when the file is missing
    // As Existing, for a connection used by one thread at a time: SQLite takes no lock of its own
    // around each call.
    ExistingOneThread,
  };

  static constexpr int kDefaultBusyTimeoutMs = 5000;

  SqliteDatabase();
  explicit SqliteDatabase(const QString& path, OpenMode mode = OpenMode::Create);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Closes a connection already open first. Raises EDatabaseError when the file cannot be opened
  // or is not a database.
  void Open(const QString& path, OpenMode mode = OpenMode::Create);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const QString& FileName() const { return fileName_; }
  sqlite3* Handle() const;
  // Grows on every Open, unique over all connections: lets dependants drop what they cached about
  // an earlier connection.
  uint64_t Generation() const { return generation_; }

  // Runs one or more statements that take no parameters (schema, pragmas, transaction control).
  void Exec(const QString& sql);
  // A statement prepared once per connection and kept; it comes back reset with cleared bindings.
  // Not re-entrant for the same text: finish with it before asking for it again.
  SqliteStatement& Cached(const QString& sql);

  void SetBusyTimeout(int milliseconds);
  int64_t LastInsertId() const;
  int Changes() const;
  bool InTransaction() const { return transactionDepth_ > 0; }

  // Row writes of the tables go to writer (SqliteTable::Write) while no transaction of this
  // connection is open; null: they run here. The owner stops the writer before closing.
  void SetWriter(SqliteWriter* writer) { writer_ = writer; }
  SqliteWriter* Writer() const { return writer_; }
  bool QueuesWrites() const { return writer_ && transactionDepth_ == 0; }
  // Commits what the writer holds, so that this connection reads every write queued so far and
  // may write itself. Handle(), Exec, Cached and every statement prepared here do it first.
  void SyncWrites() const;

  void Attach(const QString& path, const QString& schemaName);
  void Detach(const QString& schemaName);
  // Writes a consistent copy of the main database to path (through a temporary beside it, then
  // renamed over any older file). Temp tables are not copied.
  void CopyTo(const QString& path) const;

  bool TableExists(const QString& table, const QString& schema = QStringLiteral("main")) const;

  // Raises EDatabaseError with SQLite's message for a result code other than OK/ROW/DONE.
  void Check(int resultCode, const QString& context) const;

 private:
  friend class SqliteTransaction;
  void RequireOpen() const;

  sqlite3* db_ = nullptr;
  QString fileName_;
  uint64_t generation_ = 0;
  int transactionDepth_ = 0;
  SqliteWriter* writer_ = nullptr;
  QHash<QString, std::shared_ptr<SqliteStatement>> cache_;
};

// A transaction that rolls back unless Commit() is called. Nests: the outermost one is a real
// transaction (BEGIN IMMEDIATE), inner ones are savepoints, so an outer drain can wrap inner writes.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void Commit();
  bool IsActive() const { return !done_; }

 private:
  QString SavepointName() const;
  bool IsInnermost() const;

  SqliteDatabase& db_;
  int level_;
  uint64_t generation_;
  bool done_ = false;
};

// Quotes an identifier for SQL text: "name" with inner quotes doubled.
QString SqliteQuote(const QString& identifier);
