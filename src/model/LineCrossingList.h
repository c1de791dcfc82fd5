#pragma once

// The crossings of one timing line in session-time order. The feed sends a line's crossings almost
// always in time order, so the list is a row of chunks of up to kChunk crossings: a crossing in
// order goes at the end of the last chunk, with no node and no search. A feed whose clock restarts
// within a run (a log played twice, a timing system reset) sends every crossing into the middle of
// the list: it finds its chunk by a binary search and moves at most a chunk's crossings, and a full
// chunk splits in two, so each insertion stays cheap however the times arrive.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/RecordPool.h"

// A crossing as a line's list keeps it: what the list's readers use of it. The whole record stays
// in its car's lap; a day's race passes its lines hundreds of thousands of times, and a second
// whole record for each would hold a third of the laps' memory again.
struct TLineCrossing {
  QString Number;
  QString TrackStatus;
  QString TimeLine;
  int64_t ElapsedTime = 0;
  int32_t Lap = 0;

  TLineCrossing() = default;
  explicit TLineCrossing(const TCrossingInfo& crossing)
      : Number(crossing.Number),
        TrackStatus(crossing.TrackStatus),
        TimeLine(crossing.TimeLine),
        ElapsedTime(crossing.ElapsedTime),
        Lap(crossing.Lap) {}
};

class TCrossingList {
  static constexpr size_t kChunk = 64;
  using Chunk = std::vector<TLineCrossing, RecordAllocator<TLineCrossing>>;
  using Chunks = std::vector<Chunk>;

  // Walks the chunks in order; a list keeps no empty chunk, so (chunk, item) is always a crossing
  // or the end (chunk == the number of chunks, item 0).
  template <class ChunksT, class Value>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = TLineCrossing;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iter() = default;
    Iter(ChunksT* chunks, size_t chunk, size_t item) : chunks_(chunks), chunk_(chunk), item_(item) {}
    Value& operator*() const { return (*chunks_)[chunk_][item_]; }
    Value* operator->() const { return &(*chunks_)[chunk_][item_]; }
    Iter& operator++() {
      if (++item_ == (*chunks_)[chunk_].size()) {
        ++chunk_;
        item_ = 0;
      }
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    Iter& operator--() {
      if (item_ == 0) {
        --chunk_;
        item_ = (*chunks_)[chunk_].size() - 1;
      } else {
        --item_;
      }
      return *this;
    }
    Iter operator--(int) {
      Iter old = *this;
      --*this;
      return old;
    }
    bool operator==(const Iter& other) const { return chunk_ == other.chunk_ && item_ == other.item_; }
    bool operator!=(const Iter& other) const { return !(*this == other); }

   private:
    ChunksT* chunks_ = nullptr;
    size_t chunk_ = 0;
    size_t item_ = 0;
  };

 public:
  using iterator = Iter<Chunks, TLineCrossing>;
  using const_iterator = Iter<const Chunks, const TLineCrossing>;

  TCrossingList() = default;
  TCrossingList(const TCrossingList& other) = default;
  // A list moved from is empty and takes crossings again.
  TCrossingList(TCrossingList&& other) noexcept
      : chunks_(std::exchange(other.chunks_, {})), length_(std::exchange(other.length_, 0)) {}
  TCrossingList& operator=(const TCrossingList& other) = default;
  TCrossingList& operator=(TCrossingList&& other) noexcept {
    if (this == &other) return *this;
    chunks_ = std::exchange(other.chunks_, {});
    length_ = std::exchange(other.length_, 0);
    return *this;
  }
  ~TCrossingList() = default;

  // After the crossings at the same session time (arrival order among equals).
  void Insert(const TCrossingInfo& crossing) {
    const int64_t ms = crossing.ElapsedTime;
    if (chunks_.empty() || ms >= chunks_.back().back().ElapsedTime) {
      if (chunks_.empty() || chunks_.back().size() >= kChunk) NewChunk(chunks_.end());
      chunks_.back().emplace_back(crossing);
      ++length_;
      return;
    }
    // The first chunk whose last crossing is later: every crossing before it is at or before ms.
    auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), ms,
                                  [](int64_t t, const Chunk& c) { return t < c.back().ElapsedTime; });
    if (chunk->size() >= kChunk) {
      // The upper half moves to a chunk of its own; the crossing goes to the half that spans it.
      const auto half = static_cast<std::ptrdiff_t>(kChunk / 2);
      auto upper = NewChunk(chunk + 1);
      chunk = upper - 1;
      upper->assign(std::make_move_iterator(chunk->begin() + half), std::make_move_iterator(chunk->end()));
      chunk->erase(chunk->begin() + half, chunk->end());
      if (ms >= chunk->back().ElapsedTime) chunk = upper;
    }
    const auto at = std::upper_bound(chunk->begin(), chunk->end(), ms,
                                     [](int64_t t, const TLineCrossing& c) { return t < c.ElapsedTime; });
    chunk->insert(at, TLineCrossing(crossing));
    ++length_;
  }
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  void Clear() {
    Chunks().swap(chunks_);
    length_ = 0;
  }

  // The first crossing at or after session time `ms`, end() when none.
  const_iterator FirstFrom(int64_t ms) const {
    const auto chunk = std::lower_bound(chunks_.begin(), chunks_.end(), ms,
                                        [](const Chunk& c, int64_t t) { return c.back().ElapsedTime < t; });
    if (chunk == chunks_.end()) return end();
    const auto at = std::lower_bound(chunk->begin(), chunk->end(), ms,
                                     [](const TLineCrossing& c, int64_t t) { return c.ElapsedTime < t; });
    return const_iterator(&chunks_, static_cast<size_t>(chunk - chunks_.begin()),
                          static_cast<size_t>(at - chunk->begin()));
  }
  // The car's crossing at session time `ms` is in the list (an event sent again).
  bool Holds(int64_t ms, const QString& number) const {
    for (auto it = FirstFrom(ms); it != end() && it->ElapsedTime == ms; ++it)
      if (it->Number == number) return true;
    return false;
  }

  // A copy in order, for a reader that wants positions.
  DynArray<TLineCrossing> ToArray() const {
    DynArray<TLineCrossing> copy;
    copy.SetLength(Length());
    int32_t k = 0;
    for (const TLineCrossing& crossing : *this) copy[k++] = crossing;
    return copy;
  }

  iterator begin() { return iterator(&chunks_, 0, 0); }
  iterator end() { return iterator(&chunks_, chunks_.size(), 0); }
  const_iterator begin() const { return const_iterator(&chunks_, 0, 0); }
  const_iterator end() const { return const_iterator(&chunks_, chunks_.size(), 0); }

 private:
  // An empty chunk with room for kChunk crossings, before `at`.
  Chunks::iterator NewChunk(Chunks::iterator at) {
    at = chunks_.emplace(at);
    at->reserve(kChunk);
    return at;
  }

  Chunks chunks_;
  int32_t length_ = 0;
};

// The live crossing list of one timing line and its newest crossing.
struct TLineCrossingList {
  QString TimeLine;
  QString LastCarNumber;
  int64_t LastCrossingTime = 0;
  TCrossingList Crossings;
};
