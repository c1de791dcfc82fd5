#include "model/RecordPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "model/MemoryRelease.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr size_t kGrain = 64;                   // size classes step by a cache line
constexpr size_t kRegion = size_t{32} << 20;    // 32 MiB per region
constexpr size_t kLargePage = size_t{2} << 20;  // regions start on a large-page boundary
constexpr size_t kClasses = kRecordPoolLargest / kGrain + 1;
// Fresh memory is made ready this far ahead of the records handed out, in steps, once a session
// has taken kPopulateFrom (a small one never pays for memory it does not use).
constexpr size_t kAhead = size_t{16} << 20;
constexpr size_t kStep = size_t{4} << 20;
constexpr size_t kPopulateFrom = size_t{2} << 20;
constexpr uintptr_t kPage = 4096;

// A sanitizer sees each block only when it comes from the general heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};

constexpr size_t kClassWords = (kClasses + 63) / 64;

struct Pool {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
  uint64_t held[kClassWords] = {};  // one bit per size class whose list holds blocks
  char* next = nullptr;
  char* end = nullptr;
  // The region that follows the current one, mapped before it is needed so that its memory can be
  // made ready; null until then.
  char* spare = nullptr;
  // Memory is asked ready up to here, in the current region or in the spare one.
  char* asked = nullptr;
  size_t handed = 0;  // bytes ever handed out from regions
  RecordPoolUse use;
};

// Never destroyed: records of static objects may be given back after the end of main.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// A region of kRegion bytes; on Linux mapped apart and marked for large pages (a hint the system
// may ignore), elsewhere from the general heap.
char* NewRegion() {
#if defined(__linux__)
  void* mapped = mmap(nullptr, kRegion + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t tail = aligned + kRegion;
  const uintptr_t mappedEnd = start + kRegion + kLargePage;
  if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), kRegion, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char*>(aligned);
#else
  return static_cast<char*>(::operator new (kRegion, std::align_val_t{kGrain}));
#endif
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Each page of a fresh region costs a fault and its clearing at its first write; on a virtual
// machine whose host backs guest memory lazily, some 10 ms a MiB. A helper thread takes those
// faults ahead of the records (the system's populate call writes nothing, so a page the owner has
// already filled keeps its contents); the thread that stores the records then finds the pages
// ready.
class Populator {
 public:
  static Populator& Instance() {
    static Populator* populator = new Populator;  // never destroyed, like the pool
    return *populator;
  }
  bool Working() const { return working_; }
  // Forgets the jobs not started and waits for the one running.
  void Drop() {
    std::unique_lock<std::mutex> hold(lock_);
    jobs_.clear();
    idle_.wait(hold, [this] { return !running_; });
  }
  void Ask(char* from, size_t bytes) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      jobs_.emplace_back(from, bytes);
      if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::pair<char*, size_t> job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return !jobs_.empty(); });
        job = jobs_.front();
        jobs_.pop_front();
        running_ = true;
      }
      // A system without the call leaves the faults to the records' first writes, as before.
      if (madvise(job.first, job.second, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) working_ = false;
      {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
      }
      idle_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::pair<char*, size_t>> jobs_;
  bool started_ = false;
  bool running_ = false;
  std::atomic<bool> working_{true};
};

// Asks the memory from `asked` on ready until it runs kAhead past `next`, mapping the spare region
// when the current one is asked to its end. Called with the pool locked.
void AskAhead(Pool& pool) {
  Populator& populator = Populator::Instance();
  if (!populator.Working()) return;
  for (;;) {
    // Once the spare region is mapped, the asking has gone on into it.
    const bool inSpare = pool.spare != nullptr;
    // The records handed out have been written already: the asking goes on from the page of the
    // next one (the system's call takes whole pages).
    if (!inSpare && pool.asked < pool.next)
      pool.asked = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(pool.next) & ~(kPage - 1));
    const ptrdiff_t ahead = inSpare ? (pool.end - pool.next) + (pool.asked - pool.spare) : pool.asked - pool.next;
    if (ahead >= static_cast<ptrdiff_t>(kAhead)) return;
    if (inSpare && pool.asked == pool.spare + kRegion) return;
    if (!inSpare && pool.asked == pool.end) {
      pool.spare = NewRegion();
      pool.asked = pool.spare;
      continue;
    }
    char* const regionEnd = inSpare ? pool.spare + kRegion : pool.end;
    const size_t bytes = std::min(kStep, static_cast<size_t>(regionEnd - pool.asked));
    populator.Ask(pool.asked, bytes);
    pool.asked += bytes;
  }
}

// Gives back the memory made ready past the records handed out: the current region's rest and the
// spare region. Called with the pool locked.
void GiveBackAhead(Pool& pool) {
  if (pool.next == nullptr) return;
  Populator::Instance().Drop();
  char* const from = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(pool.next) + kPage - 1) & ~(kPage - 1));
  if (from < pool.end) madvise(from, static_cast<size_t>(pool.end - from), MADV_DONTNEED);
  if (pool.spare != nullptr) munmap(std::exchange(pool.spare, nullptr), kRegion);
  pool.asked = from;
}
#else
void AskAhead(Pool&) {}
void GiveBackAhead(Pool&) {}
#endif

// An empty block takes a grain too: each block handed out is one of its own.
size_t ClassOf(size_t bytes) { return std::max<size_t>(1, (bytes + kGrain - 1) / kGrain); }

void Push(Pool& pool, size_t cls, void* block) {
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = pool.free[cls];
  pool.free[cls] = freed;
  pool.held[cls / 64] |= uint64_t{1} << (cls % 64);
}

FreeBlock* Pop(Pool& pool, size_t cls) {
  FreeBlock* block = pool.free[cls];
  if (block == nullptr) return nullptr;
  pool.free[cls] = block->next;
  if (pool.free[cls] == nullptr) pool.held[cls / 64] &= ~(uint64_t{1} << (cls % 64));
  return block;
}

// The smallest size class from `cls` on whose list holds blocks; 0 when none does.
size_t HeldFrom(const Pool& pool, size_t cls) {
  for (size_t word = cls / 64; word < kClassWords; ++word) {
    uint64_t bits = pool.held[word];
    if (word == cls / 64) bits &= ~uint64_t{0} << (cls % 64);
    if (bits != 0) return word * 64 + static_cast<size_t>(std::countr_zero(bits));
  }
  return 0;
}

}  // namespace

void* RecordPoolAllocate(size_t bytes) {
  if (!kPooled || bytes > kRecordPoolLargest) return ::operator new(bytes);
  const size_t cls = ClassOf(bytes);
  const size_t size = cls * kGrain;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (FreeBlock* block = Pop(pool, cls)) {
    pool.use.freeBytes -= size;
    return block;
  }
  // Storage given back in a larger size (a cleared session's records, a list that grew) serves
  // before fresh memory: the block's first part is handed out, the rest waits in its own class.
  if (const size_t larger = HeldFrom(pool, cls + 1); larger != 0) {
    char* block = reinterpret_cast<char*>(Pop(pool, larger));
    Push(pool, larger - cls, block + size);
    pool.use.freeBytes -= size;
    return block;
  }
  if (size > static_cast<size_t>(pool.end - pool.next)) {
    // The rest of the old region is left unused: at most one block of the largest class.
    if (pool.spare != nullptr) {
      pool.next = std::exchange(pool.spare, nullptr);
    } else {
      pool.next = NewRegion();
      pool.asked = pool.next;
    }
    pool.end = pool.next + kRegion;
    pool.use.regionBytes += kRegion;
  }
  void* block = pool.next;
  pool.next += size;
  pool.handed += size;
  if (pool.handed >= kPopulateFrom) AskAhead(pool);
  return block;
}

void RecordPoolFree(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!kPooled || bytes > kRecordPoolLargest) {
    ::operator delete(block);
    return;
  }
  const size_t cls = ClassOf(bytes);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  Push(pool, cls, block);
  pool.use.freeBytes += cls * kGrain;
}

RecordPoolUse RecordPoolUsage() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.use;
}

void ReleaseUnusedMemory() {
  {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    GiveBackAhead(pool);
  }
#if defined(__GLIBC__)
  // Free pages inside the general heap stay resident until asked back.
  malloc_trim(0);
#endif
}

size_t RecordPoolReadyAhead() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (pool.next == nullptr || pool.asked == nullptr) return 0;
  const auto from = (reinterpret_cast<uintptr_t>(pool.next) + kPage - 1) & ~(kPage - 1);
  if (pool.spare != nullptr)
    return (reinterpret_cast<uintptr_t>(pool.end) - from) + static_cast<size_t>(pool.asked - pool.spare);
  const auto asked = reinterpret_cast<uintptr_t>(pool.asked);
  return asked > from ? asked - from : 0;
}
