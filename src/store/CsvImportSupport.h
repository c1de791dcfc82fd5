#pragma once

// Shared by the two steps of the CSV importer: one prepared statement per kind of row, texts cut to
// their columns' widths, every value bound.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Sqlite.h"

class CsvTableStatement {
 public:
  enum class Kind { Insert, UpdateByRowId };

  // No statement while table is null (the table is not open): Ready() is false and every row is
  // skipped by the caller.
  CsvTableStatement(SqliteTable* table, const QStringList& columns, Kind kind = Kind::Insert);

  bool Ready() const { return table_ != nullptr; }
  // Values by column position (from 0); texts are cut to the column's width.
  CsvTableStatement& Set(int column, const SqliteValue& value);
  // Inserts the row, or updates row rowId, then clears the values.
  void Run(int64_t rowId = 0);

 private:
  SqliteTable* table_;
  QString sql_;
  bool update_ = false;
  // The connection's cached statement, looked up once: it lives as long as the connection.
  SqliteStatement* statement_ = nullptr;
  uint64_t generation_ = 0;
  std::vector<int> widths_;
  std::vector<SqliteValue> values_;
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
