/*
 * Copies a database to a file and finds or creates a case-insensitive index on one or two fields
 * through SQLite's C interface. CreateTableIndex turns its field texts into keys, compares them
 * with the indexes the table has, then checks them against the table's columns, and creates an
 * index only after that. Queries that return rows run through Statement and the CREATE runs
 * through Exec; both turn SQLite failures into EInOutError.
 */
#include "utils/DatabaseTools.h"

#include <QList>
#include <sqlite3.h>

#include "platform/Errors.h"
#include "platform/SqliteDatabase.h"

namespace {

// sqlite3_errmsg describes the connection's latest call, so call this before anything else uses
// db.
[[noreturn]] void Fail(sqlite3* db, const QString& context) {
  throw EInOutError(context + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement finalized on every exit.
class Statement {
 public:
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    // If this throws, the destructor does not run, but a failed prepare leaves stmt_ null, so
    // nothing leaks.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK) Fail(db, sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void BindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this returns.
    // Parameter indexes start at 1.
    if (sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail(db_, QStringLiteral("bind"));
  }
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(db_, QString::fromUtf8(sqlite3_sql(stmt_)));
    return false;
  }
  QString Text(int column) const {
    // The column's bytes last only until the next step, so they are copied; an SQL NULL comes out
    // as a null QString.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)));
  }
  int Int(int column) const { return sqlite3_column_int(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const QString& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the free: the message is SQLite's memory and must be released before throwing.
    const QString text = QString::fromUtf8(message ? message : "error");
    sqlite3_free(message);
    throw EInOutError(sql + QStringLiteral(": ") + text);
  }
}

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

struct TableSchema {
  QString name;
  QString createSql;
  QStringList indexSql;
};

struct IndexKey {
  QString field;
  bool descending = false;
};

}  // namespace

void CopyDatabase(const QString& FileName, const SqliteDatabase& Source) { Source.CopyTo(FileName); }

QString CreateTableIndex(const QString& Field1, const QString& Field2, sqlite3* Database, const QString& Table) {
  if (!Database) throw EInOutError(QStringLiteral("No database for index on ") + Table);
  QList<IndexKey> keys;
  for (const QString& field : {Field1, Field2}) {
    // An empty Field2 is dropped, while an empty Field1 stays a key and is left to the checks
    // below.
    if (field.isEmpty() && !keys.isEmpty()) continue;
    IndexKey key{field, false};
    const qsizetype desc = field.indexOf(QStringLiteral(" DESC"));
    if (desc >= 0) {
      // Cuts out the five characters of " DESC": "Lap DESC" has desc = 3, so first(3) gives "Lap"
      // and sliced(8) nothing.
      key.field = field.first(desc) + field.sliced(desc + 5);
      key.descending = true;
    }
    keys.append(key);
  }

  // An index that already has exactly these fields, directions and case option serves.
  QStringList names;
  {
    Statement list(Database, QStringLiteral("SELECT name FROM pragma_index_list(?)"));
    list.BindText(1, Table);
    while (list.Step()) names.append(list.Text(0));
  }
  for (const QString& name : names) {
    // key = 1 leaves out the extra columns, such as the rowid, that SQLite appends to an index.
    Statement info(Database,
                   QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"));
    info.BindText(1, name);
    qsizetype matched = 0;
    bool same = true;
    while (info.Step()) {
      // The size test comes first, guarding keys[matched]. For the single key Lap, an index on Lap
      // and Driver fails here at its second column; an index with too few columns fails the count
      // after the loop.
      same = same && matched < keys.size() && info.Text(0).compare(keys[matched].field, Qt::CaseInsensitive) == 0 &&
             (info.Int(1) != 0) == keys[matched].descending &&
             info.Text(2).compare(QStringLiteral("NOCASE"), Qt::CaseInsensitive) == 0;
      ++matched;
    }
    if (same && matched == keys.size()) return name;
  }

  // SQLite would take an unknown quoted name as a text constant and index that.
  QStringList columnNames;
  {
    // A table that does not exist gives no rows, so its fields are reported as not found.
    Statement info(Database, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    info.BindText(1, Table);
    while (info.Step()) columnNames.append(info.Text(0));
  }
  for (const IndexKey& key : keys)
    if (!columnNames.contains(key.field, Qt::CaseInsensitive))
      throw EInOutError(QStringLiteral("Field %1 not found in table %2").arg(key.field, Table));

  QString name = QStringLiteral("IX_") + Table;
  QStringList columns;
  for (const IndexKey& key : keys) {
    // Table Laps with "Lap DESC" and "Driver" gives IX_Laps_Lap_D_Driver_A.
    name += u'_' + key.field + (key.descending ? QStringLiteral("_D") : QStringLiteral("_A"));
    columns.append(SqliteQuote(key.field) + QStringLiteral(" COLLATE NOCASE") +
                   (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
  }
  // One arg() call with three values substitutes in a single pass, so a "%1" inside a name is left
  // alone.
  Exec(Database, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                     .arg(SqliteQuote(name), SqliteQuote(Table), columns.join(QStringLiteral(", "))));
  return name;
}
