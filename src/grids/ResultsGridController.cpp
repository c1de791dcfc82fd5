/*
 * Joins the results grid's logic, which works on a cell table, to the widget that shows it, and
 * supplies the cell colours for three grids through one drawing hook. A pass reads the options,
 * lets ResultsGrid change the table, then tells the widget about a new size or about the changed
 * cells. Colours are not stored by this class: the hook asks ColorizeGridCell for them when a cell
 * is drawn. WriteGridCheckFiles stands apart and dumps the look of any grids to CSV.
 */
#include "grids/ResultsGridController.h"
#include "widgets/TextWidths.h"

#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QSaveFile>
#include <QTimer>

#include "grids/cells/GridOptions.h"
#include "grids/cells/TableCsv.h"
#include "model/ProgramSettings.h"
#include "platform/Files.h"

ResultsGridController::ResultsGridController(Session& session, StringGrid* results, StringGrid* status,
                                             StringGrid* liveSections, StringGrid* fastestSplits, QObject* parent)
    : QObject(parent), resultsView_(results), statusView_(status) {
  // ResultsGrid needs a table even without a results grid, and the hooks of the other grids need
  // results_ for its session. The static table outlives each controller that refers to it.
  static CellTable unused;
  results_ = std::make_unique<ResultsGrid>(session, results ? results->Table() : unused);
  results_->StatusGrid = status ? &status->Table() : nullptr;
  // The wrapper looks at SetCaption on each call, so the caption hook may be assigned after
  // construction.
  results_->SetCaption = [this](const QString& text) {
    if (SetCaption) SetCaption(text);
  };
  results_->Repaint = [this] { Invalidate(); };
  results_->NowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
  if (results) {
    results->SetFixedCols(0);
    results->SetFixedRows(1);
    results->SetRowSelect(true);
    // The columns take the width of the panel: names are cut only when it is too narrow for them.
    results->SetFillsWidth(true);
    HookColours(results, GridKind::Results);
  }
  HookColours(liveSections, GridKind::LiveSections);
  HookColours(fastestSplits, GridKind::FastestSplits);
}

// Installs the drawing hook on one grid. It fills a request for the cell, has ColorizeGridCell
// judge it, and copies the answer into the look.
void ResultsGridController::HookColours(StringGrid* grid, GridKind kind) {
  if (!grid) return;
  grid->SetOnDrawCell([this, grid, kind](int col, int row, const QRect& rect, GridDrawState, CellLook& look) {
    CellRequest request;
    request.Kind = kind;
    request.GridName = grid->objectName();
    request.Grid = &grid->Table();
    request.ACol = col;
    request.ARow = row;
    request.Rect = rect;
    request.GridColor = clWindow;
    request.GridFontColor = clWindowText;
    // Read at drawing time, so LiveMarks can be set after the hook is installed. For the other
    // grids the request keeps its default.
    if (kind == GridKind::LiveSections) request.LiveMarks = LiveMarks;
    const QFont font = grid->Font();
    // Refers to the local font, so the function may be used only while this cell is being judged.
    request.TextWidth = [&font](const QString& text) { return GridTextWidth(font, text); };
    const CellPaint paint = ColorizeGridCell(results_->BoundSession(), request);
    // A report of a painted cell is said and the painting goes on.
    if (!paint.Error.isEmpty() && SetCaption) SetCaption(paint.Error);
    // An unpainted cell leaves the look as the grid prepared it.
    if (!paint.Painted) return;
    look.background = paint.Background;
    look.fontColor = paint.FontColor;
    look.text = paint.Text;
    // The bar is given as a colour, with -1 when the cell has no blue bar.
    look.bottomBar = paint.BlueBar ? clBlue : -1;
    look.rightLine = paint.BorderLine && kind != GridKind::Results;
    switch (paint.Placement) {
      case CellPlacement::Centred: look.alignment = Qt::AlignHCenter | Qt::AlignVCenter; break;
      case CellPlacement::Left: look.alignment = Qt::AlignLeft | Qt::AlignVCenter; break;
      default: look.alignment = Qt::AlignRight | Qt::AlignVCenter; break;
    }
    // A font is put in the look only when it differs from the grid's own. Growth is added to the
    // point size, so 9 points with a growth of 2 become 11. A font set in pixels reports a point
    // size of -1 and is not grown.
    if (paint.Bold || paint.Italic || paint.FontGrow != 0) {
      QFont font = grid->Font();
      font.setBold(paint.Bold);
      font.setItalic(paint.Italic);
      if (paint.FontGrow != 0 && font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + paint.FontGrow);
      look.font = font;
    }
    if (paint.WidenColumnTo > 0) {
      // Not while painting: the width changes once control returns to the event loop.
      const int width = paint.WidenColumnTo;
      // The width is checked again when the timer fires, since several cells of a column may have
      // asked: requests for 80 and 95 end at 95 in either order. Passing the grid as context drops
      // the call if the grid is destroyed first.
      QTimer::singleShot(0, grid, [grid, col, width] {
        if (grid->ColWidths(col) < width) grid->SetColWidths(col, width);
      });
    }
  });
}

void ResultsGridController::ReadOptions() {
  results_->Options =
      ResultsGridOptions(CurrentSettings().MainOptions, UncheckedClasses ? UncheckedClasses() : QStringList());
  // Must follow the assignment above, which replaces the whole options object and the font in it.
  if (resultsView_) results_->Options.GridFont = resultsView_->Font();
}

void ResultsGridController::UpdateScoreboard() {
  if (!resultsView_) return;
  // The table's size is noted before the pass, to tell afterwards whether the view needs a new
  // shape or only some cells painted.
  const int rowsBefore = resultsView_->Table().RowCount();
  const int colsBefore = resultsView_->Table().ColCount();
  ReadOptions();
  results_->UpdateScoreboard();
  // A pass without a lap to sort by unchecks "Sort by QRank+", on the menu too.
  if (!results_->Options.SortByQRankPlus && CurrentSettings().MainOptions.SortByQRankPlus)
    CurrentSettings().MainOptions.Set(&DisplayOptions::SortByQRankPlus, false);
  // Taken after the pass from the options it worked with.
  resultsView_->setShowGrid(results_->Options.GridBorders);
  StringGridModel& model = resultsView_->Model();
  if (resultsView_->Table().RowCount() != rowsBefore || resultsView_->Table().ColCount() != colsBefore) {
    model.SizeChanged();
    model.Flush();
  } else {
    // Only the cells whose text or colours the pass changed are painted again.
    resultsView_->RepaintChangedCells();
  }
  // A longer name or time this pass takes its share of the spare width.
  resultsView_->FillWidth();
  if (ShowStatusTexts) ShowStatusTexts(results_->CarsInPit, results_->AnnouncementsText);
}

void ResultsGridController::RefreshResultsGrid(bool fromApplication) {
  if (!resultsView_) return;
  const int colsBefore = resultsView_->Table().ColCount();
  ReadOptions();
  results_->RefreshResultsGrid(fromApplication);
  // Only a changed column count is reported to the model here. The full repaint below shows the
  // new contents.
  if (resultsView_->Table().ColCount() != colsBefore) resultsView_->Model().SizeChanged();
  if (statusView_) statusView_->Invalidate();
  Invalidate();
}

void ResultsGridController::SizeResultColumns(bool withSender) {
  if (!resultsView_) return;
  // The measuring function refers to this local, so it is good only for the call below.
  const QFontMetrics metrics(resultsView_->Font());
  results_->SizeResultColumns(
      withSender, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, metrics.height());
  resultsView_->SetDefaultRowHeight(resultsView_->Table().DefaultRowHeight());
  // Setting each width to itself passes the sizes just worked out in the table through the
  // widget's setter.
  for (int col = 0; col < resultsView_->ColCount(); ++col)
    resultsView_->SetColWidths(col, resultsView_->ColWidths(col));
}

void ResultsGridController::Invalidate() {
  if (resultsView_) resultsView_->Invalidate();
}

namespace {
QString Hex(TColor color) { return ToQColor(color).name(QColor::HexRgb).toUpper(); }
}  // namespace

bool WriteGridCheckFiles(const QList<StringGrid*>& grids, const QString& folder, QString* error) {
  // An existing folder counts as success, and missing parent folders are created too.
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("Cannot create ") + folder;
    return false;
  }
  for (StringGrid* grid : grids) {
    if (!grid) continue;
    // Both tables have the grid's full size, title row included, so a cell stands at the same
    // place in both files.
    CellTable shown(grid->ColCount(), grid->RowCount());
    CellTable colours(grid->ColCount(), grid->RowCount());
    for (int row = 0; row < grid->RowCount(); ++row) {
      for (int col = 0; col < grid->ColCount(); ++col) {
        const CellLook look = grid->LookOf(col, row);
        shown.SetCell(col, row, look.text);
        colours.SetCell(col, row, Hex(look.background) + u'/' + Hex(look.fontColor));
      }
    }
    // Unnamed grids share the name "grid". Grids written together need different names, or the
    // later one replaces the files of the earlier.
    const QString base =
        QDir(folder).filePath(grid->objectName().isEmpty() ? QStringLiteral("grid") : grid->objectName());
    for (const auto& [name, table] : {std::pair{base + QStringLiteral(".csv"), &shown},
                                      std::pair{base + QStringLiteral(".colours.csv"), &colours}}) {
      QSaveFile file(name);
      // The file takes its final name only on commit, so a failed write leaves an existing file as
      // it was. The first failure ends the run, and files already committed stay.
      if (!file.open(QIODevice::WriteOnly) || file.write(CellTableCsv(*table)) < 0 || !CommitSaveFile(file)) {
        if (error) *error = QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + file.errorString();
        return false;
      }
    }
  }
  return true;
}
