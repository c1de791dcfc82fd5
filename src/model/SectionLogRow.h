#pragma once

#include <QString>
#include <cstdint>

class SqliteTable;

// A SectionLog row as the drain hands it to the table's writer: its values only. The columns are
// put together where the row is written, off the drain's thread.
struct SectionLogRow {
  QString SessionCode;
  QString Number;
  QString Driver;
  int32_t TransponderID = 0;
  QString Section;
  int64_t ElapsedTime = 0;
  int64_t TOD = 0;
  int32_t SectionTime = 0;
  int32_t Lap = 0;
  QString Status;
  QString TrackStatus;
  int32_t GapOnTrack = 0;
  QString PriorCar;
  QString LapStatus;

  // Inserts the row into table (SqliteTable::Insert: texts cut to their columns).
  void Insert(SqliteTable& table) const;
};
