/*
 * Shows the line-crossing chart as two tables over one LineChartEngine: the grid of crossings and,
 * beside it, a two-column index. The engine holds the chart's content and the highlighted car; the
 * models report the sizes taken at their last Update, and the delegate paints straight from the
 * engine. A read runs the engine first and then AfterRead, which updates both models, the column
 * set, the title and the scroll position in that order, so another way of loading has to end there
 * too. Clicks and menu items change engine state and repaint the viewport.
 */
#include "views/LineChartWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "views/RunningOrderWindow.h"
#include "views/StartAuditWindow.h"
#include "views/ViewWindowSupport.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"

namespace {

// Paints the chart's cells by the engine's colour rules; a lap title runs across its lap's columns.
class LineChartDelegate : public QStyledItemDelegate {
 public:
  // The view is also the parent, because setItemDelegate does not take ownership; this way the
  // delegate goes when its view does.
  LineChartDelegate(LineChartEngine& engine, QTableView& view, bool index)
      : QStyledItemDelegate(&view), engine_(engine), view_(view), index_(index) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& at) const override {
    const int col = at.column();
    const int row = at.row();
    painter->save();
    QRect rect = option.rect;
    if (index_) {
      // A brush of -1 skips both the fill and the text, so that index row stays blank.
      const TColor brush = engine_.IndexBrush(row, clWindow);
      if (brush != -1) {
        painter->fillRect(rect, ToQColor(brush));
        painter->setPen(ToQColor(ContrastColor(brush, clBlack)));
        painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, engine_.IndexText(col, row));
      }
      // The index branch leaves early and needs its own restore to balance the save above.
      painter->restore();
      return;
    }
    const LineChartCellStyle style = engine_.CellStyle(col, row);
    painter->fillRect(rect, ToQColor(style.Brush));
    QFont font = option.font;
    font.setBold(style.Bold);
    painter->setFont(font);
    painter->setPen(ToQColor(style.Font));
    const int n = engine_.LineCount();
    // Lap titles: columns from 1 on come in groups of n, one group per lap. With n = 3 and col =
    // 5, (5 - 1) % 3 = 1, so first = 4 and the cell draws its slice of the title that starts in
    // column 4. The n > 0 test also guards the modulo.
    if (row == 0 && col >= 1 && n > 0) {
      // Drawn from the lap's first column, so the neighbours show the rest of the same text.
      const int first = col - (col - 1) % n;
      // Both positions are relative to the viewport, so their difference is the distance between
      // the two columns however far the chart is scrolled.
      const int shift = view_.columnViewportPosition(col) - view_.columnViewportPosition(first);
      // The text rectangle below is widened by 4000 pixels to hold the whole title. The clip keeps
      // this cell from writing over its neighbours, which paint their own slices.
      painter->setClipRect(rect);
      painter->drawText(rect.adjusted(2 - shift, 0, 4000, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        engine_.CellText(first, 0));
    } else if (col == 0 || style.Centred) {
      painter->drawText(rect, Qt::AlignCenter, style.Text);
    } else {
      painter->drawText(rect.adjusted(0, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter, style.Text);
    }
    // The fill ignores selection, so this frame is what marks the selected cell; a pit crossing
    // gets the same frame.
    if (style.PitFrame || (option.state & QStyle::State_Selected)) {
      painter->setPen(QPen(ToQColor(0xFF0000), 1));
      painter->setBrush(Qt::NoBrush);
      // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's width and
      // height, so it is shrunk by one to stay inside the cell.
      painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  LineChartEngine& engine_;
  QTableView& view_;
  bool index_;
};

// Settings shared by the grid and the index. The headers are hidden because the titles are
// ordinary cells in the model's top rows.
QTableView* MakeChartView(QWidget* parent, const char* name) {
  auto* view = new QTableView(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Scrolling by item makes the bar count columns, not pixels. PageLeft, PageRight and the
  // right-end test in AfterRead do their arithmetic in columns and rely on this.
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  return view;
}

}  // namespace

LineChartModel::LineChartModel(LineChartEngine& engine, bool index, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), index_(index) {}

// Answers the size stored by Update, not the engine's current one. The engine may already have
// grown when the view asks, and a view must not see a new size outside a reset. A valid parent
// gets 0 because table cells have no children.
int LineChartModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int LineChartModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

// Serves the display text alone; colours, fonts and alignment come from the delegate, which asks
// the engine itself.
QVariant LineChartModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return index_ ? engine_.IndexText(index.column(), index.row()) : engine_.CellText(index.column(), index.row());
}

// Call this after the engine has changed. The stored sizes are replaced between beginResetModel
// and endResetModel, as Qt requires, so the view drops its old indexes before it sees the new
// counts.
void LineChartModel::Update() {
  const int rows = index_ ? engine_.IndexRowCount() : engine_.RowCount();
  const int cols = index_ ? 2 : engine_.ColCount();
  if (rows != rows_ || cols != cols_) {
    beginResetModel();
    rows_ = rows;
    cols_ = cols;
    endResetModel();
  } else if (rows_ > 0 && cols_ > 0) {
    // Reached with at least one row and one column, as the last cell's index would otherwise be
    // built from -1.
    emit dataChanged(createIndex(0, 0), createIndex(rows_ - 1, cols_ - 1));
  }
}

// Builds the window top down: the details row, the two tables, their models and delegates, the
// menu, then the signal handlers. The closing AfterRead needs all of them in place.
LineChartWindow::LineChartWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("frmLineChart"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Line Chart"));
  resize(720, 420);
  // Made before the models and delegates, which keep a reference to it.
  engine_ = std::make_unique<LineChartEngine>(context.Session);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* details = new QWidget(this);
  details->setObjectName(QStringLiteral("pnlCrossingDetails"));
  auto* detailRow = new QHBoxLayout(details);
  detailRow->setContentsMargins(4, 2, 4, 2);
  auto* left = new QPushButton(QStringLiteral("<<<"), details);
  left->setObjectName(QStringLiteral("btnPageLeft"));
  detailRow->addWidget(left);
  // The labels are kept by object name. SelectCell finds them with at(), which throws for a name
  // it doesn't know, so both lists of names have to match.
  for (const char* name : {"labNr", "labDriver", "labLap", "labElapsedTime", "labTOD", "labCarInFront", "labGapBehind",
                           "labCarBehind", "labGapLead"}) {
    auto* label = new QLabel(details);
    label->setObjectName(QString::fromLatin1(name));
    detailRow->addWidget(label);
    labels_[label->objectName()] = label;
  }
  detailRow->addStretch();
  pause_ = new QPushButton(QStringLiteral("Pause"), details);
  pause_->setObjectName(QStringLiteral("btnPause"));
  auto* right = new QPushButton(QStringLiteral(">>>"), details);
  right->setObjectName(QStringLiteral("btnPageRight"));
  detailRow->addWidget(pause_);
  detailRow->addWidget(right);
  layout->addWidget(details);
  auto* body = new QHBoxLayout;
  index_ = MakeChartView(this, "sgdIndex");
  index_->setFixedWidth(110);
  grid_ = MakeChartView(this, "sgdResults");
  body->addWidget(index_);
  body->addWidget(grid_, 1);
  layout->addLayout(body, 1);
  model_ = new LineChartModel(*engine_, false, this);
  indexModel_ = new LineChartModel(*engine_, true, this);
  grid_->setModel(model_);
  index_->setModel(indexModel_);
  grid_->setItemDelegate(new LineChartDelegate(*engine_, *grid_, false));
  index_->setItemDelegate(new LineChartDelegate(*engine_, *index_, true));
  BuildMenu();
  // The button's caption is the pause state itself: AfterRead follows new crossings just while it
  // reads "Pause". Rewording it here means changing that test as well.
  connect(pause_, &QPushButton::clicked, this, [this] {
    pause_->setText(pause_->text() == u"Pause" ? QStringLiteral("Continue") : QStringLiteral("Pause"));
  });
  connect(left, &QPushButton::clicked, this, [this] { PageLeft(); });
  connect(right, &QPushButton::clicked, this, [this] { PageRight(); });
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& at) { SelectCell(at.column(), at.row()); });
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& at) {
    CellDoubleClicked(at.column(), at.row(), QApplication::keyboardModifiers() & Qt::ControlModifier);
  });
  connect(index_, &QTableView::clicked, this, [this](const QModelIndex& at) { JumpToLap(at.row()); });
  // The index's "TOD" title re-reads the flags of the crossings shown (a caution corrected later).
  connect(index_, &QTableView::doubleClicked, this, [this](const QModelIndex& at) {
    if (at.row() == 0 && at.column() == 1) RefreshCrossingFlags();
  });
  // A table reports the position in viewport coordinates, so the viewport does the mapping, not
  // the table.
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_.popup(grid_->viewport()->mapToGlobal(at)); });
  // Holds the title rows in view while Lock Top is on. Setting 0 fires this handler again, and the
  // value != 0 test ends that second call.
  connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value != 0 && options_.LockTop) grid_->verticalScrollBar()->setValue(0);
  });
  // Without mouse tracking, Qt sends entered only while a button is held down, and the hover
  // highlight would not follow the mouse.
  grid_->setMouseTracking(true);
  connect(grid_, &QTableView::entered, this, [this](const QModelIndex& at) {
    // The option is tested at each move, so the connection can stay in place while it is off.
    // Column 0 and row 0 hold no car to highlight.
    if (!options_.DynamicHighlight || at.column() < 1 || at.row() < 1) return;
    const QString car = LineChartEngine::CarOfCell(engine_->CellText(at.column(), at.row()));
    // An empty cell keeps the last highlight, and moving between cells of the same car costs no
    // repaint.
    if (car.isEmpty() || car == engine_->HighlightCar) return;
    engine_->HighlightCar = car;
    grid_->viewport()->update();
  });
  // Gives the models their first sizes. The count of 0 stands for a chart not shown before, so the
  // view goes to its right end if there are columns.
  AfterRead(0);
}

LineChartWindow::~LineChartWindow() = default;

// Gives null for an unknown name, so callers have to test the result.
QAction* LineChartWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Same contract as Item: null when no label carries the name.
QLabel* LineChartWindow::DetailLabel(const QString& name) const {
  const auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

namespace {

// The menu's check items the chart reads, by the names the settings file keeps them under.
const CheckItemBinder<LineChartOptions>::Table kOptionItems = {
    {"mnuUseClassColors", &LineChartOptions::UseClassColors},
    {"mnuDynamicHighlight", &LineChartOptions::DynamicHighlight},
    {"mnuLockTop", &LineChartOptions::LockTop},
};

}  // namespace

// Fills the popup, keeps its actions by object name and connects their handlers. The binding to
// options_ comes last because the binder finds its actions through Item, which searches items_.
// Lock Top has no handler here: its option is read when the vertical bar moves and after each
// read.
void LineChartWindow::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  items_ = AddPopupItems(menu_, {
                                    {"Use Class Colors", "mnuUseClassColors", "", true, false},
                                    {"Highlight MouseOver Car", "mnuDynamicHighlight", "", true, false},
                                    {"Highlight Car", "mnuHighlightCar", "Ctrl+F", false, false},
                                    {"Lock Top", "mnuLockTop", "", true, true},
                                    {"Add To LapTime Chart", "mnuAddToLapTimeChart", "", false, false},
                                    {"Print", "mnuPrint", "Ctrl+P", false, false},
                                    {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
                                    {"Close", "mnuClose", "F3", false, false},
                                    {"Refresh", "mnuRefresh", "F5", false, false},
                                });
  // Adding the actions to the window as well lets their shortcuts work while the popup is closed.
  addActions(menu_.actions());
  // A name missing from items_ makes at() throw while the window is being built, so a misspelt one
  // shows up at once.
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  on("mnuUseClassColors", [this] {
    // The engine has its own copy of this flag, so it must be handed over before the repaint.
    engine_->UseClassColors = options_.UseClassColors;
    grid_->viewport()->update();
  });
  on("mnuDynamicHighlight", [this] { grid_->viewport()->update(); });
  on("mnuHighlightCar", [this] { HighlightCarPrompt(); });
  on("mnuAddToLapTimeChart", [this] {
    // With no current cell the index is invalid and gives -1 for both numbers, which
    // AddToLapTimeChart turns away.
    const QModelIndex at = grid_->currentIndex();
    AddToLapTimeChart(at.column(), at.row());
  });
  on("mnuPrint", [this] {
    // The context may have no print factory, or the factory may give no job; in both cases nothing
    // is printed.
    std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
    if (!job) return;
    PrintTo(*job);
    job->End();
  });
  on("mnuSaveCSV", [this] {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save LapTimes as CSV file");
    choice.filter = QStringLiteral("CSV file|*.csv|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".csv");
    const QString file = context_.Ui.ChooseFile(choice);
    if (!file.isEmpty()) SaveCsvTo(file);
  });
  on("mnuClose", [this] { close(); });
  on("mnuRefresh", [this] { FullReload(); });
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
}

// Sizes rows and columns from the grid's font and hides the columns the engine wants hidden. Both
// tables get the same row height, so the index rows line up with the chart's.
void LineChartWindow::ApplyColumnWidths() {
  const QFontMetrics metrics(grid_->font());
  const int width = metrics.horizontalAdvance(QStringLiteral("XXXX")) + 2;
  const int height = metrics.height() + 2;
  grid_->verticalHeader()->setDefaultSectionSize(height);
  index_->verticalHeader()->setDefaultSectionSize(height);
  // The index shows its lap and time-of-day columns whole.
  const int lapWidth = metrics.horizontalAdvance(QStringLiteral("XXX")) + 10;
  const int todWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 10;
  index_->setColumnWidth(0, lapWidth);
  index_->setColumnWidth(1, todWidth);
  // Room for both columns, the frame on either side and two spare pixels.
  index_->setFixedWidth(lapWidth + todWidth + 2 * index_->frameWidth() + 2);
  grid_->horizontalHeader()->setDefaultSectionSize(width);
  const int cols = model_->columnCount();
  // Fewer columns than last time means a different chart, so the hidden flags are worked out again
  // from the start.
  if (widthsFor_ > cols) widthsFor_ = -1;
  // widthsFor_ is the number of columns already dealt with, so a growing chart pays for its new
  // ones alone. Going from 13 to 19 columns looks at 13 to 18; after a reset to -1 the loop starts
  // at 1. Column 0 is never hidden here.
  for (int c = std::max(widthsFor_, 1); c < cols; ++c) grid_->setColumnHidden(c, engine_->ColumnHidden(c));
  widthsFor_ = cols;
}

// Brings the view up to date after the engine has read. oldColCount is the column count before the
// read; 0 asks for a jump to the newest column wherever the user had scrolled.
void LineChartWindow::AfterRead(int oldColCount) {
  QScrollBar* bar = grid_->horizontalScrollBar();
  // Taken before the models update, because new columns move the maximum. One column short still
  // counts as the end: at 39 of 40 the chart goes on following, at 38 it stays put.
  const bool atRightEnd = bar->value() >= bar->maximum() - 1;
  model_->Update();
  indexModel_->Update();
  if (model_->columnCount() < widthsFor_) widthsFor_ = -1;
  ApplyColumnWidths();
  setWindowTitle(engine_->Caption);
  if (pause_->text() == u"Pause" && (atRightEnd || oldColCount == 0) && model_->columnCount() > 0)
    grid_->scrollTo(model_->index(0, model_->columnCount() - 1), QAbstractItemView::PositionAtBottom);
  if (options_.LockTop) grid_->verticalScrollBar()->setValue(0);
}

// Reads what the crossing log has gained. The engine is told first whether the window is visible,
// and the earlier column count lets AfterRead leave a user who scrolled back where they are.
void LineChartWindow::Refresh() {
  engine_->Visible = isVisible();
  const int before = model_->columnCount();
  engine_->LoadNewCrossings();
  AfterRead(before);
}

// Follows the same steps as Refresh, but has the engine read the crossings' flags again instead of
// loading new crossings.
void LineChartWindow::RefreshCrossingFlags() {
  engine_->Visible = isVisible();
  const int before = model_->columnCount();
  engine_->RefreshCrossingFlags();
  AfterRead(before);
}

// Starts over. Resetting widthsFor_ matters because a reload can end with the same number of
// columns and different ones hidden, which the count alone would not show.
void LineChartWindow::FullReload() {
  engine_->Visible = isVisible();
  widthsFor_ = -1;
  engine_->FullReload();
  AfterRead(0);
}

void LineChartWindow::ClearData() {
  engine_->Visible = isVisible();
  widthsFor_ = -1;
  engine_->ClearLineChart();
  AfterRead(0);
}

// Does no reading when the window is not really on show in its dock.
void LineChartWindow::FormShow() {
  if (!ShowingInItsDock()) return;
  Refresh();
}

// Fills the details row and makes the cell's car the highlighted one. Unlike the mouse-over
// highlight, this takes whatever number Details gives, so an empty one clears the highlight.
void LineChartWindow::SelectCell(int col, int row) {
  const LineChartDetails d = engine_->Details(col, row);
  const std::pair<const char*, QString> texts[] = {{"labNr", d.Nr},
                                                   {"labDriver", d.Driver},
                                                   {"labLap", d.Lap},
                                                   {"labElapsedTime", d.ElapsedTime},
                                                   {"labTOD", d.TOD},
                                                   {"labCarInFront", d.CarInFront},
                                                   {"labGapBehind", d.GapBehind},
                                                   {"labCarBehind", d.CarBehind},
                                                   {"labGapLead", d.GapLead}};
  for (const auto& [name, text] : texts) labels_.at(QString::fromLatin1(name))->setText(text);
  // A click on a lap title also brings the chart back to its top.
  if (row == 0) grid_->verticalScrollBar()->setValue(0);
  if (d.Nr != engine_->HighlightCar) {
    engine_->HighlightCar = d.Nr;
    grid_->viewport()->update();
  }
}

// Row 1 freezes a running order at that crossing; from row 2 down the cell's car goes to the time
// card. Row 0 and column 0 do nothing.
void LineChartWindow::CellDoubleClicked(int col, int row, bool ctrl) {
  const int n = engine_->LineCount();
  if (col < 1 || n == 0) return;
  if (row == 1) {
    // Turns the column back into lap and line indexes, both counted from 0. With n = 4, column 7
    // gives p = 6 / 4 = 1 and line = 6 % 4 = 2, so LapDetails[1].Lines[2].
    const int p = (col - 1) / n;
    const int line = (col - 1) % n;
    try {
      if (freezeOrder_ == nullptr) {
        freezeOrder_ = new RunningOrderWindow(context_, QStringLiteral("frmLineChartRunningOrder"));
        context_.Windows.Provide<LineChartRunningOrder>(freezeOrder_);
      }
      // The window is reused, so modes left on since the last freeze are switched off first.
      for (const char* name : {"mnuStartGrid", "mnuBlendLine"})
        if (QAction* item = freezeOrder_->Item(QString::fromLatin1(name))) item->setChecked(false);
      QPalette palette = freezeOrder_->palette();
      palette.setColor(QPalette::Window, ToQColor(0x800080));
      freezeOrder_->setPalette(palette);
      freezeOrder_->setAutoFillBackground(true);
      // The throw sends a missing crossing to the same message as any other failure to open the
      // window.
      if (!context_.Session.LapDetails.InRange(p) || !context_.Session.LapDetails[p].Lines.InRange(line))
        throw std::out_of_range("no such crossing");
      // Converts to the session's time units. An ElapsedTime of 12.5 with a scale of 10 gives
      // 125000; llround keeps a tiny floating-point shortfall from losing a unit.
      const int64_t time = std::llround(context_.Session.LiveSessionInfo.ElapsedTime * 1000.0 *
                                        TimeScaleOf(context_.Session.LiveSessionInfo));
      freezeOrder_->FreezeAtCrossing(context_.Session.LapDetails[p].Lines[line], p, line, time);
      freezeOrder_->Engine().TimerInterval = 1000;
      if (!freezeOrder_->isVisible()) freezeOrder_->Show();
    } catch (const std::exception&) {
      context_.Ui.ShowMessage(QStringLiteral("Could not open Freeze Order Window"));
    }
    // The start audit takes the frozen order as its restart order, so the freeze has to come
    // before this.
    if (freezeOrder_ != nullptr)
      if (auto* audit = context_.Windows.FindOrMake<StartAuditWindow>())
        audit->RestartOrder(freezeOrder_->Engine().FrozenOrder);
    return;
  }
  if (row < 2) return;
  const QString car = LineChartEngine::CarOfCell(engine_->CellText(col, row));
  // The text may name no known competitor; a negative index stops it here.
  if (car.isEmpty() || GetCompetitorIndex(context_.Session, car, -1, false) < 0) return;
  // With Ctrl the car joins the time card service's cards. If there is no such service, or it does
  // not take the car, the plain open below is tried.
  if (ctrl && context_.Windows.Find<TimeCardService>() &&
      context_.Windows.Find<TimeCardService>()->AddCarsToTimeCard(car))
    return;
  if (context_.Windows.Find<TimeCardService>()) context_.Windows.Find<TimeCardService>()->OpenTimeCard(car);
}

// Offers the current highlight for editing. Cancel changes nothing, while an empty answer is
// stored like any other and so removes the highlight.
void LineChartWindow::HighlightCarPrompt() {
  QString answer = engine_->HighlightCar;
  if (!context_.Ui.InputBox(QStringLiteral("Highlight Car"), QStringLiteral("Enter Car Number to highlight"), answer))
    return;
  if (answer == engine_->HighlightCar) return;
  engine_->HighlightCar = answer;
  grid_->viewport()->update();
}

void LineChartWindow::AddToLapTimeChart(int col, int row) {
  if (col < 1 || row < 1) return;
  const QString car = LineChartEngine::CarOfCell(engine_->CellText(col, row)).trimmed();
  if (car.isEmpty() || GetCompetitorIndex(context_.Session, car, -1, false) < 0) return;
  // The first graph window in sight takes the car; else the first one, shown again (the user may
  // have closed it: a hidden window would take the car where nobody sees it); with none, one opens.
  std::vector<GraphPeer*>& graphs = context_.Windows.FindAll<GraphPeer>();
  // Finds the first graph, or the first visible one when asked, passing over null entries. The
  // list is held by reference, so the search after OpenView can find the graph just opened.
  const auto first = [&graphs](bool visible) -> GraphPeer* {
    const auto it =
        std::find_if(graphs.begin(), graphs.end(), [visible](GraphPeer* g) { return g && (!visible || g->Visible()); });
    return it == graphs.end() ? nullptr : *it;
  };
  GraphPeer* graph = first(true);
  if (!graph) graph = first(false);
  if (!graph) {
    OpenView(context_, QStringLiteral("Graph_0"));
    graph = first(false);
  }
  if (!graph) return;
  // GraphPeer is an interface, so the cast reaches the window behind it; a peer that is no
  // ToolWindow still gets the car.
  if (!graph->Visible())
    if (auto* window = dynamic_cast<ToolWindow*>(graph)) {
      window->show();
      window->raise();
    }
  graph->AddCarToGraph(car);
}

// Scrolls the chart to the lap named in an index row. A row whose text is not a number looks up
// lap 0.
void LineChartWindow::JumpToLap(int indexRow) {
  if (indexRow < 1) return;
  bool ok = false;
  const int lap = engine_->IndexText(0, indexRow).trimmed().toInt(&ok);
  const int col = engine_->LapColumn(ok ? lap : 0);
  // A lap without a column in the model would give an invalid index, which scrollTo ignores, so
  // the bar goes to its right end instead.
  if (col < model_->columnCount())
    grid_->scrollTo(model_->index(0, col), QAbstractItemView::PositionAtTop);
  else
    grid_->horizontalScrollBar()->setValue(grid_->horizontalScrollBar()->maximum());
  grid_->verticalScrollBar()->setValue(0);
}

// Moves one column less than a page, so a column seen before stays in view: from 30 with a page of
// 10 it goes to 21, and PageRight goes to 39.
void LineChartWindow::PageLeft() {
  QScrollBar* bar = grid_->horizontalScrollBar();
  bar->setValue(std::max(bar->minimum(), bar->value() - bar->pageStep() + 1));
}

void LineChartWindow::PageRight() {
  QScrollBar* bar = grid_->horizontalScrollBar();
  bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep() - 1));
}

// QSaveFile writes to a temporary file and replaces the target at the commit, so a failure leaves
// an older file as it was. Failures are thrown, not returned as false.
bool LineChartWindow::SaveCsvTo(const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + fileName.toStdString());
  file.write(engine_->CsvBytes());
  if (!CommitSaveFile(file)) throw std::runtime_error("cannot write " + fileName.toStdString());
  return true;
}

bool LineChartWindow::PrintTo(PrintJob& job) {
  // The printed grid holds the columns shown, as texts the chart gives (at most the grid's limit).
  StringGrid print(nullptr);
  const int cols = std::min(engine_->ColCount(), 9000);
  print.SetColCount(cols);
  print.SetRowCount(engine_->RowCount());
  // The two title rows and the first column are fixed, as they label the rest.
  print.SetFixedRows(2);
  print.SetFixedCols(1);
  for (int c = 0; c < cols; ++c) {
    // Hidden columns get width 0 instead of being left out, which keeps the printed column numbers
    // equal to the engine's.
    if (engine_->ColumnHidden(c)) print.SetColWidths(c, 0);
    for (int r = 0; r < engine_->RowCount(); ++r) print.SetCells(c, r, engine_->CellStyle(c, r).Text);
  }
  PrintGridWithHeader(job, print,
                      PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                 context_.Session.LiveSessionInfo.TrackName, QDateTime::currentDateTime()));
  return true;
}

// Dock keys are read before the layout here and written after it in SaveSettings.
void LineChartWindow::LoadSettings(IniFile& ini) {
  LoadDockKeys(ini, false);
  LoadFormLayout(*this, ini, context_.Ui);
}

void LineChartWindow::SaveSettings(IniFile& ini) {
  SaveFormLayout(*this, ini, false);
  SaveDockKeys(ini);
}
