#pragma once

class QString;
class SqliteDatabase;
class SqliteTable;

// The session databases and their tables, reachable from every layer through SessionDb(). The store
// opens them and sets these (OpenSessionDatabase); they are null while no session database is open.
// Layers below the store (the model) write their rows through them.
struct SessionDbTables {
  SqliteDatabase* TnSDatabase = nullptr;
  SqliteDatabase* WeatherDatabase = nullptr;

  SqliteTable* CompetitorsTable = nullptr;      // active index Number
  SqliteTable* SessionTable = nullptr;          // active index Rank
  SqliteTable* SessionLogTable = nullptr;       // active index Rank
  SqliteTable* SessionInfoTable = nullptr;      // active index Primary
  SqliteTable* SectionInfoTable = nullptr;      // active index Primary
  SqliteTable* SectionLogTable = nullptr;       // active index Primary
  SqliteTable* LineCrossingLogTable = nullptr;  // active index Primary
  SqliteTable* StintsTable = nullptr;           // active index Primary
  SqliteTable* FlagTimesTable = nullptr;        // active index TOD
  SqliteTable* WeatherTable = nullptr;          // active index TOD; null when the weather file could not open

  // Builds an index of one of these tables that a running session's file is made without; set by
  // the store while its tables are bound. Reached through EnsureSessionIndex.
  void (*EnsureIndex)(SqliteTable& table, const QString& index) = nullptr;
};

// The program's session database connections (one set: the program has one database open at a time).
SessionDbTables& SessionDb();

// A reader that finds rows of a session table by `index` (by name) calls this before its query: a
// running session's file is made without the indexes every crossing would update, and this builds
// the one asked for, once (a later call costs a look-up). `reader`: the connection the query runs
// on; nothing is built for another file (a stored session has its indexes). Null table: nothing.
void EnsureSessionIndex(const SqliteDatabase& reader, SqliteTable* table, const QString& index);
