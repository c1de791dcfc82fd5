#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/SqliteTable.h"

// One table of the session databases: its columns in order, the indexes made with it, those added
// after it exists, and the index its component reads in.
struct SessionTableSchema {
  QString name;
  std::vector<SqliteFieldDef> fields;
  std::vector<SqliteIndexDef> indexes;
  std::vector<SqliteIndexDef> laterIndexes;
  QString activeIndex;
};

// The nine tables of the session database "TnS", in the order they are opened.
const std::vector<SessionTableSchema>& TnSTableSchemas();
// The one table of the weather database "Weather".
const SessionTableSchema& WeatherTableSchema();
// A table of either database by name (without regard to case); null when there is none.
const SessionTableSchema* FindSessionTableSchema(const QString& tableName);

// Creates the table with its columns and indexes, then adds the later indexes.
void CreateSessionTable(SqliteTable& table, const SessionTableSchema& schema);
// Adds the columns a table made by an older program lacks (empty in its rows), so that every row
// written later keeps all its values; returns their names. A table without its row id column
// cannot take this program's rows: EDatabaseError naming it.
QStringList AddMissingSessionColumns(SqliteTable& table, const SessionTableSchema& schema);
// Adds the later indexes that a table made by an older program lacks (they locate rows, they hold no
// data); those it has stay as they are. One that cannot be made is skipped with a warning.
void AddMissingSessionIndexes(SqliteTable& table, const SessionTableSchema& schema);
