#pragma once

// The cell table behind a string grid: texts, pictures, column widths, row heights, the fixed rows
// and columns, and the look each cell was last given by the grid's colour rules. Copy, print and
// CSV read this table, so rows scrolled out of sight are never lost. Window-free.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/Colours.h"

// What the colour rules chose for one cell.
struct CellLook {
  TColor background = clWindow;
  TColor fontColor = clWindowText;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  std::optional<QFont> font;  // unset: the grid's font
  QString text;               // arrives as the cell's text; a rule may show another
  bool drawText = true;
  // A bar two pixels high along the bottom edge, in this colour; -1: none.
  TColor bottomBar = -1;
  // A silver line along the right edge.
  bool rightLine = false;
  // A frame two pixels wide round the cell, in this colour; -1: none.
  TColor frame = -1;

  bool operator==(const CellLook&) const = default;
};

// The state a cell is drawn in.
struct GridDrawState {
  bool selected = false;
  bool focused = false;
  bool fixed = false;
};

class CellTable {
 public:
  CellTable(int colCount = 5, int rowCount = 5);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Growing keeps every text; shrinking drops the cut cells. Fixed counts stay below the size.
  // Beyond 10 000 columns or 20 million cells: ERangeError, the table unchanged.
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedRows() const { return fixedRows_; }
  int FixedCols() const { return fixedCols_; }
  void SetFixedRows(int count);
  void SetFixedCols(int count);

  bool Contains(int col, int row) const { return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_; }
  // Outside the table: an empty text; writing outside is ignored.
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  QImage Picture(int col, int row) const;
  // A different picture forgets the painted look, so the changed-cell check paints the cell again.
  void SetPicture(int col, int row, const QImage& picture);
  QStringList Col(int col) const;
  QStringList Row(int row) const;
  // Fills from the first cell on; cells past the list's end are left as they are.
  void SetCol(int col, const QStringList& texts);
  void SetRow(int row, const QStringList& texts);
  // Takes column from out and puts it in at to (texts, pictures, looks, width), the columns between
  // closing up; indexes outside the table change nothing.
  void MoveColumn(int from, int to);
  // Empties every cell of rows 1 to the last; row 0, the titles, stays.
  void ClearBelowTitles();

  // The first column whose row-0 text is title (exact), -1 when none.
  int ColumnByTitle(const QString& title) const;

  int DefaultColWidth() const { return defaultColWidth_; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);
  // Width 0 hides a column, height 0 a row. Outside the table: 0.
  int ColWidth(int col) const;
  int RowHeight(int row) const;
  void SetColWidth(int col, int width);
  void SetRowHeight(int row, int height);
  bool ColVisible(int col) const { return ColWidth(col) > 0; }

  // The look the colour rules last gave a cell; unset until then.
  std::optional<CellLook> PaintedLook(int col, int row) const;
  void KeepPaintedLook(int col, int row, const CellLook& look);

  // Which table this is (a copy is another) and a count of its changes of texts and size:
  // a writer that keeps what it wrote may leave its rows alone while both stand as they were.
  uint64_t Identity() const { return identity_.value; }
  uint64_t Edits() const { return edits_; }

  // The cells whose text or picture changed since the marks were last cleared, and the rows and
  // tables their writer marked (a look that reads more than the text): what a repaint must look
  // at. A new table, and one resized or with columns moved, counts as all marked.
  bool Marked(int col, int row) const { return allMarked_ || (Contains(col, row) && marks_[size_t(Index(col, row))]); }
  bool AllMarked() const { return allMarked_; }
  void MarkRow(int row);
  void MarkAll() { allMarked_ = true; }
  void ClearMarks();

 private:
  // Rows lie stride_ cells apart: the columns past colCount_ are spare room, kept empty, so that a
  // table that gains a column at a time (a chart's new lap) moves its cells only now and then.
  int Index(int col, int row) const { return row * stride_ + col; }
  void Resize(int colCount, int rowCount);
  // Moves the cells into rows of `stride` cells.
  void Restride(int stride, int colCount, int rowCount);

  int colCount_ = 0;
  int rowCount_ = 0;
  int stride_ = 0;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  std::vector<QString> texts_;
  std::vector<QImage> pictures_;
  std::vector<std::optional<CellLook>> looks_;
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  std::vector<char> marks_;
  bool allMarked_ = true;
  uint64_t edits_ = 0;
  void Changed(size_t cell) { marks_[cell] = 1; }
  // A number of its own for every table made, copied or assigned.
  struct TableIdentity {
    uint64_t value = Next();
    TableIdentity() = default;
    TableIdentity(const TableIdentity&) : value(Next()) {}
    TableIdentity& operator=(const TableIdentity&) {
      value = Next();
      return *this;
    }
    static uint64_t Next();
  };
  TableIdentity identity_;
};

// A TColor as a QColor (system colours resolved), opaque. One definition for the grids, the map and
// the charts, which all paint TColors.
QColor ToQColor(TColor color);
