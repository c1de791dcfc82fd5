/*
 * Reads and writes the rows of one table through SQL text built from column names. Empty,
 * DeleteMatching, Insert, Update and Post ask WritesQueued and, if it holds, hand a copy of their
 * arguments to Write and return at once; otherwise they run on this connection. Locate, Insert and
 * Update go through Shape, which keeps a cached statement and the text limits for a list of column
 * names, and fall back to BindRow while the table has no columns to read. LoadColumns serves both
 * ways and drops the shapes when it reads the columns again. RecordCount and Select share the
 * filter.
 */
#include "platform/SqliteTable.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/SqliteWriter.h"

namespace {

// The one index name that OrderForIndex can resolve without a stored index, from the table's
// primary key.
const QString kPrimary = QStringLiteral("Primary");

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool ContainsName(const QStringList& names, const QString& name) {
  for (const QString& n : names)
    if (SameName(n, name)) return true;
  return false;
}

// "VARCHAR(20)" -> 20; types without a size -> 0.
int DeclaredSize(const QString& type) {
  // CHAR is searched anywhere in the type, so VARCHAR(20) and NCHAR(20) both give 20, while
  // DECIMAL(10) gives 0.
  static const QRegularExpression sized(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = sized.match(type);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace

QString SqliteFieldTypeSql(const SqliteFieldDef& field) {
  switch (field.type) {
    // The word must be exactly INTEGER: only an INTEGER PRIMARY KEY is the row id itself in
    // SQLite, and AUTOINCREMENT is allowed on nothing else.
    case SqliteFieldType::AutoInc: return QStringLiteral("INTEGER");
    case SqliteFieldType::String: return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case SqliteFieldType::Int32: return QStringLiteral("INTEGER");
    case SqliteFieldType::Int64: return QStringLiteral("BIGINT");
    case SqliteFieldType::Float: return QStringLiteral("DOUBLE");
    case SqliteFieldType::DateTime: return QStringLiteral("DATETIME");
  }
  return QString();
}

SqliteTable::SqliteTable(SqliteDatabase& db, const QString& tableName, const QString& schema)
    : db_(db), tableName_(tableName), schema_(schema) {}

QString SqliteTable::QualifiedName() const { return SqliteQuote(schema_) + QLatin1Char('.') + SqliteQuote(tableName_); }

void SqliteTable::Rebind(const QString& tableName, const QString& schema) {
  tableName_ = tableName;
  schema_ = schema;
  activeIndex_.clear();
  orderBy_.clear();
  ClearFilter();
  // The next LoadColumns then also drops the row shapes, whose statements still name the old
  // table.
  columnsLoaded_ = false;
}

bool SqliteTable::Exists() const { return db_.TableExists(tableName_, schema_); }

void SqliteTable::Create(const std::vector<SqliteFieldDef>& fields, const std::vector<SqliteIndexDef>& indexes) {
  QStringList columns;
  for (const SqliteFieldDef& field : fields) {
    QString column = SqliteQuote(field.name) + QLatin1Char(' ') + SqliteFieldTypeSql(field);
    if (field.type == SqliteFieldType::AutoInc) column += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    columns << column;
  }
  // Table and indexes come together: when an index fails, the table is rolled back with it.
  SqliteTransaction transaction(db_);
  db_.Exec(QStringLiteral("CREATE TABLE ") + QualifiedName() + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
  columnsLoaded_ = false;
  for (const SqliteIndexDef& index : indexes) {
    // A primary index on the auto-increment column is the row id: SQLite keeps it already.
    const bool onAutoInc = index.primary && index.fields.size() == 1 &&
                           std::any_of(fields.begin(), fields.end(), [&](const SqliteFieldDef& f) {
                             return f.type == SqliteFieldType::AutoInc && SameName(f.name, index.fields.front());
                           });
    // An index of more than one field is made even when it starts with the auto-increment column.
    if (!onAutoInc) AddIndex(index);
  }
  transaction.Commit();
}

// Index "Car" of table "Laps" is stored as "Laps_Car"; the functions that make, drop or look up an
// index all go through this.
QString SqliteTable::IndexStoredName(const QString& indexName) const {
  // Index names share one name space per database in SQLite: the table's name keeps them apart.
  return tableName_ + QLatin1Char('_') + indexName;
}

QString SqliteTable::IndexColumnsSql(const SqliteIndexDef& index) const {
  QStringList parts;
  for (const QString& field : index.fields) {
    QString part = SqliteQuote(field);
    if (ContainsName(index.descendingFields, field)) part += QStringLiteral(" DESC");
    parts << part;
  }
  return parts.join(QStringLiteral(", "));
}

QString SqliteTable::CreateIndexSql(const SqliteIndexDef& index, bool ifMissing) const {
  if (index.fields.isEmpty()) throw EDatabaseError(QStringLiteral("Index %1 has no fields").arg(index.name));
  // SQLite wants the schema before the index name and the table bare, as in CREATE UNIQUE INDEX
  // "main"."Laps_Car" ON "Laps" ("Car"). Only a primary index is made unique.
  return QStringLiteral("CREATE %1INDEX %2")
             .arg(index.primary ? QStringLiteral("UNIQUE ") : QString(),
                  ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString()) +
         SqliteQuote(schema_) + QLatin1Char('.') + SqliteQuote(IndexStoredName(index.name)) + QStringLiteral(" ON ") +
         SqliteQuote(tableName_) + QStringLiteral(" (") + IndexColumnsSql(index) + QLatin1Char(')');
}

void SqliteTable::AddIndex(const SqliteIndexDef& index) { db_.Exec(CreateIndexSql(index, false)); }

// SQLite compares the name alone: an index of that name over other columns stays as it is.
void SqliteTable::AddIndexIfMissing(const SqliteIndexDef& index) { db_.Exec(CreateIndexSql(index, true)); }

void SqliteTable::DropIndexIfExists(const QString& indexName) {
  db_.Exec(QStringLiteral("DROP INDEX IF EXISTS ") + SqliteQuote(schema_) + QLatin1Char('.') +
           SqliteQuote(IndexStoredName(indexName)));
}

// A primary index that Create left out, because the row id serves for it, is not found here.
bool SqliteTable::HasIndex(const QString& indexName) const {
  SqliteStatement st(db_, QStringLiteral("SELECT 1 FROM ") + SqliteQuote(schema_) +
                              QStringLiteral(".sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                             "COLLATE NOCASE AND name = ?2 COLLATE NOCASE"));
  st.BindText(1, tableName_);
  st.BindText(2, IndexStoredName(indexName));
  return st.Step();
}

bool SqliteTable::WritesQueued() const {
  // Temp tables belong to the connection that made them, so writes to them run here even while the
  // others are queued.
  return db_.QueuesWrites() && schema_.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0;
}

void SqliteTable::Empty() {
  if (WritesQueued()) return Write([](SqliteTable& table) { table.Empty(); });
  SqliteTransaction transaction(db_);
  db_.Exec(QStringLiteral("DELETE FROM ") + QualifiedName());
  // The sequence table exists only once the schema has had an AUTOINCREMENT table. Without its row
  // there, the numbering starts from 1 again.
  if (db_.TableExists(QStringLiteral("sqlite_sequence"), schema_)) {
    SqliteStatement st(db_, QStringLiteral("DELETE FROM ") + SqliteQuote(schema_) +
                                QStringLiteral(".sqlite_sequence WHERE name = ?1 COLLATE NOCASE"));
    st.BindText(1, tableName_);
    st.Execute();
  }
  transaction.Commit();
}

int SqliteTable::DeleteMatching(const SqliteRow& keys) {
  if (WritesQueued()) {
    Write([keys](SqliteTable& table) { table.DeleteMatching(keys); });
    // The count is not known until the writer has run the delete.
    return 0;
  }
  // Empty keys give no WHERE clause, so every row is deleted.
  SqliteStatement& st = db_.Cached(QStringLiteral("DELETE FROM ") + QualifiedName() + KeyCondition(keys));
  BindRow(st, keys, 1);
  st.Execute();
  return db_.Changes();
}

void SqliteTable::LoadColumns() const {
  // A new generation means another connection, where the table may have other columns.
  if (columnsLoaded_ && columnsGeneration_ == db_.Generation()) return;
  columns_.clear();
  SqliteStatement st(db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2) ORDER BY cid"));
  st.BindText(1, tableName_);
  st.BindText(2, schema_);
  while (st.Step()) columns_.push_back({st.Text(0), DeclaredSize(st.Text(1))});
  // Row shapes hold sizes and statements of the columns read before (another connection, or a
  // table made again): they go with them.
  for (std::vector<RowShape>& shapes : shapes_) shapes.clear();
  // A table that does not exist yet is looked at again once it does.
  columnsLoaded_ = !columns_.empty();
  columnsGeneration_ = db_.Generation();
}

const SqliteTable::ColumnInfo* SqliteTable::FindColumn(const QString& column) const {
  LoadColumns();
  for (const ColumnInfo& info : columns_)
    if (SameName(info.name, column)) return &info;
  return nullptr;
}

QStringList SqliteTable::ColumnNames() const {
  LoadColumns();
  QStringList names;
  for (const ColumnInfo& info : columns_) names << info.name;
  return names;
}

bool SqliteTable::HasColumn(const QString& column) const { return FindColumn(column) != nullptr; }

int SqliteTable::FieldSize(const QString& column) const {
  const ColumnInfo* info = FindColumn(column);
  // 0 stands both for a column without a declared size and for one the table does not have.
  return info ? info->size : 0;
}

// Only one-character columns are cut: "AB" goes into a VARCHAR(1) as "A", while 30 characters go
// into a VARCHAR(20) whole. 0 means no limit.
int SqliteTable::TextLimit(const QString& column) const { return FieldSize(column) == 1 ? 1 : 0; }

QString SqliteTable::OrderForIndex(const QString& indexName) const {
  QStringList parts;
  // key = 1 leaves out the columns SQLite adds to the index itself, such as the row id.
  SqliteStatement st(db_, QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?1, ?2) "
                                         "WHERE key = 1 ORDER BY seqno"));
  st.BindText(1, IndexStoredName(indexName));
  st.BindText(2, schema_);
  while (st.Step()) {
    // A part that is an expression has no column name to order by.
    if (st.IsNull(0)) continue;
    parts << SqliteQuote(st.Text(0)) + (st.Int32(1) ? QStringLiteral(" DESC") : QString());
  }
  if (parts.isEmpty() && SameName(indexName, kPrimary)) {
    // The primary index on the auto-increment column is the table's primary key.
    SqliteStatement pk(db_, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk > 0 ORDER BY pk"));
    pk.BindText(1, tableName_);
    pk.BindText(2, schema_);
    while (pk.Step()) parts << SqliteQuote(pk.Text(0));
  }
  if (parts.isEmpty()) throw EDatabaseError(QStringLiteral("Table %1 has no index %2").arg(tableName_, indexName));
  return parts.join(QStringLiteral(", "));
}

void SqliteTable::SetActiveIndex(const QString& indexName) {
  // OrderForIndex raises before either field is set, so an unknown index leaves the former order
  // in place.
  orderBy_ = indexName.isEmpty() ? QString() : OrderForIndex(indexName);
  activeIndex_ = indexName;
}

void SqliteTable::SetIndexFields(const QStringList& fields) {
  QStringList parts;
  // Each field is quoted as one whole name, so "Lap DESC" would be taken for a column and not a
  // direction.
  for (const QString& field : fields) parts << SqliteQuote(field.trimmed());
  orderBy_ = parts.join(QStringLiteral(", "));
  activeIndex_.clear();
}

void SqliteTable::SetOrderClause(const QString& orderSql, const QString& indexName) {
  // The clause goes into the SQL as given, so names in it must already be quoted where needed. The
  // index name is only recorded, not looked up.
  orderBy_ = orderSql;
  activeIndex_ = indexName;
}

QString SqliteTable::OrderBy() const {
  // Rows that compare equal keep the order they were written in.
  return orderBy_.isEmpty() ? QString() : orderBy_ + QStringLiteral(", rowid");
}

void SqliteTable::SetFilter(const QString& where, std::vector<SqliteValue> params) {
  // RecordCount and Select bind these by position: the first value to parameter 1, the second to
  // parameter 2.
  filter_ = where;
  filterParams_ = std::move(params);
}

void SqliteTable::ClearFilter() {
  filter_.clear();
  filterParams_.clear();
}

int64_t SqliteTable::RecordCount() const {
  QString sql = QStringLiteral("SELECT count(*) FROM ") + QualifiedName();
  if (!filter_.isEmpty()) sql += QStringLiteral(" WHERE (") + filter_ + QLatin1Char(')');
  SqliteStatement& st = db_.Cached(sql);
  for (size_t i = 0; i < filterParams_.size(); ++i) st.Bind(int(i) + 1, filterParams_[i]);
  st.Step();
  const int64_t count = st.Int64(0);
  // Reset ends the read, which the kept statement would otherwise hold open.
  st.Reset();
  return count;
}

namespace {

// A text cut to a column of `size` characters (0: unbounded), keeping surrogate pairs whole.
SqliteValue CutToSize(const SqliteValue& value, int size) {
  const QString* text = std::get_if<QString>(&value);
  if (!text || size <= 0 || text->size() <= size) return value;
  QString cut = text->left(size);
  // A cut in the middle of a pair leaves half a character: an emoji of two units cut to size 1
  // loses that half too and becomes an empty text.
  if (cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

}  // namespace

SqliteValue SqliteTable::CutToField(const QString& column, const SqliteValue& value) const {
  if (!std::holds_alternative<QString>(value)) return value;
  return CutToSize(value, TextLimit(column));
}

QString SqliteTable::KeyCondition(const SqliteRow& keys) const {
  if (keys.empty()) return QString();
  QStringList terms;
  // IS finds nulls as well, where = would match no row. Keys Car and Lap give WHERE "Car" IS ?1
  // AND "Lap" IS ?2.
  for (size_t i = 0; i < keys.size(); ++i) terms << SqliteQuote(keys[i].first) + QStringLiteral(" IS ?%1").arg(i + 1);
  return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void SqliteTable::BindRow(SqliteStatement& st, const SqliteRow& row, int firstIndex) const {
  // Keys are cut like the values: a key longer than its column must find the row it wrote.
  for (size_t i = 0; i < row.size(); ++i) st.Bind(firstIndex + int(i), CutToField(row[i].first, row[i].second));
}

namespace {

// Row shapes kept per kind of statement; a caller making ever new shapes starts the list again.
constexpr size_t kMaxShapes = 32;

}  // namespace

QString SqliteTable::ShapeSql(ShapeKind kind, const SqliteRow& row) const {
  switch (kind) {
    // Where several rows match, the one with the lowest row id is taken; empty keys match the
    // whole table.
    case ShapeKind::Locate:
      return QStringLiteral("SELECT rowid FROM ") + QualifiedName() + KeyCondition(row) +
             QStringLiteral(" ORDER BY rowid LIMIT 1");
    case ShapeKind::Update: {
      // A row that holds the values already is left as it is: written again, it would rewrite its
      // page and every index on a column set (a stint's row is set at every lap of its car). The
      // comparison takes the column's affinity as the stored value would, and compares texts by
      // their bytes, whatever the column's collation.
      QStringList sets;
      QStringList differs;
      for (size_t i = 0; i < row.size(); ++i) {
        const QString column = SqliteQuote(row[i].first);
        const QString mark = QStringLiteral("?%1").arg(i + 1);
        sets << column + QStringLiteral(" = ") + mark;
        // IS NOT counts a change from or to NULL as a difference, where <> would give NULL and
        // skip the row.
        differs << column + QStringLiteral(" IS NOT ") + mark + QStringLiteral(" COLLATE BINARY");
      }
      // The numbered marks let each value be bound once though it stands twice; the row id follows
      // them, as ?3 after two values.
      return QStringLiteral("UPDATE ") + QualifiedName() + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
             QStringLiteral(" WHERE rowid = ?%1 AND (").arg(row.size() + 1) + differs.join(QStringLiteral(" OR ")) +
             u')';
    }
    case ShapeKind::Insert: break;
  }
  QString sql = QStringLiteral("INSERT INTO ") + QualifiedName();
  if (row.empty()) return sql + QStringLiteral(" DEFAULT VALUES");
  QStringList names, marks;
  for (size_t i = 0; i < row.size(); ++i) {
    names << SqliteQuote(row[i].first);
    marks << QStringLiteral("?%1").arg(i + 1);
  }
  return sql + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
         marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

SqliteTable::RowShape* SqliteTable::Shape(ShapeKind kind, const SqliteRow& row) const {
  return FindShape(kind, row.size(), [&row](size_t i) -> const QString& { return row[i].first; });
}

SqliteTable::RowShape* SqliteTable::Shape(ShapeKind kind, std::span<const QString> names) const {
  return FindShape(kind, names.size(), [names](size_t i) -> const QString& { return names[i]; });
}

// Gives null while the table has no columns to read. The pointer is into a list that later calls
// of the same kind may grow or clear, so it is for use at once. Names are compared in order: Car,
// Lap and Lap, Car are two shapes.
template <class NameAt>
SqliteTable::RowShape* SqliteTable::FindShape(ShapeKind kind, size_t count, NameAt nameAt) const {
  db_.Handle();  // a closed connection has dropped its statements
  db_.SyncWrites();
  LoadColumns();
  if (!columnsLoaded_) return nullptr;
  std::vector<RowShape>& shapes = shapes_[static_cast<size_t>(kind)];
  for (RowShape& shape : shapes) {
    bool same = shape.names.size() == count;
    for (size_t i = 0; same && i < count; ++i) {
      // The writers name their columns by literals: most names share the shape's characters.
      const QString& name = nameAt(i);
      // Equal pointers and lengths mean equal texts, without a look at the characters.
      same = shape.names[i].constData() == name.constData() ? shape.names[i].size() == name.size()
                                                            : shape.names[i] == name;
    }
    if (!same) continue;
    // A hit does not go through Cached, which would have reset the statement.
    shape.statement->Reset();
    return &shape;
  }
  // Only the list is emptied: the statements belong to the connection's cache.
  if (shapes.size() >= kMaxShapes) shapes.clear();
  RowShape shape;
  SqliteRow columns;
  for (size_t i = 0; i < count; ++i) {
    shape.names.push_back(nameAt(i));
    // The limits are looked up once here, so that binding a row needs no search for its columns.
    shape.sizes.push_back(TextLimit(nameAt(i)));
    columns.emplace_back(nameAt(i), SqliteValue());
  }
  shape.statement = &db_.Cached(ShapeSql(kind, columns));
  shapes.push_back(std::move(shape));
  return &shapes.back();
}

// The row must have the shape's columns in the shape's order, as the limits are taken by position.
void SqliteTable::BindShaped(SqliteStatement& st, const RowShape& shape, const SqliteRow& row, int firstIndex) const {
  // Every parameter is bound at every use, so earlier bindings never leak into a row.
  for (size_t i = 0; i < row.size(); ++i) {
    const SqliteValue& value = row[i].second;
    const QString* text = std::get_if<QString>(&value);
    if (text && shape.sizes[i] > 0 && text->size() > shape.sizes[i]) {
      st.Bind(firstIndex + int(i), CutToSize(value, shape.sizes[i]));
    } else {
      st.Bind(firstIndex + int(i), value);
    }
  }
}

std::optional<int64_t> SqliteTable::Locate(const SqliteRow& keys) const {
  SqliteStatement* st = nullptr;
  if (RowShape* shape = Shape(ShapeKind::Locate, keys)) {
    st = shape->statement;
    BindShaped(*st, *shape, keys, 1);
  } else {
    st = &db_.Cached(ShapeSql(ShapeKind::Locate, keys));
    BindRow(*st, keys, 1);
  }
  std::optional<int64_t> found;
  if (st->Step()) found = st->Int64(0);
  // The read ends here, before Post goes on to write to the same table.
  st->Reset();
  return found;
}

int64_t SqliteTable::Insert(const SqliteRow& values) {
  if (WritesQueued()) {
    Write([values](SqliteTable& table) { table.Insert(values); });
    // The row id is not given until the writer inserts the row.
    return 0;
  }
  if (RowShape* shape = Shape(ShapeKind::Insert, values)) {
    BindShaped(*shape->statement, *shape, values, 1);
    shape->statement->Execute();
  } else {
    SqliteStatement& st = db_.Cached(ShapeSql(ShapeKind::Insert, values));
    BindRow(st, values, 1);
    st.Execute();
  }
  return db_.LastInsertId();
}

void SqliteTable::InsertPacked(std::span<const QString> columns, const PackedRow& row) {
  // The shorter of the two decides: five columns and three values insert the first three columns.
  const size_t count = std::min<size_t>(columns.size(), row.Size());
  columns = columns.first(count);
  if (RowShape* shape = Shape(ShapeKind::Insert, columns)) {
    for (uint32_t i = 0; i < count; ++i) row.Bind(*shape->statement, int(i) + 1, i, shape->sizes[i]);
    shape->statement->Execute();
    return;
  }
  SqliteRow values;
  for (uint32_t i = 0; i < count; ++i) values.emplace_back(columns[i], row.Value(i));
  Insert(values);
}

void SqliteTable::Update(int64_t rowId, const SqliteRow& values) {
  // An UPDATE with nothing to set is not valid SQL.
  if (values.empty()) return;
  if (WritesQueued()) return Write([rowId, values](SqliteTable& table) { table.Update(rowId, values); });
  SqliteStatement* st = nullptr;
  if (RowShape* shape = Shape(ShapeKind::Update, values)) {
    st = shape->statement;
    BindShaped(*st, *shape, values, 1);
  } else {
    st = &db_.Cached(ShapeSql(ShapeKind::Update, values));
    BindRow(*st, values, 1);
  }
  // The row id's mark follows those of the values, as ShapeSql numbers them.
  st->BindInt64(int(values.size()) + 1, rowId);
  st->Execute();
}

int64_t SqliteTable::Post(const SqliteRow& keys, const SqliteRow& values) {
  if (WritesQueued()) {
    // Queued as one piece, so that the look-up too waits for the writes before it and finds their
    // rows.
    Write([keys, values](SqliteTable& table) { table.Post(keys, values); });
    return 0;
  }
  if (const std::optional<int64_t> rowId = Locate(keys)) {
    Update(*rowId, values);
    return *rowId;
  }
  SqliteRow row = keys;
  for (const auto& value : values) {
    // A value replaces the key of the same name, whatever its case, so the column is listed once:
    // keys Car=7 with values car=8, Lap=3 insert Car=8, Lap=3.
    auto same = std::find_if(row.begin(), row.end(), [&](const auto& r) { return SameName(r.first, value.first); });
    if (same != row.end()) {
      same->second = value.second;
    } else {
      row.push_back(value);
    }
  }
  return Insert(row);
}

SqliteStatement SqliteTable::Select(const QStringList& columns) const {
  QString list = QStringLiteral("*");
  // "*" must stay unquoted, or SQLite would look for a column of that name.
  if (!columns.isEmpty() && !(columns.size() == 1 && columns.front() == QLatin1String("*"))) {
    QStringList quoted;
    for (const QString& c : columns) quoted << SqliteQuote(c);
    list = quoted.join(QStringLiteral(", "));
  }
  QString sql = QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + QualifiedName();
  if (!filter_.isEmpty()) sql += QStringLiteral(" WHERE (") + filter_ + QLatin1Char(')');
  const QString order = OrderBy();
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
  // The statement is the caller's own and not from the cache, so several selects of the same text
  // can be stepped side by side.
  SqliteStatement st(db_, sql);
  for (size_t i = 0; i < filterParams_.size(); ++i) st.Bind(int(i) + 1, filterParams_[i]);
  // Short texts bound above lie in the statement's buffer, which goes to the caller with it.
  return st;
}
