#include "model/RecordPool.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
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

// Gives back the pages of the current region past the records handed out (a large page the last
// record began stays whole otherwise). Called with the pool locked.
void GiveBackRest(Pool& pool) {
#if defined(__linux__)
  if (pool.next == nullptr) return;
  char* const from = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(pool.next) + kPage - 1) & ~(kPage - 1));
  if (from < pool.end) madvise(from, static_cast<size_t>(pool.end - from), MADV_DONTNEED);
#else
  (void)pool;
#endif
}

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
    pool.next = NewRegion();
    pool.end = pool.next + kRegion;
    pool.use.regionBytes += kRegion;
  }
  void* block = pool.next;
  pool.next += size;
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
    GiveBackRest(pool);
  }
#if defined(__GLIBC__)
  // Free pages inside the general heap stay resident until asked back.
  malloc_trim(0);
#endif
}
