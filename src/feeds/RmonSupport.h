#pragma once

// Small steps the RMON record handlers share: reading feed numbers, writing a table row, the
// previous-best look-up and the rebuild of everything that holds competitor indexes.

#include <QString>
#include <cstdint>

#include "feeds/FeedBounds.h"
#include "platform/SqliteTable.h"

struct Session;

// The feed's value for "no time": 59:59.999.
inline constexpr int64_t kNoTime = 3599999;

// A whole number of a feed field (blanks around it allowed); false when it is not one.
bool ReadFeedInt(const QString& text, int32_t& value);

// Inserts or updates the row with these keys; columns the table does not have are left out.
void PostSessionRow(SqliteTable& table, const SqliteRow& keys, const SqliteRow& values);

// The best time of the car in earlier rows of the Session table (same class and number, a time
// between 0 and the no-time value), kNoTime when there is none. The values are bound parameters.
int64_t PreviousBestTime(const QString& className, const QString& number);

// After cars left LiveCompetitors (or the table was emptied): every order, class leader and stored
// competitor index is rebuilt or reset, so that nothing points at a moved or missing car.
void RebuildOrdersAfterRemoval(Session& session, bool mergePitLane);
