#pragma once

class SqliteDatabase;
class SqliteTable;

// The session databases and their tables, reachable from every layer. The store opens them and
// sets these (OpenSessionDatabase); they are null while no session database is open. Layers below
// the store (the model) write their rows through them.
extern SqliteDatabase* TnSDatabase;
extern SqliteDatabase* WeatherDatabase;

extern SqliteTable* CompetitorsTable;      // active index Number
extern SqliteTable* SessionTable;          // active index Rank
extern SqliteTable* SessionLogTable;       // active index Rank
extern SqliteTable* SessionInfoTable;      // active index Primary
extern SqliteTable* SectionInfoTable;      // active index Primary
extern SqliteTable* SectionLogTable;       // active index Primary
extern SqliteTable* LineCrossingLogTable;  // active index Primary
extern SqliteTable* StintsTable;           // active index Primary
extern SqliteTable* FlagTimesTable;        // active index TOD
extern SqliteTable* WeatherTable;          // active index TOD; null when the weather file could not open
