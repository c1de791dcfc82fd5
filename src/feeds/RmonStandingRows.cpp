/*
 * Derives the standing values of a car and writes them to table rows through cached UPDATE and
 * INSERT statements. Post, Insert and Update go through Write, which packs the values and hands
 * the table a closure; that closure calls Run on a private copy of the writer, where Prepare
 * builds the statements and Bind fills them. The calling object therefore tracks the column shape,
 * while the copy holds the statements and what they were built for. The functions at the end turn
 * standing texts, rank entries and flags into column values.
 */
#include "feeds/RmonStandingRows.h"

#include "model/Session.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/TimeText.h"

namespace {

QString Quoted(const char* column) { return SqliteQuote(QString::fromLatin1(column)); }

}  // namespace

// Each kind adds one entry, null included, so an entry's index in the packed row stays the
// column's index, on which Bind relies.
void RowCell::AddTo(PackedRowFill& out) const {
  switch (kind_) {
    case Kind::Null: out.AddNull(); return;
    case Kind::Int32: out.Add(int32_t(integer_)); return;
    case Kind::Int64: out.Add(integer_); return;
    case Kind::Double: out.Add(real_); return;
    case Kind::Text: out.Add(text_); return;
  }
}

void KeyedRowWriter::Prepare(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values) {
  SqliteDatabase& db = table.Database();
  const size_t count = keys.size() + values.size();
  bool same = table_ == &table && db_ == &db && generation_ == db.Generation() && update_ && insert_ &&
              columns_.size() == count && tableName_ == table.TableName();
  // Names are compared by address, not by characters: the same name under another pointer merely
  // costs a rebuild.
  for (size_t i = 0; same && i < count; ++i)
    same = columns_[i] == (i < keys.size() ? keys[i].Column : values[i - keys.size()].Column);
  if (same) return;

  // Cleared before anything else, so that if a step below throws, the next call finds no
  // statements and builds them again.
  update_ = insert_ = nullptr;
  table_ = &table;
  db_ = &db;
  generation_ = db.Generation();
  tableName_ = table.TableName();
  columns_.clear();
  widths_.clear();
  modes_.clear();
  keyCount_ = keys.size();
  for (size_t i = 0; i < count; ++i) {
    const RowValue& value = i < keys.size() ? keys[i] : values[i - keys.size()];
    const QString name = QString::fromLatin1(value.Column);
    columns_.push_back(value.Column);
    modes_.push_back(value.Mode);
    widths_.push_back(table.HasColumn(name) ? table.TextLimit(name) : -1);
  }

  QString where;
  // IS, unlike =, lets a null key match a null column. Parameter numbers follow the place in keys
  // then values, gaps included: with keys A, B, C and no column B in the table, the clause uses ?1
  // and ?3.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (widths_[i] < 0) continue;
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + Quoted(keys[i].Column) +
             QStringLiteral(" IS ?") + QString::number(i + 1);
  }
  QString sets;
  QString names;
  QString marks;
  for (size_t i = 0; i < count; ++i) {
    if (widths_[i] < 0) continue;
    const QString mark = u'?' + QString::number(i + 1);
    names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + Quoted(columns_[i]);
    marks += (marks.isEmpty() ? QString() : QStringLiteral(", ")) + mark;
    if (i < keys.size()) continue;
    const RowValue& value = values[i - keys.size()];
    if (value.Mode != RowWrite::Always) continue;
    QString expression = mark;
    // SQLite evaluates the right-hand sides before it assigns, so the guard is tested as it stood
    // before this update, even if the same statement sets it. A guard the table lacks is ignored
    // and the value is written without a condition.
    if (value.Guard && table.HasColumn(QString::fromLatin1(value.Guard)))
      expression = QStringLiteral("CASE WHEN ") + Quoted(value.Guard) + QStringLiteral(" IS NULL THEN ") + mark +
                   QStringLiteral(" ELSE ") + Quoted(value.Column) + QStringLiteral(" END");
    sets +=
        (sets.isEmpty() ? QString() : QStringLiteral(", ")) + Quoted(value.Column) + QStringLiteral(" = ") + expression;
  }
  const QString name = table.QualifiedName();
  // SQLite takes no empty column list, so a row without a usable column needs the DEFAULT VALUES
  // form.
  insert_ = &db.Cached(names.isEmpty() ? QStringLiteral("INSERT INTO ") + name + QStringLiteral(" DEFAULT VALUES")
                                       : QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + names +
                                             QStringLiteral(") VALUES (") + marks + u')');
  // Without a column to set, the update only tells whether the row exists.
  if (sets.isEmpty()) sets = QStringLiteral("rowid = rowid");
  // The subquery limits the update to the lowest matching rowid. When no row matches it yields
  // NULL, the comparison is not true and nothing changes.
  update_ = &db.Cached(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET ") + sets +
                       QStringLiteral(" WHERE rowid = (SELECT rowid FROM ") + name + where +
                       QStringLiteral(" ORDER BY rowid LIMIT 1)"));
}

void KeyedRowWriter::Bind(SqliteStatement& st, const PackedRow& row, bool update) const {
  st.Reset();
  st.ClearBindings();
  for (uint32_t i = 0; i < row.Size() && i < widths_.size(); ++i) {
    // Parameters the SQL does not name are skipped, as SQLite refuses a number above the
    // statement's highest. With one key, one Always value and then one InsertOnly value, the
    // update has ?1 and ?2, the insert also ?3.
    if (widths_[i] < 0 || (update && i >= keyCount_ && modes_[i] != RowWrite::Always)) continue;
    row.Bind(st, int(i) + 1, i, widths_[i]);
  }
}

void KeyedRowWriter::Write(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values,
                           Kind kind) {
  // Shared with the closures below, so a write still queued keeps the copy alive even if this
  // writer is gone.
  if (!writerCopy_) writerCopy_ = std::make_shared<KeyedRowWriter>();
  // The columns go once per shape; a write takes its values only, copied into the writer's queue.
  const size_t count = keys.size() + values.size();
  bool same = queuedShape_ && queuedShape_->size() == count && queuedKeys_ == keys.size();
  for (size_t i = 0; same && i < count; ++i) {
    const RowValue& now = i < keys.size() ? keys[i] : values[i - keys.size()];
    const RowValue& was = (*queuedShape_)[i];
    same = now.Column == was.Column && now.Mode == was.Mode && now.Guard == was.Guard;
  }
  if (!same) {
    auto shape = std::make_shared<std::vector<RowValue>>();
    for (size_t i = 0; i < count; ++i) {
      const RowValue& now = i < keys.size() ? keys[i] : values[i - keys.size()];
      // The value is left out because a cell may view a text that is gone when the shape is read.
      // Column and guard names stay bare pointers and must outlive the queued write, as literals
      // do.
      shape->push_back({now.Column, RowCell(), now.Mode, now.Guard});
    }
    // A new shape replaces the pointer and never alters the old vector, which queued writes may
    // still hold.
    queuedShape_ = std::move(shape);
    queuedKeys_ = keys.size();
  }
  // The first closure refers to the caller's arrays and may run only during this call; the second
  // owns its captures and may run later.
  table.WriteRow(
      [keys, values](PackedRowFill& out) {
        for (const RowValue& key : keys) key.Value.AddTo(out);
        for (const RowValue& value : values) value.Value.AddTo(out);
      },
      [copy = writerCopy_, shape = queuedShape_, keyCount = keys.size(), kind](
          SqliteTable& writerTable, const PackedRow& row) { copy->Run(writerTable, *shape, keyCount, row, kind); });
}

void KeyedRowWriter::Run(SqliteTable& table, const std::vector<RowValue>& shape, size_t keyCount, const PackedRow& row,
                         Kind kind) {
  const std::span<const RowValue> columns(shape);
  Prepare(table, columns.first(keyCount), columns.subspan(keyCount));
  if (kind != Kind::Insert) {
    Bind(*update_, row, true);
    update_->Execute();
    // A Post inserts only when the update changed no row. The count must be read before another
    // statement changes it.
    if (kind == Kind::Update || table.Database().Changes() > 0) return;
  }
  Bind(*insert_, row, false);
  insert_->Execute();
}

void KeyedRowWriter::Post(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values) {
  Write(table, keys, values, Kind::Post);
}

void KeyedRowWriter::Insert(SqliteTable& table, std::span<const RowValue> values) {
  Write(table, {}, values, Kind::Insert);
}

void KeyedRowWriter::Update(SqliteTable& table, std::span<const RowValue> keys, std::span<const RowValue> values) {
  Write(table, keys, values, Kind::Update);
}

// The text only decides which column is filled; its digits are not read for laps. A reference of
// 12 laps and a car on 10 give time 0 and laps 2.
void StandingColumns(const QString& text, int32_t lapsOfReference, int32_t carLaps, int32_t& time, int32_t& laps) {
  if (!text.contains(u'L') && !text.contains(u'<')) {
    // The text was made with the format settings' decimal separator, which the reader expects too.
    time = TimeTextToMSecs(text);
    laps = 0;
  } else {
    time = 0;
    laps = lapsOfReference - carLaps;
  }
}

// The rank order is read by rank, so entry 1 is the leader and a car ranked 5 is compared with
// entry 4.
StandingGaps CarStandingGaps(Session& session, const TCompetitorInfo& car) {
  StandingGaps gaps;
  StandingColumns(car.BehindLeader, RankOrderLaps(session, 1), car.Laps, gaps.TimeLeader, gaps.LapsLeader);
  StandingColumns(car.BehindPrev, RankOrderLaps(session, car.Rank - 1), car.Laps, gaps.TimePrev, gaps.LapsPrev);
  return gaps;
}

int32_t RankOrderLaps(Session& session, int32_t k) {
  return session.RankOrder.InRange(k) ? session.RankOrder[k].Laps : 0;
}

// A status already present is kept, so repeated calls do not follow later flag changes.
void TakeSessionFlagIfNone(const Session& session, TCompetitorInfo& car) {
  if (car.TrackStatus.isEmpty()) car.TrackStatus = session.LiveSessionInfo.FlagStatus;
}

QString TrackStatusColumn(const Session& session, const QString& carTrackStatus) {
  // Both empty: the column stays empty rather than failing the record.
  return (carTrackStatus.isEmpty() ? session.LiveSessionInfo.FlagStatus : carTrackStatus).left(1);
}
