#include "platform/SqliteWriter.h"

#include "platform/SqliteTable.h"

SqliteWriter::SqliteWriter(const QString& fileName) {
  db_.Open(fileName, SqliteDatabase::OpenMode::Existing);
  // The same log settings as the owner's connection: the writer is the one that fills the log.
  db_.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=16000; PRAGMA cache_size=-16384"));
  thread_ = std::thread([this] { Run(); });
}

SqliteWriter::~SqliteWriter() { Stop(); }

void SqliteWriter::Queue(Write write, Report report) {
  if (!thread_.joinable()) {
    write(*this);
    return;
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return writesQueued_ < kMaxQueued; });
  queue_.push_back({std::move(write), ++queuedSeq_, std::move(report)});
  ++writesQueued_;
  if (batchDepth_ == 0) {
    pointSeq_ = queuedSeq_;
    queue_.push_back({Write(), queuedSeq_, Report()});
  }
  if (writerWaiting_) wake_.notify_one();
}

void SqliteWriter::BeginBatch() { ++batchDepth_; }

void SqliteWriter::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  std::lock_guard lock(mutex_);
  if (pointSeq_ == queuedSeq_) return;
  pointSeq_ = queuedSeq_;
  queue_.push_back({Write(), queuedSeq_, Report()});
  if (writerWaiting_) wake_.notify_one();
}

void SqliteWriter::Flush() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  if (committedSeq_ == queuedSeq_) return;
  const uint64_t target = queuedSeq_;
  pointSeq_ = target;
  queue_.push_back({Write(), target, Report()});
  wake_.notify_one();
  done_.wait(lock, [this, target] { return committedSeq_ >= target; });
}

void SqliteWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({Write(), queuedSeq_, Report()});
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

SqliteTable& SqliteWriter::Table(const QString& tableName, const QString& schema) {
  std::unique_ptr<SqliteTable>& table = tables_[schema + u'.' + tableName];
  if (!table) table = std::make_unique<SqliteTable>(db_, tableName, schema);
  return *table;
}

void SqliteWriter::Fail(const QString& message, Report report) {
  std::lock_guard lock(mutex_);
  failures_.push_back({message, std::move(report)});
}

void SqliteWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    writerWaiting_ = true;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    writerWaiting_ = false;
    if (queue_.empty()) break;
    std::deque<Item> work;
    work.swap(queue_);
    writesQueued_ = 0;
    done_.notify_all();
    lock.unlock();
    // Batches queued behind each other share one commit: a writer that fell behind catches up.
    size_t lastPoint = work.size();
    for (size_t i = work.size(); i-- > 0;)
      if (!work[i].write) {
        lastPoint = i;
        break;
      }
    uint64_t committed = 0;
    for (size_t i = 0; i < work.size(); ++i) {
      if (work[i].write) {
        Execute(work[i]);
      } else if (i == lastPoint) {
        CommitOpen();
        committed = work[i].seq;
      }
    }
    work.clear();
    lock.lock();
    if (committed > committedSeq_) committedSeq_ = committed;
    done_.notify_all();
  }
  lock.unlock();
  CommitOpen();
}

void SqliteWriter::Execute(Item& item) {
  try {
    if (!transaction_) transaction_.emplace(db_);
    item.write(*this);
  } catch (const Exception& e) {
    Fail(e.Message(), std::move(item.report));
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()), std::move(item.report));
  }
}

void SqliteWriter::CommitOpen() {
  if (!transaction_) return;
  try {
    if (transaction_->IsActive()) transaction_->Commit();
  } catch (const EDatabaseError& e) {
    Fail(e.Message());
  }
  // Rolls back what a failed commit left.
  transaction_.reset();
}

SqliteWriteBatch::SqliteWriteBatch(SqliteDatabase& db) : db_(db), writer_(db.Writer()), generation_(db.Generation()) {
  if (writer_) writer_->BeginBatch();
}

SqliteWriteBatch::~SqliteWriteBatch() {
  if (writer_ && db_.IsOpen() && db_.Generation() == generation_ && db_.Writer() == writer_) writer_->EndBatch();
}
