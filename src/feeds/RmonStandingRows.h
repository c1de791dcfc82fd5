#pragma once

// The Session and SessionLog rows that the standing records ($G, $H, $Q) write for a car, and the
// keyed-row writer behind them: the statements are built once per open database and reused, so a
// record costs one bound statement, not a round of SQL text building.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/SqliteDatabase.h"

struct Session;

class SqliteTable;
class SqliteStatement;
class PackedRow;
class PackedRowFill;
struct TCompetitorInfo;

enum class RowWrite : uint8_t {
  Always,      // written to a found row and to a new one
  InsertOnly,  // written only when the row is new
};

// A value of a row as the caller holds it: a number, or a view of the caller's text (a null text is
// NULL). A row of them costs no string copy nor count of references: the characters go straight
// into the writer's queue while Post or Insert runs, so the texts must outlive that call only.
class RowCell {
 public:
  RowCell() = default;  // NULL
  RowCell(int32_t value) : kind_(Kind::Int32), integer_(value) {}
  RowCell(int64_t value) : kind_(Kind::Int64), integer_(value) {}
  RowCell(double value) : kind_(Kind::Double), real_(value) {}
  RowCell(const QString& text) : kind_(Kind::Text), text_(text) {}
  // A temporary text would be gone before the row is copied.
  RowCell(QString&&) = delete;
  void AddTo(PackedRowFill& out) const;

 private:
  enum class Kind : uint8_t { Null, Int32, Int64, Double, Text };
  Kind kind_ = Kind::Null;
  union {
    int64_t integer_ = 0;
    double real_;
  };
  QStringView text_;
};

// One column of a row and its value. A Guard column makes the update write the value only while
// that column of the found row is still null.
struct RowValue {
  const char* Column;
  RowCell Value;
  RowWrite Mode = RowWrite::Always;
  const char* Guard = nullptr;
};

// One kind of row write. The same columns must come in the same order at every call; columns the
// table does not have are left out, texts are cut to their column's size.
class KeyedRowWriter {
 public:
  // Updates the first row (in insertion order) whose keys all match (null matches null), or inserts
  // one with the keys and every value.
  void Post(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values);
  // Inserts a new row.
  void Insert(SqliteTable& table, std::span<const RowValue> values);
  // Updates the first row whose keys all match, as Post does; inserts none when there is none.
  void Update(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values);

 private:
  enum class Kind : uint8_t { Post, Insert, Update };
  void Prepare(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values);
  void Bind(SqliteStatement& st, const PackedRow& row, bool update) const;
  // Copies the values into the table's writer (or writes them at once when it queues nothing).
  void Write(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values, Kind kind);
  // On the writer's thread, through its own copy of this writer: the row in the columns of shape.
  void Run(SqliteTable& table, const std::vector<RowValue>& shape, size_t keyCount, const PackedRow& row, Kind kind);

  const SqliteTable* table_ = nullptr;
  const SqliteDatabase* db_ = nullptr;
  uint64_t generation_ = 0;
  QString tableName_;
  std::vector<const char*> columns_;  // keys then values, as given at the first call
  std::vector<int> widths_;           // per column: its text size, -1 when the table lacks it
  std::vector<RowWrite> modes_;       // per column
  size_t keyCount_ = 0;
  SqliteStatement* update_ = nullptr;
  SqliteStatement* insert_ = nullptr;
  std::shared_ptr<KeyedRowWriter> writerCopy_;  // runs the rows (on the writer's thread while it queues)
  // The columns (keys then values, without their values) of the writes.
  std::shared_ptr<const std::vector<RowValue>> queuedShape_;
  size_t queuedKeys_ = 0;
};

// The row writers of one decoder's standing records: each keeps the statements of its table, and a
// decoder's writes never take another decoder's statements.
struct RmonRowWriters {
  KeyedRowWriter RaceSession;   // $G in a race: the Session row
  KeyedRowWriter OtherSession;  // $G outside a race: the Session row without ClassRank
  KeyedRowWriter LapLog;        // $G: the SessionLog row of a completed lap
  KeyedRowWriter StartLog;      // $G: the SessionLog row of lap 0
  KeyedRowWriter BestSession;   // $H, $Q: the Session row
  KeyedRowWriter RaceBestLog;   // $H, $Q in a race: the SessionLog row
  KeyedRowWriter OtherBestLog;  // $H, $Q outside a race: the SessionLog row
  KeyedRowWriter PitLapLog;     // a long lap judged again: the pit status of its SessionLog row
};

// The time and laps columns of a standing text ("TimeBLeader"/"LapsBLeader" and the "Prec" pair): a
// time text gives its milliseconds and 0 laps; a laps text ("2L", "<12>") gives time 0 and
// `lapsOfReference` - the car's laps.
void StandingColumns(const QString& text, int32_t lapsOfReference, int32_t carLaps, int32_t& time, int32_t& laps);

// The car's four standing columns: time and laps behind the leader and behind the car ahead.
struct StandingGaps {
  int32_t TimeLeader = 0;
  int32_t LapsLeader = 0;
  int32_t TimePrev = 0;
  int32_t LapsPrev = 0;
};
StandingGaps CarStandingGaps(Session& session, const TCompetitorInfo& car);

// The laps of the car in `RankOrder` entry k (0 for an entry outside the order).
int32_t RankOrderLaps(Session& session, int32_t k);

// A car's first record gives it the session's flag as its track status, whether or not a database
// takes its rows: the rows follow the model and never change it.
void TakeSessionFlagIfNone(const Session& session, TCompetitorInfo& car);
// The first character of the car's track status, the session's flag while it has none.
QString TrackStatusColumn(const Session& session, const QString& carTrackStatus);
