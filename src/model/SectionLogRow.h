#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <utility>

#include "platform/SqliteTable.h"

// A SectionLog row as the drain hands it to the table's writer: its values only, copied into the
// writer's queue (the texts are the caller's, read while Write runs). The columns are put together
// where the row is written, off the drain's thread.
struct SectionLogRow {
  QStringView SessionCode;
  QStringView Number;
  QStringView Driver;
  int32_t TransponderID = 0;
  QStringView Section;
  int64_t ElapsedTime = 0;
  int64_t TOD = 0;
  int32_t SectionTime = 0;
  int32_t Lap = 0;
  QStringView Status;
  QStringView TrackStatus;
  int32_t GapOnTrack = 0;
  QStringView PriorCar;
  QStringView LapStatus;

  // Inserts the row into table (SqliteTable::Insert: texts cut to their columns), through the
  // table's writer when it queues; report (a callable taking the message) hears of a queued row
  // that fails, on the owner's thread.
  template <class R>
  void Write(SqliteTable& table, R&& report) const {
    table.WriteRow([this](PackedRowFill& out) { Fill(out); }, &SectionLogRow::InsertRow, std::forward<R>(report));
  }

  void Fill(PackedRowFill& out) const;
  // On the writer's thread: the columns of the values Fill added.
  static void InsertRow(SqliteTable& table, const PackedRow& row);
};
