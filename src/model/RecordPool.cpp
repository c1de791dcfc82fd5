#include "model/RecordPool.h"

#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kGrain = 64;                   // size classes step by a cache line
constexpr size_t kRegion = size_t{32} << 20;    // 32 MiB per region
constexpr size_t kLargePage = size_t{2} << 20;  // regions start on a large-page boundary
constexpr size_t kClasses = kRecordPoolLargest / kGrain + 1;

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

struct Pool {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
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

}  // namespace

void* RecordPoolAllocate(size_t bytes) {
  if (!kPooled || bytes > kRecordPoolLargest) return ::operator new(bytes);
  const size_t cls = (bytes + kGrain - 1) / kGrain;
  const size_t size = cls * kGrain;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (FreeBlock* block = pool.free[cls]) {
    pool.free[cls] = block->next;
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
  const size_t cls = (bytes + kGrain - 1) / kGrain;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = pool.free[cls];
  pool.free[cls] = freed;
  pool.use.freeBytes += cls * kGrain;
}

RecordPoolUse RecordPoolUsage() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.use;
}
