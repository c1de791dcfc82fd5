#pragma once

#include <QString>

struct sqlite3;
class SqliteDatabase;

// Writes a consistent copy of every table of Source, with its indexes and rows, as the database
// file FileName, which it replaces whole (a table of an older file there does not stay: a
// copy merged into it would no longer be the session's). Throws EDatabaseError on any failure,
// leaving an older file as it was.
void CopyDatabase(const QString& FileName, const SqliteDatabase& Source);

// Finds or creates an index of Table on Field1 and, when not empty, Field2, each ignoring case and
// sorted descending when its name ends in " DESC" ("Lap DESC"). Returns the index's name; callers
// read the table in that order. Throws EInOutError when the index cannot be made.
QString CreateTableIndex(const QString& Field1, const QString& Field2, sqlite3* Database, const QString& Table);
