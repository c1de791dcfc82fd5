#pragma once

// The cars of an order kept sorted between builds, for orders whose cars change a few at a time.
// `less(x, y)` is a strict total order over car indexes (its last word the table index) that reads
// each car's key as the order last placed the car; a car whose key changes is found by its old key,
// given its new one and put back by binary search, and only the entries between its two places
// move (one memmove). The places written since the last ResetSpan are gathered as a span, so the
// caller rewrites and renumbers only those.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

class SortedCars {
 public:
  std::vector<int32_t> cars;

  int32_t Size() const { return static_cast<int32_t>(cars.size()); }

  // The place of `car` by the key it stands at; -1 when it is not there.
  template <class Less>
  int32_t Find(int32_t car, Less& less) const {
    const auto it = std::lower_bound(cars.begin(), cars.end(), car, less);
    return it != cars.end() && *it == car ? static_cast<int32_t>(it - cars.begin()) : -1;
  }

  // The car at `from`, whose key has changed, to the place its new key gives it.
  template <class Less>
  void Move(int32_t from, Less& less) {
    int32_t* data = cars.data();
    const int32_t car = data[from];
    int32_t to = 0;
    if (from > 0 && less(car, data[from - 1])) {
      to = static_cast<int32_t>(std::lower_bound(data, data + from, car, less) - data);
      std::memmove(data + to + 1, data + to, static_cast<size_t>(from - to) * sizeof(int32_t));
    } else {
      to = static_cast<int32_t>(std::lower_bound(data + from + 1, data + cars.size(), car, less) - data) - 1;
      std::memmove(data + from, data + from + 1, static_cast<size_t>(to - from) * sizeof(int32_t));
    }
    data[to] = car;
    Note(std::min(from, to), std::max(from, to));
  }

  template <class Less>
  void Insert(int32_t car, Less& less) {
    const auto it = std::lower_bound(cars.begin(), cars.end(), car, less);
    const auto at = static_cast<int32_t>(it - cars.begin());
    cars.insert(it, car);
    Note(at, Size() - 1);
  }

  // Every later car moves up a place; the last place goes.
  void Erase(int32_t at) {
    cars.erase(cars.begin() + at);
    Note(at, Size());
  }

  // The span of places written since the last ResetSpan (first > last: none).
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  void ResetSpan() {
    first_ = std::numeric_limits<int32_t>::max();
    last_ = -1;
  }

 private:
  void Note(int32_t a, int32_t b) {
    first_ = std::min(first_, a);
    last_ = std::max(last_, b);
  }

  int32_t first_ = std::numeric_limits<int32_t>::max();
  int32_t last_ = -1;
};
