#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "model/RecordPool.h"
#include "platform/Errors.h"

// A DynArray whose elements are kept in blocks of kBlock, each made on the first write into it. A
// car's lap list is indexed by lap number and sized by the highest lap a record names, which the
// session's clock may vouch for although the car has records of two laps: the laps between cost a
// null block pointer each block, not a record each.
// - An element never written reads as a zero element (the const accessors hand out a shared one);
//   the non-const accessors make its block, so code that only reads takes the list as const.
// - Sharing as DynArray: copies share the elements, a length change first gives this array its own
//   (made blocks are copied, the rest stay unmade), Copy() gives an independent array at once.
template <class T>
class SparseArray {
  static constexpr int32_t kBlock = 16;
  static constexpr size_t kWrittenReaders = 6;
  // Blocks are the session's records: they come from the record pool.
  struct Block {
    std::array<T, kBlock> items{};
    static void* operator new(size_t bytes) { return RecordPoolAllocate(bytes); }
    static void operator delete(void* block, size_t bytes) noexcept { RecordPoolFree(block, bytes); }
  };
  struct Table {
    int32_t length = 0;
    std::vector<std::unique_ptr<Block>> blocks;
    // What was written since each reader's TakeWritten(); a table new to an array counts as written
    // everywhere.
    static constexpr std::pair<int32_t, int32_t> kAll{0, std::numeric_limits<int32_t>::max()};
    std::array<std::pair<int32_t, int32_t>, kWrittenReaders> written{kAll, kAll, kAll, kAll, kAll, kAll};
    void Written(int32_t low, int32_t high) {
      for (auto& [writtenLow, writtenHigh] : written) {
        writtenLow = std::min(writtenLow, low);
        writtenHigh = std::max(writtenHigh, high);
      }
    }
  };

 public:
  using value_type = T;

  // Random access over the indexes 0 .. Length() - 1; List is the array or the const array.
  template <class List, class Ref>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref>*;
    using reference = Ref;

    Iterator() = default;
    Iterator(List* list, int32_t index) : list_(list), index_(index) {}
    Ref operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    Ref operator[](difference_type n) const { return (*list_)[index_ + static_cast<int32_t>(n)]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    Iterator& operator--() {
      --index_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator old = *this;
      --index_;
      return old;
    }
    Iterator& operator+=(difference_type n) {
      index_ += static_cast<int32_t>(n);
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      index_ -= static_cast<int32_t>(n);
      return *this;
    }
    Iterator operator+(difference_type n) const { return Iterator(list_, index_ + static_cast<int32_t>(n)); }
    friend Iterator operator+(difference_type n, const Iterator& it) { return it + n; }
    Iterator operator-(difference_type n) const { return Iterator(list_, index_ - static_cast<int32_t>(n)); }
    difference_type operator-(const Iterator& other) const { return index_ - other.index_; }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }
    auto operator<=>(const Iterator& other) const { return index_ <=> other.index_; }

   private:
    List* list_ = nullptr;
    int32_t index_ = 0;
  };
  using iterator = Iterator<SparseArray, T&>;
  using const_iterator = Iterator<const SparseArray, const T&>;

  SparseArray() = default;
  SparseArray(std::initializer_list<T> items) {
    SetLength(static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (const T& item : items) (*this)[i++] = item;
  }

  int32_t Length() const { return data_ ? data_->length : 0; }
  int32_t High() const { return Length() - 1; }
  bool IsEmpty() const { return Length() == 0; }

  // Sets the number of elements; new elements are zeros. The array stops sharing first.
  void SetLength(int32_t length) {
    if (length < 0) throw ERangeError(QStringLiteral("Range check error"));
    if (length == 0) {
      data_.reset();
      return;
    }
    MakeUnique();
    Table& table = *data_;
    const int32_t old = table.length;
    const size_t blocks = static_cast<size_t>((length + kBlock - 1) / kBlock);
    if (length != old) table.Written(std::min(length, old), std::max(length, old) - 1);
    if (length < old) {
      table.blocks.resize(blocks);
      // The cut part of the last block is zeroed, so that growing again shows zeros.
      if (Block* last = table.blocks.back().get())
        for (int32_t i = length % kBlock; i != 0 && i < kBlock; ++i) last->items[static_cast<size_t>(i)] = T{};
    } else {
      table.blocks.resize(blocks);
    }
    table.length = length;
  }

  // Drops this array's reference (the other sharers keep the elements).
  void Clear() { data_.reset(); }

  // Unchecked access for loops over known-good indexes; the non-const one makes the element's block.
  T& operator[](int32_t index) {
    assert(index >= 0 && index < Length());
    data_->Written(index, index);
    std::unique_ptr<Block>& block = data_->blocks[static_cast<size_t>(index / kBlock)];
    if (!block) block = std::make_unique<Block>();
    return block->items[static_cast<size_t>(index % kBlock)];
  }
  const T& operator[](int32_t index) const {
    assert(index >= 0 && index < Length());
    const Block* block = data_->blocks[static_cast<size_t>(index / kBlock)].get();
    return block ? block->items[static_cast<size_t>(index % kBlock)] : Zero();
  }

  // Checked access for indexes that come from input or another table.
  T& at(int32_t index) {
    CheckIndex(index);
    return (*this)[index];
  }
  const T& at(int32_t index) const {
    CheckIndex(index);
    return (*this)[index];
  }
  bool InRange(int32_t index) const { return index >= 0 && index < Length(); }

  // True when the element has storage (was written, or shares a block with one that was).
  bool IsStored(int32_t index) const {
    return InRange(index) && data_->blocks[static_cast<size_t>(index / kBlock)] != nullptr;
  }
  // Elements with storage: what the array costs, whatever its length.
  int32_t StoredCount() const {
    int32_t count = 0;
    if (data_)
      for (const auto& block : data_->blocks) count += block ? kBlock : 0;
    return count;
  }
  // Calls f(index, element) for the elements with storage, in order; the others stay unmade.
  template <class F>
  void ForEachStored(F&& f) {
    for (int32_t i = 0; i < Length(); ++i) {
      if (!IsStored(i)) {
        i = (i / kBlock + 1) * kBlock - 1;
        continue;
      }
      f(i, (*this)[i]);
    }
  }

  T& First() { return at(0); }
  T& Last() { return at(High()); }
  const T& First() const { return at(0); }
  const T& Last() const { return at(High()); }

  // An independent array with copies of the elements (nested texts and arrays of the elements are
  // shared, as any record copy shares them).
  SparseArray Copy() const { return Copy(0, Length()); }

  // Elements index .. index + count - 1, with index and count clipped to the array.
  SparseArray Copy(int32_t index, int32_t count) const {
    const int32_t length = Length();
    index = std::clamp(index, 0, length);
    count = std::clamp(count, 0, length - index);
    SparseArray result;
    result.SetLength(count);
    for (int32_t i = 0; i < count; ++i)
      if (IsStored(index + i)) result[i] = (*this)[index + i];
    return result;
  }

  // Appends one element and returns it; the array stops sharing first.
  T& Append(T value) {
    SetLength(Length() + 1);
    T& last = (*this)[High()];
    last = std::move(value);
    return last;
  }

  // Inserts before index (0 .. Length()); the array stops sharing first.
  void Insert(int32_t index, T value) {
    if (index < 0 || index > Length()) throw ERangeError(QStringLiteral("Range check error"));
    SetLength(Length() + 1);
    for (int32_t i = High(); i > index; --i) Move(i - 1, i);
    (*this)[index] = std::move(value);
  }

  // Removes count elements from index; out-of-range parts are ignored. The array stops sharing first.
  void Delete(int32_t index, int32_t count = 1) {
    const int32_t length = Length();
    if (index < 0 || index >= length || count <= 0) return;
    count = std::min(count, length - index);
    if (count == length) {
      data_.reset();
      return;
    }
    MakeUnique();
    for (int32_t i = index; i + count < length; ++i) Move(i + count, i);
    SetLength(length - count);
  }

  // True when both refer to the same elements (an empty array shares with nothing).
  bool SharesWith(const SparseArray& other) const { return data_ && data_ == other.data_; }
  // Stands for the elements: the same while the array keeps them, another once it has new ones.
  const void* Identity() const { return data_.get(); }

  // Who follows the writes, each on its own: the lap position lists, which redo the laps whose
  // records were written (model/LapPositionLists.h), a car's kept average lap time
  // (model/LapDetails.h), its best-lap list (feeds/RmonRaceLap.cpp), the replay's summary of its
  // laps (model/LapSummary.h), the laps its section averages may take (model/AverageLaps.h) and the
  // judgement of its laps' gaps (model/BestLaps.h).
  enum class WrittenReader : uint8_t { LapLists, Average, BestLaps, Summary, SectionAverages, Judgement };

  // The indexes handed out by the non-const accessors or cut or added by a length change since the
  // reader's last call, as {low, high} (low > high: none), then forgets them for that reader.
  // Elements new to this array (a first length, a copy made to stop sharing) count as all written.
  std::pair<int32_t, int32_t> TakeWritten(WrittenReader reader = WrittenReader::LapLists) {
    if (!data_) return {0, -1};
    auto& written = data_->written[static_cast<size_t>(reader)];
    const std::pair<int32_t, int32_t> taken = written;
    written = {std::numeric_limits<int32_t>::max(), -1};
    return taken;
  }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, Length()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Length()); }

 private:
  static const T& Zero() {
    static const T zero{};
    return zero;
  }
  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= Length()) throw ERangeError(QStringLiteral("Range check error"));
  }
  // Element from to element to; an element without storage stays without.
  void Move(int32_t from, int32_t to) {
    if (IsStored(from))
      (*this)[to] = std::move((*this)[from]);
    else if (IsStored(to))
      (*this)[to] = T{};
  }
  // Gives this array its own elements: the made blocks are copied.
  void MakeUnique() {
    if (!data_) {
      data_ = std::make_shared<Table>();
    } else if (data_.use_count() > 1) {
      auto copy = std::make_shared<Table>();
      copy->length = data_->length;
      copy->blocks.resize(data_->blocks.size());
      for (size_t b = 0; b < data_->blocks.size(); ++b)
        if (data_->blocks[b]) copy->blocks[b] = std::make_unique<Block>(*data_->blocks[b]);
      data_ = std::move(copy);
    }
  }

  std::shared_ptr<Table> data_;
};
