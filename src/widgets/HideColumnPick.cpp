/*
 * A mouse press on the viewport reaches eventFilter, which turns its position into a column and
 * row for Press; Press keeps the column and switches the item, and Hide later acts on the kept
 * column.
 */
#include "widgets/HideColumnPick.h"

#include <QAction>
#include <QMouseEvent>

#include "widgets/DataGrid.h"

HideColumnPick::HideColumnPick(DataGrid& grid, QAction& item, Rule rule)
    : QObject(&grid), grid_(grid), viewport_(grid.viewport()), item_(&item), rule_(rule) {
  item.setEnabled(false);
  viewport_->installEventFilter(this);
}

void HideColumnPick::Press(int column, int row, Qt::MouseButton button) {
  const int count = grid_.ColumnCount();
  // With five columns and lastColumn off, columns 0 to 3 can be picked; -1, a press beside the
  // columns, never can.
  const bool onColumn = column >= 0 && column < (rule_.lastColumn ? count : count - 1) && (!rule_.rowsOnly || row >= 0);
  const bool pick = onColumn && button == rule_.button;
  column_ = pick || (onColumn && rule_.anyButtonPicks) ? column : -1;
  if (item_) item_->setEnabled(pick);
}

void HideColumnPick::Hide() {
  // The columns may have been rebuilt (fewer of them) since the press.
  if (column_ >= 0 && column_ < grid_.ColumnCount()) grid_.SetColumnWidth(column_, 0);
}

bool HideColumnPick::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    Press(grid_.columnAt(at.x()), grid_.rowAt(at.y()), mouse->button());
  }
  // Returning false lets the grid handle the press as usual.
  return false;
}
