/*
 * Chooses batch or transaction once, at construction, so exactly one of them is engaged.
 */
#include "platform/SqliteOrderedWrites.h"

SqliteOrderedWrites::SqliteOrderedWrites(SqliteDatabase& db) {
  if (db.QueuesWrites())
    batch_.emplace(db);
  else
    transaction_.emplace(db);
}

void SqliteOrderedWrites::Commit() {
  if (transaction_) transaction_->Commit();
}
