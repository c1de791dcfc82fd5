/*
 * Turns presses, wheel turns, keys and focus changes on the grids into changes of the session and
 * the settings, and into calls of hooks that the owner may leave unset. The event filter notes the
 * button and modifiers of the latest press, because the grids' cell signals carry only a column
 * and a row. Each press also stores its grid and cell in PopupGrid, PopupCol and PopupRow, and the
 * column commands later act on that stored place. Titles are edited in one combo box, laid over
 * the title cell and committed when it loses focus.
 */
#include "grids/ResultsGridInteraction.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QWheelEvent>
#include <exception>

#include "grids/cells/ResultCodes.h"
#include "grids/cells/ResultsEditing.h"
#include "model/GridSettings.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

ResultsGridInteraction::ResultsGridInteraction(Session& session, StringGrid* results, StringGrid* liveSections,
                                               StringGrid* fastestSplits, QWidget* editorParent, QObject* parent)
    : QObject(parent),
      session_(session),
      results_(results),
      liveSections_(liveSections),
      fastestSplits_(fastestSplits) {
  // One editor serves all columns and stays hidden between edits. Its parent also sets the
  // coordinates EditColumn places it in.
  cbxFieldList = new QComboBox(editorParent ? editorParent : results);
  cbxFieldList->setObjectName(QStringLiteral("cbxFieldList"));
  cbxFieldList->setEditable(true);
  // Typed titles are not added to the list of codes.
  cbxFieldList->setInsertPolicy(QComboBox::NoInsert);
  cbxFieldList->hide();
  cbxFieldList->installEventFilter(this);
  // The line edit is watched as well, as a focus change may be reported for either widget.
  cbxFieldList->lineEdit()->installEventFilter(this);
  for (StringGrid* grid : {results_, liveSections_, fastestSplits_}) Watch(grid);
  if (results_) {
    // The click signal does not name a button, so the one noted by the event filter is passed on.
    connect(results_, &StringGrid::CellClicked, this,
            [this](int col, int row) { setCompetitorCheckmark(col, row, pressButton_); });
    connect(results_, &StringGrid::CellDoubleClicked, this,
            [this](int col, int row) { LaunchTimeCardFromResults(col, row); });
    // Keys and focus changes reach the grid itself, while presses and wheel turns reach the
    // viewports that Watch covers.
    results_->installEventFilter(this);
  }
  if (liveSections_) liveSections_->installEventFilter(this);
}

void ResultsGridInteraction::Watch(StringGrid* grid) {
  if (!grid) return;
  // Every part of the grid (the fixed rows and columns are views of their own) reports its presses.
  for (QTableView* view : grid->findChildren<QTableView*>()) view->viewport()->installEventFilter(this);
  grid->viewport()->installEventFilter(this);
  // The filter sees a press before the grid handles it, so the button and modifiers are already
  // current when this signal comes.
  connect(grid, &StringGrid::CellPressed, this,
          [this, grid](int col, int row) { setPopUpSource(grid, col, row, pressButton_, pressModifiers_); });
}

bool ResultsGridInteraction::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // The press is only noted. It goes on to the grid, which still selects the cell and sends
      // its signals.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      pressButton_ = mouse->button();
      pressModifiers_ = mouse->modifiers();
      break;
    }
    case QEvent::Wheel: {
      for (StringGrid* grid : {results_, liveSections_})
        if (grid && watched == grid->viewport()) {
          // A negative angle means the wheel turned down. Returning true keeps the grid from
          // scrolling a second time by itself.
          StringGridMouseWheel(grid, static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
          return true;
        }
      break;
    }
    case QEvent::KeyPress:
      if (watched == results_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The digit is consumed and only opens the search: FindCar is called without it.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
          sgdSessionResultsKeyDown(key);
          return true;
        }
      }
      break;
    case QEvent::Enter:
      if (watched == liveSections_) StringGridEnter(liveSections_);
      break;
    case QEvent::FocusIn:
      if (watched == results_ || watched == liveSections_) StringGridEnter(static_cast<StringGrid*>(watched));
      break;
    case QEvent::FocusOut:
      // Losing focus commits the edit only if focus really left the editor. A move between the
      // combo box and its line edit, or into the open drop-down list, does not count, and a hidden
      // editor is ignored.
      if ((watched == cbxFieldList || watched == cbxFieldList->lineEdit()) && cbxFieldList->isVisible() &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !cbxFieldList->hasFocus() &&
          !(cbxFieldList->view() && cbxFieldList->view()->isVisible()))
        changeResultsField();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void ResultsGridInteraction::Caption(const QString& text) {
  if (Hooks.SetCaption) Hooks.SetCaption(text);
}

void ResultsGridInteraction::setPopUpSource(StringGrid* grid, int col, int row, Qt::MouseButton button,
                                            Qt::KeyboardModifiers modifiers) {
  if (!grid) return;
  // Stored for every button and for title cells too, before the returns below, so that a menu
  // opened by the press knows its column.
  PopupGrid = grid;
  PopupCol = col;
  PopupRow = row;
  const CellTable& table = grid->Table();
  const int classCol = ColumnByTitleNoCase(table, QStringLiteral("CLASS"));
  if (grid == liveSections_ && col >= 0 && Hooks.SetShowAsSpeedCaption)
    Hooks.SetShowAsSpeedCaption(ShowAsSpeedCaption(table.Cell(col, 0)));
  // What follows is for left presses on data rows only. Row 0 holds the titles.
  if (button != Qt::LeftButton || row < 1 || col < 0) return;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  // Works in whichever watched grid was pressed. If a grid has no CLASS column, classCol is
  // negative and cannot equal col, which is at least 0 here.
  if (ctrl && !shift && col == classCol) {
    const QString name = ClassForColour(session_, table.Cell(col, row));
    if (name.isEmpty()) return;
    Caption(QStringLiteral("Set Color for Class: ") + name);
    QColor color = ToQColor(static_cast<TColor>(LoadClassColors(session_, name)));
    if (Hooks.ChooseColor && Hooks.ChooseColor(color))
      SetClassColor(session_, name, static_cast<int32_t>(FromQColor(color)));
    // Puts the usual caption back whether or not a colour was chosen.
    Caption(SessionCaption(session_, Hooks.ApplicationTitle ? Hooks.ApplicationTitle() : QString()));
    return;
  }
  if (grid != results_) return;
  // The title must read exactly "Nr" here, whereas the time card's lookup of the same title
  // ignores case.
  if (ctrl && !shift && table.Cell(col, 0) == u"Nr") {
    const int32_t index = GetCompetitorIndex(session_, RowCarNumber(table, row), 0, false);
    if (!session_.LiveCompetitors.InRange(index)) return;
    Caption(QStringLiteral("Change Car Color"));
    QColor color = ToQColor(static_cast<TColor>(session_.LiveCompetitors[index].CarColor));
    // Cancelling the first dialog ends the whole action with nothing changed. Cancelling the
    // second keeps the old outline, but the new car colour is still saved.
    if (!Hooks.ChooseColor || !Hooks.ChooseColor(color)) return;
    session_.LiveCompetitors[index].CarColor = static_cast<int32_t>(FromQColor(color));
    Caption(QStringLiteral("Change Outline Color"));
    QColor pen = ToQColor(static_cast<TColor>(session_.LiveCompetitors[index].PenColor));
    if (Hooks.ChooseColor(pen)) session_.LiveCompetitors[index].PenColor = static_cast<int32_t>(FromQColor(pen));
    // If saving fails, the reason goes to the caption while the new colours stay in memory and the
    // scoreboard is still updated.
    try {
      SaveCarColors(session_.LiveCompetitors[index]);
    } catch (const std::exception& error) {
      Caption(QString::fromUtf8(error.what()));
    }
    if (Hooks.UpdateScoreboard) Hooks.UpdateScoreboard();
    return;
  }
  // Ctrl with Shift empties the team list, and Shift alone toggles the pressed row's car, with Alt
  // handed on as a flag. Other presses return before ApplyTeamCars.
  if (ctrl && shift) {
    CurrentSettings().MainOptions.SetTeamCars({});
  } else if (shift) {
    CurrentSettings().MainOptions.SetTeamCars(
        ToggleTeamCar(CurrentSettings().MainOptions.TeamCars, RowCarNumber(table, row), modifiers & Qt::AltModifier));
  } else {
    return;
  }
  if (Hooks.ApplyTeamCars) Hooks.ApplyTeamCars();
}

// The result tells the caller whether windows that show marks need a refresh. A failed save counts
// as a change too.
bool ResultsGridInteraction::ToggleRowMark(int row) {
  try {
    return ToggleCompetitorCheckmark(session_, RowCarNumber(results_->Table(), row));
  } catch (const std::exception& error) {
    // A number that cannot name a section of the file: the mark stays in memory only.
    Caption(QString::fromUtf8(error.what()));
    return true;
  }
}

void ResultsGridInteraction::setCompetitorCheckmark(int col, int row, Qt::MouseButton button) {
  if (!results_) return;
  // The mark is toggled only as the last test but one, after the button, row and column title have
  // matched. The scoreboard below is updated after any click, marked or not.
  if (button == Qt::LeftButton && row >= 1 && col >= 0 && results_->Cells(col, 0) == u"CK" && ToggleRowMark(row) &&
      Hooks.RefreshMarkedWindows)
    Hooks.RefreshMarkedWindows();
  if (Hooks.UpdateScoreboard) Hooks.UpdateScoreboard();
}

void ResultsGridInteraction::LaunchTimeCardFromResults(int col, int row) {
  // Runs before the checks, so even a double-click that leads no further has called it.
  if (Hooks.BuildTimeCard) Hooks.BuildTimeCard();
  const CellTable& table = results_->Table();
  // Titles and column 0 open nothing, and without an "Nr" column the row's car cannot be told.
  if (ColumnByTitleNoCase(table, QStringLiteral("Nr")) < 0 || col <= 0 || row < 1) return;
  const QString number = RowCarNumber(table, row);
  if (number.isEmpty()) return;
  // Outside the Status column a double-click shows the car's time card. Inside it the rest of the
  // method changes the status.
  if (col != ColumnByTitleNoCase(table, QStringLiteral("Status"))) {
    if (Hooks.ShowTimeCard && !Hooks.ShowTimeCard(number) && Hooks.Announce)
      Hooks.Announce(QStringLiteral("Error Adding TimeCard. Please try again"));
    return;
  }
  const int32_t index = GetCompetitorIndex(session_, number, 0, true);
  if (!session_.LiveCompetitors.InRange(index)) return;
  TCompetitorInfo& car = session_.LiveCompetitors[index];
  // "Active" must match exactly, "In Pit" in any case, and both become "(Active)" without a
  // question. Any other status, "(Active)" included, goes to the input box.
  if (car.Status == u"Active" || car.Status.toUpper() == u"IN PIT") {
    car.Status = QStringLiteral("(Active)");
    return;
  }
  // The dialog edits a copy, so a cancelled entry leaves the car's status alone.
  QString status = car.Status;
  if (Hooks.InputBox && Hooks.InputBox(QStringLiteral("Change Car #") + car.RegNr + QStringLiteral(" Status"),
                                       QStringLiteral("Change Car Satus (") + car.Status + u')', status))
    car.Status = status;
}

void ResultsGridInteraction::sgdSessionResultsKeyDown(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9 && Hooks.FindCar) Hooks.FindCar();
}

void ResultsGridInteraction::StringGridMouseWheel(StringGrid* grid, bool down) {
  if (grid) grid->SetTopRow(WheelTopRow(grid->TopRow(), grid->RowCount(), grid->VisibleRowCount(), down));
}

void ResultsGridInteraction::StringGridEnter(StringGrid* grid) {
  // Focus events call this method too, so the check stops a grid that already has focus from
  // asking for it again.
  if (grid && !grid->hasFocus()) grid->setFocus(Qt::OtherFocusReason);
}

// Opens the editor over the title of the stored popup column, first bringing that column into view
// if needed.
void ResultsGridInteraction::EditColumn() {
  if (!results_ || PopupCol < 0 || PopupCol >= results_->ColCount()) return;
  QRect cell = results_->CellRect(PopupCol, 0);
  // An empty rectangle means the title is out of sight, and a left edge at or below 0 that it may
  // be cut off. The window is then asked to make room, the column is scrolled to, and the cell is
  // measured again.
  if (cell.isEmpty() || cell.left() <= 0) {
    int content = 0;
    // Each column counts with its grid line: widths of 60 and 80 with a line of 1 give 61 + 81 =
    // 142.
    for (int col = 0; col < results_->ColCount(); ++col)
      content += results_->ColWidths(col) + results_->GridLineWidth();
    if (Hooks.WidenWindow) Hooks.WidenWindow(content);
    // Scrolling aims at the current top row, but at least row 1, so the vertical position is kept
    // and the title row is not the target.
    results_->scrollTo(results_->Model().index(std::max(1, results_->TopRow()), PopupCol));
    cell = results_->CellRect(PopupCol, 0);
  }
  cbxFieldList->clear();
  const QStringList codes = ResultEditorCodes();
  const QFontMetrics metrics(cbxFieldList->font());
  // At least 50 pixels, or the longest code plus room for a scroll bar, and later no narrower than
  // the title cell.
  int width = 50;
  for (const QString& code : codes)
    width = std::max(width,
                     metrics.horizontalAdvance(code) + cbxFieldList->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  QStringList items = codes;
  if (Hooks.SortColumnTitles && Hooks.SortColumnTitles()) items.sort(Qt::CaseInsensitive);
  cbxFieldList->addItems(items);
  // Set after the items are added, because filling an empty combo box can select its first entry
  // and replace the text.
  cbxFieldList->setEditText(results_->Cells(PopupCol, 0));
  QWidget* host = cbxFieldList->parentWidget();
  // mapTo needs the host to be the results grid or one of its ancestors.
  const QPoint topLeft = results_->mapTo(host, cell.topLeft());
  const QPoint gridRight = results_->mapTo(host, QPoint(results_->width(), 0));
  width = std::max(width, cell.width());
  int left = topLeft.x();
  // Shifts the editor left so it does not pass the grid's right edge: at 700 with a width of 120
  // and the edge at 780, it moves to 660. It never goes left of 0.
  if (left + width > gridRight.x()) left = std::max(0, gridRight.x() - width);
  cbxFieldList->setGeometry(left, topLeft.y(), width, std::max(cell.height(), cbxFieldList->sizeHint().height()));
  cbxFieldList->show();
  cbxFieldList->raise();
  // Focus has to go to the editor, since losing it is what commits the title.
  cbxFieldList->setFocus(Qt::OtherFocusReason);
}

void ResultsGridInteraction::changeResultsField() {
  // Hidden first: the focus loss this causes finds the editor no longer visible, so the commit
  // does not run a second time.
  cbxFieldList->hide();
  if (!results_ || PopupCol < 0 || PopupCol >= results_->ColCount()) return;
  const QString title = EditedColumnTitle(cbxFieldList->currentText(), ResultEditorCodes());
  // An empty title removes the column instead of leaving it unnamed.
  if (title.isEmpty()) {
    DeleteColumn();
    return;
  }
  results_->SetCells(PopupCol, 0, title);
}

void ResultsGridInteraction::TitlesChanged() {
  results_->Model().SizeChanged();
  for (int col = 0; col < results_->ColCount(); ++col) results_->SetColWidths(col, results_->ColWidths(col));
  results_->Invalidate();
}

void ResultsGridInteraction::InsertColumn() {
  if (!results_) return;
  // The popup column becomes the new column, so that EditColumn opens on it. TitlesChanged runs in
  // between because the view must know the column before its cell can be measured.
  PopupCol = InsertResultColumn(results_->Table(), PopupCol);
  TitlesChanged();
  EditColumn();
}

void ResultsGridInteraction::DeleteColumn() {
  // The last remaining column cannot be deleted.
  if (!results_ || PopupCol < 0 || results_->ColCount() <= 1) return;
  DeleteResultColumn(results_->Table(), PopupCol);
  TitlesChanged();
}

void ResultsGridInteraction::AutoSizeResultsColumns1() {
  if (results_) AutoSizeStringGridColumns(*results_, 10, true, true);
}

// Does for each row in sight what a click on its CK cell does, then refreshes once at the end
// instead of once per row.
void ResultsGridInteraction::SelectAllResults() {
  if (!results_) return;
  const int ck = ColumnByTitleNoCase(results_->Table(), QStringLiteral("CK"));
  if (ck < 0) return;
  bool any = false;
  for (int row = 1; row < results_->RowCount(); ++row) {
    // Rows out of sight have no cell to click.
    if (results_->CellRect(ck, row).isEmpty()) continue;
    // ToggleRowMark must stand before "|| any". The other way round, the first success would skip
    // the call for all rows after it.
    any = ToggleRowMark(row) || any;
  }
  if (any && Hooks.RefreshMarkedWindows) Hooks.RefreshMarkedWindows();
  if (Hooks.UpdateScoreboard) Hooks.UpdateScoreboard();
}

void ResultsGridInteraction::DeselectAllResults() {
  const QStringList unchecked = Hooks.UncheckedClasses ? Hooks.UncheckedClasses() : QStringList();
  // Starts at 1, so entry 0 of the rank order is not looked at.
  for (int32_t k = 1; k < session_.RankOrder.Length(); ++k) {
    const int32_t index = session_.RankOrder[k].CompetitorIndex;
    if (!session_.LiveCompetitors.InRange(index)) continue;
    TCompetitorInfo& car = session_.LiveCompetitors[index];
    // With more than one class leader entry, cars of unticked classes keep their mark. Otherwise
    // the ticks are ignored.
    if (session_.ClassLeaders.Length() > 1 && unchecked.contains(car.ClassName)) continue;
    // Only the flag in memory changes, and no hook is called, so refreshing what shows the marks
    // is left to the caller.
    car.Selected = false;
  }
}

void ResultsGridInteraction::setTitleColor() {
  QColor color = ToQColor(static_cast<TColor>(CurrentSettings().TitleColor));
  if (Hooks.ChooseColor && Hooks.ChooseColor(color))
    CurrentSettings().TitleColor = static_cast<int32_t>(FromQColor(color));
  // These run even when the colour dialog was cancelled. The live columns are set up before the
  // fastest grid, which is laid out from them.
  if (Hooks.SetupLiveSectionColumns) Hooks.SetupLiveSectionColumns();
  if (Hooks.RepaintResults) Hooks.RepaintResults();
  if (Hooks.LayoutFastestSplitsGrid) Hooks.LayoutFastestSplitsGrid();
}

void ResultsGridInteraction::FreezeColumns() {
  if (!liveSections_ || PopupGrid != liveSections_ || PopupCol < 0) return;
  // Freezes the columns left of the pressed one: a press on column 3 fixes columns 0 to 2, and one
  // on column 0 releases them all.
  liveSections_->SetFixedCols(PopupCol);
  if (Hooks.SetFreezeCaption)
    Hooks.SetFreezeCaption(QStringLiteral("Freeze Columns [") + QString::number(PopupCol) + u']');
}

void ResultsGridInteraction::ShowAsSpeed(bool fromMenu) {
  if (!liveSections_ || PopupGrid != liveSections_ || PopupCol < 0 || PopupCol >= liveSections_->ColCount()) return;
  const std::optional<QString> title = ShowAsSpeedTitle(
      liveSections_->Cells(PopupCol, 0), [this](const QString& text) { return IsSpeedTrapSection(session_, text); });
  // No title means this column has nothing to switch, and it stays as it is.
  if (!title) return;
  liveSections_->SetCells(PopupCol, 0, *title);
  // When not called from the menu, laying out the fastest grid again is left to the caller.
  if (fromMenu && Hooks.LayoutFastestSplitsGrid) Hooks.LayoutFastestSplitsGrid();
}
