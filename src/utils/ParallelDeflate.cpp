#include "utils/ParallelDeflate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

#include "platform/Errors.h"

namespace {

constexpr qsizetype kWindow = qsizetype(1) << MAX_WBITS;

std::atomic<int> threadOverride{0};

struct BlockJob {
  QByteArray input;
  QByteArray dictionary;  // the input just before this block, up to one window
  bool last = false;
  // Filled by the worker.
  QByteArray output;
  uLong check = 0;
  bool failed = false;
  bool done = false;
};

// Raw deflate of one block. All but the last end on a byte boundary with a sync flush and without
// the final-block bit, so the pieces simply concatenate.
void DeflateBlock(BlockJob& job, int level) {
  job.check = adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(job.input.constData()),
                        size_t(job.input.size()));
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    job.failed = true;
    return;
  }
  bool ok =
      job.dictionary.isEmpty() || deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(job.dictionary.constData()),
                                                       uInt(job.dictionary.size())) == Z_OK;
  // constData: a block may share the caller's bytes, which must not be detached or written.
  z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(job.input.constData()));
  z.avail_in = uInt(job.input.size());
  // The bound covers the data; the margin covers the sync flush's empty stored block.
  job.output.resize(qsizetype(deflateBound(&z, uLong(job.input.size()))) + 64);
  qsizetype written = 0;
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  while (ok) {
    z.next_out = reinterpret_cast<Bytef*>(job.output.data() + written);
    z.avail_out = uInt(job.output.size() - written);
    const int rc = deflate(&z, flush);
    written = job.output.size() - qsizetype(z.avail_out);
    if (rc == Z_STREAM_ERROR)
      ok = false;
    else if (job.last ? rc == Z_STREAM_END : z.avail_out > 0 || rc == Z_BUF_ERROR)
      break;
    else
      job.output.resize(job.output.size() + job.output.size() / 2 + 1024);
  }
  deflateEnd(&z);
  job.output.resize(written);
  job.failed = !ok;
}

// Workers that take blocks in order; stopping drops queued blocks and waits for running ones.
class DeflatePool {
 public:
  DeflatePool(int threads, int level) : level_(level) {
    try {
      for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Run(); });
    } catch (...) {
      Stop();  // a thread the system refused: join the ones started, never leave them joinable
      throw;
    }
  }
  ~DeflatePool() { Stop(); }
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  void Submit(BlockJob* job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
    }
    queued_.notify_one();
  }

  void WaitFor(const BlockJob& job) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return job.done; });
  }

 private:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Run() {
    for (;;) {
      BlockJob* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      DeflateBlock(*job, level_);
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  const int level_;
  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<BlockJob*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The header zlib itself writes for the level with the 32 KiB window: its level field is 0 for
// level 1, 1 for 2-5, 2 for 6 and 3 for 7-9, and the check bits make the pair a multiple of 31.
QByteArray ZlibHeader(int level) {
  const int field = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int cmf = 0x78;
  int flg = field << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  QByteArray header(2, char(cmf));
  header[1] = char(flg);
  return header;
}

}  // namespace

int CompressionThreadCount() {
  const int set = threadOverride.load();
  if (set > 0) return set;
  return std::max(1, int(std::thread::hardware_concurrency()));
}

void SetCompressionThreadCount(int count) { threadOverride.store(std::max(0, count)); }

DeflateBlockReader BlocksOf(const QByteArray& source, qsizetype blockSize) {
  blockSize = std::max<qsizetype>(1, blockSize);
  return [&source, blockSize, position = qsizetype(0)]() mutable {
    const qsizetype size = std::min(blockSize, source.size() - position);
    if (size <= 0) return QByteArray();
    const QByteArray block = QByteArray::fromRawData(source.constData() + position, size);
    position += size;
    return block;
  };
}

int DeflateLevel(int level) { return std::clamp(level, 1, 9); }

void ParallelDeflate(const DeflateBlockReader& nextBlock, const DeflateWriter& write, int threads, int level) {
  threads = std::max(1, threads);
  level = DeflateLevel(level);
  write(ZlibHeader(level));
  uLong check = adler32(0, nullptr, 0);
  QByteArray history;  // the last window of input handed out so far
  // Declared before the pool: running workers still use the jobs while the pool stops.
  std::deque<std::unique_ptr<BlockJob>> inFlight;
  DeflatePool pool(threads, level);
  // Enough queued that no worker idles while the oldest block is written; bounded for memory.
  const size_t maxInFlight = size_t(threads) * 2;
  const auto writeOldest = [&] {
    BlockJob& job = *inFlight.front();
    pool.WaitFor(job);
    if (job.failed) throw EInOutError(QStringLiteral("Compression failed"));
    write(job.output);
    check = adler32_combine(check, job.check, z_off_t(job.input.size()));
    inFlight.pop_front();
  };

  QByteArray next = nextBlock();
  bool last = false;
  while (!last) {
    auto job = std::make_unique<BlockJob>();
    job->input = std::move(next);
    // Read ahead: only the block after tells whether this one ends the stream.
    next = job->input.isEmpty() ? QByteArray() : nextBlock();
    last = next.isEmpty();
    job->last = last;
    job->dictionary = history;
    history = job->input.size() >= kWindow ? job->input.right(kWindow) : (history + job->input).right(kWindow);
    inFlight.push_back(std::move(job));
    pool.Submit(inFlight.back().get());
    while (inFlight.size() >= maxInFlight) writeOldest();
  }
  while (!inFlight.empty()) writeOldest();

  const char trailer[4] = {char(check >> 24), char(check >> 16), char(check >> 8), char(check)};
  write(QByteArray(trailer, 4));
}
