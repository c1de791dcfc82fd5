/*
 * Shows a CellTable as a grid whose title rows and columns stay put while the rest scrolls. The
 * setters write to the table and then tell the model, which gathers the changes into one notice or
 * reset for the views; sizes and hidden sections go straight to the headers through ApplyGeometry.
 * The grid itself is the scrolling part, and three further table views, made on demand, share its
 * model, delegate and selection for the titles. Painting asks LookOf for a cell's look, which the
 * draw hook may alter, and records it in the table, so that a later pass can repaint just the
 * cells whose look has changed.
 */
#include "widgets/StringGrid.h"
#include "widgets/TextWidths.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Model

StringGridModel::StringGridModel(CellTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shownRows_(table.RowCount()), shownCols_(table.ColCount()) {}

// The size the views were last told, which may lag behind the table's during an update pass. Qt's
// views require a size to change between beginResetModel and endResetModel, so Flush is what moves
// it. A valid parent has no rows, as the table is flat.
int StringGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }
int StringGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownCols_; }

// A view may still ask for a cell the table has dropped in the current pass; such an index gets an
// empty QVariant instead of reaching the table.
QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !table_.Contains(index.column(), index.row())) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return table_.Cell(index.column(), index.row());
  if (role == Qt::DecorationRole) {
    const QImage picture = table_.Picture(index.column(), index.row());
    if (!picture.isNull()) return picture;
  }
  return {};
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Fixed cells are titles: never selected.
  if (index.row() < table_.FixedRows() || index.column() < table_.FixedCols()) return Qt::ItemIsEnabled;
  if (Editable && Editable(index.column(), index.row()))
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Returns true for an unchanged text without running Edited, so opening and closing an editor
// reports no edit. Otherwise the table holds the new text and the views are told before Edited
// runs. The notice goes out at once, not through the gathered rectangle.
bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !table_.Contains(index.column(), index.row())) return false;
  if (!(flags(index) & Qt::ItemIsEditable)) return false;
  const QString text = value.toString();
  if (table_.Cell(index.column(), index.row()) == text) return true;
  table_.SetCell(index.column(), index.row(), text);
  emit dataChanged(index, index);
  if (Edited) Edited(index.column(), index.row());
  return true;
}

// Passes nest: the gathered changes go out when the outermost one ends.
void StringGridModel::BeginUpdate() { ++updateDepth_; }

// An EndUpdate without a BeginUpdate leaves the depth at zero and merely flushes.
void StringGridModel::EndUpdate() {
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0) Flush();
}

// Keeps one rectangle around all the changed cells, with dirtyLeft_ below zero meaning none. Cells
// (2,1) and (5,9) give columns 2 to 5 and rows 1 to 9, so unchanged cells between them are
// announced too. With a reset pending nothing needs recording, because the views then read
// everything again.
void StringGridModel::CellChanged(int col, int row) {
  if (resetPending_) return;
  if (dirtyLeft_ < 0) {
    dirtyLeft_ = dirtyRight_ = col;
    dirtyTop_ = dirtyBottom_ = row;
  } else {
    dirtyLeft_ = std::min(dirtyLeft_, col);
    dirtyRight_ = std::max(dirtyRight_, col);
    dirtyTop_ = std::min(dirtyTop_, row);
    dirtyBottom_ = std::max(dirtyBottom_, row);
  }
  if (updateDepth_ == 0) ScheduleFlush();
}

void StringGridModel::SizeChanged() {
  // A pending reset is carried out even if the size has come back to the old one, since
  // CellChanged recorded nothing while it was pending.
  if (shownRows_ == table_.RowCount() && shownCols_ == table_.ColCount() && !resetPending_) return;
  if (updateDepth_ > 0) {
    // The size the views know stays until the pass ends; data() checks every index meanwhile.
    resetPending_ = true;
    return;
  }
  resetPending_ = true;
  Flush();
}

// A zero timer runs once control is back in the event loop, so a run of SetCells calls in one
// handler ends in a single dataChanged. If a pass is open when the timer fires, the flush is left
// to EndUpdate.
void StringGridModel::ScheduleFlush() {
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    flushQueued_ = false;
    if (updateDepth_ == 0) Flush();
  });
}

// A reset replaces the cell notice, as it covers every cell. The shown size is changed inside the
// reset, where the views expect it.
void StringGridModel::Flush() {
  if (resetPending_) {
    beginResetModel();
    shownRows_ = table_.RowCount();
    shownCols_ = table_.ColCount();
    resetPending_ = false;
    dirtyLeft_ = -1;
    endResetModel();
    return;
  }
  if (dirtyLeft_ < 0) return;
  // The rectangle was recorded in the table's coordinates and may reach past the size the views
  // know.
  const int right = std::min(dirtyRight_, shownCols_ - 1);
  const int bottom = std::min(dirtyBottom_, shownRows_ - 1);
  const int left = dirtyLeft_, top = dirtyTop_;
  // Emptied before the signal, so that a cell changed by a receiver starts a new rectangle instead
  // of being lost.
  dirtyLeft_ = -1;
  if (left <= right && top <= bottom) emit dataChanged(index(top, left), index(bottom, right));
}

// ---------------------------------------------------------------------------------------------
// Painting

TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

TColor CellTextColor(TColor background, TColor font) {
  // Text about as light as the cell behind it cannot be read: a colour rule written for the light
  // scheme painting the dark one's text on a class colour. It takes black or white instead.
  const double back = ColorLightness(ColorToRGB(background));
  // Lightness 30 behind and 60 in front differ by 30, less than 40, so the font colour is dropped,
  // and 30 being under 50 gives white. With 30 and 75 the font colour stays.
  if (std::fabs(back - ColorLightness(ColorToRGB(font))) >= 40) return font;
  return back >= 50 ? clBlack : clWhite;
}

namespace {

// What a grid keeps per font and device resolution, by text: a grid paints and fits the same texts
// again at every pass, and measuring or drawing a text lays it out (shapes it) each time.
// At most `mostTexts` texts a font: past them the font starts afresh.
template <class Value, class Make>
const Value& KeptPerFont(const QFont& font, int dpi, const QString& text, qsizetype mostTexts, const Make& make) {
  // One font at one resolution with its texts. The statics below belong to each instantiation of
  // the template, and Make is the lambda type of the call site, so the callers don't share a
  // store. The reference returned is good until a later call adds to or clears that store; don't
  // keep it longer.
  struct Kept {
    QFont Font;
    int Dpi = 0;
    QHash<QString, Value> ByText;
  };
  constexpr size_t kMostFonts = 16;
  // Painting and fitting are the main thread's; kept to the end (a font outliving the application
  // is not freed).
  static auto& fonts = *new std::vector<Kept>;
  static size_t last = 0;  // a grid asks for one font many times in a row
  // `last` is only a hint: it is checked against the size and the font before use, so it does no
  // harm when an erase has shifted the entries.
  const auto same = [&](const Kept& k) { return k.Dpi == dpi && k.Font == font; };
  auto it = last < fonts.size() && same(fonts[last]) ? fonts.begin() + std::ptrdiff_t(last)
                                                     : std::find_if(fonts.begin(), fonts.end(), same);
  if (it == fonts.end()) {
    // Drops the font added first, not the one used least recently. Adding moves the entries, which
    // is why the iterator is taken again afterwards.
    if (fonts.size() >= kMostFonts) fonts.erase(fonts.begin());
    fonts.push_back({font, dpi, {}});
    it = fonts.end() - 1;
  }
  last = size_t(it - fonts.begin());
  const auto known = it->ByText.constFind(text);
  if (known != it->ByText.constEnd()) return *known;
  // Cleared before the insert, so a font never holds more than mostTexts texts.
  if (it->ByText.size() >= mostTexts) it->ByText.clear();
  return *it->ByText.insert(text, make());
}

int DeviceDpi(const QPainter& painter) { return painter.device() ? painter.device()->logicalDpiX() : 0; }

// A width is an int; a layout holds its glyphs, some hundreds of bytes.
constexpr qsizetype kMostWidths = 8192;
constexpr qsizetype kMostLayouts = 4096;

// The width is measured with the painter's current font but stored under `font`, so the two must
// be the same when this is called.
int CachedTextWidth(const QPainter& painter, const QFont& font, const QString& text) {
  return KeptPerFont<int>(font, DeviceDpi(painter), text, kMostWidths,
                          [&painter, &text] { return painter.fontMetrics().horizontalAdvance(text); });
}

// The resolution the texts of QFontMetrics(font) are measured at (no device of their own).
constexpr int kScreenMetrics = -1;

// One line of text laid out as QPainter::drawText lays out a text without breaks: at the left of an
// unbounded line, trailing spaces counted, placed by its natural width and line height. Its advance
// is the width QFontMetrics gives the text.
struct LaidOutLine {
  // Shared, because the store copies its values and a QTextLayout cannot be copied.
  std::shared_ptr<QTextLayout> Layout;
  qreal Width = 0;
  qreal Height = 0;
  int Advance = 0;
};

LaidOutLine LayOutLine(const QPainter& painter, const QString& text) {
  LaidOutLine laid;
  laid.Layout = std::make_shared<QTextLayout>(text, painter.font());
  QTextOption option;
  option.setTextDirection(painter.layoutDirection());
  option.setAlignment(Qt::AlignLeft);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  laid.Layout->setTextOption(option);
  // Keeps the shaped glyphs after endLayout; without it each draw would shape the text again and
  // keeping the layout would gain little.
  laid.Layout->setCacheEnabled(true);
  laid.Layout->beginLayout();
  QTextLine line = laid.Layout->createLine();
  if (line.isValid()) {
    // Wide enough that no cell text reaches the end, so the line is never broken here; cutting to
    // the cell is left to the clip in DrawCellText.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    laid.Height = line.ascent() + line.descent();
    laid.Width = line.naturalTextWidth();
    laid.Advance = qRound(line.horizontalAdvance());
  }
  laid.Layout->endLayout();
  return laid;
}

// Breaks, tabs and length variants take drawText's own road.
bool OneSimpleLine(const QString& text) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return false;
  return true;
}

bool ScreenDevice(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device) return false;
  const int type = device->devType();
  return type == QInternal::Widget || type == QInternal::Image || type == QInternal::Pixmap;
}

// drawText(rect, alignment, text) with the text's layout kept: a grid draws the same texts at every
// pass, and laying one out is most of what drawing it costs. Printers lay out anew. A text wider
// than its cell starts at the left whatever its alignment, so a long name or time shows its
// beginning.
void DrawCellText(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text) {
  // Stays null for texts and devices that go through drawText; everything below must allow for
  // that.
  const LaidOutLine* laid = nullptr;
  if (ScreenDevice(painter) && OneSimpleLine(text)) {
    laid = &KeptPerFont<LaidOutLine>(painter.font(), DeviceDpi(painter), text, kMostLayouts,
                                     [&] { return LayOutLine(painter, text); });
    if (laid->Layout->lineCount() != 1) laid = nullptr;
  }
  // Only a text not already at the left needs measuring. A right-aligned text 55 wide in a cell 40
  // wide would lose its first 15 pixels, so it is turned to the left and loses its end instead.
  if (!(alignment & Qt::AlignLeft)) {
    const int width = laid ? laid->Advance : CachedTextWidth(painter, painter.font(), text);
    if (width > rect.width()) alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  }
  if (!laid) {
    painter.drawText(rect, int(alignment), text);
    return;
  }
  const QRectF r(rect);
  qreal yoff = 0, xoff = 0;
  if (alignment & Qt::AlignBottom)
    yoff = r.height() - laid->Height;
  else if (alignment & Qt::AlignVCenter)
    yoff = (r.height() - laid->Height) / 2;
  if (alignment & Qt::AlignRight)
    xoff = r.width() - laid->Width;
  else if (alignment & Qt::AlignHCenter)
    xoff = (r.width() - laid->Width) / 2;
  // Saving the painter and setting a clip cost time for each cell, so it is done just for a text
  // that sticks out. IntersectClip keeps whatever clip the caller has set.
  const bool clip = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, laid->Width, laid->Height));
  if (clip) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
  }
  const QTextLine line = laid->Layout->lineAt(0);
  // The horizontal place is worked out a second time with the line's advance: the natural width
  // served the clip test, the advance decides where the glyphs go.
  const qreal advance = line.horizontalAdvance();
  if (alignment & Qt::AlignRight)
    xoff = r.width() - advance;
  else if (alignment & Qt::AlignHCenter)
    xoff = (r.width() - advance) / 2;
  else
    xoff = 0;
  line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
  if (clip) painter.restore();
}

}  // namespace

// For fitting columns when no painter is at hand. The width is taken with the font's own metrics
// and kept under kScreenMetrics, which no device resolution equals.
int GridTextWidth(const QFont& font, const QString& text) {
  if (text.isEmpty()) return 0;
  return KeptPerFont<int>(font, kScreenMetrics, text, kMostWidths,
                          [&font, &text] { return QFontMetrics(font).horizontalAdvance(text); });
}

// Paints in layers, each over the one before: background, picture, text, bottom bar, right line,
// frame. A long text therefore never covers the bar or the frame. The painter is left as it was
// found, since the delegate uses the same one for cell after cell.
void PaintCellLook(QPainter& painter, const QRect& rect, const CellLook& look, const QFont& gridFont,
                   const QImage& picture) {
  painter.save();
  painter.fillRect(rect, ToQColor(look.background));
  painter.setClipRect(rect);
  // A picture higher than the cell gets a negative offset: 30 in a cell 20 high starts 5 above it,
  // and the clip cuts both ends.
  if (!picture.isNull()) {
    // A picture cell shows its picture at the left, centred vertically, at its own size.
    const QPoint at(rect.left(), rect.top() + (rect.height() - picture.height()) / 2);
    painter.drawImage(at, picture);
  }
  if (look.drawText && !look.text.isEmpty()) {
    const QFont& font = look.font ? *look.font : gridFont;
    painter.setFont(font);
    painter.setPen(ToQColor(CellTextColor(look.background, look.fontColor)));
    // Two pixels of air at the sides, as the grid always drew its texts.
    DrawCellText(painter, rect.adjusted(2, 0, -2, 0), look.alignment, look.text);
  }
  if (look.bottomBar != -1)
    painter.fillRect(QRect(rect.left(), rect.bottom() - 1, rect.width(), 2), ToQColor(look.bottomBar));
  if (look.rightLine) {
    painter.setPen(ToQColor(clSilver));
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
  }
  if (look.frame != -1) {
    painter.setPen(QPen(ToQColor(look.frame), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so the path is drawn in by 1 to put the whole
    // stroke inside the cell. On the cell's edge itself the clip would take the outer half.
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
  }
  painter.restore();
}

StringGridDelegate::StringGridDelegate(StringGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

// Serves all four parts of the grid. The state given to LookOf has to be worked out as
// RepaintChangedCells does it, or unchanged cells would seem changed at each pass.
void StringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int col = index.column(), row = index.row();
  GridDrawState state;
  state.fixed = row < grid_.FixedRows() || col < grid_.FixedCols();
  state.selected = !state.fixed && (option.state & QStyle::State_Selected);
  state.focused = !state.fixed && (option.state & QStyle::State_HasFocus);
  // option.rect is in the coordinates of the part being painted, while the draw hook gets its
  // rectangle in the grid's, whichever part shows the cell. Only the copy is moved; the painting
  // below still uses option.rect.
  QRect rect = option.rect;
  if (option.widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QWidget* surface = view ? view->viewport() : option.widget;
    rect.translate(surface->mapTo(&grid_, QPoint(0, 0)));
  }
  const CellLook look = grid_.LookOf(col, row, rect, state);
  PaintCellLook(*painter, option.rect, look, grid_.Font(), grid_.Table().Picture(col, row));
}

// ---------------------------------------------------------------------------------------------
// Grid

StringGrid::StringGrid(QWidget* parent) : QTableView(parent) {
  // One model and one delegate serve the grid and its fixed parts, so a change is announced once
  // and reaches all four.
  model_ = new StringGridModel(table_, this);
  delegate_ = new StringGridDelegate(*this);
  setModel(model_);
  setItemDelegate(delegate_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    // The style's minimum would otherwise widen narrow columns. The Fixed mode leaves sizes to
    // code: dragging a column border is handled in eventFilter, as the headers are hidden.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);

  // The fixed parts are made when the grid is first shown or asked where a cell is: most grids of a
  // window that is never opened need none.
  ConnectCellSignals(this);
  ConnectResetKeeping();
  ApplyGeometry();
}

StringGrid::~StringGrid() = default;

void StringGrid::ConnectResetKeeping() {
  // Made again after the fixed parts: their views handle a reset before this one reads them.
  disconnect(model_, &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
  disconnect(model_, &QAbstractItemModel::modelReset, this, nullptr);
  // A reset (the rows changed) keeps the user's current cell and place in the grid.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // Read before the reset, which drops the current index. x holds the column and y the row;
    // (-1,-1) stands for no current cell.
    keptCell_ = currentIndex().isValid() ? QPoint(currentIndex().column(), currentIndex().row()) : QPoint(-1, -1);
    keptScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  });
  // Headers forget hidden sections and sizes on a reset: apply them again after the views did.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyGeometry();
    // A kept cell that lies outside the new size is let go, and the grid is left without a current
    // cell.
    if (keptCell_.x() >= 0 && keptCell_.y() < model_->rowCount() && keptCell_.x() < model_->columnCount())
      selectionModel()->setCurrentIndex(model_->index(keptCell_.y(), keptCell_.x()),
                                        QItemSelectionModel::ClearAndSelect |
                                            (RowSelect() ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    // The scroll bars need their new ranges first; setValue would cut the kept position to the old
    // range.
    updateGeometries();
    horizontalScrollBar()->setValue(keptScroll_.x());
    verticalScrollBar()->setValue(keptScroll_.y());
  });
}

bool StringGrid::event(QEvent* event) {
  // Not at the polish: showing any widget of a window that stays hidden polishes all of it.
  if (event->type() == QEvent::Show) MakeFrozenViews();
  return QTableView::event(event);
}

void StringGrid::MakeFrozenViews() {
  // The three views are made together, so top_ alone tells whether they exist. Code that may run
  // earlier has to check them for null.
  if (top_) return;
  top_ = MakeFrozenView();
  left_ = MakeFrozenView();
  corner_ = MakeFrozenView();
  // A font set before the views existed was kept for this moment.
  if (frozenFont_) {
    for (QTableView* view : {top_, left_, corner_}) view->setFont(*frozenFont_);
  }
  // The fixed parts follow the scrolling part along their free direction and never move along the
  // other; a wheel over the titles scrolls the grid.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(), &QScrollBar::setValue);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(), &QScrollBar::setValue);
  // The way back, for a wheel turned over the titles. The two directions don't chase each other,
  // because a scroll bar emits valueChanged only when its value really changes.
  connect(top_->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
  connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
  for (QTableView* view : {top_, corner_})
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view,
            [view] { view->verticalScrollBar()->setValue(0); });
  for (QTableView* view : {left_, corner_})
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view,
            [view] { view->horizontalScrollBar()->setValue(0); });
  for (QTableView* view : {top_, left_, corner_}) ConnectCellSignals(view);
  // The parts that hold the title rows are the ones where column borders are gripped and columns
  // dragged, so left_ needs no filter.
  top_->viewport()->installEventFilter(this);
  corner_->viewport()->installEventFilter(this);
  ConnectResetKeeping();
  // The new views still have default sizes and show every section until this runs.
  ApplyGeometry();
}

QTableView* StringGrid::MakeFrozenView() {
  auto* view = new QTableView(this);
  view->setModel(model_);
  view->setItemDelegate(delegate_);
  // Has to follow setModel, which gives the view a selection model of its own. Sharing the grid's
  // makes a selection look the same to all parts.
  view->setSelectionModel(selectionModel());
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  view->setFrameShape(QFrame::NoFrame);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setHorizontalScrollMode(ScrollPerPixel);
  view->setVerticalScrollMode(ScrollPerPixel);
  view->setFocusPolicy(Qt::NoFocus);
  // The current cell is in the scrolling part: a fixed part must not scroll to it.
  view->setAutoScroll(false);
  view->setEditTriggers(NoEditTriggers);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideNone);
  view->setCornerButtonEnabled(false);
  view->setShowGrid(showGrid());
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { FrozenContextMenu(view, pos); });
  return view;
}

void StringGrid::ConnectCellSignals(QTableView* view) {
  // Without mouse tracking `entered` would come only while a button is held. All parts report
  // through the same four signals in table coordinates, so a listener need not know which part was
  // hit.
  view->setMouseTracking(true);
  connect(view, &QAbstractItemView::pressed, this,
          [this](const QModelIndex& i) { emit CellPressed(i.column(), i.row()); });
  connect(view, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { emit CellClicked(i.column(), i.row()); });
  connect(view, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { emit CellDoubleClicked(i.column(), i.row()); });
  connect(view, &QAbstractItemView::entered, this,
          [this](const QModelIndex& i) { emit CellEntered(i.column(), i.row()); });
}

// Passes a menu request made over the titles on as if the grid had received it, following the
// grid's own context menu policy. The position reported may be negative: a click 5 below the top
// of a title part 20 high comes out at y = -15.
void StringGrid::FrozenContextMenu(QTableView* view, const QPoint& pos) {
  const QPoint inGrid = view->viewport()->mapTo(this, pos);
  switch (contextMenuPolicy()) {
    case Qt::CustomContextMenu:
      // As the grid reports its own requests: in its scrolling part's coordinates.
      emit customContextMenuRequested(viewport()->mapFrom(this, inGrid));
      break;
    case Qt::DefaultContextMenu: {
      QContextMenuEvent event(QContextMenuEvent::Mouse, inGrid, mapToGlobal(inGrid));
      contextMenuEvent(&event);
      break;
    }
    default: break;
  }
}

// Brings the sizes and hidden sections of one part in line with the table; the grid itself is
// passed in as the scrolling part. A width or height of zero or less means hidden. Sections past
// the size the model has announced are left for the ApplyGeometry that follows the reset.
void StringGrid::SyncFrozenSections(QTableView* view, bool hideFixedRows, bool hideFixedCols) {
  if (!view) return;
  // A fixed part is as high (or wide) as the fixed rows (or columns): what lies beyond is simply
  // out of its sight, so only the few fixed sections and the hidden ones are touched here.
  const int line = GridLineWidth();
  view->horizontalHeader()->setDefaultSectionSize(table_.DefaultColWidth() + line);
  view->verticalHeader()->setDefaultSectionSize(table_.DefaultRowHeight() + line);
  // Inside a pass the views may still know the older, smaller size.
  const int cols = std::min(table_.ColCount(), model_->columnCount());
  const int rows = std::min(table_.RowCount(), model_->rowCount());
  QHeaderView* across = view->horizontalHeader();
  for (int c = 0; c < cols; ++c) {
    const int width = table_.ColWidth(c);
    const bool hidden = width <= 0 || (hideFixedCols && c < table_.FixedCols());
    // A section is as wide as the table's width plus the grid line plus the share from FillWidth:
    // 50, 1 and 4 give 55. Comparing first spares the view a new layout. The size is set before
    // the column is shown again, so it never appears at its old width.
    if (!hidden && across->sectionSize(c) != width + line + Extra(c)) across->resizeSection(c, width + line + Extra(c));
    if (view->isColumnHidden(c) != hidden) view->setColumnHidden(c, hidden);
  }
  QHeaderView* down = view->verticalHeader();
  for (int r = 0; r < rows; ++r) {
    const int height = table_.RowHeight(r);
    const bool hidden = height <= 0 || (hideFixedRows && r < table_.FixedRows());
    if (!hidden && down->sectionSize(r) != height + line) down->resizeSection(r, height + line);
    if (view->isRowHidden(r) != hidden) view->setRowHidden(r, hidden);
  }
}

// Each part hides the fixed sections another part shows: the grid both kinds, top_ the fixed
// columns, left_ the fixed rows, corner_ none. Changing sections and margins can lead back here
// through a resize, which the flag stops. The fixed parts are placed last because their place is
// read from the viewport the margins have just moved.
void StringGrid::ApplyGeometry() {
  if (applying_) return;
  applying_ = true;
  SyncFrozenSections(this, true, true);
  SyncFrozenSections(top_, false, true);
  SyncFrozenSections(left_, true, false);
  SyncFrozenSections(corner_, false, false);
  setViewportMargins(FixedWidth(), FixedHeight(), 0, 0);
  applying_ = false;
  PlaceFrozenViews();
}

// The shares from FillWidth are left out because it hands them to scrolling columns only. A column
// of width 0 adds no grid line either: widths 40 and 0 with a line of 1 make 41.
int StringGrid::FixedWidth() const {
  int width = 0;
  for (int c = 0; c < table_.FixedCols(); ++c)
    if (table_.ColWidth(c) > 0) width += table_.ColWidth(c) + GridLineWidth();
  return width;
}

int StringGrid::FixedHeight() const {
  int height = 0;
  for (int r = 0; r < table_.FixedRows(); ++r)
    if (table_.RowHeight(r) > 0) height += table_.RowHeight(r) + GridLineWidth();
  return height;
}

// Puts the fixed parts into the margins around the viewport. With fw 41, fh 21 and a viewport of
// 300 by 200 at (41,21), the corner is 41 by 21 at (0,0), the top part 300 by 21 at (41,0) and the
// left part 41 by 200 at (0,21).
void StringGrid::PlaceFrozenViews() {
  if (!top_) return;
  const QRect port = viewport()->geometry();
  const int fw = FixedWidth(), fh = FixedHeight();
  corner_->setGeometry(port.left() - fw, port.top() - fh, fw, fh);
  top_->setGeometry(port.left(), port.top() - fh, port.width(), fh);
  left_->setGeometry(port.left() - fw, port.top(), fw, port.height());
  corner_->setVisible(fw > 0 && fh > 0);
  top_->setVisible(fh > 0);
  left_->setVisible(fw > 0);
  // A part's scroll range follows its size, so its value may have been cut before it was placed;
  // it is taken from the grid again.
  top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
  left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

// Without a rule of its own every cell outside the titles can be edited; flags() turns the titles
// away before it asks. The edit triggers are set on the grid alone, so the fixed parts never open
// an editor.
void StringGrid::SetEditing(bool on, std::function<bool(int col, int row)> editable) {
  if (on) {
    model_->Editable = editable ? std::move(editable) : [](int, int) { return true; };
    model_->Edited = [this](int col, int row) { emit CellEdited(col, row); };
    setEditTriggers(EditKeyPressed | AnyKeyPressed | SelectedClicked);
  } else {
    model_->Editable = nullptr;
    model_->Edited = nullptr;
    setEditTriggers(NoEditTriggers);
  }
}

void StringGrid::MoveColumn(int from, int to) {
  if (!table_.Contains(from, 0) || !table_.Contains(to, 0) || from == to) return;
  table_.MoveColumn(from, to);
  // Moving a column shifts all those between the two places, so the rectangle from one to the
  // other is marked over all rows: from 2 to 5 marks columns 2 to 5. ApplyGeometry then reads the
  // widths again by column.
  model_->CellChanged(std::min(from, to), 0);
  model_->CellChanged(std::max(from, to), table_.RowCount() - 1);
  ApplyGeometry();
}

// The column whose right border lies within 3 pixels of the position, or -1. A border at x = 100
// is gripped from 97 to 103; when two borders are in reach, the left one wins.
int StringGrid::ColumnBorderAt(const QTableView& view, const QPoint& pos) const {
  constexpr int kGrip = 3;
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (view.isColumnHidden(c)) continue;
    const int right = view.columnViewportPosition(c) + view.columnWidth(c);
    if (std::abs(pos.x() - right) <= kGrip) return c;
  }
  return -1;
}

// Carries a drag from press to release in sizingCol_ or movingCol_, each -1 when idle. Events of a
// width drag are swallowed, so they neither select nor click; those of a column move go on to the
// view, because until the release it may still be a plain click.
bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
  if ((!colSizing_ && !colMoving_) || !top_ || (watched != top_->viewport() && watched != corner_->viewport()))
    return QTableView::eventFilter(watched, event);
  auto* port = static_cast<QWidget*>(watched);
  const QTableView& view = watched == top_->viewport() ? *top_ : *corner_;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint pos = mouse->position().toPoint();
      if (sizingCol_ >= 0) {
        // Measured from where the drag began, not from the last move, so stopping at zero doesn't
        // make the border drift from the mouse. A column 80 wide gripped at 200 and pulled to 185
        // becomes 65.
        SetColWidths(sizingCol_, std::max(0, sizingStartWidth_ + pos.x() - sizingStartX_));
        return true;
      }
      if (colSizing_ && ColumnBorderAt(view, pos) >= 0)
        port->setCursor(Qt::SplitHCursor);
      else
        port->unsetCursor();
      break;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const int col =
          mouse->button() == Qt::LeftButton && colSizing_ ? ColumnBorderAt(view, mouse->position().toPoint()) : -1;
      if (col < 0) {
        const int pressed =
            mouse->button() == Qt::LeftButton && colMoving_ ? view.columnAt(mouse->position().toPoint().x()) : -1;
        // Fixed columns can't be picked up, and the release below refuses them as a target, so
        // titles and scrolling columns never mix. columnAt gives -1 beside the columns, which
        // starts no move.
        movingCol_ = pressed >= table_.FixedCols() ? pressed : -1;
        movingStartX_ = mouse->position().toPoint().x();
        break;
      }
      sizingCol_ = col;
      sizingStartX_ = mouse->position().toPoint().x();
      sizingStartWidth_ = table_.ColWidth(col);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (sizingCol_ >= 0) {
        // The drag is ended before the signal goes out, so a listener that causes further mouse
        // events doesn't find it still running.
        const int col = sizingCol_;
        sizingCol_ = -1;
        emit ColumnResized(col, table_.ColWidth(col));
        return true;
      }
      if (movingCol_ >= 0) {
        const int from = movingCol_;
        movingCol_ = -1;
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        const int to = view.columnAt(x);
        // A short slip of the mouse is a click, not a move.
        if (std::abs(x - movingStartX_) > 4 && to >= table_.FixedCols() && to != from) {
          MoveColumn(from, to);
          emit ColumnMoved(from, to);
        }
      }
      break;
    default: break;
  }
  return QTableView::eventFilter(watched, event);
}

void StringGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // After the base class, because the shares are worked out from the viewport's new width.
  // PlaceFrozenViews follows even when the shares stay the same, as the parts must take the new
  // size.
  if (fillsWidth_) FillWidth();
  PlaceFrozenViews();
}

void StringGrid::updateGeometries() {
  // Setting the margins lays the viewport out again and can call back into this method.
  if (inGeometries_) return;
  inGeometries_ = true;
  QTableView::updateGeometries();
  // The table view sets the margins for its own headers, which the grid hides: the fixed parts
  // take that room instead.
  setViewportMargins(FixedWidth(), FixedHeight(), 0, 0);
  inGeometries_ = false;
  PlaceFrozenViews();
}

void StringGrid::SetColCount(int count) {
  table_.SetColCount(count);
  model_->SizeChanged();
}

void StringGrid::SetRowCount(int count) {
  table_.SetRowCount(count);
  model_->SizeChanged();
}

// The number of rows stays the same, so the model has nothing to announce. What changes is which
// part shows a row and whether it is painted as a title, hence new geometry and a repaint.
void StringGrid::SetFixedRows(int count) {
  table_.SetFixedRows(count);
  ApplyGeometry();
  Invalidate();
}

void StringGrid::SetFixedCols(int count) {
  table_.SetFixedCols(count);
  ApplyGeometry();
  Invalidate();
}

// A cell outside the table is silently ignored. The views hear of the change from a later flush,
// so many calls in a row cost one notice.
void StringGrid::SetCells(int col, int row, const QString& text) {
  if (!table_.Contains(col, row)) return;
  table_.SetCell(col, row, text);
  model_->CellChanged(col, row);
}

void StringGrid::SetPicture(int col, int row, const QImage& picture) {
  if (!table_.Contains(col, row)) return;
  table_.SetPicture(col, row, picture);
  model_->CellChanged(col, row);
}

void StringGrid::SetRows(int row, const QStringList& texts) {
  if (row < 0 || row >= RowCount() || ColCount() == 0 || texts.isEmpty()) return;
  table_.SetRow(row, texts);
  model_->CellChanged(0, row);
  // Together with the call before it this marks the columns that got a text: three texts in a grid
  // of ten columns mark 0 to 2, and surplus texts don't reach past the last column.
  model_->CellChanged(std::min<int>(ColCount(), int(texts.size())) - 1, row);
}

void StringGrid::ClearBelowTitles() {
  if (RowCount() < 2 || ColCount() == 0) return;
  table_.ClearBelowTitles();
  model_->CellChanged(0, 1);
  model_->CellChanged(ColCount() - 1, RowCount() - 1);
  Invalidate();
}

void StringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  const int before = table_.ColWidth(col);
  table_.SetColWidth(col, width);
  // Read back, so that the comparison and the views use the width the table really keeps.
  width = table_.ColWidth(col);
  if (width == before) return;
  // A fixed column also changes the margins and the place of the fixed parts, and a column the
  // model has not announced has no section yet; both need the full ApplyGeometry.
  if (col < FixedCols() || col >= model_->columnCount()) {
    ApplyGeometry();
    return;
  }
  // A scrollable column touches only its own sections.
  for (QTableView* view : {static_cast<QTableView*>(this), top_, left_, corner_}) {
    if (!view) continue;
    if (width > 0) view->horizontalHeader()->resizeSection(col, width + GridLineWidth() + Extra(col));
    view->setColumnHidden(col, width <= 0);
  }
  if (fillsWidth_) FillWidth();
}

void StringGrid::SetFillsWidth(bool on) {
  fillsWidth_ = on;
  FillWidth();
}

// The width on screen without the grid line: the table's width plus the share from FillWidth, or 0
// for a hidden column.
int StringGrid::ShownColWidth(int col) const {
  return table_.ColWidth(col) > 0 ? table_.ColWidth(col) + Extra(col) : 0;
}

// Hands the room left in the viewport to the scrolling columns, and returns true when a share
// changed. Widths 50 and 30 with lines of 1 use 82 of 100, leaving 18. If the first column lacks 6
// for its longest text, it gets those first; the other 12 are split by width into 7 and 5, so the
// columns gain 13 and 5. ApplyGeometry may resize the viewport and come back here, hence filling_.
bool StringGrid::FillWidth() {
  if (filling_) return false;
  // All zeros to begin with: when filling is off or nothing is spare, the columns go back to the
  // table's own widths, and a grid too wide for its window scrolls.
  std::vector<int> extra(size_t(std::max(0, ColCount())), 0);
  if (fillsWidth_) {
    const int line = GridLineWidth();
    const QFont gridFont = font();
    std::vector<int> lack(extra.size(), 0);
    int used = 0, lacking = 0, natural = 0;
    for (int c = table_.FixedCols(); c < ColCount(); ++c) {
      const int width = table_.ColWidth(c);
      if (width <= 0) continue;
      used += width + line;
      natural += width;
      int widest = 0;
      for (int r = 0; r < RowCount(); ++r) widest = std::max(widest, GridTextWidth(gridFont, table_.Cell(c, r)));
      // The room asked for is the text plus 8 pixels, more than the 2 that PaintCellLook leaves at
      // each side.
      lack[size_t(c)] = std::max(0, widest + 8 - width);
      lacking += lack[size_t(c)];
    }
    const int spare = viewport()->width() - used;
    // Shares from running totals, so that the rounding of one column never leaves a gap.
    const auto share = [&extra](const std::vector<int>& weights, int total, int amount) {
      // Splitting 12 by weights 50 and 30: the running totals give 50*12/80 = 7, then 80*12/80 =
      // 12, so the shares are 7 and 5 and add up exactly. Rounding each share down by itself would
      // give 7 and 4. The wide type keeps the product from overflowing.
      long long running = 0;
      int handed = 0;
      for (size_t c = 0; c < weights.size() && total > 0; ++c) {
        running += weights[c];
        const int upTo = int(running * amount / total);
        extra[c] += upTo - handed;
        handed = upTo;
      }
    };
    if (spare > 0) {
      // The cut texts first: a name is cut only when the window is too narrow for it.
      const int toCut = std::min(spare, lacking);
      share(lack, lacking, toCut);
      std::vector<int> widths(extra.size(), 0);
      for (int c = table_.FixedCols(); c < ColCount(); ++c) widths[size_t(c)] = std::max(0, table_.ColWidth(c));
      share(widths, natural, spare - toCut);
    }
  }
  // Equal shares stop here, so a resize that changes none of them costs no new geometry.
  if (extra == extra_) return false;
  extra_ = std::move(extra);
  filling_ = true;
  ApplyGeometry();
  filling_ = false;
  return true;
}

// Works as SetColWidths does, but rows get no share of spare room: a scrolling row touches its own
// sections, a fixed or not yet announced one needs the full geometry.
void StringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  const int before = table_.RowHeight(row);
  table_.SetRowHeight(row, height);
  height = table_.RowHeight(row);
  if (height == before) return;
  if (row < FixedRows() || row >= model_->rowCount()) {
    ApplyGeometry();
    return;
  }
  for (QTableView* view : {static_cast<QTableView*>(this), top_, left_, corner_}) {
    if (!view) continue;
    if (height > 0) view->verticalHeader()->resizeSection(row, height + GridLineWidth());
    view->setRowHidden(row, height <= 0);
  }
}

void StringGrid::SetDefaultColWidth(int width) {
  table_.SetDefaultColWidth(width);
  ApplyGeometry();
}

void StringGrid::SetDefaultRowHeight(int height) {
  table_.SetDefaultRowHeight(height);
  ApplyGeometry();
}

void StringGrid::SetFont(const QFont& f) {
  setFont(f);
  // Kept for the fixed parts, which may not exist yet; MakeFrozenViews applies it when it makes
  // them.
  frozenFont_ = f;
  for (QTableView* view : {top_, left_, corner_})
    if (view) view->setFont(f);
  Invalidate();
}

void StringGrid::SetGridLines(bool on) {
  if (on == showGrid()) return;
  for (QTableView* view : {static_cast<QTableView*>(this), top_, left_, corner_})
    if (view) view->setShowGrid(on);
  // Section sizes and margins include GridLineWidth(), so they are worked out again after the
  // switch.
  ApplyGeometry();
}

void StringGrid::SetFontColor(TColor color) {
  if (color == fontColor_) return;
  fontColor_ = color;
  Invalidate();
}

void StringGrid::EndUpdate() { model_->EndUpdate(); }

void StringGrid::SetOnDrawCell(DrawCellHook hook) {
  onDrawCell_ = std::move(hook);
  Invalidate();
}

// The look before the draw hook has its say. A title stays a title whatever the selection, and an
// ordinary cell keeps the background a new CellLook starts with.
CellLook StringGrid::DefaultLook(int col, int row, GridDrawState state) const {
  CellLook look;
  if (state.fixed) {
    look.background = clBtnFace;
    look.fontColor = clBtnText;
  } else if (state.selected) {
    look.background = clHighlight;
    look.fontColor = clHighlightText;
  } else {
    look.fontColor = fontColor_;
  }
  look.text = table_.Cell(col, row);
  return look;
}

// The look outside any painting, with the cell taken as neither selected nor focused. A cell out
// of sight has no rectangle on screen, so the hook gets one of the cell's size at the origin.
CellLook StringGrid::LookOf(int col, int row) const {
  GridDrawState state;
  state.fixed = row < FixedRows() || col < FixedCols();
  QRect rect = CellRect(col, row);
  if (rect.isEmpty()) rect = QRect(0, 0, table_.ColWidth(col), table_.RowHeight(row));
  return LookOf(col, row, rect, state);
}

CellLook StringGrid::LookOf(int col, int row, const QRect& rect, GridDrawState state) const {
  CellLook look = DefaultLook(col, row, state);
  // The hook isn't asked about a cell the table no longer has, so it may read the table at col and
  // row without checking.
  if (onDrawCell_ && table_.Contains(col, row)) onDrawCell_(col, row, rect, state, look);
  // Records the look even when the caller doesn't paint. Code that wants to compare with the
  // previous look has to fetch it before calling LookOf.
  const_cast<CellTable&>(table_).KeepPaintedLook(col, row, look);
  return look;
}

int StringGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : FixedCols(); }
int StringGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() : FixedRows(); }

void StringGrid::SetCurrentCell(int col, int row) {
  // Checked against both sizes, since the table may have grown or shrunk in a pass the model has
  // not announced yet.
  if (!table_.Contains(col, row) || model_->rowCount() <= row || model_->columnCount() <= col) return;
  setCurrentIndex(model_->index(row, col));
}

void StringGrid::SetRowSelect(bool rowSelect) { setSelectionBehavior(rowSelect ? SelectRows : SelectItems); }

// The row at the top edge of the scrolling part, even if only its lower end is in sight; the first
// scrolling row when there is none at that edge.
int StringGrid::TopRow() const {
  const int row = rowAt(0);
  return row >= 0 ? row : FixedRows();
}

int StringGrid::LeftCol() const {
  const int col = columnAt(0);
  return col >= 0 ? col : FixedCols();
}

void StringGrid::SetTopRow(int row) {
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  // With one fixed row and no others both bounds are 1, and the check below then returns.
  row = std::clamp(row, FixedRows(), std::max(FixedRows(), RowCount() - 1));
  if (row >= model_->rowCount()) return;
  // Scrolling goes by pixels, so the bar takes a position, not a row number. The fixed rows are
  // hidden in this part and take no height, so the first scrolling row is at 0.
  verticalScrollBar()->setValue(verticalHeader()->sectionPosition(row));
}

void StringGrid::SetLeftCol(int col) {
  col = std::clamp(col, FixedCols(), std::max(FixedCols(), ColCount() - 1));
  if (col >= model_->columnCount()) return;
  horizontalScrollBar()->setValue(horizontalHeader()->sectionPosition(col));
}

// Stops at the first row whose lower end is cut: rows 30 high in a viewport of 100, not scrolled,
// give 3. A top row partly scrolled away still counts.
int StringGrid::VisibleRowCount() const {
  const int height = viewport()->height();
  int count = 0;
  for (int r = TopRow(); r < model_->rowCount(); ++r) {
    if (isRowHidden(r)) continue;
    if (rowViewportPosition(r) + rowHeight(r) > height) break;
    ++count;
  }
  return count;
}

// Takes a point in the grid's coordinates and leaves both results at -1 when it hits no cell. The
// fixed parts are needed for the answer, so they are made here if the grid was never shown.
void StringGrid::MouseToCell(const QPoint& point, int& col, int& row) const {
  col = row = -1;
  const_cast<StringGrid*>(this)->MakeFrozenViews();
  for (const QTableView* view : {static_cast<const QTableView*>(corner_), static_cast<const QTableView*>(top_),
                                 static_cast<const QTableView*>(left_), static_cast<const QTableView*>(this)}) {
    if (view != this && !view->isVisibleTo(this)) continue;
    const QWidget* port = view->viewport();
    const QPoint local = port->mapFrom(this, point);
    if (!port->rect().contains(local)) continue;
    const QModelIndex index = view->indexAt(local);
    if (index.isValid()) {
      col = index.column();
      row = index.row();
    }
    // The first part that contains the point decides, even where it has no cell; the parts behind
    // it are not asked.
    return;
  }
}

// The part of the cell in sight, in the grid's coordinates. Empty for a cell that is hidden,
// scrolled away or not yet known to the model, so a caller must allow for an empty rectangle. Each
// cell is looked up in the one part that shows it.
QRect StringGrid::CellRect(int col, int row) const {
  if (!table_.Contains(col, row) || col >= model_->columnCount() || row >= model_->rowCount()) return {};
  const bool fixedRow = row < FixedRows(), fixedCol = col < FixedCols();
  const_cast<StringGrid*>(this)->MakeFrozenViews();
  const QTableView* view = fixedRow ? (fixedCol ? corner_ : top_) : (fixedCol ? left_ : this);
  if (view->isRowHidden(row) || view->isColumnHidden(col)) return {};
  const QRect inPort = view->visualRect(model_->index(row, col)) & view->viewport()->rect();
  if (inPort.isEmpty()) return {};
  return inPort.translated(view->viewport()->mapTo(this, QPoint(0, 0)));
}

// The table's own widths with their grid lines, without the shares from FillWidth; the result
// doesn't depend on how wide the window happens to be.
int StringGrid::ContentWidth() const {
  int width = 0;
  for (int c = 0; c < ColCount(); ++c)
    if (table_.ColWidth(c) > 0) width += table_.ColWidth(c) + GridLineWidth();
  return width;
}

void StringGrid::Invalidate() {
  viewport()->update();
  for (QTableView* view : {top_, left_, corner_})
    if (view) view->viewport()->update();
}

// For a table changed directly, past the setters. The explicit Flush carries out a reset even
// inside an update pass, where SizeChanged merely notes it, so that ApplyGeometry finds the new
// size in the model.
void StringGrid::TableChanged() {
  model_->SizeChanged();
  model_->Flush();
  ApplyGeometry();
  Invalidate();
}

// Compares the cells in sight with the look they were last painted in and returns how many were
// sent for repainting. Flushing first brings the model to the table's size.
int StringGrid::RepaintChangedCells() {
  model_->Flush();
  int changed = 0;
  for (QTableView* view : {static_cast<QTableView*>(this), top_, left_, corner_})
    if (view && view->isVisible()) changed += RepaintChangedCells(*view);
  return changed;
}

// As RepaintChangedCells, but it looks at marked cells only, unless the table says that all are
// marked.
int StringGrid::RepaintMarkedCells() {
  model_->Flush();
  int changed = 0;
  for (QTableView* view : {static_cast<QTableView*>(this), top_, left_, corner_})
    if (view && view->isVisible()) changed += RepaintChangedCells(*view, !table_.AllMarked());
  // Cleared after the last part, since each part reads the same marks. Marks of cells out of sight
  // go too: a view paints those cells afresh when they scroll into sight.
  table_.ClearMarks();
  return changed;
}

int StringGrid::RepaintChangedCells(QTableView& view, bool markedOnly) {
  QWidget* port = view.viewport();
  const int rows = std::min(table_.RowCount(), model_->rowCount());
  const int cols = std::min(table_.ColCount(), model_->columnCount());
  if (rows == 0 || cols == 0 || port->width() <= 0 || port->height() <= 0) return 0;
  // The rows and columns in sight of this part only: the cost follows the window, not the table.
  const auto span = [](int first, int last, int count) {
    // rowAt and columnAt give -1 where no section lies. Five rows of 20 in a part 300 high end at
    // 100, so the bottom edge gives -1 and the last row, 4, is taken. The other bound keeps the
    // loop inside the smaller of the two sizes.
    return std::pair(first < 0 ? 0 : first, last < 0 ? count - 1 : std::min(last, count - 1));
  };
  const auto [top, bottom] = span(view.rowAt(0), view.rowAt(port->height() - 1), rows);
  const auto [left, right] = span(view.columnAt(0), view.columnAt(port->width() - 1), cols);
  const QPoint offset = port->mapTo(this, QPoint(0, 0));
  const QModelIndex current = currentIndex();
  const bool focused = view.hasFocus();
  QItemSelectionModel* selection = view.selectionModel();
  int changed = 0;
  for (int row = top; row <= bottom; ++row) {
    if (view.isRowHidden(row)) continue;
    for (int col = left; col <= right; ++col) {
      // The cheapest test comes first: with few cells marked, most of the loop ends here without
      // asking the view or the draw hook.
      if (markedOnly && !table_.Marked(col, row)) continue;
      if (view.isColumnHidden(col)) continue;
      const QModelIndex index = model_->index(row, col);
      const QRect rect = view.visualRect(index);
      if (!rect.intersects(port->rect())) continue;
      // The state the delegate paints the cell in.
      GridDrawState state;
      state.fixed = row < FixedRows() || col < FixedCols();
      state.selected = !state.fixed && selection && selection->isSelected(index);
      state.focused = !state.fixed && focused && index == current;
      // Fetched before LookOf, which overwrites the recorded look with the new one. A cell with no
      // recorded look is sent for repainting without a comparison.
      const std::optional<CellLook> before = table_.PaintedLook(col, row);
      if (before && *before == LookOf(col, row, rect.translated(offset), state)) continue;
      port->update(rect);
      ++changed;
    }
  }
  return changed;
}
