#pragma once

// The one insertion pass every sorted order is built with. A car is written at the next entry and
// moved towards the front while it goes before the car in front of it; cars that do not go before
// each other keep their table order, which the tie rules of the orders rely on.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"

// What the moving car does against the car in front of it. Skip leaves both where they stand and
// compares the pair in front instead (the last-lap order does this for a car with a runaway lap time).
enum class InsertStep { Exchange, Stop, Skip };

// Writes competitor `index` at `entry` (Laps word 0) and walks it towards entry 1. `rule(a, b)` gets
// `at(i)` of the car standing at the walk's entry and of the car in front of it and returns a bool
// (true: exchange) or an InsertStep. `at` gives what the rule reads of a car by its index: the car
// itself, or a compact table of its sort keys (the walk then stays in the cache). The order must
// already have `entry` + 1 entries.
template <class At, class Rule>
void InsertIntoOrderWith(TArrayOfScoreboard& order, int32_t entry, int32_t index, At&& at, Rule&& rule) {
  order[entry] = TScoreboard{index, 0};
  using Item = decltype(at(index));
  for (int32_t j = entry; j > 1; --j) {
    Item a = at(order[j].CompetitorIndex);
    Item b = at(order[j - 1].CompetitorIndex);
    InsertStep step;
    if constexpr (std::is_same_v<std::invoke_result_t<Rule&, Item, Item>, bool>)
      step = rule(a, b) ? InsertStep::Exchange : InsertStep::Stop;
    else
      step = rule(a, b);
    if (step == InsertStep::Stop) break;
    if (step == InsertStep::Exchange) std::swap(order[j], order[j - 1]);
  }
}

// InsertIntoOrderWith over the competitor records themselves.
template <class Rule>
void InsertIntoOrder(TArrayOfScoreboard& order, int32_t entry, int32_t index, const ArrayOfCompetitors& cars,
                     Rule&& rule) {
  InsertIntoOrderWith(
      order, entry, index, [&cars](int32_t i) -> const TCompetitorInfo& { return cars[i]; }, rule);
}
