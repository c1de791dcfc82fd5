#pragma once

// A statement a user types over a report table or the session database: one read-only statement
// only, its rows copied into a work table the grid can show.

#include <QString>
#include <vector>

#include "store/ReportWorkTable.h"

// Empty when sql is one statement that only reads; otherwise what is wrong with it (the engine's
// message for a statement it cannot prepare).
QString ReadOnlyStatementProblem(SqliteDatabase& db, const QString& sql);

// Runs the statement on db and puts its rows into `into`, made afresh under `name`; columns take the
// type of their first non-null value. Throws the engine's error.
void LoadQueryIntoTable(SqliteDatabase& db, const QString& sql, const std::vector<SqliteValue>& params,
                        ReportWorkTable& into, const QString& name);
