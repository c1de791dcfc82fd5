#pragma once

#include <QString>

struct sqlite3;

// Finds or creates an index of Table on Field1 and, when not empty, Field2, each ignoring case and
// sorted descending when its name ends in " DESC" ("Lap DESC"). Returns the index's name; callers
// read the table in that order. Throws EInOutError when the index cannot be made.
QString CreateTableIndex(const QString& Field1, const QString& Field2, sqlite3* Database, const QString& Table);
