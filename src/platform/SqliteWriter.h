#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/SqliteDatabase.h"

class SqliteStatement;
class SqliteTable;

// The values of one row copied into the writer's queue as they are: numbers, and texts and blobs as
// their characters and bytes. Queueing a row so copies no string object (no count of references
// shared with the live data, nothing left to destroy) and takes the room its values need. Filled
// through PackedRowFill; read through PackedRow.
class PackedRow {
 public:
  explicit PackedRow(const std::byte* bytes) : bytes_(bytes) {}
  uint32_t Size() const;
  // The value as it was given (a null text comes back as null).
  SqliteValue Value(uint32_t i) const;
  // Binds value i to parameter `index`; a text longer than `width` characters (width > 0) is cut
  // to them, keeping a surrogate pair whole.
  void Bind(SqliteStatement& st, int index, uint32_t i, int width = 0) const;

 private:
  friend class PackedRowFill;
  enum class Kind : uint32_t { Null, Int32, Int64, Double, Text, Blob };
  struct Slot {
    Kind kind;
    uint32_t size;  // characters of a text, bytes of a blob
    union {
      int64_t integer;
      double real;
      uint64_t offset;  // of a text's or blob's data from the start of the row's data
    };
  };
  static constexpr size_t kHeaderBytes = 8;  // the count, padded
  const Slot& At(uint32_t i) const;
  // The row's data lies behind its values.
  const std::byte* DataAt(const Slot& slot) const;
  QStringView TextAt(const Slot& slot) const;

  const std::byte* bytes_;
};

// Adds the values of a row in order: counts them and their data (a fill without a place), then
// writes them into the place the writer reserved; or writes them at once into a place of bounded
// room (Direct), telling afterwards whether they fitted.
class PackedRowFill {
 public:
  PackedRowFill() = default;
  void Add(const SqliteValue& value);
  void Add(const QString& text);  // a null text is NULL
  void Add(QStringView text);     // a null view is NULL
  void Add(int32_t value);
  void Add(int64_t value);
  void Add(double value);
  void AddNull();

  // Bytes of the row counted so far.
  size_t Bytes() const;
  // A fill that writes, at `bytes` (Bytes() of them, 8-aligned), the values `counted` counted.
  static PackedRowFill Into(std::byte* bytes, const PackedRowFill& counted) { return PackedRowFill(bytes, counted); }
  // A fill that writes the row at `bytes` (8-aligned, `room` of them) in one pass, its data kept in
  // `scratch` (`scratchRoom` bytes, 8-aligned) until Finish puts it behind the values.
  static PackedRowFill Direct(std::byte* bytes, size_t room, std::byte* scratch, size_t scratchRoom);
  // Of a direct fill: the row's bytes, or 0 when it did not fit its room (nothing usable written).
  size_t Finish();

 private:
  friend class SqliteWriter;
  // Writes a row of the values a counting fill counted.
  PackedRowFill(std::byte* bytes, const PackedRowFill& counted);
  PackedRow::Slot* Next(PackedRow::Kind kind);
  void AddData(PackedRow::Kind kind, const void* data, size_t bytes, uint32_t size);

  std::byte* bytes_ = nullptr;
  std::byte* data_ = nullptr;  // where the data goes: behind the values, or the scratch
  size_t room_ = 0;            // of a direct fill: bytes of the row's place, then of the scratch
  size_t dataRoom_ = 0;
  bool overflow_ = false;
  uint32_t count_ = 0;
  size_t dataBytes_ = 0;
};

// Row writes of one database file, run in order on a thread with its own connection, so that the
// thread that makes them never waits for the disk. Writes come in batches, each whole in one
// transaction. A batch's end is committed at once when the last commit is kCommitEveryMs old or
// kCommitRows writes are open; otherwise the batches that follow join its transaction until then
// (a live feed ends a batch per drain, many a second: a commit each would be most of the writer's
// time). While writes come fast the gap and the rows grow, up to kMaxCommitGapFactor times, and
// shrink back when they come slowly (CommitGap). Flush, Stop and a transaction of the owner commit at
// once. A kill loses the batches not yet committed, never part of one; the feed's raw log holds
// their lines.
//
// Only the owner's thread queues, flushes and stops; the writes run on the writer's thread. A
// failing write is kept with its message (TakeFailures) and the batch goes on without it.
//
// A transaction the disk refuses (full, failing) is not lost: its writes, and those queued after
// them, stay in their blocks and are run again in one transaction about once a second until the
// disk takes them (ReportWriteProblem tells both). While a raw log waits for the disk, or a disk
// that ran short has less free than the raw log's reserve (RawLogGoesFirst), the writes wait in
// their blocks the same way, with no commit and the write-ahead log cut back, so that the space goes
// to the raw log; they follow once it took its bytes. Only a stop while the disk still refuses them,
// or more of them than kMostHeldBlocks hold, loses them; their failure then counts every one.
//
// The writer checkpoints the write-ahead log itself (OnLogCommit) and keeps each commit to the
// writes that add a share of it, learnt from the commits before, so that the log stays within a
// few MB also while a fast replay joins thousands of writes in a commit.
//
// A queued write is its callable (and its report) moved into a block of memory that the two
// threads hand back and forth: queueing takes no lock, no allocation and touches nothing the writer
// reads until the writes are published. They are published, and the writer woken, at the end of a
// batch, at a full block while the writer is `kWakeBehind` writes behind, and when the owner waits
// for room; a long batch held open runs (uncommitted) as it goes. The writer sleeps in between.
// The owner destroys the writes when it takes their block again.
class SqliteWriter {
 public:
  using Write = std::function<void(SqliteWriter& writer)>;
  // Tells of a failed write on the owner's thread, given SQLite's message.
  using Report = std::function<void(const QString& message)>;
  struct Failure {
    QString message;
    Report report;         // the write's own report; empty: the owner reports it its own way
    bool damaged = false;  // the engine found the file's bytes damaged
    // The writes it lost: a commit that fails (a full disk) loses every write of its transaction.
    uint64_t writes = 1;
  };
  // How long writes wait, retried every kLockRetryMs, while another program holds the file's
  // lock; past it each write that finds the lock fails (and is reported) until one gets through.
  static constexpr int kMaxLockWaitMs = 120000;
  static constexpr int kLockRetryMs = 500;
  // How long and how many writes ended batches wait for a commit of their own.
  static constexpr int kCommitEveryMs = 250;
  static constexpr uint64_t kCommitRows = 4000;
  // How far the gap grows while writes come faster than kFastWritesPerSecond (a replay, a feed
  // catching up), and the rate under which it shrinks again.
  static constexpr int kMaxCommitGapFactor = 8;
  static constexpr double kFastWritesPerSecond = 500.0;
  static constexpr double kSlowWritesPerSecond = 250.0;

  // Opens its own connection to the file (which must exist) and starts the thread. Raises
  // EDatabaseError when the file cannot be opened.
  explicit SqliteWriter(const QString& fileName);
  // Stop().
  ~SqliteWriter();
  SqliteWriter(const SqliteWriter&) = delete;
  SqliteWriter& operator=(const SqliteWriter&) = delete;

  // Queues a write: a callable taking SqliteWriter&, run later on the writer's thread (so it holds
  // copies, never references to live data). Outside a batch it is a batch of its own. Waits only
  // when the writer is `kMaxQueued` writes behind. report (optional: a callable taking the message,
  // or nullptr) goes with the write's failure.
  template <class W, class R = std::nullptr_t>
  void Queue(W&& write, R&& report = nullptr);
  // Queues the write of one row: fill (a callable given a PackedRowFill&, called twice: to count,
  // then to copy) adds its values; write (a callable taking SqliteWriter& and const PackedRow&)
  // runs later on the writer's thread with them. Otherwise as Queue.
  template <class Fill, class W, class R = std::nullptr_t>
  void QueueRow(Fill&& fill, W&& write, R&& report = nullptr);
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

  // How many times the writer's thread woke from its sleep.
  uint64_t WakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }
  // How many checkpoints of the write-ahead log a reader kept from copying all of it.
  uint64_t CheckpointsHeldBack() const { return checkpointsHeldBack_.load(std::memory_order_relaxed); }
  // How many commits the writer's thread made.
  uint64_t Commits() const { return commits_.load(std::memory_order_relaxed); }
  // The queue's blocks made so far: the most memory it held at once.
  size_t BlocksMade() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
  }
  // How long ended batches may wait for their commit (0: each batch's end commits at once); before
  // the first write only.
  void SetCommitEvery(std::chrono::milliseconds every) { commitEvery_ = every; }
  // The commit gap now: the one set, or more while writes come fast.
  std::chrono::milliseconds CommitGap() const {
    return commitEvery_ * commitGapFactor_.load(std::memory_order_relaxed);
  }

  // How many blocks of writes held for the disk or a raw log are kept (kMostHeldBlocks unless set);
  // before the first write only.
  void SetMostHeldBlocks(size_t blocks) { mostHeldBlocks_ = blocks; }

  static constexpr size_t kMaxQueued = 20000;
  static constexpr size_t kWakeBehind = kMaxQueued / 4;
  // How often writes the disk refused are tried again.
  static constexpr int kDiskRetryMs = 1000;

 private:
  // How a record's payload runs, gives up its report and goes.
  struct RecordOps {
    void (*run)(void* payload, SqliteWriter& writer);
    Report (*takeReport)(void* payload);
    void (*destroy)(void* payload);
  };
  // One queued write, or a commit point (no ops), at the start of its bytes in a block.
  struct alignas(std::max_align_t) Record {
    const RecordOps* ops;
    uint32_t size;  // bytes of the record with its payload
    uint64_t seq;   // a write's own number; a commit point: the last write it covers
  };
  static constexpr uint32_t kBlockBytes = 64 * 1024;
  // Blocks of uncommitted writes kept for a run again (128 MB): a transaction past them cannot be
  // run again, and writes held for the disk past them are given up.
  static constexpr size_t kMostHeldBlocks = 2048;
  static constexpr size_t kMaxInlinePayload = 8 * 1024;
  // Room for a row packed in one pass.
  static constexpr size_t kDirectRowBytes = 2048;
  // Records written by the owner and read by the writer. The owner publishes a record by moving
  // `end` past it, and a full block by setting `next` (after its last `end`).
  struct Block {
    std::atomic<uint32_t> end{0};
    std::atomic<Block*> next{nullptr};
    alignas(std::max_align_t) std::byte bytes[kBlockBytes];
  };

  // A write's report as the owner takes it (none for a write queued without one).
  template <class R>
  static Report MoveReport(R& report) {
    if constexpr (std::is_same_v<R, std::nullptr_t>) {
      return Report();
    } else {
      return Report(std::move(report));
    }
  }

  template <class W, class R>
  struct Payload {
    W write;
    R report;
    static void Run(void* p, SqliteWriter& writer) { static_cast<Payload*>(p)->write(writer); }
    static Report TakeReport(void* p) { return MoveReport(static_cast<Payload*>(p)->report); }
    static void Destroy(void* p) { static_cast<Payload*>(p)->~Payload(); }
    static constexpr RecordOps kOps{&Run, &TakeReport, &Destroy};
  };
  // A payload too big for a block lives on the heap.
  template <class P>
  struct Boxed {
    std::unique_ptr<P> payload;
    static void Run(void* p, SqliteWriter& writer) { P::Run(static_cast<Boxed*>(p)->payload.get(), writer); }
    static Report TakeReport(void* p) { return P::TakeReport(static_cast<Boxed*>(p)->payload.get()); }
    static void Destroy(void* p) { static_cast<Boxed*>(p)->~Boxed(); }
    static constexpr RecordOps kOps{&Run, &TakeReport, &Destroy};
  };

  // A packed row's write: the row lies after the payload in the block, or on the heap when too big.
  template <class W, class R>
  struct RowPayload {
    W write;
    R report;
    const std::byte* row;
    std::unique_ptr<std::byte[]> heap;
    static void Run(void* p, SqliteWriter& writer) {
      auto* self = static_cast<RowPayload*>(p);
      self->write(writer, PackedRow(self->row));
    }
    static Report TakeReport(void* p) { return MoveReport(static_cast<RowPayload*>(p)->report); }
    static void Destroy(void* p) { static_cast<RowPayload*>(p)->~RowPayload(); }
    static constexpr RecordOps kOps{&Run, &TakeReport, &Destroy};
    static constexpr size_t kPaddedBytes = (sizeof(RowPayload) + 15) / 16 * 16;
  };

  static constexpr uint32_t RecordBytes(size_t payloadBytes) {
    const size_t unit = alignof(std::max_align_t);
    return uint32_t((sizeof(Record) + payloadBytes + unit - 1) / unit * unit);
  }
  // Room for a record of `bytes` at the owner's end of the queue (a new block when the current one
  // is full); waits while the writer is kMaxQueued writes behind.
  std::byte* Reserve(uint32_t bytes);
  void WaitForRoom();
  // Adds the write just built at the reserved place, with a commit point after it (which publishes
  // it and every write before).
  void Publish(bool commitPoint);
  void PublishCommitPoint();
  void WakeWriter();
  // A block for the owner to fill: a new one, or one the writer is done with, whose writes are
  // destroyed here (on the owner's thread, which made them: a thread that frees another thread's
  // memory contends with it for the allocator's lock).
  Block* TakeBlock();
  // Destroys the payloads of a block's records (all run) and empties it.
  static void Sweep(Block& block);

  void Run();
  // Runs (or commits at) the published records; false when there were none.
  bool RunPublished();
  bool HasPublished() const;
  void Execute(Record& record);
  void CommitOpen();
  // The rows a commit waits for at most, at the gap now.
  uint64_t CommitRows() const;
  // Whether the batches ended up to the last commit point reached must be committed now, and the
  // commit of them (its report to the owner with it).
  bool CommitDue(uint64_t seq) const;
  // Whether the open transaction holds ended batches and nothing of a batch still open.
  bool HoldsOnlyEndedBatches() const;
  void CommitThrough(uint64_t seq);
  // Of a commit the gap made due (not a flush): grows the gap after a fast one, shrinks it after a
  // slow one.
  void AdaptCommitGap();
  void Fail(const QString& message, Report report = {}, bool damaged = false, uint64_t writes = 1);
  uint64_t WritesLostWith(uint64_t failed);
  // The writes of the open transaction wait, with those after them, until they are run again
  // (`message`: why, for their loss past the bound).
  void Hold(const QString& message, uint64_t writes, bool forRawLog);
  // The writes of the open transaction the disk refused wait with those after them.
  void HoldForTheDisk(const QString& message, uint64_t writes);
  // A raw log waits for the disk: the open transaction's writes, and those after them, wait until
  // it took its bytes, and the write-ahead log gives its space back.
  void HoldForTheRawLog(uint64_t writes);
  void GiveTheLogsSpaceToTheRawLog();
  // Whether a raw log has the first claim on the disk's space: one waits for it, or a disk that ran
  // short keeps less than the raw log's reserve free.
  bool RawLogGoesFirst() const;
  // Runs the writes held for the disk again in one transaction (`last`: now, and given up when the
  // disk still refuses them).
  void TryHeldAgain(bool last);
  void GiveUpHeld(const QString& message);
  // Hands the blocks read past to the owner: their writes are committed or given up.
  void ReleasePassedBlocks();
  // A write found the lock held: true when it should be tried again (after a pause).
  bool WaitForLock(const QString& message);
  void LockGone();

  // SQLite's hook after each commit of the writer's connection, given the pages (frames) in the
  // write-ahead log.
  static int OnLogCommit(void* self, sqlite3* db, const char* schema, int frames);
  // Learns from a commit's pages in the log how many writes a commit may hold to stay within
  // commitFrames_ of them.
  void FitCommitsToTheLog(int frames);

  SqliteDatabase db_;
  QString folder_;                                                              // the file's
  std::map<std::pair<QString, QString>, std::unique_ptr<SqliteTable>> tables_;  // by schema and name
  // The tables last asked for, by the strings that named them: a table's writes name it by copies
  // of one string, found here by where its characters lie before the map compares them.
  struct NamedTable {
    QString name;
    QString schema;
    SqliteTable* table;
  };
  std::vector<NamedTable> named_;
  std::optional<SqliteTransaction> transaction_;                      // the open batch, on the writer's thread
  uint64_t writesInTransaction_ = 0;                                  // of the open batch, run through
  std::optional<std::chrono::steady_clock::time_point> lockedSince_;  // the lock's wait, on the writer's thread
  // The write-ahead log, on the writer's thread: the pages in it at which a commit checkpoints it,
  // those a commit should add at most, and the writes a commit holds at most to keep to them.
  int checkpointFrames_ = 0;
  int commitFrames_ = 0;
  uint64_t logRows_ = 0;
  int logFrames_ = 0;         // after the last commit
  bool logRestarts_ = false;  // checkpointed whole: the next commit writes it from its start

  // The owner's side.
  Block* tail_ = nullptr;       // the block records are written to
  uint32_t tailEnd_ = 0;        // bytes of tail_ written (published up to tail_->end)
  uint32_t reserved_ = 0;       // bytes of the record being built
  uint64_t queuedSeq_ = 0;      // the last write queued
  uint64_t pointSeq_ = 0;       // the last write a commit point covers
  uint64_t pointsQueued_ = 0;   // commit points published
  uint64_t knownExecuted_ = 0;  // executedSeq_ as last read
  int batchDepth_ = 0;

  // The writer's side.
  Block* head_ = nullptr;    // the block the writer reads
  uint32_t headPos_ = 0;     // bytes of head_ run
  uint64_t pointsSeen_ = 0;  // commit points reached
  uint64_t endedSeq_ = 0;    // the last write of a batch ended and not yet committed (0: none)
  std::chrono::steady_clock::time_point lastCommit_{};
  // Where the uncommitted writes start (null: not kept, they cannot be run again), the blocks read
  // past since, and the writes held for the disk.
  Block* uncommittedBlock_ = nullptr;
  uint32_t uncommittedPos_ = 0;
  std::vector<Block*> passedBlocks_;
  bool held_ = false;
  bool heldForRawLog_ = false;  // held only while a raw log waits, never refused by the disk
  bool lastRun_ = false;        // the stop's last commit: nothing is held any more
  uint64_t heldWrites_ = 0;
  QString heldMessage_;
  std::chrono::steady_clock::time_point nextDiskTry_{};

  alignas(64) std::atomic<uint64_t> publishedPoints_{0};
  alignas(64) std::atomic<uint64_t> executedSeq_{0};  // the last write run
  alignas(64) std::atomic<bool> writerWaiting_{false};
  std::atomic<bool> ownerWaiting_{false};  // for room in the queue, until the writer runs roomAt_
  std::atomic<uint64_t> roomAt_{0};
  std::atomic<uint64_t> wakeUps_{0};
  std::atomic<uint64_t> flushSeq_{0};  // the last write a Flush waits to see committed
  std::atomic<uint64_t> commits_{0};
  std::atomic<uint64_t> checkpointsHeldBack_{0};
  std::chrono::milliseconds commitEvery_{kCommitEveryMs};
  size_t mostHeldBlocks_ = kMostHeldBlocks;
  std::atomic<int> commitGapFactor_{1};  // set on the writer's thread

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: work or stop
  std::condition_variable done_;  // the owner: a commit or room in the queue
  uint64_t committedSeq_ = 0;     // the last write committed (or failed)
  bool stopping_ = false;
  std::vector<Failure> failures_;
  std::vector<Block*> freeBlocks_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::thread thread_;
};

template <class W, class R>
void SqliteWriter::Queue(W&& write, R&& report) {
  using P = Payload<std::decay_t<W>, std::decay_t<R>>;
  static_assert(alignof(P) <= alignof(std::max_align_t));
  if (!thread_.joinable()) {
    write(*this);
    return;
  }
  if constexpr (sizeof(P) <= kMaxInlinePayload) {
    constexpr uint32_t bytes = RecordBytes(sizeof(P));
    std::byte* at = Reserve(bytes);
    new (at + sizeof(Record)) P{std::forward<W>(write), std::forward<R>(report)};
    new (at) Record{&P::kOps, bytes, queuedSeq_ + 1};
  } else {
    using B = Boxed<P>;
    constexpr uint32_t bytes = RecordBytes(sizeof(B));
    auto payload = std::make_unique<P>(P{std::forward<W>(write), std::forward<R>(report)});
    std::byte* at = Reserve(bytes);
    new (at + sizeof(Record)) B{std::move(payload)};
    new (at) Record{&B::kOps, bytes, queuedSeq_ + 1};
  }
  Publish(batchDepth_ == 0);
}

template <class Fill, class W, class R>
void SqliteWriter::QueueRow(Fill&& fill, W&& write, R&& report) {
  using P = RowPayload<std::decay_t<W>, std::decay_t<R>>;
  static_assert(alignof(P) <= alignof(std::max_align_t));
  if (thread_.joinable()) {
    // A row of the usual size is written once, straight into its place in the block; a larger one
    // is counted first.
    std::byte* at = Reserve(RecordBytes(P::kPaddedBytes + kDirectRowBytes));
    std::byte* row = at + sizeof(Record) + P::kPaddedBytes;
    alignas(std::max_align_t) std::byte scratch[kDirectRowBytes];
    PackedRowFill out = PackedRowFill::Direct(row, kDirectRowBytes, scratch, sizeof scratch);
    fill(out);
    if (const size_t rowBytes = out.Finish()) {
      reserved_ = RecordBytes(P::kPaddedBytes + rowBytes);
      new (at + sizeof(Record)) P{std::forward<W>(write), std::forward<R>(report), row, nullptr};
      new (at) Record{&P::kOps, reserved_, queuedSeq_ + 1};
      Publish(batchDepth_ == 0);
      return;
    }
  }
  PackedRowFill counted;
  fill(counted);
  const size_t rowBytes = counted.Bytes();
  if (!thread_.joinable() || P::kPaddedBytes + rowBytes > kMaxInlinePayload) {
    auto heap = std::make_unique<std::byte[]>(rowBytes);
    PackedRowFill out(heap.get(), counted);
    fill(out);
    if (!thread_.joinable()) {
      write(*this, PackedRow(heap.get()));
      return;
    }
    constexpr uint32_t bytes = RecordBytes(sizeof(P));
    std::byte* at = Reserve(bytes);
    const std::byte* row = heap.get();
    new (at + sizeof(Record)) P{std::forward<W>(write), std::forward<R>(report), row, std::move(heap)};
    new (at) Record{&P::kOps, bytes, queuedSeq_ + 1};
  } else {
    const uint32_t bytes = RecordBytes(P::kPaddedBytes + rowBytes);
    std::byte* at = Reserve(bytes);
    std::byte* row = at + sizeof(Record) + P::kPaddedBytes;
    PackedRowFill out(row, counted);
    fill(out);
    new (at + sizeof(Record)) P{std::forward<W>(write), std::forward<R>(report), row, nullptr};
    new (at) Record{&P::kOps, bytes, queuedSeq_ + 1};
  }
  Publish(batchDepth_ == 0);
}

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
