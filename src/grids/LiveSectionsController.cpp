/*
 * Keeps two grids in step around free functions that work on their cell tables. The column methods
 * change the live grid's table first, push the result to the widget through Repaint, and end by
 * laying out the fastest grid from the live one. RefreshLiveSections is the recurring pass: it
 * lays the columns out again when the session's layout key has changed, refills the rows, then
 * repaints only the cells that changed. Either grid may be null, so methods check before they
 * touch one.
 */
#include "grids/LiveSectionsController.h"
#include "widgets/TextWidths.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>

#include "model/GridSettings.h"
#include "model/ProgramSettings.h"
#include "model/Session.h"

LiveSectionsController::LiveSectionsController(Session& session, StringGrid* live, StringGrid* fastest, QObject* parent)
    : QObject(parent), SessionBound(session), live_(live), fastest_(fastest) {
  // The fastest grid has no scroll bars of its own because its sideways position follows the live
  // grid. One title row and seven more make up its eight rows.
  if (fastest_) {
    fastest_->SetFixedCols(0);
    fastest_->SetFixedRows(1);
    if (fastest_->RowCount() < 8) fastest_->SetRowCount(8);
    fastest_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fastest_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Commands is read when the double-click comes, so it can be assigned after construction.
    connect(fastest_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) {
      if (setMinimumSectionTime(BoundSession(), fastest_->Table(), col, row, Commands)) Repaint(fastest_);
    });
  }
  if (!live_) return;
  live_->SetFixedCols(0);
  live_->SetFixedRows(1);
  live_->SetColSizing(true);
  live_->SetColMoving(true);
  // A sized or moved title re-lays the fastest grid; scrolling sideways takes it along.
  connect(live_, &StringGrid::ColumnResized, this, [this] { LayoutFastestSplitsGrid(); });
  connect(live_, &StringGrid::ColumnMoved, this, [this] { LayoutFastestSplitsGrid(); });
  // The fixed column count is capped at the columns the fastest grid has: three frozen live
  // columns over a two-column fastest grid give two.
  connect(live_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!fastest_) return;
    fastest_->SetFixedCols(std::min(live_->FixedCols(), fastest_->ColCount()));
    fastest_->SetLeftCol(live_->LeftCol());
  });
  connect(live_, &StringGrid::CellClicked, this, [this] { RefreshLiveSections(); });
}

LiveSectionsOptions LiveSectionsController::Options() const {
  return LiveSectionsGridOptions(CurrentSettings().MainOptions, View ? View() : LiveSectionsView{});
}

// Measures in the live grid's font, or in the application's default font when there is no live
// grid.
int LiveSectionsController::TextWidth(const QString& text) const {
  return GridTextWidth(live_ ? live_->Font() : QFont(), text);
}

void LiveSectionsController::Repaint(StringGrid* grid) {
  if (!grid) return;
  grid->Model().SizeChanged();
  // Setting each width to its own value is not idle: the free functions change the table directly,
  // and this passes the widths through the widget's setter.
  for (int col = 0; col < grid->ColCount(); ++col) grid->SetColWidths(col, grid->ColWidths(col));
  grid->Invalidate();
}

void LiveSectionsController::SetupLiveSectionColumns(ColumnSender sender) {
  if (!live_) return;
  ::SetupLiveSectionColumns(BoundSession(), live_->Table(), Options(),
                            sender == ColumnSender::Application || sender == ColumnSender::ResetColumns);
  Repaint(live_);
  LayoutFastestSplitsGrid();
}

void LiveSectionsController::SizeLiveSectionColumns(ColumnSender sender) {
  if (!live_) return;
  // The sample text has a capital, a digit and a descender, so the row height allows for all
  // three.
  const QFontMetrics metrics(live_->Font());
  ::SizeLiveSectionColumns(
      BoundSession(), live_->Table(), Options(), sender, [this](const QString& text) { return TextWidth(text); },
      metrics.boundingRect(QStringLiteral("X0g")).height());
  live_->SetDefaultRowHeight(live_->Table().DefaultRowHeight());
  // The key and names must be stored here: by the time RefreshLiveSections sees a different key,
  // the session lists its new sections, and the old columns can be found only by these names.
  sizedFor_ = LiveSectionLayoutKey(BoundSession());
  sizedSections_ = LiveSectionNames(BoundSession());
  Repaint(live_);
  LayoutFastestSplitsGrid();
}

void LiveSectionsController::ResetSectionColumns() {
  if (!live_) return;
  ::ResetSectionColumns(BoundSession(), live_->Table(), Options(),
                        [this](const QString& text) { return TextWidth(text); });
  Repaint(live_);
  LayoutFastestSplitsGrid();
}

// Setup comes before sizing, which works on the columns that setup has laid out.
void LiveSectionsController::ResetLiveSectionColumns() {
  if (!live_) return;
  live_->SetColCount(20);
  SetupLiveSectionColumns(ColumnSender::ResetColumns);
  SizeLiveSectionColumns(ColumnSender::ResetColumns);
}

void LiveSectionsController::ApplyFastestRows() {
  if (!fastest_) return;
  const FastestSplitsLayout layout =
      FastestSplitsRows(FastestSplitsGridOptions(CurrentSettings().MainOptions, BoundSession()),
                        FastestRowHeight(fastest_->Font()), fastest_->GridLineWidth());
  fastest_->setVisible(layout.visible);
  // Exactly eight rows, since the layout is read for rows 0 to 7.
  if (fastest_->RowCount() != 8) fastest_->SetRowCount(8);
  for (int row = 0; row < 8; ++row) fastest_->SetRowHeights(row, layout.rowHeights[size_t(row)]);
  fastest_->setFixedHeight(layout.height);
}

void LiveSectionsController::LayoutFastestSplitsGrid() {
  if (!live_ || !fastest_) return;
  // The font goes first, because ApplyFastestRows takes the row heights from the fastest grid's
  // font.
  fastest_->SetFont(live_->Font());
  ::LayoutFastestSplitsGrid(BoundSession(), fastest_->Table(), live_->Table(), Options());
  fastest_->SetGridLines(live_->showGrid());
  ApplyFastestRows();
  Repaint(fastest_);
  fastest_->SetFixedCols(std::min(live_->FixedCols(), fastest_->ColCount()));
  fastest_->SetLeftCol(live_->LeftCol());
}

void LiveSectionsController::RefreshLiveSections() {
  // A call that arrives while a refresh is running returns at once, so the pass is never entered
  // twice.
  if (!live_ || inRefresh_) return;
  inRefresh_ = true;
  // The grid is sized at the start and at a new session, before the feed says what session it is
  // and which sections its track has (a feed without track definitions never lays it out again):
  // a race shows its projected places once it is one, a qualifying its own columns only while it is
  // one, a track its section columns once it has them.
  const LiveSectionsOptions options = Options();
  // Before the first sizing there is no key to compare and the columns stay. Afterwards
  // SizeLiveSectionColumns stores the new key, so the next pass does not repeat this work.
  if (sizedFor_ && *sizedFor_ != LiveSectionLayoutKey(BoundSession())) {
    ::RemoveSectionColumns(live_->Table(), sizedSections_);
    ::KeepRunTypeColumns(BoundSession(), live_->Table(), options);
    SizeLiveSectionColumns(ColumnSender::None);
  }
  const int rows = live_->RowCount();
  LiveSectionsGrid grid(BoundSession(), live_->Table(), marks_);
  grid.Options = options;
  grid.SetCaption = SetCaption;
  // The callback holds the local options by reference, which is sound only because grid does not
  // outlive this call.
  if (fastest_)
    grid.UpdateFastestSplits = [this, &options] {
      updateFastestSplits(BoundSession(), fastest_->Table(), live_->Table(), options);
    };
  try {
    // A refresh that found no listed car to show checks "Show All Cars" again, its mark with it.
    if (grid.RefreshLiveSections() && grid.Options.ShowAllCars && !options.ShowAllCars)
      CurrentSettings().MainOptions.Set(&DisplayOptions::ShowAllLiveSections, true);
  } catch (...) {
    // Without this reset an exception would leave the flag set and every later refresh would
    // return at the top.
    inRefresh_ = false;
    throw;
  }
  inRefresh_ = false;
  if (live_->RowCount() != rows) live_->Model().SizeChanged();
  live_->RepaintChangedCells();
  if (fastest_) fastest_->RepaintChangedCells();
}
