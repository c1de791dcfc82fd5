/*
 * Turns imported rows into SQLite writes and tunes the connection around a bulk load. Values set
 * for a row go into a flat array of cells. From there they are bound to a statement cached by the
 * connection, either one row at a time or as a multi-row INSERT that falls back to single rows
 * when it fails. Setters fill the current row and Run completes it, so rows still held at the end
 * of a batched load reach the table only through a final Flush. Two helpers work beside this: one
 * drops and rebuilds non-unique indexes, the other enlarges the page cache for its own lifetime.
 */
#include "store/CsvImportSupport.h"

#include <algorithm>
#include <optional>

namespace {

// Texts are stored as UTF-8: the usual plain ASCII text is copied unit by unit into the buffer, which
// keeps its capacity.
void ToUtf8(QStringView text, QByteArray& buffer) {
  const qsizetype size = text.size();
  buffer.resize(size);
  char* out = buffer.data();
  const char16_t* in = text.utf16();
  for (qsizetype i = 0; i < size; ++i) {
    // One byte per UTF-16 unit holds only for ASCII. The first other unit discards what was copied
    // and converts the whole text again.
    if (in[i] >= 0x80) {
      buffer = text.toUtf8();
      return;
    }
    out[i] = char(in[i]);
  }
}

// Parameters of a statement: SQLite's own default limit.
constexpr int kMaxParameters = 999;

}  // namespace

CsvTableStatement::CsvTableStatement(SqliteTable* table, const QStringList& columns, Kind kind, int batchRows)
    : table_(table), columnCount_(int(columns.size())), widths_(columns.size(), 0) {
  update_ = kind == Kind::UpdateByRowId;
  // Every cell takes one parameter, so 20 columns allow at most 999 / 20 = 49 rows per statement.
  // The inner max avoids a division by zero without columns, the outer one still allows one row
  // beyond 999 columns.
  batchRows_ = update_ ? 1 : std::clamp(batchRows, 1, std::max(kMaxParameters / std::max(columnCount_, 1), 1));
  cells_.resize(size_t(batchRows_) * size_t(columnCount_));
  if (!table_) return;
  QStringList names;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    widths_[i] = table_->TextLimit(columns[i]);
    names << SqliteQuote(columns[i]);
  }
  if (!update_) {
    columnList_ = names.join(QStringLiteral(", "));
  } else {
    QStringList sets;
    // The parameters are numbered to match Execute: with three columns the values are ?1 to ?3 and
    // the row id is ?4.
    for (qsizetype i = 0; i < names.size(); ++i) sets << names[i] + QStringLiteral(" = ?%1").arg(i + 1);
    updateSql_ = QStringLiteral("UPDATE ") + table_->QualifiedName() + QStringLiteral(" SET ") +
                 sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?%1").arg(columns.size() + 1);
  }
}

CsvTableStatement::Cell& CsvTableStatement::Slot(int column) {
  if (column < 0 || column >= columnCount_) throw ERangeError(QStringLiteral("Column %1 out of range").arg(column));
  // The row being filled follows the held ones: with 5 columns and 2 rows held, column 3 is cell
  // 13. Flush resets heldRows_ when the batch is full, which keeps this index inside cells_.
  return cells_[size_t(heldRows_) * size_t(columnCount_) + size_t(column)];
}

CsvTableStatement& CsvTableStatement::Set(int column, const QString& text) {
  Cell& slot = Slot(column);
  if (text.isNull()) {
    slot.type = Cell::Type::Null;
    return *this;
  }
  slot.type = Cell::Type::Text;
  QStringView cut(text);
  const int width = widths_[size_t(column)];
  // The width counts UTF-16 units, not bytes; zero or less means no limit.
  if (width > 0 && cut.size() > width) {
    cut = cut.left(width);
    // A cut between the two halves of a surrogate pair would leave an invalid character, so the
    // text then ends one unit shorter than the width.
    if (cut.back().isHighSurrogate()) cut.chop(1);
  }
  ToUtf8(cut, slot.bytes);
  return *this;
}

CsvTableStatement& CsvTableStatement::SetInteger(int column, int64_t value) {
  Cell& slot = Slot(column);
  slot.type = Cell::Type::Integer;
  slot.integer = value;
  return *this;
}

CsvTableStatement& CsvTableStatement::Set(int column, double value) {
  Cell& slot = Slot(column);
  slot.type = Cell::Type::Float;
  slot.real = value;
  return *this;
}

CsvTableStatement& CsvTableStatement::Set(int column, const SqliteValue& value) {
  // Each alternative of the variant goes to the matching setter, so a text is cut to its width
  // here too, while a blob is stored whole.
  struct Setter {
    CsvTableStatement& row;
    int column;
    void operator()(std::monostate) const { row.Slot(column).type = Cell::Type::Null; }
    void operator()(int32_t v) const { row.SetInteger(column, v); }
    void operator()(int64_t v) const { row.SetInteger(column, v); }
    void operator()(double v) const { row.Set(column, v); }
    void operator()(const QString& v) const { row.Set(column, v); }
    void operator()(const QByteArray& v) const {
      Cell& slot = row.Slot(column);
      slot.type = Cell::Type::Blob;
      slot.bytes = v;
    }
  };
  std::visit(Setter{*this, column}, static_cast<const SqliteValue::Variant&>(value));
  return *this;
}

SqliteStatement& CsvTableStatement::StatementFor(int rows) {
  SqliteDatabase& db = table_->Database();
  // The cached pointers belong to one generation of the connection; once that changes they must
  // not be used and are looked up afresh.
  if (generation_ != db.Generation()) {
    statements_.clear();
    generation_ = db.Generation();
  }
  // The index is the row count itself, so entry 0 stays unused. A full batch, a shorter last one
  // and the single-row fallback each get their own statement.
  if (statements_.size() < size_t(rows) + 1) statements_.resize(size_t(rows) + 1, nullptr);
  SqliteStatement*& statement = statements_[size_t(rows)];
  if (!statement) {
    QString sql;
    if (update_) {
      sql = updateSql_;
    } else {
      QString marks = QStringLiteral("(?");
      for (int c = 1; c < columnCount_; ++c) marks += QStringLiteral(", ?");
      marks += u')';
      sql = QStringLiteral("INSERT INTO ") + table_->QualifiedName() + QStringLiteral(" (") + columnList_ +
            QStringLiteral(") VALUES ") + marks;
      for (int r = 1; r < rows; ++r) sql += QStringLiteral(", ") + marks;
    }
    statement = &db.Cached(sql);
  }
  return *statement;
}

void CsvTableStatement::BindRow(SqliteStatement& st, int firstParameter, const Cell* row) {
  for (int c = 0; c < columnCount_; ++c) {
    const Cell& cell = row[c];
    const int index = firstParameter + c;
    switch (cell.type) {
      case Cell::Type::Null: st.BindNull(index); break;
      case Cell::Type::Integer: st.BindInt64(index, cell.integer); break;
      case Cell::Type::Float: st.BindDouble(index, cell.real); break;
      case Cell::Type::Text: st.BindUtf8Static(index, cell.bytes.constData(), cell.bytes.size()); break;
      case Cell::Type::Blob: st.BindBlob(index, cell.bytes); break;
    }
  }
}

void CsvTableStatement::Execute(SqliteStatement& st, int rows, const Cell* firstRow, int64_t rowId) {
  // The statement outlives this object in the connection's cache: it never keeps pointers into the cells.
  struct Unbind {
    // Declared before the first bind, so a bind that throws is cleaned up as well. The destructor
    // swallows exceptions because one escaping while another unwinds would end the program.
    SqliteStatement& st;
    ~Unbind() {
      try {
        st.Reset();
        st.ClearBindings();
      } catch (const Exception&) {}
    }
  } unbind{st};
  st.Reset();  // after a row that failed
  // Parameters count from 1 across the rows: with 3 columns, the third row (r = 2) starts at
  // parameter 7.
  for (int r = 0; r < rows; ++r) BindRow(st, r * columnCount_ + 1, firstRow + size_t(r) * size_t(columnCount_));
  if (update_) st.BindInt64(columnCount_ + 1, rowId);
  st.Execute();
}

void CsvTableStatement::ClearRows(int rows) {
  // Only the type is reset: the buffers keep their capacity, and a column not set in the next row
  // is written as NULL.
  for (size_t i = 0; i < size_t(rows) * size_t(columnCount_); ++i) cells_[i].type = Cell::Type::Null;
}

void CsvTableStatement::Run(int64_t rowId) {
  if (!table_) return;
  if (!update_ && batchRows_ > 1) {
    // Counting the row is enough to hold it, as Slot then points at the next one. Unbatched rows
    // run below, where a failure goes straight to the caller and not to OnRowFailed.
    if (++heldRows_ == batchRows_) Flush();
    return;
  }
  SqliteStatement& st = StatementFor(1);
  // The values go however the statement ends, so that a failing row leaves none behind for the next.
  struct ClearRow {
    CsvTableStatement& self;
    ~ClearRow() { self.ClearRows(1); }
  } clearRow{*this};
  Execute(st, 1, cells_.data(), rowId);
}

void CsvTableStatement::Flush() {
  const int rows = heldRows_;
  if (!table_ || rows == 0) return;
  // Reset before anything can throw, so that the next row starts at the first cells whatever
  // happens; the local count still covers the rows being written.
  heldRows_ = 0;
  try {
    Execute(StatementFor(rows), rows, cells_.data());
    ClearRows(rows);
    return;
  } catch (const Exception&) {
    // One statement inserts all of its rows or none: the rows go one by one, so that only a bad one
    // is lost.
  }
  struct ClearAll {
    CsvTableStatement& self;
    int rows;
    ~ClearAll() { self.ClearRows(rows); }
  } clearAll{*this, rows};
  SqliteStatement& st = StatementFor(1);
  for (int r = 0; r < rows; ++r) {
    try {
      Execute(st, 1, &cells_[size_t(r) * size_t(columnCount_)]);
    } catch (const Exception& e) {
      if (!OnRowFailed) throw;
      OnRowFailed(e);
    }
  }
}

DeferredIndexes::DeferredIndexes(SqliteDatabase& db, const std::vector<Load>& loads) : db_(db) {
  for (const Load& load : loads) {
    SqliteTable* table = load.table;
    if (!table || load.newRows <= 0) continue;
    {
      // The highest row id stands for the rows held (never fewer): found at once, where a count reads them all.
      SqliteStatement st(db_, QStringLiteral("SELECT max(rowid) FROM ") + table->QualifiedName());
      // With 1000 new rows, a highest row id of 4000 still drops the indexes and 4001 keeps them.
      if (st.Step() && st.Int64(0) > load.newRows * 4) continue;
    }
    // The list is collected first and its query ended, since SQLite refuses to drop an index while
    // a statement is still reading.
    std::vector<DroppedIndex> indexes;
    {
      // An index without SQL text is one SQLite made itself for a constraint, and it can't be
      // dropped.
      SqliteStatement st(db_, QStringLiteral("SELECT m.name, m.sql FROM ") + SqliteQuote(table->Schema()) +
                                  QStringLiteral(".sqlite_master AS m JOIN pragma_index_list(?1, ?2) AS l "
                                                 "ON l.name = m.name WHERE m.type = 'index' AND l.\"unique\" = 0 "
                                                 "AND m.sql IS NOT NULL"));
      st.BindText(1, table->TableName());
      st.BindText(2, table->Schema());
      while (st.Step()) indexes.push_back({table->Schema(), st.Text(0), st.Text(1)});
    }
    for (DroppedIndex& index : indexes) {
      db_.Exec(QStringLiteral("DROP INDEX ") + SqliteQuote(index.schema) + u'.' + SqliteQuote(index.name));
      // Recorded only after the drop succeeded, so Restore handles just the indexes that are
      // really gone.
      dropped_.push_back(std::move(index));
    }
  }
}

void DeferredIndexes::Restore() {
  std::optional<EDatabaseError> firstFailure;
  for (const DroppedIndex& index : dropped_) {
    try {
      // The load may have made one of them itself meanwhile.
      SqliteStatement exists(db_,
                             QStringLiteral("SELECT 1 FROM ") + SqliteQuote(index.schema) +
                                 QStringLiteral(".sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE"));
      exists.BindText(1, index.name);
      if (exists.Step()) continue;
      db_.Exec(index.definition);
    } catch (const EDatabaseError& e) {
      // Later failures are not reported, but the loop goes on so that as many indexes as possible
      // come back.
      if (!firstFailure)
        firstFailure.emplace(
            QStringLiteral("The index ") + index.name + QStringLiteral(" could not be made again: ") + e.Message(),
            e.Code());
    }
  }
  if (firstFailure) throw EDatabaseError(*firstFailure);
}

QStringList DeferredIndexes::Dropped() const {
  QStringList names;
  for (const DroppedIndex& index : dropped_) names << index.name;
  return names;
}

namespace {

// In KiB, as a negative cache_size takes it.
constexpr int64_t kLoadCacheKiB = 256 * 1024;

}  // namespace

LoadPageCache::LoadPageCache(SqliteDatabase* db) {
  if (!db || !db->IsOpen()) return;
  try {
    SqliteStatement size(*db, QStringLiteral("PRAGMA cache_size"));
    if (!size.Step()) return;
    previous_ = size.Int64(0);
    db->Exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kLoadCacheKiB));
    // Set last: a null db_ tells the destructor that the cache size was never changed. The
    // connection isn't owned and must outlive this object.
    db_ = db;
  } catch (const EDatabaseError&) {
    // The load runs as well with the cache it has, only slower.
  }
}

LoadPageCache::~LoadPageCache() {
  if (!db_ || !db_->IsOpen()) return;
  try {
    // The old value goes back with its sign, so a size in KiB (negative) or in pages (positive)
    // keeps its meaning.
    db_->Exec(QStringLiteral("PRAGMA cache_size = %1").arg(previous_));
  } catch (const EDatabaseError&) {
    // A connection that refuses the pragma keeps the larger cache; it lets go of it when it closes.
  }
}
