#pragma once

// A grid of text cells in the manner of the classic string grid: row 0 holds the titles, the first
// rows and columns stay fixed while the rest scrolls, a column of width 0 is hidden, and a draw-cell
// hook (the window's colour rules) chooses each cell's background, font colour and alignment.
// The cells live in a CellTable; the view shows it through StringGridModel and a delegate.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>
#include <functional>
#include <optional>

#include "widgets/CellTable.h"

class StringGrid;

// The cell table as a Qt model. It resets when the table's size changes and otherwise sends one
// dataChanged per pass over the cells written (at EndUpdate, or once control returns to the
// event loop).
class StringGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit StringGridModel(CellTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A typed text: written into the table when the cell may be edited.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Which scrolling cells the user may type into; null: none. Edited runs after a typed text landed.
  std::function<bool(int col, int row)> Editable;
  std::function<void(int col, int row)> Edited;

  void BeginUpdate();
  void EndUpdate();
  // A cell was written; notified with the others of the pass.
  void CellChanged(int col, int row);
  // The table's size changed.
  void SizeChanged();
  // Sends what is pending now.
  void Flush();
  int UpdateDepth() const { return updateDepth_; }

 private:
  void ScheduleFlush();

  CellTable& table_;
  int shownRows_ = 0;
  int shownCols_ = 0;
  int updateDepth_ = 0;
  bool resetPending_ = false;
  bool flushQueued_ = false;
  int dirtyLeft_ = -1, dirtyTop_ = -1, dirtyRight_ = -1, dirtyBottom_ = -1;
};

// Paints a cell in the look the grid's colour rules chose and keeps that look in the table.
class StringGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit StringGridDelegate(StringGrid& grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  StringGrid& grid_;
};

// Paints a look into a rectangle: fill, picture, text clipped to the rectangle. The print routines
// use it too.
void PaintCellLook(QPainter& painter, const QRect& rect, const CellLook& look, const QFont& gridFont,
                   const QImage& picture = {});
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
// The text colour a cell is painted with: text about as light as its cell becomes black or white,
// whichever reads.
TColor CellTextColor(TColor background, TColor font);

class StringGrid : public QTableView {
  Q_OBJECT
 public:
  // col, row, the cell's rectangle in the grid, its state; look arrives with the defaults (fixed
  // cells in the button face, the cell's text) and leaves with what the rules chose.
  using DrawCellHook = std::function<void(int col, int row, const QRect& rect, GridDrawState state, CellLook& look)>;

  explicit StringGrid(QWidget* parent = nullptr);
  ~StringGrid() override;

  CellTable& Table() { return table_; }
  const CellTable& Table() const { return table_; }
  StringGridModel& Model() { return *model_; }

  int ColCount() const { return table_.ColCount(); }
  int RowCount() const { return table_.RowCount(); }
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedRows() const { return table_.FixedRows(); }
  int FixedCols() const { return table_.FixedCols(); }
  void SetFixedRows(int count);
  void SetFixedCols(int count);

  QString Cells(int col, int row) const { return table_.Cell(col, row); }
  void SetCells(int col, int row, const QString& text);
  void SetPicture(int col, int row, const QImage& picture);
  QStringList Cols(int col) const { return table_.Col(col); }
  QStringList Rows(int row) const { return table_.Row(row); }
  void SetRows(int row, const QStringList& texts);
  // Empties every cell below the titles and repaints.
  void ClearBelowTitles();
  int ColumnByTitle(const QString& title) const { return table_.ColumnByTitle(title); }

  int ColWidths(int col) const { return table_.ColWidth(col); }
  // The columns share the width of the grid's window (off by default): a column too narrow for its
  // longest text gets what it lacks first, what is left goes to every column by its width. Only the
  // view widens: the widths that are saved and printed stay as set.
  void SetFillsWidth(bool on);
  // Shares the width out again after the texts changed; true when a column's width on screen moved.
  bool FillWidth();
  // A column's width on screen: its width and its share of the spare width.
  int ShownColWidth(int col) const;
  int RowHeights(int row) const { return table_.RowHeight(row); }
  void SetColWidths(int col, int width);
  void SetRowHeights(int row, int height);
  int DefaultColWidth() const { return table_.DefaultColWidth(); }
  int DefaultRowHeight() const { return table_.DefaultRowHeight(); }
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);
  // The pixel the grid draws between cells, counted beside each column width and row height.
  int GridLineWidth() const { return showGrid() ? 1 : 0; }
  // Lines between the cells (on by default); without them the cells touch.
  void SetGridLines(bool on);
  // The font of the cells (the widget's font).
  QFont Font() const { return font(); }
  void SetFont(const QFont& f);
  // The colour of the cells' text before the colour rules; the system's window text by default.
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);

  // Writes between BeginUpdate and EndUpdate reach the view as one notification.
  void BeginUpdate() { model_->BeginUpdate(); }
  void EndUpdate();

  void SetOnDrawCell(DrawCellHook hook);
  const DrawCellHook& OnDrawCell() const { return onDrawCell_; }
  // The look of one cell as the rules choose it now (rect: its rectangle, or the cell's own size at
  // the origin); kept in the table as the painted look.
  CellLook LookOf(int col, int row) const;
  CellLook LookOf(int col, int row, const QRect& rect, GridDrawState state) const;
  // The default look, before the rules.
  CellLook DefaultLook(int col, int row, GridDrawState state) const;

  // The current cell.
  int Col() const;
  int Row() const;
  void SetCurrentCell(int col, int row);
  bool RowSelect() const { return selectionBehavior() == QAbstractItemView::SelectRows; }
  void SetRowSelect(bool rowSelect);
  // The first scrollable row and column shown; the count of scrollable rows fully shown.
  int TopRow() const;
  int LeftCol() const;
  void SetTopRow(int row);
  void SetLeftCol(int col);
  int VisibleRowCount() const;
  // The cell under a point of the grid (widget coordinates); -1, -1 when none.
  void MouseToCell(const QPoint& point, int& col, int& row) const;
  // The cell's rectangle in widget coordinates; empty when it is not in sight.
  QRect CellRect(int col, int row) const;
  // The width that shows every visible column.
  int ContentWidth() const;

  // Repaint after the rules' inputs changed (colours, options).
  void Invalidate();
  // After writing Table() directly: the views take its new size and texts, then repaint.
  void TableChanged();
  // Repaints only the cells in sight whose look (text, colours, font, marks) differs from the one
  // they were last painted with; returns how many. A cell out of sight is looked at when it scrolls in.
  int RepaintChangedCells();
  // The same over the cells the table has marked since (every cell when it marked all), the marks
  // then cleared: for a writer that marks the rows whose look reads more than their texts.
  int RepaintMarkedCells();

  // Lets the user drag a title's right border to size its column.
  bool ColSizing() const { return colSizing_; }
  void SetColSizing(bool on) { colSizing_ = on; }
  // A title dragged sideways onto another title moves its column there (not the fixed ones).
  bool ColMoving() const { return colMoving_; }
  void SetColMoving(bool on) { colMoving_ = on; }
  void MoveColumn(int from, int to);

  // Lets the user type into the scrolling cells that editable accepts (every one when null): F2, a
  // typed key or a click on the current cell opens the cell's editor (double clicks stay the grid's
  // own), Enter keeps the text, Escape drops it. Fixed cells never edit. Off by default.
  void SetEditing(bool on, std::function<bool(int col, int row)> editable = {});
  bool Editing() const { return model_->Editable != nullptr; }

 signals:
  // The user typed a new text into a cell.
  void CellEdited(int col, int row);
  // A cell of any part, fixed or scrolling, under the mouse (the mouse's buttons in
  // QApplication::mouseButtons() at the time).
  void CellPressed(int col, int row);
  void CellClicked(int col, int row);
  void CellDoubleClicked(int col, int row);
  // The mouse moved onto another cell.
  void CellEntered(int col, int row);
  // The user sized a column by its title's border.
  void ColumnResized(int col, int width);
  // A column was moved by the user from one index to another.
  void ColumnMoved(int from, int to);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void updateGeometries() override;

 private:
  void ApplyGeometry();
  void PlaceFrozenViews();
  QTableView* MakeFrozenView();
  void MakeFrozenViews();
  void ConnectResetKeeping();
  void ConnectCellSignals(QTableView* view);
  // A context menu asked for over a fixed part: the grid's own menu, as if asked over the grid.
  void FrozenContextMenu(QTableView* view, const QPoint& pos);
  void SyncFrozenSections(QTableView* view, bool hideFixedRows, bool hideFixedCols);
  int FixedWidth() const;
  int FixedHeight() const;
  int RepaintChangedCells(QTableView& view, bool markedOnly = false);

  CellTable table_;
  StringGridModel* model_ = nullptr;
  StringGridDelegate* delegate_ = nullptr;
  DrawCellHook onDrawCell_;
  // The fixed rows above, the fixed columns at the left and their corner, over the same model.
  QTableView* top_ = nullptr;
  QTableView* left_ = nullptr;
  QTableView* corner_ = nullptr;
  std::optional<QFont> frozenFont_;  // what SetFont gave the fixed parts
  // The column whose title border is under the point of a fixed-row view's viewport, -1 if none.
  int ColumnBorderAt(const QTableView& view, const QPoint& pos) const;

  TColor fontColor_ = clWindowText;
  QPoint keptCell_{-1, -1};
  QPoint keptScroll_;
  bool colSizing_ = false;
  bool colMoving_ = false;
  int movingCol_ = -1;
  int movingStartX_ = 0;
  int sizingCol_ = -1;
  int sizingStartX_ = 0;
  int sizingStartWidth_ = 0;
  bool applying_ = false;
  bool inGeometries_ = false;
  bool fillsWidth_ = false;
  bool filling_ = false;
  std::vector<int> extra_;  // each column's share of the spare width, while it fills the width
  int Extra(int col) const { return col >= 0 && size_t(col) < extra_.size() ? extra_[size_t(col)] : 0; }
};
