#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/SqliteDatabase.h"

class SqliteTable;

// Row writes of one database file, run in order on a thread with its own connection, so that the
// thread that makes them never waits for the disk. Writes come in batches: each batch is one
// transaction, committed when the batch ends (several batches queued behind a slow disk are
// committed together). A kill loses the batches not yet committed, never part of one.
//
// Only the owner's thread queues, flushes and stops; the writes run on the writer's thread. A
// failing write is kept with its message (TakeFailures) and the batch goes on without it.
class SqliteWriter {
 public:
  using Write = std::function<void(SqliteWriter& writer)>;
  // Tells of a failed write on the owner's thread, given SQLite's message.
  using Report = std::function<void(const QString& message)>;
  struct Failure {
    QString message;
    Report report;  // the write's own report; empty: the owner reports it its own way
  };

  // Opens its own connection to the file (which must exist) and starts the thread. Raises
  // EDatabaseError when the file cannot be opened.
  explicit SqliteWriter(const QString& fileName);
  // Stop().
  ~SqliteWriter();
  SqliteWriter(const SqliteWriter&) = delete;
  SqliteWriter& operator=(const SqliteWriter&) = delete;

  // Queues a write. Outside a batch it is a batch of its own. Waits only when the writer is
  // `kMaxQueued` writes behind. report (optional) goes with the write's failure.
  void Queue(Write write, Report report = {});
  // Writes queued between the outermost BeginBatch and its EndBatch go in one transaction.
  void BeginBatch();
  void EndBatch();
  // Commits every write queued so far (an open batch too) and waits until it is on disk.
  void Flush();
  // Flushes and ends the thread; later writes run at once on the caller's thread.
  void Stop();

  // The writes (and commits) that failed since the last call, oldest first; each is handed out once.
  std::vector<Failure> TakeFailures();
  // Whether writes were queued that are not committed yet.
  bool Pending() const;

  // On the writer's thread only (inside a Write): its connection and its component of a table.
  SqliteDatabase& Connection() { return db_; }
  SqliteTable& Table(const QString& tableName, const QString& schema);

  static constexpr size_t kMaxQueued = 20000;

 private:
  struct Item {
    Write write;       // empty: a commit point
    uint64_t seq = 0;  // the last write this item covers
    Report report;
  };
  void Run();
  void Execute(Item& item);
  void CommitOpen();
  void Fail(const QString& message, Report report = {});

  SqliteDatabase db_;
  std::map<QString, std::unique_ptr<SqliteTable>> tables_;
  std::optional<SqliteTransaction> transaction_;  // the open batch, on the writer's thread

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: work or stop
  std::condition_variable done_;  // the owner: a commit or room in the queue
  std::deque<Item> queue_;
  uint64_t queuedSeq_ = 0;     // the last write queued
  uint64_t committedSeq_ = 0;  // the last write committed (or failed)
  uint64_t pointSeq_ = 0;      // the last write a queued commit point covers
  size_t writesQueued_ = 0;
  bool writerWaiting_ = false;
  bool stopping_ = false;
  std::vector<Failure> failures_;
  int batchDepth_ = 0;  // owner's thread
  std::thread thread_;
};

// Holds a batch open on the database's writer for its lifetime; does nothing without a writer. A
// database closed or reopened meanwhile has committed the batch with its writer already.
class SqliteWriteBatch {
 public:
  explicit SqliteWriteBatch(SqliteDatabase& db);
  ~SqliteWriteBatch();
  SqliteWriteBatch(const SqliteWriteBatch&) = delete;
  SqliteWriteBatch& operator=(const SqliteWriteBatch&) = delete;

 private:
  SqliteDatabase& db_;
  SqliteWriter* writer_;
  uint64_t generation_;
};
