#pragma once

// A grid over one SqliteTable: its filtered rows in the table's active order, one column per bound
// field with a title and a width (0 hides it). The rows are read once per Refresh into a record set
// the model, copy, print and CSV share. Read-only unless editing is switched on: then a typed cell,
// an inserted and a deleted record go to the table at once, addressed by the row's rowid.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <vector>

#include "platform/SqliteTable.h"
#include "widgets/CellTable.h"

// A field of the table as the grid types it (from its declared SQL type).
struct DataGridField {
  QString name;
  SqliteFieldType type = SqliteFieldType::String;
  bool IsFloat() const { return type == SqliteFieldType::Float; }
  bool IsInteger() const {
    return type == SqliteFieldType::Int32 || type == SqliteFieldType::Int64 || type == SqliteFieldType::AutoInc;
  }
  bool IsString() const { return type == SqliteFieldType::String; }
  bool IsDateTime() const { return type == SqliteFieldType::DateTime; }
};

// One shown column: the field it is bound to (may be empty or unknown: an empty column), its title
// (the field's name when empty) and width.
struct DataGridColumn {
  QString fieldName;
  QString title;
  int width = 64;
};

// The records read from the table, in order.
struct DataGridRecords {
  std::vector<DataGridField> fields;
  std::vector<std::vector<SqliteValue>> rows;
  // The rows' rowids while the grid edits (else empty).
  std::vector<int64_t> rowIds;
  // -1 when the table has no such field (case ignored).
  int FieldIndex(const QString& name) const;
  const SqliteValue& Value(int record, int field) const;
};

// Fields of a table with their types, in column order.
std::vector<DataGridField> ReadDataGridFields(const SqliteTable& table);
// The declared SQL type as a field type ("VARCHAR(20)" a string, "DOUBLE" a float ...).
SqliteFieldType FieldTypeOfDeclared(const QString& declared);
// A value as the grid shows it by default: integers in decimal, floats in up to 15 digits,
// date-times as "yyyy-mm-dd hh:nn:ss" (a time of day without a date as "hh:nn:ss.zzz"), null and
// date-times not above 0 as empty.
QString DataGridDefaultText(const DataGridField& field, const SqliteValue& value);
double ValueAsDouble(const SqliteValue& value);

class DataGrid;

class DataGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DataGridModel(DataGrid& grid);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void Reset(const std::function<void()>& change);
  // Rows added after the last one: change appends count records.
  void Append(int count, const std::function<void()>& change);
  void ColumnsRetitled();

 private:
  DataGrid& grid_;
};

class DataGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit DataGridDelegate(DataGrid& grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  DataGrid& grid_;
};

class DataGrid : public QTableView {
  Q_OBJECT
 public:
  // record, column, the column's field (null for an empty column), the value, the cell's rectangle
  // and state; look arrives with the default text and colours.
  using DrawColumnCellHook =
      std::function<void(int record, int column, const DataGridField* field, const SqliteValue& value,
                         const QRect& rect, GridDrawState state, CellLook& look)>;

  explicit DataGrid(QWidget* parent = nullptr);

  // The table shown (not owned; null shows nothing). Binding reads it at once.
  void SetTable(SqliteTable* table);
  SqliteTable* Table() const { return table_; }
  // Reads the rows again (the table's filter and active order); columns stay. When the grid had no
  // columns it gets one per field.
  void Refresh();
  // Rows the caller added to the table after those read, in their order, that the filter and the
  // order put last: appended without reading the table again (an editing grid reads it again).
  void AppendRows(const std::vector<SqliteRow>& rows);
  // The rows the caller wrote since the last read (inserted, updated or deleted), by rowid: the
  // table gives its filtered order by rowid alone and only these rows (and any it does not know)
  // are read again; only rows that differ are repainted. The fields must be those last read. An
  // editing grid, or one that has not read its table yet, reads it whole.
  void RefreshRows(const std::vector<int64_t>& rowIds);

  const DataGridRecords& Records() const { return records_; }
  int RecordCount() const { return int(records_.rows.size()); }
  const std::vector<DataGridField>& Fields() const { return records_.fields; }
  const DataGridField* FieldOf(int column) const;
  SqliteValue Value(int record, const QString& fieldName) const;

  const std::vector<DataGridColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<DataGridColumn> columns);
  // One column per field, titled by its name, at the default width.
  std::vector<DataGridColumn> DefaultColumns() const;
  int ColumnCount() const { return int(columns_.size()); }
  // The column's title, or its field's name when the title is empty.
  QString ColumnTitle(int column) const;
  void SetColumnTitle(int column, const QString& title);
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  int ColumnOfField(const QString& fieldName) const;
  // Moves a column to another place in the set.
  void MoveColumn(int from, int to);
  int DefaultColWidth() const { return defaultColWidth_; }

  QString DisplayText(int record, int column) const;
  void SetOnDrawColumnCell(DrawColumnCellHook hook);
  CellLook LookOf(int record, int column, const QRect& rect = {}, GridDrawState state = {}) const;

  // The current record, -1 when none.
  int CurrentRecord() const;
  void SetCurrentRecord(int record);

  // Lets the user type into cells and add or delete records; the table is written at once. A table
  // with a parameterised filter stays read-only (its rows could not be read back by rowid).
  bool Editing() const { return editing_; }
  void SetEditing(bool on);
  bool CanEdit(int record, int column) const;
  // The text typed into a cell, converted to the field's type (empty: null) and written; false, with
  // EditFailed, when it does not convert or the table refuses it.
  bool SetCellText(int record, int column, const QString& text);
  // Appends an empty record (the table fills its defaults) and makes it current.
  bool InsertRecord();
  bool DeleteRecord(int record);

 signals:
  // A write the table refused or a value that did not convert: the reason.
  void EditFailed(const QString& message);
  // The user dragged a column's title to another place; the column set has that order now.
  void ColumnMoved(int from, int to);

 private:
  void ApplyWidths();
  // The records read, with each row's rowid: repaints the rows that changed when the fields and the
  // count stay, else resets the view and keeps the user's place.
  void Show(DataGridRecords records, std::vector<int64_t> keys);

  SqliteTable* table_ = nullptr;
  DataGridRecords records_;
  // Each row's rowid (while the table is read whole or by rows; empty after AppendRows).
  std::vector<int64_t> keys_;
  std::vector<DataGridColumn> columns_;
  int defaultColWidth_ = 64;
  bool applyingWidths_ = false;
  bool editing_ = false;
  bool restoringOrder_ = false;
  DataGridModel* model_ = nullptr;
  DrawColumnCellHook onDrawColumnCell_;
};

// A data grid named "dbgResults" filling window edge to edge, the only child of its layout.
DataGrid* FillWithDataGrid(QWidget& window);
