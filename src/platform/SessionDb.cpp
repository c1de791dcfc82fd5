#include "platform/SessionDb.h"

SqliteDatabase* TnSDatabase = nullptr;
SqliteDatabase* WeatherDatabase = nullptr;

SqliteTable* CompetitorsTable = nullptr;
SqliteTable* SessionTable = nullptr;
SqliteTable* SessionLogTable = nullptr;
SqliteTable* SessionInfoTable = nullptr;
SqliteTable* SectionInfoTable = nullptr;
SqliteTable* SectionLogTable = nullptr;
SqliteTable* LineCrossingLogTable = nullptr;
SqliteTable* StintsTable = nullptr;
SqliteTable* FlagTimesTable = nullptr;
SqliteTable* WeatherTable = nullptr;
