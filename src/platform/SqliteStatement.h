#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>

#include "platform/SqliteDatabase.h"

struct sqlite3_stmt;

// One prepared statement. Parameters count from 1, columns from 0. Getters test for null through
// IsNull(); reading a null gives 0, 0.0, an empty text or an empty blob.
// A stored integer as int32_t; raises ERangeError naming the value and its column when it does not fit.
int32_t ColumnInt32(int64_t value, const QString& column);

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteDatabase& db, const QString& sql, bool persistent = false);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // persistent: kept for many uses (lets SQLite place it outside its short-lived memory).
  void Prepare(SqliteDatabase& db, const QString& sql, bool persistent = false);
  void Finalize();
  bool IsPrepared() const { return stmt_ != nullptr; }

  int ParameterCount() const;
  // The index of ":name", "@name" or "$name" (give the name with its prefix); raises when missing.
  int ParameterIndex(const QString& name) const;

  void BindNull(int index);
  void BindInt32(int index, int32_t value);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, const QString& value);  // a null QString binds NULL
  // Always a text (an empty view binds an empty text).
  void BindTextView(int index, QStringView value);
  // Text already in UTF-8, the database's own encoding: stored without a conversion or a copy. The
  // caller keeps the bytes unchanged until the statement has run and the binding is replaced or
  // cleared (ClearBindings).
  void BindUtf8Static(int index, const char* data, qsizetype size);
  void BindBlob(int index, const QByteArray& value);
  void Bind(int index, const SqliteValue& value);

  void BindNull(const QString& name) { BindNull(ParameterIndex(name)); }
  void BindInt32(const QString& name, int32_t v) { BindInt32(ParameterIndex(name), v); }
  void BindInt64(const QString& name, int64_t v) { BindInt64(ParameterIndex(name), v); }
  void BindDouble(const QString& name, double v) { BindDouble(ParameterIndex(name), v); }
  void BindText(const QString& name, const QString& v) { BindText(ParameterIndex(name), v); }
  void BindBlob(const QString& name, const QByteArray& v) { BindBlob(ParameterIndex(name), v); }
  void Bind(const QString& name, const SqliteValue& v) { Bind(ParameterIndex(name), v); }

  void ClearBindings();

  // True while a row is available; false when done. Raises EDatabaseError on failure.
  bool Step();
  // Steps to the end (for statements that return no rows) and resets.
  void Execute();
  void Reset();

  int ColumnCount() const;
  QString ColumnName(int column) const;
  // The column's index matched without regard to case, -1 when the result has no such column.
  int ColumnIndex(const QString& name) const;

  bool IsNull(int column) const;
  int32_t Int32(int column) const;  // raises ERangeError when the stored integer does not fit
  int64_t Int64(int column) const;
  double Double(int column) const;
  QString Text(int column) const;
  QByteArray Blob(int column) const;
  SqliteValue Value(int column) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL, as stored; ask before
  // any getter, which may convert the value.
  int ColumnType(int column) const;
  // The value as UTF-8 text without a copy: valid until the next step or reset, or another getter
  // on the same column. A null view for NULL; an empty text gives an empty view that is not null.
  QByteArrayView Utf8(int column) const;

  // By column name; a missing column raises EDatabaseError.
  bool IsNull(const QString& name) const { return IsNull(RequireColumn(name)); }
  int32_t Int32(const QString& name) const { return Int32(RequireColumn(name)); }
  int64_t Int64(const QString& name) const { return Int64(RequireColumn(name)); }
  double Double(const QString& name) const { return Double(RequireColumn(name)); }
  QString Text(const QString& name) const { return Text(RequireColumn(name)); }
  QByteArray Blob(const QString& name) const { return Blob(RequireColumn(name)); }
  SqliteValue Value(const QString& name) const { return Value(RequireColumn(name)); }

 private:
  void RequirePrepared() const;
  void CheckParameter(int index) const;
  void CheckColumn(int column) const;
  int RequireColumn(const QString& name) const;
  void CheckBind(int resultCode, int index) const;

  SqliteDatabase* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  // A place per parameter for a short ASCII text bound without a copy (BindTextView).
  static constexpr qsizetype kShortText = 128;
  std::unique_ptr<char[]> ascii_;
  int asciiParameters_ = 0;
};
