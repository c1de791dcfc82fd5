#include "platform/SqliteWriter.h"

#include "platform/RawLogClaim.h"

#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "platform/WriteProblems.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>

uint32_t PackedRow::Size() const {
  uint32_t count = 0;
  std::memcpy(&count, bytes_, sizeof count);
  return count;
}

const PackedRow::Slot& PackedRow::At(uint32_t i) const {
  return *reinterpret_cast<const Slot*>(bytes_ + kHeaderBytes + i * sizeof(Slot));
}

const std::byte* PackedRow::DataAt(const Slot& slot) const {
  return bytes_ + kHeaderBytes + size_t(Size()) * sizeof(Slot) + slot.offset;
}

QStringView PackedRow::TextAt(const Slot& slot) const {
  return QStringView(reinterpret_cast<const char16_t*>(DataAt(slot)), qsizetype(slot.size));
}

SqliteValue PackedRow::Value(uint32_t i) const {
  const Slot& slot = At(i);
  switch (slot.kind) {
    case Kind::Null: break;
    case Kind::Int32: return int32_t(slot.integer);
    case Kind::Int64: return slot.integer;
    case Kind::Double: return slot.real;
    case Kind::Text: return TextAt(slot).toString();
    case Kind::Blob: return QByteArray(reinterpret_cast<const char*>(DataAt(slot)), qsizetype(slot.size));
  }
  return SqliteValue();
}

void PackedRow::Bind(SqliteStatement& st, int index, uint32_t i, int width) const {
  const Slot& slot = At(i);
  switch (slot.kind) {
    case Kind::Null: st.BindNull(index); return;
    case Kind::Int32: st.BindInt32(index, int32_t(slot.integer)); return;
    case Kind::Int64: st.BindInt64(index, slot.integer); return;
    case Kind::Double: st.BindDouble(index, slot.real); return;
    case Kind::Text: {
      QStringView text = TextAt(slot);
      if (width > 0 && text.size() > width) {
        text = text.first(width);
        if (text.back().isHighSurrogate()) text.chop(1);
      }
      st.BindTextView(index, text);
      return;
    }
    case Kind::Blob:
      st.BindBlob(index, QByteArray::fromRawData(reinterpret_cast<const char*>(DataAt(slot)), qsizetype(slot.size)));
      return;
  }
}

PackedRowFill::PackedRowFill(std::byte* bytes, const PackedRowFill& counted)
    : bytes_(bytes), data_(bytes + PackedRow::kHeaderBytes + size_t(counted.count_) * sizeof(PackedRow::Slot)) {
  std::memcpy(bytes_, &counted.count_, sizeof counted.count_);
}

PackedRowFill PackedRowFill::Direct(std::byte* bytes, size_t room, std::byte* scratch, size_t scratchRoom) {
  PackedRowFill fill;
  fill.bytes_ = bytes;
  fill.data_ = scratch;
  fill.room_ = room;
  fill.dataRoom_ = scratchRoom;
  return fill;
}

size_t PackedRowFill::Finish() {
  const size_t bytes = Bytes();
  if (overflow_ || bytes > room_) return 0;
  std::memcpy(bytes_, &count_, sizeof count_);
  std::memcpy(bytes_ + PackedRow::kHeaderBytes + size_t(count_) * sizeof(PackedRow::Slot), data_, dataBytes_);
  return bytes;
}

size_t PackedRowFill::Bytes() const {
  return PackedRow::kHeaderBytes + size_t(count_) * sizeof(PackedRow::Slot) + (dataBytes_ + 7) / 8 * 8;
}

PackedRow::Slot* PackedRowFill::Next(PackedRow::Kind kind) {
  const uint32_t i = count_++;
  if (!bytes_) return nullptr;
  const size_t at = PackedRow::kHeaderBytes + size_t(i) * sizeof(PackedRow::Slot);
  if (room_ > 0 && at + sizeof(PackedRow::Slot) > room_) overflow_ = true;
  if (overflow_) return nullptr;
  auto* slot = reinterpret_cast<PackedRow::Slot*>(bytes_ + at);
  slot->kind = kind;
  slot->size = 0;
  slot->integer = 0;
  return slot;
}

void PackedRowFill::AddData(PackedRow::Kind kind, const void* data, size_t bytes, uint32_t size) {
  PackedRow::Slot* slot = Next(kind);
  if (slot && dataRoom_ > 0 && dataBytes_ + bytes > dataRoom_) overflow_ = true;
  if (slot && !overflow_) {
    slot->size = size;
    slot->offset = dataBytes_;
    if (bytes > 0) std::memcpy(data_ + dataBytes_, data, bytes);
  }
  // Each text or blob starts on an even byte, as characters must.
  dataBytes_ += (bytes + 1) / 2 * 2;
}

void PackedRowFill::Add(const SqliteValue& value) {
  struct Adder {
    PackedRowFill& fill;
    void operator()(std::monostate) const { fill.AddNull(); }
    void operator()(int32_t v) const { fill.Add(v); }
    void operator()(int64_t v) const { fill.Add(v); }
    void operator()(double v) const { fill.Add(v); }
    void operator()(const QString& v) const { fill.Add(v); }
    void operator()(const QByteArray& v) const {
      fill.AddData(PackedRow::Kind::Blob, v.constData(), size_t(v.size()), uint32_t(v.size()));
    }
  };
  std::visit(Adder{*this}, static_cast<const SqliteValue::Variant&>(value));
}

void PackedRowFill::Add(const QString& text) { Add(QStringView(text)); }

void PackedRowFill::Add(QStringView text) {
  if (text.isNull()) return AddNull();
  AddData(PackedRow::Kind::Text, text.utf16(), size_t(text.size()) * sizeof(char16_t), uint32_t(text.size()));
}

void PackedRowFill::Add(int32_t value) {
  if (PackedRow::Slot* slot = Next(PackedRow::Kind::Int32)) slot->integer = value;
}

void PackedRowFill::Add(int64_t value) {
  if (PackedRow::Slot* slot = Next(PackedRow::Kind::Int64)) slot->integer = value;
}

void PackedRowFill::Add(double value) {
  if (PackedRow::Slot* slot = Next(PackedRow::Kind::Double)) slot->real = value;
}

void PackedRowFill::AddNull() { Next(PackedRow::Kind::Null); }

namespace {

// While the raw log waits for the disk, held rows are looked at this often, so they follow soon
// after it took its bytes.
constexpr int kRawLogPollMs = 100;

// The write-ahead log beside the file: a commit that leaves kCheckpointLogBytes in it checkpoints it
// (without waiting for readers or cutting the file, so it is written again from its start), and a
// commit adds about kMostCommitLogBytes to it at most, so that it stays within a few MB; it is cut
// back to kMostLogBytes when it grew past them. A commit holds at least kFewestLogRows writes all the
// same. Each commit writes every page it changed, and the rows of a fast replay change pages all
// over the indexes: smaller commits write them more often (a 24-hour replay of 60 cars takes about a
// third more CPU than with commits of any size, and more at a smaller share).
constexpr int64_t kCheckpointLogBytes = int64_t(1) << 20;
constexpr int64_t kMostCommitLogBytes = int64_t(6) << 20;
constexpr int64_t kMostLogBytes = int64_t(8) << 20;
constexpr uint64_t kFewestLogRows = 500;

// The space kept for the raw log on a disk that ran short: the rows wait in memory while less is
// free, so that the feed's own copy, the way back to the session, is written whole.
constexpr int64_t kRawLogReserveBytes = int64_t(4) << 20;

// The write-ahead log grows by whole pages with every commit up to its checkpoint, and keeps a few
// MB of them: on a disk that ran short (a write refused, a raw log that waited or lost
// bytes) it would take what frees before the raw log could. There each commit is checkpointed and
// the log cut back, so the database takes only the space its rows need.
bool DiskRanShort() { return RawLogWaiting() || RawLogLostBytes() > 0 || WriteRefusalCount() > 0; }

void CutBackTheLog(SqliteDatabase& db) {
  try {
    db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  } catch (const EDatabaseError&) {
    // The rows are committed; a log that could not be cut back is cut at a later commit.
  }
}

}  // namespace

SqliteWriter::SqliteWriter(const QString& fileName) {
  // Only the writer's thread uses the connection once it runs (the thread's start orders it after
  // the opening here).
  db_.Open(fileName, SqliteDatabase::OpenMode::ExistingOneThread);
  folder_ = QFileInfo(fileName).absolutePath();
  // The writer is the one that fills the log, and the one that checkpoints it (OnLogCommit).
  int64_t pageSize = 4096;
  if (SqliteStatement size(db_, QStringLiteral("PRAGMA page_size")); size.Step()) pageSize = size.Int64(0);
  pageSize = std::max<int64_t>(pageSize, 512);
  checkpointFrames_ = int(kCheckpointLogBytes / pageSize);
  commitFrames_ = int(kMostCommitLogBytes / pageSize);
  logRows_ = kFewestLogRows;
  db_.Exec(QStringLiteral("PRAGMA cache_size=-16384; PRAGMA journal_size_limit=%1").arg(kMostLogBytes));
  sqlite3_wal_hook(db_.Handle(), &SqliteWriter::OnLogCommit, this);
  tail_ = head_ = TakeBlock();
  thread_ = std::thread([this] { Run(); });
}

int SqliteWriter::OnLogCommit(void* self, sqlite3* db, const char* schema, int frames) {
  auto* writer = static_cast<SqliteWriter*>(self);
  // A log checkpointed whole is written again from its start (unless a reader still read it then).
  const int added = writer->logRestarts_ || frames < writer->logFrames_ ? frames : frames - writer->logFrames_;
  writer->logFrames_ = frames;
  writer->logRestarts_ = false;
  writer->FitCommitsToTheLog(added);
  if (frames < writer->checkpointFrames_) return SQLITE_OK;
  // Copies what no reader still reads into the file, without waiting for one or cutting the file.
  int log = 0;
  int copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
  writer->logRestarts_ = rc == SQLITE_OK && copied == log;
  if (!writer->logRestarts_) writer->checkpointsHeldBack_.fetch_add(1, std::memory_order_relaxed);
  return SQLITE_OK;
}

void SqliteWriter::FitCommitsToTheLog(int frames) {
  const uint64_t writes = writesInTransaction_;
  if (writes == 0 || frames <= 0) return;
  // The pages a commit adds grow more slowly than its writes (a page takes many rows): the writes
  // that would add the share at the rate of this commit are no more than it takes, so commits grow
  // towards it from below and shrink to it from above.
  logRows_ = std::clamp(writes * uint64_t(commitFrames_) / uint64_t(frames), kFewestLogRows,
                        kCommitRows * kMaxCommitGapFactor);
}

SqliteWriter::~SqliteWriter() {
  Stop();
  for (Block* block : freeBlocks_) Sweep(*block);
  for (Block* block : passedBlocks_) Sweep(*block);
  if (tail_) Sweep(*tail_);
}

void SqliteWriter::Sweep(Block& block) {
  const uint32_t end = block.end.load(std::memory_order_acquire);
  for (uint32_t pos = 0; pos < end;) {
    auto* record = std::launder(reinterpret_cast<Record*>(block.bytes + pos));
    pos += record->size;
    if (record->ops) record->ops->destroy(reinterpret_cast<std::byte*>(record) + sizeof(Record));
  }
  block.end.store(0, std::memory_order_relaxed);
}

SqliteWriter::Block* SqliteWriter::TakeBlock() {
  std::unique_lock lock(mutex_);
  Block* block = nullptr;
  if (freeBlocks_.empty()) {
    // Left unset: its bytes are written before they are read.
    blocks_.push_back(std::unique_ptr<Block>(new Block));
    block = blocks_.back().get();
  } else {
    block = freeBlocks_.back();
    freeBlocks_.pop_back();
  }
  lock.unlock();
  Sweep(*block);
  block->next.store(nullptr, std::memory_order_relaxed);
  return block;
}

std::byte* SqliteWriter::Reserve(uint32_t bytes) {
  // The writer's progress is read again only when the last reading leaves no room: reading it at
  // every write would fetch the cache line the writer stores to after each of its writes.
  if (queuedSeq_ - knownExecuted_ >= kMaxQueued) {
    knownExecuted_ = executedSeq_.load(std::memory_order_acquire);
    if (queuedSeq_ - knownExecuted_ >= kMaxQueued) WaitForRoom();
  }
  if (tailEnd_ + bytes > kBlockBytes) {
    Block* block = TakeBlock();
    tail_->end.store(tailEnd_, std::memory_order_release);
    tail_->next.store(block, std::memory_order_release);
    tail_ = block;
    tailEnd_ = 0;
    // A long batch sets the writer going before the queue fills; a short one wakes it at its end.
    knownExecuted_ = executedSeq_.load(std::memory_order_acquire);
    if (queuedSeq_ - knownExecuted_ >= kWakeBehind) WakeWriter();
  }
  reserved_ = bytes;
  return tail_->bytes + tailEnd_;
}

void SqliteWriter::WaitForRoom() {
  tail_->end.store(tailEnd_, std::memory_order_release);
  WakeWriter();
  // Waits until the writer is half way through, not for each write: one wake-up per stretch.
  std::unique_lock lock(mutex_);
  roomAt_.store(queuedSeq_ - kMaxQueued / 2, std::memory_order_relaxed);
  ownerWaiting_.store(true, std::memory_order_seq_cst);
  while (executedSeq_.load(std::memory_order_acquire) < queuedSeq_ - kMaxQueued / 2)
    done_.wait_for(lock, std::chrono::milliseconds(50));
  ownerWaiting_.store(false, std::memory_order_relaxed);
  knownExecuted_ = executedSeq_.load(std::memory_order_acquire);
}

void SqliteWriter::Publish(bool commitPoint) {
  // The write reaches the writer with the next commit point, full block or wait for room: a store
  // to the block's end per write would pull its cache line back from the writer each time.
  tailEnd_ += reserved_;
  ++queuedSeq_;
  if (commitPoint) PublishCommitPoint();
}

void SqliteWriter::PublishCommitPoint() {
  if (pointSeq_ == queuedSeq_) return;
  constexpr uint32_t bytes = RecordBytes(0);
  new (Reserve(bytes)) Record{nullptr, bytes, queuedSeq_};
  tailEnd_ += bytes;
  tail_->end.store(tailEnd_, std::memory_order_release);
  pointSeq_ = queuedSeq_;
  publishedPoints_.store(++pointsQueued_, std::memory_order_release);
  WakeWriter();
}

void SqliteWriter::WakeWriter() {
  // Pairs with the writer's fence between raising writerWaiting_ and its last look at the queue.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!writerWaiting_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  wake_.notify_one();
}

void SqliteWriter::BeginBatch() { ++batchDepth_; }

void SqliteWriter::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  if (thread_.joinable()) PublishCommitPoint();
}

void SqliteWriter::Flush() {
  if (!thread_.joinable()) return;
  const uint64_t target = queuedSeq_;
  // Stored before the commit point wakes the writer, so that it commits there without waiting.
  flushSeq_.store(target, std::memory_order_seq_cst);
  PublishCommitPoint();
  // The last commit point may be reached already and its commit held back: wake the writer for it.
  WakeWriter();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this, target] { return committedSeq_ >= target; });
}

void SqliteWriter::Stop() {
  if (!thread_.joinable()) return;
  PublishCommitPoint();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  thread_.join();
}

std::vector<SqliteWriter::Failure> SqliteWriter::TakeFailures() {
  std::lock_guard lock(mutex_);
  std::vector<Failure> failures;
  failures.swap(failures_);
  return failures;
}

bool SqliteWriter::Pending() const {
  std::lock_guard lock(mutex_);
  return committedSeq_ != queuedSeq_;
}

namespace {

// Two strings that share their characters hold the same text: a copy kept of one keeps them from
// being changed in place.
bool SameCharacters(const QString& a, const QString& b) {
  return a.constData() == b.constData() && a.size() == b.size();
}

}  // namespace

SqliteTable& SqliteWriter::Table(const QString& tableName, const QString& schema) {
  for (const NamedTable& named : named_)
    if (SameCharacters(named.name, tableName) && SameCharacters(named.schema, schema)) return *named.table;
  std::unique_ptr<SqliteTable>& table = tables_[{schema, tableName}];
  if (!table) table = std::make_unique<SqliteTable>(db_, tableName, schema);
  // A few names are kept: the session's tables, each named by its component's strings.
  constexpr size_t kNamesKept = 16;
  if (named_.size() == kNamesKept) named_.erase(named_.begin());
  named_.push_back({tableName, schema, table.get()});
  return *table;
}

// A full disk may make the engine roll the whole transaction back, not the one write: the writes
// run in it are lost too, and the next write starts a transaction of its own.
uint64_t SqliteWriter::WritesLostWith(uint64_t failed) {
  if (!transaction_ || !transaction_->IsActive() || sqlite3_get_autocommit(db_.Handle()) == 0) return failed;
  const uint64_t lost = writesInTransaction_ + failed;
  writesInTransaction_ = 0;
  transaction_.reset();
  return lost;
}

void SqliteWriter::Fail(const QString& message, Report report, bool damaged, uint64_t writes) {
  std::lock_guard lock(mutex_);
  failures_.push_back({message, std::move(report), damaged, std::max<uint64_t>(writes, 1)});
}

bool SqliteWriter::HasPublished() const {
  return head_->end.load(std::memory_order_acquire) != headPos_ ||
         head_->next.load(std::memory_order_acquire) != nullptr;
}

void SqliteWriter::Run() {
  for (;;) {
    if (RunPublished()) continue;
    std::unique_lock lock(mutex_);
    if (stopping_) {
      // Everything queued before the stop is published: run it and go.
      lock.unlock();
      if (RunPublished()) continue;
      break;
    }
    writerWaiting_.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Asleep until the owner publishes a commit point, a long stretch of a batch, a flush or a
    // stop, or until the ended batches held open are due: an idle writer costs nothing.
    if (!HasPublished() && !(HoldsOnlyEndedBatches() && CommitDue(endedSeq_))) {
      const std::chrono::steady_clock::time_point due = lastCommit_ + CommitGap();
      if (held_)
        wake_.wait_until(lock, HoldsOnlyEndedBatches() ? std::min(due, nextDiskTry_) : nextDiskTry_);
      else if (HoldsOnlyEndedBatches())
        wake_.wait_until(lock, due);
      else
        wake_.wait(lock);
      wakeUps_.fetch_add(1, std::memory_order_relaxed);
    }
    writerWaiting_.store(false, std::memory_order_relaxed);
    lock.unlock();
    if (HoldsOnlyEndedBatches() && CommitDue(endedSeq_)) {
      if (flushSeq_.load(std::memory_order_seq_cst) < endedSeq_) AdaptCommitGap();
      CommitThrough(endedSeq_);
    }
    TryHeldAgain(false);
  }
  // Everything queued was run: a batch left open by its owner is committed with the rest, and
  // what waits for the disk is tried a last time.
  lastRun_ = true;
  TryHeldAgain(true);
  CommitThrough(executedSeq_.load(std::memory_order_relaxed));
}

bool SqliteWriter::HoldsOnlyEndedBatches() const {
  return endedSeq_ != 0 && executedSeq_.load(std::memory_order_relaxed) == endedSeq_;
}

uint64_t SqliteWriter::CommitRows() const {
  return std::min(kCommitRows * uint64_t(commitGapFactor_.load(std::memory_order_relaxed)), logRows_);
}

bool SqliteWriter::CommitDue(uint64_t seq) const {
  return flushSeq_.load(std::memory_order_seq_cst) >= seq || writesInTransaction_ >= CommitRows() ||
         std::chrono::steady_clock::now() - lastCommit_ >= CommitGap();
}

void SqliteWriter::AdaptCommitGap() {
  // The first commit has no gap before it to measure.
  if (commitEvery_.count() <= 0 || !transaction_ || lastCommit_ == std::chrono::steady_clock::time_point{}) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastCommit_).count();
  const double rate = double(writesInTransaction_) / std::max(seconds, 1e-3);
  const int factor = commitGapFactor_.load(std::memory_order_relaxed);
  if (rate >= kFastWritesPerSecond)
    commitGapFactor_.store(std::min(factor * 2, kMaxCommitGapFactor), std::memory_order_relaxed);
  else if (rate < kSlowWritesPerSecond)
    commitGapFactor_.store(std::max(factor / 2, 1), std::memory_order_relaxed);
}

void SqliteWriter::CommitThrough(uint64_t seq) {
  if (transaction_) commits_.fetch_add(1, std::memory_order_relaxed);
  CommitOpen();
  lastCommit_ = std::chrono::steady_clock::now();
  endedSeq_ = 0;
  std::lock_guard lock(mutex_);
  committedSeq_ = seq;
  done_.notify_all();
}

bool SqliteWriter::RunPublished() {
  bool ran = false;
  for (;;) {
    uint32_t end = head_->end.load(std::memory_order_acquire);
    if (headPos_ == end) {
      Block* next = head_->next.load(std::memory_order_acquire);
      if (!next) break;
      // The block's last records may have come with its successor.
      end = head_->end.load(std::memory_order_acquire);
      if (headPos_ == end) {
        if ((transaction_ || held_) && uncommittedBlock_) {
          // Its writes are not committed: kept for a run again, within a bound.
          passedBlocks_.push_back(head_);
          if (passedBlocks_.size() > mostHeldBlocks_) {
            if (held_) {
              GiveUpHeld(heldMessage_);
            } else {
              uncommittedBlock_ = nullptr;
              ReleasePassedBlocks();
            }
          }
        } else {
          std::lock_guard lock(mutex_);
          freeBlocks_.push_back(head_);
        }
        head_ = next;
        headPos_ = 0;
        continue;
      }
    }
    while (headPos_ < end) {
      const uint32_t at = headPos_;
      auto* record = std::launder(reinterpret_cast<Record*>(head_->bytes + headPos_));
      headPos_ += record->size;
      ran = true;
      if (record->ops) {
        if (!held_ && !transaction_) {
          uncommittedBlock_ = head_;
          uncommittedPos_ = at;
          // Run into a transaction, the rows could spill pages into the write-ahead log.
          if (RawLogGoesFirst()) HoldForTheRawLog(0);
        }
        if (held_) {
          // Waits behind the writes the disk refused, or with them for the raw log.
          ++heldWrites_;
        } else {
          Execute(*record);
        }
        executedSeq_.store(record->seq, std::memory_order_seq_cst);
        if (ownerWaiting_.load(std::memory_order_seq_cst) && record->seq >= roomAt_.load(std::memory_order_relaxed)) {
          std::lock_guard lock(mutex_);
          done_.notify_all();
        }
        continue;
      }
      // Batches queued behind each other share one commit: a writer that fell behind catches up.
      // Not past the commit's rows, though: each uncommitted write keeps its block for a run again,
      // and an owner that stays ahead (a replay) would fill them up to their bound.
      endedSeq_ = record->seq;
      if (++pointsSeen_ != publishedPoints_.load(std::memory_order_acquire) && writesInTransaction_ < CommitRows())
        continue;
      if (CommitDue(record->seq)) {
        if (flushSeq_.load(std::memory_order_seq_cst) < record->seq) AdaptCommitGap();
        CommitThrough(record->seq);
      }
    }
  }
  return ran;
}

void SqliteWriter::Execute(Record& record) {
  void* payload = reinterpret_cast<std::byte*>(&record) + sizeof(Record);
  for (;;) {
    try {
      if (!transaction_) {
        transaction_.emplace(db_);
        writesInTransaction_ = 0;
      }
      record.ops->run(payload, *this);
      ++writesInTransaction_;
      if (lockedSince_) LockGone();
      return;
    } catch (const EDatabaseError& e) {
      if (e.Locked() && WaitForLock(e.Message())) {
        // A batch that wrote nothing yet starts again once the lock is gone: its read of the file may
        // predate what the other program wrote. One that wrote holds the lock and goes on.
        if (writesInTransaction_ == 0) transaction_.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
        continue;
      }
      if (e.DiskRefused() && uncommittedBlock_) {
        HoldForTheDisk(e.Message(), writesInTransaction_ + 1);
        return;
      }
      Fail(e.Message(), record.ops->takeReport(payload), e.Damaged(), WritesLostWith(1));
      return;
    } catch (const Exception& e) {
      Fail(e.Message(), record.ops->takeReport(payload));
      return;
    } catch (const std::exception& e) {
      Fail(QString::fromUtf8(e.what()), record.ops->takeReport(payload));
      return;
    }
  }
}

bool SqliteWriter::WaitForLock(const QString& message) {
  const auto now = std::chrono::steady_clock::now();
  if (!lockedSince_) {
    lockedSince_ = now;
    ReportWriteProblem(QStringLiteral("The session database ") + db_.FileName() +
                           QStringLiteral(" is locked by another program (") + message +
                           QStringLiteral("): its rows wait and are written once the lock is gone"),
                       false);
  }
  return now - *lockedSince_ < std::chrono::milliseconds(kMaxLockWaitMs);
}

void SqliteWriter::LockGone() {
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - *lockedSince_).count();
  lockedSince_.reset();
  ReportWriteProblem(QStringLiteral("The session database ") + db_.FileName() +
                         QStringLiteral(" is free again after ") + QString::number(waited) +
                         QStringLiteral(" s; the rows that waited are written"),
                     false);
}

void SqliteWriter::CommitOpen() {
  if (held_) return TryHeldAgain(false);
  if (!transaction_) return ReleasePassedBlocks();
  // Space that frees goes to a raw log that waits for it first: the commit waits with the rows.
  if (!lastRun_ && uncommittedBlock_ && RawLogGoesFirst()) return HoldForTheRawLog(writesInTransaction_);
  for (;;) {
    try {
      if (transaction_->IsActive()) transaction_->Commit();
      if (lockedSince_) LockGone();
      if (DiskRanShort()) CutBackTheLog(db_);
    } catch (const EDatabaseError& e) {
      if (e.Locked() && WaitForLock(e.Message())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
        continue;
      }
      if (e.DiskRefused() && uncommittedBlock_) return HoldForTheDisk(e.Message(), writesInTransaction_);
      Fail(e.Message(), {}, e.Damaged(), writesInTransaction_);
    }
    break;
  }
  // Rolls back what a failed commit left.
  transaction_.reset();
  ReleasePassedBlocks();
}

void SqliteWriter::Hold(const QString& message, uint64_t writes, bool forRawLog) {
  // Rolls back what the disk left of the transaction: it is run again whole.
  transaction_.reset();
  writesInTransaction_ = 0;
  held_ = true;
  heldForRawLog_ = forRawLog;
  heldWrites_ = writes;
  heldMessage_ = message;
  nextDiskTry_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(forRawLog ? kRawLogPollMs : kDiskRetryMs);
}

void SqliteWriter::HoldForTheRawLog(uint64_t writes) {
  Hold(QStringLiteral("more rows waited for the raw log to take the disk's space than the writer keeps"), writes, true);
  GiveTheLogsSpaceToTheRawLog();
  ReportWriteProblem(QStringLiteral("The rows of the session database ") + db_.FileName() +
                         QStringLiteral(" wait in memory while the disk is short of space: the raw log "
                                        "goes first"),
                     false);
}

bool SqliteWriter::RawLogGoesFirst() const {
  if (RawLogWaiting()) return true;
  if (!DiskRanShort()) return false;
  const qint64 free = QStorageInfo(folder_).bytesAvailable();
  return free >= 0 && free < kRawLogReserveBytes;
}

void SqliteWriter::GiveTheLogsSpaceToTheRawLog() {
  if (QFileInfo(db_.FileName() + QStringLiteral("-wal")).size() == 0) return;
  // A quick try, not a wait for a reader of the log: tried again while the raw log waits.
  db_.SetBusyTimeout(0);
  CutBackTheLog(db_);
  db_.SetBusyTimeout(SqliteDatabase::kDefaultBusyTimeoutMs);
}

void SqliteWriter::HoldForTheDisk(const QString& message, uint64_t writes) {
  Hold(message, writes, false);
  ReportWriteProblem(QStringLiteral("The disk does not take the rows of the session database ") + db_.FileName() +
                         QStringLiteral(" (") + message +
                         QStringLiteral("): they wait in memory and are written as soon as it does"),
                     false);
}

void SqliteWriter::TryHeldAgain(bool last) {
  const auto now = std::chrono::steady_clock::now();
  if (!held_) return;
  if (!last && RawLogGoesFirst()) {
    // The raw log first, and the write-ahead log kept from taking what frees meanwhile.
    if (now >= nextDiskTry_) {
      nextDiskTry_ = now + std::chrono::milliseconds(heldForRawLog_ ? kRawLogPollMs : kDiskRetryMs);
      GiveTheLogsSpaceToTheRawLog();
    }
    return;
  }
  // Rows held only for the raw log follow it at once.
  if (!last && !heldForRawLog_ && now < nextDiskTry_) return;
  // Each held record in order, from the first of the refused transaction to the last read.
  const auto eachHeld = [this](const auto& visit) {
    for (Block* block = uncommittedBlock_;; block = block->next.load(std::memory_order_acquire)) {
      const uint32_t end = block == head_ ? headPos_ : block->end.load(std::memory_order_acquire);
      for (uint32_t pos = block == uncommittedBlock_ ? uncommittedPos_ : 0; pos < end;) {
        auto* record = std::launder(reinterpret_cast<Record*>(block->bytes + pos));
        pos += record->size;
        visit(*record);
      }
      if (block == head_) break;
    }
  };
  // A batch is committed whole or not at all: one still open waits for its end.
  bool batchEnded = true;
  eachHeld([&batchEnded](const Record& record) { batchEnded = record.ops == nullptr; });
  if (!last && !batchEnded) return;
  nextDiskTry_ = now + std::chrono::milliseconds(kDiskRetryMs);
  try {
    SqliteTransaction again(db_);
    eachHeld([this](Record& record) {
      if (!record.ops) return;
      void* payload = reinterpret_cast<std::byte*>(&record) + sizeof(Record);
      try {
        record.ops->run(payload, *this);
      } catch (const EDatabaseError& e) {
        if (e.DiskRefused() || e.Locked()) throw;
        Fail(e.Message(), record.ops->takeReport(payload), e.Damaged());
      } catch (const Exception& e) {
        Fail(e.Message(), record.ops->takeReport(payload));
      } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()), record.ops->takeReport(payload));
      }
    });
    again.Commit();
  } catch (const EDatabaseError& e) {
    // Still refused: tried again later; at the stop, or refused for another reason, given up.
    if (last || !(e.DiskRefused() || e.Locked())) {
      GiveUpHeld(e.Message());
    } else if (heldForRawLog_) {
      HoldForTheDisk(e.Message(), heldWrites_);
    }
    return;
  }
  const uint64_t written = heldWrites_;
  held_ = false;
  heldWrites_ = 0;
  ReleasePassedBlocks();
  CutBackTheLog(db_);
  commits_.fetch_add(1, std::memory_order_relaxed);
  ReportWriteProblem(QStringLiteral("The disk takes the rows of the session database ") + db_.FileName() +
                         QStringLiteral(" again: the ") + QString::number(written) +
                         (written == 1 ? QStringLiteral(" row that waited is written")
                                       : QStringLiteral(" rows that waited are written")),
                     false);
}

void SqliteWriter::GiveUpHeld(const QString& message) {
  Fail(message, {}, false, heldWrites_);
  held_ = false;
  heldWrites_ = 0;
  uncommittedBlock_ = nullptr;
  ReleasePassedBlocks();
}

void SqliteWriter::ReleasePassedBlocks() {
  if (passedBlocks_.empty()) return;
  std::lock_guard lock(mutex_);
  freeBlocks_.insert(freeBlocks_.end(), passedBlocks_.begin(), passedBlocks_.end());
  passedBlocks_.clear();
}

SqliteWriteBatch::SqliteWriteBatch(SqliteDatabase& db) : db_(db), writer_(db.Writer()), generation_(db.Generation()) {
  if (writer_) writer_->BeginBatch();
}

SqliteWriteBatch::~SqliteWriteBatch() {
  if (writer_ && db_.IsOpen() && db_.Generation() == generation_ && db_.Writer() == writer_) writer_->EndBatch();
}
