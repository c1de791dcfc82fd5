#pragma once

#include <cstdint>
#include <optional>

#include "platform/SqliteDatabase.h"

// The database writes of a replay between two pumps of the window messages, as one transaction:
// the drains inside it nest as savepoints. Nothing is ever rolled back: ending it commits, and a
// database that was closed or reopened meanwhile (a new session) is simply let go.
class ReplayTransaction {
 public:
  ReplayTransaction() = default;
  ~ReplayTransaction() { Commit(); }
  ReplayTransaction(const ReplayTransaction&) = delete;
  ReplayTransaction& operator=(const ReplayTransaction&) = delete;

  // Opens one on the session database when writes are on, none is open yet and no writer thread
  // takes the rows.
  void Begin();
  // Commits what is open (a failure is logged; the writes of the drains stay as SQLite left them).
  void Commit();
  bool Active() const { return transaction_.has_value(); }

 private:
  std::optional<SqliteTransaction> transaction_;
  SqliteDatabase* database_ = nullptr;
  uint64_t generation_ = 0;
};
