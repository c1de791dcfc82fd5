#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/SparseArray.h"

// A car's laps in the order of their times, read as a list of lap records (`BestLaps[0]` is the
// fastest). Each entry is a copy of its lap, kept in a slot that does not move; only the order of
// the slots moves, so that a new lap placed among a long race's laps moves indexes, not records.
// A list assigned from a lap array (a reload, an import) has slot i at place i until the car's
// list is made again by lap (feeds/RmonRaceLap.cpp). Copies share slots and order as a lap array
// shares its elements; the writer gives a list its own before it changes it.
template <class T>
class SortedSlotList {
 public:
  using value_type = T;
  using Slots = SparseArray<T>;
  using iterator = typename Slots::template Iterator<SortedSlotList, T&>;
  using const_iterator = typename Slots::template Iterator<const SortedSlotList, const T&>;

  SortedSlotList() = default;
  // The elements in their places, as the list of a lap array is (an implicit conversion, so that a
  // sorted copy of the laps can be assigned as the list).
  SortedSlotList(const Slots& entries) { Assign(entries); }  // NOLINT(google-explicit-constructor)
  SortedSlotList& operator=(const Slots& entries) {
    Assign(entries);
    return *this;
  }

  int32_t Length() const { return order_ ? static_cast<int32_t>(order_->size()) : 0; }
  int32_t High() const { return Length() - 1; }
  bool IsEmpty() const { return Length() == 0; }
  bool InRange(int32_t index) const { return index >= 0 && index < Length(); }

  const T& operator[](int32_t index) const { return slots_[(*order_)[static_cast<size_t>(index)]]; }
  T& operator[](int32_t index) { return slots_[(*order_)[static_cast<size_t>(index)]]; }
  const T& at(int32_t index) const {
    if (!InRange(index)) throw ERangeError(QStringLiteral("Range check error"));
    return (*this)[index];
  }
  bool IsStored(int32_t index) const {
    return InRange(index) && slots_.IsStored((*order_)[static_cast<size_t>(index)]);
  }
  // Elements with storage: what the list costs, whatever its length.
  int32_t StoredCount() const { return slots_.StoredCount(); }

  // Sets the number of places; the list is then one of places (slot i at place i), new ones zeros.
  void SetLength(int32_t length) {
    Slots entries = ToArray();
    entries.SetLength(length);
    Assign(entries);
  }
  void Clear() {
    slots_.Clear();
    order_.reset();
    bySlot_ = false;
  }

  // The entries in list order, as an array of their own.
  Slots ToArray() const {
    Slots entries;
    entries.SetLength(Length());
    for (int32_t i = 0; i < Length(); ++i)
      if (IsStored(i)) entries[i] = (*this)[i];
    return entries;
  }

  // For the list's writer: the slots and the order (slot of each place), each made this list's own
  // first; `bySlotKey` says that the slots are keyed (a car's list: by lap).
  Slots& OwnSlots() {
    if (slots_.Length() > 0) slots_.SetLength(slots_.Length());  // stops sharing
    return slots_;
  }
  std::vector<int32_t>& OwnOrder() {
    if (!order_)
      order_ = std::make_shared<std::vector<int32_t>>();
    else if (order_.use_count() > 1)
      order_ = std::make_shared<std::vector<int32_t>>(*order_);
    return *order_;
  }
  const Slots& SlotsRead() const { return slots_; }
  int32_t SlotAt(int32_t index) const { return (*order_)[static_cast<size_t>(index)]; }
  void Set(Slots entries, std::vector<int32_t> order, bool bySlotKey) {
    slots_ = std::move(entries);
    order_ = std::make_shared<std::vector<int32_t>>(std::move(order));
    bySlot_ = bySlotKey;
  }
  bool BySlotKey() const { return bySlot_; }
  // Stands for the list: the same while it keeps its slots and order, another once either is new.
  std::pair<const void*, const void*> Identity() const { return {slots_.Identity(), order_.get()}; }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, Length()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Length()); }

 private:
  void Assign(const Slots& entries) {
    std::vector<int32_t> order(static_cast<size_t>(entries.Length()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    Set(entries, std::move(order), false);
    if (entries.Length() == 0) order_.reset();
  }

  Slots slots_;
  std::shared_ptr<std::vector<int32_t>> order_;
  bool bySlot_ = false;
};
