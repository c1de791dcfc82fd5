#pragma once

// What the options' binding tables (DisplayOptionItems, GraphOptionItems) share: rows of an item
// name (Item) and the member its check mark is (Member).

#include <vector>

// The item a table binds `member` to; "" when no row does.
template <class Row, class Member>
const char* BoundItemName(const std::vector<Row>& table, Member member) {
  for (const Row& row : table)
    if (row.Member == member) return row.Item;
  return "";
}
