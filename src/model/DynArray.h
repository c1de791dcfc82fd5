#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "model/RecordPool.h"
#include "platform/Errors.h"

// A counted, zero-based array with the sharing rules the session model is built on:
// - copying a DynArray shares its elements: a write to an element is seen through every copy;
// - changing the length (SetLength, Append, Insert, Delete) first gives this array its own elements,
//   so the other sharers keep what they held (copy on resize);
// - Copy() gives an independent array at once, for code that must keep a frozen list;
// - an empty array holds no storage at all.
// Elements are value-initialised when the array grows, so a new record element is all zeros.
template <class T>
class DynArray {
  using Vector = std::vector<T, typename DynArrayAllocator<T>::type>;

 public:
  using value_type = T;

  DynArray() = default;
  DynArray(std::initializer_list<T> items) {
    if (items.size() > 0) data_ = std::make_shared<Vector>(items);
  }

  int32_t Length() const { return data_ ? static_cast<int32_t>(data_->size()) : 0; }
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
    data_->resize(static_cast<size_t>(length));
  }

  // Drops this array's reference (the other sharers keep the elements).
  void Clear() { data_.reset(); }

  // Unchecked access for loops over known-good indexes.
  T& operator[](int32_t index) {
    assert(index >= 0 && index < Length());
    return (*data_)[static_cast<size_t>(index)];
  }
  const T& operator[](int32_t index) const {
    assert(index >= 0 && index < Length());
    return (*data_)[static_cast<size_t>(index)];
  }

  // Checked access for indexes that come from input or another table.
  T& at(int32_t index) {
    CheckIndex(index);
    return (*data_)[static_cast<size_t>(index)];
  }
  const T& at(int32_t index) const {
    CheckIndex(index);
    return (*data_)[static_cast<size_t>(index)];
  }
  bool InRange(int32_t index) const { return index >= 0 && index < Length(); }

  T& First() { return at(0); }
  T& Last() { return at(High()); }
  const T& First() const { return at(0); }
  const T& Last() const { return at(High()); }

  // An independent array with copies of the elements (nested texts and arrays of the elements are
  // shared, as any record copy shares them).
  DynArray Copy() const { return Copy(0, Length()); }

  // Elements index .. index + count - 1, with index and count clipped to the array.
  DynArray Copy(int32_t index, int32_t count) const {
    const int32_t length = Length();
    index = std::clamp(index, 0, length);
    count = std::clamp(count, 0, length - index);
    DynArray result;
    if (count > 0) result.data_ = std::make_shared<Vector>(data_->begin() + index, data_->begin() + index + count);
    return result;
  }

  // Appends one element and returns it; the array stops sharing first.
  T& Append(T value) {
    MakeUnique(true);
    data_->push_back(std::move(value));
    return data_->back();
  }

  // Inserts before index (0 .. Length()); the array stops sharing first.
  void Insert(int32_t index, T value) {
    if (index < 0 || index > Length()) throw ERangeError(QStringLiteral("Range check error"));
    MakeUnique(true);
    data_->insert(data_->begin() + index, std::move(value));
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
    data_->erase(data_->begin() + index, data_->begin() + index + count);
  }

  // True when both refer to the same elements (an empty array shares with nothing).
  bool SharesWith(const DynArray& other) const { return data_ && data_ == other.data_; }

  T* begin() { return data_ ? data_->data() : nullptr; }
  T* end() { return data_ ? data_->data() + data_->size() : nullptr; }
  const T* begin() const { return data_ ? data_->data() : nullptr; }
  const T* end() const { return data_ ? data_->data() + data_->size() : nullptr; }

 private:
  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= Length()) throw ERangeError(QStringLiteral("Range check error"));
  }
  // Gives this array its own elements. A copy made to grow by one keeps room for as many again:
  // the live car table is shared with the display after every ranked packet, and without the room
  // each new car would move the whole copy a second time.
  void MakeUnique(bool growing = false) {
    if (!data_) {
      data_ = std::make_shared<Vector>();
    } else if (data_.use_count() > 1) {
      auto copy = std::make_shared<Vector>();
      copy->reserve(growing ? 2 * data_->size() + 1 : data_->size());
      copy->assign(data_->begin(), data_->end());
      data_ = std::move(copy);
    }
  }

  std::shared_ptr<Vector> data_;
};
