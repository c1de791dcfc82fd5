/*
 * Wraps a prepared SQLite statement: Prepare compiles one SQL text, the Bind functions fill its
 * parameters, Step runs it row by row, and the column getters read the current row. SQLite's
 * errors come out as EDatabaseError, through the database's Check or from Step. After stepping,
 * Reset must come before new bindings, as SQLite refuses to bind on a running statement; the old
 * bindings outlive it. Short ASCII texts lie in a buffer of the statement, which must live as long
 * as the bindings that point into it.
 */
#include "platform/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

SqliteStatement::SqliteStatement(SqliteDatabase& db, const QString& sql, bool persistent) {
  Prepare(db, sql, persistent);
}

SqliteStatement::~SqliteStatement() { Finalize(); }

// The buffer's address does not change when its pointer is moved, so texts bound without a copy
// stay valid in the new owner. The source ends unprepared and finalizes nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), ascii_(std::move(other.ascii_)), asciiParameters_(other.asciiParameters_) {
  other.stmt_ = nullptr;
  other.asciiParameters_ = 0;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The old statement goes first, while the buffer its bindings point into is still there.
    Finalize();
    db_ = other.db_;
    stmt_ = other.stmt_;
    ascii_ = std::move(other.ascii_);
    asciiParameters_ = other.asciiParameters_;
    other.stmt_ = nullptr;
    other.asciiParameters_ = 0;
  }
  return *this;
}

void SqliteStatement::Prepare(SqliteDatabase& db, const QString& sql, bool persistent) {
  Finalize();
  db_ = &db;
  // Writes still queued may make the tables that this text names, so they are committed before it
  // is compiled.
  db.SyncWrites();
  const QByteArray text = sql.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db.Handle(), text.constData(), int(text.size()),
                                    persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, &tail);
  db.Check(rc, QString());
  // SQLite accepts a text of blanks or comments alone and gives no statement for it.
  if (!stmt_) throw EDatabaseError(QStringLiteral("Empty statement: ") + sql);
  if (tail && *tail) {
    // A second statement would be silently ignored: refuse it.
    const QByteArray rest = QByteArray(tail).trimmed();
    // "SELECT 1; " and "SELECT 1;;" pass; "SELECT 1; SELECT 2" does not, nor does a comment after
    // the semicolon.
    if (!rest.isEmpty() && rest != ";") {
      Finalize();
      throw EDatabaseError(QStringLiteral("More than one statement: ") + sql);
    }
  }
}

void SqliteStatement::Finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  // Zero makes the next BindTextView take a buffer sized for the next statement's parameters.
  asciiParameters_ = 0;
}

void SqliteStatement::RequirePrepared() const {
  if (!stmt_) throw EDatabaseError(QStringLiteral("Statement is not prepared"));
}

int SqliteStatement::ParameterCount() const {
  RequirePrepared();
  return sqlite3_bind_parameter_count(stmt_);
}

int SqliteStatement::ParameterIndex(const QString& name) const {
  RequirePrepared();
  const int index = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
  if (index <= 0) throw EDatabaseError(QStringLiteral("No parameter ") + name);
  return index;
}

namespace {

EDatabaseError ParameterOutOfRange(int index) {
  return EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
}

}  // namespace

void SqliteStatement::CheckParameter(int index) const {
  RequirePrepared();
  if (index < 1 || index > sqlite3_bind_parameter_count(stmt_)) throw ParameterOutOfRange(index);
}

void SqliteStatement::CheckBind(int resultCode, int index) const {
  if (resultCode == SQLITE_OK) return;
  // SQLite refuses an index out of range itself: asking for the count before every bind of a
  // drain's millions would cost more than the bind.
  if (resultCode == SQLITE_RANGE) throw ParameterOutOfRange(index);
  db_->Check(resultCode, QStringLiteral("bind"));
}

void SqliteStatement::BindNull(int index) {
  RequirePrepared();
  CheckBind(sqlite3_bind_null(stmt_, index), index);
}

void SqliteStatement::BindInt32(int index, int32_t value) {
  RequirePrepared();
  CheckBind(sqlite3_bind_int(stmt_, index, value), index);
}

void SqliteStatement::BindInt64(int index, int64_t value) {
  RequirePrepared();
  CheckBind(sqlite3_bind_int64(stmt_, index, value), index);
}

void SqliteStatement::BindDouble(int index, double value) {
  RequirePrepared();
  CheckBind(sqlite3_bind_double(stmt_, index, value), index);
}

void SqliteStatement::BindText(int index, const QString& value) {
  if (value.isNull()) {
    BindNull(index);
    return;
  }
  BindTextView(index, value);
}

void SqliteStatement::BindTextView(int index, QStringView value) {
  RequirePrepared();
  // The buffer is made at the first text bind, with 128 bytes per parameter: three parameters take
  // 384 bytes, and the second one's place is bytes 128 to 255.
  if (asciiParameters_ == 0) {
    asciiParameters_ = sqlite3_bind_parameter_count(stmt_);
    ascii_.reset(new char[size_t(std::max(asciiParameters_, 1)) * kShortText]);
  }
  // Checked before any byte is written, since the index also picks the place in the buffer.
  if (index < 1 || index > asciiParameters_) throw ParameterOutOfRange(index);
  // Short ASCII (car numbers, flags, names) is the same bytes in UTF-8, the encoding of our files:
  // bound as such, SQLite need not convert it to UTF-8 in a buffer of its own at every step. The
  // bytes stay in the parameter's own place until it is bound again, so SQLite need not copy them
  // either (a day's drain binds millions of texts).
  const qsizetype size = value.size();
  if (size <= kShortText) {
    char* bytes = ascii_.get() + size_t(index - 1) * kShortText;
    const char16_t* units = value.utf16();
    char16_t all = 0;
    for (qsizetype i = 0; i < size; ++i) {
      // The units are joined by OR, so a single one of 0x80 or above shows in the result: "é"
      // (0xE9) sends the whole text down the UTF-16 way below, whatever was already copied.
      all |= units[i];
      bytes[i] = char(units[i]);
    }
    if (all < 0x80) {
      // The pointer must not be null even for an empty text, as SQLite binds NULL for a null
      // pointer.
      CheckBind(sqlite3_bind_text(stmt_, index, size > 0 ? bytes : "", int(size), SQLITE_STATIC), index);
      return;
    }
  }
  // SQLite takes the length in bytes as an int: above 1073741823 units, twice the count would not
  // fit.
  if (size > std::numeric_limits<int>::max() / qsizetype(sizeof(char16_t)))
    throw ERangeError(QStringLiteral("Text too long to bind"));
  CheckBind(sqlite3_bind_text16(stmt_, index, value.utf16(), int(size * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT),
            index);
}

void SqliteStatement::BindUtf8Static(int index, const char* data, qsizetype size) {
  CheckParameter(index);
  if (size < 0 || size > std::numeric_limits<int>::max()) throw ERangeError(QStringLiteral("Text too long to bind"));
  // An empty text is bound as "", so even null data with size 0 stores a text and not NULL.
  CheckBind(sqlite3_bind_text(stmt_, index, size > 0 ? data : "", int(size), SQLITE_STATIC), index);
}

void SqliteStatement::BindBlob(int index, const QByteArray& value) {
  CheckParameter(index);
  CheckBind(sqlite3_bind_blob64(stmt_, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT),
            index);
}

void SqliteStatement::Bind(int index, const SqliteValue& value) {
  struct Binder {
    SqliteStatement& st;
    int index;
    void operator()(std::monostate) const { st.BindNull(index); }
    void operator()(int32_t v) const { st.BindInt32(index, v); }
    void operator()(int64_t v) const { st.BindInt64(index, v); }
    void operator()(double v) const { st.BindDouble(index, v); }
    void operator()(const QString& v) const { st.BindText(index, v); }
    void operator()(const QByteArray& v) const { st.BindBlob(index, v); }
  };
  // The alternative held picks the overload, so each value keeps its storage class; a null QString
  // still becomes NULL through BindText.
  std::visit(Binder{*this, index}, value);
}

void SqliteStatement::ClearBindings() {
  RequirePrepared();
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::Step() {
  RequirePrepared();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The statement's own error is the one to report; reset it so it can run again.
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_->Handle()));
  sqlite3_reset(stmt_);
  throw EDatabaseError(message, rc);
}

void SqliteStatement::Execute() {
  // Rows, if any come, are passed over. A failing Step has reset the statement before it throws.
  while (Step()) {}
  Reset();
}

void SqliteStatement::Reset() {
  RequirePrepared();
  // The result repeats the error of the last step, which Step has already raised, so it is not
  // looked at.
  sqlite3_reset(stmt_);
}

int SqliteStatement::ColumnCount() const {
  RequirePrepared();
  return sqlite3_column_count(stmt_);
}

void SqliteStatement::CheckColumn(int column) const {
  RequirePrepared();
  if (column < 0 || column >= sqlite3_column_count(stmt_))
    throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(column));
}

QString SqliteStatement::ColumnName(int column) const {
  CheckColumn(column);
  return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

int SqliteStatement::ColumnIndex(const QString& name) const {
  RequirePrepared();
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    if (name.compare(QString::fromUtf8(sqlite3_column_name(stmt_, i)), Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

int SqliteStatement::RequireColumn(const QString& name) const {
  const int index = ColumnIndex(name);
  if (index < 0) throw EDatabaseError(QStringLiteral("No column ") + name);
  return index;
}

bool SqliteStatement::IsNull(int column) const {
  CheckColumn(column);
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int32_t ColumnInt32(int64_t value, const QString& column) {
  // 2147483647 passes, 2147483648 raises.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw ERangeError(QStringLiteral("Value %1 of column %2 is out of range").arg(value).arg(column));
  return int32_t(value);
}

int32_t SqliteStatement::Int32(int column) const {
  const int64_t value = Int64(column);
  // The name is looked up only for the complaint.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return ColumnInt32(value, ColumnName(column));
  return int32_t(value);
}

int64_t SqliteStatement::Int64(int column) const {
  CheckColumn(column);
  // SQLite converts what is stored: the text "12abc" reads as 12.
  return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::Double(int column) const {
  CheckColumn(column);
  return sqlite3_column_double(stmt_, column);
}

QString SqliteStatement::Text(int column) const {
  CheckColumn(column);
  // The text is asked for before its length: the first call converts the value to UTF-16, and the
  // second then counts the bytes of that form.
  const void* data = sqlite3_column_text16(stmt_, column);
  const int bytes = sqlite3_column_bytes16(stmt_, column);
  // The result is empty but not null, so passed to BindText it stores an empty text even where the
  // column held NULL. Value keeps the difference.
  if (!data || bytes <= 0) return QString(QLatin1String(""));
  return QString(reinterpret_cast<const QChar*>(data), bytes / int(sizeof(char16_t)));
}

int SqliteStatement::ColumnType(int column) const {
  CheckColumn(column);
  return sqlite3_column_type(stmt_, column);
}

QByteArrayView SqliteStatement::Utf8(int column) const {
  CheckColumn(column);
  const unsigned char* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  return QByteArrayView(reinterpret_cast<const char*>(data), sqlite3_column_bytes(stmt_, column));
}

QByteArray SqliteStatement::Blob(int column) const {
  CheckColumn(column);
  const void* data = sqlite3_column_blob(stmt_, column);
  const int bytes = sqlite3_column_bytes(stmt_, column);
  if (!data || bytes <= 0) return QByteArray();
  return QByteArray(static_cast<const char*>(data), bytes);
}

SqliteValue SqliteStatement::Value(int column) const {
  CheckColumn(column);
  // The type is asked before a getter can convert the value. Integers come back as int64_t
  // whatever their size, so a value bound as int32_t 7 is read as int64_t 7.
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return Int64(column);
    case SQLITE_FLOAT: return Double(column);
    case SQLITE_TEXT: return Text(column);
    case SQLITE_BLOB: return Blob(column);
    default: return std::monostate{};
  }
}
