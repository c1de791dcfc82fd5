#pragma once

// The table a report or analysis window computes its rows into. Every such table lives in one
// in-memory database of the program's own, apart from the session database, so that a new session
// never takes a window's table away and two windows never share one. Names carry the process id so
// that two running copies of the program never meet.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/SqliteTable.h"

// The in-memory connection of every work table (opened on first use; GUI thread only).
SqliteDatabase& WorkTableDatabase();

// The process id that names the tables, in decimal. Tests set it to get known names; 0 goes back to
// the real id.
QString WorkTableProcessId();
void SetWorkTableProcessId(int64_t pid);

class ReportWorkTable {
 public:
  explicit ReportWorkTable(SqliteDatabase& db = WorkTableDatabase());
  ~ReportWorkTable();
  ReportWorkTable(const ReportWorkTable&) = delete;
  ReportWorkTable& operator=(const ReportWorkTable&) = delete;

  // Names the table. With searchFree a name another table holds is replaced by name + "_0" ..
  // name + "_99", the first free one; when all are taken the last is kept (and opened as it is).
  void SetName(const QString& name, bool searchFree = false);
  const QString& Name() const { return name_; }
  bool HasName() const { return !name_.isEmpty(); }

  // Creates the table unless one of its name exists; returns true when it created it. Index
  // definitions are named after their first field. defaultIndex: the active order afterwards.
  bool Define(const std::vector<SqliteFieldDef>& fields, const std::vector<SqliteIndexDef>& indexes = {},
              const QString& defaultIndex = {});
  bool Exists() const;

  // The table component (valid once named).
  SqliteTable& Table();
  const SqliteTable& Table() const;

  // Sorts by one or two fields, each descending when it ends in " DESC", ignoring case; ties keep
  // the order the rows were written in. Returns the index name; throws when a field is unknown.
  QString SortBy(const QString& field1, const QString& field2 = {});
  const QString& SortKeys() const { return sortKeys_; }

  // The filter expression with "?" placeholders; values are bound, never pasted.
  void SetFilter(const QString& where, std::vector<SqliteValue> params = {});
  void ClearFilter();

  // SQL over the table: "SELECT * FROM <quoted name> " + clause, with bound values.
  SqliteStatement Query(const QString& clause, const std::vector<SqliteValue>& params = {});

  // Looks the row up by its key fields (null matches null), inserts it when missing, sets values.
  // Text longer than its field's size is cut to it.
  int64_t Post(const SqliteRow& keys, const SqliteRow& values);
  std::optional<int64_t> Locate(const SqliteRow& keys) const;
  // A new row, texts cut as by Post (for rows known to be missing).
  int64_t Insert(const SqliteRow& row);
  // These values of the row with this rowid, texts cut as by Post.
  void Update(int64_t rowId, const SqliteRow& values);
  int64_t RecordCount() const;

  // Removes every row (the table stays).
  void Empty();
  // Deletes the table from the engine; the name is forgotten. Failures are swallowed.
  void Drop();

 private:
  SqliteRow CutRow(const SqliteRow& row) const;

  SqliteDatabase& db_;
  QString name_;
  std::unique_ptr<SqliteTable> table_;
  QString sortKeys_;
};

// A report table as its Save CSV writes it (Windows-1252): the column names, then every row in the
// table's order; a TOD column as a time of day, numbers to three decimals, each line ending in ",".
QByteArray WorkTableCsv(const SqliteTable& table);
