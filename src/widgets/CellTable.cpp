/*
 * Stores a grid's cells in four parallel vectors (texts, pictures, looks, marks) that share one
 * index and must keep the same length. A change of row or column count goes through Resize, which
 * either stays within the allocated room or has Restride rebuild it with a new row distance.
 * SetCell and SetPicture ignore a value equal to the kept one; a real change marks the cell for
 * the repaint, and a changed text also raises edits_. Reads outside the table give empty or zero
 * values instead of failing.
 */
#include "widgets/CellTable.h"

#include <algorithm>
#include <atomic>

#include "platform/Errors.h"

namespace {
// Sizes often come from settings files: a damaged count must raise, never exhaust the memory.
constexpr int64_t kMaxCells = 20'000'000;
// Needed beside the cell limit: with no rows the cell product is zero, however many columns are
// asked for.
constexpr int kMaxCols = 10'000;
// A width or height past this is a damaged value: it is kept at this.
constexpr int kMaxExtent = 100'000;
}  // namespace

uint64_t CellTable::TableIdentity::Next() {
  // Atomic, so tables made on different threads get different numbers. Counting starts at 1, which
  // leaves 0 free to mean no table.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

CellTable::CellTable(int colCount, int rowCount) { Resize(std::max(0, colCount), std::max(0, rowCount)); }

void CellTable::Resize(int colCount, int rowCount) {
  if (colCount == colCount_ && rowCount == rowCount_) return;
  // The product is taken in 64 bits, since two large ints could overflow and slip under the limit.
  // The throw comes before the first member changes.
  if (colCount > kMaxCols || int64_t(colCount) * rowCount > kMaxCells)
    throw ERangeError(QStringLiteral("A grid of %1 columns and %2 rows is too large").arg(colCount).arg(rowCount));
  ++edits_;
  allMarked_ = true;
  // The room is kept while it holds the columns and is not more than twice what they need.
  const bool roomFits = colCount <= stride_ && colCount >= stride_ / 2 && int64_t(stride_) * rowCount <= kMaxCells;
  // With a stride of 15, any count from 7 to 15 columns stays in place; 6 or 16 rebuilds the rows.
  if (!roomFits) {
    int stride = colCount;
    if (colCount > colCount_ && colCount_ > 0) {
      // A table that grows is likely to grow again: half as many columns again are kept spare.
      const int64_t spare = std::min<int64_t>(kMaxCols, int64_t(colCount_) + colCount_ / 2);
      // Growing from 10 to 11 columns makes the stride 15, so the next four columns move no cells.
      // A jump from 10 to 20 exceeds the spare 15 and gets exactly 20.
      if (spare > colCount && spare * rowCount <= kMaxCells) stride = int(spare);
    }
    // colCount_ and rowCount_ must still hold the old size here, because Restride takes from them
    // how much to carry over.
    Restride(stride, colCount, rowCount);
  } else {
    // Cut columns leave their cells empty, as spare room must be.
    const int keepRows = std::min(rowCount, rowCount_);
    // Growing again within the room merely raises colCount_, so anything left in a cut column
    // would reappear. Cut rows need no such care, as the resize below drops them.
    for (int r = 0; r < keepRows; ++r)
      for (int c = colCount; c < colCount_; ++c) {
        const size_t cell = size_t(Index(c, r));
        texts_[cell] = QString();
        pictures_[cell] = QImage();
        looks_[cell].reset();
      }
    // Rows are stored one after another: a row count change only grows or cuts the tail, keeping
    // the vectors' room, so a pass that adds its rows one at a time costs no copying.
    const size_t cells = size_t(stride_) * size_t(rowCount);
    texts_.resize(cells);
    pictures_.resize(cells);
    looks_.resize(cells);
    marks_.resize(cells);
  }
  // Rows and columns that stay keep their own sizes; just the added ones get the default.
  colWidths_.resize(size_t(colCount), defaultColWidth_);
  rowHeights_.resize(size_t(rowCount), defaultRowHeight_);
  colCount_ = colCount;
  rowCount_ = rowCount;
  // At least one row stays unfixed, so a table cut to a single row ends with fixedRows_ 0.
  fixedRows_ = std::min(fixedRows_, std::max(0, rowCount_ - 1));
  fixedCols_ = std::min(fixedCols_, std::max(0, colCount_ - 1));
}

void CellTable::Restride(int stride, int colCount, int rowCount) {
  std::vector<QString> texts(size_t(stride) * size_t(rowCount));
  std::vector<QImage> pictures(texts.size());
  std::vector<std::optional<CellLook>> looks(texts.size());
  const int keepCols = std::min(colCount, colCount_);
  const int keepRows = std::min(rowCount, rowCount_);
  for (int r = 0; r < keepRows; ++r)
    for (int c = 0; c < keepCols; ++c) {
      // Index still works with the old stride_, which is why stride_ is replaced last. From stride
      // 10 to 15, cell (2, 1) moves from 12 to 17.
      const size_t from = size_t(Index(c, r));
      const size_t to = size_t(r) * size_t(stride) + size_t(c);
      texts[to] = std::move(texts_[from]);
      pictures[to] = std::move(pictures_[from]);
      looks[to] = std::move(looks_[from]);
    }
  texts_ = std::move(texts);
  pictures_ = std::move(pictures);
  looks_ = std::move(looks);
  // Old marks need not be carried over: Resize has already set allMarked_.
  marks_.assign(texts_.size(), 0);
  stride_ = stride;
}

void CellTable::SetColCount(int count) { Resize(std::max(0, count), rowCount_); }
void CellTable::SetRowCount(int count) { Resize(colCount_, std::max(0, count)); }
void CellTable::SetFixedRows(int count) { fixedRows_ = std::clamp(count, 0, std::max(0, rowCount_ - 1)); }
void CellTable::SetFixedCols(int count) { fixedCols_ = std::clamp(count, 0, std::max(0, colCount_ - 1)); }

QString CellTable::Cell(int col, int row) const {
  return Contains(col, row) ? texts_[size_t(Index(col, row))] : QString();
}

void CellTable::SetCell(int col, int row, const QString& text) {
  if (!Contains(col, row)) return;
  QString& kept = texts_[size_t(Index(col, row))];
  // Rewriting the same text leaves edits_ and the marks alone, so a refresh that changes nothing
  // causes no repaint.
  if (kept == text) return;
  kept = text;
  ++edits_;
  Changed(size_t(Index(col, row)));
}

QImage CellTable::Picture(int col, int row) const {
  return Contains(col, row) ? pictures_[size_t(Index(col, row))] : QImage();
}

void CellTable::SetPicture(int col, int row, const QImage& picture) {
  if (!Contains(col, row)) return;
  QImage& kept = pictures_[size_t(Index(col, row))];
  // Compares the identity of the image data, not its pixels: a shared copy counts as the same, an
  // equal image built anew as different. Two null images match, so clearing an empty cell does
  // nothing.
  if (kept.cacheKey() == picture.cacheKey()) return;
  kept = picture;
  // The picture is not part of the look: the changed-cell check must paint the cell again.
  looks_[size_t(Index(col, row))].reset();
  Changed(size_t(Index(col, row)));
}

QStringList CellTable::Col(int col) const {
  QStringList texts;
  if (col < 0 || col >= colCount_) return texts;
  for (int r = 0; r < rowCount_; ++r) texts << Cell(col, r);
  return texts;
}

QStringList CellTable::Row(int row) const {
  QStringList texts;
  if (row < 0 || row >= rowCount_) return texts;
  for (int c = 0; c < colCount_; ++c) texts << Cell(c, row);
  return texts;
}

void CellTable::SetCol(int col, const QStringList& texts) {
  for (int r = 0; r < std::min<int>(rowCount_, int(texts.size())); ++r) SetCell(col, r, texts[r]);
}

void CellTable::SetRow(int row, const QStringList& texts) {
  for (int c = 0; c < std::min<int>(colCount_, int(texts.size())); ++c) SetCell(c, row, texts[c]);
}

void CellTable::ClearBelowTitles() {
  for (int r = 1; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) {
      // Going through the setters leaves cells that were already empty unmarked.
      SetCell(c, r, QString());
      SetPicture(c, r, QImage());
    }
}

int CellTable::ColumnByTitle(const QString& title) const {
  // Row 0 starts at index 0, so the column alone addresses it below; without rows there would be
  // no such entries to read.
  if (rowCount_ == 0) return -1;
  for (int c = 0; c < colCount_; ++c)
    if (texts_[size_t(c)] == title) return c;
  return -1;
}

void CellTable::SetDefaultColWidth(int width) {
  defaultColWidth_ = std::clamp(width, 0, kMaxExtent);
  // Widths set one by one are overwritten too, and columns hidden with width 0 show again unless
  // the default is 0.
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
}

void CellTable::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = std::clamp(height, 0, kMaxExtent);
  std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
}

int CellTable::ColWidth(int col) const { return col >= 0 && col < colCount_ ? colWidths_[size_t(col)] : 0; }
int CellTable::RowHeight(int row) const { return row >= 0 && row < rowCount_ ? rowHeights_[size_t(row)] : 0; }

void CellTable::MoveColumn(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= colCount_ || to >= colCount_) return;
  // Rotates the stretch between the two columns by one place. With A B C D, moving 1 to 3 gives A
  // C D B, and moving 3 to 1 gives A D B C.
  const auto move = [from, to](auto first) {
    if (from < to)
      std::rotate(first + from, first + from + 1, first + to + 1);
    else
      std::rotate(first + to, first + from, first + from + 1);
  };
  for (int r = 0; r < rowCount_; ++r) {
    // The step is stride_, not colCount_, as each row carries its spare cells with it.
    const ptrdiff_t row = ptrdiff_t(r) * stride_;
    move(texts_.begin() + row);
    move(pictures_.begin() + row);
    move(looks_.begin() + row);
  }
  move(colWidths_.begin());
  ++edits_;
  // marks_ is not rotated with the cells, so the whole table has to count as changed.
  allMarked_ = true;
}

// Neither marks cells nor raises edits_, so a new width does not show up in what a repaint reads
// from the marks.
void CellTable::SetColWidth(int col, int width) {
  if (col >= 0 && col < colCount_) colWidths_[size_t(col)] = std::clamp(width, 0, kMaxExtent);
}

void CellTable::SetRowHeight(int row, int height) {
  if (row >= 0 && row < rowCount_) rowHeights_[size_t(row)] = std::clamp(height, 0, kMaxExtent);
}

std::optional<CellLook> CellTable::PaintedLook(int col, int row) const {
  return Contains(col, row) ? looks_[size_t(Index(col, row))] : std::nullopt;
}

void CellTable::KeepPaintedLook(int col, int row, const CellLook& look) {
  if (Contains(col, row)) looks_[size_t(Index(col, row))] = look;
}

void CellTable::MarkRow(int row) {
  if (row < 0 || row >= rowCount_) return;
  std::fill_n(marks_.begin() + ptrdiff_t(row) * stride_, colCount_, 1);
}

void CellTable::ClearMarks() {
  std::fill(marks_.begin(), marks_.end(), 0);
  allMarked_ = false;
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}
