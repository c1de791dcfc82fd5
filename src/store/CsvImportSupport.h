#pragma once

// Shared by the two steps of the CSV importer: one prepared statement per kind of row, texts cut to
// their columns' widths, every value bound.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Sqlite.h"

class CsvTableStatement {
 public:
  enum class Kind { Insert, UpdateByRowId };

  // No statement while table is null (the table is not open): Ready() is false and every row is
  // skipped by the caller. An insert may hold up to batchRows rows and write them with one statement
  // (see Run and Flush).
  CsvTableStatement(SqliteTable* table, const QStringList& columns, Kind kind = Kind::Insert, int batchRows = 1);

  bool Ready() const { return table_ != nullptr; }
  // Values by column position (from 0); texts are cut to the column's width; a null text is NULL.
  CsvTableStatement& Set(int column, const QString& text);
  CsvTableStatement& Set(int column, const char* text) { return Set(column, QString::fromUtf8(text)); }
  CsvTableStatement& Set(int column, int32_t value) { return SetInteger(column, value); }
  CsvTableStatement& Set(int column, int64_t value) { return SetInteger(column, value); }
  CsvTableStatement& Set(int column, double value);
  CsvTableStatement& Set(int column, const SqliteValue& value);
  // Inserts the row, or updates row rowId, then clears the values. An insert of a batch is only
  // held while fewer than batchRows rows wait; the full batch is written at once.
  void Run(int64_t rowId = 0);
  // Writes the held rows. When the batch as a whole fails, its rows are written one by one, so that
  // only a failing row is lost; the failure of such a row goes to OnRowFailed (re-raised when that is
  // unset, the rows after it then being dropped).
  void Flush();
  // Told of each failing row of a batch that was written row by row.
  std::function<void(const Exception&)> OnRowFailed;

 private:
  // A text is kept as the UTF-8 bytes it is bound with; a cell keeps its buffer from row to row, so
  // that a row costs no allocation and the bytes are bound without a copy.
  struct Cell {
    enum class Type : uint8_t { Null, Integer, Float, Text, Blob } type = Type::Null;
    int64_t integer = 0;
    double real = 0.0;
    QByteArray bytes;
  };

  CsvTableStatement& SetInteger(int column, int64_t value);
  Cell& Slot(int column);
  SqliteStatement& StatementFor(int rows);
  void BindRow(SqliteStatement& st, int firstParameter, const Cell* row);
  // Runs st with rows bound from the cells (and rowId for an update), then lets go of the bound bytes.
  void Execute(SqliteStatement& st, int rows, const Cell* firstRow, int64_t rowId = 0);
  void ClearRows(int rows);

  SqliteTable* table_;
  QString columnList_;
  int columnCount_ = 0;
  int batchRows_ = 1;
  bool update_ = false;
  QString updateSql_;
  // Statements by number of rows, looked up once per connection: they live as long as it does.
  std::vector<SqliteStatement*> statements_;
  uint64_t generation_ = 0;
  std::vector<int> widths_;
  // batchRows rows of cells; heldRows_ complete rows come first.
  std::vector<Cell> cells_;
  int heldRows_ = 0;
};

// Connection settings for one bulk load, put back as they were when it goes: no syncs of the file
// while the load writes and commits (the commit's checkpoint would sync every page of it). The journal
// stays a write-ahead log, so a load that fails or is cut short leaves the file as it was before.
// Make it before the load's transaction begins.
class BulkLoadSettings {
 public:
  explicit BulkLoadSettings(SqliteDatabase& db);
  ~BulkLoadSettings();
  BulkLoadSettings(const BulkLoadSettings&) = delete;
  BulkLoadSettings& operator=(const BulkLoadSettings&) = delete;

 private:
  SqliteDatabase& db_;
  uint64_t generation_;
  // (pragma, value it had), in the order they were changed.
  std::vector<std::pair<QString, QString>> previous_;
};

// Drops the indexes of the given tables for a bulk load and makes them again when it goes (each from
// its own definition): building an index once over all rows is far cheaper than keeping it up to date
// row by row. Use inside the load's transaction, so that a failed load gets its indexes back either way.
class DeferredIndexes {
 public:
  DeferredIndexes(SqliteDatabase& db, const std::vector<SqliteTable*>& tables);
  ~DeferredIndexes();
  DeferredIndexes(const DeferredIndexes&) = delete;
  DeferredIndexes& operator=(const DeferredIndexes&) = delete;

 private:
  SqliteDatabase& db_;
  QStringList definitions_;
};
