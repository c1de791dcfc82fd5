#pragma once

#include <optional>

#include "platform/SqliteDatabase.h"
#include "platform/SqliteWriter.h"

// Writes that go together: while the database queues its writes, in one batch of its writer behind
// the writes queued before them; else in a transaction of the connection. Written at once on the
// connection while the writer still holds writes (a raw log waiting for the disk), they would run
// ahead of those and miss the rows those make or move.
class SqliteOrderedWrites {
 public:
  explicit SqliteOrderedWrites(SqliteDatabase& db);
  // Commits the transaction; a batch is the writer's to commit.
  void Commit();

 private:
  std::optional<SqliteWriteBatch> batch_;
  std::optional<SqliteTransaction> transaction_;
};
