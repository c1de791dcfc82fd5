#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/SqliteTable.h"

// One table of the session databases: its columns in order, the indexes made with it, those added
// after it exists, the index its component reads in, and the indexes (of the first two lists) that
// no read of a running session needs: a table that takes a session's rows is made without them,
// since every row of a crossing would update them, and they are built when a reader asks for them
// (BuildClosingSessionIndexes) or the closed file is opened again for its rows.
struct SessionTableSchema {
  QString name;
  std::vector<SqliteFieldDef> fields;
  std::vector<SqliteIndexDef> indexes;
  std::vector<SqliteIndexDef> laterIndexes;
  QString activeIndex;
  QStringList closingIndexes = {};
};

// Which indexes a table is made with: all of them, or those a running session reads by.
enum class SessionIndexes { All, Live };

// The nine tables of the session database "TnS", in the order they are opened.
const std::vector<SessionTableSchema>& TnSTableSchemas();
// The one table of the weather database "Weather".
const SessionTableSchema& WeatherTableSchema();
// A table of either database by name (without regard to case); null when there is none.
const SessionTableSchema* FindSessionTableSchema(const QString& tableName);

// Creates the table with its columns and indexes, then adds the later indexes (for Live, without the
// closing ones).
void CreateSessionTable(SqliteTable& table, const SessionTableSchema& schema,
                        SessionIndexes which = SessionIndexes::All);
// Adds the columns a table made by an older program lacks (empty in its rows), so that every row
// written later keeps all its values; returns their names. A table without its row id column
// cannot take this program's rows: EDatabaseError naming it.
QStringList AddMissingSessionColumns(SqliteTable& table, const SessionTableSchema& schema);
// Adds the later indexes that a table made by an older program lacks, and (for All) the closing
// ones a session left unbuilt (they locate rows, they hold no data); those it has stay as they are.
// One that cannot be made is skipped with a warning.
void AddMissingSessionIndexes(SqliteTable& table, const SessionTableSchema& schema,
                              SessionIndexes which = SessionIndexes::All);
// Builds one closing index of a table when it is missing (nothing for another name); skipped with a
// warning when it cannot be made.
void AddClosingSessionIndex(SqliteTable& table, const SessionTableSchema& schema, const QString& indexName);
// Drops the closing indexes of a table about to take a session's rows (a file used again).
void DropClosingSessionIndexes(SqliteTable& table, const SessionTableSchema& schema);
