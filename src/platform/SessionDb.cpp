/*
 * Holds the program's one set of session tables; an index is requested only when reader is the
 * table's own connection object.
 */
#include "platform/SessionDb.h"

#include "platform/SqliteTable.h"

SessionDbTables& SessionDb() {
  static SessionDbTables tables;
  return tables;
}

void EnsureSessionIndex(const SqliteDatabase& reader, SqliteTable* table, const QString& index) {
  if (table == nullptr || SessionDb().EnsureIndex == nullptr || &table->Database() != &reader) return;
  SessionDb().EnsureIndex(*table, index);
}
