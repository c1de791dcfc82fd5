#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteWriter.h"

// The column types of the session tables. DateTime is stored as REAL days since 1899-12-30.
enum class SqliteFieldType { AutoInc, String, Int32, Int64, Float, DateTime };

struct SqliteFieldDef {
  QString name;
  SqliteFieldType type;
  int size = 0;  // characters (UTF-16 units) of a String; 0 elsewhere
};

struct SqliteIndexDef {
  QString name;                  // the table's own name for it ("Rank"); stored as "<table>_<name>"
  QStringList fields;            // in order
  QStringList descendingFields;  // those of fields sorted descending
  bool primary = false;          // unique; on the auto-increment column it is the row id itself
};

// Column name and value, in the order given.
using SqliteRow = std::vector<std::pair<QString, SqliteValue>>;

// One table of a database seen as the program's table components saw it: created from field and
// index definitions, written insert-or-update by key, read through a filter in the order of an
// active index. Strings are cut to their column's declared size on every write.
class SqliteTable {
 public:
  // schema: "main", "temp" for a table held in memory, or the name of an attached database.
  SqliteTable(SqliteDatabase& db, const QString& tableName, const QString& schema = QStringLiteral("main"));

  SqliteDatabase& Database() const { return db_; }
  const QString& TableName() const { return tableName_; }
  const QString& Schema() const { return schema_; }
  // "schema"."table", quoted.
  QString QualifiedName() const;
  // Points the component at another table or schema; forgets its filter and active index.
  void Rebind(const QString& tableName, const QString& schema = QStringLiteral("main"));

  bool Exists() const;
  void Create(const std::vector<SqliteFieldDef>& fields, const std::vector<SqliteIndexDef>& indexes = {});
  void AddIndex(const SqliteIndexDef& index);
  // The same, leaving an index of that name that the table already has as it is.
  void AddIndexIfMissing(const SqliteIndexDef& index);
  void DropIndexIfExists(const QString& indexName);
  bool HasIndex(const QString& indexName) const;
  // Deletes every row and restarts the auto-increment counter.
  void Empty();
  // Deletes the rows whose key columns match (null matches null); returns how many went.
  int DeleteMatching(const SqliteRow& keys);

  QStringList ColumnNames() const;
  bool HasColumn(const QString& column) const;
  // Declared characters of a string column; 0 when unbounded or not a string.
  int FieldSize(const QString& column) const;
  // Characters a text keeps when stored in the column; 0: stored whole. Only a one-character column
  // (a status or flag letter) cuts its text to that letter: car numbers, classes and names longer
  // than declared are kept whole, so that two cars whose numbers share their first characters stay
  // two cars.
  int TextLimit(const QString& column) const;

  // Order of Select(): a named index ("Primary" and the other names given at creation) or fields.
  void SetActiveIndex(const QString& indexName);
  void SetIndexFields(const QStringList& fields);
  // An order of the program's own making ("\"Lap\" COLLATE NOCASE DESC, ..."), shown as indexName.
  void SetOrderClause(const QString& orderSql, const QString& indexName);
  const QString& ActiveIndex() const { return activeIndex_; }
  QString OrderBy() const;

  // where: SQL of the program's own making with "?" placeholders; values go in params, never in where.
  void SetFilter(const QString& where, std::vector<SqliteValue> params = {});
  void ClearFilter();
  const QString& Filter() const { return filter_; }

  int64_t RecordCount() const;
  // Row id of the first row (in insertion order) whose key columns match exactly; null matches null.
  // Ignores the filter, so that keyed writes never duplicate a row hidden by it.
  std::optional<int64_t> Locate(const SqliteRow& keys) const;
  // Insert-or-update: the row with these keys gets the values, or a new row gets keys and values.
  // Returns its row id.
  int64_t Post(const SqliteRow& keys, const SqliteRow& values);
  int64_t Insert(const SqliteRow& values);
  // Insert of a packed row's values into these columns, in order (texts cut to their columns), with
  // no string made of them. Runs here: a write queued on the writer calls it there.
  void InsertPacked(std::span<const QString> columns, const PackedRow& row);
  void Update(int64_t rowId, const SqliteRow& values);

  // While the database queues its writes (SqliteDatabase::SetWriter) the writes above, Empty and
  // DeleteMatching go to the writer in order and return 0 (no row id, no count); Locate and Select
  // first wait for what is queued. Write runs `write` on the writer's own component of this table
  // (at once on this one when nothing is queued): a read-then-write that must see its own earlier
  // writes. It runs later on another thread: it takes copies, never references to live data. A
  // queued write that fails is told to `report` on the owner's thread (SqliteWriter::TakeFailures);
  // one run at once throws as the other writes do.
  bool WritesQueued() const;
  template <class F, class R = std::nullptr_t>
  void Write(F&& write, R&& report = nullptr) {
    if (!WritesQueued()) {
      write(*this);
      return;
    }
    db_.Writer()->Queue([name = tableName_, schema = schema_, write = std::forward<F>(write)](
                            SqliteWriter& writer) mutable { write(writer.Table(name, schema)); },
                        std::forward<R>(report));
  }
  // Write for one row of values (SqliteWriter::QueueRow): fill adds them (a callable given a
  // PackedRowFill&, called twice), write takes this table's component and the row. At once here,
  // on a row packed for it, when nothing is queued.
  template <class Fill, class F, class R = std::nullptr_t>
  void WriteRow(Fill&& fill, F&& write, R&& report = nullptr) {
    if (!WritesQueued()) {
      PackedRowFill counted;
      fill(counted);
      // A row of the usual size is packed on the stack.
      uint64_t local[128];
      std::vector<uint64_t> large;
      auto* bytes = reinterpret_cast<std::byte*>(local);
      if (counted.Bytes() > sizeof local) {
        large.resize((counted.Bytes() + 7) / 8);
        bytes = reinterpret_cast<std::byte*>(large.data());
      }
      PackedRowFill out = PackedRowFill::Into(bytes, counted);
      fill(out);
      write(*this, PackedRow(bytes));
      return;
    }
    db_.Writer()->QueueRow(
        std::forward<Fill>(fill),
        [name = tableName_, schema = schema_, write = std::forward<F>(write)](
            SqliteWriter& writer, const PackedRow& row) mutable { write(writer.Table(name, schema), row); },
        std::forward<R>(report));
  }
  // The filtered rows in the active order. columns: a list of names, "*" for all.
  SqliteStatement Select(const QStringList& columns = {}) const;

  // Cuts text to the TextLimit of its column (keeps surrogate pairs whole).
  SqliteValue CutToField(const QString& column, const SqliteValue& value) const;

 private:
  struct ColumnInfo {
    QString name;
    int size = 0;
  };
  void LoadColumns() const;
  const ColumnInfo* FindColumn(const QString& column) const;
  QString IndexStoredName(const QString& indexName) const;
  QString IndexColumnsSql(const SqliteIndexDef& index) const;
  QString CreateIndexSql(const SqliteIndexDef& index, bool ifMissing) const;
  QString KeyCondition(const SqliteRow& keys) const;
  void BindRow(SqliteStatement& st, const SqliteRow& row, int firstIndex) const;
  QString OrderForIndex(const QString& indexName) const;

  SqliteDatabase& db_;
  QString tableName_;
  QString schema_;
  QString activeIndex_;
  QString orderBy_;
  QString filter_;
  std::vector<SqliteValue> filterParams_;
  mutable std::vector<ColumnInfo> columns_;
  mutable uint64_t columnsGeneration_ = 0;
  mutable bool columnsLoaded_ = false;
  // A statement of one row shape (the column names, in order) with the text limits of those
  // columns. A log table gets the same shape hundreds of thousands of times in a race: its SQL is
  // built and its sizes looked up once. The statement is the connection's cached one.
  struct RowShape {
    std::vector<QString> names;
    std::vector<int> sizes;
    SqliteStatement* statement = nullptr;
  };
  enum class ShapeKind { Insert, Locate, Update };
  // The statement for this shape, prepared and reset; null when the table's columns are not known
  // yet (sizes read then would be stale).
  RowShape* Shape(ShapeKind kind, const SqliteRow& row) const;
  RowShape* Shape(ShapeKind kind, std::span<const QString> names) const;
  template <class NameAt>
  RowShape* FindShape(ShapeKind kind, size_t count, NameAt nameAt) const;
  void BindShaped(SqliteStatement& st, const RowShape& shape, const SqliteRow& row, int firstIndex) const;
  QString ShapeSql(ShapeKind kind, const SqliteRow& row) const;
  mutable std::vector<RowShape> shapes_[3];
};

// Declared SQL type of a field: the text that "PRAGMA table_info" reports for it.
QString SqliteFieldTypeSql(const SqliteFieldDef& field);
