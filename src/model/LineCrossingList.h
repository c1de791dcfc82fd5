#pragma once

// The crossings of one timing line in session-time order. A feed whose clock restarts within a run
// (a log played twice, a timing system reset) sends every crossing into the middle of the list: an
// ordered tree keeps each insertion at O(log n) however the times arrive, where an array would move
// half the list each time. The tree's nodes come from a buffer of the list's own: a race adds one
// per crossing and drops none until the list is cleared, so a node costs a step along the buffer,
// not a trip through the general heap.

#include <QString>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <memory_resource>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"

class TCrossingList {
  using Map = std::pmr::multimap<int64_t, TCrossingInfo>;

  template <class It, class Value>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = TCrossingInfo;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iter() = default;
    explicit Iter(It it) : it_(it) {}
    Value& operator*() const { return it_->second; }
    Value* operator->() const { return &it_->second; }
    Iter& operator++() {
      ++it_;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++it_;
      return old;
    }
    Iter& operator--() {
      --it_;
      return *this;
    }
    Iter operator--(int) {
      Iter old = *this;
      --it_;
      return old;
    }
    bool operator==(const Iter& other) const { return it_ == other.it_; }
    bool operator!=(const Iter& other) const { return it_ != other.it_; }

   private:
    It it_{};
  };

 public:
  using iterator = Iter<Map::iterator, TCrossingInfo>;
  using const_iterator = Iter<Map::const_iterator, const TCrossingInfo>;

  TCrossingList() : buffer_(std::make_unique<std::pmr::monotonic_buffer_resource>()), map_(buffer_.get()) {}
  TCrossingList(const TCrossingList& other) : TCrossingList() { map_.insert(other.map_.begin(), other.map_.end()); }
  // A list moved from is empty and takes a buffer of its own at its next insertion.
  TCrossingList(TCrossingList&& other) noexcept : buffer_(std::move(other.buffer_)), map_(std::move(other.map_)) {}
  TCrossingList& operator=(const TCrossingList& other) {
    if (this != &other) *this = TCrossingList(other);
    return *this;
  }
  TCrossingList& operator=(TCrossingList&& other) noexcept {
    if (this == &other) return *this;
    // The nodes go before the buffer that holds them.
    std::destroy_at(&map_);
    buffer_ = std::move(other.buffer_);
    std::construct_at(&map_, std::move(other.map_));
    return *this;
  }
  ~TCrossingList() = default;

  // After the crossings at the same session time (arrival order among equals).
  void Insert(const TCrossingInfo& crossing) {
    if (!buffer_) Renew();
    map_.emplace(crossing.ElapsedTime, crossing);
  }
  int32_t Length() const { return static_cast<int32_t>(map_.size()); }
  bool IsEmpty() const { return map_.empty(); }
  void Clear() {
    map_.clear();
    if (buffer_) buffer_->release();
  }

  // The first crossing at or after session time `ms`, end() when none.
  const_iterator FirstFrom(int64_t ms) const { return const_iterator(map_.lower_bound(ms)); }
  // The car's crossing at session time `ms` is in the list (an event sent again).
  bool Holds(int64_t ms, const QString& number) const {
    const auto [first, last] = map_.equal_range(ms);
    for (auto it = first; it != last; ++it)
      if (it->second.Number == number) return true;
    return false;
  }

  // A copy in order, for a reader that wants positions.
  DynArray<TCrossingInfo> ToArray() const {
    DynArray<TCrossingInfo> copy;
    copy.SetLength(Length());
    int32_t k = 0;
    for (const TCrossingInfo& crossing : *this) copy[k++] = crossing;
    return copy;
  }

  iterator begin() { return iterator(map_.begin()); }
  iterator end() { return iterator(map_.end()); }
  const_iterator begin() const { return const_iterator(map_.begin()); }
  const_iterator end() const { return const_iterator(map_.end()); }

 private:
  // An empty map on a fresh buffer.
  void Renew() {
    auto buffer = std::make_unique<std::pmr::monotonic_buffer_resource>();
    std::destroy_at(&map_);
    buffer_ = std::move(buffer);
    std::construct_at(&map_, buffer_.get());
  }

  // Declared before the map: the map's nodes go before their buffer.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> buffer_;
  Map map_;
};

// The live crossing list of one timing line and its newest crossing.
struct TLineCrossingList {
  QString TimeLine;
  QString LastCarNumber;
  int64_t LastCrossingTime = 0;
  TCrossingList Crossings;
};
