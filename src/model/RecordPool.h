#pragma once

// Storage for the records a session keeps by the hundred thousand: the crossings and section times
// of every lap, the blocks of the lap lists and the chunks of the line lists. A long race adds them
// for hours and gives none back until the session is cleared, so each one is new memory; served
// from large regions that the system may back with large pages, a race pays for fresh memory per
// region instead of per 4 KiB page (about a third of the drain's time at 60 cars otherwise).
// A block given back serves the next one of its size class, or the first part of a smaller one
// when its own class has none given back; the regions stay for the program's life, so a cleared
// session's records make room for the next session's, whatever their sizes.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Blocks up to this size come from the pool; larger ones from the general heap.
inline constexpr size_t kRecordPoolLargest = 64 * 1024;

void* RecordPoolAllocate(size_t bytes);
void RecordPoolFree(void* block, size_t bytes) noexcept;

// What the pool holds: bytes in its regions and bytes given back and waiting for reuse.
struct RecordPoolUse {
  size_t regionBytes = 0;
  size_t freeBytes = 0;
};
RecordPoolUse RecordPoolUsage();

template <class T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(RecordPoolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { RecordPoolFree(p, n * sizeof(T)); }
  // A grown list's new records run their member initialisers only: a record's members all have
  // them, and value-initialising would clear the whole record first, one more pass over fresh memory.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0 && !std::is_trivially_default_constructible_v<U>) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept {
    return true;
  }
};

// The allocator of a DynArray's elements: the general heap, unless the element type is one of the
// pool's records (declared beside the record).
template <class T>
struct DynArrayAllocator {
  using type = std::allocator<T>;
};
