#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/DateTime.h"
#include "widgets/StringGrid.h"

namespace {
const SqliteValue kNull;
}

int DataGridRecords::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

const SqliteValue& DataGridRecords::Value(int record, int field) const {
  if (record < 0 || size_t(record) >= rows.size()) return kNull;
  const auto& row = rows[size_t(record)];
  if (field < 0 || size_t(field) >= row.size()) return kNull;
  return row[size_t(field)];
}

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

double ValueAsDouble(const SqliteValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<int64_t>(&value)) return double(*l);
  if (const auto* s = std::get_if<QString>(&value)) return s->trimmed().toDouble();
  return 0.0;
}

QString DataGridDefaultText(const DataGridField& field, const SqliteValue& value) {
  if (value.IsNull()) return {};
  if (const auto* s = std::get_if<QString>(&value)) return *s;
  if (field.IsDateTime()) return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", ValueAsDouble(value));
  if (const auto* i = std::get_if<int32_t>(&value)) return QString::number(*i);
  if (const auto* l = std::get_if<int64_t>(&value)) return QString::number(*l);
  if (const auto* d = std::get_if<double>(&value)) {
    if (field.IsInteger()) return QString::number(qint64(*d));
    return QString::number(*d, 'g', 15);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

DataGridModel::DataGridModel(DataGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

int DataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.RecordCount(); }
int DataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.ColumnCount(); }

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= grid_.RecordCount() || index.column() >= grid_.ColumnCount()) return {};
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
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void DataGridModel::Reset(const std::function<void()>& change) {
  beginResetModel();
  change();
  endResetModel();
}

void DataGridModel::ColumnsRetitled() {
  if (grid_.ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, grid_.ColumnCount() - 1);
}

DataGridDelegate::DataGridDelegate(DataGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  GridDrawState state;
  state.selected = option.state & QStyle::State_Selected;
  state.focused = option.state & QStyle::State_HasFocus;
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
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setWordWrap(false);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });
  // A title dragged to another place moves its column in the column set; the header's own order
  // goes back to the set's once the drag has ended.
  horizontalHeader()->setSectionsMovable(true);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    if (restoringOrder_) return;
    QMetaObject::invokeMethod(
        this,
        [this, from, to] {
          restoringOrder_ = true;
          horizontalHeader()->moveSection(to, from);
          restoringOrder_ = false;
          MoveColumn(from, to);
        },
        Qt::QueuedConnection);
  });
  // A title dragged wider or narrower is the column's width from then on.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (!applyingWidths_ && column >= 0 && column < ColumnCount() && size > 0)
      columns_[size_t(column)].width = size;
  });
}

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

void DataGrid::Refresh() {
  DataGridRecords records;
  if (table_ && table_->Exists()) {
    records.fields = ReadDataGridFields(*table_);
    SqliteStatement st = table_->Select({QStringLiteral("*")});
    const int count = st.ColumnCount();
    // Values by the field's place in the table, whatever order the select gives.
    std::vector<int> place(size_t(count), -1);
    for (int c = 0; c < count; ++c) place[size_t(c)] = records.FieldIndex(st.ColumnName(c));
    while (st.Step()) {
      std::vector<SqliteValue> row(records.fields.size());
      for (int c = 0; c < count; ++c)
        if (place[size_t(c)] >= 0) row[size_t(place[size_t(c)])] = st.Value(c);
      records.rows.push_back(std::move(row));
    }
  }
  // The user's current record and place stay across the refresh.
  const int current = CurrentRecord();
  const int column = std::max(0, currentIndex().column());
  const int scroll = verticalScrollBar()->value();
  model_->Reset([&] {
    records_ = std::move(records);
    if (columns_.empty()) columns_ = DefaultColumns();
  });
  if (current >= 0 && RecordCount() > 0 && ColumnCount() > 0)
    setCurrentIndex(model_->index(std::min(current, RecordCount() - 1), std::min(column, ColumnCount() - 1)));
  updateGeometries();
  verticalScrollBar()->setValue(scroll);
}

const DataGridField* DataGrid::FieldOf(int column) const {
  if (column < 0 || column >= ColumnCount()) return nullptr;
  const int field = records_.FieldIndex(columns_[size_t(column)].fieldName);
  return field >= 0 ? &records_.fields[size_t(field)] : nullptr;
}

SqliteValue DataGrid::Value(int record, const QString& fieldName) const {
  return records_.Value(record, records_.FieldIndex(fieldName));
}

void DataGrid::SetColumns(std::vector<DataGridColumn> columns) {
  model_->Reset([&] { columns_ = std::move(columns); });
}

std::vector<DataGridColumn> DataGrid::DefaultColumns() const {
  std::vector<DataGridColumn> columns;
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
  columns_[size_t(column)].width = std::max(0, width);
  ApplyWidths();
}

int DataGrid::ColumnOfField(const QString& fieldName) const {
  for (int c = 0; c < ColumnCount(); ++c)
    if (columns_[size_t(c)].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

void DataGrid::ApplyWidths() {
  QHeaderView* header = horizontalHeader();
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
  setCurrentIndex(model_->index(record, std::max(0, currentIndex().column())));
}

int DataGrid::ColumnAt(const QPoint& point) const {
  return columnAt(viewport()->mapFrom(this, point).x());
}

DataGrid* FillWithDataGrid(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new DataGrid(&window);
  grid->setObjectName(QStringLiteral("dbgResults"));
  layout->addWidget(grid);
  return grid;
}
