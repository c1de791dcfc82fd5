/*
 * Checks a typed SQL statement, and copies a query's rows into a work table. The check only
 * prepares the text and never steps it. The load does not repeat the check, so typed text must go
 * through ReadOnlyStatementProblem first. It holds all rows in memory before defining the table,
 * because the column types come from the values.
 */
#include "reports/core/ReportQuery.h"

#include <sqlite3.h>

#include "platform/SqliteStatement.h"

QString ReadOnlyStatementProblem(SqliteDatabase& db, const QString& sql) {
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK) {
    // Copied before the finalize: a later SQLite call on this connection may overwrite the
    // message.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db.Handle()));
    sqlite3_finalize(stmt);
    return message;
  }
  QString problem;
  // SQLite prepares blank or comment-only text without an error but gives no statement.
  if (!stmt) {
    problem = QStringLiteral("The query holds no statement.");
  } else if (!sqlite3_stmt_readonly(stmt)) {
    problem = QStringLiteral("Only a query that reads can run here.");
  } else if (tail && !QByteArray(tail).replace(';', ' ').trimmed().isEmpty()) {
    // Spare semicolons pass, as in "SELECT 1;;", but "SELECT 1; SELECT 2" or a comment after the
    // semicolon ends here.
    problem = QStringLiteral("Only one statement can run at a time.");
  }
  sqlite3_finalize(stmt);
  return problem;
}

void LoadQueryIntoTable(SqliteDatabase& db, const QString& sql, const std::vector<SqliteValue>& params,
                        ReportWorkTable& into, const QString& name) {
  SqliteStatement st(db, sql);
  for (size_t i = 0; i < params.size(); ++i) st.Bind(int(i) + 1, params[i]);
  std::vector<std::vector<SqliteValue>> rows;
  const int columns = st.ColumnCount();
  // A column with nulls only, or a result without rows, stays String.
  std::vector<SqliteFieldType> types(size_t(columns), SqliteFieldType::String);
  std::vector<bool> typed(size_t(columns), false);
  while (st.Step()) {
    std::vector<SqliteValue> row;
    for (int c = 0; c < columns; ++c) {
      if (st.IsNull(c)) {
        row.emplace_back();
        continue;
      }
      const int type = st.ColumnType(c);
      if (!typed[size_t(c)]) {
        types[size_t(c)] = type == SQLITE_INTEGER ? SqliteFieldType::Int64
                           : type == SQLITE_FLOAT ? SqliteFieldType::Float
                                                  : SqliteFieldType::String;
        typed[size_t(c)] = true;
      }
      row.push_back(st.Value(c));
    }
    rows.push_back(std::move(row));
  }
  std::vector<SqliteFieldDef> fields;
  QStringList names;
  for (int c = 0; c < columns; ++c) {
    QString column = st.ColumnName(c);
    // A column name may come twice ("T1.Lap, T2.Lap"): the second gets a number.
    for (int k = 1; names.contains(column, Qt::CaseInsensitive); ++k)
      column = st.ColumnName(c) + u'_' + QString::number(k);
    // Names are compared without case, as SQLite does: Lap, Lap, lap become Lap, Lap_1, lap_2.
    names << column;
    fields.push_back({column, types[size_t(c)], types[size_t(c)] == SqliteFieldType::String ? 255 : 0});
  }
  into.Drop();
  into.SetName(name, true);
  into.Define(fields);
  SqliteTransaction transaction(into.Table().Database());
  for (const auto& row : rows) {
    SqliteRow values;
    for (int c = 0; c < columns; ++c) values.push_back({names[c], row[size_t(c)]});
    into.Table().Insert(values);
  }
  transaction.Commit();
}
