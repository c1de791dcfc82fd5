/*
 * Shows a SQLite table in a Qt table view and writes cell edits, new rows and deletions back to
 * it. Rows are held in one record set, with their rowids beside it in keys_, and the model and
 * delegate draw from that rather than from the database. Columns are a separate list bound to
 * fields by name, so they outlive a reread. Fetched data goes through Show, or is patched in place
 * by RefreshRows. The model takes its counts live from the grid, so a change in the number of rows
 * or columns has to run inside the model's Reset or Append.
 */
#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "model/UnsetValues.h"
#include "platform/DateTime.h"
#include "widgets/StringGrid.h"

namespace {
// Value and LookOf hand out references, so the null they give for a missing cell needs an object
// that outlives the call.
const SqliteValue kNull;
}

int DataGridRecords::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// Any index out of range gives null, including the -1 of FieldIndex, so callers can chain the two
// without a check. The reference holds until the rows change.
const SqliteValue& DataGridRecords::Value(int record, int field) const {
  if (record < 0 || size_t(record) >= rows.size()) return kNull;
  const auto& row = rows[size_t(record)];
  if (field < 0 || size_t(field) >= row.size()) return kNull;
  return row[size_t(field)];
}

// The first match wins, so the order of the tests matters: "BIGINT" also contains "INT" and has to
// be caught first. DATE and TIME must match whole, so "TIMESTAMP" falls through to String.
SqliteFieldType FieldTypeOfDeclared(const QString& declared) {
  const QString type = declared.trimmed().toUpper();
  if (type.startsWith(QLatin1String("BIGINT"))) return SqliteFieldType::Int64;
  if (type.contains(QLatin1String("INT"))) return SqliteFieldType::Int32;
  if (type.startsWith(QLatin1String("DATETIME")) || type == QLatin1String("DATE") || type == QLatin1String("TIME"))
    return SqliteFieldType::DateTime;
  if (type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("REAL")) ||
      type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("NUMERIC")))
    return SqliteFieldType::Float;
  return SqliteFieldType::String;
}

std::vector<DataGridField> ReadDataGridFields(const SqliteTable& table) {
  std::vector<DataGridField> fields;
  SqliteStatement st(table.Database(), QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2) ORDER BY cid"));
  st.BindText(1, table.TableName());
  st.BindText(2, table.Schema());
  while (st.Step()) fields.push_back({st.Text(0), FieldTypeOfDeclared(st.Text(1))});
  return fields;
}

// Text that is not a number, null and any other kind of value give 0. An int64 beyond 2^53 may be
// rounded.
double ValueAsDouble(const SqliteValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<int64_t>(&value)) return double(*l);
  if (const auto* s = std::get_if<QString>(&value)) return s->trimmed().toDouble();
  return 0.0;
}

QString DataGridDefaultText(const DataGridField& field, const SqliteValue& value) {
  if (value.IsNull()) return {};
  // SQLite types values, not columns, so text can sit in a field of any type. It is shown as
  // stored, before the field's type is looked at.
  if (const auto* s = std::get_if<QString>(&value)) return *s;
  if (field.IsDateTime()) {
    // No date-time (0 is the epoch of 1899) is an empty cell; a time of day without its date is
    // written as the time alone.
    const double v = ValueAsDouble(value);
    // Written as a negation so that NaN, which fails every comparison, also gives an empty cell.
    if (!(v > 0)) return {};
    // Taking off the floor leaves the part of the day: 1.75 gives 0.75, which is 18:00.
    return IsSessionDayTime(v) ? FormatDateTime(u"hh:nn:ss.zzz", v - std::floor(v))
                               : FormatDateTime(u"yyyy-mm-dd hh:nn:ss", v);
  }
  if (const auto* i = std::get_if<int32_t>(&value)) return QString::number(*i);
  if (const auto* l = std::get_if<int64_t>(&value)) return QString::number(*l);
  if (const auto* d = std::get_if<double>(&value)) {
    // The cast cuts toward zero, so 3.9 in an integer field shows as 3.
    if (field.IsInteger()) return QString::number(qint64(*d));
    // Fifteen digits hide binary rounding: 0.1 shows as 0.1, where 17 digits would give
    // 0.10000000000000001.
    return QString::number(*d, 'g', 15);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

DataGridModel::DataGridModel(DataGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int DataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.RecordCount(); }
int DataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.ColumnCount(); }

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= grid_.RecordCount() || index.column() >= grid_.ColumnCount()) return {};
  // Colours and alignment are not offered as roles; the delegate takes them from LookOf.
  if (role == Qt::DisplayRole) return grid_.DisplayText(index.row(), index.column());
  return {};
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= grid_.ColumnCount()) return {};
    return grid_.ColumnTitle(section);
  }
  return section + 1;
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (grid_.CanEdit(index.row(), index.column())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The database write comes first. When SetCellText refuses, it has already emitted EditFailed, and
// the false returned here leaves the cell as it was.
bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  if (!grid_.SetCellText(index.row(), index.column(), value.toString())) return false;
  emit dataChanged(index, index);
  return true;
}

// The change must happen between begin and end, so that views drop their old indexes before the
// counts differ. The end emits modelReset, on which the grid applies its widths.
void DataGridModel::Reset(const std::function<void()>& change) {
  beginResetModel();
  change();
  endResetModel();
}

// The first new row is taken from the count before the change runs. count must be above 0, or the
// range would end before it starts, and change must add exactly that many records.
void DataGridModel::Append(int count, const std::function<void()>& change) {
  const int first = grid_.RecordCount();
  beginInsertRows({}, first, first + count - 1);
  change();
  endInsertRows();
}

void DataGridModel::ColumnsRetitled() {
  // Without columns the range would be 0 to -1, which is not a valid section range.
  if (grid_.ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, grid_.ColumnCount() - 1);
}

DataGridDelegate::DataGridDelegate(DataGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

// The base class is not called, so the selection colours too come from LookOf.
void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  GridDrawState state;
  state.selected = option.state & QStyle::State_Selected;
  state.focused = option.state & QStyle::State_HasFocus;
  // option.rect is in viewport coordinates, while the draw hook gets the rectangle in those of the
  // whole grid. With a header 24 pixels high and no frame, a cell at y 0 reaches the hook as y 24.
  // Painting below still uses the untranslated rectangle.
  const QRect rect = option.rect.translated(grid_.viewport()->mapTo(&grid_, QPoint(0, 0)));
  const CellLook look = grid_.LookOf(index.row(), index.column(), rect, state);
  PaintCellLook(*painter, option.rect, look, grid_.font());
}

// ---------------------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
  model_ = new DataGridModel(*this);
  setModel(model_);
  setItemDelegate(new DataGridDelegate(*this));
  verticalHeader()->hide();
  // Lets a column be as narrow as its stored width asks, below the style's own minimum.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Matches editing_ being false at the start; SetEditing changes both together.
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setWordWrap(false);
  // Connected after setModel, and Qt runs slots in the order of connection, so the view has
  // rebuilt its sections by the time the widths are applied.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
  // A title dragged to another place moves its column in the column set; the header's own order
  // goes back to the set's once the drag has ended.
  horizontalHeader()->setSectionsMovable(true);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    // Putting the section back below emits sectionMoved again; the flag stops that from queuing
    // another move.
    if (restoringOrder_) return;
    QMetaObject::invokeMethod(
        this,
        [this, from, to] {
          restoringOrder_ = true;
          // With the header back in the set's order, visual and logical positions agree, so from
          // and to can serve as indexes into columns_.
          horizontalHeader()->moveSection(to, from);
          restoringOrder_ = false;
          MoveColumn(from, to);
        },
        Qt::QueuedConnection);
  });
  // A title dragged wider or narrower is the column's width from then on.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // Sizes set by ApplyWidths are not user input and are ignored. Hiding a section reports size
    // 0, which must not replace a stored width.
    if (!applyingWidths_ && column >= 0 && column < ColumnCount() && size > 0) columns_[size_t(column)].width = size;
  });
}

// to is the column's place in the finished list. With A B C, moving 0 to 2 first leaves B C, then
// inserts A at 2 and gives B C A. ColumnMoved is emitted for calls from code as well as for drags.
void DataGrid::MoveColumn(int from, int to) {
  if (from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount() || from == to) return;
  std::vector<DataGridColumn> columns = columns_;
  DataGridColumn moved = columns[size_t(from)];
  columns.erase(columns.begin() + from);
  columns.insert(columns.begin() + to, moved);
  SetColumns(std::move(columns));
  emit ColumnMoved(from, to);
}

void DataGrid::SetTable(SqliteTable* table) {
  table_ = table;
  Refresh();
}

// With no table, or one that does not exist, both lists stay empty and Show clears the rows.
void DataGrid::Refresh() {
  DataGridRecords records;
  std::vector<int64_t> keys;
  if (table_ && table_->Exists()) {
    records.fields = ReadDataGridFields(*table_);
    // Every row's rowid first, as column 0: an editing grid writes by it, a refresh by rows finds
    // the rows it knows by it.
    const bool withRowIds = editing_ && table_->Filter().isEmpty();
    SqliteStatement st;
    if (withRowIds) {
      const QString order = table_->OrderBy();
      st.Prepare(table_->Database(), QStringLiteral("SELECT rowid, * FROM ") + table_->QualifiedName() +
                                         (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
    } else {
      QStringList columns{QStringLiteral("rowid")};
      for (const DataGridField& field : records.fields) columns << field.name;
      st = table_->Select(columns);
    }
    const int count = st.ColumnCount();
    // Values by the field's place in the table, whatever order the select gives.
    std::vector<int> place(size_t(count), -1);
    // Starts at 1 because column 0 is the rowid. A selected column that matches no field keeps -1
    // and is skipped.
    for (int c = 1; c < count; ++c) place[size_t(c)] = records.FieldIndex(st.ColumnName(c));
    while (st.Step()) {
      std::vector<SqliteValue> row(records.fields.size());
      for (int c = 1; c < count; ++c)
        if (place[size_t(c)] >= 0) row[size_t(place[size_t(c)])] = st.Value(c);
      records.rows.push_back(std::move(row));
      keys.push_back(st.Int64(0));
    }
    if (withRowIds) records.rowIds = keys;
  }
  Show(std::move(records), std::move(keys));
}

// Reads the rowids in their current order, then the values of just the rows that were written or
// are new, and takes the others from records_. Any exception on the way falls back to a full
// Refresh.
void DataGrid::RefreshRows(const std::vector<int64_t>& rowIds) {
  // This path does not fill rowIds, which editing needs, and it relies on keys_ matching the rows
  // one to one. AppendRows empties keys_, so the next call after it lands here.
  if (!table_ || editing_ || columns_.empty() || records_.fields.empty() || keys_.size() != records_.rows.size()) {
    Refresh();
    return;
  }
  DataGridRecords records;
  std::vector<int64_t> keys;
  // Declared outside the try block so that it outlives the references and the reset guards that
  // point into it.
  std::optional<SqliteStatement> oneOff;
  try {
    SqliteDatabase& db = table_->Database();
    // Prepared once per text while few: a pass asks the same of the same table.
    const auto cached = [&](const QString& sql, bool keep) -> SqliteStatement& {
      if (keep) return db.Cached(sql);
      return oneOff.emplace(db, sql);
    };
    if (table_->Filter().isEmpty()) {
      const QString order = table_->OrderBy();
      SqliteStatement& st = cached(QStringLiteral("SELECT rowid FROM ") + table_->QualifiedName() +
                                       (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order),
                                   true);
      // Resets the statement on every way out, an exception included, so the cached one is not
      // left halfway through a read for its next use.
      const std::unique_ptr<SqliteStatement, void (*)(SqliteStatement*)> done(&st,
                                                                              [](SqliteStatement* s) { s->Reset(); });
      while (st.Step()) keys.push_back(st.Int64(0));
    } else {
      SqliteStatement st = table_->Select({QStringLiteral("rowid")});
      while (st.Step()) keys.push_back(st.Int64(0));
    }
    // The rows in the same order (the usual pass): no lookup of where each was.
    const bool sameOrder = keys == keys_;
    std::unordered_map<int64_t, size_t> known;
    if (!sameOrder) {
      known.reserve(keys_.size());
      for (size_t r = 0; r < keys_.size(); ++r) known.emplace(keys_[r], r);
    }
    const std::unordered_set<int64_t> written(rowIds.begin(), rowIds.end());
    // Driven by the keys now in the table, so deleted rowids in rowIds drop out and duplicates
    // count once.
    std::vector<int64_t> wanted;
    for (const int64_t key : keys)
      if (written.count(key) || (!sameOrder && !known.count(key))) wanted.push_back(key);
    // Many rows new: one read of the whole table costs less than looking each up.
    if (wanted.size() > keys.size() / 2 + 16) {
      Refresh();
      return;
    }
    std::unordered_map<int64_t, std::vector<SqliteValue>> read;
    if (!wanted.empty()) {
      QStringList columns{QStringLiteral("rowid")};
      for (const DataGridField& field : records_.fields) columns << SqliteQuote(field.name);
      QStringList marks;
      for (size_t i = 0; i < wanted.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
      // The text differs with the number of marks, so keeping it for up to 8 rows limits the cache
      // to eight texts per table and field list.
      SqliteStatement& st =
          cached(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                     table_->QualifiedName() + QStringLiteral(" WHERE rowid IN (") + marks.join(u',') + u')',
                 wanted.size() <= 8);
      const std::unique_ptr<SqliteStatement, void (*)(SqliteStatement*)> done(&st,
                                                                              [](SqliteStatement* s) { s->Reset(); });
      for (size_t i = 0; i < wanted.size(); ++i) st.BindInt64(int(i) + 1, wanted[i]);
      const int count = st.ColumnCount();
      while (st.Step()) {
        std::vector<SqliteValue> row(records_.fields.size());
        // The select lists the fields in the order of records_.fields after the rowid, so column c
        // belongs to field c - 1.
        for (int c = 1; c < count && size_t(c - 1) < row.size(); ++c) row[size_t(c - 1)] = st.Value(c);
        read.emplace(st.Int64(0), std::move(row));
      }
    }
    if (keys.size() == keys_.size()) {
      // As many rows: those whose values differ are replaced in place and repainted, the rest stay.
      std::vector<std::pair<size_t, std::vector<SqliteValue>>> replaced;
      // Old keys 5 7 9, new keys 5 9 7 and a written row 9: place 0 is skipped, place 1 takes the
      // fresh row 9, and place 2 copies row 7 from its old place 1.
      for (size_t r = 0; r < keys.size(); ++r) {
        std::vector<SqliteValue> row;
        if (auto fresh = read.find(keys[r]); fresh != read.end())
          row = std::move(fresh->second);
        else if (keys[r] == keys_[r])
          continue;
        else if (auto was = known.find(keys[r]); was != known.end())
          row = records_.rows[was->second];
        else
          row.resize(records_.fields.size());  // gone between the two reads
        if (row != records_.rows[r]) replaced.emplace_back(r, std::move(row));
      }
      // Done after the loop, since a later place may still have to copy from a row that is
      // replaced here.
      for (auto& [r, row] : replaced) records_.rows[r] = std::move(row);
      keys_ = std::move(keys);
      const int last = std::max(0, ColumnCount() - 1);
      for (const auto& [r, row] : replaced)
        emit model_->dataChanged(model_->index(int(r), 0), model_->index(int(r), last));
      return;
    }
    // The row count differs on this path, so Show will reset the model rather than compare with
    // the old rows. That is why their values may be moved out below.
    records.fields = records_.fields;
    records.rows.reserve(keys.size());
    for (const int64_t key : keys) {
      if (auto fresh = read.find(key); fresh != read.end())
        records.rows.push_back(std::move(fresh->second));
      else if (auto was = known.find(key); was != known.end())
        records.rows.push_back(std::move(records_.rows[was->second]));  // each old row is taken once
      else
        records.rows.emplace_back(records_.fields.size());  // gone between the two reads
    }
  } catch (const std::exception&) {
    // The table gone or made again: read as it is now.
    Refresh();
    return;
  }
  Show(std::move(records), std::move(keys));
}

// Takes over the new data in one of two ways. With unchanged fields and counts the model is not
// reset, so selection, scroll position and open columns stay untouched.
void DataGrid::Show(DataGridRecords records, std::vector<int64_t> keys) {
  // The same fields and as many rows: only the rows whose values changed are repainted.
  const auto sameField = [](const DataGridField& a, const DataGridField& b) {
    return a.name == b.name && a.type == b.type;
  };
  if (!columns_.empty() && records.rows.size() == records_.rows.size() &&
      records.rowIds.size() == records_.rowIds.size() &&
      std::equal(records.fields.begin(), records.fields.end(), records_.fields.begin(), records_.fields.end(),
                 sameField)) {
    // The comparison needs the old records, so it has to finish before they are overwritten. The
    // signals come after that, because views read the new text through the model.
    std::vector<int> changed;
    for (size_t r = 0; r < records.rows.size(); ++r)
      if (records.rows[r] != records_.rows[r] || (!records.rowIds.empty() && records.rowIds[r] != records_.rowIds[r]))
        changed.push_back(static_cast<int>(r));
    records_ = std::move(records);
    keys_ = std::move(keys);
    const int last = std::max(0, ColumnCount() - 1);
    for (int r : changed) emit model_->dataChanged(model_->index(r, 0), model_->index(r, last));
    return;
  }
  // The user's current record and place stay across the refresh.
  const int current = CurrentRecord();
  const int column = std::max(0, currentIndex().column());
  const int scroll = verticalScrollBar()->value();
  model_->Reset([&] {
    records_ = std::move(records);
    keys_ = std::move(keys);
    // Existing columns are kept even if the fields are now others; a column whose field is gone
    // shows empty cells.
    if (columns_.empty()) columns_ = DefaultColumns();
  });
  // Clamped to the new size: record 9 of a table that now has 5 rows becomes record 4.
  if (current >= 0 && RecordCount() > 0 && ColumnCount() > 0)
    setCurrentIndex(model_->index(std::min(current, RecordCount() - 1), std::min(column, ColumnCount() - 1)));
  // The scroll bar's range must fit the new row count before its value is set, or the value would
  // be cut to the old range. It is restored last because setCurrentIndex may scroll.
  updateGeometries();
  verticalScrollBar()->setValue(scroll);
}

void DataGrid::AppendRows(const std::vector<SqliteRow>& rows) {
  if (rows.empty()) return;
  if (editing_ || records_.fields.empty()) {
    Refresh();
    return;
  }
  std::vector<std::vector<SqliteValue>> added;
  added.reserve(rows.size());
  for (const SqliteRow& row : rows) {
    std::vector<SqliteValue> values(records_.fields.size());
    // Names the grid has no field for are dropped, and fields the row does not name stay null.
    for (const auto& [name, value] : row)
      if (const int field = records_.FieldIndex(name); field >= 0) values[size_t(field)] = value;
    added.push_back(std::move(values));
  }
  model_->Append(int(added.size()), [&] {
    for (auto& values : added) records_.rows.push_back(std::move(values));
    keys_.clear();  // the added rows' rowids are not known: the next refresh by rows reads all
  });
}

void DataGrid::SetEditing(bool on) {
  if (editing_ == on) return;
  editing_ = on;
  setEditTriggers(on ? (EditKeyPressed | AnyKeyPressed | DoubleClicked) : NoEditTriggers);
  // Rowids for writing are loaded only while editing, so the switch needs a new read.
  Refresh();
}

bool DataGrid::CanEdit(int record, int column) const {
  return editing_ && table_ && record >= 0 && size_t(record) < records_.rowIds.size() && FieldOf(column) != nullptr;
}

// Converts, writes to the table, then updates the record held here. The row is not read again, so
// it keeps its place even if the table's order would now move it.
bool DataGrid::SetCellText(int record, int column, const QString& text) {
  if (!CanEdit(record, column)) return false;
  const DataGridField* field = FieldOf(column);
  const int fieldIndex = records_.FieldIndex(field->name);
  SqliteValue value;
  const QString trimmed = text.trimmed();
  // Blank text leaves value null for numbers and dates, but in a string field it is stored as
  // typed, spaces included.
  if (!trimmed.isEmpty() || field->IsString()) {
    bool ok = true;
    if (field->IsInteger()) {
      const qlonglong number = trimmed.toLongLong(&ok);
      // 2147483647 is stored as int32, 2147483648 as int64. A failed parse gives 0 here, but the
      // check of ok below returns before anything is written.
      value = number >= INT32_MIN && number <= INT32_MAX ? SqliteValue(int32_t(number)) : SqliteValue(int64_t(number));
    } else if (field->IsFloat() || field->IsDateTime()) {
      // The user's locale goes first, so "1,5" works where the comma is the decimal sign; the C
      // locale then accepts "1.5" where the first reading fails. Infinity and NaN parse as numbers
      // and are turned down.
      double number = QLocale().toDouble(trimmed, &ok);
      if (!ok) number = QLocale::c().toDouble(trimmed, &ok);
      if (ok && !std::isfinite(number)) ok = false;
      value = number;
    } else {
      value = text;
    }
    if (!ok) {
      emit EditFailed(QStringLiteral("'") + text + QStringLiteral("' is not a valid value for ") + field->name);
      return false;
    }
  }
  try {
    table_->Update(records_.rowIds[size_t(record)], {{field->name, value}});
  } catch (const std::exception& error) {
    emit EditFailed(QString::fromUtf8(error.what()));
    return false;
  }
  if (fieldIndex >= 0 && size_t(fieldIndex) < records_.rows[size_t(record)].size())
    records_.rows[size_t(record)][size_t(fieldIndex)] = value;
  return true;
}

bool DataGrid::InsertRecord() {
  if (!editing_ || !table_) return false;
  int64_t rowId = 0;
  try {
    SqliteStatement st(table_->Database(),
                       QStringLiteral("INSERT INTO ") + table_->QualifiedName() + QStringLiteral(" DEFAULT VALUES"));
    st.Execute();
    // Taken before anything else runs on the connection, since a later insert would change it.
    rowId = table_->Database().LastInsertId();
  } catch (const std::exception& error) {
    emit EditFailed(QString::fromUtf8(error.what()));
    return false;
  }
  Refresh();
  // The table's order decides where the new row lands, so it is found by rowid. Under a filter
  // rowIds is empty and the current record is not moved.
  for (size_t i = 0; i < records_.rowIds.size(); ++i)
    if (records_.rowIds[i] == rowId) SetCurrentRecord(int(i));
  return true;
}

bool DataGrid::DeleteRecord(int record) {
  if (!editing_ || !table_ || record < 0 || size_t(record) >= records_.rowIds.size()) return false;
  try {
    SqliteStatement st(table_->Database(),
                       QStringLiteral("DELETE FROM ") + table_->QualifiedName() + QStringLiteral(" WHERE rowid = ?1"));
    st.BindInt64(1, records_.rowIds[size_t(record)]);
    st.Execute();
  } catch (const std::exception& error) {
    emit EditFailed(QString::fromUtf8(error.what()));
    return false;
  }
  // Show keeps the current position by number, so the record after a deleted current one becomes
  // current.
  Refresh();
  return true;
}

// The pointer goes into records_.fields and is valid until the next read replaces them. An unknown
// or empty field name gives null.
const DataGridField* DataGrid::FieldOf(int column) const {
  if (column < 0 || column >= ColumnCount()) return nullptr;
  const int field = records_.FieldIndex(columns_[size_t(column)].fieldName);
  return field >= 0 ? &records_.fields[size_t(field)] : nullptr;
}

SqliteValue DataGrid::Value(int record, const QString& fieldName) const {
  return records_.Value(record, records_.FieldIndex(fieldName));
}

void DataGrid::SetColumns(std::vector<DataGridColumn> columns) {
  // The number of columns may change, so this is a full reset, which also applies the new widths.
  model_->Reset([&] { columns_ = std::move(columns); });
}

std::vector<DataGridColumn> DataGrid::DefaultColumns() const {
  std::vector<DataGridColumn> columns;
  // The title is left empty so that ColumnTitle falls back to the field's name.
  for (const DataGridField& field : records_.fields) columns.push_back({field.name, QString(), defaultColWidth_});
  return columns;
}

QString DataGrid::ColumnTitle(int column) const {
  if (column < 0 || column >= ColumnCount()) return {};
  const DataGridColumn& c = columns_[size_t(column)];
  return c.title.isEmpty() ? c.fieldName : c.title;
}

void DataGrid::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= ColumnCount()) return;
  columns_[size_t(column)].title = title;
  model_->ColumnsRetitled();
}

int DataGrid::ColumnWidth(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[size_t(column)].width : 0;
}

void DataGrid::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  // Negative widths become 0, which ApplyWidths treats as hidden.
  columns_[size_t(column)].width = std::max(0, width);
  ApplyWidths();
}

// Several columns may show the same field; the first of them is returned, or -1.
int DataGrid::ColumnOfField(const QString& fieldName) const {
  for (int c = 0; c < ColumnCount(); ++c)
    if (columns_[size_t(c)].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

void DataGrid::ApplyWidths() {
  QHeaderView* header = horizontalHeader();
  // Tells the sectionResized handler that these sizes come from columns_ and must not be written
  // back.
  applyingWidths_ = true;
  for (int c = 0; c < ColumnCount() && c < model_->columnCount(); ++c) {
    const int width = columns_[size_t(c)].width;
    header->setSectionHidden(c, width <= 0);
    if (width > 0) header->resizeSection(c, width);
  }
  applyingWidths_ = false;
  header->viewport()->update();
  viewport()->update();
}

QString DataGrid::DisplayText(int record, int column) const {
  const DataGridField* field = FieldOf(column);
  if (!field) return {};
  return DataGridDefaultText(*field, records_.Value(record, records_.FieldIndex(field->name)));
}

void DataGrid::SetOnDrawColumnCell(DrawColumnCellHook hook) {
  onDrawColumnCell_ = std::move(hook);
  viewport()->update();
}

// Builds the default look, then lets the hook change it. The hook runs last so that its text and
// colours win.
CellLook DataGrid::LookOf(int record, int column, const QRect& rect, GridDrawState state) const {
  CellLook look;
  if (state.selected) {
    look.background = clHighlight;
    look.fontColor = clHighlightText;
  }
  const DataGridField* field = FieldOf(column);
  look.text = DisplayText(record, column);
  // Numbers stand at the right, as the table components showed them.
  if (field && !field->IsString()) look.alignment = Qt::AlignRight | Qt::AlignVCenter;
  const SqliteValue& value = field ? records_.Value(record, records_.FieldIndex(field->name)) : kNull;
  if (onDrawColumnCell_) onDrawColumnCell_(record, column, field, value, rect, state, look);
  return look;
}

int DataGrid::CurrentRecord() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void DataGrid::SetCurrentRecord(int record) {
  if (record < 0 || record >= model_->rowCount() || model_->columnCount() == 0) return;
  // Keeps the current column, or uses the first one when no cell is current.
  setCurrentIndex(model_->index(record, std::max(0, currentIndex().column())));
}

// The window owns both layout and grid as their Qt parent, so the caller must not delete the
// result. The window must not have a layout yet.
DataGrid* FillWithDataGrid(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new DataGrid(&window);
  grid->setObjectName(QStringLiteral("dbgResults"));
  layout->addWidget(grid);
  return grid;
}
