#pragma once

// Shared by the two steps of the CSV importer: one prepared statement per kind of row, texts cut to
// their columns' widths, every value bound.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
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

// Drops the indexes of the given tables for a bulk load and makes them again at its end (Restore, each
// from its own definition): building an index once over all rows is far cheaper than keeping it up to
// date row by row. Use inside the load's transaction: a load that fails, or whose indexes cannot be made
// again, rolls it back and so gets its indexes back.
// Only indexes that refuse nothing are dropped (a unique one must refuse a duplicate row when it comes),
// and only on a table that gets at least a quarter as many new rows as it holds: the rebuild covers
// every row of the table, those of other sessions too.
class DeferredIndexes {
 public:
  // A load of fewer rows keeps the indexes up to date as it goes: the drop and rebuild would cost more.
  static constexpr int64_t kMinimumRows = 2000;

  struct Load {
    SqliteTable* table = nullptr;
    int64_t newRows = 0;  // rows the load adds or changes, roughly
  };
  DeferredIndexes(SqliteDatabase& db, const std::vector<Load>& loads);
  DeferredIndexes(const DeferredIndexes&) = delete;
  DeferredIndexes& operator=(const DeferredIndexes&) = delete;

  // Makes the dropped indexes again (one the load made itself is kept). Raises the first failure,
  // naming its index, once every one was tried.
  void Restore();
  // The names of the indexes dropped.
  QStringList Dropped() const;

 private:
  struct DroppedIndex {
    QString schema;
    QString name;
    QString definition;
  };
  SqliteDatabase& db_;
  std::vector<DroppedIndex> dropped_;
};

// Gives the connection a page cache that holds a bulk load's pages for as long as it lives, then the
// size it had: with the small default, the load's pages go out to the log and are read back over and
// over (a 24-hour race writes some 20 MB). The cache only grows to what the load touches.
class LoadPageCache {
 public:
  explicit LoadPageCache(SqliteDatabase* db);
  ~LoadPageCache();
  LoadPageCache(const LoadPageCache&) = delete;
  LoadPageCache& operator=(const LoadPageCache&) = delete;

 private:
  SqliteDatabase* db_ = nullptr;
  int64_t previous_ = 0;
};
